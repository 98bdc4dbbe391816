#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "Core/IPPhysicData.h"
#include "Platform/Physics.h"

class CPGameObject;

// One collision geometry of a body, in the owner's frame.
struct SPPhysicGeometry {
    static constexpr int32_t kBox = 0;
    static constexpr int32_t kCylinder = 1;

    int32_t kind = kBox;
    PhysGeometry* geometry = nullptr;  // the kit's, once the body is built
    Vec3 position;
    Quat rotation = QuatIdentity();
    float size1 = 0.0f;
    float size2 = 0.0f;
    float size3 = 0.0f;
    float diameter = 0.0f;
    float mass = 0.0f;
};

// A body's place and turn.
struct SPBodyPose {
    Vec3 position;
    Quat rotation = QuatIdentity();
};

// The physics side of a game object: the shape, mass and geometries of its body, the kit body
// once it is simulated, and the terrain candidates the terrain query gathers for that body.
class CPPhysicData : public IPPhysicData, public IPControllerCallback {
public:
    static constexpr int kMaxCandidates = 1000;

    explicit CPPhysicData(CPGameObject* owner);
    ~CPPhysicData() override;

    int GetSize() const override { return static_cast<int>(sizeof(CPPhysicData)); }
    std::string GetClassName() const override { return "CPPhysicData"; }

    void SetBox(float a, float b, float c, float mass);
    void AddBoxGeometry(const Vec3* position, const Quat* rotation, float s1, float s2, float s3, float mass);
    void AddCylinderGeometry(const Vec3* position, const Quat* rotation, float diameter, float height, float mass);

    void Activate(int material);
    void Deactivate();
    void SetupBody();
    void SetPosition(const Vec3& position) override;
    void SetRotation(const Quat& rotation) override;
    void SetPosition(const Vec3* position) { SetPosition(*position); }
    void SetRotation(const Quat* rotation) { SetRotation(*rotation); }
    void ApplyImpulse(const Vec3* point, const Vec3* impulse);
    IPPhysicData* CreateCopy(CPGameObject* owner) const override;

    void OnControllerStep(PhysController* controller, float step) override;

    CPGameObject* GetOwner() const { return m_owner; }
    std::vector<SPPhysicGeometry>& GetGeometries() { return m_geometries; }
    const std::vector<SPPhysicGeometry>& GetGeometries() const { return m_geometries; }
    PhysRigidBody* GetRigidBody() const { return m_rigidBody; }
    void SetRigidBody(PhysRigidBody* body) { m_rigidBody = body; }
    PhysAnimatedBody* GetAnimatedBody() const { return m_animatedBody; }
    void SetAnimatedBody(PhysAnimatedBody* body) { m_animatedBody = body; }
    float GetMass() const { return m_mass; }
    const Vec3& GetBoxSize() const { return m_boxSize; }
    int32_t GetShape() const { return m_shape; }
    bool IsParticle() const { return m_particle; }
    void SetParticle(bool particle) { m_particle = particle; }
    bool IsSimulated() const { return m_simulated; }
    void SetSimulated(bool simulated) { m_simulated = simulated; }
    void SetControllerFlag(bool flag) { m_controllerFlag = flag; }
    void SetVelocityOverride(bool on, const Vec3& angularMomentum, const Vec3& velocity);

    int32_t* GetCandidates() { return m_candidates.data(); }
    int32_t GetCandidateCount() const { return m_candidateCount; }
    void SetCandidateCount(int32_t count) { m_candidateCount = count; }

private:
    CPGameObject* m_owner;
    std::vector<SPPhysicGeometry> m_geometries;
    bool m_controllerFlag = false;
    PhysController* m_controller = nullptr;
    bool m_velocityOverride = false;
    Vec3 m_heldAngularMomentum;
    Vec3 m_heldVelocity;
    bool m_simulated = false;
    PhysAnimatedBody* m_animatedBody = nullptr;
    std::array<int32_t, kMaxCandidates> m_candidates{};
    int32_t m_candidateCount = 0;
    PhysRigidBody* m_rigidBody = nullptr;
    int32_t m_shape = 0;
    Vec3 m_boxSize;
    float m_mass = 0.0f;
    bool m_particle = false;
};

// The configured mass divisor; one when the setting is 0 or below, so an unset value never
// makes every body infinitely heavy.
float WeightDivisor();
