#pragma once
#include <cstdint>
#include <vector>

#include "Weapons/PShot.h"

// A thrown mine: a rigid body that lies where the physics leaves it, counting its fuse and
// watching its trigger radius for an enemy creature, which sets it off, also one that went through
// the radius between two frames. When the fuse runs out first, a timer mine explodes and any other
// mine simply disappears.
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
    // A creature near the mine at its last update: its id (never given to another object) and the
    // middle of its box.
    struct SPNearCreature {
        int64_t id;
        Vec3 middle;
    };

    bool EnemyInRange();
    const Vec3* LastMiddle(int64_t id) const;
    void GoOff(const Vec3& direction, bool explode);

    // Without a catalogue entry the mine has no trigger radius and only its fuse ends it.
    bool m_hasShopRecord = false;
    float m_triggerRadius = 0.0f;
    std::string m_explosionName;
    float m_fuseTime = 0.0f;
    float m_fuseTimer = 0.0f;
    bool m_timerMine = false;
    // At a low frame rate a creature goes some way in a frame: one that passed over the mine since
    // the last update sets it off, as it would have at a high frame rate.
    std::vector<SPNearCreature> m_near;
};
