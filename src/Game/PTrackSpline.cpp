/*
 * Reads a track's points from a text file, links them into a closed ring of lines, and answers
 * where a position lies on that ring. ReadTrackSplineFile fills the points, and BuildRing turns
 * them into owned lines whose ahead and behind pointers wrap around. FindClosestSplineLine walks
 * outward from the caller's remembered line through FindNearest, using the square test and centre
 * distance defined here, then measures the side offset. NearestLine instead scans every line, for
 * when no remembered line is at hand.
 */
#include "Game/PTrackSpline.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "Core/PFile.h"
#include "Core/PTextReader.h"

namespace {

// A line is near when either endpoint lies in the square around p; its centre is not tested.
bool IsNear(const Vec3& p, float r, const SPSplineLine& line)
{
    return SplineCellOverlaps(p, r, line.start) || SplineCellOverlaps(p, r, line.end);
}

// One outward walk: skips lines until the first near one, measures near lines, stops at the
// first line after them that is not near.
struct SplineWalk {
    // 0 while looking for the first near line, 1 while measuring near lines, 2 once a line after
    // them is not near; 2 never changes back.
    int state = 0;

    void Step(const Vec3& p, float r, SPSplineLine* line, float& best, SPSplineLine*& result)
    {
        // The line that switches the state to 1 is measured in this same call.
        if (state == 0 && IsNear(p, r, *line))
            state = 1;
        if (state != 1)
            return;
        if (!IsNear(p, r, *line)) {
            state = 2;
            return;
        }
        if (DistanceSquared2D(p, *line, &best))
            result = line;
    }
};

// On a failed read the value stays 0 and good turns false; later reads on the failed stream fail
// too, so one check after all three numbers is enough.
float ReadNumber(std::istringstream& in, bool& good)
{
    float value = 0.0f;
    if (!(in >> value))
        good = false;
    return value;
}

}  // namespace

bool ReadTrackSplineFile(const std::string& path, std::vector<Vec3>& points, std::string& error)
{
    CPFile file(path, false);
    // Returning false without setting error is how a missing file is told apart from a bad one.
    if (file.Load() < 0)
        return false;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        std::istringstream in(line);
        // The classic locale keeps '.' as the decimal point whatever the program's global locale
        // is.
        in.imbue(std::locale::classic());
        bool good = true;
        Vec3 p;
        p.x = ReadNumber(in, good);
        p.y = ReadNumber(in, good);
        p.z = ReadNumber(in, good);
        std::string rest;
        // A token left after the third number, an infinity or a NaN rejects the line just as a
        // missing number does.
        if (!good || (in >> rest) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = path + ": line " + std::to_string(reader.GetLineCount()) + " is not three numbers";
            return false;
        }
        // Points are appended, so any points already in the vector stay in front of them.
        points.push_back(p);
    }
    if (points.size() < 2) {
        error = path + ": a track needs at least two points";
        return false;
    }
    return true;
}

bool SplineCellOverlaps(const Vec3& p, float r, const Vec3& q)
{
    return p.x - r <= q.x && q.x <= p.x + r && p.y - r <= q.y && q.y <= p.y + r;
}

bool DistanceSquared2D(const Vec3& p, const SPSplineLine& line, float* best)
{
    const float dx = p.x - line.centre.x;
    const float dy = p.y - line.centre.y;
    const float d = dx * dx + dy * dy;
    if (d < *best) {
        *best = d;
        return true;
    }
    return false;
}

float SideOffset(const SPSplineLine& line, const Vec3& p)
{
    // Signed by the 2D cross product: for start (0,0), end (2,0) and p (1,3) the result is (0*1 -
    // 2*3)/2 = -3, so points left of the heading give negative values.
    const float dx = line.end.x - line.start.x;
    const float dy = line.end.y - line.start.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A line of no length has no side; 0 keeps the callers' steering finite.
    return length > 0.0f ? (dy * (p.x - line.start.x) - dx * (p.y - line.start.y)) / length : 0.0f;
}

void CPTrackSpline::BuildRing(const std::vector<Vec3>& points)
{
    m_lines.clear();
    m_head = m_current = nullptr;
    if (points.empty())
        return;
    const size_t count = points.size();
    for (size_t i = 0; i < count; ++i) {
        auto line = std::make_unique<SPSplineLine>();
        line->start = points[i];
        line->end = points[(i + 1) % count];
        line->centre = (line->start + line->end) * 0.5f;
        line->direction = std::atan2(line->end.y - line->start.y, line->end.x - line->start.x);
        m_lines.push_back(std::move(line));
    }
    // Linking waits until every line exists, since the wrapped neighbours of the first lines are
    // made last.
    for (size_t i = 0; i < count; ++i) {
        m_lines[i]->ahead = m_lines[(i + 1) % count].get();
        m_lines[i]->behind = m_lines[(i + count - 1) % count].get();
    }
    m_head = m_current = m_lines.front().get();
}

SPSplineLine* CPTrackSpline::FindNearest(const Vec3& p, float r, SPSplineLine* start) const
{
    SPSplineLine* result = start;
    // A line must come within a squared distance of 100 times r to replace the result; for r = 5
    // that is 500.
    float best = 100.0f * r;
    SplineWalk forward;
    SplineWalk backward;
    forward.state = SplineCellOverlaps(p, r, start->start) ? 1 : 0;
    backward.state = SplineCellOverlaps(p, r, start->end) ? 1 : 0;
    if (forward.state == 1 || backward.state == 1)
        DistanceSquared2D(p, *start, &best);  // the start line stays the result
    SPSplineLine* f = start->ahead;
    SPSplineLine* b = start->behind;
    // The walks stop when both are done or when they meet on the far side; in a two-line ring the
    // start's ahead and behind are the same line, so no step runs and the start is returned.
    while ((forward.state != 2 || backward.state != 2) && f != b) {
        forward.Step(p, r, f, best, result);
        backward.Step(p, r, b, best, result);
        f = f->ahead;
        b = b->behind;
    }
    return result;
}

float CPTrackSpline::FindClosestSplineLine(const Vec3& p, float* distance, int32_t lookAhead, SPSplineLine** current,
                                           uint32_t /*colour*/)
{
    // A null *current starts from the head; an empty ring has no head and reports 0 for both
    // outputs.
    SPSplineLine* start = *current != nullptr ? *current : m_head;
    if (start == nullptr) {
        *distance = 0.0f;
        return 0.0f;
    }
    m_current = start;
    SPSplineLine* line = FindNearest(p, *distance, start);
    m_current = line;
    *current = line;
    // A lookAhead of zero or less keeps the found line; the ring wraps, so any count lands on a
    // line.
    for (int32_t i = 0; i < lookAhead; ++i)
        line = line->ahead;
    *distance = SideOffset(*line, p);
    return line->direction;
}

SPSplineLine* CPTrackSpline::NearestLine(const Vec3& p) const
{
    SPSplineLine* nearest = nullptr;
    float best = 0.0f;
    for (const auto& line : m_lines) {
        const float dx = line->centre.x - p.x;
        const float dy = line->centre.y - p.y;
        // The first line seeds best unconditionally; on a tie the earlier line stays.
        if (!nearest || dx * dx + dy * dy < best) {
            best = dx * dx + dy * dy;
            nearest = line.get();
        }
    }
    return nearest;
}
