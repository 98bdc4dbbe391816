-- What a race puts beside its road once the level runs: the pick-ups and zones on the track, the
-- bonuses the checkpoints drop, a windmill, the sun's lens flare and the storm's lightning.
-- racing.lua calls Trackside.Begin when a race starts, Trackside.Step once a frame while it runs
-- and Trackside.End when it stops.
Trackside = {}

-- Every pick-up and zone, each once a race, in this order along the road: its model (Data\Meshes)
-- and how far to the driver's left of the centre line it stands. They stand off the racing line,
-- where a driver who wants one steers for it: the stop zone holds a car for four seconds, and the
-- races' medal times are the times of a car driven along the line.
Trackside.PLACES = {
    { model = 'pickup_speed.rdf', side = 4 },
    { model = 'pickup_repair.rdf', side = -4 },
    { model = 'zone_push.rdf', side = 4.5 },
    { model = 'pickup_plus.rdf', side = -4 },
    { model = 'zone_lift.rdf', side = 4.5 },
    { model = 'pickup_slow.rdf', side = -4 },
    { model = 'zone_wall.rdf', side = 4.5 },
    { model = 'pickup_minus.rdf', side = -4 },
    { model = 'zone_stop.rdf', side = 4.5 },
    { model = 'pickup_gloom.rdf', side = -4.5 },
}
-- The stretch of the road they share out, as parts of the road's length from the start.
Trackside.FIRST, Trackside.LAST = 0.12, 0.75

-- Races by mission file: a sun ahead of the cars, whose lens flare shows while it is in view (the
-- sky moves its sun, and with it the flare; the position given, a tenth of the world's, holds for
-- a level without a sky), or a storm over the road.
Trackside.WEATHER = {
    ['mission1.txt'] = { sun = { 4000, 0, 1000 } },
    ['mission2.txt'] = { storm = true },
    ['mission3.txt'] = { sun = { 4000, 0, 1000 } },
}
-- A bolt every STORM_EVERY seconds, STORM_HEIGHT above a point STORM_AHEAD along the car's way.
local STORM_EVERY, STORM_HEIGHT, STORM_AHEAD = 5, 14, 30

local strikes = {}
local weather = {}
local drops = {}
Trackside.props = {}
local nextBolt = 0

-- The road's centre line from the track spline: its points from the first on, up to the first
-- that turns back (the spline's ring closes beside the road, back towards the start).
local MAX_POINTS = 5000
local function RoadPoints()
    local points = {}
    for i = 1, MAX_POINTS do
        local x, y, z = GetSplineLinePoint(i)
        local n = #points
        if n >= 2 and x == points[1].x and y == points[1].y then
            break
        end
        if n >= 2 then
            local a, b = points[n - 1], points[n]
            if (b.x - a.x) * (x - b.x) + (b.y - a.y) * (y - b.y) < 0 then
                break
            end
        end
        points[n + 1] = { x = x, y = y, z = z }
    end
    return points
end

-- The point of the road at the part f of its length, and the road's direction there.
local function AlongRoad(points, f)
    local i = math.max(1, math.min(#points - 1, math.floor(f * (#points - 1)) + 1))
    local a, b = points[i], points[i + 1]
    local dx, dy = b.x - a.x, b.y - a.y
    local length = math.sqrt(dx * dx + dy * dy)
    if length == 0 then
        return a, 1, 0
    end
    return a, dx / length, dy / length
end

-- Props that stand beside the road, drawn by this script: the windmill, its sails turning (the
-- model's looping part animation runs while the model is active), WINDMILL_SIDE to the right of
-- the road at WINDMILL_AT of its length.
local WINDMILL_AT, WINDMILL_SIDE = 0.02, -16
local PROP_PRIORITY = 200

local function PlaceProps(points)
    local p, dx, dy = AlongRoad(points, WINDMILL_AT)
    local mill = LoadRenderObject('windmill.rdf', 20)
    if mill ~= nil then
        SetPosition(mill, p.x + dy * WINDMILL_SIDE, p.y - dx * WINDMILL_SIDE, p.z)
        ActivateObject(mill, PROP_PRIORITY)
        Trackside.props[#Trackside.props + 1] = mill
    end
end

-- Loads each pick-up and zone at its place and hands it to the game's bonus list; the level's
-- player car takes the pick-ups and feels the zones.
local function PlacePickups(points)
    for i, place in ipairs(Trackside.PLACES) do
        local f = Trackside.FIRST + (Trackside.LAST - Trackside.FIRST) * (i - 1) / (#Trackside.PLACES - 1)
        local p, dx, dy = AlongRoad(points, f)
        local object = LoadRenderObject(place.model, 20)
        if object ~= nil then
            -- The driver's left of a road heading (dx, dy) is (dy, -dx): the view is left-handed.
            SetPosition(object, p.x + dy * place.side, p.y - dx * place.side, p.z)
            AddBonus(object, i)
        end
    end
end

-- The ability pick-ups count the car's abilities up to this, from one at the start.
Trackside.ABILITIES, Trackside.MAX_ABILITIES = 1, 3

-- The missions' checkpoints drop a bonus (SetBonus: the checkpoint's chance of one, and which, in
-- the mission file) on the road ahead of the car: one spot for each checkpoint, shared out over
-- the road like the pick-ups, DROP_SIDE to the left or right of the racing line. A spot's bonus is
-- dropped once the car comes within DROP_AHEAD of it.
local DROP_SIDE, DROP_AHEAD = 3.5, 120

local function PlanDrops(points)
    local count = GetCheckPointsCount() or 0
    for i = 0, count - 1 do
        local f = Trackside.FIRST + (Trackside.LAST - Trackside.FIRST) * (i + 0.5) / count
        local p, dx, dy = AlongRoad(points, f)
        local side = i % 2 == 0 and DROP_SIDE or -DROP_SIDE
        drops[#drops + 1] = { checkpoint = i, x = p.x + dy * side, y = p.y - dx * side }
    end
end

local function DropBonuses()
    local x, y = GetPlayerPosition()
    local waiting = {}
    for _, drop in ipairs(drops) do
        local dx, dy = drop.x - x, drop.y - y
        if dx * dx + dy * dy < DROP_AHEAD * DROP_AHEAD then
            SetBonus(drop.x, drop.y, drop.checkpoint)
        else
            waiting[#waiting + 1] = drop
        end
    end
    drops = waiting
end

function Trackside.Begin(race)
    Trackside.End()
    weather = Trackside.WEATHER[race.mission] or {}
    SetMaxAbilityCount(Trackside.MAX_ABILITIES)
    SetAbilitiesCount(Trackside.ABILITIES)
    local points = RoadPoints()
    if #points >= 2 then
        PlacePickups(points)
        PlanDrops(points)
        PlaceProps(points)
    end
    if weather.sun then
        SetLensFlare(weather.sun[1], weather.sun[2], weather.sun[3])
    end
    nextBolt = GetFullTime() + STORM_EVERY
end

-- A pick-up taken leaves the bonus list: only those still in it are drawn.
local function DrawPickups()
    for _, entry in ipairs(GetBonusList()) do
        DrawDynamicObject(entry[1])
    end
end

-- The storm: a bolt from the sky onto the road ahead of the car now and then; each flies and is
-- drawn while UpdateTrasser answers 1. Where it strikes, it jolts the cars within STRIKE_REACH
-- (CheckIntersection: a push against their way).
local STRIKE_REACH = 6

local function Storm()
    if GetFullTime() >= nextBolt then
        nextBolt = GetFullTime() + STORM_EVERY
        local x, y, z = GetPlayerPosition()
        local dx, dy = GetPlayerDirection()
        if dx ~= nil then
            local at = { x = x + dx * STORM_AHEAD, y = y + dy * STORM_AHEAD, z = z }
            at.bolt = StartLighting('lightning', at.x, at.y, z + STORM_HEIGHT, 0, 0, -1)
            strikes[#strikes + 1] = at
        end
    end
    local flying = {}
    for _, strike in ipairs(strikes) do
        if UpdateTrasser(strike.bolt) == 1 then
            flying[#flying + 1] = strike
        else
            CheckIntersection(strike.x, strike.y, strike.z, STRIKE_REACH)
        end
    end
    strikes = flying
end

function Trackside.Step()
    DrawPickups()
    for _, prop in ipairs(Trackside.props) do
        DrawDynamicObject(prop)
    end
    DropBonuses()
    if weather.storm then
        Storm()
    end
end

function Trackside.End()
    ClearBonuses()
    for _, prop in ipairs(Trackside.props) do
        DeactivateObject(prop)
    end
    Trackside.props = {}
    strikes = {}
    drops = {}
    weather = {}
end
