#pragma once
#include <string>
#include <vector>

// A track as a person writes it (data-src/levels/*.txt): the road's centre line as straights and
// gentle turns from the start along +x to the road's end, its height profile (hills, dips and
// jumps), the tunnel's span, and what stands along the road. The syntax is described at the top of
// data-src/levels/level1.txt.
namespace LevelGen {

// Where a placement stands: along the road (distance from the start along the centre line and an
// offset to the driver's left) or at a point of the ground.
struct Spot {
    bool alongTrack = true;
    double at = 0.0;
    double side = 0.0;
    double x = 0.0;
    double y = 0.0;
    bool hasHeading = false;
    double heading = 0.0;  // degrees from +x towards +y
};

enum class PlacementKind { Player, Checkpoint, Finish, Dust, Bonus, Prop, Source };

struct PlacementDesc {
    PlacementKind kind = PlacementKind::Prop;
    std::string model;   // checkpoints, bonuses and props
    std::string key;     // sources
    int number = 0;      // checkpoints
    double width = 0.0;  // zones
    Spot spot;
    int line = 0;        // where it was written, for errors
};

// A straight of `length`, or a turn of `angle` degrees (positive to the driver's left) on `radius`.
struct Segment {
    bool turn = false;
    double length = 0.0;
    double radius = 0.0;
    double angle = 0.0;
    int line = 0;
};

// A jump built into the road: it rises evenly from `at` over `length` to `height` above the road,
// then falls back over `fall` (a quarter of the length unless given): a long fall is a landing
// slope that a car flying off the top comes down on.
struct RampDesc {
    double at = 0.0;
    double length = 0.0;
    double height = 0.0;
    double fall = 0.0;
    int line = 0;
    double End() const { return at + length + fall; }
};

// A smooth rise of the road (a dip when `height` is below 0): from `at` over `length` the road
// lifts by `height` at the middle, with no kink at either end. Hills may overlap: they add up.
struct HillDesc {
    double at = 0.0;
    double length = 0.0;
    double height = 0.0;
    int line = 0;
};

// A line of poles beside the road with wires hung between them: a pole every `every` from `from`
// to `to` along the road, `side` to the driver's left (beside the road, not on it).
struct WireDesc {
    double from = 0.0;
    double to = 0.0;
    double every = 40.0;
    double side = 0.0;
    int line = 0;
};

// The walls that hold the cars on the road: the corridor between their inner faces is `width`
// wide and its floor lies at the road's height; the walls stand `height` above it. A bank is a
// steep-faced earth bank, a rock wall a quarry's cliff, a fence a board fence.
enum class WallKind { None, Bank, Rock, Fence };
struct WallsDesc {
    WallKind kind = WallKind::None;
    double width = 20.0;
    double height = 3.0;
    int line = 0;
};

// What the ground looks like from the road: its colour picture and its detail.
enum class GroundLook { Meadow, Moor, Quarry, Dunes };

struct Description {
    std::string name;
    double roadWidth = 12.0;
    double shoulder = 3.0;
    double roadHeight = 0.0;
    double groundHeight = -0.6;
    double margin = 30.0;
    GroundLook look = GroundLook::Meadow;
    WallsDesc walls;
    double splineStep = 8.0;
    double splineUntil = -1.0;  // where along the road the spline ends; below 0: the road's end
    int splineLine = 0;
    bool hasStart = false;
    double startX = 0.0;
    double startY = 0.0;
    double startHeading = 0.0;  // degrees
    int startLine = 0;
    std::vector<Segment> segments;
    bool hasTunnel = false;
    double tunnelFrom = 0.0;
    double tunnelTo = 0.0;
    double tunnelHeight = 5.0;
    int tunnelLine = 0;
    std::vector<RampDesc> ramps;
    std::vector<HillDesc> hills;
    std::vector<PlacementDesc> placements;
    std::vector<WireDesc> wires;
};

// Reads a description; a line it cannot use gives false and an error naming the line.
bool ParseDescription(const std::string& text, Description& out, std::string& error);

}  // namespace LevelGen
