#pragma once
#include "Weapons/PBeamShot.h"

// A beam whose head damages every object it strikes and runs on through it; the tail follows at
// a twentieth of the head's speed.
class CPGaussShot : public CPBeamShot {
public:
    static constexpr float kTailRate = 0.05f;

    explicit CPGaussShot(const std::string& prototypeName) : CPBeamShot(prototypeName, kTailRate) {}
    ~CPGaussShot() override;

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;

    CPRenderObject* GetBeam() const { return m_beam; }

protected:
    CPRenderObject* GetBeamObject() const override { return m_beam; }
    bool UpdateFlying() override;

private:
    void ReleaseBeam();

    CPRenderObject* m_beam = nullptr;
};
