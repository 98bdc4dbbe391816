#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "Core/IPEnemy.h"
#include "Core/IPGameServices.h"
#include "Core/IPVisual.h"
#include "Core/PFrame.h"
#include "Core/PSmartPointer.h"
#include "Game/PVector3.h"

class CPGameObject;
struct SPRayHit;

// Told by a creature whenever it starts a new attack animation.
class IPEnemyEvents {
public:
    virtual ~IPEnemyEvents() = default;
    virtual void OnAttackStarted() = 0;
};

// The object that places a creature: where it stands and which way it faces.
class IPEnemyBody {
public:
    virtual ~IPEnemyBody() = default;
    virtual CPVector3 GetForward() const = 0;
    virtual CPVector3 GetPosition() const = 0;
};

// What a creature asks of the running game beyond the shared game services (the player, shots,
// pushes, script commands): the level's ray cast, sounds, the game data's money and kills and the
// shared random numbers. The game services implement it; tests record.
class IPEnemyServices : public virtual IPGameServices {
public:
    // The level's ray cast with the player tested first; false when nothing is hit or no level.
    virtual bool CrossInterfaceRay(SPRayHit& ray) const = 0;
    // Restarts the named sound from its beginning; an unknown name plays nothing.
    virtual void PlaySound(const std::string& name) = 0;
    // Adds to the money and returns the new amount.
    virtual float AddMoney(float amount) = 0;
    virtual void AddKill() = 0;
    virtual int Rand() = 0;

protected:
    ~IPEnemyServices() = default;
};

// One attack: the frame at which it strikes, where it reaches (the muzzle for firing) and how
// hard it pushes, all in the creature's rest frame.
struct SPEnemyAttack {
    int32_t reportFrame = -1;
    CPVector3 reach;
    CPVector3 push;
    float impulse = 0.0f;
    float damage = 0.0f;
};

// The behaviour of an enemy creature, driven by its game object's animation and damage events.
// Whoever attaches it fills the fields and calls owner->SetEnemy(this); the creature must outlive
// that link.
class CPEnemy : public IPEnemy {
public:
    static constexpr int32_t kFireLoopKey = 1;
    static constexpr int32_t kDeathKey = 4;

    CPEnemy() = default;
    virtual ~CPEnemy() = default;

    void SetAnimation(const std::string& name, bool withReport, bool restart, int32_t reportFrame);
    void OnAnimationStopped() override;
    void OnAnimationReport() override;
    void OnDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet) override;
    void SetGibs(bool gibs) override { m_gibs = gibs; }

    // Whoever attaches the creature gives it the game services (the level behind them); a creature
    // that acts without them is a wiring fault.
    void SetServices(IPEnemyServices* services) { m_services = services; }
    IPEnemyServices& GetServices() const
    {
        if (!m_services)
            ReportMissingServices("a creature");
        return *m_services;
    }

    // Turn about the vertical axis from the rest forward to the body's forward, in radians.
    float ComputeYaw() const;

    IPEnemyEvents* m_events = nullptr;
    int32_t m_state = 0;
    int32_t m_stateTimer = 0;
    std::unordered_map<int32_t, int32_t> m_stateTable;
    IPEnemyBody* m_body = nullptr;
    CPGameObject* m_owner = nullptr;
    CPVector3 m_restForward{1.0f, 0.0f, 0.0f};
    float m_health = 0.0f;
    std::string m_kind;
    int32_t m_meleeVariants = 1;
    float m_gibHeight = 0.0f;
    SPAnimationRequest m_request;
    std::string m_hitEffect = "blood1";
    bool m_hit = false;
    std::string m_nextAnimation;
    SPEnemyAttack m_attacks[3];  // melee1, melee2, fire
    int32_t m_firing = 0;
    bool m_invulnerable = false;
    bool m_gibs = false;
    std::string m_deathName;
    std::map<std::string, std::string> m_sounds;
    bool m_busy = false;
    int32_t m_reward = 0;
    int32_t m_rocketCounter = 0;
    bool m_dead = false;
    bool m_reportBlocked = false;
    bool m_reported = false;

private:
    void SetState(int32_t key);
    void StartAttack(const std::string& name, int32_t reportFrame);
    void Melee(int index, const CPVector3& bodyPosition, const CPVector3& toPlayer, const Mat4& turn,
               CPGameObject* player);
    void Fire(const CPVector3& bodyPosition, const CPVector3& playerPosition, const Mat4& turn);
    CPVector3 ConeDirection(const CPVector3& aim, float spread);
    void ScatterGibs();
    void ReportDeath();
    void Shoot(const std::string& prototype, const CPVector3& at, const CPVector3& direction);

    IPEnemyServices* m_services = nullptr;
};

// A creature of the running level: its game object (the level made it and frees it), its behaviour,
// and the step that moves it to the player, faces it there and starts its attacks. The behaviour's
// fields come from the description's "param" text:
//   kind;health;reward;fire report frame;muzzle height;melee report frame;melee reach;melee damage;
//   melee impulse;hit effect;death name;speed;gibs
// fields left out keep the defaults below (speed 0: the creature holds its ground; gibs 0: it
// bursts only when a rocket's hit marks it so).
// A model with a body mass gets a rigid body that its flight holds in place (the velocity override,
// which a hit lets go of for that frame): the area damage of explosions reaches bodies only. It
// flies through cars (the projectiles' collision id).
class CPCreature final : public IPEnemyBody {
public:
    // Beyond this distance the creature holds its fire.
    static constexpr float kFireRange = 40.0f;
    // The state values the behaviour's table gives: after the fire loop, and once dead.
    static constexpr int32_t kIdleState = 1;
    static constexpr int32_t kDeadState = 4;
    // A moving creature stops this far inside its reach, so that its blow meets the target.
    static constexpr float kCloseIn = 0.7f;
    // The creature's body: the props' surface, and the collision id that cars ignore.
    static constexpr int kBodyMaterial = 4;
    static constexpr int kBodyCollisionId = 3;

    CPCreature(const CPSmartPointer<CPGameObject>& object, IPEnemyServices* services);
    ~CPCreature() override;
    CPCreature(const CPCreature&) = delete;
    CPCreature& operator=(const CPCreature&) = delete;

    // The creature's orientation frame: where it stands, facing its target in the ground plane.
    CPVector3 GetForward() const override { return CPVector3(m_frame.GetForward()); }
    CPVector3 GetPosition() const override { return CPVector3(m_frame.GetPosition()); }

    // One frame: moves towards the target (at its speed) and turns to it, starts melee within
    // reach, the fire loop within fire range when its kind fires, ends the loop beyond it, and
    // plays the death once dead. A creature that blew itself up leaves the scene.
    void Update(const CPGameObject* target);

    float GetSpeed() const { return m_speed; }
    bool IsGone() const { return m_gone; }
    // Whether shots and blasts can still reach it: alive, in the scene and taking part in collisions.
    bool IsTarget() const;

    CPGameObject* GetObject() const { return m_object.Get(); }
    CPEnemy& Behaviour() { return m_enemy; }
    const CPEnemy& Behaviour() const { return m_enemy; }

private:
    void PlaceFrame(const Vec3& position, const Vec3& forward);
    void HoldBody();
    void ReleaseBody();
    void Leave();

    CPSmartPointer<CPGameObject> m_object;
    CPEnemy m_enemy;
    // Up is world up; forward turns to the target; side completes them.
    CPFrame m_frame;
    float m_speed = 0.0f;
    bool m_fires = false;
    bool m_deathShown = false;
    bool m_gone = false;
};
