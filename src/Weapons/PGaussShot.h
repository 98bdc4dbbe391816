#pragma once
#include "Weapons/PShot.h"

class CPRenderObject;

// A straight, camera-facing ribbon whose head runs from the muzzle at a fixed speed, damaging
// every object it strikes and running on through it; after 150 clear units the head stops and
// the tail, always following at a twentieth of the head's speed, catches it up.
class CPGaussShot : public CPShot {
public:
    enum State : int32_t { kGrowing = 0, kFading = 1 };

    explicit CPGaussShot(const std::string& prototypeName) : CPShot(prototypeName) {}
    ~CPGaussShot() override;

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override;
    virtual std::string GetKindName() const { return "simple"; }

    float GetSpeed() const { return m_speed; }
    float GetBeamDamage() const { return m_beamDamage; }
    float GetHeadDistance() const { return m_headDistance; }
    float GetTailDistance() const { return m_tailDistance; }
    const Vec3& GetHeadPoint() const { return m_launchPosition; }
    const Vec3& GetTailPoint() const { return m_tailPoint; }
    bool IsPlayerShot() const { return m_playerShot; }
    float GetHalfWidth() const { return m_halfWidth; }
    int32_t GetState() const { return m_state; }
    CPRenderObject* GetBeam() const { return m_beam; }

private:
    bool UpdateGrowing();
    bool UpdateFading();
    // Places the quad between tail and head, facing the camera; u of the head's corners is set
    // when given.
    void RebuildRibbon(const float* headU);
    void ReleaseBeam();
    void SpawnImpact(const Vec3& direction) const;

    float m_speed = 0.0f;
    float m_beamDamage = 0.0f;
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
    int32_t m_state = kGrowing;
    CPRenderObject* m_beam = nullptr;
};
