#pragma once
#include <string>

// The main script a run of the real program drives races with in place of the menus, in one place
// for every test that drives one.

// The start of such a script: the race script (racing.lua) and the race display, and the driver's
// words on the error output ("drive: ..."), the keys the input task sends for held and pressed keys,
// and one frame of the game (false once the game is closing: its last run must not start a race)
// or of a race. Then a new profile, a race driven on the throttle, and the script's end:
// - NewProfile(changes): the profile "ACE" with its set-up's fields (by their place in the list
//   GetCarInfo gives) changed as the table says, or left as they come.
// - DriveRace(n, each): race n from its start to its end with the race display on and the throttle
//   held; `each`, if given, runs each frame after the race's step while the race goes on and may end
//   it by returning an outcome of its own. The throttle is let go and the display off after it.
//   Returns the outcome: 'aborted' when the game closes.
// - FinishRace(outcome): the race scored as the race script does, unless the game closed.
// - Done(): says "done", then runs frames until the game closes.
inline const std::string kRaceDriverPrelude = R"lua(
dofile('Data/Scripts/campaign.lua')
dofile('Data/Scripts/racing.lua')
SilentActivateInterface(CreateInterface('hud', 0))
SilentActivateInterface(CreateInterface('messages', 0))
local function Say(text)
    io.stderr:write('drive: ' .. text .. '\n')
end
local function Key(action, down)
    SendCommandByCategory('action_listener', 'key_action', action .. (down and ',1' or ',0'))
end
local closing = false
local function Frame()
    Update()
    while SetNextCommand(globalObject) do
        closing = closing or GetCurrentCommand(globalObject) == 'release_all'
    end
    return not closing
end
-- One frame of a race, which says each second of race time: a play waits as long as the race goes
-- on, which a loaded machine stretches.
local reported = 0
local function RaceFrame()
    if not Frame() then
        return false
    end
    local t = GetTime2()
    if t < reported then
        reported = 0
    end
    if t >= reported + 1 then
        reported = math.floor(t)
        Say(string.format('race time %d', reported))
    end
    return true
end
local function NewProfile(changes)
    SetProfileName('ACE')
    InitPlayer()
    if changes then
        local setup = { GetCarInfo() }
        for field, value in pairs(changes) do
            setup[field] = value
        end
        SetCarInfo(unpack(setup))
        CommitCarSettings()
    end
end
local function DriveRace(race, each)
    Race.Begin(race)
    SendCommandByName('gamemenu', 'race_on', Campaign[race].name)
    Key('accelerate', true)
    local outcome = nil
    while outcome == nil do
        if not RaceFrame() then
            outcome = 'aborted'
            break
        end
        outcome = Race.Step()
        if outcome == nil and each then
            outcome = each()
        end
    end
    Key('accelerate', false)
    SendCommandByName('gamemenu', 'race_off', '')
    return outcome
end
local function FinishRace(outcome)
    if outcome ~= 'aborted' then
        Race.Finish(outcome)
    end
end
local function Done()
    Say('done')
    while Frame() do
    end
end
)lua";

// What a driven race does besides holding the throttle, in Lua. (Each member has its `= {}`: GCC 12
// warns of a member a designated initializer leaves out otherwise.)
struct RaceDriverOptions {
    // The set-up's fields changed, a Lua table ("{ [10] = 2 }"); empty for the set-up as it comes.
    std::string setup = {};
    // The test's own locals and functions, before the profile is made.
    std::string definitions = {};
    // A function the race calls each frame while it goes on (see DriveRace); empty for none.
    std::string eachFrame = {};
    // Run once the race ended (its outcome in `outcome`), before it is scored.
    std::string afterRace = {};
};

// The whole main script: race n of the campaign for a new profile, on the throttle, scored at its
// end unless the game closed; then "drive: done".
inline std::string RaceDriverScript(int race, const RaceDriverOptions& options = {})
{
    return kRaceDriverPrelude + options.definitions + "\nNewProfile(" +
           (options.setup.empty() ? "nil" : options.setup) + ")\nlocal outcome = DriveRace(" +
           std::to_string(race) + ", " + (options.eachFrame.empty() ? "nil" : options.eachFrame) + ")\n" +
           options.afterRace + "\nFinishRace(outcome)\nDone()\n";
}
