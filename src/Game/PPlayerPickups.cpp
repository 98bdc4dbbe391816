// The bonuses of the game data's bonus list: pick-ups taken once, zones that act while the car is
// inside them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/StepShare.h"
#include "Game/PCarCatalogue.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Platform/System.h"
#include "Render/PRender.h"
#include "Sound/NAudio.h"
#include "Sound/NSound.h"

namespace {

constexpr float kDefaultDivisor = 3.3f;
// The longest way a car's box goes in one frame that is tested whole for pick-ups passed over: a
// fast car in the longest frame the physics simulates goes some 8 units; a respawn or a script's
// move goes further and takes nothing on its way.
constexpr float kLongestFrameMove = 10.0f;
// The push zone's series of pushes, in steps at normal speed: ten.
constexpr float kBounceSeries = 10.0f;

enum : int { kNoZone = 0, kZoneApplied = 1, kZoneRefused = 2 };

// The half-size replaced, min and max recomputed around the unchanged centre.
void Resize(SPAxisBox& box, const Vec3& halfSize)
{
    box.halfSize = halfSize;
    box.min = box.centre - halfSize;
    box.max = box.centre + halfSize;
}

bool Holds(const CPGameObject& bonus, const char* node) { return bonus.FindObject(node).IsValid(); }

} // namespace

bool CPPlayer::BoxesOverlap(const SPAxisBox& bonus, const SPAxisBox& vehicle, float k)
{
    return std::fabs(bonus.centre.x - vehicle.centre.x) <= (bonus.halfSize.x + vehicle.halfSize.x) / k &&
           std::fabs(bonus.centre.y - vehicle.centre.y) <= (bonus.halfSize.y + vehicle.halfSize.y) / k &&
           std::fabs(bonus.centre.z - vehicle.centre.z) <= (bonus.halfSize.z + vehicle.halfSize.z) / k;
}

bool CPPlayer::BoxesMet(const SPAxisBox& bonus, const SPAxisBox& vehicle, float k, const Vec3& from)
{
    // The way of the vehicle's centre against the bonus box grown by the reach on each axis.
    const float start[3] = {from.x - bonus.centre.x, from.y - bonus.centre.y, from.z - bonus.centre.z};
    const float way[3] = {vehicle.centre.x - from.x, vehicle.centre.y - from.y, vehicle.centre.z - from.z};
    const float reach[3] = {(bonus.halfSize.x + vehicle.halfSize.x) / k, (bonus.halfSize.y + vehicle.halfSize.y) / k,
                            (bonus.halfSize.z + vehicle.halfSize.z) / k};
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(way[axis]) < 1e-6f) {
            if (std::fabs(start[axis]) > reach[axis])
                return false;
            continue;
        }
        float a = (-reach[axis] - start[axis]) / way[axis];
        float b = (reach[axis] - start[axis]) / way[axis];
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
        if (enter > leave)
            return false;
    }
    return true;
}

void CPPlayer::ProcessPickups()
{
    const CPLevel* level = CPLevel::GetInstance();
    CPGameData* data = CPGameData::GetInstance();
    if (!level || !level->Race().IsRunning() || !data) {
        m_hasPickupFrom = false;
        return;
    }
    const SPCarEntry* car = FindCarEntry(m_modelName);
    const SPAxisBox& vehicleBox = car != nullptr && car->collisionPickups ? GetCollisionBounds() : GetVisualBounds();
    const bool moved = m_hasPickupFrom && Vec3Length(vehicleBox.centre - m_pickupFrom) <= kLongestFrameMove;
    const bool traffic = (m_type & kTraffic) != 0;
    m_wasInStopZone = m_inStopZone;
    m_inStopZone = false;
    for (auto it = data->m_bonuses.begin(); it != data->m_bonuses.end();) {
        auto* bonus = dynamic_cast<CPGameObject*>(it->object.Get());
        if (!bonus) {
            ++it;
            continue;
        }
        SPAxisBox box = bonus->GetVisualBounds();
        float k = kDefaultDivisor;
        const std::string& name = bonus->GetName();
        if (name == "empty") {
            // An "empty" marker without its "v_bii" node has nothing to measure: skipped.
            const CPSmartPointer<CPGameObject> bee = bonus->FindObject("v_bii");
            if (!bee.IsValid()) {
                ++it;
                continue;
            }
            box = bee->GetVisualBounds();
            k = 0.8f;
        }
        if (Holds(*bonus, "sphera"))
            Resize(box, Vec3(3.5f, 3.5f, box.halfSize.z));
        if (name == "fake") {
            k = 1.0f;
        } else if (name == "light") {
            k = 2.0f;
        } else if (name == "halo") {
            k = 1.0f;
            Resize(box, Vec3(box.halfSize.x / 3.0f, box.halfSize.y / 3.0f, box.halfSize.z));
        }
        // A pick-up passed over since the last frame is taken too; a zone acts only on a car in it.
        const bool on = BoxesOverlap(box, vehicleBox, k);
        if (!on && !(moved && BoxesMet(box, vehicleBox, k, m_pickupFrom))) {
            ++it;
            continue;
        }
        if (ApplyPickup(*bonus, traffic)) {
            it->object = nullptr;
            it = data->m_bonuses.erase(it);
            continue;
        }
        if (on)
            ApplyZone(*bonus, box);
        ++it;
    }
    if (!m_inStopZone)
        m_stopServed = false;
    m_pickupFrom = vehicleBox.centre;
    m_hasPickupFrom = true;
}

// The six pick-ups, in the order of their tests; true when one was taken. A traffic car falls
// through every pick-up test.
bool CPPlayer::ApplyPickup(CPGameObject& bonus, bool traffic)
{
    if (traffic)
        return false;
    if (bonus.GetName() == "bonus_remont") {
        // The life comes back with the damage repaired: it is the health the damage leaves.
        TakePickup(bonus, "sparks4_remont", "chik", "remont!", "repair", [this] {
            const float repaired = std::min(m_damage, 20.0f);
            m_damage -= repaired;
        });
        return true;
    }
    if (Holds(bonus, "glow3")) {
        TakePickup(bonus, "sparks4", "bonus_fast", "uskorenie!", "axel", [this] { ApplySpeedPickup(); });
        return true;
    }
    if (Holds(bonus, "glow2")) {
        TakePickup(bonus, "sparks4red", "bonus_slow", "zamedlenie!", "brake", [this] { ApplySlowPickup(); });
        return true;
    }
    if (Holds(bonus, "glow6")) {
        TakePickup(bonus, "sparks4red", "bonus_minus", "sposobnost-1!", "minus", [this] {
            if (m_abilities > 0) {
                --m_abilities;
                Send("game_interface", "redraw_abilities", "");
            }
        });
        return true;
    }
    if (Holds(bonus, "glow4")) {
        TakePickup(bonus, "sparks4", "bonus_plus", "sposobnost+1!", "plus", [this] {
            const CPGameData* data = CPGameData::GetInstance();
            if (data && m_abilities < data->m_abilityLimit) {
                ++m_abilities;
                Send("game_interface", "redraw_abilities", "");
            }
        });
        return true;
    }
    // The sphere zone sits between the pick-ups in the order of tests: a car it refuses takes no
    // gloom portal from the same bonus either.
    if (Holds(bonus, "sphera"))
        return false;
    if (Holds(bonus, "portal_a")) {
        TakePickup(bonus, "sparks4_gloom", "enter_sumrak", "uron_x2!", "gloom", [this] { ApplyGloomPickup(); });
        return true;
    }
    return false;
}

// The flash and the sound of a pick-up, its effect, then its messages.
void CPPlayer::TakePickup(const CPGameObject& bonus, const char* effect, const char* sound, const char* message,
                          const char* tag, const std::function<void()>& apply)
{
    const Vec3 at = bonus.GetPosition();
    CPGameServices* services = CPGameServices::GetInstance();
    if (!services)
        ReportMissingServices("the player vehicle");
    services->CreateShot(effect, at, Vec3(0.0f, 0.0f, 1.0f), -1.0f);
    if (CPSmartPointer<CNSound> played = services->GetNamedSound(sound); played.IsValid()) {
        if (CNAudio* audio = CNAudio::GetInstance()) {
            audio->SetPositionVelocity(played, at, Vec3(0.0f, 0.0f, 0.0f));
            audio->SetMinMaxDistance(played, 0.0f, 200.0f);
        }
        if (played->IsPlaying()) {
            played->Stop();
            played->Rewind();
        }
        played->Play(0, 0);
    }
    apply();
    if (m_type & kHuman)
        Send("game_interface", "show_message", message);
    Send("main", "update_bonus_list", tag);
}

void CPPlayer::ApplySpeedPickup()
{
    m_boost = true;
    SetControls(0.0f, m_steeringInput);
    m_boostLock = true;
    m_boostLockTimer = 2.0f;
    float f = m_driveInput < 0.0f ? -5.0f : 5.0f;
    if (const SPCarEntry* car = FindCarEntry(m_modelName); car != nullptr && car->truck)
        f *= 4.8f;
    if (CPCar* car = GetCarObject()) {
        car->SetNitroImpulseForce(f);
        car->SetNitroImpulseTime(2.5f);
    }
    const Vec3 d = Forward();
    const Vec3 impulse(f * d.x, f * d.y, 0.0f);
    const Vec3 at = GetPosition();
    if (CPPhysicData* data = Data(); data && data->GetRigidBody())
        data->ApplyImpulse(&at, &impulse);
}

void CPPlayer::ApplySlowPickup()
{
    // A car without rear flares has nothing to dim; it is slowed all the same.
    if (IsChildHidden("lflarerear")) {
        SetChildVisible("lflarerear", false);
        SetChildVisible("rflarerear", false);
    }
    m_slowed = true;
    m_slowTimer = 0.0f;
}

void CPPlayer::ApplyGloomPickup()
{
    m_inGloom = true;
    m_gloomTimer = 0.0f;
    if (IsFollowedCar()) {
        if (CPRender* render = CPRender::GetInstance()) {
            SPScreenEffects& effects = render->GetScreenEffects();
            effects.motionBlurEnabled = true;
            effects.motionBlurAmount = 0.3f;
            effects.motionBlurLevel = 150;
        }
        m_gloomView = true;
        m_gloomViewTimer = 0.0f;
    } else if ((m_type & kHuman) == 0) {
        SetVisible(false);
    }
}

// The four zones; a zone whose marker matches but whose type rule refuses the car ends the tests.
int CPPlayer::ApplyZone(CPGameObject& bonus, const SPAxisBox& bonusBox)
{
    const std::string& name = bonus.GetName();
    const bool traffic = (m_type & kTraffic) != 0;
    const bool sideOne = (m_type & kFactionOne) != 0 || traffic;
    const bool sideTwo = (m_type & kFactionTwo) != 0 || traffic;
    if (Holds(bonus, "sphera")) {
        if (!sideTwo)
            return kZoneRefused;
        PushFromSphere(bonus);
        return kZoneApplied;
    }
    if (Holds(bonus, "v_bii")) {
        if (!sideOne)
            return kZoneRefused;
        LiftInBeeZone();
        return kZoneApplied;
    }
    if (name == "light") {
        if (!sideTwo)
            return kZoneRefused;
        StopInLightZone();
        return kZoneApplied;
    }
    if (name == "halo") {
        if (!sideOne)
            return kZoneRefused;
        RepelFromHalo(bonus, bonusBox);
        return kZoneApplied;
    }
    return kNoZone;
}

// A series of pushes, all along the direction taken at the first; a new series only after a second
// of the game's time without a push. The engine's rule, ten pushes in a row, one a frame, counts
// frames: the world steps as often in slow motion, each step by less of the game's time, so its
// ten whole pushes threw a car as hard in a fraction of the game's time. Here a push is its step's
// share of a step at normal speed (StepShare), and a series lasts as long as ten steps at normal
// speed, a sixth of a second of the game's time: at normal speed the same ten pushes, at any speed
// the same push over the same game time.
void CPPlayer::PushFromSphere(const CPGameObject& bonus)
{
    if (g_TotalTime - m_bounceTime >= 1.0) {
        m_bounceCount = 0;
        m_bounceSeries = 0.0f;
    }
    // The series' last push is cut to what it has left; a step of no game time pushes nothing.
    const float share = std::min(StepShare(), kBounceSeries - m_bounceSeries);
    if (share <= 0.0f)
        return;
    const float mass = Mass();
    const float m = std::min(GetSpeed() * 2.4f * mass * 0.1f, 300.0f);
    if (m_bounceCount == 0)
        m_bounceDirection = Vec3(GetPosition().x - bonus.GetPosition().x, GetPosition().y - bonus.GetPosition().y, 0.0f);
    const Vec3 impulse(m * m_bounceDirection.x * share, m * m_bounceDirection.y * share, 2.0f * mass * share);
    const Vec3 at = GetPosition();
    if (CPCar* car = GetCarObject())
        car->ApplyImpulse(&at, &impulse);
    m_respawnBlockTimer = 4.0f;
    ++m_bounceCount;
    m_bounceSeries += share;
    m_bounceTime = g_TotalTime;
}

// The lift is its step's share of the engine's once-a-frame lift, so that it lifts as much over a
// second of the game's time at any time scale; the spin is a state set each step, the same at any.
void CPPlayer::LiftInBeeZone()
{
    const float mass = Mass();
    const Vec3 impulse(0.0f, 0.0f, 1.5f * mass * StepShare());
    const Vec3 at = GetPosition();
    if (CPCar* car = GetCarObject())
        car->ApplyImpulse(&at, &impulse);
    if (PhysRigidBody* body = Body())
        body->SetAngularMomentum(Vec3(0.0f, 0.0f, 30.0f * mass));
    m_respawnBlockTimer = 4.0f;
}

// The car stands for four seconds from when it entered (the boost lock's release), then drives out;
// the zone stops it again once it has left and comes back. The engine's zone holds the car on every
// frame of overlap and for four seconds after it leaves, so a car that came to a stand inside stayed
// for good, its drive cut every frame.
void CPPlayer::StopInLightZone()
{
    m_inStopZone = true;
    if (m_stopServed)
        return;
    m_locked = true;
    if (CPCar* car = GetCarObject()) {
        car->SetControls(0.0f, 0.0f);
        car->SetLocked(true);
        car->SetControls(0.0f, m_steeringInput);
    }
    m_boostLock = true;
    if (!m_wasInStopZone)
        m_boostLockTimer = 0.0f;
}

void CPPlayer::RepelFromHalo(const CPGameObject& bonus, const SPAxisBox& bonusBox)
{
    if (g_TotalTime - m_sparkTime < 0.2)
        return;
    Vec3 d = GetPosition() - bonus.GetPosition();
    const float length = Vec3Length(d);
    // A car at the halo's very centre has no way out: the sparks go along its own forward.
    d = length > 1e-6f ? d / length : Forward();
    const float a = SafeAcos(Vec3Dot(d, Vec3(0.0f, -1.0f, 0.0f)));
    SPParticleSpawn wall;
    wall.name = "wall";
    wall.position = GetPosition() + d;
    wall.velocity = Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), MatRotationZ(a + kPi / 2.0f));
    wall.params[0] = 4.0f;
    wall.params[1] = 0.4f + 1.8f * static_cast<float>(Platform::VisualRand()) / static_cast<float>(Platform::kRandMax);
    wall.params[2] = 0.5f;
    wall.flag1 = true;
    wall.flag2 = false;
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->AddParticleSystem(wall);
    Vec3 impulse = (GetPosition() - bonusBox.centre) * 100.0f;
    if (Vec3LengthSq(impulse) > 160000.0f)
        impulse = Vec3Normalize(impulse) * 400.0f;
    const Vec3 at = GetPosition();
    ApplyImpulse(&at, &impulse);
    m_respawnBlockTimer = 4.0f;
    m_sparkTime = g_TotalTime;
}
