#pragma once
#include <cstdint>
#include <vector>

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
    // Whether ray met a box this beam has struck already.
    bool StruckBefore(const SPRayHit& ray) const;
    void PassThrough(const SPRayHit& ray, float carried);
    // The object ray met, as a whole, and where it stands, for the next frame's query.
    void RememberStruck(const SPRayHit& ray);

    // How many boxes struck before a head passes in a frame before it stops for the frame.
    static constexpr int kPassesAFrame = 4;

    CPRenderObject* m_beam = nullptr;
    // The object the head struck on the last frame (its tree's root; its id, 0 for none) and where
    // it stood then. Ids, as the mine keeps its creatures, never addresses: a struck object may be
    // gone by the next frame, and another made at its address is not it.
    int64_t m_struck = 0;
    Vec3 m_struckAt;
    // The ids of the boxes (model nodes) this beam has struck, each once a beam.
    std::vector<int64_t> m_struckBoxes;
};
