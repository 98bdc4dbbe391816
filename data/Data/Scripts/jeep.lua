-- The player's car. The level activates its vehicle with this script, which then gets the
-- vehicle's handle ("add_object"); the keys of Actions.cfg arrive as "key_action" commands (the
-- action's name, then 1 pressed or 0 released). The driving keys become the car's throttle,
-- steering and brake (accelerate and brake together cancel out, as do left and right); "fire"
-- holds the gun's trigger while the race runs, "next_weapon" and "prev_weapon" step through the
-- set-up's weapon slots, "nitro" gives the car a push, "camera" changes the view, "mine" lays the
-- set-up's mine behind the car and "super" fires the super weapon.
local car = nil
local pressed = {}

-- Where the gun aims, every frame: at the nearest car of the opponents' faction when it is
-- ahead (within AIM_RANGE units and AIM_CONE radians of the car's forward axis), else at a point
-- AIM_AHEAD units ahead along that axis. The camera looks down on the car, so the driver aims by
-- steering; a car as the target also tilts the shot down or up onto it (a shot at a point flies
-- level, over a car as low as this one's roof gun).
local AIM_AHEAD = 100
local AIM_RANGE = 150
local AIM_CONE = 0.35
-- The car the gun was last turned onto while the trigger was held (its model name), if any.
local aimedAt = nil
-- Whether the car's trigger is held: the fire key while the race runs.
local triggerOn = false
-- Whether the race ran at the last frame.
local raceRunning = false
-- The nitro push: its force along the car's forward axis and the seconds it fades over (the
-- speed pick-up's push is of this kind; the throttle rests meanwhile). Pushed from standstill the
-- sample car goes about twice as fast as on the throttle. It works once the race runs, and the
-- next push is ready NITRO_EVERY seconds after the last one began, once or twice a race.
local NITRO_FORCE = 30
local NITRO_SECONDS = 2.5
local NITRO_EVERY = 10
local nitroReady = 0
-- The mines left to lay this race: the shop's record of the set-up's mine gives how many a race.
-- A mine is laid on the road MINE_BEHIND units behind the car's centre (its back is +y of its own
-- frame); an opponent or a creature driving over it sets it off.
local MINE_BEHIND = 7
local minesLeft = 0

local function Drive()
    local throttle = 0
    if pressed["accelerate"] then throttle = throttle + 1 end
    if pressed["brake"] then throttle = throttle - 1 end
    local steering = 0
    if pressed["left"] then steering = steering - 1 end
    if pressed["right"] then steering = steering + 1 end
    SetCarParams(car, throttle, steering)
    SetBrake(car, pressed["handbrake"] == true)
end

-- Turns the gun to its target; the weapon fires from here while its trigger is held.
local function Aim()
    local dx, dy, dz = GetPlayerDirection()
    if dx == nil then
        return
    end
    local x, y, z = GetPlayerPosition()
    local tx, ty, tz, target, distance = GetNearestQuorrelPlayer(x, y, z)
    if target ~= nil and distance > 0 and distance <= AIM_RANGE then
        local flat = math.sqrt((tx - x) ^ 2 + (ty - y) ^ 2)
        local along = math.sqrt(dx * dx + dy * dy)
        if flat > 0 and along > 0 and ((tx - x) * dx + (ty - y) * dy) / (flat * along) >= math.cos(AIM_CONE) then
            SetWeaponPos(tx, ty, tz, target)
            if pressed["fire"] then
                aimedAt = GetPlayerName(target)
            end
            return
        end
    end
    SetWeaponPos(x + dx * AIM_AHEAD, y + dy * AIM_AHEAD, z + dz * AIM_AHEAD)
end

-- A line on the error output when the trigger is let go, as the menu script reports its steps:
-- the last car the gun was turned onto while it was held and that car's damage now.
local function ReportFire()
    if aimedAt == nil then
        io.stderr:write('car: trigger released, aimed ahead\n')
    else
        local damage = GetAIDamage(aimedAt)
        io.stderr:write(string.format('car: trigger released, aimed at %s, its damage %d\n', aimedAt,
                                      math.floor((damage or 0) + 0.5)))
    end
end

-- The trigger follows the fire key while the race runs: the gun stays quiet while the cars stand
-- locked for the countdown and after the finish.
local function UpdateTrigger()
    local on = pressed["fire"] == true and IsRaceStarted() == true
    if on ~= triggerOn then
        SetShot(car, on)
        triggerOn = on
    end
end

-- The set-up's mine, if it has one, and how many it lays a race.
local function FittedMine()
    local mine = select(11, GetRealCarInfo())
    if mine == nil or mine == '' or mine == 'none' then
        return nil, 0
    end
    local _, _, perRace = GetMineInfo(mine)
    return mine, perRace or 0
end

local function LayMine()
    local mine = FittedMine()
    if mine ~= nil and minesLeft > 0 then
        Shot(mine, car, 0, MINE_BEHIND, 0.3)
        minesLeft = minesLeft - 1
    end
end

-- A key pressed (down true) or released; the driving keys only change what Drive reads.
local function Act(action, down)
    pressed[action] = down
    if action == "fire" then
        if down then
            aimedAt = nil
        else
            ReportFire()
        end
    elseif (action == "next_weapon" or action == "prev_weapon") and down then
        if action == "next_weapon" then SetNextWeapon(car) else SetPrevWeapon(car) end
        -- The display shows the active weapon; the engine refreshes it only on shots and damage.
        SendCommandByName("gamemenu", "update_game_interface", "")
    elseif action == "nitro" and down and IsRaceStarted() == true and GetFullTime() >= nitroReady then
        PlayerNitro(NITRO_FORCE, NITRO_SECONDS)
        nitroReady = GetFullTime() + NITRO_EVERY
    elseif action == "camera" and down then
        -- The chase camera's views in turn, each with the field of view of its preset.
        local view = ChangeGameCamera()
        SetFOV(view == 1 and GetFov2() or GetFov1())
    elseif action == "mine" and down and IsRaceStarted() == true then
        LayMine()
    elseif action == "super" and down and IsRaceStarted() == true then
        -- One charge: the flash, and the opponents' scripts blow up their cars near this one.
        SmartBomb()
    end
end

-- A new car has no weapon mounted: a step back and one forward mount the set-up's first weapon
-- (each step mounts the weapon of the slot it lands on; they pass over empty slots).
local function MountFirstWeapon()
    SetPrevWeapon(car)
    SetNextWeapon(car)
end

-- The whole queue is read before the car is touched: a key released as the level ends is queued
-- ahead of the car's "delete_object", and the car must not be driven after it is gone.
while true do
    local added = false
    local keys = {}
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            car = StringToPointer(GetCurrentParams(globalObject))
            added = true
        elseif command == "delete_object" then
            car = nil
        elseif command == "key_action" then
            local action, state = GetCurrentParams(globalObject)
            table.insert(keys, { action, state == "1" })
        end
    end
    if car ~= nil then
        if added then
            nitroReady = 0
            triggerOn = false
            raceRunning = false
            minesLeft = select(2, FittedMine())
            MountFirstWeapon()
        end
        for _, key in ipairs(keys) do
            Act(key[1], key[2])
        end
        -- The car ignores its controls while it stands locked for the countdown: the keys held
        -- then are handed to it again once the race runs.
        local running = IsRaceStarted() == true
        if added or #keys > 0 or (running and not raceRunning) then
            Drive()
        end
        raceRunning = running
        UpdateTrigger()
        Aim()
    else
        for _, key in ipairs(keys) do
            pressed[key[1]] = key[2]
        end
    end
    Update()
end
