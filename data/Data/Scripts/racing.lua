-- One race of the campaign, from the loaded level to the result: the menu script (main.lua) runs
-- it, and so can any script that wants a whole race (dofile('Data/Scripts/racing.lua') after
-- campaign.lua). Race.Begin loads and starts the race, Race.Step tells once a step whether it is
-- over, Race.Finish scores it, stops the level and saves the progress. What stands beside the road
-- (pick-ups, zones, the sun's flare, the storm) is trackside.lua's.
dofile('Data/Scripts/trackside.lua')

Race = {}

-- The car model every race loads (its description is Data\Meshes\audi_tt.rdf: the sample car
-- under a model name of the first faction, which the opponents' models fight: the guns of some,
-- "uaz" among them, look for a car of the other side by its model name).
Race.car = 'audi_tt'
-- Seconds the cars stand locked on the grid before the clock starts.
Race.countdown = 5
-- Seconds a wrecked car is shown burning before the race ends.
Race.wreckShown = 3
-- Seconds the picture takes to come up from black once the track has loaded, and to go down to
-- black at the end of a wreck's showing.
Race.fadeIn = 1
Race.fadeOut = 1

-- The camera's views in the order the camera key steps through them (ChangeGameCamera): 0 and 1
-- the chase camera beside the track, 2 from behind the car.
Race.startView = 2

-- Steps the level's camera on to the starting view, with the field of view of its preset (the
-- view from behind takes the first preset's).
function Race.StartView()
    for _ = 1, 3 do
        if GetCameraPlayer() == Race.startView then
            break
        end
        ChangeGameCamera()
    end
    SetFOV(Race.startView == 1 and GetFov2() or GetFov1())
end

local MEDAL_NONE = 4
Race.medalNames = { [0] = 'gold', [1] = 'silver', [2] = 'bronze', [MEDAL_NONE] = 'no medal' }

-- What the race met, on the error output: the start, each pick-up taken, the end.
local function Report(text)
    io.stderr:write('race: ' .. text .. '\n')
end

-- Loads and starts race `index` of the campaign; false when its level cannot be loaded. The
-- loading screen stands while the level loads, in place of the screen the race was started from.
function Race.Begin(index)
    local race = Campaign[index]
    if race == nil then
        return false
    end
    InitWarning(0)
    -- The mission raced: the level arms the opponents for it.
    SetCurrentMission(index)
    Race.index = index
    Race.data = race
    -- The level loads the car named by the player name; the profile name is the player's own.
    SetPlayerName(Race.car)
    -- The player's car is the human player of the first faction (kind values 8 and 2), the side
    -- of its model and the opposite of the opponents' models (kind value 1): the level gives it
    -- this type when it loads, and the faction queries (the gun's aim among them) read it.
    SetPlayerType(true)
    ClearGameData()
    CommitCarSettings()
    InitLevel(race.level)
    if IsRaceStarted() == nil then
        return false
    end
    InitWarning(70)
    LoadMissionInfo(race.mission)
    SetNumRounds(1)
    SetRoundTime(0)
    StartLevel()
    -- The race display's kills are this race's: the counter carries every kill since the last
    -- time it was set.
    SetKills(0)
    InitWarning(100)
    SetFade(0)
    -- The race starts in the view from behind the car along its heading, which shows the road
    -- ahead (the chase camera's views stand beside the track); the camera key steps on from it.
    Race.StartView()
    SetMedalTimes(race.medals[1], race.medals[2], race.medals[3])
    SetLevelTime(race.timeLimit)
    ClearLevelTimers()
    SetLevelStarted(true)
    LockPlayers(true)
    PlayMusic('race.ogg')
    Trackside.Begin(race)
    Race.go = GetFullTime() + Race.countdown
    Race.started = false
    Race.wreckedAt = nil
    Race.shown = nil
    return true
end

-- The countdown on the race display: '3', '2' and '1' over the last three seconds the cars stand,
-- then 'go' as they are let go; each figure is sent once.
local function ShowCountdown(figure)
    if figure ~= Race.shown then
        Race.shown = figure
        SendCommandByName('gamemenu', 'countdown', figure)
    end
end

-- Seconds left before the start; 0 once the race runs.
function Race.CountdownLeft()
    if Race.started then
        return 0
    end
    return math.max(0, Race.go - GetFullTime())
end

-- Once a step: nil while the cars wait on the grid and while the race runs, else how it ended:
-- 'finished' (the level saw the car reach the finish), 'time' (the time limit passed) or 'wrecked'
-- (a moment after the car was wrecked: its damage reached 100).
function Race.Step()
    local running = IsRaceStarted()
    if running == nil then
        return 'aborted'
    end
    local taken = #Trackside.taken
    Trackside.Step()
    for i = taken + 1, #Trackside.taken do
        Report('took ' .. Trackside.taken[i])
    end
    if not Race.started then
        local left = Race.go - GetFullTime()
        SetFade(math.max(0, math.min(1, (Race.countdown - left) / Race.fadeIn)))
        if left > 0 then
            if left <= 3 then
                ShowCountdown(tostring(math.ceil(left)))
            end
            return nil
        end
        ShowCountdown('go')
        Report(string.format('go in race %d, kills %d', Race.index, GetScore()))
        Race.started = true
        LockPlayers(false)
        ClearLevelTimers()
        SetUpdateTime(true)
        return nil
    end
    if not running then
        return 'finished'
    end
    if GetTime2() > Race.data.timeLimit then
        return 'time'
    end
    local damage = GetPlayerDamage()
    if damage ~= nil and damage >= 100 then
        Race.wreckedAt = Race.wreckedAt or GetFullTime()
        local shownLeft = Race.wreckedAt + Race.wreckShown - GetFullTime()
        SetFade(math.max(0, math.min(1, shownLeft / Race.fadeOut)))
        if shownLeft <= 0 then
            return 'wrecked'
        end
    end
    return nil
end

-- The medal for a finishing time: 0 gold, 1 silver, 2 bronze, 4 none.
function Race.MedalFor(time, medals)
    for i = 1, 3 do
        if time <= medals[i] then
            return i - 1
        end
    end
    return MEDAL_NONE
end

-- Scores the race that ended as `outcome`, stops and deletes the level, pays the prize, keeps the
-- level's best result, offers the time to the race's record table, writes the records and saves
-- the profile in its slot. Returns what the results screen shows.
function Race.Finish(outcome)
    local race = Race.data
    local result = { outcome = outcome, time = GetTime2(), medal = MEDAL_NONE, prize = 0,
                     record = false, index = Race.index }
    SetUpdateTime(false)
    SetFade(1)
    Report(string.format('race %d %s in %.2f s: %d pick-ups taken (%s), kills %d', Race.index, outcome, result.time,
                         #Trackside.taken, table.concat(Trackside.taken, ', '), GetScore()))
    if outcome == 'finished' then
        result.medal = Race.MedalFor(result.time, race.medals)
        result.prize = race.prize[result.medal == MEDAL_NONE and 4 or result.medal + 1]
        -- The round's time enters the player's race record when the level starts: starting it
        -- once more at the finish puts the finishing time there for the record table.
        SetRoundTime(result.time)
        StartLevel()
    end
    Trackside.End()
    StopLevel()
    DeleteLevel()
    SetLevelStarted(false)
    if outcome == 'finished' then
        SetMoney(GetMoney() + result.prize)
        SetLevelMedalTime(Race.index - 1, result.time, result.medal)
        -- The table takes any of its seven best times; only one ahead of its best is a new record,
        -- and it then stands first: an equal time goes behind the one it equals.
        local best = Race.BestRecord(Race.index)
        result.record = CheckPlayerRecords(Race.index) and Race.BestRecord(Race.index) ~= best
        SaveScore()
        if GetNumRacesPassed() <= Race.index then
            SetNumRacesPassed(Race.index + 1)
        end
        SetCurrentMission(math.min(GetNumRacesPassed(), #Campaign))
    end
    result.money = GetMoney()
    result.records = GetRecords(Race.index)
    SaveGame()
    return result
end

-- The first row of a race's record table as one text (its name and time), '' when it holds none.
function Race.BestRecord(index)
    local row = GetRecords(index)[1]
    return row ~= nil and string.format('%q %q', row[1], row[2]) or ''
end

-- The money of a profile whose slot was saved before slots kept the money: the prizes of the
-- medals it holds.
function Race.MoneyFromResults()
    local money = 0
    for index, race in ipairs(Campaign) do
        local time, medal = GetLevelMedalTime(index - 1)
        if time > 0 then
            money = money + (race.prize[medal == MEDAL_NONE and 4 or medal + 1] or 0)
        end
    end
    return money
end

-- The campaign race a profile plays next (the races passed count from 1).
function Race.Next()
    return math.max(1, math.min(GetNumRacesPassed(), #Campaign))
end
