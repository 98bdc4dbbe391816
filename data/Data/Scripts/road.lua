-- The road of the level that runs: its centre line from the track spline, and where a point stands
-- on it. The race script's trackside (pick-ups in the car's lane) and the car's script (holding
-- that lane) read it alike: dofile('Data/Scripts/road.lua').
Road = {}

-- The road's centre line: the spline's points from the first on, up to the first that turns back
-- (the spline's ring closes beside the road, back towards the start) or stands where the last did.
-- Empty without a level.
local MAX_POINTS = 5000
function Road.Points()
    local points = {}
    for i = 1, MAX_POINTS do
        local x, y, z = GetSplineLinePoint(i)
        local n = #points
        if n >= 1 and x == points[n].x and y == points[n].y then
            break
        end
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
    if #points < 2 then
        return {}
    end
    return points
end

-- Where the point (x, y) stands on the road: the piece of the centre line it lies beside (the
-- first point's index; the search walks from `from`, so a caller that follows a car passes the
-- last answer), the road's direction there (dx, dy, a unit vector), how far the point stands to
-- the driver's left of the centre line, and the road's height beside it. Before the first piece
-- and past the last, their lines run on.
function Road.Locate(points, x, y, from)
    local n = #points
    local i = math.max(1, math.min(n - 1, from or 1))
    local function Along(k)
        local a, b = points[k], points[k + 1]
        local dx, dy = b.x - a.x, b.y - a.y
        local length = math.sqrt(dx * dx + dy * dy)
        if length == 0 then
            return 0, 1, 0, length
        end
        return ((x - a.x) * dx + (y - a.y) * dy) / length, dx / length, dy / length, length
    end
    local t, dx, dy, length = Along(i)
    while t > length and i < n - 1 do
        i = i + 1
        t, dx, dy, length = Along(i)
    end
    while t < 0 and i > 1 do
        i = i - 1
        t, dx, dy, length = Along(i)
    end
    local a, b = points[i], points[i + 1]
    local f = length > 0 and math.max(0, math.min(1, t / length)) or 0
    -- The driver's left of a road heading (dx, dy) is (dy, -dx): the view is left-handed.
    local left = (x - a.x) * dy - (y - a.y) * dx
    return { index = i, dx = dx, dy = dy, left = left, z = a.z + (b.z - a.z) * f }
end
