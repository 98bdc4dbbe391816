#pragma once
#include "Weapons/PShot.h"

// A burst of flat marks sprayed on the ground around a point (blood, oil): its launch lays trails
// of shrinking particles in a fan around the launch direction; it finishes at its first update.
class CPSplashShot : public CPShot {
public:
    explicit CPSplashShot(const std::string& prototypeName) : CPShot(prototypeName) {}

    // Reads no sound group: a splash is silent.
    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    bool Update() override { return false; }
    virtual std::string GetKindName() const { return "simple"; }

    const std::string& GetMarkType() const { return m_markType; }
    const std::string& GetSecondName() const { return m_secondName; }
    int32_t GetTrailCount() const { return m_trailCount; }
    float GetSmallestSize() const { return m_smallestSize; }
    float GetLargestSize() const { return m_largestSize; }
    float GetSpread() const { return m_spread; }

private:
    void LayTrail(const Vec3& position, const Vec3& n) const;

    std::string m_markType;
    std::string m_secondName;
    int32_t m_trailCount = 0;
    float m_smallestSize = 0.0f;
    float m_largestSize = 0.0f;
    float m_spread = 0.0f;
};
