/*
 * Drives a physics car. Wheel settings come from the owner's XML description, and each wheel gets
 * down-cast ray sensors on the rigid body, which also gets a controller that calls back here. Each
 * OnControllerStep rebuilds the body's matrix and inverse, turns wheel rays into spring, damping,
 * drive and brake forces, adds hold, grip, air-pitch and boost torques, and hands the sums to the
 * controller. The same step counts flips and air time that pay out nitro and raises dust and
 * sparks; once a frame it drains nitro and eases the engine pitch. Init must run before stepping,
 * and SetControls and SetBrake set what the step reads.
 */
#include "Physics/PCar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <tinyxml.h>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Core/StepShare.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Physics/PhysicsServices.h"
#include "Platform/System.h"

namespace {

// Radians beyond which the hold torques push the body back, growing by kHoldGain for each radian
// past this angle.
constexpr float kHoldAngle = 0.6283185f;
constexpr float kHoldGain = 200.0f;
// Torque per unit of mass and of steering input that tilts the car about its x row while in the
// air.
constexpr float kPitchControl = 400.0f * 0.16f;
// The wheels' grip against turning about the up axis: torque per unit of mass and of turn rate, all
// four wheels down. The sample car (its inertia 2 x 4 x 4 x mass / 3) loses half its turn in some
// 0.4 s of the physics.
constexpr float kYawGrip = 20.0f;
constexpr float kBoostForce = 15000.0f;
// Roll accumulated past this, in radians and in either sign, counts as a flip.
constexpr float kFlipAngle = 5.4977875f;
// The air-time total needed before the "air!" reward can be paid.
constexpr float kAirTime = 2.5f;
constexpr float kNitroPerStunt = 10.0f;
constexpr float kNitroMax = 100.0f;
// Nitro units drained per second of frame time while boosting. A full 100 empties in a third of a
// second.
constexpr float kNitroDrain = 300.0f;
// The minimum forward speed at the contact for a rear wheel to raise dust.
constexpr float kDustSpeed = 1.5f;
// Shared by the dust timers and the spark timer.
constexpr float kEffectInterval = 0.1f;
constexpr uint32_t kDebugMagenta = 0xffff00ff;
// The angle between successive rays of one wheel.
constexpr float kSensorStep = kPi / 8.0f;

// The engine's sound slots for the player's car.
constexpr int kEngineSound = 0;
constexpr int kStuntSound = 1;
constexpr int kBoostSound = 2;

// Row 3 is the position and rows 0 to 2 are the body axes, as read throughout this file.
Vec3 Row(const Mat4& m, int row) { return Vec3(m(row, 0), m(row, 1), m(row, 2)); }

// Normalised, or zero when too short to have a direction.
Vec3 Direction(const Vec3& v)
{
    const float length = Vec3Length(v);
    // Example: a length of 1e-7 gives the zero vector rather than dividing by almost nothing.
    return length < 1e-6f ? Vec3() : v / length;
}

float ClampedAcos(float cosine) { return std::acos(std::clamp(cosine, -1.0f, 1.0f)); }

// Walks child elements by name from the document root and returns null if any link is missing. The
// readers then leave their defaults alone.
const TiXmlElement* FindPath(const TiXmlDocument& document, std::initializer_list<const char*> path)
{
    const TiXmlNode* node = &document;
    for (const char* name : path) {
        node = node ? node->FirstChildElement(name) : nullptr;
        if (!node)
            return nullptr;
    }
    return node->ToElement();
}

void ReadFloat(const TiXmlElement* element, const char* attribute, float& value)
{
    double number = 0.0;
    // A missing or non-numeric attribute leaves the value untouched, so the defaults in m_params
    // survive.
    if (element && element->QueryDoubleAttribute(attribute, &number) == TIXML_SUCCESS)
        value = static_cast<float>(number);
}

void ReadString(const TiXmlElement* element, const char* attribute, std::string& value)
{
    const char* text = element ? element->Attribute(attribute) : nullptr;
    if (text)
        value = text;
}

} // namespace

CPCar::CPCar(CPGameObject* owner) : m_owner(owner) {}

CPCar::~CPCar()
{
    // The controller lives on the body; it is only ours to remove while the body is still the
    // vehicle's (a removed or destroyed body took it along).
    if (m_controller && GetBody() == m_body && m_body)
        m_body->RemoveController(m_controller);
    // Each sound was made for this car alone (the sound loader hands out a new one every time).
    for (CPSmartPointer<CNSound>& sound : m_sounds) {
        // The holder is emptied before the delete so it never refers to a freed sound.
        CNSound* own = sound.Get();
        sound = nullptr;
        delete own;
    }
}

PhysRigidBody* CPCar::GetBody() const
{
    // Physics data of another kind yields no body.
    const auto* data = m_owner ? dynamic_cast<CPPhysicData*>(m_owner->GetPhysicData().Get()) : nullptr;
    return data ? data->GetRigidBody() : nullptr;
}

IPPhysicsServices& CPCar::Services() const
{
    CPPhysics* physics = CPPhysics::GetInstance();
    if (!physics)
        ReportMissingServices("a car without the physics world");
    return physics->GetServices();
}

// --- Set-up ----------------------------------------------------------------------------------

void CPCar::LoadParams(bool player)
{
    m_player = player;
    const TiXmlDocument& document = m_owner->GetDescription();
    const TiXmlElement* wheels = FindPath(document, {"physics", "geometry", "wheels"});
    // Reads the count as a float, with the current count as the default.
    float count = static_cast<float>(m_params.count);
    ReadFloat(wheels, "count", count);
    // The per-wheel slots hold eight wheels.
    m_params.count = std::clamp(static_cast<int>(std::trunc(std::clamp(count, -1.0f, 100.0f))), 0, kMaxWheels);
    ReadFloat(wheels, "x", m_params.x);
    ReadFloat(wheels, "y", m_params.y);
    ReadFloat(wheels, "length", m_params.length);
    ReadFloat(wheels, "radius", m_params.radius);
    ReadFloat(wheels, "front_min_radius", m_params.frontMinRadius);
    ReadFloat(wheels, "back_min_radius", m_params.backMinRadius);
    ReadFloat(wheels, "width", m_params.width);
    ReadString(wheels, "fixed", m_params.fixed);
    std::string debug;
    ReadString(FindPath(document, {"physics"}), "debug", debug);
    // Only the exact text "true" turns on the debug lines.
    m_params.debug = debug == "true";

    const TiXmlElement* springs = FindPath(document, {"physics", "params", "wheels"});
    ReadFloat(springs, "spring1", m_params.spring1);
    ReadFloat(springs, "spring2", m_params.spring2);
    ReadFloat(springs, "damping", m_params.damping);
    const TiXmlElement* speed = FindPath(document, {"physics", "params", "speed"});
    ReadFloat(speed, "max_front_speed", m_params.maxFrontSpeed);
    ReadFloat(speed, "max_rear_speed", m_params.maxRearSpeed);
    const TiXmlElement* friction = FindPath(document, {"physics", "params", "friction"});
    ReadFloat(friction, "front", m_params.frictionFront);
    ReadFloat(friction, "back", m_params.frictionBack);
    ReadFloat(friction, "slide", m_params.frictionSlide);
    const TiXmlElement* acceleration = FindPath(document, {"physics", "params", "acceleration"});
    ReadFloat(acceleration, "front", m_params.accelFront);
    ReadFloat(acceleration, "back", m_params.accelBack);
    ReadFloat(acceleration, "brake", m_params.brake);
    const TiXmlElement* inertion = FindPath(document, {"physics", "params", "inertion"});
    ReadFloat(inertion, "yaw", m_params.inertionYaw);
    ReadFloat(inertion, "pitch", m_params.inertionPitch);
    ReadString(FindPath(document, {"render", "shadow"}), "name", m_params.shadow);

    // Non-player cars, and player cars without an angle attribute on the speed element, stop here.
    if (!player || !speed || !speed->Attribute("angle"))
        return;
    // Missing script values go as 0.
    float angle = 0.0f, fovDiv = 0.0f, accelFront = 0.0f, accelBack = 0.0f, speedFront = 0.0f, speedBack = 0.0f;
    ReadFloat(speed, "angle", angle);
    ReadFloat(FindPath(document, {"camera"}), "fov_div", fovDiv);
    ReadFloat(acceleration, "accel_front", accelFront);
    ReadFloat(acceleration, "accel_back", accelBack);
    ReadFloat(acceleration, "speed_front", speedFront);
    ReadFloat(acceleration, "speed_back", speedBack);
    char text[256];
    // Each value is printed with two decimals. Example: angle 0.5, fov_div 2 and both
    // accelerations missing give "0.50,2.00,0.00,0.00".
    std::snprintf(text, sizeof(text), "%.2f,%.2f,%.2f,%.2f", angle, fovDiv, accelFront, accelBack);
    Services().SendCommandByName("jeep", "set_car_params", text);
    std::snprintf(text, sizeof(text), "%.2f,%.2f", speedFront, speedBack);
    Services().SendCommandByName("jeep", "set_car_params2", text);
}

void CPCar::Init(PhysSimulator* /*simulator*/, bool player)
{
    // -1 makes the first step count as a new frame, unless g_FrameCount is itself -1.
    m_lastFrame = -1;
    LoadParams(player);
    // Level indices above 8 use a different dust type.
    if (Services().GetLevelIndex() > 8)
        m_dustName = "pil4";
    for (int i = 0; i < m_params.count; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "w%d", i);
        // Wheels are the children w0, w1 and so on. A missing child leaves an invalid object that
        // AddWheelSensors skips.
        m_wheels[i].object = m_owner->FindObject(name);
    }
    m_body = GetBody();
    if (m_body) {
        for (int i = 0; i < m_params.count; ++i)
            AddWheelSensors(*m_body, i);
        // Sensors are added before the controller, and SetupBody runs after both.
        m_controller = m_body->AddController(this, 0);
    }
    if (auto* data = dynamic_cast<CPPhysicData*>(m_owner->GetPhysicData().Get()))
        data->SetupBody();
    m_stopLights = m_owner->FindObject("stoplights");
    m_stopLights2 = m_owner->FindObject("stoplights2");
    m_backLights = m_owner->FindObject("backlights");
    m_backLights2 = m_owner->FindObject("backlights2");
    // The car starts with the normal stop and back lights shown and their alternates hidden.
    ShowChild(m_stopLights, true);
    ShowChild(m_stopLights2, false);
    ShowChild(m_backLights, true);
    ShowChild(m_backLights2, false);
}

void CPCar::AddWheelSensors(PhysRigidBody& body, int wheel)
{
    SPWheel& w = m_wheels[wheel];
    // A wheel the model lacks has no place to cast from: it gets no rays and never touches.
    if (!w.object.IsValid())
        return;
    const Vec3& local = w.object->GetPosition();
    // The origin scales the model's x by 1.1 and subtracts params.x, keeps y, and takes params.y
    // as z. UpdateDust later places the wheel model from this origin.
    w.sensorOrigin = Vec3(1.1f * local.x - m_params.x, local.y, m_params.y);
    const float c = std::cos(kSensorStep);
    const float s = std::sin(kSensorStep);
    // The first ray points straight down -y for the full length. Each later ray turns by
    // kSensorStep, so the second is (0, -L cos, -L sin).
    Vec3 direction(0.0f, -m_params.length, 0.0f);
    for (PhysSensor*& sensor : w.sensors) {
        sensor = body.AddSensor();
        if (sensor)
            sensor->SetLineSensor(w.sensorOrigin, direction);
        // Turn about x, taking -y towards -z.
        direction = Vec3(direction.x, direction.y * c - direction.z * s, direction.y * s + direction.z * c);
    }
}

void CPCar::LoadSounds(const std::string& name, bool player)
{
    m_player = player;
    IPPhysicsServices& services = Services();
    if (player) {
        // The player gets three plain sounds. Other cars get eight sounds created with both flags
        // true and a distance range of 0 to 200.
        m_sounds[kEngineSound] = services.CreateSound(name + "_main.wav", false, false);
        m_sounds[kStuntSound] = services.CreateSound("cheer.wav", false, false);
        m_sounds[kBoostSound] = services.CreateSound("nitro.wav", false, false);
        return;
    }
    // Slots 0 to 7 follow this order, so slots 1 and 2 hold different sounds than they do for the
    // player.
    const std::string files[8] = {name + "_main.wav", name + "_c.wav",  name + "_d.wav",    name + "_d_unlimited.wav",
                                  "car_brake.wav",    "vizg.wav",       name + "_over.wav", name + "_zadniy.wav"};
    for (int i = 0; i < 8; ++i) {
        m_sounds[i] = services.CreateSound(files[i], true, true);
        services.SetMinMaxDistance(m_sounds[i], 0.0f, 200.0f);
    }
}

void CPCar::ShowChild(const CPSmartPointer<CPGameObject>& child, bool visible)
{
    if (child.IsValid())
        child->SetVisible(visible);
}

// --- Input -----------------------------------------------------------------------------------

void CPCar::SetControls(float drive, float steer)
{
    if (drive < 0.0f) {
        // Example: drive -0.5 with accelBack 10 gives a drive force of -5.
        m_driveForce = drive * m_params.accelBack;
        // A car whose body is gone stands still.
        const PhysRigidBody* body = GetBody();
        const float backwards = body ? Vec3Dot(body->GetVelocity(), Row(body->GetTransform(), 1)) : 0.0f;
        // The back lights swap only when the velocity along the body's row 1 is positive.
        if (backwards > 0.0f) {
            ShowChild(m_backLights2, true);
            ShowChild(m_backLights, false);
        }
    } else {
        // Forward or zero input restores the normal back lights.
        m_driveForce = drive * m_params.accelFront;
        ShowChild(m_backLights, true);
        ShowChild(m_backLights2, false);
    }
    m_steering = steer;
}

void CPCar::SetBrake(bool on)
{
    if (on) {
        if (!m_locked) {
            ShowChild(m_stopLights, false);
            ShowChild(m_stopLights2, true);
        }
        // Braking with nitro left starts the boost. Releasing the brake does not end it;
        // UpdateOncePerFrame does once the nitro runs out.
        if (m_nitro > 0.0f)
            m_boost = 1.0f;
    } else if (!m_locked) {
        ShowChild(m_stopLights, true);
        ShowChild(m_stopLights2, false);
    }
}

void CPCar::ApplyImpulse(const Vec3* point, const Vec3* impulse)
{
    // Both pointers are dereferenced unchecked, so callers must pass non-null ones.
    if (PhysRigidBody* body = GetBody())
        body->ApplyImpulse(*impulse, *point);
}

// --- Controller step -------------------------------------------------------------------------

void CPCar::OnControllerStep(PhysController* controller, float step)
{
    PhysRigidBody* body = controller ? controller->GetRigidBody() : nullptr;
    if (!body)
        return;
    // The helpers called below read this body, for example for its mass.
    m_stepBody = body;
    m_matrix = body->GetTransform();
    // For a rigid transform the inverse rotation is the transpose. The translation that the
    // transpose moved into column 3 is cleared and replaced with -p times that rotation in row 3.
    m_inverse = MatTranspose(m_matrix);
    m_inverse(0, 3) = m_inverse(1, 3) = m_inverse(2, 3) = 0.0f;
    const Vec3 position = Row(m_matrix, 3);
    const Vec3 translation = -Vec3TransformNormal(position, m_inverse);
    m_inverse(3, 0) = translation.x;
    m_inverse(3, 1) = translation.y;
    m_inverse(3, 2) = translation.z;
    m_inverse(3, 3) = 1.0f;

    Vec3 force, torque;
    // Every slot is reset, so wheels beyond the count never read as touching.
    for (SPWheel& wheel : m_wheels)
        wheel.touching = false;
    for (int i = 0; i < m_params.count; ++i)
        UpdateWheel(i, force, torque);
    // Wheels 0 and 1 are treated as the front and 2 and 3 as the rear. With fewer than four
    // wheels, the missing ones count as airborne.
    const bool frontAirborne = !m_wheels[0].touching && !m_wheels[1].touching;
    const bool rearAirborne = !m_wheels[2].touching && !m_wheels[3].touching;

    // A step can run several times per frame; this flag marks the first one.
    const bool newFrame = g_FrameCount != m_lastFrame;
    if (newFrame) {
        // The dust's clocks move once a step, by its share of a step at normal speed (a whole
        // sub-step, whatever the sub-steps' length in slow motion): the wheels raise as much dust
        // over a second of the game's time at any time scale.
        const float share = StepShare();
        for (SPWheel& wheel : m_wheels)
            wheel.dustTimer += CPPhysics::kStep * share * (1.0f + static_cast<float>(Platform::VisualRand()) / 32767.0f);
    }
    m_velocity = body->GetVelocity();
    m_speed = Vec3Length(m_velocity);
    for (int i = 0; i < m_params.count; ++i)
        UpdateDust(i, step);

    // The torques are added after every wheel has contributed its forces and torques.
    ApplyHoldTorques(torque);
    ApplyYawGrip(torque, *body);
    if (m_airborne)
        ApplyAirPitch(torque, frontAirborne, rearAirborne);
    const Vec3 boost = BoostForce(step);
    if (m_boost > 0.0f)
        UpdateSparks(step);
    // The controller was already checked through the body lookup above, so this holds on every
    // step that gets here.
    if (controller) {
        controller->SetControllerForce(force + boost);
        controller->SetControllerTorque(torque);
    }

    DetectFlip();
    const bool bothAirborne = frontAirborne && rearAirborne;
    UpdateAirTime(step, bothAirborne);
    // The frame marker moves on even before the level starts, so the dust timers above advance
    // once a frame from the first frame on.
    if (newFrame) {
        if (Services().IsLevelStarted())
            UpdateOncePerFrame(bothAirborne);
        m_lastFrame = g_FrameCount;
    }
    // UpdateAirTime and ApplyAirPitch have already read the flag by this point; it is set true for
    // the next step.
    m_airborne = true;
}

void CPCar::ApplyHoldTorques(Vec3& torque) const
{
    const Vec3 Y = Row(m_matrix, 1), Z = Row(m_matrix, 2);
    // The heading is -Y flattened onto the xy plane. Its angle from +x is compared with
    // kHoldAngle, and the sign of y picks the direction of the push.
    const Vec2 heading = Vec2Normalize(Vec2(-Y.x, -Y.y));
    // A Y that is nearly vertical gives a zero heading instead of normalising a zero vector.
    const Vec2 h = Vec2Length(Vec2(-Y.x, -Y.y)) < 1e-6f ? Vec2() : heading;
    const float a = std::fabs(ClampedAcos(h.x));
    if (a > kHoldAngle) {
        const float sign = h.y > 0.0f ? -1.0f : 1.0f;
        // Example: 0.1 rad past the hold angle gives a torque of 20 along Z.
        torque += sign * (a - kHoldAngle) * kHoldGain * Z;
    }
    // Z projected onto the yz plane, measured from its y axis; beyond the hold angle the torque
    // pushes back about Y.
    const Vec2 u = Vec2Normalize(Vec2(Z.y, Z.z));
    const float b = std::fabs(ClampedAcos(u.y));
    if (b > kHoldAngle) {
        const Vec3 axis = u.x < 0.0f ? Y : -Y;
        torque += (b - kHoldAngle) * kHoldGain * axis;
    }
}

// The wheels on the ground grip against the car turning about its up axis, the more of them the
// more. Nothing else would slow that turn (they give no sideways grip, and the heading hold only
// pushes back beyond its angle): a car turned once, by a shot, a knock or a landing, would turn for
// ever, spinning or ending up driving backwards.
void CPCar::ApplyYawGrip(Vec3& torque, const PhysRigidBody& body) const
{
    int touching = 0;
    for (int i = 0; i < m_params.count; ++i)
        touching += m_wheels[i].touching ? 1 : 0;
    if (touching == 0)
        return;
    const Vec3 Z = Row(m_matrix, 2);
    const float turn = Vec3Dot(body.GetAngularVelocity(), Z);
    // Example: mass 1000, turn rate 0.5 and 2 of 4 wheels touching give 20 x 1000 x 0.5 x 0.5 =
    // 5000 against the turn.
    torque -= Z * (kYawGrip * body.GetMass() * turn * static_cast<float>(touching) / static_cast<float>(m_params.count));
}

void CPCar::ApplyAirPitch(Vec3& torque, bool frontAirborne, bool rearAirborne) const
{
    // With both axles airborne any steering pitches. With only the front airborne only negative
    // steering does, and with only the rear airborne only positive steering does.
    const bool pitch = (frontAirborne && rearAirborne) || (frontAirborne && !rearAirborne && m_steering < 0.0f) ||
                       (rearAirborne && !frontAirborne && m_steering > 0.0f);
    if (!pitch)
        return;
    const float mass = m_stepBody ? m_stepBody->GetMass() : 0.0f;
    // The torque is about the body's x row, opposite in sign to the steering. A missing step body
    // gives zero mass and so no torque.
    torque += -kPitchControl * mass * m_steering * Row(m_matrix, 0);
}

Vec3 CPCar::BoostForce(float step) const
{
    const Vec3 Y = Row(m_matrix, 1);
    // -Y flattened onto the xz plane. Example: boost 1 and step 0.01 give 150 along it; a zero
    // boost gives no force.
    return Direction(Vec3(-Y.x, 0.0f, -Y.z)) * (kBoostForce * m_boost * step);
}

void CPCar::UpdateSparks(float step)
{
    IPPhysicsServices& services = Services();
    CNSound* boostSound = m_player ? GetBoostSound() : nullptr;
    // The boost sound restarts only once it has stopped.
    if (boostSound && !services.IsPlaying(boostSound)) {
        services.Rewind(boostSound);
        services.Play(boostSound, false);
    }
    m_sparksTimer += step;
    // Faster cars spark more often. At speed 10 the timer must pass 0.05 to exceed
    // kEffectInterval.
    if (m_sparksTimer * m_speed * 0.2f > kEffectInterval) {
        m_sparksTimer = 0.0f;
        SPParticleSpawn spark;
        spark.name = "iskra3";
        // The spark starts half a unit above the body position and rides on the car through its
        // carrier id.
        spark.position = Row(m_matrix, 3) + Vec3(0.0f, 0.0f, 0.5f);
        spark.params[0] = 1.0f;
        spark.params[1] = -0.5f;
        spark.params[2] = 1.0f;
        spark.flag1 = true;
        spark.carrier = m_owner->GetId();
        services.AddParticleSystem(spark);
    }
}

void CPCar::DetectFlip()
{
    // Up comes from the owner's rotation, not from this step's body matrix.
    const Vec3 up = Vec3Normalize(Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), MatRotationQuat(m_owner->GetRotation())));
    // Rounding can push the dot of two unit vectors past 1; acos would give NaN and the roll
    // would never count again.
    float c = std::fabs(ClampedAcos(Vec3Dot(up, m_prevUp)));
    // The sign comes from the turn from m_prevUp to up about y, so rolls in opposite directions
    // cancel in m_roll.
    if (up.x * m_prevUp.z - up.z * m_prevUp.x < 0.0f)
        c = -c;
    m_roll += c;
    if (m_roll > kFlipAngle) {
        m_roll = 0.0f;
        // Resetting to world up makes the next step measure from a level car.
        m_prevUp = Vec3(0.0f, 0.0f, 1.0f);
        RewardStunt("flip!", true);
        Services().PlayNamedSound("bonus_fast");
    } else if (m_roll < -kFlipAngle) {
        m_roll = 0.0f;
        m_prevUp = Vec3(0.0f, 0.0f, 1.0f);
        RewardStunt("backflip!", false);
        Services().PlayNamedSound("bonus_fast");
    } else {
        m_prevUp = up;
    }
}

void CPCar::RewardStunt(const char* message, bool stuntSound)
{
    IPPhysicsServices& services = Services();
    if (stuntSound && m_player && GetStuntSound())
        services.Play(GetStuntSound(), false);
    services.SendCommandByName("game_interface", "show_message", message);
    // Example: nitro 95 becomes 100, not 105.
    m_nitro = std::min(m_nitro + kNitroPerStunt, kNitroMax);
}

void CPCar::UpdateAirTime(float step, bool bothAirborne)
{
    // Ground time takes air time back at the same rate it was gained, never below 0.
    if (bothAirborne && m_airborne)
        m_airTime += step;
    else
        m_airTime = std::max(m_airTime - step, 0.0f);
    if (m_airTime < kAirTime || m_airborne)
        return;
    m_airTime = 0.0f;
    RewardStunt("air!", true);
    IPPhysicsServices& services = Services();
    CPSmartPointer<CNSound> bonus = services.GetNamedSound("bonus_fast");
    if (!bonus.IsValid())
        return;
    // A bonus sound already playing is stopped and rewound so that it plays from the start.
    if (services.IsPlaying(bonus.Get())) {
        services.Stop(bonus.Get());
        services.Rewind(bonus.Get());
    }
    services.Play(bonus.Get(), false);
}

void CPCar::UpdateOncePerFrame(bool bothAirborne)
{
    IPPhysicsServices& services = Services();
    if (m_boost > 0.0f) {
        // The drain uses frame time, not step time. Example: g_DeltaTime 0.02 drains 6 units.
        m_nitro = std::max(m_nitro - g_DeltaTime * kNitroDrain, 0.0f);
        if (m_nitro <= 0.0f)
            m_boost = 0.0f;
    }
    CNSound* engine = m_player ? GetEngineSound() : nullptr;
    if (engine && !services.IsPlaying(engine))
        services.Play(engine, true);
    // Example: at speed 30 the target is about 1.5; above that the target caps at 2, and in the
    // air it is 1.
    const float target = bothAirborne ? 1.0f : std::min(m_speed * 0.033333335f + 0.5f, 2.0f);
    // The engine's smoothing, five a second, but never past the target: with frames longer than a
    // fifth of a second its step overshot further each frame, and the pitch grew without bound.
    m_enginePitch += (target - m_enginePitch) * std::min(g_DeltaTime * 5.0f, 1.0f);
    if (engine)
        services.SetFrequencyScale(engine, m_enginePitch);
}

// --- Wheels ----------------------------------------------------------------------------------

void CPCar::UpdateWheel(int i, Vec3& force, Vec3& torque)
{
    SPWheel& wheel = m_wheels[i];
    IPPhysicsServices& services = Services();
    // Wheels 0 and 1 use spring1 and the rest use spring2.
    const float spring = i < 2 ? m_params.spring1 : m_params.spring2;
    PhysSensor* hit = nullptr;
    for (PhysSensor* sensor : wheel.sensors) {
        if (!sensor)
            continue;
        const float depth = sensor->GetDetectDepth();
        // Tunnels are animated bodies: a wheel ray never rides on one.
        const PhysAnimatedBody* detected = sensor->GetDetectAnimatedBody();
        // The first sensor in array order whose depth lies in (0, length] is used, and the
        // straight-down ray comes first.
        if (depth > 0.0f && depth <= m_params.length && !(detected && services.IsTunnelBody(detected))) {
            hit = sensor;
            break;
        }
    }
    if (!hit)
        return;
    const PhysRigidBody* body = m_stepBody;
    const Vec3 P = hit->GetDetectContactPoint();
    // The ray's origin is taken to world space so the spring and damping forces act at it.
    const Vec3 W = Vec3TransformCoord(hit->GetLinePos(), m_matrix);
    if (m_params.debug)
        services.AddDebugLine(kDebugMagenta, W, P);
    wheel.touching = true;
    wheel.contact = P;

    const float depth = hit->GetDetectDepth();
    const float limit = i < 2 ? m_params.frontMinRadius : m_params.backMinRadius;
    // "max" and "min" pin the compression. Otherwise it comes from the depth and is capped by the
    // limit. Example: radius 0.4, length 1 and depth 0.8 give 0.2.
    if (m_params.fixed == "max")
        wheel.compression = m_params.radius - m_params.length;
    else if (m_params.fixed == "min")
        wheel.compression = limit;
    else
        wheel.compression = std::min(m_params.radius - (m_params.length - depth), limit);

    const Vec3 n = hit->GetDetectNormal();
    const Vec3 position = Row(m_matrix, 3);
    const Vec3 Y = Row(m_matrix, 1);
    const Vec3 rW = W - position;
    const Vec3 rP = P - position;
    // The spring force follows the normal, scaled by depth. Damping then opposes the velocity
    // along the normal at the ray origin.
    const Vec3 S = depth * spring * n;
    force += S;
    torque += Vec3Cross(rW, S);
    const Vec3 v = body ? body->GetVelocityAtPoint(rW) : Vec3();
    const Vec3 D = -Vec3Dot(v, n) * m_params.damping * n;
    force += D;
    torque += Vec3Cross(rW, D);
    const Vec3 vc = body ? body->GetVelocityAtPoint(rP) : Vec3();
    // Forward speed is positive along -Y at the contact point.
    wheel.forwardSpeed = -Vec3Dot(vc, Y);
    const Vec3 contactTorque = Vec3Cross(rP, D);
    // The x and y parts of the contact torque are scaled by inertionYaw; the z part is left as it
    // is.
    torque += Vec3(contactTorque.x * m_params.inertionYaw, contactTorque.y * m_params.inertionYaw, contactTorque.z);
    // While locked, the brake force opposes the contact's velocity along Y, and the drive is not
    // applied.
    if (!m_locked) {
        const Vec3 g = Direction(Vec3(Y.x, 0.0f, Y.z));
        // A positive drive force pushes along the flattened -Y, which is the direction the forward
        // speed measures.
        force += -m_driveForce * g;
        torque += Vec3Cross(rP, m_driveForce * m_params.inertionPitch * g);
    } else {
        const Vec3 brake = -Vec3Dot(vc, Y) * m_params.brake * Y;
        force += brake;
        torque += Vec3Cross(rP, m_params.inertionPitch * brake);
    }
}

void CPCar::UpdateDust(int i, float step)
{
    SPWheel& wheel = m_wheels[i];
    if (i < 2) {
        // Front wheels spin from ground speed over 3, or from the drive force in the air, even
        // while locked. Rear wheels freeze while locked.
        wheel.spin += wheel.touching ? step * wheel.forwardSpeed / 3.0f : step * m_driveForce;
    } else if (!m_locked) {
        if (wheel.touching) {
            wheel.spin += step * wheel.forwardSpeed / 3.0f;
            // Dust needs all of these: a dust zone at the contact's x, enough forward speed, a car
            // that is not traffic, dust turned on in the config, and an elapsed timer.
            if (Services().InDustZone(wheel.contact.x) && std::fabs(wheel.forwardSpeed) > kDustSpeed && !m_traffic &&
                Config::dust != 0 && wheel.dustTimer > kEffectInterval) {
                wheel.dustTimer = 0.0f;
                RaiseDust(i);
            }
        } else {
            wheel.spin += step * m_driveForce;
        }
    }
    if (wheel.object.IsValid()) {
        wheel.object->SetRotationRecursive(WheelRotation(wheel.spin, 0.0f));
        // The wheel model sits at the sensor origin's x and y, with the compression as its z.
        wheel.object->SetPositionRecursive(Vec3(wheel.sensorOrigin.x, wheel.sensorOrigin.y, wheel.compression));
    }
}

void CPCar::RaiseDust(int i)
{
    // "pil2" dust has no acceleration and grows. Other dust types accelerate down the z axis and
    // keep their size.
    const bool light = m_dustName == "pil2";
    SPParticleSpawn request;
    request.name = m_dustName;
    request.position = m_wheels[i].contact;
    request.velocity = Vec3(0.0f, 0.0f, 0.5f);
    request.acceleration = light ? Vec3() : Vec3(0.0f, 0.0f, -2.0f);
    request.params[0] = 3.0f;
    request.params[1] = light ? 1.0f : 0.0f;
    request.params[2] = 2.0f;
    request.flag1 = true;
    request.carrier = m_owner->GetId();
    Services().AddParticleSystem(request);
}

Quat CPCar::WheelRotation(float spin, float turn)
{
    Quat rotation = QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), spin);
    // A zero turn skips the multiply; the calls in this file always pass zero.
    if (turn != 0.0f)
        rotation = QuatMultiply(rotation, QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), turn));
    return rotation;
}
