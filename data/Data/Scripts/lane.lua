-- The player's car's hold on the road, once a step of the game world (the car's script, jeep.lua,
-- runs it): whether the car is in the air, the grip of its wheels in its lane, and the nitro push.
-- Each of these acts on the car by impulses sized for the step's time (GetDeltaTime); the world
-- steps by a fixed time whatever the frame rate, so the hold is the same on any machine.
-- dofile('Data/Scripts/lane.lua') after road.lua.
Lane = {}

-- The lane the car holds. The car does not steer on the ground (its wheels do not grip sideways,
-- and the engine turns it back only once it heads more than 36 degrees off the road), so a push
-- (the nitro, a blast, the push zone) or a side slope would leave it drifting across the road, past
-- the pick-ups and bonuses that lie in its lane (trackside.lua). While its wheels touch the road
-- this script grips for them, by impulses: it takes away LANE_GRIP of the car's drift across the
-- road a second (of the race), eases the car back to the lane it stood in on the grid at LANE_EASE
-- units a second (of the physics) for each unit it is off it, at most LANE_EASE_MAX, and turns it
-- back to the road's heading at TURN_EASE radians a second for each radian it is off it (a pair of
-- impulses across the car's axis, TURN_ARM ahead of and behind its centre; INERTIA is the car's
-- inertia about its up axis per unit of its mass: the engine gives a body 2/3 of its longest side
-- squared, 4 for this car). The car's centre stands less than GROUND above the road's centre line
-- while its wheels touch. In the air it is left alone: there the steering keys pitch it.
local LANE_GRIP = 6
local LANE_EASE = 0.5
local LANE_EASE_MAX = 2
local TURN_EASE = 2
local TURN_ARM = 1
local INERTIA = 2 * 4 * 4 / 3
local GROUND = 1.6
-- How much further than its speed takes it a car must move in a step to have been put somewhere
-- else.
local JUMP = 1
-- The nitro push: NITRO_LIFT units a second (of the physics) added to the car's speed along the
-- road over NITRO_SECONDS, fading as they run out, on top of the throttle. (The engine's own push,
-- PlayerNitro, runs along the car's axis and rests the throttle while it lasts: pressed standing,
-- it left the car behind where the throttle alone would have taken it.)
local NITRO_LIFT = 8
Lane.NITRO_SECONDS = 2.5

-- The road (road.lua) and where the car stood on it last step; the lane (how far to the left of
-- the road's centre line) it holds; where it was and how it headed last step; the push's time left.
local road = {}
local roadAt = 1
local lane = nil
local last = nil
local nitroLeft = 0

local function Clamp(value, low, high)
    return math.max(low, math.min(high, value))
end

-- An angle brought into -pi to pi.
local function Wrap(angle)
    return (angle + math.pi) % (2 * math.pi) - math.pi
end

-- A new car on the level's road: it holds the lane it stands in, and no push runs.
function Lane.Begin()
    road = Road.Points()
    roadAt, lane, last = 1, nil, nil
    nitroLeft = 0
end

-- A nitro push from now on, NITRO_SECONDS long.
function Lane.Push()
    nitroLeft = Lane.NITRO_SECONDS
end

-- Whether a nitro push runs.
function Lane.Pushing()
    return nitroLeft > 0
end

-- Grips for the wheels on the ground (see LANE_GRIP): a push across the road at the car's centre,
-- and a turning pair across its axis. The car moved (mx, my, mz) over the step's `dt` seconds of
-- the race, and (fx, fy) is its heading, at the angle `heading`.
local function Grip(car, x, y, z, mx, my, mz, fx, fy, heading, at, dt)
    local mass = GetPlayerMass()
    local grip = math.min(1, LANE_GRIP * dt)
    -- Its velocity across the road (towards the driver's left): its speed, along the way it moved.
    local moved = math.sqrt(mx * mx + my * my + mz * mz)
    local across = moved > 0 and GetObjectSpeed(car) * (mx * at.dy - my * at.dx) / moved or 0
    local wanted = Clamp((lane - at.left) * LANE_EASE, -LANE_EASE_MAX, LANE_EASE_MAX)
    local push = mass * (wanted - across) * grip
    PlayerApplyImpulse(at.dy * push, -at.dx * push, 0)
    -- The turn: counter-clockwise seen from above is positive, as atan2 counts; the physics ran
    -- twice the step's time.
    local turning = Wrap(heading - last.heading) / (2 * dt)
    local off = Wrap(heading - math.atan2(at.dy, at.dx))
    local turn = mass * INERTIA * (-off * TURN_EASE - turning) * grip / (2 * TURN_ARM)
    local flat = math.sqrt(fx * fx + fy * fy)
    if flat > 0 then
        local ux, uy = fx / flat, fy / flat
        PlayerApplyImpulse(x + ux * TURN_ARM, y + uy * TURN_ARM, z, -uy * turn, ux * turn, 0)
        PlayerApplyImpulse(x - ux * TURN_ARM, y - uy * TURN_ARM, z, uy * turn, -ux * turn, 0)
    end
end

-- The nitro push of this step, along the road (along the car's heading where no road is known):
-- it fades as its time runs out, the speed it has added rising as 1 - (time left / NITRO_SECONDS)².
local function Push(dx, dy, dt)
    local before = nitroLeft / Lane.NITRO_SECONDS
    nitroLeft = math.max(0, nitroLeft - dt)
    local after = nitroLeft / Lane.NITRO_SECONDS
    local push = GetPlayerMass() * NITRO_LIFT * (before * before - after * after)
    local length = math.sqrt(dx * dx + dy * dy)
    if length > 0 then
        PlayerApplyImpulse(dx / length * push, dy / length * push, 0)
    end
end

-- Once a step, for the car `car`: the grip of its wheels on the ground and the nitro push. True
-- when the car is in the air.
function Lane.Hold(car)
    local x, y, z = GetPlayerPosition()
    local fx, fy = GetPlayerDirection()
    local dt = GetDeltaTime()
    if fx == nil or #road < 2 then
        if nitroLeft > 0 and fx ~= nil then
            Push(fx, fy, dt)
        end
        return true
    end
    local at = Road.Locate(road, x, y, roadAt)
    roadAt = at.index
    lane = lane or at.left
    local airborne = z - at.z > GROUND
    local heading = math.atan2(fy, fx)
    if last ~= nil and dt > 0 and not airborne then
        local mx, my, mz = x - last.x, y - last.y, z - last.z
        -- A car put back on the road jumped there: it neither drifted nor turned.
        if math.sqrt(mx * mx + my * my + mz * mz) <= 2 * dt * GetObjectSpeed(car) + JUMP then
            Grip(car, x, y, z, mx, my, mz, fx, fy, heading, at, dt)
        end
    end
    if nitroLeft > 0 then
        Push(at.dx, at.dy, dt)
    end
    last = { x = x, y = y, z = z, heading = heading }
    return airborne
end
