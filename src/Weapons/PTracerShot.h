#pragma once
#include "Weapons/PShot.h"

// A machine-gun bullet drawn as a camera-facing ribbon. The head runs at the shot's speed and
// stops at the first object it strikes (or after its range); the tail follows at a fifth of that
// speed and the shot ends when it reaches the head.
class CPTracerShot : public CPShot {
public:
    static constexpr int32_t kFlying = 0;
    static constexpr int32_t kFading = 1;
    // The head stops on its own once it has run further than this.
    static constexpr float kRange = 150.0f;
    static constexpr float kTailFactor = 0.2f;

    explicit CPTracerShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;
    virtual std::string GetKindName() const { return "simple"; }

    float GetSpeed() const { return m_speed; }
    float GetTracerDamage() const { return m_damage; }
    float GetHeadDistance() const { return m_headDistance; }
    float GetTailDistance() const { return m_tailDistance; }
    float GetFadeLength() const { return m_fadeLength; }
    const std::string& GetImpactName() const { return m_impactName; }
    bool IsPlayerShot() const { return m_playerShot; }
    const Vec3& GetTailPoint() const { return m_tailPoint; }
    float GetHalfWidth() const { return m_halfWidth; }
    int32_t GetState() const { return m_state; }
    float GetImpulseFactor() const { return m_impulseFactor; }

protected:
    // Places the ribbon's corners in world space between the tail point and the head, facing the
    // camera; u, when given, becomes the texture coordinate of the head's corners.
    void RebuildRibbon(const float* u = nullptr);
    void SpawnImpact(const Vec3& direction) const;

    float m_speed = 0.0f;
    float m_damage = 0.0f;
    float m_headDistance = 0.0f;
    float m_tailDistance = 0.0f;
    float m_fadeLength = 0.0f;
    std::string m_impactName;
    std::string m_textureName;
    std::string m_effectName;
    bool m_playerShot = true;
    int32_t m_materialKind = 0;
    Vec3 m_tailPoint;
    float m_halfWidth = 0.0f;
    int32_t m_state = kFlying;
    float m_impulseFactor = 0.0f;

private:
    bool UpdateFlying();
    bool UpdateFading();
};
