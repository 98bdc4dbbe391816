#pragma once
#include "Weapons/PShot.h"

// A one-frame emitter: its launch throws particle systems from the launch point in random
// directions within a cone around the launch direction; it finishes at its first update.
class CPSparksShot : public CPShot {
public:
    explicit CPSparksShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override { return false; }
    virtual std::string GetKindName() const { return "simple"; }

    const std::string& GetParticleType() const { return m_particleType; }
    int32_t GetCount() const { return m_count; }
    float GetStartSize() const { return m_startSize; }
    float GetSpeed() const { return m_speed; }
    bool GetFade() const { return m_fade; }
    float GetLifetime() const { return m_lifetime; }

private:
    Vec3 RandomVelocity(const Mat4& turn, float& lifetime) const;

    std::string m_particleType;
    int32_t m_count = 0;
    float m_startSize = 0.0f;
    float m_speed = 0.0f;
    float m_coneAngle = 0.0f;
    bool m_fade = false;
    float m_lifetime = 0.0f;
};
