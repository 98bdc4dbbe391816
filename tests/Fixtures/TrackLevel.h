#pragma once
#include <string>
#include <vector>

#include "Platform/Math.h"

class TempDataFolder;

// A small level of the tests' own, "level7": an oval road loop (two straights joined by half
// circles) with its collision mesh and track spline, a tunnel over the lower straight, a few
// physical crates along the road's edge (the road is the only ground), static rocks, two poles
// strung with cables, two checkpoints, a finish zone, a dust zone, an enemy source and a bonus, the player's start on the
// lower straight, and the car "testcar" with its description. Written over whatever the folder
// holds.
namespace TrackLevel {

constexpr const char* kName = "level7";
constexpr const char* kCar = "testcar";
constexpr float kStraight = 100.0f;   // the straights run from x = -100 to 100
constexpr float kRadius = 60.0f;      // the half circles, centred at x = +-100
constexpr float kHalfWidth = 12.0f;   // the road's half width
// The tunnel's kerb: a low ridge along the lower straight's centre line, x from 20 to 60.
constexpr float kKerbFrom = 20.0f;
constexpr float kKerbTo = 60.0f;
constexpr float kKerbHeight = 0.3f;
// Two poles outside the lower straight, 60 apart, with two cables strung between their tops.
constexpr float kWireFrom = -100.0f;
constexpr float kWireTo = -40.0f;
constexpr float kWireY = -85.0f;

// The centre line, counter-clockwise (along +x on the lower straight y = -60), a point every
// 10 units or so.
std::vector<Vec3> CentreLine();
// How far a point lies from the centre line, in x and y.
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
