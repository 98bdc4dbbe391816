#pragma once
#include "Weapons/PShot.h"

// A thrown mine: a rigid body that lies where the physics leaves it, counting its fuse and
// watching its trigger radius for an enemy creature, which sets it off. When the fuse runs out
// first, a timer mine explodes and any other mine simply disappears.
class CPMine : public CPShot {
public:
    explicit CPMine(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    bool HasShopRecord() const { return m_hasShopRecord; }
    float GetTriggerRadius() const { return m_triggerRadius; }

private:
    bool EnemyInRange() const;
    void GoOff(const Vec3& direction, bool explode);

    // Without a catalogue entry the mine has no trigger radius and only its fuse ends it.
    bool m_hasShopRecord = false;
    float m_triggerRadius = 0.0f;
    std::string m_explosionName;
    float m_fuseTime = 0.0f;
    float m_fuseTimer = 0.0f;
    bool m_timerMine = false;
};
