#pragma once
#include "Weapons/PShot.h"

// A piece of debris thrown out of an explosion or a wreck: a model with a light rigid body,
// pushed a little off its centre so that it spins, tumbling under the physics for a fixed
// lifetime. A piece owns the child objects it was given or copied (freed as every shot frees
// them).
class CPDebris : public CPShot {
public:
    explicit CPDebris(const std::string& prototypeName) : CPShot(prototypeName) {}

    void Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>& owner,
                void* extra) override;
    virtual std::string GetKindName() const { return "gib"; }

    float GetLifetime() const { return m_lifetime; }
    float GetAge() const { return m_age; }

protected:
    static constexpr int32_t kModelLayerBase = 20;

    void LoadModel(const std::string& name);
    // Copies what both kinds copy into a new clone of this piece.
    void CopyInto(CPDebris& clone);
    // Lifts the start point; the base keeps it where launched.
    virtual Vec3 StartPoint(const Vec3& position) const { return position; }
    virtual void OnLaunch() {}
    // At the end of its life the piece leaves the kernel and the simulation: false.
    bool Expire();

    float m_lifetime = 0.0f;
    float m_age = 0.0f;
};

// Debris that carries a particle emitter (smoke, fire) for as long as it lives.
class CPGib : public CPDebris {
public:
    explicit CPGib(const std::string& prototypeName) : CPDebris(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    bool Update() override;


private:
    std::vector<std::string> m_emitterNames;
    float m_emitterInterval = 0.0f;
};

// Debris that drops flat marks at a fixed interval while it is not below the ground.
class CPGib1 : public CPDebris {
public:
    explicit CPGib1(const std::string& prototypeName) : CPDebris(prototypeName) {}

    bool Init(const std::vector<std::string>& groups) override;
    CPSmartPointer<CPShot> Clone() override;
    bool Update() override;

    const std::string& GetMarkType() const { return m_markType; }
    float GetMarkTimer() const { return m_markTimer; }

protected:
    Vec3 StartPoint(const Vec3& position) const override;
    void OnLaunch() override { m_markTimer = 0.0f; }

private:
    void DropMark();

    float m_spareValue = 0.0f;
    float m_markLife = 0.0f;
    float m_markSize = 0.0f;
    float m_markInterval = 0.0f;
    int32_t m_markVariants = 0;
    std::string m_markType;
    float m_markTimer = 0.0f;
};
