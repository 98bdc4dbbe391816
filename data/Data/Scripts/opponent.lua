-- The opponents' cars: one script per car model (zil_gun.lua, uaz_gun.lua), each running Opponent
-- with its model's action, top speed, whether it pushes with nitro and the guns it carries. The
-- level activates each AI car with the script its model names, which then gets the car's handle
-- ("add_object") and loses it at the stop ("delete_object"). The vehicle AI steers and throttles
-- the cars along the track; this script keeps each car to its model's top speed, gives it the nitro
-- push of the player's car whenever one is ready, if its model has nitro, and fires its gun: the
-- vehicle AI sends the model's action to every action listener when a car of that model has its
-- chance, and the car of the model nearest to the player's car, if it is within reach, then holds
-- its trigger for a moment. The level keeps every AI car's gun turned towards the player's car. In
-- the later missions a model's cars carry a gun of their own (guns: mission number -> a weapon of
-- the shop) in place of the player's set-up's. The scripts also hear the player's super weapon
-- ("say_super"): each of their cars near the player's goes up in a blast.

-- How near (units) the player's car must be for a shot, how long (seconds) an action fires, and
-- how long the gun then rests before the next burst.
local REACH = 40
local BURST = 0.3
local REST = 3.0
-- As jeep.lua keeps the player's car: the span below the top speed (in the speed the race display
-- shows) over which the throttle eases off, and how hard the engine holds a car back above it.
local GOVERNOR = 2
local HOLD_BACK = 0.3
-- The nitro push of jeep.lua: its force, the seconds it fades over, the seconds between pushes.
local NITRO_FORCE = 1.3
local NITRO_SECONDS = 2.5
local NITRO_EVERY = 10
-- How near (units) to the player's car a car must be for the super weapon to reach it.
local SUPER_REACH = 60

function Opponent(action, topSpeed, hasNitro, guns)
    local cars = {}    -- handle text -> the car
    local bursts = {}  -- handle text -> seconds of fire left
    local resting = {} -- handle text -> seconds before the next burst
    local nitro = {}   -- handle text -> when its next push is ready
    local held = {}    -- handle text -> whether this script last held it back
    local lastAt = {}  -- handle text -> where it was last frame

    local function Nearest()
        local px, py, pz = GetPlayerPosition()
        local best, bestHandle, bestDistance = nil, nil, REACH
        for handle, car in pairs(cars) do
            local x, y, z = GetPosition(car)
            local distance = math.sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2)
            if distance < bestDistance then
                best, bestHandle, bestDistance = car, handle, distance
            end
        end
        return best, bestHandle
    end

    -- Whether the car rolls backwards: from how it moved since the last frame.
    local function Backwards(handle, car)
        local x, y = GetPosition(car)
        local dx, dy = GetPlayerDirectionAI(car)
        local last = lastAt[handle]
        lastAt[handle] = { x, y }
        return last ~= nil and (x - last[1]) * dx + (y - last[2]) * dy < 0
    end

    -- Above the top speed the car is held back (forwards or backwards); under it the vehicle AI's
    -- throttle stands, once the car's own throttle is given back after holding it.
    local function Govern(handle, car)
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
        if hasNitro and IsRaceStarted() == true and now >= (nitro[handle] or 0) and
            GetPlayerSpeedAI(car) >= topSpeed - GOVERNOR then
            PlayerNitroAI(car, NITRO_FORCE, NITRO_SECONDS)
            nitro[handle] = now + NITRO_EVERY
        end
    end

    -- The player's super weapon: a blast on each car within its reach.
    local function TakeSuperBlast()
        local px, py, pz = GetPlayerPosition()
        if px == nil then
            return
        end
        for _, car in pairs(cars) do
            local x, y, z = GetPosition(car)
            if math.sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2) <= SUPER_REACH then
                Explosion('super_blast', x, y, z)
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
                local gun = guns and guns[GetCurrentMission()]
                if gun ~= nil then
                    SetCurrentWeapon(cars[handle], gun)
                end
            elseif command == 'delete_object' then
                local handle = GetCurrentParams(globalObject)
                cars[handle] = nil
                bursts[handle] = nil
                resting[handle] = nil
                nitro[handle] = nil
                held[handle] = nil
                lastAt[handle] = nil
            elseif command == 'say_super' then
                TakeSuperBlast()
            elseif command == 'release_all' then
                -- Shutdown: the cars go without a "delete_object" (a stopped script is sent nothing).
                cars, bursts, resting, nitro, held, lastAt = {}, {}, {}, {}, {}, {}
            elseif command == action then
                local car, handle = Nearest()
                if car ~= nil and bursts[handle] == nil and resting[handle] == nil then
                    SetShot(car, true)
                    bursts[handle] = BURST
                end
            end
        end
        for handle, car in pairs(cars) do
            Govern(handle, car)
            Nitro(handle, car)
        end
        local dt = GetDeltaTime()
        for handle, left in pairs(resting) do
            resting[handle] = left > dt and left - dt or nil
        end
        for handle, left in pairs(bursts) do
            if left > dt then
                bursts[handle] = left - dt
            else
                SetShot(cars[handle], false)
                bursts[handle] = nil
                resting[handle] = REST
            end
        end
        Update()
    end
end
