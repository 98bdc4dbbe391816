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
    // One query over the head's step from the point, into ray.
    bool Cross(const Vec3& from, float step, SPRayHit& ray) const;
    // How far the object that ray met has moved since the head struck it last frame, when it has
    // moved on along the beam; zero otherwise.
    Vec3 MovedOnSinceStruck(const SPRayHit& ray) const;
    // Damages what ray met and stops the head just behind the face, carried on as well.
    void Strike(const SPRayHit& ray, float carried);

    CPRenderObject* m_beam = nullptr;
    // The object the head struck on the last frame (its tree's root) and where it stood then. Only
    // compared with what the next query meets, never followed: it may be gone by then.
    const CPGameObject* m_struck = nullptr;
    Vec3 m_struckAt;
};
