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
// then falls back over a quarter of that length.
struct RampDesc {
    double at = 0.0;
    double length = 0.0;
    double height = 0.0;
    int line = 0;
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

struct Description {
    std::string name;
    double roadWidth = 12.0;
    double shoulder = 3.0;
    double roadHeight = 0.0;
    double groundHeight = -0.6;
    double margin = 30.0;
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
