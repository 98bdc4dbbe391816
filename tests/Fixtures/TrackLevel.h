#pragma once
#include <string>
#include <vector>

#include "Platform/Math.h"

class TempDataFolder;

// A small level of the tests' own, "level7": a straight road along +x at y = -60 (a race runs
// along +x) with its collision mesh and track spline, a tunnel near its start, a few physical
// crates along the road's edge (the road is the only ground), static rocks, two poles strung with
// cables, two checkpoints, a finish zone near the far end, a dust zone, an enemy source and a
// bonus, the player's start, and the car "testcar" with its description. Written over whatever
// the folder holds.
namespace TrackLevel {

constexpr const char* kName = "level7";
constexpr const char* kCar = "testcar";
constexpr float kStart = -150.0f;     // the road runs from x = -150 to 1250 at y = kRoadY
constexpr float kEnd = 1250.0f;
constexpr float kSplineEnd = 800.0f;  // the spline, past the finish, with the run-off after it
constexpr float kRoadY = -60.0f;
constexpr float kHalfWidth = 12.0f;   // the road's half width
// The tunnel's kerb: a low ridge along the lower straight's centre line, x from 20 to 60.
constexpr float kKerbFrom = 20.0f;
constexpr float kKerbTo = 60.0f;
constexpr float kKerbHeight = 0.3f;
// Two poles beside the road, 60 apart, with two cables strung between their tops.
constexpr float kWireFrom = -100.0f;
constexpr float kWireTo = -40.0f;
constexpr float kWireY = -85.0f;

// The centre line along +x, a point every 10 units from the road's start to its end.
std::vector<Vec3> CentreLine();
// The track spline's points: the centre line's up to kSplineEnd, then one far beside the road
// through which the ring closes.
std::vector<Vec3> SplinePoints();
// How far a point lies across from the centre line, carried on straight past the road's ends.
float DistanceFromCentre(const Vec3& point);
// The rotation that points a car (its local -y) along the heading, in radians from +x.
Quat Facing(float heading);

// The placements, in the order the level file holds them; extra ones are appended.
struct Extra {
    std::string name;
    Vec3 position;
};
void Write(const TempDataFolder& folder, const std::vector<Extra>& extras = {}, bool withSpline = true);

} // namespace TrackLevel
