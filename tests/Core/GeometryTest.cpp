/*
 * Unit tests for the bounding-box, axis-box, plane, triangle and frame helpers, each checking
 * exact numbers worked out by hand. Oriented boxes are built from a centre and half size, then
 * UpdateCorners turns the world matrix into corners, planes and a world extent that the ray and
 * axis-box tests read. Axis boxes are filled by merging boxes, by an oriented box or by the shadow
 * matrix. The shadow-matrix tests go through a fixture because they change a global matrix. The
 * frame tests check the side, forward and up axes and round trips between local and world space.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "Core/Geometry.h"
#include "Core/PFrame.h"

namespace {

// Used only by ExpectNear, for results that pass through sines or square roots.
constexpr float kTol = 1e-5f;

// Compares each component on its own, so a near miss names the axis that failed.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tol = kTol)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Centre at the origin with half size 1, so the box spans -1 to 1 on each axis. UpdateCorners runs
// before return, so callers get corners, planes and extents that already follow the identity world
// matrix.
CPBoundingBox UnitBox()
{
    CPBoundingBox box(Vec3(0, 0, 0), Vec3(1, 1, 1));
    box.UpdateCorners();
    return box;
}

// Restores the all-zero shadow matrix other tests expect.
class ShadowMatrixTest : public ::testing::Test {
protected:
    // gtest runs TearDown even after a failed expectation, so a changed g_ShadowMatrix cannot leak
    // into later tests.
    void TearDown() override { g_ShadowMatrix = Mat4(); }
};

} // namespace

// The constructor takes centre then half size: centre (1, 2, 3) with half size (0.5, 1, 2) gives
// min (0.5, 1, 1) and max (1.5, 3, 5).
TEST(BoundingBox, ConstructionSetsExtentAndIdentityMatrices)
{
    const CPBoundingBox box(Vec3(1, 2, 3), Vec3(0.5f, 1, 2));
    EXPECT_EQ(box.m_min, Vec3(0.5f, 1, 1));
    EXPECT_EQ(box.m_max, Vec3(1.5f, 3, 5));
    EXPECT_TRUE(MatIsIdentity(box.m_transform));
    EXPECT_TRUE(MatIsIdentity(box.m_world));
    EXPECT_TRUE(MatIsIdentity(box.m_local));
}

// Zero, negative and NaN half sizes all become 0.001. The centre is zero, so max equals the raised
// half size.
TEST(BoundingBox, UpdateCornersRaisesTinyOrInvalidHalfSizes)
{
    CPBoundingBox box(Vec3(0, 0, 0), Vec3(0, -2, std::numeric_limits<float>::quiet_NaN()));
    box.UpdateCorners();
    EXPECT_EQ(box.m_halfSize, Vec3(0.001f, 0.001f, 0.001f));
    EXPECT_EQ(box.m_max, Vec3(0.001f, 0.001f, 0.001f));
}

TEST(BoundingBox, EveryPlanePointsOutward)
{
    const CPBoundingBox box = UnitBox();
    // The planes are not normalised: each normal has length 4 and d is -4. Plane 0, for example,
    // is -4z - 4 = 0, the z = -1 face with its normal along -z. The faces come in the order -z,
    // +x, +y, -x, -y, +z.
    const Plane expected[6] = {
        {0, 0, -4, -4}, {4, 0, 0, -4}, {0, 4, 0, -4}, {-4, 0, 0, -4}, {0, -4, 0, -4}, {0, 0, 4, -4},
    };
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(box.m_planes[k], expected[k]) << "plane " << k;
}

TEST(BoundingBox, CornersFollowTheWorldMatrix)
{
    CPBoundingBox box(Vec3(1, 0, 0), Vec3(1, 2, 3));
    // Points rotate first and are translated after: local (0, -2, -3) rotates to (2, 0, -3), then
    // moves 10 along x to (12, 0, -3).
    box.m_world = MatRotationZ(std::numbers::pi_v<float> / 2) * MatTranslation(10, 0, 0);
    box.UpdateCorners();
    ExpectNear(box.m_corners[0], Vec3(12, 0, -3));  // local (0, -2, -3)
    ExpectNear(box.m_corners[6], Vec3(8, 2, 3));     // local (2, 2, 3)
    ExpectNear(box.m_min, Vec3(8, 0, -3));
    ExpectNear(box.m_max, Vec3(12, 2, 3));

    // The planes still point out after rotation: the centre is behind every one of them.
    const Vec3 centre = Vec3TransformCoord(box.m_centre, box.m_world);
    for (const Plane& p : box.m_planes)
        EXPECT_LT(PlaneDotCoord(p, centre), 0.0f);
}

TEST(BoundingBox, RaysFromEachSideHitTheFaceTheyEnter)
{
    struct Case {
        Vec3 origin;
        Vec3 direction;
        int plane;
    };
    // Each ray starts 5 from the centre and meets a face at 1, so the expected distance is 4.
    const Case cases[] = {
        {{0, 0, -5}, {0, 0, 1}, 0}, {{5, 0, 0}, {-1, 0, 0}, 1}, {{0, 5, 0}, {0, -1, 0}, 2},
        {{-5, 0, 0}, {1, 0, 0}, 3}, {{0, -5, 0}, {0, 1, 0}, 4}, {{0, 0, 5}, {0, 0, -1}, 5},
        // Off the face centres and off the triangles' shared diagonal.
        {{-5, 0.5f, -0.25f}, {1, 0, 0}, 3}, {{0.9f, -0.9f, 5}, {0, 0, -1}, 5},
    };
    const CPBoundingBox box = UnitBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ray towards plane " << c.plane);
        // The distance is both the limit passed in and the hit distance passed out.
        float distance = 100.0f;
        Plane hit;
        EXPECT_TRUE(box.IntersectRay(c.origin, c.direction, distance, hit));
        EXPECT_FLOAT_EQ(distance, 4.0f);
        EXPECT_EQ(hit, box.m_planes[c.plane]);
    }
}

TEST(BoundingBox, RayMisses)
{
    struct Case {
        const char* name;
        Vec3 origin;
        Vec3 direction;
        float distance;
    };
    const Case cases[] = {
        {"box beyond the distance", {0, 0, 5}, {0, 0, -1}, 3.0f},
        {"pointing away", {0, 0, 5}, {0, 0, 1}, 100.0f},
        {"passing beside", {0, 1.5f, 5}, {0, 0, -1}, 100.0f},
        {"zero direction", {0, 0, 5}, {0, 0, 0}, 100.0f},
        {"starting inside", {0, 0, 0}, {1, 0, 0}, 100.0f},
    };
    // In every case here, a miss leaves distance and hit exactly as they were passed in. That
    // includes a ray that starts inside the box.
    const CPBoundingBox box = UnitBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float distance = c.distance;
        Plane hit(9, 9, 9, 9);
        EXPECT_FALSE(box.IntersectRay(c.origin, c.direction, distance, hit));
        EXPECT_EQ(distance, c.distance);
        EXPECT_EQ(hit, Plane(9, 9, 9, 9));
    }
}

// The near box's face is at x = 2, so the shared distance drops to 2. The far box's face at x = 7
// then lies beyond that limit and is rejected. This is how the nearest of several boxes is kept.
TEST(BoundingBox, SharedDistanceKeepsTheNearestBox)
{
    CPBoundingBox nearBox(Vec3(3, 0, 0), Vec3(1, 1, 1));
    CPBoundingBox farBox(Vec3(8, 0, 0), Vec3(1, 1, 1));
    nearBox.UpdateCorners();
    farBox.UpdateCorners();
    float distance = 100.0f;
    Plane hit;
    EXPECT_TRUE(nearBox.IntersectRay(Vec3(), Vec3(1, 0, 0), distance, hit));
    EXPECT_FALSE(farBox.IntersectRay(Vec3(), Vec3(1, 0, 0), distance, hit));
    EXPECT_FLOAT_EQ(distance, 2.0f);
}

TEST(AxisBox, FromBoxesMergesExtentsOrGivesTheEmptyValue)
{
    SPAxisBox bounds;
    bounds.centre = Vec3(7, 7, 7);
    // An empty list gives the sentinel min 1e6 and max -1e6 and leaves the centre untouched.
    bounds.FromBoxes({});
    EXPECT_EQ(bounds.min, Vec3(1000000, 1000000, 1000000));
    EXPECT_EQ(bounds.max, Vec3(-1000000, -1000000, -1000000));
    EXPECT_EQ(bounds.centre, Vec3(7, 7, 7));

    const std::vector<CPBoundingBox> boxes = {CPBoundingBox(Vec3(0, 0, 0), Vec3(1, 1, 1)),
                                              CPBoundingBox(Vec3(4, 0, -1), Vec3(1, 2, 1))};
    // The boxes span [-1, 1] on each axis and x [3, 5], y [-2, 2], z [-2, 0]. Their union is (-1,
    // -2, -2) to (5, 2, 1), with centre (2, 0, -0.5) and half size (3, 2, 1.5).
    bounds.FromBoxes(boxes);
    EXPECT_EQ(bounds.min, Vec3(-1, -2, -2));
    EXPECT_EQ(bounds.max, Vec3(5, 2, 1));
    EXPECT_EQ(bounds.centre, Vec3(2, 0, -0.5f));
    EXPECT_EQ(bounds.halfSize, Vec3(3, 2, 1.5f));

    // Merging into the empty value takes the other box whole.
    SPAxisBox empty;
    empty.FromBoxes({});
    empty.Merge(bounds);
    EXPECT_EQ(empty.min, bounds.min);
    EXPECT_EQ(empty.max, bounds.max);
    EXPECT_EQ(empty.centre, bounds.centre);
}

TEST(AxisBox, FromOrientedBoxTakesTheWorldExtent)
{
    CPBoundingBox box(Vec3(0, 0, 0), Vec3(1, 2, 3));
    // With a pure translation, the world extent is the local one moved 10 along x.
    box.m_world = MatTranslation(10, 0, 0);
    box.UpdateCorners();
    SPAxisBox bounds;
    bounds.FromOrientedBox(box);
    EXPECT_EQ(bounds.min, Vec3(9, -2, -3));
    EXPECT_EQ(bounds.halfSize, Vec3(1, 2, 3));
    EXPECT_EQ(bounds.centre, Vec3(10, 0, 0));
}

TEST_F(ShadowMatrixTest, ZeroMatrixLeavesBoundsUnchanged)
{
    // The last two members start at zero. AddShadow must still leave min and max as they are.
    SPAxisBox bounds{Vec3(-1, -1, 0), Vec3(1, 1, 2), Vec3(), Vec3()};
    bounds.AddShadow();
    EXPECT_EQ(bounds.min, Vec3(-1, -1, 0));
    EXPECT_EQ(bounds.max, Vec3(1, 1, 2));
}

TEST_F(ShadowMatrixTest, ShadowStretchesBoundsAlongTheLight)
{
    // Sun along (1, 0, -1) onto z = 0.5, as a level sets it.
    g_ShadowMatrix = MatShadow(Vec4(1, 0, -1, 0), Plane(0, 0, -1, 0.5f));
    SPAxisBox bounds{Vec3(-1, -1, 0.5f), Vec3(1, 1, 2.5f), Vec3(), Vec3()};
    // The top corners sit 2 above the plane. Projected along (1, 0, -1), they move 2 along x, so
    // max x grows from 1 to 3, while the bottom corners already lie on the plane.
    bounds.AddShadow();
    // UpdateCentre runs so the centre reflects the stretched extent before it is checked.
    bounds.UpdateCentre();
    ExpectNear(bounds.min, Vec3(-1, -1, 0.5f));
    ExpectNear(bounds.max, Vec3(3, 1, 2.5f));  // the top corners land 2 further along x
    ExpectNear(bounds.centre, Vec3(1, 0, 1.5f));
}

TEST(AxisBox, PointAndSphereTests)
{
    SPAxisBox bounds{Vec3(-1, -1, -1), Vec3(1, 1, 1), Vec3(), Vec3()};
    bounds.UpdateCentre();
    EXPECT_TRUE(bounds.ContainsPoint(Vec3(0.5f, -0.9f, 0.99f)));
    EXPECT_FALSE(bounds.ContainsPoint(Vec3(1, 0, 0)));  // on a face counts as outside
    EXPECT_FALSE(bounds.ContainsPoint(Vec3(0, 0, -1.5f)));

    EXPECT_TRUE(bounds.IntersectSphere(Vec3(0, 0, 0), 0.1f));
    // The sphere at (3, 0, 0) reaches x = 1 with radius 2, so touching counts as a hit.
    EXPECT_TRUE(bounds.IntersectSphere(Vec3(3, 0, 0), 2.0f));  // just touching
    EXPECT_FALSE(bounds.IntersectSphere(Vec3(3, 0, 0), 1.99f));
    // The nearest box point is (1, 1, 1), so the offset is (3, 4, 0), whose length is 5.
    EXPECT_TRUE(bounds.IntersectSphere(Vec3(4, 5, 1), 5.0f));   // corner distance exactly 5
    EXPECT_FALSE(bounds.IntersectSphere(Vec3(4, 5, 1), 4.9f));
}

TEST(AxisBox, SegmentTest)
{
    struct Case {
        const char* name;
        Vec3 origin;
        Vec3 direction;
        float length;
        bool hits;
    };
    // (d, d, 0) is a unit vector, so length is measured in world units and each diagonal segment
    // is centred on its start point.
    const float d = std::sqrt(0.5f);
    const Case cases[] = {
        {"through the middle", {-5, 0, 0}, {1, 0, 0}, 10, true},
        {"ending before the box", {-5, 0, 0}, {1, 0, 0}, 3.9f, false},
        {"ending inside", {-5, 0, 0}, {1, 0, 0}, 4.5f, true},
        {"starting inside", {0, 0, 0}, {0, 0, 1}, 0.1f, true},
        {"parallel and beside", {-5, 2, 0}, {1, 0, 0}, 10, false},
        // Diagonals centred beside the corner (-1, 1): every box axis overlaps them, so only
        // the cross-product axes tell the line y = x + 2.5 (a miss) from y = x + 1.5 (a hit).
        {"diagonal past the corner", Vec3(-1.25f, 1.25f, 0) - Vec3(d, d, 0) * 5, {d, d, 0}, 10, false},
        {"diagonal across the corner", Vec3(-0.75f, 0.75f, 0) - Vec3(d, d, 0) * 5, {d, d, 0}, 10, true},
    };
    SPAxisBox bounds{Vec3(-1, -1, -1), Vec3(1, 1, 1), Vec3(), Vec3()};
    bounds.UpdateCentre();
    for (const Case& c : cases)
        EXPECT_EQ(bounds.IntersectSegment(c.origin, c.direction, c.length), c.hits) << c.name;
}

TEST(GeometryHelpers, RayPlaneDistance)
{
    const Plane floor(0, 0, 1, -2);  // z = 2, facing up
    // The plane is z - 2 = 0.
    EXPECT_FLOAT_EQ(RayPlaneDistance(Vec3(0, 0, 5), Vec3(0, 0, -1), floor), 3.0f);
    EXPECT_FLOAT_EQ(RayPlaneDistance(Vec3(0, 0, 5), Vec3(0, 0, -2), floor), 1.5f);  // in direction lengths
    // A plane behind a ray that faces it gives a true negative distance. Only a direction with no
    // component against the normal gives the exact -1 below.
    EXPECT_FLOAT_EQ(RayPlaneDistance(Vec3(0, 0, 0), Vec3(0, 0, -1), floor), -2.0f);  // plane behind
    EXPECT_EQ(RayPlaneDistance(Vec3(0, 0, 5), Vec3(0, 0, 1), floor), -1.0f);         // along the normal
    EXPECT_EQ(RayPlaneDistance(Vec3(0, 0, 5), Vec3(1, 0, 0), floor), -1.0f);         // parallel
}

TEST(GeometryHelpers, PointInTriangleInEachProjection)
{
    struct Case {
        const char* name;
        Vec3 p;
        bool inside;
    };
    // The same right triangle laid in the xy, xz and yz planes.
    const Vec3 tris[3][3] = {
        {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}},
        {{0, 0, 0}, {2, 0, 0}, {0, 0, 2}},
        {{0, 0, 0}, {0, 2, 0}, {0, 0, 2}},
    };
    // A point on an edge counts as inside.
    const Case cases[] = {
        {"inside", {0.5f, 0.5f, 0}, true},
        {"on the hypotenuse", {1, 1, 0}, true},
        {"beyond the hypotenuse", {1.2f, 1.2f, 0}, false},
        {"below the base", {1, -0.1f, 0}, false},
        {"left of the vertical edge", {-0.1f, 1, 0}, false},
        {"on the vertical edge", {0, 1, 0}, true},
        {"far off", {5, 5, 0}, false},
    };
    for (int t = 0; t < 3; ++t) {
        for (const Case& c : cases) {
            // Map (u, w) of the xy case into this triangle's plane.
            const Vec3 p = t == 0 ? c.p : (t == 1 ? Vec3(c.p.x, 0, c.p.y) : Vec3(0, c.p.x, c.p.y));
            EXPECT_EQ(PointInTriangle(p, tris[t][0], tris[t][1], tris[t][2]), c.inside) << c.name << ", plane " << t;
        }
    }
}

TEST(GeometryHelpers, SafeArcsClampTheirArgument)
{
    const float pi = std::numbers::pi_v<float>;
    // Inputs past ±1 are clamped, so a value just outside the range gives the end angle instead of
    // NaN.
    EXPECT_FLOAT_EQ(SafeAcos(1.0001f), 0.0f);
    EXPECT_FLOAT_EQ(SafeAcos(-3.0f), pi);
    EXPECT_FLOAT_EQ(SafeAcos(0.5f), std::acos(0.5f));
    EXPECT_FLOAT_EQ(SafeAsin(2.0f), pi / 2);
    EXPECT_FLOAT_EQ(SafeAsin(-1.0001f), -pi / 2);
}

TEST(Frame, ResetFrameMapsLocalToWorld)
{
    CPFrame frame;
    frame.Reset();
    EXPECT_EQ(frame.GetForward(), Vec3(0, 1, 0));
    EXPECT_EQ(frame.GetSide(), Vec3(-1, 0, 0));
    EXPECT_EQ(frame.GetUp(), Vec3(0, 0, 1));
    // Local x maps onto the side axis, which after Reset is -x.
    EXPECT_EQ(frame.DirectionToWorld(Vec3(1, 0, 0)), Vec3(-1, 0, 0));
    EXPECT_TRUE(frame.GetHandedness());

    frame.RebuildSide();
    // RebuildSide turns the side axis from -x to +x while the forward axis stays at +y.
    EXPECT_EQ(frame.GetSide(), Vec3(1, 0, 0));
    EXPECT_EQ(g_Frame.GetForward(), Vec3(0, 1, 0));  // the engine's own frame starts reset
}

TEST(Frame, PointsRoundTripThroughLocalSpace)
{
    CPFrame frame;
    frame.Reset();
    EXPECT_EQ(frame.SetPosition(10, 20, 30), Vec3(10, 20, 30));
    // The direction is normalised, and side and up are rebuilt to match it.
    frame.SetDirection(Vec3(3, 0, 0));  // turn to face +x
    EXPECT_EQ(frame.GetForward(), Vec3(1, 0, 0));
    EXPECT_EQ(frame.GetSide(), Vec3(0, -1, 0));
    EXPECT_EQ(frame.GetUp(), Vec3(0, 0, 1));

    const Vec3 world(12, 19, 33);
    // The offset from the position is (2, -1, 3). Dotted with side (0, -1, 0), forward (1, 0, 0)
    // and up (0, 0, 1), it gives (1, 2, 3).
    const Vec3 local = frame.PointToLocal(world);
    EXPECT_EQ(local, Vec3(1, 2, 3));  // (side, forward, up)
    EXPECT_EQ(frame.PointToWorld(local), world);

    // A quarter turn about up takes the forward axis to the opposite of the side axis.
    ExpectNear(frame.QuarterTurnAboutUp(Vec3(1, 0, 0)), Vec3(0, 1, 0));
    // (x, y, z) maps to (-y, x, z), a quarter turn about z.
    EXPECT_EQ(frame.QuarterTurnZ(Vec3(1, 2, 3)), Vec3(-2, 1, 3));
}

TEST(Frame, DirectionUpdatesKeepAZeroVectorAndTheGivenUp)
{
    CPFrame frame;
    frame.Reset();
    // Both vectors are scaled down to unit length.
    frame.SetDirectionAndUp(Vec3(0, -5, 0), Vec3(0, 0, 2));
    EXPECT_EQ(frame.GetForward(), Vec3(0, -1, 0));
    EXPECT_EQ(frame.GetSide(), Vec3(-1, 0, 0));
    EXPECT_EQ(frame.GetUp(), Vec3(0, 0, 1));  // rebuilt from the unit side and forward

    // A zero direction clears all three axes to zero rather than producing NaN.
    frame.SetDirection(Vec3());
    EXPECT_EQ(frame.GetForward(), Vec3());
    EXPECT_EQ(frame.GetSide(), Vec3());
    EXPECT_EQ(frame.GetUp(), Vec3());
}
