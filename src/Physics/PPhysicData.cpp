/*
 * Builds the physics description of a game object and turns it into a simulator body. Shape, mass
 * and geometry records are filled first, and every mass is divided by WeightDivisor. Activate then
 * has CPPhysics create the body through AddObject, and SetupBody gives that body damping, inertia,
 * mass and the owner's pose. Deactivate, or destruction, hands the body back to CPPhysics, which
 * parks it and frees it later. When the controller flag is set, the data also becomes the body's
 * per-step controller, which can pin its velocity.
 */
#include "Physics/PPhysicData.h"

#include <algorithm>

#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Physics/PPhysics.h"

float WeightDivisor()
{
    // Example: a weight_div of 10 turns a mass of 1500 into 150, while 0 or a negative setting
    // leaves masses as given.
    return Config::weight_div > 0 ? static_cast<float>(Config::weight_div) : 1.0f;
}

CPPhysicData::CPPhysicData(CPGameObject* owner) : m_owner(owner) {}

CPPhysicData::~CPPhysicData()
{
    // The manager may already be gone at shutdown; when it is present, it detaches the body's
    // owner pointer and queues the body for freeing.
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->ForgetData(this);
}

void CPPhysicData::SetBox(float a, float b, float c, float mass)
{
    // Shape 0 marks the single-box form, and its size is kept for the inertia that SetupBody
    // computes.
    m_shape = 0;
    m_boxSize = Vec3(a, b, c);
    m_mass = mass / WeightDivisor();
}

void CPPhysicData::AddBoxGeometry(const Vec3* position, const Quat* rotation, float s1, float s2, float s3,
                                  float mass)
{
    SPPhysicGeometry record;
    record.kind = SPPhysicGeometry::kBox;
    record.position = *position;
    record.rotation = *rotation;
    record.size1 = s1;
    record.size2 = s2;
    record.size3 = s3;
    record.mass = mass / WeightDivisor();
    m_geometries.push_back(record);
}

void CPPhysicData::AddCylinderGeometry(const Vec3* position, const Quat* rotation, float diameter, float height,
                                       float mass)
{
    SPPhysicGeometry record;
    record.kind = SPPhysicGeometry::kCylinder;
    record.position = *position;
    record.rotation = *rotation;
    record.size1 = 5.0f;
    record.size2 = height;
    record.size3 = 5.0f;
    // BuildGeometries hands the kit the diameter together with size2 as the cylinder's height.
    record.diameter = diameter;
    record.mass = mass / WeightDivisor();
    m_geometries.push_back(record);
}

void CPPhysicData::Activate(int material)
{
    // A second Activate on data that already has a body is ignored, so a body is never created
    // twice.
    if (m_rigidBody || m_animatedBody)
        return;
    CPPhysics* physics = CPPhysics::GetInstance();
    if (!physics || !m_owner)
        return;
    // This creates the body and its geometries; SetupBody must come after it, because it works on
    // the body this call sets.
    physics->AddObject(m_owner, true, material);
    SetupBody();
}

void CPPhysicData::Deactivate()
{
    if (!m_rigidBody && !m_animatedBody)
        return;
    // Clearing the pointer lets a later SetupBody add a fresh controller to the next body instead
    // of skipping it.
    m_controller = nullptr;
    if (CPPhysics* physics = CPPhysics::GetInstance())
        physics->RemoveObject(this);
}

void CPPhysicData::SetupBody()
{
    if (!m_rigidBody)
        return;
    m_rigidBody->SetLinearDamping(0.001f);
    m_rigidBody->SetAngularDamping(0.0025f);
    if (m_mass > 0.0f) {
        const float side = std::max({m_boxSize.x, m_boxSize.y, m_boxSize.z});
        // The same value goes on all three axes, taken from the largest box side. Example: a
        // 2×1×0.5 box with mass 300 gives side 2 and 2·2·2·300/3 = 800. A mass of 0 or less keeps
        // the body's default tensor.
        const float inertia = 2.0f * side * side * m_mass / 3.0f;
        m_rigidBody->SetInertiaTensor(Vec3(inertia, inertia, inertia));
    }
    m_rigidBody->SetMass(m_mass);
    if (m_owner) {
        m_rigidBody->SetPos(m_owner->GetPosition());
        m_rigidBody->SetRotation(QuatNormalize(m_owner->GetRotation()));
    }
    // The null check keeps a repeated SetupBody from stacking a second controller on the same
    // body.
    if (m_controllerFlag && !m_controller)
        m_controller = m_rigidBody->AddController(this, 1);
    m_rigidBody->UpdateBoundingInfo();
}

void CPPhysicData::SetPosition(const Vec3& position)
{
    if (m_animatedBody)
        m_animatedBody->SetPos(position);
    else if (m_rigidBody)
        m_rigidBody->SetPos(position);
}

void CPPhysicData::SetRotation(const Quat& rotation)
{
    if (m_animatedBody)
        m_animatedBody->SetRotation(rotation);
    else if (m_rigidBody)
        m_rigidBody->SetRotation(rotation);
}

void CPPhysicData::ApplyImpulse(const Vec3* point, const Vec3* impulse)
{
    if (m_rigidBody)
        m_rigidBody->ApplyImpulse(*impulse, *point);
}

IPPhysicData* CPPhysicData::CreateCopy(CPGameObject* owner) const
{
    // The copy gets shape, size, mass and geometry records but no body, so it needs an Activate of
    // its own.
    auto* copy = new CPPhysicData(owner);
    copy->m_shape = m_shape;
    copy->m_boxSize = m_boxSize;
    copy->m_mass = m_mass;
    copy->m_geometries = m_geometries;
    for (SPPhysicGeometry& record : copy->m_geometries)
        record.geometry = nullptr;
    return copy;
}

void CPPhysicData::SetVelocityOverride(bool on, const Vec3& angularMomentum, const Vec3& velocity)
{
    m_velocityOverride = on;
    m_heldAngularMomentum = angularMomentum;
    m_heldVelocity = velocity;
}

void CPPhysicData::OnControllerStep(PhysController* /*controller*/, float /*step*/)
{
    // While the override is on, every step overwrites the body's momentum and velocity with the
    // held values, so each step restarts from them.
    if (!m_velocityOverride || !m_rigidBody)
        return;
    m_rigidBody->SetAngularMomentum(m_heldAngularMomentum);
    m_rigidBody->SetVelocity(m_heldVelocity);
}
