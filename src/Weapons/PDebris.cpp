/*
 * Debris pieces share their launch and expiry code in CPDebris. CPGib and CPGib1 each read their
 * own config groups, clone themselves and run their own Update. Launch places the piece at the
 * kind's StartPoint, activates it, enables its physics, runs the OnLaunch hook and then applies an
 * impulse. Each Update ages the piece and queues it for rendering until its age passes its
 * lifetime, and then Expire removes it. CPGib1 also drops a ground mark every m_markInterval
 * seconds.
 */
#include "Weapons/PDebris.h"

#include "Core/FrameGlobals.h"
#include "Core/PTokenizer.h"
#include "Particles/PParticlesManager.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {

constexpr int32_t kActivePriority = 20;
// Clear of the ground when a piece would start below it.
constexpr float kGroundClearance = 0.01f;
constexpr float kJitter = 0.1f;
// This scale maps a random value of 32767 to 1.0.
constexpr float kRandScale = 1.0f / 32767.0f;

} // namespace

void CPDebris::LoadModel(const std::string& name)
{
    CopyModel(*this, name, kModelLayerBase);
}

void CPDebris::CopyInto(CPDebris& clone)
{
    CopyTo(CPSmartPointer<CPShot>(&clone));
    clone.CopyFrom(CPSmartPointer<CPGameObject>(this));
    // Each clone is registered as a rigid particle at the moment it is copied.
    Services().SetRigidParticle(&clone);
    clone.m_lifetime = m_lifetime;
}

void CPDebris::Launch(const Vec3& position, const Vec3& direction, float damage,
                      const CPSmartPointer<CPGameObject>& owner, void*)
{
    m_age = 0.0f;
    CPShot::Launch(position, direction, damage, owner, nullptr);
    SetPositionRecursive(StartPoint(position));
    UpdateMatrices();
    Activate(kActivePriority);
    IPWeaponsServices& services = Services();
    services.EnablePhysics(this);
    OnLaunch();
    // Pushed a little off its centre, so that the piece spins; the point is taken from where it
    // was launched, not from a lifted start.
    float jitter[3];
    for (float& j : jitter)
        j = static_cast<float>(Resources().Rand()) * kRandScale * (2.0f * kJitter) - kJitter;
    services.ApplyImpulse(this, position + Vec3(jitter[0], jitter[1], jitter[2]), direction);
}

bool CPDebris::Expire()
{
    // The piece leaves the kernel first and the physics simulation after.
    Deactivate();
    Services().DisablePhysics(this);
    return false;
}

bool CPGib::Init(const std::vector<std::string>& groups)
{
    m_emitterInterval = GroupFloat(groups, 1);
    for (const std::string& name : SplitTokens(Group(groups, 2), ",", true))
        m_emitterNames.push_back(name);
    LoadModel(Group(groups, 0));
    m_lifetime = GroupFloat(groups, 3);
    // The emitter is added as a child only when the resources could make it, so a gib without one
    // flies without particles.
    CPSmartPointer<CPGameObject> emitter = Resources().CreateParticleSystemObject(m_emitterNames, m_emitterInterval);
    if (emitter.IsValid())
        AddChild(emitter);
    return true;
}

CPSmartPointer<CPShot> CPGib::Clone()
{
    CPGib* clone = new CPGib(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyInto(*clone);
    clone->m_emitterNames = m_emitterNames;
    clone->m_emitterInterval = m_emitterInterval;
    return held;
}

bool CPGib::Update()
{
    // The age is tested before it grows, so a piece expires on the first frame that starts past
    // its lifetime.
    if (m_age > m_lifetime)
        return Expire();
    m_age += g_DeltaTime;
    Resources().AddToRenderBlock(CPSmartPointer<CPGameObject>(this));
    return true;
}

bool CPGib1::Init(const std::vector<std::string>& groups)
{
    LoadModel(Group(groups, 0));
    m_spareValue = GroupFloat(groups, 1);
    m_markType = Group(groups, 2);
    m_markSize = GroupFloat(groups, 3);
    m_markLife = GroupFloat(groups, 4);
    m_markInterval = GroupFloat(groups, 5);
    m_markVariants = GroupInt(groups, 6);
    m_lifetime = GroupFloat(groups, 7);
    return true;
}

CPSmartPointer<CPShot> CPGib1::Clone()
{
    CPGib1* clone = new CPGib1(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyInto(*clone);
    clone->m_spareValue = m_spareValue;
    clone->m_markLife = m_markLife;
    clone->m_markSize = m_markSize;
    clone->m_markInterval = m_markInterval;
    clone->m_markVariants = m_markVariants;
    clone->m_markType = m_markType;
    return held;
}

Vec3 CPGib1::StartPoint(const Vec3& position) const
{
    // With a half height of 0.5, a launch at z 0.2 starts at z 0.51, so the box clears the ground.
    const float halfHeight = GetBoundingBox().m_halfSize.z;
    Vec3 start = position;
    if (start.z < halfHeight)
        start.z = halfHeight + kGroundClearance;
    return start;
}

bool CPGib1::Update()
{
    if (m_age > m_lifetime)
        return Expire();
    m_age += g_DeltaTime;
    m_markTimer += g_DeltaTime;
    // The timer restarts at zero instead of keeping what is left over. An interval of 0 or less
    // drops a mark on every frame.
    if (m_markTimer >= m_markInterval) {
        m_markTimer = 0.0f;
        DropMark();
    }
    Resources().AddToRenderBlock(CPSmartPointer<CPGameObject>(this));
    return true;
}

void CPGib1::DropMark()
{
    SPParticleSpawn mark;
    mark.name = m_markType;
    mark.position = GetPosition();
    mark.velocity = Vec3(0.0f, 0.0f, 0.0f);
    mark.acceleration = Vec3(0.0f, 0.0f, 0.0f);
    mark.params[1] = 0.0f;
    // Life and size are each drawn between 1.0 and 1.2 times their configured values.
    mark.params[2] = m_markLife * (1.0f + 0.2f * static_cast<float>(Resources().VisualRand()) * kRandScale);
    mark.params[0] = m_markSize * (1.0f + 0.2f * static_cast<float>(Resources().VisualRand()) * kRandScale);
    mark.flag2 = false;
    // No marks in a pit.
    if (mark.position.z < 0.0f)
        return;
    mark.flag1 = true;
    // A line without a positive variant count has only the one, unturned mark; the number is
    // still drawn so that the random sequence does not depend on the line.
    const int drawn = Resources().VisualRand();
    const int variant = m_markVariants > 0 ? drawn % m_markVariants : 0;
    // The variant index travels in velocity.x and a turn angle of 0 to 2π travels in velocity.z.
    mark.velocity.x = static_cast<float>(variant);
    mark.velocity.z = static_cast<float>(Resources().VisualRand()) * kRandScale * kTwoPi;
    Resources().AddParticleSystem(mark);
}
