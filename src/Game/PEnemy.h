#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "Core/IPEnemy.h"
#include "Core/IPVisual.h"
#include "Game/PVector3.h"

class CPGameObject;
class CPLevelQueries;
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

// What a creature asks of the level, the player and the game's managers. The default reaches the
// game's singletons and does nothing where one is missing; with no level there is no player and
// rays hit nothing. Tests record instead.
class IPEnemyServices {
public:
    virtual ~IPEnemyServices() = default;

    // The level's player object, or null.
    virtual CPGameObject* GetPlayer() const;
    // The level's ray cast with the player tested first; false when nothing is hit or no level.
    virtual bool CrossInterfaceRay(SPRayHit& ray) const;
    // Launches the named prototype with its own damage and no owner.
    virtual void CreateShot(const std::string& prototype, const CPVector3& position, const CPVector3& direction);
    // Restarts the named sound from its beginning; an unknown name plays nothing.
    virtual void PlaySound(const std::string& name);
    // Pushes the player's rigid body at the point; nothing when the player has none.
    virtual void ApplyPlayerImpulse(CPGameObject* player, const Vec3& point, const Vec3& impulse);
    virtual void SendCommandByName(const std::string& script, const std::string& command, const std::string& params);
    virtual void SendCommandByCategory(const std::string& category, const std::string& command,
                                       const std::string& params);
    // Adds to the money and returns the new amount; 0 when there is no game data.
    virtual float AddMoney(float amount);
    virtual void AddKill();
    virtual int Rand();

    // The level's queries (player and ray casts); null while no level is loaded.
    const CPLevelQueries* m_level = nullptr;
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

    // Null restores the default services.
    void SetServices(IPEnemyServices* services) { m_services = services ? services : &m_defaultServices; }
    // The level points the default services' m_level at its queries here.
    IPEnemyServices& GetServices() const { return *m_services; }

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

    IPEnemyServices m_defaultServices;
    IPEnemyServices* m_services = &m_defaultServices;
};
