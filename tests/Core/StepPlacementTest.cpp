#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/StepPlacement.h"

namespace {

// What the world does to a placement, in its steps: places it (P), places it anew as a list a
// shot writes each step (A), or lands it (L).
struct Op {
    int step;
    char what;
    float x = 0.0f;
};

// The placement after the world's operations, along x.
SPStepPlacement<Vec3> After(const std::vector<Op>& ops)
{
    const int saved = g_FrameCount;
    SPStepPlacement<Vec3> placement;
    for (const Op& op : ops) {
        g_FrameCount = op.step;
        if (op.what == 'P')
            placement.Place(Vec3(op.x, 0.0f, 0.0f));
        else if (op.what == 'A')
            placement.PlaceAnew(Vec3(op.x, 0.0f, 0.0f));
        else
            placement.Land();
    }
    g_FrameCount = saved;
    return placement;
}

// What blends and what lands: each case, then where a picture of it at its step and blend shows it.
TEST(StepPlacement, WhatTheLastStepMovedBlendsAndWhatLandedIsDrawnWhereItLanded)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<Op> ops;
        SPPicture picture;
        float shown;
        bool blends;
    } cases[] = {
        {"a first placement lands", {{1, 'P', 4.0f}}, {1, 0.5f}, 4.0f, false},
        {"moved in the last step, half way", {{1, 'P', 0.0f}, {2, 'P', 10.0f}}, {2, 0.5f}, 5.0f, true},
        {"moved in the last step, at its start", {{1, 'P', 0.0f}, {2, 'P', 10.0f}}, {2, 0.0f}, 0.0f, true},
        {"moved in the last step, as it left it", {{1, 'P', 0.0f}, {2, 'P', 10.0f}}, {2, 1.0f}, 10.0f, false},
        {"a blend that is no number", {{1, 'P', 0.0f}, {2, 'P', 10.0f}}, {2, nan}, 10.0f, false},
        {"two moves in a step blend from the step before",
         {{1, 'P', 0.0f}, {2, 'P', 4.0f}, {2, 'P', 10.0f}}, {2, 0.5f}, 5.0f, true},
        {"placed again where it stands", {{1, 'P', 0.0f}, {2, 'P', 10.0f}, {3, 'P', 10.0f}}, {3, 0.5f}, 10.0f, false},
        {"a step that did not move it", {{1, 'P', 0.0f}, {2, 'P', 10.0f}}, {3, 0.5f}, 10.0f, false},
        {"placed, then landed", {{1, 'P', 0.0f}, {2, 'P', 10.0f}, {2, 'L'}}, {2, 0.5f}, 10.0f, false},
        {"landed, then placed", {{1, 'P', 0.0f}, {2, 'L'}, {2, 'P', 10.0f}}, {2, 0.5f}, 10.0f, false},
        {"the step after a landing blends from where it landed",
         {{1, 'P', 0.0f}, {2, 'P', 10.0f}, {2, 'L'}, {3, 'P', 14.0f}}, {3, 0.5f}, 12.0f, true},
        {"landed where it stood, moved the step after",
         {{1, 'P', 0.0f}, {2, 'L'}, {3, 'P', 10.0f}}, {3, 0.5f}, 5.0f, true},
        {"placed anew the step after", {{2, 'A', 0.0f}, {3, 'A', 10.0f}}, {3, 0.5f}, 5.0f, true},
        {"placed anew after a step without", {{1, 'A', 0.0f}, {3, 'A', 10.0f}}, {3, 0.5f}, 10.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SPStepPlacement<Vec3> placement = After(c.ops);
        EXPECT_EQ(placement.Blends(c.picture), c.blends);
        EXPECT_FLOAT_EQ(placement.Shown(c.picture).x, c.shown);
    }
}

// What rides on a carrier keeps its own two ends and blends, or lands, as its carrier does.
TEST(StepPlacement, ARiderBlendsAndLandsWithItsCarrier)
{
    for (const bool landed : {false, true}) {
        SCOPED_TRACE(landed ? "the carrier landed" : "the carrier moved");
        std::vector<Op> ops = {{1, 'P', 0.0f}, {2, 'P', 10.0f}};
        if (landed)
            ops.push_back({2, 'L'});
        const SPStepPlacement<Vec3> carrier = After(ops);
        const auto rider = SPStepPlacement<float>::Riding(carrier, 100.0f, 200.0f);
        EXPECT_EQ(rider.Blends({2, 0.25f}), !landed);
        EXPECT_EQ(rider.Changed({2, 0.25f}), true);
        EXPECT_FLOAT_EQ(rider.To(), 200.0f);
        EXPECT_EQ(rider.Blends({3, 0.25f}), false) << "the step after, which left the carrier alone";
    }
}

// What a moving carrier lets go of in its step rides on it in that step's pictures: from where the
// carrier's placement before the step would have held it (the carrier's move taken back, its turn
// too) to where the step put it, blending and landing as the carrier does.
TEST(StepPlacement, ANewbornRidesFromWhereItsCarrierBeforeTheStepWouldHaveHeldIt)
{
    const int saved = g_FrameCount;
    // The carrier from the origin to x 10, turned a quarter round (its x axis onto y); the newborn
    // put 2 units ahead of it and 1 up, which from where it stood before is 2 along its -y and 1 up.
    const Mat4 turnedAndMoved = MatMultiply(MatRotationZ(std::acos(-1.0f) / 2.0f), MatTranslation(10.0f, 0.0f, 0.0f));
    const Vec3 born(12.0f, 0.0f, 1.0f);
    struct Case {
        const char* what;
        bool lands;
        int32_t shownStep;
        Vec3 atStart, halfway;
    } cases[] = {
        {"the carrier moved", false, 2, Vec3(0.0f, -2.0f, 1.0f), Vec3(6.0f, -1.0f, 1.0f)},
        {"the carrier landed", true, 2, born, born},
        {"a picture of another step", false, 3, born, born},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPStepPlacement<Mat4> carrier;
        g_FrameCount = 1;
        carrier.Place(MatIdentity());
        g_FrameCount = 2;
        carrier.Place(turnedAndMoved);
        if (c.lands)
            carrier.Land();
        const auto newborn = SPStepPlacement<Vec3>::BornOn(carrier, born);
        const auto near = [](const Vec3& a, const Vec3& b) { return Vec3Length(a - b) < 1e-5f; };
        EXPECT_TRUE(near(newborn.Shown({c.shownStep, 0.0f}), c.atStart)) << newborn.Shown({c.shownStep, 0.0f}).y;
        EXPECT_TRUE(near(newborn.Shown({c.shownStep, 0.5f}), c.halfway));
        EXPECT_TRUE(near(newborn.Shown({c.shownStep, 1.0f}), born));
        EXPECT_TRUE(newborn.Changed({2, 0.5f})) << "its step moved or landed it, as the carrier's did";
    }
    g_FrameCount = saved;
}

} // namespace
