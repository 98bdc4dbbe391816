/*
 * Turns the followed car's placement and speed into CPCamera's inputs each frame. SetMode copies
 * the chosen preset into m_current, switches the camera's fixed view on for view 2, sets the
 * screen blur and cuts. Update derives pitch and distance goal from the speed and the focus from
 * the car's position. It then sets the target yaw (chase), the orbit yaw or the fixed eye (view
 * 2), and finishes with the camera's own Update. The orbit yaw grows with m_orbitClock, which
 * AdvanceOrbitClock advances from the millisecond clock.
 */
#include "Game/PChaseCamera.h"

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Physics/PCar.h"
#include "Physics/PPhysics.h"
#include "Platform/System.h"
#include "Render/PRender.h"

namespace {

// Heading of a forward direction in the ground plane, negative towards -y.
float HeadingOfForward(const Vec3& f)
{
    // For a unit vector the angle lies in [0, pi], and the sign of y picks the half turn: (0, -1,
    // 0) gives -pi/2.
    const float h = SafeAcos(f.x);
    return f.y < 0.0f ? -h : h;
}

float SpeedOf(const CPGameObject& car)
{
    const auto* physics = dynamic_cast<const CPCar*>(car.GetCar().Get());
    // A car with no physics car counts as standing still, so pitch and distance fall back to the
    // preset's own values.
    return physics ? physics->GetSpeed() : 0.0f;
}

} // namespace

CPChaseCamera::CPChaseCamera() : m_clockStamp(Platform::MilliClock()) {}

float CPChaseCamera::HeadingOf(const CPGameObject& car)
{
    // The car's forward is its local -y axis turned by its rotation.
    return HeadingOfForward(Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), MatRotationQuat(car.GetRotation())));
}

void CPChaseCamera::SetMode(int32_t view, CPCamera* camera, const CPGameObject* followed)
{
    m_view = view;
    // An out-of-range view is stored but changes nothing else; in Update it takes the non-chase
    // branch, like view 2.
    if (view < 0 || view > 2)
        return;
    const SPCameraPreset& values = view == 1 ? m_presets.second : m_presets.main;
    m_current.distance = values.distance;
    m_current.height = values.height;
    m_current.angleDivisor = values.angleDivisor;
    m_current.distanceDivisor = values.distanceDivisor;
    m_current.angle = values.angle;
    if (camera)
        camera->m_fixedView = view == 2;
    if (Config::blur != 0) {
        if (CPRender* render = GetRender()) {
            const float amount = view == 0 ? m_presets.main.blur : view == 1 ? m_presets.second.blur : m_presets.third.blur;
            render->GetScreenGrid().Update(amount);
        }
    }
    // The yaw is snapped to the car's heading and then cut, so the new view starts already behind
    // the car.
    if (camera && followed)
        camera->SetYaw(HeadingOf(*followed));
    // Another view is a cut, not a sweep from the last one.
    if (camera)
        camera->Cut();
}

void CPChaseCamera::SetOrbit(bool orbit, float rate)
{
    m_orbit = orbit;
    // Each call restarts the orbit from yaw 0 on the next update.
    m_orbitClock = 0.0f;
    m_orbitRate = rate;
}

void CPChaseCamera::AdvanceOrbitClock()
{
    const uint32_t now = Platform::MilliClock();
    // Unsigned milliseconds: exact, and a wrap of the clock still gives the right difference.
    m_orbitClock += static_cast<float>(now - m_clockStamp) * 0.001f;
    m_clockStamp = Platform::MilliClock();
}

void CPChaseCamera::Update(CPCamera& camera, const CPGameObject& car)
{
    // A car put elsewhere (a respawn) takes the view with it at once.
    if (car.GetPlacement().GetLandedStep() != m_seenJump) {
        m_seenJump = car.GetPlacement().GetLandedStep();
        camera.Cut();
    }
    const Vec3& p = car.GetPosition();
    const Mat4 r = MatRotationQuat(car.GetRotation());
    const Vec3 f = Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), r);
    const Vec3 u = Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), r);
    const float s = SpeedOf(car);
    m_carSpeed = s;
    // Recomputed every frame from the speed, so the pitch ReadCameraPresets set is overwritten
    // once a car is followed.
    camera.m_pitch = ChasePitch(s, m_current.angle, m_current.angleDivisor);
    camera.m_changed = true;
    camera.m_followedHeight = p.z;
    camera.m_heightAboveGround = p.z - PlayerGroundHeight;

    const bool chase = m_view == 0 || m_view == 1;
    if (m_orbit || chase) {
        // Orbiting lifts the focus to two thirds of the preset height instead of all of it.
        camera.m_focus = Vec3(p.x, p.y, p.z + m_current.height * (m_orbit ? 0.6666667f : 1.0f));
        camera.SmoothDistance(ChaseDistanceGoal(s, m_current.distance, m_current.distanceDivisor));
    }

    const float h = HeadingOfForward(f);
    // The tilt of the car's up from world z, negated when the car is upside down: u.z = -1 gives
    // -pi.
    float t = SafeAcos(u.z);
    if (u.z < 0.0f)
        t = -t;
    camera.m_levelValues[0] = t;

    if (chase) {
        if (!m_orbit) {
            // h lies in [-pi, pi], so one pass wraps it into [0, 2pi]: -pi/2 becomes 3pi/2. The
            // camera's ShortestTurn then handles the seam.
            float yaw = h;
            while (yaw > kTwoPi)
                yaw -= kTwoPi;
            while (yaw < 0.0f)
                yaw += kTwoPi;
            camera.m_targetYaw = yaw;
        } else {
            // Example: rate 1 after 10 s of clock gives 3 rad.
            camera.m_yaw = m_orbitRate * m_orbitClock * 0.3f;
        }
    } else {
        // The eye sits along the car's forward by the third preset's distance (default -10, so
        // behind) and up its own axis by the height; the target is one unit further along forward.
        camera.m_fixedEye = p + f * m_presets.third.distance + u * m_presets.third.height;
        camera.m_fixedTarget = camera.m_fixedEye + f;
        camera.m_fixedUp = u;
        camera.m_yaw = h;
    }
    m_lastHeading = h;
    camera.Update();
}
