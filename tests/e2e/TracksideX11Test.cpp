#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "RaceDriver.h"

// The campaign's races in the real program on the sample data, the menus left out: a main script
// of the test's own runs them through the race script (racing.lua) as the menu script does, shows
// the race display, holds the throttle key (the command the input task sends for a held key) and,
// with the spike mine fitted, lays a mine as the car passes a crow. The race script reports on the
// error output what the race met: the kills at GO, each pick-up taken, the end.
namespace {

using namespace std::chrono_literals;

// Where the car lays its mines, by race: past the first crow of each race, once the crow has
// turned to follow the car (the x the car has reached). In the race with the picture, the car
// first lays a mine PICTURE_AFTER units past its start, backs up past it and stands, the mine in
// view ahead of it.
const char* const kDriver = R"lua(
local MINES = { [1] = -810, [2] = -710, [3] = -1258 }
local MINE_BEHIND, PICTURE_AFTER = 7, 45
-- The spike mine's fuse (weapons.dat), and a second more.
local MINE_FUSE = 26
local function LayMine()
    Key('mine', true)
    Key('mine', false)
    Say(string.format('mine laid at %.1f', GetPlayerPosition()))
    return GetPlayerPosition() - MINE_BEHIND
end
-- The picture's steps, one a frame while the race runs: lay, back up past the mine, stop, stand.
local picture = {}
local function Picture()
    local x, speed, t = GetPlayerPosition(), math.abs(GetPlayerSpeed()), GetTime2()
    if picture.step == 'laid' and x < picture.mine - 8 then
        Key('brake', false)
        Key('accelerate', true)
        picture.step = 'stopping'
    elseif picture.step == 'stopping' and speed < 0.5 then
        Key('accelerate', false)
        picture.step, picture.at = 'standing', t
    elseif picture.step == 'standing' and t >= picture.at + 0.3 then
        Say('mine in view')
        picture.step, picture.at = 'shown', t
    elseif picture.step == 'shown' and t >= picture.at + 1 then
        Key('accelerate', true)
        picture.step = 'done'
    elseif picture.step == 'waiting' and x >= picture.start + PICTURE_AFTER then
        picture.mine = LayMine()
        Key('accelerate', false)
        Key('brake', true)
        picture.step = 'laid'
    end
end
NewProfile({ [11] = 'spike' })
for _, plan in ipairs(PLAN) do
    if closing then
        break
    end
    local mine, laidAt = MINES[plan.race], nil
    picture = { step = plan.picture and 'waiting' or 'done' }
    local outcome = DriveRace(plan.race, function()
        -- Where the car stands once the race has begun.
        picture.start = picture.start or GetPlayerPosition()
        if Race.CountdownLeft() == 0 then
            Picture()
            if mine ~= nil and picture.step == 'done' and GetPlayerPosition() >= mine then
                LayMine()
                mine, laidAt = nil, GetTime2()
            end
        end
        -- A race with a mine to lay is cut short only once the mine has killed or its fuse has run
        -- out: on a loaded machine the car can take its pick-ups before the crow reaches the mine.
        local mineDone = MINES[plan.race] == nil or GetScore() > 0 or
                         (laidAt ~= nil and GetTime2() > laidAt + MINE_FUSE)
        if plan.untilKill and GetScore() > 0 then
            return 'cut short'
        elseif plan.untilPickups and #Trackside.taken >= plan.untilPickups and mineDone then
            return 'cut short'
        end
    end)
    if outcome == 'cut short' or outcome == 'aborted' then
        Say(string.format('race %d %s, kills %d', plan.race, outcome == 'aborted' and 'given up' or 'cut short', GetScore()))
        Trackside.End()
        StopLevel()
        DeleteLevel()
        SetLevelStarted(false)
    else
        Race.Finish(outcome)
    end
end
Done()
)lua";

// A copy of the sample data whose main script drives the races of the plan (a Lua list of
// { race = N, untilKill = true|nil, untilPickups = K|nil, picture = true|nil }: cut short after
// the race's first kill or its K-th pick-up), in a small window.
class DrivenRaceFolder : public SampleGameFolder {
public:
    explicit DrivenRaceFolder(const std::string& plan)
    {
        SetConfig("startmenu", "0");
        SetConfig("screenWidth", "640");
        SetConfig("screenHeight", "480");
        Write("Data/Scripts/main.lua", "PLAN = " + plan + "\n" + kRaceDriverPrelude + kDriver);
    }
};

// How often `text` stands in the log after the last line holding `from`.
int CountAfter(const std::string& log, const std::string& from, const std::string& text)
{
    int count = 0;
    for (size_t at = log.rfind(from); at != std::string::npos && (at = log.find(text, at)) != std::string::npos; ++at)
        ++count;
    return count;
}

// The line of the log that starts with the text (the last such), or "".
std::string LineStarting(const std::string& log, const std::string& text)
{
    const size_t at = log.rfind(text);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

} // namespace

// The three races one after the other, each on the throttle until the car has taken three of the
// pick-ups in its lane (CampaignTrackTest drives each race to its finish), a mine laid past each
// race's first crow: the crow sets the mine off and dies, and the next race's kill counter reads 0
// at GO. The pictures: a mine laid in race 1 lying ahead of the car that backed up past it, and a
// pick-up's message on the race display in each race.
TEST(TracksideX11, EachRaceTakesThreePickupsAndStartsWithNoKills)
{
    const std::string shots = ScreenshotDir();
    DrivenRaceFolder folder("{ { race = 1, untilPickups = 3, picture = true }, { race = 2, untilPickups = 3 }, "
                            "{ race = 3, untilPickups = 3 } }");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    // The level loads and the car drives off first, which a loaded machine slows: each wait lasts as
    // long as the game goes on reporting.
    std::string play = PlayHelpers(shots) + "game=" + std::to_string(game) + "; game_window; " +
                       "awaited 'drive: mine in view' 1 || exit 3; shot race1_mine; ";
    for (const char* race : {"1", "2", "3"})
        play += std::string("awaited 'race: go in race ") + race + "' 1 || exit 4; " +
                "c=$(grep -c 'race: took' stderr.txt); awaited 'race: took' $((c+1)) || exit 5; shot race" + race +
                "_pickup; ";
    play += "awaited 'drive: done' 1 || exit 6";
    const int played = Play(play);
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "3: no mine in view, 4: no GO, 5: no pick-up, 6: never done\n" << log;

    for (const std::string race : {"1", "2", "3"}) {
        EXPECT_EQ(LineStarting(log, "race: go in race " + race), "race: go in race " + race + ", kills 0")
            << "no kill of an earlier race counts at GO\n" << log;
        EXPECT_GE(CountAfter(log, "race: go in race " + race, "race: took "), 3) << log;
        EXPECT_EQ(LineStarting(log, "drive: race " + race), "drive: race " + race + " cut short, kills 1")
            << "the mine laid past the crow killed it\n" << log;
    }
    EXPECT_EQ(log.find("is not a live"), std::string::npos) << log;
}
