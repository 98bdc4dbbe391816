#include "Track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace LevelGen {

namespace {

constexpr double kDegrees = M_PI / 180.0;

// The pose after moving `distance` into a segment that starts at `from`.
TrackPoint Advance(const TrackPoint& from, const Segment& segment, double distance)
{
    TrackPoint p = from;
    if (!segment.turn) {
        p.x += std::cos(from.heading) * distance;
        p.y += std::sin(from.heading) * distance;
        return p;
    }
    // The renderer's view is left-handed: with z up, a driver's left is the clockwise side seen
    // from above in x-y terms, so a left turn lowers the heading. `sign` is the heading's change.
    const double sign = segment.angle > 0.0 ? -1.0 : 1.0;
    const double cx = from.x - std::sin(from.heading) * segment.radius * sign;
    const double cy = from.y + std::cos(from.heading) * segment.radius * sign;
    const double swept = distance / segment.radius * sign;
    p.heading = from.heading + swept;
    p.x = cx + std::sin(p.heading) * segment.radius * sign;
    p.y = cy - std::cos(p.heading) * segment.radius * sign;
    return p;
}

double WrapAngle(double a)
{
    a = std::fmod(a, 2.0 * M_PI);
    if (a > M_PI)
        a -= 2.0 * M_PI;
    if (a < -M_PI)
        a += 2.0 * M_PI;
    return a;
}

}  // namespace

bool Track::Build(const Description& d, std::string& error)
{
    m_segments = d.segments;
    m_starts.clear();
    m_points.clear();
    TrackPoint p{d.startX, d.startY, d.startHeading * kDegrees};
    double distance = 0.0;
    // The car holds its heading within 36 degrees of +x and cannot steer on the ground: a road
    // that turned further would leave it behind. Turns within a segment change the heading
    // evenly, so its ends are its extremes.
    const auto check = [&](const TrackPoint& at, int line) {
        if (std::fabs(WrapAngle(at.heading)) > kMaxWander * kDegrees + 1e-9) {
            char text[160];
            std::snprintf(text, sizeof text, "line %d: the road must run along +x: it heads %.1f degrees from it here (at most %g)",
                          line, WrapAngle(at.heading) / kDegrees, kMaxWander);
            error = text;
            return false;
        }
        return true;
    };
    if (!check(p, d.startLine))
        return false;
    for (const Segment& s : m_segments) {
        m_starts.push_back(distance);
        m_points.push_back(p);
        p = Advance(p, s, s.length);
        distance += s.length;
        if (!check(p, s.line))
            return false;
    }
    m_length = distance;
    return true;
}

size_t Track::SegmentAt(double distance) const
{
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), distance);
    return it == m_starts.begin() ? 0 : static_cast<size_t>(it - m_starts.begin() - 1);
}

TrackPoint Track::At(double distance) const
{
    distance = std::clamp(distance, 0.0, m_length);
    const size_t i = SegmentAt(distance);
    return Advance(m_points[i], m_segments[i], distance - m_starts[i]);
}

std::vector<double> Track::Samples(double straightStep, double turnStep) const
{
    std::vector<double> out;
    for (size_t i = 0; i < m_segments.size(); ++i) {
        const Segment& s = m_segments[i];
        const double step = s.turn ? turnStep : straightStep;
        const int pieces = std::max(1, static_cast<int>(std::ceil(s.length / step - 1e-9)));
        for (int k = 0; k < pieces; ++k)
            out.push_back(m_starts[i] + s.length * k / pieces);
    }
    out.push_back(m_length);
    return out;
}

double Track::Nearest(double x, double y, double* lateral) const
{
    double best = 0.0;
    double bestDistance = -1.0;
    for (double d : Samples(0.25, 0.25)) {
        const TrackPoint p = At(d);
        const double far = std::hypot(x - p.x, y - p.y);
        if (bestDistance < 0.0 || far < bestDistance) {
            bestDistance = far;
            best = d;
        }
    }
    if (lateral)
        *lateral = bestDistance;
    return best;
}

}  // namespace LevelGen
