/*
 * Checks CPCamera: its main and second perspective cameras and how long they stay published, where
 * the eye stands for a focus, distance and pitch, the yaw spring, the impact look-ahead, the
 * height clamp, fixed views, reading presets from car descriptions, and the speed-driven pitch and
 * distance helpers. The fixture pins the frame time, cam_speed and view distance that the camera
 * reads, and restores them after each test. The last test reads every sample description into
 * presets, drives a camera with Chase for each, and projects the car with OnScreen to check it
 * stays in view.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Game/PCamera.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"

namespace {

// Sets the frame time and camera settings for one test and puts them back afterwards.
class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved first so that a test changing a setting, such as cam_speed = 0, leaves nothing
        // behind for the next test.
        m_savedDelta = g_DeltaTime;
        m_savedSpeed = Config::cam_speed;
        m_savedDistance = Config::distance;
        g_DeltaTime = 0.1f;
        Config::cam_speed = 1;
        // The main camera takes this as its far plane: the creation test expects 300.
        Config::distance = 300;
    }
    void TearDown() override
    {
        g_DeltaTime = m_savedDelta;
        Config::cam_speed = m_savedSpeed;
        Config::distance = m_savedDistance;
    }

private:
    float m_savedDelta = 0.0f;
    int32_t m_savedSpeed = 0;
    int32_t m_savedDistance = 0;
};

// Compares component by component within 1e-4; `what` labels a failing component.
void ExpectVec(const Vec3& actual, const Vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Where a point lands on the main camera's screen, -1 to 1 across and up; beyond 1 is off it.
Vec3 OnScreen(CPCamera& camera, float fovDegrees, const Vec3& point)
{
    // The fov comes from the preset in degrees; both dirty flags are set so that Update rebuilds
    // view and projection with it and with the eye the last camera update left.
    CPPerspectiveCamera& view = *camera.GetPerspectiveCamera();
    view.m_fov = fovDegrees * kDegreesToRadians;
    view.m_projectionDirty = true;
    view.m_viewDirty = true;
    view.Update();
    // The test reads z above 0 as the point lying in front of the eye.
    return Vec3TransformCoord(point, view.m_viewProjection);
}

// The chase camera of a preset following a car standing at `car` on the ground, facing +x, at a
// speed, after ten seconds of frames: what the level's update feeds it each frame.
void Chase(CPCamera& camera, const SPCameraPreset& preset, const Vec3& car, float speed)
{
    // Held at 0.5 for every frame, so the clamped height offset is the same in each chase.
    camera.m_heightAboveGround = 0.5f;
    // With the fixture's 0.1 s frames, 100 frames make the ten seconds, so the eased distance
    // settles; each frame sets pitch, then focus, then the distance goal, and only then places the
    // eye with Update.
    for (int frame = 0; frame < 100; ++frame) {
        camera.SetPitch(ChasePitch(speed, preset.angle, preset.angleDivisor));
        camera.m_focus = car + Vec3(0.0f, 0.0f, preset.height);
        camera.SmoothDistance(ChaseDistanceGoal(speed, preset.distance, preset.distanceDivisor));
        camera.Update();
    }
}

// Every car description of the sample data, by file name.
std::vector<std::pair<std::string, std::string>> SampleDescriptions()
{
    std::vector<std::pair<std::string, std::string>> texts;
    // DM_SOURCE_DIR points at the source tree; each file is read whole, in binary.
    for (const auto& entry : std::filesystem::directory_iterator(DM_SOURCE_DIR "/data/Data/Descriptions")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A level's description gives its track's corridor, not a car's views.
        if (text.str().find("<corridor") != std::string::npos)
            continue;
        texts.emplace_back(entry.path().filename().string(), text.str());
    }
    return texts;
}

}  // namespace

TEST_F(CameraTest, CreatesBothCamerasAndPublishesTheMainOneWhileItLives)
{
    {
        CPCamera camera;
        // While the camera lives its main camera is the global g_pPerspectiveCamera; its
        // destruction clears that, as checked below.
        CPPerspectiveCamera* main = camera.GetPerspectiveCamera().Get();
        EXPECT_EQ(g_pPerspectiveCamera, main);
        EXPECT_EQ(main->m_far, 300.0f);
        EXPECT_EQ(camera.GetSecondCamera()->m_far, 2000.0f);
        for (CPPerspectiveCamera* c : {main, camera.GetSecondCamera()}) {
            EXPECT_NEAR(c->m_fov, 1.5707963f, 1e-6f);
            EXPECT_EQ(c->m_near, 1.0f);
            ExpectVec(c->m_up, {0, 0, 1}, "up");
        }
        // A new camera starts at yaw -π/2.
        EXPECT_NEAR(camera.m_yaw, -1.5707964f, 1e-7f);
    }
    EXPECT_EQ(g_pPerspectiveCamera, nullptr);
}

TEST_F(CameraTest, EyeStandsOnAFixedBearingAndRisesAtMostSevenUnits)
{
    struct Case {
        float pitch;
        Vec3 eye;
        Vec3 up;
    };
    // At pitch 0 the eye lies 20 units from the focus (1, 2, 3) along the horizontal bearing
    // (-0.258819, 0.965926) at the focus height; at ±π/2 it stands over or under the focus, but
    // only 7 from it (z 10 and -4), and up turns into that bearing.
    const Case cases[] = {
        {1.5707964f, {1.0f, 2.0f, 10.0f}, {0.258819f, -0.965926f, 0.0f}},
        {0.0f, {1.0f - 20.0f * 0.258819f, 2.0f + 20.0f * 0.965926f, 3.0f}, {0.0f, 0.0f, 1.0f}},
        {-1.5707964f, {1.0f, 2.0f, -4.0f}, {-0.258819f, 0.965926f, 0.0f}},
    };
    for (const Case& c : cases) {
        CPCamera camera;
        camera.m_focus = {1.0f, 2.0f, 3.0f};
        camera.m_distance = 20.0f;
        camera.SetPitch(c.pitch);
        camera.Update();
        for (CPPerspectiveCamera* cam : {camera.GetPerspectiveCamera().Get(), camera.GetSecondCamera()}) {
            ExpectVec(cam->m_eye, c.eye, "eye");
            ExpectVec(cam->m_up, c.up, "up");
        }
    }
}

TEST_F(CameraTest, YawSpringTurnsTheShortWayWithTheFrameTimeCapped)
{
    CPCamera camera;
    // 0.5 s, capped at 0.1 s: the rate becomes 0.1 × 25 × (6.2 - 0.1 - 2π) ≈ -0.458, the short way
    // round through 0 instead of the long way up to 6.2.
    g_DeltaTime = 0.5f;  // taken as 0.1
    camera.m_yaw = 0.1f;
    camera.m_targetYaw = 6.2f;
    camera.Update();
    EXPECT_FLOAT_EQ(camera.m_yaw, 0.1f);  // the rate was still 0
    const float diff = 6.2f - 0.1f - 6.2831855f;
    EXPECT_NEAR(camera.m_yawRate, 0.1f * 25.0f * diff, 1e-5f);
    camera.Update();
    EXPECT_LT(camera.m_yaw, 0.1f);
}

TEST_F(CameraTest, WithoutCamSpeedTheYawOnlyDamps)
{
    // With no spring, the starting rate of 1 only decays: after 200 frames it is near 0 and the
    // yaw has drifted between 0 and 0.2, nowhere near the target of 2.
    Config::cam_speed = 0;
    CPCamera camera;
    camera.m_yaw = 0.0f;
    camera.m_targetYaw = 2.0f;
    camera.m_yawRate = 1.0f;
    for (int i = 0; i < 200; ++i)
        camera.Update();
    EXPECT_NEAR(camera.m_yawRate, 0.0f, 1e-6f);
    EXPECT_GT(camera.m_yaw, 0.0f);
    EXPECT_LT(camera.m_yaw, 0.2f);
}

TEST_F(CameraTest, ImpactShortensTheLookAheadForOneSecond)
{
    CPCamera camera;
    camera.m_distance = 10.0f;
    camera.m_impactTimer = 1.0f;
    // 1/16 s frames, so the one-second impact lasts exactly 16 updates.
    g_DeltaTime = 0.0625f;
    camera.Update();
    // From 0 the look-ahead eases by the frame time's fraction toward 10 × 0.1 = 1, giving 0.0625.
    EXPECT_NEAR(camera.m_lookAhead, 1.0f * 0.0625f, 1e-6f);  // aims at distance x 0.1
    for (int i = 1; i < 15; ++i)
        camera.Update();
    EXPECT_GT(camera.m_impactTimer, 0.0f);
    // The sixteenth update runs the timer down to exactly 0.
    camera.Update();
    EXPECT_EQ(camera.m_impactTimer, 0.0f);
    const float before = camera.m_lookAhead;
    camera.Update();
    // Once the impact is over, the same easing aims at 10 × 0.3 = 3.
    EXPECT_NEAR(camera.m_lookAhead, before + (3.0f - before) * 0.0625f, 1e-5f);  // distance x 0.3 again
}

TEST_F(CameraTest, HeightOffsetFollowsTheCarAndIsClamped)
{
    CPCamera camera;
    camera.m_focus = {0.0f, 0.0f, 5.0f};
    // 100 above the ground asks for more than the clamp allows: the offset stops at 7 and the
    // target sits 7 under the focus, at z -2.
    camera.m_heightAboveGround = 100.0f;
    camera.Update();
    EXPECT_EQ(camera.m_heightOffset, 7.0f);
    ExpectVec(camera.GetPerspectiveCamera()->m_target, {0.0f, 0.0f, -2.0f}, "target");
}

TEST_F(CameraTest, FixedViewAppliesOnlyWhenChanged)
{
    CPCamera camera;
    camera.m_fixedView = true;
    camera.m_fixedEye = {1, 2, 3};
    camera.m_fixedTarget = {4, 5, 6};
    camera.m_fixedUp = {0, 1, 0};
    // Without the changed flag the fixed view is not applied and the eye keeps its starting
    // origin.
    camera.m_changed = false;
    camera.Update();
    ExpectVec(camera.GetPerspectiveCamera()->m_eye, {0, 0, 0}, "untouched eye");
    camera.m_changed = true;
    camera.Update();
    for (CPPerspectiveCamera* cam : {camera.GetPerspectiveCamera().Get(), camera.GetSecondCamera()}) {
        ExpectVec(cam->m_eye, {1, 2, 3}, "eye");
        ExpectVec(cam->m_target, {4, 5, 6}, "target");
        ExpectVec(cam->m_up, {0, 1, 0}, "up");
    }
}

TEST_F(CameraTest, PresetsComeFromTheCarDescription)
{
    TiXmlDocument doc;
    doc.Parse("<camera distance=\"12\" angle=\"30\" fov=\"60\"/>"
              "<camera3 blur=\"0.5\" angle=\"80\"/>");
    SPCameraPresets presets;
    CPCamera camera;
    ReadCameraPresets(doc, presets, camera);
    EXPECT_EQ(presets.main.distance, 12.0f);
    // Attributes the element lacks keep the preset's defaults; a missing camera2 element leaves
    // that whole preset at its defaults.
    EXPECT_EQ(presets.main.height, SPCameraPreset{}.height);  // missing: kept
    EXPECT_EQ(presets.main.fov, 60.0f);
    EXPECT_EQ(presets.second.distance, SPCameraPreset{}.distance);
    EXPECT_EQ(presets.third.blur, 0.5f);
    EXPECT_FLOAT_EQ(camera.m_pitch, 30.0f * kDegreesToRadians);  // camera3 has no angle

    TiXmlDocument none;
    ReadCameraPresets(none, presets, camera);
    // An empty document sets the pitch to -π/2 instead of keeping the 30° from the earlier read.
    EXPECT_FLOAT_EQ(camera.m_pitch, -1.5707964f);
}

TEST_F(CameraTest, LayersLetGoOfTheCamerasWhenTheCameraEnds)
{
    // A render with a null device is enough to hold layer cameras.
    CPRender render(nullptr);
    {
        CPCamera camera;
        camera.AttachMainCamera(16);
        camera.AttachSecondCamera(120);
        // Attaching registers the main camera on layer 16 and the second on layer 120; destroying
        // the camera empties both layers.
        EXPECT_EQ(render.GetLayerCamera(16).Get(), camera.GetPerspectiveCamera().Get());
        EXPECT_EQ(render.GetLayerCamera(120).Get(), camera.GetSecondCamera());
    }
    EXPECT_EQ(render.GetLayerCamera(16).Get(), nullptr);
    EXPECT_EQ(render.GetLayerCamera(120).Get(), nullptr);
}

TEST_F(CameraTest, PitchAddsThePresetAngleInDegreesToTheSpeedOverItsDivisor)
{
    struct Case {
        float speed, angle, divisor, pitch;
    };
    // The pitch is the angle in radians plus speed / divisor: 40 / 400 adds 0.1.
    const Case cases[] = {
        {0.0f, 20.0f, 400.0f, 20.0f * kDegreesToRadians},
        {40.0f, 0.0f, 400.0f, 0.1f},
        {40.0f, 14.0f, 0.0f, 14.0f * kDegreesToRadians},  // a divisor of 0 leaves the speed out
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ChasePitch(c.speed, c.angle, c.divisor), c.pitch) << c.speed << " " << c.angle;

    // The distance grows with the speed by at most a quarter.
    EXPECT_FLOAT_EQ(ChaseDistanceGoal(0.0f, 11.0f, 15.0f), 11.0f);
    // The goal is the distance plus speed / divisor, capped at a quarter of it: 11 + 30 / 15 = 13,
    // while 300 / 15 = 20 is capped at 2.75, giving 13.75.
    EXPECT_FLOAT_EQ(ChaseDistanceGoal(30.0f, 11.0f, 15.0f), 13.0f);
    EXPECT_FLOAT_EQ(ChaseDistanceGoal(300.0f, 11.0f, 15.0f), 13.75f);
    EXPECT_FLOAT_EQ(ChaseDistanceGoal(30.0f, 11.0f, 0.0f), 11.0f);
}

TEST_F(CameraTest, ALongFrameEasesTheDistanceOnlyAsFarAsATenthOfASecondDoes)
{
    CPCamera camera;
    g_DeltaTime = 3.0f;  // the frame that loaded the level
    camera.SmoothDistance(11.0f);
    // The 3 s frame counts as 0.1 s and moves the distance from 0 only 0.3 of the way to 11,
    // giving 3.3.
    EXPECT_FLOAT_EQ(camera.m_distance, 11.0f * 0.3f);
}

// Every sample car's presets, and the defaults of a car that gives none: at every speed up to 300
// units a second the first two views show the car from above and from the same side of the track,
// looking down at it from 3 to 60 units; the third looks along the car from behind it with the car
// in the picture.
TEST_F(CameraTest, EveryPresetShowsTheCarFromAboveAndOneSideAtAnySpeed)
{
    // The defaults of a car without presets are checked alongside the sample cars.
    std::vector<std::pair<std::string, SPCameraPresets>> cars{{"no presets", SPCameraPresets{}}};
    for (const auto& [name, text] : SampleDescriptions()) {
        TiXmlDocument description;
        description.Parse(text.c_str());
        ASSERT_FALSE(description.Error()) << name;
        for (const char* element : {"camera", "camera2", "camera3"})
            EXPECT_NE(description.FirstChildElement(element), nullptr) << name << " gives no " << element;
        CPCamera reader;
        cars.emplace_back(name, SPCameraPresets{});
        ReadCameraPresets(description, cars.back().second, reader);
    }
    // Fails rather than passing vacuously when no sample description was read.
    ASSERT_GT(cars.size(), 1u);

    const Vec3 car(100.0f, 40.0f, 0.5f);
    for (const auto& [name, presets] : cars) {
        // Only the first two presets are chase views; the third is checked below as a fixed view.
        for (const SPCameraPreset* preset : {&presets.main, &presets.second}) {
            for (float speed : {0.0f, 15.0f, 30.0f, 60.0f, 120.0f, 300.0f}) {
                SCOPED_TRACE(name + (preset == &presets.main ? " camera" : " camera2") + " at " + std::to_string(speed));
                CPCamera camera;
                Chase(camera, *preset, car, speed);
                const Vec3 eye = camera.GetPerspectiveCamera()->m_eye;
                EXPECT_GE(Vec3Length(eye - car), 3.0f);
                EXPECT_LE(Vec3Length(eye - car), 60.0f);
                EXPECT_GT(eye.z, car.z + 1.0f) << "above the car";
                // The car faces +x, so a larger y puts the eye on the track's +y side in every
                // case.
                EXPECT_GT(eye.y, car.y) << "on the track's +y side";
                EXPECT_LE(camera.GetPerspectiveCamera()->m_target.z, eye.z) << "looking down";
                const Vec3 seen = OnScreen(camera, preset->fov, car);
                EXPECT_LT(std::fabs(seen.x), 0.9f) << "the car on the screen";
                EXPECT_LT(std::fabs(seen.y), 0.9f) << "the car on the screen";
                EXPECT_GT(seen.z, 0.0f) << "in front of the eye";
            }
        }
        SCOPED_TRACE(name + " camera3");
        CPCamera camera;
        camera.m_fixedView = true;
        // The third view's eye stands `distance` along x from the car and `height` above it, and
        // looks one unit ahead along +x; a negative distance puts it behind the car.
        camera.m_fixedEye = car + Vec3(presets.third.distance, 0.0f, presets.third.height);
        camera.m_fixedTarget = camera.m_fixedEye + Vec3(1.0f, 0.0f, 0.0f);
        camera.m_fixedUp = {0.0f, 0.0f, 1.0f};
        camera.Update();
        EXPECT_GT(camera.m_fixedEye.z, car.z + 1.0f);
        EXPECT_LT(camera.m_fixedEye.x, car.x) << "behind the car";
        // The projection for this check uses the main preset's fov.
        const Vec3 seen = OnScreen(camera, presets.main.fov, car);
        EXPECT_LT(std::fabs(seen.x), 0.9f);
        EXPECT_LT(std::fabs(seen.y), 0.9f);
        EXPECT_GT(seen.z, 0.0f);
    }
}
