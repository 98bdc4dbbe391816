/*
 * Tests of CPPerspectiveCamera's matrices, screen rays and box culling against known numbers.
 * SetUp pins the screen size to 1024 x 768 and TearDown puts the saved size back. SetUp also
 * places the camera at the origin looking along +z, with a 90-degree vertical field, near 1 and
 * far 100. It marks both matrices dirty, so each test starts from freshly built view and
 * projection matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Core/PConfigManager.h"
#include "Render/PPerspectiveCamera.h"

namespace {

class CameraTest : public ::testing::Test {
protected:
    // The projection's aspect follows these globals, as the 0.75 checked below shows, so the old
    // values are kept for TearDown.
    void SetUp() override
    {
        m_w = Config::screenWidth;
        m_h = Config::screenHeight;
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        camera.m_eye = Vec3(0, 0, 0);
        camera.m_target = Vec3(0, 0, 1);
        camera.m_up = Vec3(0, 1, 0);
        // A quarter turn, so the vertical half-field is 45 degrees and the projection's m[1][1] is
        // 1 / tan(45°) = 1.
        camera.m_fov = 1.5707964f;
        camera.m_near = 1.0f;
        camera.m_far = 100.0f;
        // Without both flags, Update would keep whatever matrices the camera was built with.
        // Update returns true only when it rebuilt something, and the next test relies on that.
        camera.m_viewDirty = camera.m_projectionDirty = true;
        ASSERT_TRUE(camera.Update());
    }
    void TearDown() override
    {
        Config::screenWidth = m_w;
        Config::screenHeight = m_h;
    }
    bool Visible(Vec3 min, Vec3 max) const { return camera.IsBoxVisible(&min, &max); }

    CPPerspectiveCamera camera;
    int m_w = 0, m_h = 0;
};

TEST_F(CameraTest, LeftHandedPerspectiveWithZeroToOneDepth)
{
    const Mat4& p = camera.GetProjection();
    EXPECT_NEAR(p.m[0][0], 0.75f, 1e-6f);  // aspect 1024 / 768
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    // With near 1 and far 100, m[2][2] is 100 / 99 and m[3][2] is -100 / 99. At z = 1 this gives
    // (100/99 - 100/99) / 1 = 0, and at z = 100 it gives (10000/99 - 100/99) / 100 = 1.
    EXPECT_NEAR(p.m[2][2], 100.0f / 99.0f, 1e-6f);
    EXPECT_NEAR(p.m[3][2], -100.0f / 99.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(camera.GetSkyProjection().m[2][2], 1000.0f / 999.0f);
    // A point on the near plane lands at depth 0, one on the far plane at depth 1.
    EXPECT_NEAR(Vec3TransformCoord(Vec3(0, 0, 1), camera.m_viewProjection).z, 0.0f, 1e-6f);
    EXPECT_NEAR(Vec3TransformCoord(Vec3(0, 0, 100), camera.m_viewProjection).z, 1.0f, 1e-5f);
}

TEST_F(CameraTest, UpdateRebuildsOnlyWhatIsDirty)
{
    // Nothing is dirty after SetUp, so this Update does no work.
    EXPECT_FALSE(camera.Update());
    const Mat4 view = camera.GetView();
    camera.m_eye = Vec3(0, 0, -5);  // not marked: the view must stay
    camera.m_fov = 1.0f;
    camera.m_projectionDirty = true;
    ASSERT_TRUE(camera.Update());
    EXPECT_EQ(std::memcmp(&view, &camera.GetView(), sizeof view), 0);
    EXPECT_NEAR(camera.GetProjection().m[1][1], 1.0f / std::tan(0.5f), 1e-5f);
    EXPECT_TRUE(Visible(Vec3(-0.1f, -0.1f, 60.0f), Vec3(0.1f, 0.1f, 61.0f)));
    // The cull still uses the old eye at the origin. At z about 60.5 the half-height is 60.5
    // tan(0.5), about 33, and the half-width is about 44 at 4:3, so x 50 to 51 falls outside.
    EXPECT_FALSE(Visible(Vec3(50.0f, -0.1f, 60.0f), Vec3(51.0f, 0.1f, 61.0f)));  // outside the narrower cone

    camera.m_viewDirty = true;
    ASSERT_TRUE(camera.Update());
    // An eye at z = -5 looking along +z puts 5 in the view's translation; the inverse holds the
    // eye's own -5.
    EXPECT_FLOAT_EQ(camera.GetView().m[3][2], 5.0f);
    EXPECT_FLOAT_EQ(camera.m_viewInverse.m[3][2], -5.0f);
}

TEST_F(CameraTest, ScreenRaysLeaveTheEyeThroughTheScreenPoint)
{
    camera.m_eye = Vec3(3, 4, 5);
    camera.m_target = Vec3(3, 4, 6);
    camera.m_viewDirty = true;
    ASSERT_TRUE(camera.Update());
    // Fractions of the screen: the middle looks along the view; the right edge is half the
    // horizontal field (aspect 4:3 at a vertical field of 90 degrees) to the right, the top edge
    // half the vertical field up.
    const struct {
        float x, y;
        Vec3 towards;
    } cases[] = {
        {0.5f, 0.5f, {0.0f, 0.0f, 1.0f}},
        {1.0f, 0.5f, {4.0f / 3.0f, 0.0f, 1.0f}},
        {0.0f, 0.5f, {-4.0f / 3.0f, 0.0f, 1.0f}},
        {0.5f, 0.0f, {0.0f, 1.0f, 1.0f}},
        {1.0f, 1.0f, {4.0f / 3.0f, -1.0f, 1.0f}},
    };
    // Right and left edges lie at tan(45°) × 4/3 sideways per unit forward; the top edge lies at
    // tan(45°) = 1 up.
    for (const auto& c : cases) {
        const Vec3 ray = camera.GetScreenRay(c.x, c.y);
        const Vec3 expected = Vec3Normalize(c.towards);
        EXPECT_NEAR(ray.x, expected.x, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(ray.y, expected.y, 1e-5f) << c.x << "," << c.y;
        EXPECT_NEAR(ray.z, expected.z, 1e-5f) << c.x << "," << c.y;
    }
}

TEST_F(CameraTest, BoxesAgainstTheFrustum)
{
    struct Case {
        Vec3 min, max;
        bool visible;
        const char* what;
    };
    const Case cases[] = {
        {{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}, true, "across the near plane"},
        {{-1, -1, -5}, {1, 1, -2}, false, "behind the eye"},
        {{-1, -1, 99}, {1, 1, 150}, true, "across the far plane"},
        {{-1, -1, 101}, {1, 1, 150}, false, "beyond the far plane"},
        {{20, -1, 10}, {30, 1, 12}, false, "right of the view"},
        {{-1, 9, 5}, {1, 12, 6}, false, "above the view"},
        {{-100, -100, 50}, {100, 100, 60}, true, "wider than the view"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visible(c.min, c.max), c.visible) << c.what;
}

} // namespace
