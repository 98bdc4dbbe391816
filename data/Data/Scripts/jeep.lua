-- The player's car. The level activates its vehicle with this script, which then gets the
-- vehicle's handle ("add_object"); the driving keys of Actions.cfg arrive as "key_action" commands
-- (the action's name, then 1 pressed or 0 released) and become the car's throttle, steering and
-- brake. Accelerate and brake together cancel out, as do left and right.
local car = nil
local pressed = {}

local function Drive()
    if car == nil then
        return
    end
    local throttle = 0
    if pressed["accelerate"] then throttle = throttle + 1 end
    if pressed["brake"] then throttle = throttle - 1 end
    local steering = 0
    if pressed["left"] then steering = steering - 1 end
    if pressed["right"] then steering = steering + 1 end
    SetCarParams(car, throttle, steering)
    SetBrake(car, pressed["handbrake"] == true)
end

-- The whole queue is read before the car is driven: a key released as the level ends is queued
-- ahead of the car's "delete_object", and the car must not be driven after it is gone.
while true do
    local changed = false
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            car = StringToPointer(GetCurrentParams(globalObject))
            changed = true
        elseif command == "delete_object" then
            car = nil
        elseif command == "key_action" then
            local action, state = GetCurrentParams(globalObject)
            pressed[action] = state == "1"
            changed = true
        end
    end
    if changed then
        Drive()
    end
    Update()
end
