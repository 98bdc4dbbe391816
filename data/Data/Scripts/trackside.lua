-- What a race puts beside its road once the level runs: the pick-ups and zones on the track, the
-- bonuses the checkpoints drop, a windmill, the sun's lens flare and the storm's lightning.
-- racing.lua calls Trackside.Begin when a race starts, Trackside.Step once a step while it runs
-- and Trackside.End when it stops.
dofile('Data/Scripts/road.lua')

Trackside = {}

-- Every pick-up and zone, each once a race, in this order along the road: its model (Data\Meshes)
-- and where it stands across the road. The pick-ups and the stop zone stand in the lane the
-- player's car holds, where a car that only holds the throttle meets them. The push zone stands
-- `side` units to the left of that lane, its reach across the road still over it: it pushes a car
-- away from its centre along the way the car met it, and in the lane it threw a car that came
-- slowly back along the road each time it drove in (a car that stood before it never got
-- through); beside the lane it throws the car aside and on, and the car comes back to its lane
-- past it. The lift and the wall, which take only the other side's cars, stand `side` units to
-- the left of that lane, in the opponents' lanes.
Trackside.PLACES = {
    { model = 'pickup_repair.rdf' },
    { model = 'pickup_plus.rdf' },
    { model = 'zone_lift.rdf', side = 3.5 },
    { model = 'pickup_slow.rdf' },
    { model = 'pickup_minus.rdf' },
    { model = 'zone_wall.rdf', side = -3.5 },
    { model = 'pickup_gloom.rdf' },
    { model = 'zone_push.rdf', side = 0.8 },
    { model = 'zone_stop.rdf' },
    { model = 'pickup_speed.rdf' },
}
-- The stretch of the road they share out, as parts of the road's length from the start.
Trackside.FIRST, Trackside.LAST = 0.12, 0.85
-- How high over the road a pick-up's centre floats: at the height of the car's own centre, so
-- that the car passes through it.
Trackside.LIFT = 1.0
-- They stand where the road is lower than LOW, at least GAP units apart.
Trackside.LOW, Trackside.GAP = 2.0, 50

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
-- The places whose pick-up or zone is in the bonus list, by index.
local placed = {}
Trackside.props = {}
Trackside.taken = {}
local nextBolt = 0

-- The point of the road at the part f of its length (the spline's points lie evenly along it),
-- and the road's direction there.
local function AlongRoad(points, f)
    local at = math.max(0, math.min(1, f)) * (#points - 1)
    local i = math.max(1, math.min(#points - 1, math.floor(at) + 1))
    local a, b = points[i], points[i + 1]
    local t = at - (i - 1)
    local p = { x = a.x + (b.x - a.x) * t, y = a.y + (b.y - a.y) * t, z = a.z + (b.z - a.z) * t }
    local dx, dy = b.x - a.x, b.y - a.y
    local length = math.sqrt(dx * dx + dy * dy)
    if length == 0 then
        return p, 1, 0
    end
    return p, dx / length, dy / length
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

-- How far the player's car stands to the left of the road's centre line: the lane it holds.
local function PlayersLane(points)
    local x, y = GetPlayerPosition()
    return Road.Locate(points, x, y, 1).left
end

-- The road: its points, its length, the stretch (parts of the length) where the pick-ups stand, and
-- the distances from the start of the crests sharper than CREST (a jump's ramp, a bump), past which
-- a car flies on for about FLIGHT units.
local CREST, FLIGHT = 0.01, 90

local function Stretch(points)
    local n = #points
    local road = { points = points, length = 0, crests = {}, first = Trackside.FIRST, last = Trackside.LAST }
    for i = 1, n - 1 do
        road.length = road.length + math.sqrt((points[i + 1].x - points[i].x) ^ 2 + (points[i + 1].y - points[i].y) ^ 2)
    end
    local step = road.length / (n - 1)
    for i = 2, n - 1 do
        if (points[i - 1].z - 2 * points[i].z + points[i + 1].z) / (step * step) < -CREST then
            road.crests[#road.crests + 1] = (i - 1) * step
        end
    end
    return road
end

-- Where on the stretch the car drives on road lower than `high` for SPOT_REACH either way:
-- distances from the start, every SPOT_STEP units. A car meets a pick-up or a bonus only on low
-- road: its box reaches down to the plane its shadow falls on, at the height 0.5, so over a hill
-- it grows tall and its centre passes far below a pick-up floating over the road; and a bonus lies
-- at the height 0.
local SPOT_STEP, SPOT_REACH = 4, 12

local function LowSpots(road, high)
    local function Low(d)
        for _, crest in ipairs(road.crests) do
            if d >= crest and d <= crest + FLIGHT then
                return false
            end
        end
        for near = d - SPOT_REACH, d + SPOT_REACH, SPOT_STEP do
            if AlongRoad(road.points, near / road.length).z > high then
                return false
            end
        end
        return true
    end
    local spots = {}
    for d = road.first * road.length, road.last * road.length, SPOT_STEP do
        if Low(d) then
            spots[#spots + 1] = d
        end
    end
    return spots
end

-- A spot for each of the wanted distances, in order: the first low spot at or past it and at
-- least GAP past the one before; past the last low spot, the wanted distance itself.
local function ShareOut(road, spots, wanted)
    local chosen = {}
    local k = 1
    for i, want in ipairs(wanted) do
        if i > 1 then
            want = math.max(want, chosen[i - 1] + Trackside.GAP)
        end
        while spots[k] ~= nil and spots[k] < want do
            k = k + 1
        end
        chosen[i] = spots[k] or math.min(want, road.length)
    end
    return chosen
end

-- `count` distances spread evenly over the stretch, the first `offset` of a share in.
local function Even(road, count, offset)
    local wanted = {}
    for i = 1, count do
        local f = (i - 1 + offset) / math.max(1, count - 1 + 2 * offset)
        wanted[i] = (road.first + (road.last - road.first) * f) * road.length
    end
    return wanted
end

-- The point `side` to the driver's left of the road at the distance d, and the road's height there.
local function Beside(road, d, side)
    local p, dx, dy = AlongRoad(road.points, d / road.length)
    -- The driver's left of a road heading (dx, dy) is (dy, -dx): the view is left-handed.
    return p.x + dy * side, p.y - dx * side, p.z
end

-- Loads each pick-up and zone at its place and hands it to the game's bonus list; the level's
-- player car takes the pick-ups and feels the zones.
local function PlacePickups(road, lane)
    local spots = ShareOut(road, LowSpots(road, Trackside.LOW), Even(road, #Trackside.PLACES, 0))
    for i, place in ipairs(Trackside.PLACES) do
        local object = LoadRenderObject(place.model, 20)
        if object ~= nil then
            local x, y, z = Beside(road, spots[i], lane + (place.side or 0))
            SetPosition(object, x, y, z + Trackside.LIFT)
            AddBonus(object, i)
            placed[i] = true
        end
    end
end

-- The ability pick-ups count the car's abilities up to this, from one at the start.
Trackside.ABILITIES, Trackside.MAX_ABILITIES = 1, 3

-- The missions' checkpoints drop a bonus (SetBonus: the checkpoint's chance of one, and which, in
-- the mission file) in the car's lane ahead of it: one spot for each checkpoint, shared out over
-- the stretch (the first half a share in) where the road is lower than DROP_LOW (a bonus lies at
-- the height 0). A spot's bonus is dropped once the car comes within DROP_AHEAD of it.
local DROP_LOW, DROP_AHEAD = 0.3, 120

local function PlanDrops(road, lane)
    local spots = ShareOut(road, LowSpots(road, DROP_LOW), Even(road, GetCheckPointsCount() or 0, 0.5))
    for i, d in ipairs(spots) do
        local x, y = Beside(road, d, lane)
        drops[#drops + 1] = { checkpoint = i - 1, x = x, y = y }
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
    Trackside.taken = {}
    weather = Trackside.WEATHER[race.mission] or {}
    SetMaxAbilityCount(Trackside.MAX_ABILITIES)
    SetAbilitiesCount(Trackside.ABILITIES)
    local points = Road.Points()
    if #points >= 2 then
        local road = Stretch(points)
        local lane = PlayersLane(points)
        PlacePickups(road, lane)
        PlanDrops(road, lane)
        PlaceProps(points)
    end
    if weather.sun then
        SetLensFlare(weather.sun[1], weather.sun[2], weather.sun[3])
    end
    nextBolt = GetFullTime() + STORM_EVERY
end

-- A pick-up taken leaves the bonus list: only those still in it are drawn, and the others are
-- added to Trackside.taken (its name, from its model: "repair" for pickup_repair.rdf), in the
-- order they were taken.
local function DrawPickups()
    local listed = {}
    for _, entry in ipairs(GetBonusList()) do
        DrawDynamicObject(entry[1])
        listed[entry[2]] = true
    end
    for i, place in ipairs(Trackside.PLACES) do
        local name = string.match(place.model, '^pickup_(.*)%.rdf$')
        if placed[i] and not listed[i] and name ~= nil then
            placed[i] = nil
            Trackside.taken[#Trackside.taken + 1] = name
        end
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
    placed = {}
    weather = {}
end
