#include "Game/PPlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Game/PCamera.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PTrackSpline.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"

namespace {

// A respawned car drops onto the road from this far above the track line.
constexpr float kSpawnLift = 2.0f;
// How far a respawned car's centre stays inside the road's edge: its half width and a little.
constexpr float kLaneMargin = 2.0f;
constexpr float kTiltLimit = 0.2617994f; // 15 degrees
constexpr int32_t kShadowLayer = 20;
constexpr int32_t kShadowMaterialLayer = 24;

} // namespace

IPVehicle* AsVehicle(CPGameObject* object) { return dynamic_cast<IPVehicle*>(object); }

CPSmartPointer<CPGameObject> CreateVehicle(const CPSmartPointer<CPGameObject>& model, const std::string& carName)
{
    auto* vehicle = new CPPlayer();
    CPSmartPointer<CPGameObject> held(vehicle);
    vehicle->CopyFrom(model);
    vehicle->SetModelName(carName);
    return held;
}

CPPlayer::CPPlayer() : CPGameObject(kName) {}

// The burning set's objects keep the reference they were given: by the time a vehicle goes, the
// level may already have freed them.
CPPlayer::~CPPlayer()
{
    m_burning.clear();
    // The shadow is a tree of the player's own, outside its children.
    CPGameObject* shadow = m_shadow.Get();
    m_shadow = nullptr;
    DeleteObjectTree(shadow);
}

void CPPlayer::CopyFrom(const CPSmartPointer<CPGameObject>& prototype)
{
    CPGameObject::CopyFrom(prototype);
    SetName(kName);
}

CPCar* CPPlayer::GetCarObject() const { return dynamic_cast<CPCar*>(GetCar().Get()); }

CPPhysicData* CPPlayer::Data() const { return dynamic_cast<CPPhysicData*>(GetPhysicData().Get()); }

PhysRigidBody* CPPlayer::Body() const
{
    const CPPhysicData* data = Data();
    return data ? data->GetRigidBody() : nullptr;
}

float CPPlayer::Mass() const
{
    const CPPhysicData* data = Data();
    return data ? data->GetMass() : 0.0f;
}

// Vehicles face their local -y.
Vec3 CPPlayer::Forward() const
{
    return Vec3Normalize(Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), MatRotationQuat(GetRotation())));
}

Vec3 CPPlayer::Down() const
{
    return Vec3Normalize(Vec3TransformNormal(Vec3(0.0f, 0.0f, -1.0f), MatRotationQuat(GetRotation())));
}

float CPPlayer::GetSpeed() const
{
    const CPCar* car = GetCarObject();
    return car ? car->GetSpeed() : 0.0f;
}

bool CPPlayer::IsFollowedCar() const
{
    const CPLevel* level = CPLevel::GetInstance();
    return level && level->GetFollowedCar() == this;
}

// The car whose state the race display shows.
bool CPPlayer::IsLevelPlayer() const
{
    const CPLevel* level = CPLevel::GetInstance();
    return level && level->GetPlayer() == this;
}

void CPPlayer::Send(const char* script, const char* command, const std::string& params) const
{
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->SendCommandByName(script, command, params);
    else
        ReportMissingServices("the player vehicle");
}

void CPPlayer::SetChildVisible(const char* name, bool visible)
{
    if (CPSmartPointer<CPGameObject> child = FindObject(name); child.IsValid())
        child->SetVisible(visible);
}

bool CPPlayer::IsChildHidden(const char* name) const
{
    const CPSmartPointer<CPGameObject> child = FindObject(name);
    return child.IsValid() && !child->IsVisible();
}

bool CPPlayer::GetArmour(float& armour, float& maximum) const
{
    if (m_armourMaximum <= 0.0f)
        return false;
    armour = m_armour;
    maximum = m_armourMaximum;
    return true;
}

// The life shown counts the armour left.
void CPPlayer::SetArmour(float armour) { m_armour = armour > 0.0f ? armour : 0.0f; }

void CPPlayer::FitArmour(float armour)
{
    if (!(armour >= 0.0f))
        return;
    m_armourMaximum = armour;
    SetArmour(armour);
}

// --- Driver inputs ---------------------------------------------------------------------------

void CPPlayer::HandInputsToCar()
{
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->SetCarControls(this, m_driveInput, m_steeringInput);
    else if (CPCar* car = GetCarObject())
        car->SetControls(m_driveInput, m_steeringInput);
}

void CPPlayer::SetControls(float drive, float steering)
{
    if (m_locked)
        return;
    m_driveInput = m_boost ? 0.0f : drive;
    m_steeringInput = steering;
    HandInputsToCar();
}

void CPPlayer::SetBrake(bool on)
{
    if (m_locked)
        return;
    if (CPCar* car = GetCarObject())
        car->SetBrake(on);
}

void CPPlayer::Lock(bool on)
{
    m_locked = on;
    CPCar* car = GetCarObject();
    if (!car)
        return;
    if (on)
        car->SetControls(0.0f, 0.0f);
    car->SetLocked(on);
}

void CPPlayer::SetBoost(bool on)
{
    m_boost = on;
    if (on && !m_locked)
        m_driveInput = 0.0f;
}

// --- Pushing the car -------------------------------------------------------------------------

Vec3 CPPlayer::GetCarVelocity() const
{
    const CPCar* car = GetCarObject();
    return car ? car->GetVelocity() : Vec3(0.0f, 0.0f, 0.0f);
}

void CPPlayer::ApplyImpulse(const Vec3* point, const Vec3* impulse)
{
    if (CPPhysicData* data = Data(); data && data->GetRigidBody())
        data->ApplyImpulse(point, impulse);
}

void CPPlayer::NitroImpulse(float strength)
{
    const Vec3 v = GetCarVelocity();
    const float lengthSq = Vec3LengthSq(v);
    const Vec3 impulse = lengthSq < 1e-6f ? Vec3(0.0f, 0.0f, 0.0f) : v * (strength / std::sqrt(lengthSq));
    const Vec3 at = GetPosition();
    ApplyImpulse(&at, &impulse);
}

void CPPlayer::SetNitro(float force, float duration)
{
    m_boost = true;
    if (!m_locked)
        m_driveInput = 0.0f;
    if (CPCar* car = GetCarObject()) {
        car->SetNitroImpulseForce(force);
        car->SetNitroImpulseTime(duration);
    }
    const Vec3 d = Forward();
    const Vec3 impulse(force * d.x, force * d.y, 0.0f);
    const Vec3 at = GetPosition();
    ApplyImpulse(&at, &impulse);
}

// --- Respawn ---------------------------------------------------------------------------------

bool CPPlayer::ShouldRespawn(bool force) const
{
    const float z = GetPosition().z;
    const float h = GetVisualBounds().halfSize.z;
    const bool candidate = force || z < 0.0f || (!m_locked && z < h && m_respawnBlockTimer <= 0.0f);
    if (!candidate)
        return false;
    if (force || z < 0.0f)
        return true;
    const Vec3 u = Down();
    const float tilt = std::fabs(u.z) >= 0.0001f ? SafeAcos(-u.z) : 0.0f;
    return tilt > kTiltLimit;
}

// On the road at the track line nearest the car, facing along it, in the lane the car drove in
// (its offset from the line, kept on the road); without a track spline at the level's start,
// facing +x; without a level where the car stands.
void CPPlayer::FindSpawnPlace(Vec3& position, float& heading)
{
    heading = 0.0f;
    const CPLevel* level = CPLevel::GetInstance();
    CPTrackSpline* spline = level ? level->GetSpline(0) : nullptr;
    if (SPSplineLine* line = spline ? spline->NearestLine(GetPosition()) : nullptr) {
        const float lane = std::max(level->GetRoadHalfWidth() - kLaneMargin, 0.0f);
        const float offset = std::clamp(SideOffset(*line, GetPosition()), -lane, lane);
        // The side offset grows towards (sin, -cos) of the line's direction.
        const Vec3 side(std::sin(line->direction), -std::cos(line->direction), 0.0f);
        position = line->centre + side * offset + Vec3(0.0f, 0.0f, kSpawnLift);
        heading = line->direction;
        return;
    }
    if (level) {
        position = level->GetPlayerStart() + Vec3(0.0f, 0.0f, kSpawnLift);
        return;
    }
    position = Vec3(GetPosition().x, GetPosition().y, std::max(GetPosition().z, 0.0f) + kSpawnLift);
}

void CPPlayer::StopBody()
{
    if (PhysRigidBody* body = Body()) {
        body->SetVelocity(Vec3(0.0f, 0.0f, 0.0f));
        body->SetAngularMomentum(Vec3(0.0f, 0.0f, 0.0f));
    }
}

void CPPlayer::Spawn(bool force)
{
    if (!ShouldRespawn(force))
        return;
    m_respawnBlinkTimer = 1.0f;
    m_hasPickupFrom = false;
    Vec3 place;
    float heading = 0.0f;
    FindSpawnPlace(place, heading);
    // Facing along the heading: the car's -y turned onto (cos h, sin h).
    const Quat rotation = QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), heading + kPi / 2.0f);
    CPCamera* camera = nullptr;
    if (IsFollowedCar())
        camera = CPLevel::GetInstance()->PeekCamera();
    if (camera)
        camera->SetYaw(heading);
    StopBody();
    SetPositionRecursive(place);
    SetRotationRecursive(rotation);
    if (camera)
        camera->SetYaw(heading);
    // Put back on the road, not driven there: the pictures show it where it lands.
    Jump();
    UpdateMatrices();
}

// --- Shadow ----------------------------------------------------------------------------------

bool CPPlayer::CreateShadowObject()
{
    m_wrecked = false;
    m_dead = false;
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    if (!loader)
        return true;
    m_shadow = loader->LoadRenderObject("shadow.rdf", kShadowLayer);
    if (!m_shadow.IsValid())
        return true;
    const CPCar* car = GetCarObject();
    CPMaterialManager* materials = CPMaterialManager::GetInstance();
    if (materials && m_shadow->GetVisualType() == kVisualMesh) {
        if (auto* mesh = dynamic_cast<CPRenderObject*>(m_shadow->GetVisual().Get())) {
            std::vector<std::string> textures;
            if (car)
                textures.push_back(car->GetShadowName());
            mesh->SetMaterial(materials->GetMaterial(kShadowMaterialLayer, "shadow.fx", textures));
        }
    }
    m_shadow->SetPhysicData(nullptr);
    m_shadow->SetVisible(true);
    m_shadow->SetStatic(true);
    const auto& children = m_shadow->GetChildren();
    for (size_t i = 1; i < children.size(); ++i) {
        children[i]->SetPhysicData(nullptr);
        children[i]->SetVisible(true);
        children[i]->SetStatic(true);
    }
    m_shadow->SetShadowBoundsRecursive(false);
    return true;
}

// --- Harm and weapon choice ------------------------------------------------------------------

void CPPlayer::ApplyDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet)
{
    CPGameObject::ApplyDamage(point, direction, amount, creature, quiet);
    AddDamage(amount);
}

void CPPlayer::TakeHit(const Vec3& point, const Vec3& direction, float amount, bool quiet, CPGameObject* shooter)
{
    CPGameObject::ApplyDamage(point, direction, amount, false, quiet);
    AddDamage(amount, shooter);
}

void CPPlayer::AddDamage(float amount, CPGameObject* shooter)
{
    if (Harm(amount, shooter) && IsLevelPlayer())
        Send("gamemenu", "update_game_interface", "");
}

bool CPPlayer::Harm(float amount, CPGameObject* shooter)
{
    // A negative or NaN amount from data heals nothing, and a wreck takes no more.
    if (!(amount > 0.0f) || m_damage >= 100.0f)
        return false;
    const float absorbed = std::min(m_armour, amount);
    m_armour -= absorbed;
    amount -= absorbed;
    const float before = m_damage;
    m_damage = std::min(m_damage + amount, 100.0f);
    if (before < 100.0f && m_damage >= 100.0f)
        m_wreckedBy = shooter;
    return true;
}

// The game function's harm goes to the account every hit goes to (the armour first, then the
// damage that wrecks the car), not to a life of its own: two counts let the race display show a
// wreck with life left, or a car racing on at life 0.
bool CPPlayer::Damage(float amount)
{
    if (const CPGameData* data = CPGameData::GetInstance())
        amount *= data->m_coeff2;
    const float before = GetLife();
    Harm(amount, nullptr);
    if (before > 20.0f && GetLife() <= 20.0f)
        Send("main", "say_critical", "");
    Send("gamemenu", "update_game_interface", "");
    if (m_damage < 100.0f)
        return true;
    if (!m_dead) {
        if (CPGameServices* services = CPGameServices::GetInstance())
            services->SendCommandByCategory("main", "player_dead", "");
        m_dead = true;
    }
    return false;
}

void CPPlayer::Kill()
{
    SetVisible(false);
    SetCollision(false);
    if (CPPhysicData* data = Data())
        data->Deactivate();
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->DisableObject(this);
}

void CPPlayer::StepWeaponSlot(int step)
{
    const CPGameData* data = CPGameData::GetInstance();
    const std::string empty;
    const std::string* names[kWeaponSlots] = {&empty, &empty, &empty};
    if (data) {
        names[0] = &data->m_committedSetup.weapon1;
        names[1] = &data->m_committedSetup.weapon2;
        names[2] = &data->m_committedSetup.weapon3;
    }
    const int32_t before = m_weaponSlot;
    if (names[0]->empty() && names[1]->empty() && names[2]->empty()) {
        m_weaponSlot = -1;
    } else {
        // From any slot to the next named one; at least one is named. Below 0 wraps to the last
        // slot, so from -1 a step down lands on slot 2.
        int32_t slot = before;
        do {
            slot += step;
            if (slot < 0)
                slot = kWeaponSlots - 1;
            else if (slot >= kWeaponSlots)
                slot = 0;
        } while (names[slot]->empty());
        m_weaponSlot = slot;
    }
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->PlayNamedSound(m_weaponSlot == before ? "undo_weapon" : "change_weapon");
    // Mounted even when the slot stays: a new car has nothing mounted until a script steps.
    SetWeapon();
}

void CPPlayer::SelectNextWeapon() { StepWeaponSlot(1); }

void CPPlayer::SelectPrevWeapon() { StepWeaponSlot(-1); }
