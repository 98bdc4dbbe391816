/*
 * Checks the track spline: the square-cell test around a point, the search for the nearest track
 * line with its signed distance and look-ahead direction, and the reading of a spline's points
 * from a level file. BuildRing links the given points into a closed ring of lines, reached from
 * GetHead through each line's ahead pointer. FindClosestSplineLine takes a half-width through its
 * distance argument and walks from the line it is given to the nearest one. It stores that line as
 * current and returns the direction of the line looked ahead to, leaving the signed distance in
 * the argument.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Fixtures/TempDir.h"
#include "Game/PTrackSpline.h"

namespace {

// Direction of a line heading along +y; a line heading along +x has direction 0.
constexpr float kHalfPi = 1.5707964f;

// A 200 x 200 square track in lines of 10, counter-clockwise from the origin; line i of the
// bottom edge runs from (10 i, 0) to (10 i + 10, 0).
std::vector<Vec3> SquareTrack()
{
    std::vector<Vec3> points;
    for (int i = 0; i < 20; ++i)
        points.push_back({10.0f * i, 0.0f, 0.0f});
    for (int i = 0; i < 20; ++i)
        points.push_back({200.0f, 10.0f * i, 0.0f});
    for (int i = 0; i < 20; ++i)
        points.push_back({200.0f - 10.0f * i, 200.0f, 0.0f});
    for (int i = 0; i < 20; ++i)
        points.push_back({0.0f, 200.0f - 10.0f * i, 0.0f});
    return points;
}

// Follows ahead pointers index times from the head; on the 80-line square, index 20 is the first
// line of the right edge.
SPSplineLine* LineAt(const CPTrackSpline& spline, int index)
{
    SPSplineLine* line = spline.GetHead();
    for (int i = 0; i < index; ++i)
        line = line->ahead;
    return line;
}

}  // namespace

TEST(TrackSpline, SquareTestIncludesItsEdges)
{
    // The cell is the square of half-width 5 around p in x and y, edges included. z plays no part,
    // and 0.01 past an edge falls outside.
    const Vec3 p = {10.0f, 20.0f, 0.0f};
    struct Case {
        Vec3 q;
        bool inside;
    };
    const Case cases[] = {
        {{15.0f, 25.0f, 99.0f}, true},  {{15.0f, 25.0f, -99.0f}, true}, {{5.0f, 20.0f, 0.0f}, true},
        {{15.0f, 20.0f, 0.0f}, true},   {{10.0f, 15.0f, 0.0f}, true},   {{10.0f, 25.0f, 0.0f}, true},
        {{15.01f, 20.0f, 0.0f}, false}, {{10.0f, 14.99f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplineCellOverlaps(p, 5.0f, c.q), c.inside) << c.q.x << "," << c.q.y;
}

TEST(TrackSpline, SignedDistanceFromTheLineThroughTheNearestLine)
{
    CPTrackSpline spline;
    // The head line runs from (0,0) to (0,10), heading +y; the ring turns left, so points on the
    // ring's inner side, x < 0, get negative distances.
    spline.BuildRing({{0, 0, 0}, {0, 10, 0}, {-20, 10, 0}, {-20, 0, 0}});
    for (const auto& [x, expected] : {std::pair{3.0f, 3.0f}, std::pair{-3.0f, -3.0f}}) {
        SPSplineLine* current = spline.GetHead();
        float distance = 20.0f;
        // The point sits at mid-height of the head line, so the head is nearest and the distance
        // is just x.
        const float direction = spline.FindClosestSplineLine({x, 5.0f, 0.0f}, &distance, 0, &current, 0);
        EXPECT_EQ(current, spline.GetHead());
        EXPECT_FLOAT_EQ(distance, expected);
        EXPECT_FLOAT_EQ(direction, kHalfPi);
    }
}

TEST(TrackSpline, WalksFromAFarStartToTheNearestLineAndLooksAhead)
{
    CPTrackSpline spline;
    spline.BuildRing(SquareTrack());
    struct Case {
        int lookAhead;
        float direction;
        float distance;
    };
    // P lies 1 unit inside line 17 (170..180 on the bottom edge); three lines on is the first of
    // the right edge, going up.
    const Case cases[] = {{0, 0.0f, -1.0f}, {3, kHalfPi, -25.0f}, {-2, 0.0f, -1.0f}};
    for (const Case& c : cases) {
        SPSplineLine* current = LineAt(spline, 50);
        float distance = 20.0f;
        const float direction = spline.FindClosestSplineLine({175.0f, 1.0f, 7.0f}, &distance, c.lookAhead, &current, 0);
        EXPECT_EQ(current, LineAt(spline, 17)) << c.lookAhead;
        EXPECT_EQ(spline.GetCurrent(), LineAt(spline, 17)) << c.lookAhead;
        EXPECT_NEAR(direction, c.direction, 1e-6f) << c.lookAhead;
        EXPECT_NEAR(distance, c.distance, 1e-5f) << c.lookAhead;
    }
}

TEST(TrackSpline, NothingNearKeepsTheStartLine)
{
    CPTrackSpline spline;
    spline.BuildRing(SquareTrack());
    for (int lookAhead : {0, 2}) {
        SPSplineLine* current = LineAt(spline, 5);
        float distance = 20.0f;
        const float direction = spline.FindClosestSplineLine({1000.0f, 1000.0f, 0.0f}, &distance, lookAhead, &current, 0);
        EXPECT_EQ(current, LineAt(spline, 5));
        EXPECT_FLOAT_EQ(direction, 0.0f);
        EXPECT_FLOAT_EQ(distance, -1000.0f);
    }
}

TEST(TrackSpline, SearchBoundIsAHundredTimesTheHalfWidth)
{
    // Line 0 has its start in the square around P but its centre sqrt(2725) away: beyond the bound
    // for r = 20 (2000), within it for r = 100 (10000).
    CPTrackSpline spline;
    spline.BuildRing({{0, 0, 0}, {100, 0, 0}, {100, -300, 0}, {-300, -300, 0}, {-300, 0, 0}});
    struct Case {
        float r;
        int expected;
    };
    for (const Case& c : {Case{20.0f, 2}, Case{100.0f, 0}}) {
        SPSplineLine* current = LineAt(spline, 2);
        float distance = c.r;
        spline.FindClosestSplineLine({0.0f, 15.0f, 0.0f}, &distance, 0, &current, 0);
        EXPECT_EQ(current, LineAt(spline, c.expected)) << c.r;
    }
}

TEST(TrackSpline, DegenerateInputsStayFinite)
{
    CPTrackSpline empty;
    SPSplineLine* current = nullptr;
    float distance = 20.0f;
    // With no lines the start pointer stays null and 0 is returned, even with look-ahead 1.
    EXPECT_EQ(empty.FindClosestSplineLine({1, 2, 3}, &distance, 1, &current, 0), 0.0f);
    EXPECT_EQ(current, nullptr);

    // A null start begins at the head; a line of no length has distance 0, not a division by 0.
    CPTrackSpline point;
    point.BuildRing({{5, 5, 0}});
    distance = 20.0f;
    point.FindClosestSplineLine({6, 6, 0}, &distance, 0, &current, 0);
    EXPECT_EQ(current, point.GetHead());
    EXPECT_EQ(distance, 0.0f);
}

TEST(TrackSplineFile, ReadsPointsAndRefusesBadFilesWithTheLine)
{
    struct Case {
        const char* name;
        const char* text;
        size_t points;  // 0: refused
        const char* error;
    };
    const Case cases[] = {
        {"comments and blank lines", "// ring\n0 0 0\n\n10 0 1.5\n10 10 0\n", 3, ""},
        {"one point", "1 2 3\n", 0, "a track needs at least two points"},
        {"two numbers", "0 0 0\n1 2\n", 0, "line 2 is not three numbers"},
        {"a fourth field", "0 0 0\n1 2 3 4\n", 0, "line 2 is not three numbers"},
        {"out of float range", "0 0 0\n1e300 0 0\n", 0, "line 2 is not three numbers"},
        {"not a number", "0 0 0\nnan 0 0\n", 0, "line 2 is not three numbers"},
    };
    TempDataFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("Data/Levels/t_spline1.txt", c.text);
        std::vector<Vec3> points;
        std::string error;
        // The path is given with backslashes and read from the folder's Data/Levels, and the
        // result is true only for an accepted file.
        EXPECT_EQ(ReadTrackSplineFile("Data\\Levels\\t_spline1.txt", points, error), c.points > 0);
        if (c.points > 0) {
            EXPECT_EQ(points.size(), c.points);
        }
        // An empty expected message is found in any error text, so accepted files are checked by
        // result and count alone. Refusals name the offending line by number, and 1e300 and nan
        // are refused like a line that is too short.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    std::vector<Vec3> points;
    std::string error;
    EXPECT_FALSE(ReadTrackSplineFile("Data\\Levels\\none_spline1.txt", points, error));
    EXPECT_TRUE(error.empty()) << "a level without a spline file is no error";
}
