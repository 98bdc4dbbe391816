#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"
#include "Game/PGameData.h"
#include "Game/PVector3.h"
#include "Game/PVehicle.h"
#include "Platform/Math.h"

class CPCar;
class CPPhysicData;
class PhysRigidBody;
class IPMMObject;
struct SPParticle;
struct SPSplineLine;

// The game object of every drivable vehicle in a race: the human player's car and each AI or
// traffic car. Its tree is the car model (body, wheels, weapon models, muzzle flares, rear
// flares); its car slot holds the CPCar that drives it. On top of the game object it keeps the
// driver's inputs, the weapons, life and damage, the pick-up effects and their timers, and the
// blob shadow. It is always named "PLAYER", also after copying a model into it.
// The kind a mounted weapon's name falls into: how it fires, aims and shows its crosshair.
enum class EWeaponKind : int32_t {
    Gun = 0,           // lgun, mgun, mgun2x
    TwinGun = 1,       // lgun2x
    HeavyGun = 2,      // hmgun: its barrel spins while firing
    SmallRockets = 3,  // ssrlauncher
    Rockets = 4,       // rlauncher: fired on a high arc
    Plasma = 5,
    Shotgun = 6,       // shotgun, autoshotgun
    Gauss = 7,
    FlameThrower = 8,
    None = 9,          // any other name: fires nothing, costs nothing
};

class CPPlayer final : public CPGameObject, public IPVehicle {
public:
    static constexpr const char* kName = "PLAYER";
    // Type bits.
    static constexpr int32_t kFactionOne = 1;
    static constexpr int32_t kFactionTwo = 2;
    static constexpr int32_t kTraffic = 4;
    static constexpr int32_t kHuman = 8;
    static constexpr int kWeaponSlots = 3;
    // The armour a description may give an opponent's car: a bound, so that a slip of the data (a
    // digit too many) is heard of rather than raced as a car no gun wrecks.
    static constexpr double kMaxOpponentArmour = 1000.0;

    CPPlayer();
    ~CPPlayer() override;

    // The model's tree comes over; the name stays "PLAYER".
    void CopyFrom(const CPSmartPointer<CPGameObject>& prototype) override;

    // Identity.
    void SetType(int32_t type) override { m_type = type; }
    int32_t GetType() const override { return m_type; }
    void SetModelName(const std::string& name) { m_modelName = name; }
    const std::string& GetModelName() const { return m_modelName; }
    CPCar* GetCarObject() const;

    // Driver inputs (ignored while locked). They reach the car at once and again in every
    // per-frame update, so a car that gets no per-frame update (an AI car) drives too.
    void SetControls(float drive, float steering) override;
    void SetBrake(bool on) override;
    void Lock(bool on);
    void SetBoost(bool on);
    void SetRespawnBlock(float seconds) { m_respawnBlockTimer = seconds; }

    // Pushing the car; nothing without a rigid body.
    Vec3 GetCarVelocity() const;
    void ApplyImpulse(const Vec3* point, const Vec3* impulse);
    void NitroImpulse(float strength);
    void SetNitro(float force, float duration);

    // Respawn: puts a car that lies low and tilted, has fallen under the world, or is forced,
    // back on the road upright at the nearest track line (the level's start without a track).
    void Spawn(bool force) override;
    bool CreateShadowObject();
    void CreateShadow() override { CreateShadowObject(); }
    // The blob shadow's object; null until made, or when its model could not be loaded.
    const CPSmartPointer<CPGameObject>& GetShadow() const { return m_shadow; }

    // Every hit the vehicle takes (shots, explosions, flames, creatures) goes to its account
    // (AddDamage); the script and creature hooks run first as on any node.
    void ApplyDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet) override;
    // The same for a hit whose shooter is known (the vehicle or creature that fired, or null): the
    // hit that wrecks the vehicle makes the wreck that shooter's kill.
    void TakeHit(const Vec3& point, const Vec3& direction, float amount, bool quiet, CPGameObject* shooter);
    // The account alone, for a hit on a node of the vehicle's model: the armour takes the hit
    // first, the damage the rest, up to the 100 that wrecks the vehicle. The race display is told
    // when the level's player car takes one, so its life follows every hit.
    void AddDamage(float amount, CPGameObject* shooter = nullptr);
    // The cars this vehicle wrecked.
    int32_t GetKills() const { return m_kills; }

    // Harm and weapon choice (the game functions' bodies).
    bool Damage(float amount);
    void Kill();
    void SelectNextWeapon();
    void SelectPrevWeapon();

    // Per-frame update and drawing.
    void Update() override;
    // An AI car's share of the per-frame update: the wreck, the timers, the nitro push and the
    // righting; the rest is the followed car's.
    void UpdateAsAICar();
    void AddToRenderBlock(CPRenderBlock& block, const CPPerspectiveCamera& camera) override;
    void ProcessPickups();

    // Weapons.
    void SetWeapon();
    // Mounts the weapon of that name from the shop's weapons table in the current slot (slot 0 when
    // none is chosen), whatever the set-up holds: the level arms an opponent's car with the gun its
    // description gives it. False, and nothing changes, when the table has no such weapon or the
    // vehicle is wrecked.
    bool MountWeapon(const std::string& name);
    // An opponent's car as the <opponent> entry of its model's own description arms it: its
    // armour, and the gun it carries in the mission (in place of the set-up's weapon of its slot).
    // A model whose description has no entry keeps the set-up's weapon and no armour. A fault in
    // the entry is one line on stderr each, and the car goes without what it spoils.
    void ArmAsOpponent(int32_t mission);
    void UpdateWeapon(const CPVector3& aim, CPSmartPointer<CPGameObject> target);
    // Where this car's gun aims at the target car: at the car itself, except with the rocket
    // launcher, whose lob comes down a second or more later: at where the car will be by then.
    Vec3 AimPointAt(const CPPlayer& target) const;
    // True for a car of the running level other than the player's: its guns fire the enemy shots
    // (the tracers trasser21 to trasser23, the rockets rocket2 and srocket2, plasma2, gauss2) in
    // place of the player's, which pass through the player's car, and hit with those shots' own
    // damage (Data\weapons.dat) rather than the weapon record's.
    bool FiresEnemyTracers() const;
    void EjectCasing(CPGameObject* weaponModel);
    // What the flame thrower's particles call for every live particle (owner: the firing vehicle).
    static void FlameTouch(IPMMObject* owner, SPParticle& particle);
    // The game function SetShot's rule: trigger only with a weapon and ammunition.
    void SetShot(bool on);
    void SetMineShot(bool on) { m_mineTrigger = on && m_hasMine && !m_mineEmpty; }

    // IPAICar
    bool IsDead() const override { return m_dead; }
    std::string GetCarModel() const override { return m_modelName; }
    float GetSpeed() const override;
    Vec3 GetHeading() const override { return Forward(); }

    // IPVehicle
    bool GetArmour(float& armour, float& maximum) const override;
    void SetArmour(float armour) override;
    void FitArmour(float armour) override;

    // State read by the game functions, the level and the tests.
    float GetDriveInput() const { return m_driveInput; }
    float GetSteeringInput() const { return m_steeringInput; }
    bool IsLocked() const override { return m_locked; }
    bool IsBoosted() const { return m_boost; }
    bool IsBoostLocked() const { return m_boostLock; }
    float GetBoostLockTimer() const { return m_boostLockTimer; }
    // The health the race display shows: what the damage leaves of the 100 that wreck the vehicle,
    // and the armour left; 0 exactly when the damage wrecks it. One count with the damage, so the
    // two never part.
    float GetLife() const { return m_damage >= 100.0f ? 0.0f : 100.0f - m_damage + m_armour; }
    float GetDamage() const { return m_damage; }
    void SetDamage(float damage) { m_damage = damage; }
    bool IsWrecked() const { return m_wrecked; }
    int32_t GetAbilities() const { return m_abilities; }
    void SetAbilities(int32_t count) { m_abilities = count; }
    bool IsSlowed() const { return m_slowed; }
    bool IsInGloom() const { return m_inGloom; }
    bool IsGloomView() const { return m_gloomView; }
    float GetRespawnBlockTimer() const { return m_respawnBlockTimer; }
    float GetRespawnBlinkTimer() const { return m_respawnBlinkTimer; }
    float GetFlipTimer() const { return m_flipTimer; }
    float GetEngineTemperature() const { return m_engineTemperature; }
    void SetEngineTemperature(float temperature) { m_engineTemperature = temperature; }
    void SetTemperatureRates(float heating, float cooling)
    {
        m_heatingRate = heating;
        m_coolingRate = cooling;
    }
    int32_t GetBounceCount() const { return m_bounceCount; }

    int32_t GetWeaponSlot() const { return m_weaponSlot; }
    void SetWeaponSlot(int32_t slot) { m_weaponSlot = slot; }
    const std::string& GetWeaponName() const { return m_weaponName; }
    EWeaponKind GetWeaponKind() const { return m_weaponKind; }
    CPGameObject* GetWeaponModel() const { return m_weaponModel; }
    // A node of the vehicle's own tree (or null), as the game function SetCurrentWeapon picks it.
    void SetWeaponModel(CPGameObject* model) { m_weaponModel = model; }
    int32_t GetCurrentFlare() const { return m_currentFlare; }
    float GetAmmunition(int slot) const { return m_ammunition[slot]; }
    void SetAmmunition(int slot, float amount) { m_ammunition[slot] = amount; }
    bool IsOutOfAmmunition() const { return m_outOfAmmunition; }
    bool GetTrigger() const { return m_trigger; }
    float GetCooldown() const { return m_cooldown; }
    const Vec3& GetAimPoint() const { return m_aimPoint; }
    void SetFactors(float ammunitionFactor, float rateFactor)
    {
        m_ammunitionFactor = ammunitionFactor;
        m_rateFactor = rateFactor;
    }

    static EWeaponKind WeaponKindOf(const std::string& name);
    // The elevation of the rocket launcher's high arc for a horizontal distance, and its k.
    static float RocketElevation(float horizontalDistance, float* k = nullptr);
    // The horizontal turn from the forward direction to the aim difference (both x-y).
    static float AimTurn(const Vec3& aim, const Vec3& forward);
    // How many gloom sparks a frame the psystems setting gives.
    static int32_t GloomSparkCount(int32_t psystems);
    // The overlap test of a vehicle's box with a bonus box, the divisor k of the bonus kind.
    static bool BoxesOverlap(const SPAxisBox& bonus, const SPAxisBox& vehicle, float k);
    // The same test for a vehicle box whose centre went from `from` to its centre since the last
    // frame: whether it met the bonus anywhere on the way.
    static bool BoxesMet(const SPAxisBox& bonus, const SPAxisBox& vehicle, float k, const Vec3& from);
    // How far along that way (0 to 1) it first met the bonus, or a negative number when it did not.
    static float MetAlong(const SPAxisBox& bonus, const SPAxisBox& vehicle, float k, const Vec3& from);

private:
    CPPhysicData* Data() const;
    PhysRigidBody* Body() const;
    Vec3 Forward() const;
    Vec3 Down() const;
    float Mass() const;
    bool IsFollowedCar() const;
    bool IsLevelPlayer() const;
    void HandInputsToCar();
    void Send(const char* script, const char* command, const std::string& params) const;
    void SetChildVisible(const char* name, bool visible);
    bool IsChildHidden(const char* name) const;

    // Respawn's steps.
    bool ShouldRespawn(bool force) const;
    void FindSpawnPlace(Vec3& position, float& heading);
    void StopBody();

    // The account of a hit (see AddDamage); false when it changed nothing.
    bool Harm(float amount, CPGameObject* shooter);

    // Update's steps.
    void UpdateWreck(float t);
    // The moment of the wreck: the car stops (locked, its nitro ended), blows up, and the shooter
    // of the hit that wrecked it counts a kill.
    void Wreck();
    void CreditKill();
    void UpdateDefeat(float t);
    void UpdateGloomView(float t);
    void UpdateGloom(float t);
    void EmitGloomSparks(float share);
    void UpdateSlow(float t);
    void UpdateTemperature(float t);
    void UpdateBoostLock(float t);
    void UpdateNitro(float t);
    void UpdateRighting(float t);

    // Pick-ups and zones.
    bool ApplyPickup(CPGameObject& bonus, bool traffic);
    // `metAt`: where the vehicle stood as it met the zone's reach; `inside`: the share of this
    // step it spent within it (1 when it stood there at the step before).
    int ApplyZone(CPGameObject& bonus, const SPAxisBox& bonusBox, const Vec3& metAt, float inside);
    void TakePickup(const CPGameObject& bonus, const char* effect, const char* sound, const char* message,
                    const char* tag, const std::function<void()>& apply);
    void ApplySpeedPickup();
    void ApplySlowPickup();
    void ApplyGloomPickup();
    void PushFromSphere(const CPGameObject& bonus, const Vec3& metAt, float inside);
    void LiftInBeeZone();
    void StopInLightZone();
    void RepelFromHalo(const CPGameObject& bonus, const SPAxisBox& bonusBox);

    // Weapons' steps.
    void HideWeapon();
    void Mount(const std::string& name);
    // What one shot of the mounted weapon takes of its slot's ammunition.
    float ShotCost() const;
    void BurnTouched();
    void SpinBarrel();
    void TurnWeapon(const Quat& rotation);
    void Launch(const Vec3& muzzle, Vec3 direction, float elevation);
    Vec3 RocketStart(const Vec3& muzzle, const Vec3& direction) const;
    void LaunchSpread(const char* prototype, const Vec3& muzzle, const Vec3& direction, float roll);
    void LaunchPlasma(const char* prototype, const Vec3& direction);
    void CreateShot(const char* prototype, const Vec3& from, const Vec3& direction, CPGameObject* owner);
    void AddBurning(CPGameObject* object);
    void ReleaseBurning();
    void StepWeaponSlot(int step);

    float m_flipTimer = 0.0f;
    CPSmartPointer<CPGameObject> m_shadow;
    float m_respawnBlinkTimer = 0.0f;
    float m_flameTimer = 0.0f;
    float m_barrelAngle = 0.0f;
    float m_steeringInput = 0.0f;
    float m_driveInput = 0.0f;
    int32_t m_weaponSlot = 0;
    std::string m_weaponName;
    bool m_outOfAmmunition = false;
    bool m_mineEmpty = false;
    float m_engineTemperature = 0.0f;
    // Nodes of the vehicle's own tree, which goes before the vehicle itself: not counted.
    CPGameObject* m_weaponModel = nullptr;
    std::array<CPGameObject*, 4> m_flares = {nullptr, nullptr, nullptr, nullptr};
    int32_t m_currentFlare = 3;
    Vec3 m_aimPoint = {0.0f, 0.0f, 0.0f};
    std::array<float, kWeaponSlots> m_ammunition = {1.0f, 1.0f, 1.0f};
    SPWeaponItem m_weaponParameters;
    bool m_mineTrigger = false;
    bool m_hasMine = false;
    bool m_trigger = false;
    EWeaponKind m_weaponKind = EWeaponKind::None;
    // Below 0 a shot may leave; counted down by the frame time once a frame (see UpdateWeapon).
    float m_cooldown = 0.0f;
    int m_cooldownFrame = -1;
    float m_heatingRate = 0.0f;
    float m_coolingRate = 0.0f;
    // Each object here holds one reference, taken when it was added.
    std::unordered_set<CPGameObject*> m_burning = std::unordered_set<CPGameObject*>(100);
    float m_ammunitionFactor = 1.0f;
    float m_rateFactor = 1.0f;
    bool m_dead = false;
    bool m_locked = false;
    bool m_boost = false;
    bool m_boostLock = false;
    float m_boostLockTimer = 0.0f;
    // Whether a stop zone held the car this frame and the frame before, and whether the car has
    // stood its time in the one it is in: a car that came to a stand inside a stop zone would
    // otherwise never leave it.
    bool m_inStopZone = false;
    bool m_wasInStopZone = false;
    bool m_stopServed = false;
    // Where the vehicle's box stood at the last frame's pick-up test, while the race runs: at a low
    // frame rate the car moves further in a frame than a pick-up's reach along the road.
    Vec3 m_pickupFrom;
    bool m_hasPickupFrom = false;
    int32_t m_abilities = 0;
    float m_defeatTimer = 0.0f;
    bool m_defeatAnnounced = false;
    int32_t m_bounceCount = 0;
    // The push zone's series so far, in steps at normal speed (see PushFromSphere).
    float m_bounceSeries = 0.0f;
    double m_bounceTime = 0.0;
    Vec3 m_bounceDirection = {0.0f, 0.0f, 0.0f};
    double m_sparkTime = 0.0;
    std::string m_modelName;
    float m_gloomViewTimer = 0.0f;
    bool m_gloomView = false;
    int32_t m_type = 0;
    float m_damage = 0.0f;
    float m_smokeTimer = 0.0f;
    bool m_inGloom = false;
    float m_gloomTimer = 0.0f;
    // The part of a gloom spark the steps so far owed and did not emit.
    float m_gloomSparkCarry = 0.0f;
    bool m_slowed = false;
    float m_slowTimer = 0.0f;
    float m_respawnBlockTimer = 0.0f;
    bool m_wrecked = false;
    // The shooter of the hit that wrecked the vehicle, compared with the level's cars only.
    CPGameObject* m_wreckedBy = nullptr;
    int32_t m_kills = 0;
    float m_armour = 0.0f;
    float m_armourMaximum = 0.0f;
    // The speed handed to the shots of the last volley (they keep its address).
    float m_shotSpeed = 0.0f;
};
