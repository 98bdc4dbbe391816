#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/IPMMObject.h"
#include "Platform/Math.h"

// One straight line of a track's closed ring. Only x and y are ever compared.
struct SPSplineLine {
    Vec3 start = {0.0f, 0.0f, 0.0f};
    Vec3 end = {0.0f, 0.0f, 0.0f};
    Vec3 centre = {0.0f, 0.0f, 0.0f};
    float direction = 0.0f;  // heading in radians
    SPSplineLine* ahead = nullptr;
    SPSplineLine* behind = nullptr;
};

// True when q lies in the square of half-width r centred on p, edges included.
bool SplineCellOverlaps(const Vec3& p, float r, const Vec3& q);
// The squared x-y distance from p to the line's centre; when it is below best, best takes it
// and the result is true.
bool DistanceSquared2D(const Vec3& p, const SPSplineLine& line, float* best);

// p's signed distance from the straight line through the line's start and end, over x and y; 0
// for a line of no length.
float SideOffset(const SPSplineLine& line, const Vec3& p);

// The points of a track-spline file, one "x y z" a line ("//" lines are comments). False for a
// missing file (error left empty) or a bad one (error says which line, or that a ring needs two
// points).
bool ReadTrackSplineFile(const std::string& path, std::vector<Vec3>& points, std::string& error);

// A race track as a closed ring of lines; queries walk out from each caller's own last line.
class CPTrackSpline : public IPMMObject {
public:
    CPTrackSpline() = default;
    int GetSize() const override { return static_cast<int>(sizeof(CPTrackSpline)); }
    std::string GetClassName() const override { return "CPTrackSpline"; }

    // Replaces the ring with lines from each point to the next, the last back to the first;
    // centres are the midpoints and directions atan2(dy, dx). The head is the first line.
    void BuildRing(const std::vector<Vec3>& points);

    // Finds the line nearest p around *current (the head when null) within the half-width
    // *distance, stores it in *current and as the spline's current line, moves lookAhead lines
    // ahead when positive, writes p's signed distance from that line to *distance and returns
    // its direction. The colour is not used.
    float FindClosestSplineLine(const Vec3& p, float* distance, int32_t lookAhead, SPSplineLine** current,
                                uint32_t colour);

    // The line whose centre lies nearest to p over x and y, looking at every line; null for an
    // empty ring.
    SPSplineLine* NearestLine(const Vec3& p) const;

    SPSplineLine* GetHead() const { return m_head; }
    SPSplineLine* GetCurrent() const { return m_current; }
    size_t GetLineCount() const { return m_lines.size(); }

private:
    SPSplineLine* FindNearest(const Vec3& p, float r, SPSplineLine* start) const;

    std::vector<std::unique_ptr<SPSplineLine>> m_lines;
    SPSplineLine* m_head = nullptr;
    SPSplineLine* m_current = nullptr;
};
