// A level's track-spline file, then the ring built from it and the nearest-line walk the AI and
// the scripts make over it.
#include <algorithm>

#include "FuzzTarget.h"
#include "Game/PTrackSpline.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/Levels/fuzz_spline1.txt", data, size);
    std::vector<Vec3> points;
    std::string error;
    if (!ReadTrackSplineFile("Data\\Levels\\fuzz_spline1.txt", points, error)) {
        if (error.empty())
            Fuzz::Fail("a file that is there was read as missing");
        return;
    }
    if (points.size() > size)
        Fuzz::Fail("more points than bytes");
    CPTrackSpline spline;
    spline.BuildRing(points);
    if (spline.GetLineCount() != points.size())
        Fuzz::Fail("the ring has not one line per point");
    // From the head, then from wherever the last query left off, as a car driving the points does.
    SPSplineLine* current = nullptr;
    const size_t queries = std::min<size_t>(points.size(), 64);
    for (size_t i = 0; i < queries; ++i) {
        float distance = 20.0f;
        spline.FindClosestSplineLine(points[i] + Vec3(1.0f, -1.0f, 0.0f), &distance, static_cast<int32_t>(i % 3),
                                     &current, 0);
        if (current == nullptr)
            Fuzz::Fail("a query on a ring gave no line");
    }
}
