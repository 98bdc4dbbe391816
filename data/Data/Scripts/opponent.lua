-- The guns of the opponents' cars: one script per car model (zil_gun.lua, uaz_gun.lua), each
-- running OpponentGun with its model's action. The level activates each AI car with the script its
-- model names, which then gets the car's handle ("add_object") and loses it at the stop
-- ("delete_object"). The vehicle AI sends the model's action to every action listener when a car
-- of that model has its chance; the car of the model nearest to the player's car, if it is within
-- reach, then holds its trigger for a moment. The level keeps every AI car's gun turned towards the
-- player's car. In the later missions a model's cars carry a gun of their own (guns: mission
-- number -> a weapon of the shop) in place of the player's set-up's. The scripts also hear the
-- player's super weapon ("say_super"): each of their cars near the player's goes up in a blast.

-- How near (units) the player's car must be for a shot, how long (seconds) an action fires, and
-- how long the gun then rests before the next burst.
local REACH = 60
local BURST = 0.5
local REST = 2.5
-- How near (units) to the player's car a car must be for the super weapon to reach it.
local SUPER_REACH = 60

function OpponentGun(action, guns)
    local cars = {}    -- handle text -> the car
    local bursts = {}  -- handle text -> seconds of fire left
    local resting = {} -- handle text -> seconds before the next burst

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
                local gun = guns and guns[GetCurrentMission()]
                if gun ~= nil then
                    SetCurrentWeapon(cars[handle], gun)
                end
            elseif command == 'delete_object' then
                local handle = GetCurrentParams(globalObject)
                cars[handle] = nil
                bursts[handle] = nil
                resting[handle] = nil
            elseif command == 'say_super' then
                TakeSuperBlast()
            elseif command == action then
                local car, handle = Nearest()
                if car ~= nil and bursts[handle] == nil and resting[handle] == nil then
                    SetShot(car, true)
                    bursts[handle] = BURST
                end
            end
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
