// The vehicle's weapons: mounting the weapon of the current slot, aiming it and firing it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include <tinyxml.h>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PLog.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Particles/PParticleRenderObject.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Platform/System.h"
#include "Weapons/PWeaponsSystem.h"

namespace {

constexpr float kBurnInterval = 0.2f;
// More burn ticks than this in one frame only happen with a broken frame time.
constexpr int kMaxBurnTicks = 100;
constexpr float kDeadParticleAge = 1000.0f;
// A cooldown that has run out with no credit towards the next shot: below 0, so the weapon fires,
// and too small to bring the next shot forward.
constexpr float kReadyWithoutCredit = -std::numeric_limits<float>::min();

float Random() { return static_cast<float>(Platform::Rand()) / static_cast<float>(Platform::kRandMax); }
// The same from the looks' own stream, for what only shows.
float LooksRandom() { return static_cast<float>(Platform::VisualRand()) / static_cast<float>(Platform::kRandMax); }

// The rotation that takes (0, 1, 0) onto d. Along the y axis the cross product vanishes: no turn
// forwards, a half turn about z backwards.
Mat4 RotationFromY(const Vec3& d)
{
    const Vec3 axis = Vec3Cross(Vec3(0.0f, 1.0f, 0.0f), d);
    if (Vec3LengthSq(axis) < 1e-12f)
        return d.y >= 0.0f ? MatIdentity() : MatRotationZ(kPi);
    return MatRotationAxis(axis, SafeAcos(d.y));
}

const std::string& SetupWeapon(const SPCarSetup& setup, int32_t slot)
{
    switch (slot) {
    case 0:
        return setup.weapon1;
    case 1:
        return setup.weapon2;
    default:
        return setup.weapon3;
    }
}

// How far along the unit direction d a point p inside the box is from the box's surface; 0 for
// a point outside.
float ExitDistance(const SPAxisBox& box, const Vec3& p, const Vec3& d)
{
    const float at[3] = {p.x, p.y, p.z}, dir[3] = {d.x, d.y, d.z};
    const float low[3] = {box.min.x, box.min.y, box.min.z}, high[3] = {box.max.x, box.max.y, box.max.z};
    float exit = HUGE_VALF;
    for (int i = 0; i < 3; ++i) {
        if (at[i] < low[i] || at[i] > high[i])
            return 0.0f;
        if (dir[i] > 1e-6f)
            exit = std::min(exit, (high[i] - at[i]) / dir[i]);
        else if (dir[i] < -1e-6f)
            exit = std::min(exit, (low[i] - at[i]) / dir[i]);
    }
    return std::isfinite(exit) ? exit : 0.0f;
}

} // namespace

EWeaponKind CPPlayer::WeaponKindOf(const std::string& name)
{
    using enum EWeaponKind;
    static const std::pair<const char*, EWeaponKind> kKinds[] = {
        {"lgun", Gun},   {"ssrlauncher", SmallRockets}, {"plasma", Plasma}, {"lgun2x", TwinGun},
        {"hmgun", HeavyGun}, {"shotgun", Shotgun},      {"mgun", Gun},      {"mgun2x", Gun},
        {"gauss", Gauss}, {"rlauncher", Rockets},       {"autoshotgun", Shotgun}, {"firethrower", FlameThrower},
    };
    for (const auto& [weapon, kind] : kKinds) {
        if (name == weapon)
            return kind;
    }
    return EWeaponKind::None;
}

float CPPlayer::RocketElevation(float horizontalDistance, float* kOut)
{
    const float k = std::min(9.8f * horizontalDistance / 289.0f, 1.0f);
    if (kOut)
        *kOut = k;
    return kPi / 2.0f - SafeAsin(k) / 2.0f;
}

Vec3 CPPlayer::AimPointAt(const CPPlayer& target) const
{
    const Vec3 at = target.GetPosition();
    if (m_weaponKind != EWeaponKind::Rockets || m_weaponModel == nullptr)
        return at;
    // The arc's launch speed (RocketElevation's 289 is its square). The rocket's clock runs at
    // twice the race's, as the physics' does, in whose units a car's velocity is counted: the car
    // covers velocity x the rocket's flight time meanwhile. A few rounds settle the aim, as the
    // flight time follows the distance.
    constexpr float kLaunchSpeed = 17.0f;
    constexpr float kGravity = 9.8f;
    const Vec3 muzzle = Vec3TransformCoord(m_weaponModel->GetPosition(), GetWorldMatrix());
    const Vec3 velocity = target.GetCarVelocity();
    Vec3 aim = at;
    for (int round = 0; round < 3; ++round) {
        const Vec3 d = aim - muzzle;
        const float elevation = RocketElevation(std::sqrt(d.x * d.x + d.y * d.y));
        const float flight = 2.0f * kLaunchSpeed * std::sin(elevation) / kGravity;
        aim = at + velocity * flight;
    }
    return aim;
}

float CPPlayer::AimTurn(const Vec3& aim, const Vec3& forward)
{
    const Vec2 a = Vec2Normalize(Vec2(aim.x, aim.y));
    const Vec2 f = Vec2Normalize(Vec2(forward.x, forward.y));
    const float c = a.x * f.x + a.y * f.y;
    const float s = a.x * f.y - a.y * f.x;
    return SafeAcos(c) * (s > 0.0f ? -1.0f : 1.0f);
}

void CPPlayer::SetShot(bool on)
{
    m_trigger = on && m_weaponSlot >= 0 && !m_outOfAmmunition;
    if (m_trigger && m_weaponKind == EWeaponKind::FlameThrower)
        m_flameTimer = 0.0f;
}

// --- Mounting --------------------------------------------------------------------------------

void CPPlayer::SetWeapon()
{
    if (m_wrecked)
        return;
    HideWeapon();
    const CPGameData* data = CPGameData::GetInstance();
    if (m_weaponSlot >= 0 && m_weaponSlot < kWeaponSlots && data)
        Mount(SetupWeapon(data->m_committedSetup, m_weaponSlot));
    UpdateWeapon(CPVector3(m_aimPoint), CPSmartPointer<CPGameObject>());
}

bool CPPlayer::MountWeapon(const std::string& name)
{
    const CPGameData* data = CPGameData::GetInstance();
    if (m_wrecked || !data || !data->m_weapons.items.count(name))
        return false;
    HideWeapon();
    if (m_weaponSlot < 0 || m_weaponSlot >= kWeaponSlots)
        m_weaponSlot = 0;
    Mount(name);
    UpdateWeapon(CPVector3(m_aimPoint), CPSmartPointer<CPGameObject>());
    return true;
}

namespace {

// The number the whole text reads as, or nothing: a text a reader would take in part ("8 units",
// "8x") is as much a fault of the data as one it cannot take at all.
std::optional<double> Number(const char* text)
{
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// The armour of the entry, <opponent armour="700">; none without the attribute.
std::optional<float> EntryArmour(const TiXmlElement& entry, const std::string& where)
{
    const char* text = entry.Attribute("armour");
    if (!text)
        return 0.0f;
    const std::optional<double> armour = Number(text);
    // Negative armour would harm the car before any hit, and a car no gun can wreck in a race is a
    // fault of the data.
    if (armour && *armour >= 0.0 && *armour <= CPPlayer::kMaxOpponentArmour)
        return static_cast<float>(*armour);
    char range[64];
    std::snprintf(range, sizeof(range), "outside 0 to %g", CPPlayer::kMaxOpponentArmour);
    // The reader takes "nan" for a number, which is in no range.
    const bool number = armour && !std::isnan(*armour);
    ReportFailure(where + " has the armour \"" + text + "\", " + (number ? range : "which is not a number") +
                  ": it has none");
    return std::nullopt;
}

// A mission number beyond this either way is a fault of the data (and beyond a 32-bit number).
constexpr double kMissionBound = 1e9;

// Why the mission attribute's text names no mission; empty when it names one.
std::string MissionFault(const char* text)
{
    const std::optional<double> value = Number(text);
    if (!value || std::isnan(*value))
        return "which is not a number";
    if (*value != std::trunc(*value))
        return "which is not a whole number";
    if (std::fabs(*value) > kMissionBound)
        return "outside -" + std::to_string(static_cast<int64_t>(kMissionBound)) + " to " +
               std::to_string(static_cast<int64_t>(kMissionBound));
    return std::string();
}

// The mission a <gun> is for, when its attribute names one.
std::optional<int32_t> GunMission(const TiXmlElement& gun)
{
    const char* text = gun.Attribute("mission");
    if (!text || !MissionFault(text).empty())
        return std::nullopt;
    return static_cast<int32_t>(*Number(text));
}

// The name of the gun of the entry for the mission: its <gun mission="3" name="gauss"/>. Each
// <gun> the reader cannot use is reported, whichever mission it is for.
const char* GunForMission(const TiXmlElement& entry, int32_t mission, const std::string& where)
{
    const char* found = nullptr;
    for (const TiXmlElement* gun = entry.FirstChildElement("gun"); gun; gun = gun->NextSiblingElement("gun")) {
        const char* name = gun->Attribute("name");
        const char* text = gun->Attribute("mission");
        const std::string which = name ? " \"" + std::string(name) + "\"" : " without a name";
        const std::optional<int32_t> number = GunMission(*gun);
        if (!number) {
            ReportFailure(where + " has a gun" + which +
                          (text ? " for the mission \"" + std::string(text) + "\", " + MissionFault(text)
                                : " for no mission") +
                          ": it is left out");
        } else if (!name) {
            ReportFailure(where + " has a gun without a name for the mission " + text + ": it is left out");
        } else if (!found && *number == mission) {
            found = name;
        }
    }
    return found;
}

} // namespace

void CPPlayer::ArmAsOpponent(int32_t mission)
{
    const TiXmlElement* entry = GetDescription().FirstChildElement("opponent");
    if (!entry)
        return;
    const std::string where = "Data/Descriptions/" + GetDescriptionName() + ": the opponent \"" + m_modelName + "\"";
    if (const std::optional<float> armour = EntryArmour(*entry, where))
        FitArmour(*armour);
    const char* gun = GunForMission(*entry, mission, where);
    if (gun && !MountWeapon(gun))
        ReportFailure(where + " is to carry \"" + gun + "\", which the weapons table lacks: it keeps \"" + m_weaponName +
                      "\"");
}

void CPPlayer::HideWeapon()
{
    if (m_weaponModel != nullptr)
        m_weaponModel->SetVisible(false);
    m_weaponModel = nullptr;
}

// The gun of that name shown with its flares, its record and its kind taken, in the current slot.
void CPPlayer::Mount(const std::string& name)
{
    const CPGameData* data = CPGameData::GetInstance();
    m_weaponName = name;
    const auto record = data->m_weapons.items.find(m_weaponName);
    if (record == data->m_weapons.items.end()) {
        // Without its record there is no cost, rate or damage to fire with.
        if (!m_weaponName.empty())
            ReportFailure("the weapon \"" + m_weaponName + "\" has no record in the weapons table (Data/shop.txt): "
                          "it is not mounted");
        return;
    }
    m_weaponModel = FindObject(m_weaponName).Get();
    if (m_weaponModel != nullptr)
        m_weaponModel->SetVisible(true);
    m_weaponParameters = record->second;
    char flare[300];
    std::snprintf(flare, sizeof(flare), "flare_%s", m_weaponName.c_str());
    const std::string base = flare;
    const std::string names[4] = {base, base + "_01", base + "_02", base + "_03"};
    for (int i = 0; i < 4; ++i) {
        m_flares[i] = FindObject(names[i]).Get();
        if (m_flares[i] != nullptr)
            m_flares[i]->SetVisible(false);
    }
    m_currentFlare = 3;
    m_weaponKind = WeaponKindOf(m_weaponName);
    // Out of ammunition belongs to the gun mounted: the rule only ever raised it (on a slot below
    // 0), so once one gun ran dry the car refused the trigger with any other, loaded or not.
    m_outOfAmmunition = m_weaponModel != nullptr && m_ammunition[m_weaponSlot] < ShotCost();
}

float CPPlayer::ShotCost() const
{
    const float perUnit = static_cast<float>(m_weaponParameters.roundsPerAmmo) * m_ammunitionFactor;
    // A record or factor that makes a shot free of cost by dividing by nothing never fires.
    if (!(perUnit > 0.0f) || !std::isfinite(perUnit))
        return HUGE_VALF;
    return static_cast<float>(m_weaponParameters.projectilesPerShot) / perUnit;
}

// --- Aiming and firing -----------------------------------------------------------------------

void CPPlayer::UpdateWeapon(const CPVector3& aim, CPSmartPointer<CPGameObject> target)
{
    if (m_wrecked)
        return;
    // Decision: the cooldown counts down by the frame time, once a frame however often the
    // weapon is aimed, so a held trigger fires at the weapon's rate. A weapon ready when the frame
    // began (never fired, or not fired since) earns no credit in it: a trigger pulled after a
    // pause, or held through the long frame that loaded the level, fires one shot and the next a
    // period later.
    if (m_cooldownFrame != g_FrameCount) {
        m_cooldownFrame = g_FrameCount;
        m_cooldown = m_cooldown > 0.0f ? m_cooldown - g_DeltaTime : kReadyWithoutCredit;
    }
    m_aimPoint = aim.ToVec3();
    if (m_weaponModel == nullptr)
        return;
    if (m_weaponKind == EWeaponKind::FlameThrower)
        BurnTouched();
    if (m_weaponKind == EWeaponKind::HeavyGun && m_trigger)
        SpinBarrel();

    const CPPhysicData* targetData =
        target.IsValid() ? dynamic_cast<const CPPhysicData*>(target->GetPhysicData().Get()) : nullptr;
    const bool solid = targetData && targetData->GetRigidBody();
    const Mat4& world = GetWorldMatrix();
    const Vec3 weaponPosition = Vec3TransformCoord(m_weaponModel->GetPosition(), world);
    const Vec3 forward = Vec3TransformNormal(Vec3(0.0f, -1.0f, 0.0f), world);
    Vec3 d = m_aimPoint - weaponPosition;
    if (solid)
        d.z = target->GetCollisionBounds().centre.z - weaponPosition.z;

    // A zero horizontal aim (or a car standing on its nose) gives no bearing: the weapon keeps
    // the orientation it has.
    float elevation = 0.0f;
    const bool bearing = d.x * d.x + d.y * d.y > 1e-12f && forward.x * forward.x + forward.y * forward.y > 1e-12f;
    if (m_weaponKind == EWeaponKind::Rockets)
        elevation = RocketElevation(std::sqrt(d.x * d.x + d.y * d.y));
    if (bearing) {
        const float turn = AimTurn(d, forward);
        const Quat yaw = QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), turn);
        const bool arc = m_weaponKind == EWeaponKind::Rockets;
        TurnWeapon(arc ? QuatMultiply(QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), -elevation), yaw) : yaw);
    }
    if (!solid)
        d.z = 0.0f;

    if (m_outOfAmmunition || !m_trigger || m_cooldown >= 0.0f)
        return;
    // SelectNextWeapon can leave no slot at all.
    if (m_weaponSlot < 0 || m_weaponSlot >= kWeaponSlots)
        return;
    const float cost = ShotCost();
    const float remaining = m_ammunition[m_weaponSlot] - cost;
    if (m_ammunition[m_weaponSlot] >= cost) {
        Vec3 muzzle = weaponPosition;
        if (m_flares[m_currentFlare] != nullptr)
            m_flares[m_currentFlare]->SetVisible(false);
        m_currentFlare = (m_currentFlare + 1) % 4;
        if (m_flares[m_currentFlare] != nullptr) {
            m_flares[m_currentFlare]->SetVisible(true);
            muzzle = MatOrigin(m_flares[m_currentFlare]->GetWorldMatrix());
        }
        m_shotSpeed = GetSpeed();
        d = Vec3Normalize(d);
        Launch(muzzle, d, elevation);
        if (m_weaponKind != EWeaponKind::None) {
            const float rate = m_rateFactor * m_weaponParameters.fireRate;
            // The leftover below 0 is kept, so the long-run rate is the stated one at any frame
            // rate, but never more than one period of it: a long frame would otherwise let the
            // weapon fire once a frame until the credit is spent. A rate of 0 or less fires at
            // most once a frame.
            const float period = rate > 0.0f && std::isfinite(rate) ? 1.0f / rate : 0.0f;
            m_cooldown = std::max(m_cooldown, -period) + period;
            m_ammunition[m_weaponSlot] = remaining;
        }
    }
    if (remaining < cost)
        m_outOfAmmunition = true;
    Send("gamemenu", "update_game_interface", "");
}

void CPPlayer::TurnWeapon(const Quat& rotation)
{
    m_weaponModel->SetRotationRecursive(rotation);
    m_weaponModel->UpdateMatrices();
}

void CPPlayer::SpinBarrel()
{
    m_barrelAngle += g_DeltaTime * 10.5f;
    const CPSmartPointer<CPGameObject> barrel = m_weaponModel->FindObject("stvol");
    if (barrel.IsValid() && barrel.Get() != m_weaponModel)
        barrel->SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 1.0f, 0.0f), m_barrelAngle));
}

void CPPlayer::CreateShot(const char* prototype, const Vec3& from, const Vec3& direction, CPGameObject* owner)
{
    // An opponent's shot keeps its prototype's damage (a negative override): the enemy shots are
    // tuned for the player's car, which every opponent aims at.
    const float damage = FiresEnemyTracers() ? -1.0f : m_weaponParameters.damage;
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(prototype, &from, &direction, damage, CPSmartPointer<CPGameObject>(owner), &m_shotSpeed,
                            this);
}

void CPPlayer::LaunchSpread(const char* prototype, const Vec3& muzzle, const Vec3& direction, float roll)
{
    const Mat4 spread = MatRotationYawPitchRoll(2.0f * kPi * Random(), 0.0f, roll * Random());
    const Vec3 turned = Vec3TransformNormal(Vec3TransformNormal(Vec3(0.0f, 1.0f, 0.0f), spread),
                                            RotationFromY(direction));
    CreateShot(prototype, muzzle, turned, m_weaponModel);
    EjectCasing(m_weaponModel);
}

// The plasma charge is placed in its flare's own frame and fires along the aim taken into that
// frame, so a bolt dropped onto a car reaches it. The engine's rule fires it along the flare's own
// axis, (0, -1, 0) in that frame: level from the gun on the roof, it passed over every car.
void CPPlayer::LaunchPlasma(const char* prototype, const Vec3& direction)
{
    CPGameObject* flare = m_flares[m_currentFlare];
    const Vec3 along = flare != nullptr ? Vec3TransformNormal(direction, MatInverse(flare->GetWorldMatrix()))
                                        : Vec3(0.0f, -1.0f, 0.0f);
    CreateShot(prototype, Vec3(0.0f, 0.0f, 0.0f), Vec3Normalize(along), flare);
}

// An enemy's rocket strikes every car, its own too, and its arc rises from the world's zero height
// below the muzzle: it starts where its heading leaves the firing car's bounds, seen from above.
Vec3 CPPlayer::RocketStart(const Vec3& muzzle, const Vec3& d) const
{
    const SPAxisBox& bounds = GetCollisionBounds();
    const float flatLength = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(flatLength > 0.0f))
        return muzzle;
    const Vec3 flat(d.x / flatLength, d.y / flatLength, 0.0f);
    const Vec3 level(muzzle.x, muzzle.y, bounds.centre.z);
    return muzzle + flat * (ExitDistance(bounds, level, flat) + 0.05f);
}

bool CPPlayer::FiresEnemyTracers() const
{
    const CPLevel* level = CPLevel::GetInstance();
    return level && level->GetPlayer() != nullptr && level->GetPlayer() != this;
}

void CPPlayer::Launch(const Vec3& muzzle, Vec3 d, float elevation)
{
    // The player's shots pass through the player's car; the other cars' guns fire the enemy
    // prototypes (tracers, homing rockets, plasma and gauss beams), which strike it, and every other
    // car: such a shot starts where its line leaves the firing car's own bounds, or the gun on the
    // roof would hit its own car.
    const bool enemy = FiresEnemyTracers();
    const Vec3 start = enemy ? muzzle + d * (ExitDistance(GetCollisionBounds(), muzzle, d) + 0.05f) : muzzle;
    switch (m_weaponKind) {
    case EWeaponKind::Gun:
    case EWeaponKind::TwinGun:
        CreateShot(enemy ? "trasser21" : "trasser11", start, d, m_weaponModel);
        EjectCasing(m_weaponModel);
        break;
    case EWeaponKind::HeavyGun:
        LaunchSpread(enemy ? "trasser22" : "trasser12", start, d, 0.1f);
        break;
    case EWeaponKind::Shotgun:
        d.z = -0.2f;
        for (int32_t i = 0; i < m_weaponParameters.projectilesPerShot; ++i)
            LaunchSpread(enemy ? "trasser23" : "trasser13", start, d, 0.4f);
        break;
    case EWeaponKind::SmallRockets:
        CreateShot(enemy ? "srocket2" : "srocket1", start, d, m_weaponModel);
        break;
    case EWeaponKind::Gauss:
        CreateShot(enemy ? "gauss2" : "gauss1", start, d, m_weaponModel);
        break;
    case EWeaponKind::Rockets:
        CreateShot(enemy ? "rocket2" : "rocket1", enemy ? RocketStart(muzzle, d) : muzzle, Vec3(d.x, d.y, elevation),
                   m_weaponModel);
        break;
    case EWeaponKind::Plasma:
        LaunchPlasma(enemy ? "plazma2" : "plazma", d);
        break;
    case EWeaponKind::FlameThrower: {
        SPParticleSpawn flame;
        flame.name = "firethrower";
        flame.position = muzzle;
        const float yaw = 0.2f * Random() - 0.1f;
        const float pitch = 0.2f * Random() - 0.1f;
        const float roll = 0.2f * Random() - 0.1f;
        flame.velocity = Vec3TransformNormal(d, MatRotationYawPitchRoll(yaw, pitch, roll)) * 14.0f;
        flame.params[2] = 0.8f + 0.3f * Random();
        flame.owner = CPSmartPointer<IPMMObject>(this);
        flame.carrier = GetId();
        flame.callback = &CPPlayer::FlameTouch;
        if (CPGameServices* services = CPGameServices::GetInstance())
            services->AddParticleSystem(flame);
        break;
    }
    default:
        break;
    }
}

void CPPlayer::EjectCasing(CPGameObject* weaponModel)
{
    if (!weaponModel)
        return;
    const Mat4& world = weaponModel->GetWorldMatrix();
    SPParticleSpawn casing;
    casing.name = "gilze";
    casing.position = MatOrigin(world);
    casing.velocity = Vec3TransformNormal(Vec3(-1.0f, 0.0f, 2.0f), world) * (4.0f + LooksRandom());
    casing.acceleration = Vec3(0.0f, 0.0f, -24.8f);
    casing.params[0] = 0.2f;
    casing.params[1] = 0.0f;
    casing.params[2] = 1.0f + LooksRandom();
    casing.carrier = GetId();
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->AddParticleSystem(casing);
}

// --- The flame thrower -----------------------------------------------------------------------

void CPPlayer::AddBurning(CPGameObject* object)
{
    if (object && m_burning.insert(object).second)
        object->AddRef();
}

void CPPlayer::ReleaseBurning()
{
    for (CPGameObject* object : m_burning)
        object->Deleting();
    m_burning.clear();
}

// Every touched object takes the weapon's damage once every 0.2 s, several times in a long frame.
// An object touched between two ticks waits in the set for the next one: a flame dies where it
// touches, so emptying the set every frame let nearly every touch fall between ticks and a burst at
// point-blank range often did no damage at all.
void CPPlayer::BurnTouched()
{
    m_flameTimer -= g_DeltaTime;
    bool ticked = false;
    for (int ticks = 0; m_flameTimer <= 0.0f && ticks < kMaxBurnTicks; ++ticks) {
        for (CPGameObject* object : m_burning) {
            const Vec3 at = object->GetPosition();
            object->ApplyDamage(at, at - GetPosition(), m_weaponParameters.damage, false, false);
            object->SetOnFire(1.0f);
        }
        m_flameTimer += kBurnInterval;
        ticked = true;
    }
    if (ticked)
        ReleaseBurning();
}

void CPPlayer::FlameTouch(IPMMObject* owner, SPParticle& particle)
{
    auto* vehicle = dynamic_cast<CPPlayer*>(owner);
    CPGameServices* services = CPGameServices::GetInstance();
    if (!vehicle || !services)
        return;
    const std::vector<CPSmartPointer<CPGameObject>> touched =
        services->GetObjectsInSphere(particle.position, particle.size);
    const Vec3 step = particle.position - particle.movedFrom;
    const float length = Vec3Length(step);
    if (length > 0.0f) {
        SPRayHit ray;
        ray.ignored = vehicle;
        ray.origin = particle.movedFrom;
        ray.direction = step / length;
        ray.distance = length;
        if (services->CrossInterfaceRay(ray) && ray.hitObject.IsValid()) {
            vehicle->AddBurning(ray.hitObject.Get());
            particle.age = kDeadParticleAge;
        }
    }
    bool any = false;
    for (const auto& object : touched) {
        if (!object.IsValid() || object.Get() == vehicle)
            continue;
        vehicle->AddBurning(object.Get());
        any = true;
    }
    if (any)
        particle.age = kDeadParticleAge;
}
