/*
 * Drives the level's two perspective cameras from the state CPCamera keeps, and reads a car's
 * camera presets from its description. Callers write the public fields or call SmoothDistance,
 * SetYaw and SetPitch, which raise m_changed. Update then either copies the fixed eye, target and
 * up into both cameras, or runs the chase step. The chase step eases yaw, height offset and
 * look-ahead with a frame time capped at 0.1 s and puts both cameras at one eye. ChasePitch and
 * ChaseDistanceGoal turn a preset and the car's speed into the pitch and distance goal that the
 * chase uses.
 */
#include "Game/PCamera.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"

namespace {

constexpr float kCompassBearing = -1.3089969f;  // the eye stands 75 degrees round from +y
// Bound, in world units, on both the smoothed height offset and the eye's rise or drop from the
// focus; see ClampRise.
constexpr float kMaxRise = 7.0f;
constexpr float kMaxStep = 0.1f;  // the longest frame time the smoothing takes, in seconds

// Builds a camera with a 90-degree field of view, near plane 1 and z up. Both dirty flags are
// raised so that its first Update rebuilds projection and view.
CPPerspectiveCamera* NewPerspectiveCamera(float farDistance)
{
    auto* camera = new CPPerspectiveCamera();
    camera->m_fov = 90.0f * kDegreesToRadians;
    camera->m_near = 1.0f;
    camera->m_far = farDistance;
    camera->m_up = {0.0f, 0.0f, 1.0f};
    camera->m_projectionDirty = true;
    camera->m_viewDirty = true;
    return camera;
}

// Keeps a value within [-7, 7]. Because the eye's z offset passes through it too, a long distance
// at a steep pitch still leaves the eye at most 7 above or below the focus.
float ClampRise(float value) { return std::clamp(value, -kMaxRise, kMaxRise); }

// Of the three ways round to the target, the shortest; ties keep the earlier one.
float ShortestTurn(float from, float to)
{
    // Example: from 0.1 to 6.2 gives d0 = 6.1, d1 = -0.183 and d2 = 12.38, so the turn is -0.183
    // rad, backwards across the wrap rather than nearly a full turn forwards.
    const float d0 = to - from;
    const float d1 = d0 - kTwoPi;
    const float d2 = d0 + kTwoPi;
    float diff = d0;
    if (std::fabs(d1) < std::fabs(diff))
        diff = d1;
    if (std::fabs(d2) < std::fabs(diff))
        diff = d2;
    return diff;
}

void ReadAttribute(const TiXmlElement* element, const char* name, float& field)
{
    // A missing or non-numeric attribute leaves field as it was; a value that is read is narrowed
    // from double to float.
    double value = 0.0;
    if (element->QueryDoubleAttribute(name, &value) == TIXML_SUCCESS)
        field = static_cast<float>(value);
}

}  // namespace

// The main camera's far plane comes from the configured view distance; the second's is fixed at
// 2000.
CPCamera::CPCamera()
    : m_mainCamera(NewPerspectiveCamera(static_cast<float>(Config::distance))),
      m_secondCamera(NewPerspectiveCamera(2000.0f))
{
    m_mainCamera->AddRef();
    m_secondCamera->AddRef();
    // The destructor clears this global only while it still points at the main camera.
    g_pPerspectiveCamera = m_mainCamera;
}

CPCamera::~CPCamera()
{
    // The cameras end with this object, so nothing may keep pointing at them.
    if (g_pPerspectiveCamera == m_mainCamera)
        g_pPerspectiveCamera = nullptr;
    // Only layers this object attached are checked, and each is cleared only if it still holds one
    // of these two cameras. A layer given another camera since is left alone, and a layer recorded
    // twice is simply checked twice.
    if (CPRender* render = GetRender()) {
        for (int layer : m_attachedLayers) {
            CPSmartPointer<CPBaseCamera> attached = render->GetLayerCamera(layer);
            if (attached.Get() == m_mainCamera || attached.Get() == m_secondCamera)
                render->SetLayerCamera(layer, nullptr);
        }
    }
    // Deleted after the global and the layers have been cleared.
    delete m_mainCamera;
    delete m_secondCamera;
}

CPSmartPointer<CPPerspectiveCamera> CPCamera::GetPerspectiveCamera() const { return m_mainCamera; }

void CPCamera::AttachMainCamera(int layer)
{
    if (CPRender* render = GetRender()) {
        render->SetLayerCamera(layer, CPSmartPointer<CPBaseCamera>(m_mainCamera));
        // Recorded only when a renderer exists, so the destructor touches just the layers that
        // were really set.
        m_attachedLayers.push_back(layer);
    }
}

void CPCamera::AttachSecondCamera(int layer)
{
    if (CPRender* render = GetRender()) {
        render->SetLayerCamera(layer, CPSmartPointer<CPBaseCamera>(m_secondCamera));
        m_attachedLayers.push_back(layer);
    }
}

void CPCamera::Cut()
{
    m_mainCamera->Cut();
    m_secondCamera->Cut();
}

// Example: distance 10, wanted 12, frame 0.02 s gives 10 + 2 * 0.02 * 3 = 10.12. Since the step is
// at most 0.1, the blend factor is at most 0.3 and the distance never passes the goal.
void CPCamera::SmoothDistance(float wanted)
{
    // The frame time is bounded as in the chase below: the long frame that loaded a level would
    // throw the eye far past the distance wanted.
    m_distance += (wanted - m_distance) * std::min(g_DeltaTime, kMaxStep) * 3.0f;
    m_changed = true;
}

void CPCamera::SetYaw(float yaw)
{
    m_yaw = yaw;
    m_changed = true;
}

void CPCamera::SetPitch(float pitch)
{
    m_pitch = pitch;
    m_changed = true;
}

// In fixed view the chase state is not advanced at all, and the fixed eye is reapplied only while
// m_changed is set. Otherwise the chase runs while anything changed or the yaw has not reached its
// target.
void CPCamera::Update()
{
    if (m_fixedView) {
        if (m_changed)
            ApplyFixedView();
        return;
    }
    if (m_changed || m_yaw != m_targetYaw)
        UpdateChase();
}

void CPCamera::ApplyFixedView()
{
    for (CPPerspectiveCamera* camera : {m_mainCamera, m_secondCamera}) {
        camera->m_eye = m_fixedEye;
        camera->m_target = m_fixedTarget;
        camera->m_up = m_fixedUp;
        camera->m_viewDirty = true;
        camera->Update();
    }
}

void CPCamera::UpdateChase()
{
    // The yaw is a damped spring: it moves by the rate from before this step, then the rate is
    // pushed toward the shortest turn and braked by 15.7 times itself. Example: diff 1, rate 0,
    // cam_speed 1, t 0.02 leaves the yaw unchanged and raises the rate to 0.5.
    const float t = std::min(g_DeltaTime, kMaxStep);

    const float diff = ShortestTurn(m_yaw, m_targetYaw);
    const float rate = m_yawRate;
    m_yaw += t * rate;
    m_yawRate += t * (25.0f * static_cast<float>(Config::cam_speed) * diff - 15.7f * rate);

    // Eases toward half the height above ground at 5 per second. Example: height 4, offset 0, t
    // 0.02 gives 0.2.
    m_heightOffset += (0.5f * m_heightAboveGround - m_heightOffset) * t * 5.0f;
    // The look-ahead goal is 0.3 of the distance, shrunk while the impact timer runs: at distance
    // 10 it is 3 with no timer and 1 with a timer of 1.
    m_lookAhead += (m_distance * 0.3f / (2.0f * m_impactTimer + 1.0f) - m_lookAhead) * t;
    m_heightOffset = ClampRise(m_heightOffset);
    if (m_impactTimer > 0.0f)
        m_impactTimer = std::max(m_impactTimer - t, 0.0f);

    const Vec3 target = m_focus + Vec3{m_lookAhead, 0.0f, -m_heightOffset};
    // The eye direction is the rotated z axis and up is the rotated x axis, so the eye depends
    // only on pitch and the fixed bearing.
    const Mat4 m = MatRotationY(m_pitch - kPi / 2.0f) * MatRotationZ(kCompassBearing);
    const Vec3 e = Vec3TransformNormal(Vec3{0.0f, 0.0f, 1.0f}, m);
    const Vec3 up = Vec3TransformNormal(Vec3{1.0f, 0.0f, 0.0f}, m);
    const Vec3 eye = m_focus + Vec3{m_distance * e.x, m_distance * e.y, ClampRise(m_distance * e.z)};
    PlaceCameras(eye, target, up);
}

void CPCamera::PlaceCameras(const Vec3& eye, const Vec3& target, const Vec3& up)
{
    // Each camera is marked dirty before its Update so that the view matrix is rebuilt from the
    // new vectors.
    for (CPPerspectiveCamera* camera : {m_mainCamera, m_secondCamera}) {
        camera->m_target = target;
        camera->m_eye = eye;
        camera->m_up = up;
        camera->m_viewDirty = true;
    }
    m_mainCamera->Update();
    m_secondCamera->Update();
}

namespace {

// One full preset ("camera" or "camera2"); an "angle" read also sets the camera's pitch.
void ReadFullPreset(const TiXmlElement* e, SPCameraPreset& preset, CPCamera& camera)
{
    ReadAttribute(e, "distance", preset.distance);
    ReadAttribute(e, "height", preset.height);
    // The pitch is set only when the element carries an angle. Because camera2 is read after
    // camera, its angle wins when both have one.
    if (e->Attribute("angle") != nullptr) {
        ReadAttribute(e, "angle", preset.angle);
        camera.SetPitch(preset.angle * kDegreesToRadians);
    }
    ReadAttribute(e, "angle_div", preset.angleDivisor);
    ReadAttribute(e, "distance_div", preset.distanceDivisor);
    ReadAttribute(e, "blur", preset.blur);
    ReadAttribute(e, "fov", preset.fov);
}

} // namespace

void ReadCameraPresets(const TiXmlDocument& description, SPCameraPresets& presets, CPCamera& camera)
{
    camera.SetPitch(-1.5707964f);
    if (const TiXmlElement* e = description.FirstChildElement("camera"))
        ReadFullPreset(e, presets.main, camera);
    if (const TiXmlElement* e = description.FirstChildElement("camera2"))
        ReadFullPreset(e, presets.second, camera);
    // camera3 has no angle, so it never changes the pitch.
    if (const TiXmlElement* e = description.FirstChildElement("camera3")) {
        ReadAttribute(e, "distance", presets.third.distance);
        ReadAttribute(e, "height", presets.third.height);
        ReadAttribute(e, "blur", presets.third.blur);
    }
}

// A divisor of 0 from a description leaves the speed out rather than making the view infinite.
float ChasePitch(float speed, float angleDegrees, float angleDivisor)
{
    // Example: speed 40, angle 15, divisor 400 gives 0.1 + 0.262 = 0.362 rad.
    const float lift = angleDivisor != 0.0f ? speed / angleDivisor : 0.0f;
    return lift + angleDegrees * kDegreesToRadians;
}

float ChaseDistanceGoal(float speed, float distance, float distanceDivisor)
{
    const float stretch = distanceDivisor != 0.0f ? speed / distanceDivisor : 0.0f;
    // Example: distance 10, divisor 15: at speed 30 the stretch is 2 and the goal 12; at speed 60
    // the stretch of 4 is capped at 2.5, giving 12.5.
    return distance + std::min(stretch, distance * 0.25f);
}
