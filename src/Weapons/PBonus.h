#pragma once
#include "Weapons/PShot.h"

// A pick-up placed by the scripts: it waits on the ground for the player vehicle and, once
// collected, gives its reward (slow motion, money, armour or a super-weapon charge); uncollected
// it vanishes when its lifetime runs out.
class CPBonus : public CPShot {
public:
    enum Kind : int32_t { kKindNone = -1, kKindTime = 0, kKindMoney = 1, kKindArmor = 2, kKindSuper = 3 };
    enum Phase : int32_t { kSlowing = 0, kHolding = 1, kRecovering = 2 };

    explicit CPBonus(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;
    // A slow motion that the race's end cuts short gives the game back its speed.
    void Deactivate() override;

    bool IsWaiting() const { return m_waiting; }
    int32_t GetPhase() const { return m_phase; }
    float GetSlowFactor() const { return m_slowFactor; }
    float GetLifetime() const { return m_lifetime; }

private:
    bool UpdateWaiting();
    bool UpdateSlowMotion();
    // The game's speed and its sounds' pitch back to normal.
    void NormalSpeed();
    bool GiveReward();
    void Spawn(const std::string& prototype, const Vec3& direction) const;

    std::string m_appearName;
    std::string m_vanishName;
    std::string m_pickUpName;
    float m_lifetime = 0.0f;
    float m_age = 0.0f;
    bool m_waiting = false;
    int32_t m_phase = kSlowing;
    float m_slowFactor = 1.0f;
    int32_t m_kind = kKindNone;
    std::string m_kindWord;
};
