-- The opponents' cars: one script per car model (zil_gun.lua, uaz_gun.lua), each running Opponent
-- with its model's figures. The level activates each AI car with the script its model names, which
-- then gets the car's handle ("add_object") and loses it at the stop ("delete_object"). The level
-- arms the car (its armour and the gun its model carries in the mission, from its model's own
-- description, Data\Descriptions\uaz.xml or zil_130_.xml) and keeps every AI car's gun turned
-- towards the player's car; the vehicle AI steers and throttles the cars along the track. This
-- script keeps each car to its model's top speed, gives it the nitro push of the player's car
-- whenever one is ready, if its model has nitro, and fires its gun at the player's car whenever
-- that car comes within the model's reach, in bursts with rests between them. A model that waits
-- (the trucks) creeps along from where it starts until the player's car comes within its wake-up
-- distance, then drives off at its top speed, so that the player's car meets each truck on the road
-- and passes it under fire. A model may keep super-weapon charges: once the race has run a while, a
-- car of it that has the player's car near sets one off, which flashes the screen as the player's
-- does and bursts on the player's car in that car's name (a wreck it makes is its kill). The
-- scripts also hear the player's super weapon ("say_super", with the handle of the player's car):
-- each of their cars near the player's goes up in a blast that is the player's car's and wrecks
-- it, armour and all, so it counts as the player's kill, as a car its guns wreck does. An
-- opponent's super weapon is told apart from the player's by the command "opponent_super" (the
-- car's handle) that its script sends to every script of the category "main" before the flash,
-- whose "say_super" follows it there.
--
-- Opponent{...} takes:
--   topSpeed   the car's top speed (in the speed the race display shows)
--   nitro      whether it pushes with nitro whenever a push is ready
--   reach      how near (units) the player's car must be for a burst
--   burst      how long (seconds) the trigger is held; the gun fires at its own rate meanwhile
--   rest       how long (seconds) the gun then rests
--   firstRest  how long after the start the first burst waits
--   creep      the speed it creeps at while it waits (nil: it does not wait)
--   wake       how near (units) the player's car must come to end the wait
--   super      the super-weapon charges each car keeps for a race (nil: none)
--   superReach how near (units) the player's car must be for one
--   superAfter the seconds of the race before the first
--   label      the model's name for the game functions (GetAIDamage): a wrecked car sets none off

-- As jeep.lua keeps the player's car: the span below the top speed (in the speed the race display
-- shows) over which the throttle eases off, and how hard the engine holds a car back above it.
local GOVERNOR = 2
local HOLD_BACK = 0.3
-- The opponents' nitro push, the vehicle's own along its axis (the vehicle AI keeps them in their
-- lane): its force, the seconds it fades over, the seconds between pushes.
local NITRO_FORCE = 1.3
local NITRO_SECONDS = 2.5
local NITRO_EVERY = 10
-- How near (units) to the player's car a car must be for the super weapon to reach it.
local SUPER_REACH = 60

function Opponent(model)
    local cars = {}    -- handle text -> the car
    local bursts = {}  -- handle text -> seconds of fire left
    local resting = {} -- handle text -> seconds before the next burst
    local nitro = {}   -- handle text -> when its next push is ready
    local held = {}    -- handle text -> whether this script last held it back
    local lastAt = {}  -- handle text -> where it was last step
    local waiting = {} -- handle text -> true while it waits for the player's car
    local charges = {} -- handle text -> super-weapon charges left
    -- The opponents' super weapons' flashes to come, oldest first: the handle of the car that set
    -- each off (any script's). A flash none is pending for is the player's.
    local flashes = {}

    local function DistanceToPlayer(car)
        local px, py, pz = GetPlayerPosition()
        local x, y, z = GetPosition(car)
        return math.sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2)
    end

    -- Whether the car rolls backwards: from how it moved since the last step.
    local function Backwards(handle, car)
        local x, y = GetPosition(car)
        local dx, dy = GetPlayerDirectionAI(car)
        local last = lastAt[handle]
        lastAt[handle] = { x, y }
        return last ~= nil and (x - last[1]) * dx + (y - last[2]) * dy < 0
    end

    -- Above its top speed (the creeping speed while it waits) the car is held back, forwards or
    -- backwards; under it the vehicle AI's throttle stands, once the car's own throttle is given
    -- back after holding it.
    local function Govern(handle, car)
        local topSpeed = waiting[handle] and model.creep or model.topSpeed
        local speed = GetPlayerSpeedAI(car)
        local backwards = Backwards(handle, car)
        if speed > topSpeed then
            local hold = math.min((speed - topSpeed) / GOVERNOR, HOLD_BACK)
            SetCarParams(car, backwards and hold or -hold, 0)
            held[handle] = true
        elseif held[handle] then
            SetCarParams(car, 1, 0)
            held[handle] = nil
        end
    end

    -- A push whenever one is ready and the car runs at its top speed: the throttle rests while
    -- the push lasts, so from lower speeds the push would be slower than the throttle.
    local function Nitro(handle, car)
        local now = GetFullTime()
        if model.nitro and IsRaceStarted() == true and now >= (nitro[handle] or 0) and
            GetPlayerSpeedAI(car) >= model.topSpeed - GOVERNOR then
            PlayerNitroAI(car, NITRO_FORCE, NITRO_SECONDS)
            nitro[handle] = now + NITRO_EVERY
        end
    end

    -- A waiting car drives off once the player's car comes near.
    local function Wake(handle, car)
        if waiting[handle] and DistanceToPlayer(car) <= model.wake then
            waiting[handle] = nil
        end
    end

    -- The trigger: held for a burst when the player's car is within reach and the gun has rested.
    local function Fire(handle, car, dt)
        local left = bursts[handle]
        if left ~= nil then
            if left > dt then
                bursts[handle] = left - dt
            else
                SetShot(car, false)
                bursts[handle] = nil
                resting[handle] = model.rest
            end
        elseif resting[handle] > dt then
            resting[handle] = resting[handle] - dt
        elseif DistanceToPlayer(car) <= model.reach then
            SetShot(car, true)
            bursts[handle] = model.burst
        end
    end

    -- A car's super weapon: the flash (the player's super weapon's prototype), announced first.
    local function SetOffSuper(handle, car)
        if (charges[handle] or 0) > 0 and GetTime2() >= (model.superAfter or 0) and
            DistanceToPlayer(car) <= model.superReach and
            (model.label == nil or (GetAIDamage(model.label) or 0) < 100) then
            charges[handle] = charges[handle] - 1
            SendCommandByCategory('main', 'opponent_super', handle)
            local x, y, z = GetPosition(car)
            Explosion('super', x, y, z)
        end
    end

    -- A flash went off: an opponent's bursts on the player's car, if the car was this script's;
    -- the player's is a blast on the middle of each car of this script within its reach. Either is
    -- in the name of the car whose flash it is (a car the blast wrecks is that car's kill).
    local function TakeSuperBlast(owner)
        local from = table.remove(flashes, 1) or false
        local px, py, pz = GetPlayerPosition()
        if px == nil then
            return
        end
        if from then
            if cars[from] ~= nil then
                Explosion('super_blast2', px, py, pz, cars[from])
            end
            return
        end
        for _, car in pairs(cars) do
            local x, y, z = GetPosition(car)
            if math.sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2) <= SUPER_REACH then
                Explosion('super_blast', x, y, z, owner)
            end
        end
    end

    while true do
        while SetNextCommand(globalObject) do
            local command = GetCurrentCommand(globalObject)
            if command == 'add_object' then
                local handle = GetCurrentParams(globalObject)
                cars[handle] = StringToPointer(handle)
                nitro[handle] = 0
                resting[handle] = model.firstRest or 0
                waiting[handle] = model.creep ~= nil or nil
                charges[handle] = model.super or 0
            elseif command == 'delete_object' then
                local handle = GetCurrentParams(globalObject)
                cars[handle] = nil
                bursts[handle] = nil
                resting[handle] = nil
                nitro[handle] = nil
                held[handle] = nil
                lastAt[handle] = nil
                waiting[handle] = nil
                charges[handle] = nil
            elseif command == 'opponent_super' then
                flashes[#flashes + 1] = GetCurrentParams(globalObject)
            elseif command == 'say_super' then
                local param = GetCurrentParams(globalObject)
                TakeSuperBlast(param ~= nil and param ~= '' and StringToPointer(param) or nil)
            elseif command == 'release_all' then
                -- Shutdown: the cars go without a "delete_object" (a stopped script is sent nothing).
                cars, bursts, resting, nitro, held, lastAt, waiting, charges = {}, {}, {}, {}, {}, {}, {}, {}
                flashes = {}
            end
        end
        -- The race clock runs from the start on: the cars hold their fire through the countdown.
        local running = IsRaceStarted() == true and GetTime2() > 0
        local dt = GetDeltaTime()
        for handle, car in pairs(cars) do
            Wake(handle, car)
            Govern(handle, car)
            Nitro(handle, car)
            if running then
                Fire(handle, car, dt)
                SetOffSuper(handle, car)
            end
        end
        Update()
    end
end
