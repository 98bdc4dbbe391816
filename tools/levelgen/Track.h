#pragma once
#include <string>
#include <vector>

#include "LevelDescription.h"

namespace LevelGen {

// A point of the centre line with the direction of travel there (radians from +x towards +y).
// The renderer's view is left-handed: seen from behind a car heading along +x, +y is on its right.
struct TrackPoint {
    double x = 0.0;
    double y = 0.0;
    double heading = 0.0;
};

// How far the road may head away from +x, in degrees: well within the 36 degrees the car's
// heading hold allows, so that a car going straight on along +x stays on a gently wandering road.
constexpr double kMaxWander = 10.0;

// The road's centre line: the description's straights and turns laid end to end from the start
// to the road's end. It does not close: a race runs along +x from start to finish.
class Track {
public:
    // Lays the segments out; fails when the road heads further than kMaxWander from +x.
    bool Build(const Description& description, std::string& error);

    double Length() const { return m_length; }
    // The point at a distance along the line (held within the road's ends).
    TrackPoint At(double distance) const;
    // The segment holding a distance, and where it starts.
    size_t SegmentAt(double distance) const;
    double SegmentStart(size_t segment) const { return m_starts[segment]; }
    const Segment& GetSegment(size_t segment) const { return m_segments[segment]; }
    // Distances from 0 to the length, both included, with every segment's ends among them and no
    // piece of a straight longer than straightStep nor of a turn longer than turnStep.
    std::vector<double> Samples(double straightStep, double turnStep) const;
    // The distance along the line of the sample nearest to (x, y) and how far (x, y) lies from it.
    double Nearest(double x, double y, double* lateral) const;

private:
    std::vector<Segment> m_segments;
    std::vector<double> m_starts;     // distance at each segment's start
    std::vector<TrackPoint> m_points;  // pose at each segment's start
    double m_length = 0.0;
};

}  // namespace LevelGen
