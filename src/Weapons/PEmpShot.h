#pragma once
#include "Platform/Gfx.h"
#include "Weapons/PShot.h"

// An area blast: its launch damages every object within its radius, the more the nearer the
// centre; it then stands for its lifetime, playing its "exp" animation and lighting the scene
// with a coloured point light.
class CPEmpShot : public CPShot {
public:
    explicit CPEmpShot(const std::string& prototypeName);

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;

    float GetDamageFactor() const { return m_damageFactor; }
    const Platform::GfxLight& GetLight() const { return m_light; }
    float GetRadius() const { return m_radius; }
    float GetLifetime() const { return m_lifetime; }

private:
    void DamageObjectsAround(const Vec3& centre) const;

    float m_damageFactor = 0.0f;
    Platform::GfxLight m_light;
    float m_timer = 0.0f;
    float m_lifetime = 0.0f;
    float m_radius = 0.0f;
};
