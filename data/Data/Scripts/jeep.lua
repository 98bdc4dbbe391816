-- The player's car. The level activates its vehicle with this script, which then gets the
-- vehicle's handle ("add_object"); the keys of Actions.cfg arrive as "key_action" commands (the
-- action's name, then 1 pressed or 0 released). The driving keys become the car's throttle and
-- brake (accelerate and brake together cancel out) and, in the air, its steering, which pitches it
-- there (left and right cancel out); "fire" holds the gun's trigger while the race runs,
-- "next_weapon" and "prev_weapon" step through the set-up's weapon slots, "nitro" gives the car a
-- push, "camera" changes the view, "mine" lays the set-up's mine behind the car and "super" fires
-- the super weapon. On the ground lane.lua holds the car in its lane, and gives the nitro push.
dofile('Data/Scripts/road.lua')
dofile('Data/Scripts/lane.lua')

local car = nil
local pressed = {}

-- The car's own figures, which its description sends when the car is built ("set_car_params":
-- steering angle, field-of-view divisor, the throttle's scale forwards and backwards;
-- "set_car_params2": the top speeds forwards and backwards, in the speed the race display shows:
-- units a second of the physics, whose clock runs at twice the race's, so the car covers twice
-- that a second of the race). The engine would push the car on for ever: this script keeps it to
-- its top speed, easing the throttle over the last GOVERNOR units a second below it and holding
-- the car back above it (after a nitro push) with no more than HOLD_BACK of the throttle. Until
-- the description's figures come, these. The fitted engine (the shop's record: its first number)
-- multiplies the top speed forwards.
local accelFront, accelBack = 1.0, 0.5
local topSpeed, topReverse = 20, 6
local engineFactor = 1
local GOVERNOR = 2
local HOLD_BACK = 0.3
-- Whether the throttle was last set by this script (keys or the governor): with no key held and
-- the car under its top speed, whatever else drives it (the vehicle AI in a test) is left alone.
local governing = false
-- Where the car was last step: whether it rolls backwards is read from how it moved.
local lastX, lastY = nil, nil

-- Where the gun aims, every step: at the car of the opponents' faction nearest to a point
-- AIM_LOOK units ahead when it is ahead (within AIM_RANGE units and AIM_CONE radians of the car's
-- forward axis), else at a point AIM_AHEAD units ahead along that axis. (The nearest car to the
-- car itself is often one alongside, out of the gun's reach, while another is ahead.) A car as the
-- target also tilts the shot down or up onto it (a shot at a point flies level, over a car as low
-- as this one's roof gun). The gun leads a moving car by where it will be
-- when a tracer (SHOT_SPEED units a second of race time) gets there; a car's speed counts twice,
-- as the physics' clock runs at twice the race's.
local AIM_AHEAD = 100
local AIM_LOOK = 50
local AIM_RANGE = 150
local AIM_CONE = 0.35
local SHOT_SPEED = 300
-- The car the gun was last turned onto while the trigger was held (its model name), if any.
local aimedAt = nil
-- Whether the car's trigger is held: the fire key while the race runs.
local triggerOn = false
-- The nitro push (lane.lua's) works once the race runs; the governor holds nothing back meanwhile,
-- and after it the car comes back down to its top speed. The next push is ready NITRO_EVERY
-- seconds after the last one began, and at once whenever the car earns nitro (a pick-up or a stunt
-- fills its reserve) or wrecks an opponent. Pressed while the cars stand for the countdown, the
-- push waits for GO.
local NITRO_EVERY = 10
local nitroReady = 0
local nitroAtGo = false
-- The mines left to lay this race: the shop's record of the set-up's mine gives how many a race.
-- A mine is laid on the road MINE_BEHIND units behind the car's centre (its back is +y of its own
-- frame); a creature within its reach sets it off, a car never does. The race display counts them.
local MINE_BEHIND = 7
local minesLeft = 0
-- Whether the car is in the air this step.
local airborne = false

-- The weapon slot in use (0 to 2, -1 for none), stepped as the engine steps it: the reports name
-- its weapon.
local slot = -1

local lastReserve = 0
local lastKills = 0

local function Clamp(value, low, high)
    return math.max(low, math.min(high, value))
end

-- The car's speed along its heading (negative rolling backwards), from how far it moved.
local function ForwardSpeed()
    local x, y = GetPlayerPosition()
    local dx, dy = GetPlayerDirection()
    local dt = GetDeltaTime()
    local speed = GetPlayerSpeed()
    if lastX ~= nil and dx ~= nil and dt > 0 and (x - lastX) * dx + (y - lastY) * dy < 0 then
        speed = -speed
    end
    lastX, lastY = x, y
    return speed
end

-- The throttle for what the keys ask (1 forwards, -1 backwards, 0 neither) at a forward speed;
-- nil when this script leaves the throttle as it is.
local function Throttle(wanted, speed)
    if wanted > 0 then
        if speed < 0 then
            return 1
        end
        return accelFront * Clamp((topSpeed * engineFactor - speed) / GOVERNOR, Lane.Pushing() and 0 or -HOLD_BACK, 1)
    elseif wanted < 0 then
        if speed > 0 then
            return -1
        end
        return -accelBack * Clamp((topReverse + speed) / GOVERNOR, -HOLD_BACK, 1)
    elseif speed > topSpeed * engineFactor then
        return Clamp((topSpeed * engineFactor - speed) / GOVERNOR, Lane.Pushing() and 0 or -HOLD_BACK, 0)
    elseif governing then
        return 0
    end
    return nil
end

local function Drive()
    local wanted = 0
    if pressed["accelerate"] then wanted = wanted + 1 end
    if pressed["brake"] then wanted = wanted - 1 end
    local steering = 0
    if pressed["left"] then steering = steering - 1 end
    if pressed["right"] then steering = steering + 1 end
    -- The steering keys pitch the car in the air; on the ground the engine would read them only
    -- when a pair of wheels leaves the road over a bump, and pitch the car there.
    if not airborne then
        steering = 0
    end
    local throttle = Throttle(wanted, ForwardSpeed())
    governing = throttle ~= nil and (wanted ~= 0 or throttle ~= 0)
    if throttle ~= nil then
        SetCarParams(car, throttle, steering)
    end
end

-- Turns the gun to its target; the weapon fires from here while its trigger is held.
local function Aim()
    local dx, dy, dz = GetPlayerDirection()
    if dx == nil then
        return
    end
    local x, y, z = GetPlayerPosition()
    local tx, ty, tz, target = GetNearestQuorrelPlayer(x + dx * AIM_LOOK, y + dy * AIM_LOOK, z + dz * AIM_LOOK)
    local distance = target ~= nil and math.sqrt((tx - x) ^ 2 + (ty - y) ^ 2 + (tz - z) ^ 2) or 0
    if target ~= nil and distance > 0 and distance <= AIM_RANGE then
        local flat = math.sqrt((tx - x) ^ 2 + (ty - y) ^ 2)
        local along = math.sqrt(dx * dx + dy * dy)
        if flat > 0 and along > 0 and ((tx - x) * dx + (ty - y) * dy) / (flat * along) >= math.cos(AIM_CONE) then
            local lead = GetObjectSpeed(target) * 2 * distance / SHOT_SPEED
            local fx, fy, fz = GetPlayerDirectionAI(target)
            SetWeaponPos(tx + fx * lead, ty + fy * lead, tz + fz * lead, target)
            if pressed["fire"] then
                aimedAt = GetPlayerName(target)
            end
            return
        end
    end
    SetWeaponPos(x + dx * AIM_AHEAD, y + dy * AIM_AHEAD, z + dz * AIM_AHEAD)
end

-- The set-up's weapon of the slot in use, or nil.
local function WeaponInUse()
    local weapon = slot >= 0 and select(slot + 1, GetRealCarInfo()) or ''
    return weapon ~= '' and weapon or nil
end

-- The slot the engine lands on stepping from the one in use (-1 and 1): the next one holding a
-- weapon, round the three.
local function StepSlot(step)
    local weapons = { GetRealCarInfo() }
    if weapons[1] == '' and weapons[2] == '' and weapons[3] == '' then
        slot = -1
        return
    end
    repeat
        slot = slot + step
        if slot < 0 then
            slot = 2
        elseif slot > 2 then
            slot = 0
        end
    until weapons[slot + 1] ~= ''
end

-- A line on the error output when the trigger is let go, as the menu script reports its steps:
-- the weapon in use, the last car the gun was turned onto while it was held and that car's life
-- now (its damage and its armour left, as the race display counts the player's: an opponent's
-- armour takes the hits before its damage does).
local function ReportFire()
    local weapon = WeaponInUse() or 'no weapon'
    if aimedAt == nil then
        io.stderr:write(string.format('car: trigger released (%s), aimed ahead\n', weapon))
    else
        local _, life = GetAIDamage(aimedAt)
        io.stderr:write(string.format('car: trigger released (%s), aimed at %s, its life %d\n', weapon, aimedAt,
                                      math.floor((life or 0) + 0.5)))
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

local function ShowMinesLeft()
    SendCommandByName("gamemenu", "mines", tostring(minesLeft))
end

local function LayMine()
    local mine = FittedMine()
    if mine ~= nil and minesLeft > 0 then
        Shot(mine, car, 0, MINE_BEHIND, 0.3)
        minesLeft = minesLeft - 1
        ShowMinesLeft()
    end
end

-- The nitro push, when the race runs and the push is ready; pressed before GO, it waits for it.
local function Nitro()
    if IsRaceStarted() ~= true then
        nitroAtGo = true
    elseif GetFullTime() >= nitroReady then
        Lane.Push()
        nitroReady = GetFullTime() + NITRO_EVERY
    end
end

-- The push pressed for during the countdown, once the cars are let go.
local function NitroAtGo()
    if nitroAtGo and IsRaceStarted() == true then
        nitroAtGo = false
        Nitro()
    end
end

-- The engine's factor of the top speed: 1 without an engine.
local function FittedEngineFactor()
    local engine = select(7, GetRealCarInfo())
    local factor = engine ~= nil and engine ~= '' and select(3, GetEngineInfo(engine)) or nil
    return factor or 1
end

-- Nitro earned since the last step makes the push ready at once: the reserve rising (a pick-up,
-- a stunt) or the kills counting up.
local function Recharge()
    local reserve = GetNitro()
    local kills = GetScore()
    if reserve > lastReserve or kills > lastKills then
        nitroReady = 0
    end
    lastReserve, lastKills = reserve, kills
end

-- A key pressed (down true) or released; the driving keys only change what Drive reads.
local function Act(action, down)
    pressed[action] = down
    if action == "handbrake" then
        SetBrake(car, down)
    elseif action == "fire" then
        if down then
            aimedAt = nil
        else
            ReportFire()
        end
    elseif (action == "next_weapon" or action == "prev_weapon") and down then
        local step = action == "next_weapon" and 1 or -1
        if step > 0 then SetNextWeapon(car) else SetPrevWeapon(car) end
        StepSlot(step)
        -- The display shows the active weapon; the engine refreshes it only on shots and damage.
        SendCommandByName("gamemenu", "update_game_interface", "")
    elseif action == "nitro" and down then
        Nitro()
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
    slot = -1
    StepSlot(-1)
    StepSlot(1)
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
        elseif command == "delete_object" or command == "release_all" then
            -- At shutdown the car goes without a "delete_object" (a script that has stopped
            -- running is sent nothing), and "release_all" comes before the last run.
            car = nil
        elseif command == "key_action" then
            local action, state = GetCurrentParams(globalObject)
            table.insert(keys, { action, state == "1" })
        elseif command == "set_car_params" then
            local _, _, front, back = GetCurrentParams(globalObject)
            accelFront = tonumber(front) or accelFront
            accelBack = tonumber(back) or accelBack
        elseif command == "set_car_params2" then
            local front, back = GetCurrentParams(globalObject)
            topSpeed = tonumber(front) or topSpeed
            topReverse = tonumber(back) or topReverse
        end
    end
    if car ~= nil then
        if added then
            Lane.Begin()
            nitroReady = 0
            nitroAtGo = false
            triggerOn = false
            minesLeft = select(2, FittedMine())
            ShowMinesLeft()
            engineFactor = FittedEngineFactor()
            governing = false
            lastX, lastY = nil, nil
            lastReserve, lastKills = GetNitro(), GetScore()
            MountFirstWeapon()
        end
        for _, key in ipairs(keys) do
            Act(key[1], key[2])
        end
        Recharge()
        NitroAtGo()
        airborne = Lane.Hold(car)
        -- Every step: the car ignores its controls while it stands locked for the countdown, and
        -- the keys held then reach it once the race runs.
        Drive()
        UpdateTrigger()
        Aim()
    else
        for _, key in ipairs(keys) do
            pressed[key[1]] = key[2]
        end
    end
    Update()
end
