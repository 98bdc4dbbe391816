#pragma once
#include "Weapons/PBeamShot.h"

// A machine-gun bullet: a beam whose head stops at the first object it strikes, pushing and
// damaging it; the tail follows at a fifth of the head's speed.
class CPTracerShot : public CPBeamShot {
public:
    static constexpr float kTailFactor = 0.2f;

    explicit CPTracerShot(const std::string& prototypeName) : CPBeamShot(prototypeName, kTailFactor) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;


protected:
    CPRenderObject* GetBeamObject() const override;
    bool UpdateFlying() override;

private:
    float m_impulseFactor = 0.0f;
};
