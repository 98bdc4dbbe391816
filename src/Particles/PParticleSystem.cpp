/*
 * Emits particles on behalf of a parent object. The constructor copies the named descriptors from
 * the particles manager. Update splits each frame's time into fixed intervals and runs one burst
 * per interval. Each burst damages the parent's root and hands the manager one chain of spawn
 * requests built from the descriptors. The elapsed time and the lifetime drive both the self-stop
 * and a one-time switch to the fire material at half the lifetime, and Start resets both clocks.
 */
#include "Particles/PParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Platform/System.h"

namespace {


// Scales VisualRand by 1/32767, so a draw of 32767 gives 1 and a draw of 0 gives 0.
float Unit() { return static_cast<float>(Platform::VisualRand()) * (1.0f / 32767.0f); }

} // namespace

CPParticleSystem::CPParticleSystem(CPGameObject* parent, const std::vector<std::string>& names)
    : m_names(names), m_parent(parent)
{
    // Without a manager no descriptor is copied, so the emitter keeps its names but its bursts
    // spawn nothing.
    CPParticlesManager* manager = GetParticlesManager();
    for (const std::string& name : names) {
        if (!manager)
            break;
        // Unknown names are skipped, so m_descriptors can be shorter than m_names, and index 0 is
        // the first name that was found.
        if (std::optional<SPParticleSystemDesc> descriptor = manager->FindDescriptor(name))
            m_descriptors.push_back(*descriptor);
    }
}

CPParticleSystem::~CPParticleSystem() = default;

bool CPParticleSystem::Start()
{
    m_accumulator = 0.0f;
    m_elapsed = 0.0f;
    return IPTask::Start();
}

void CPParticleSystem::Clone(CPSmartPointer<IPTask>& out) const
{
    // The copied descriptors overwrite whatever the constructor looked up, so the clone keeps the
    // source's exact set. Its clocks start at their zero defaults.
    auto* copy = new CPParticleSystem(m_parent, m_names);
    copy->m_descriptors = m_descriptors;
    copy->m_interval = m_interval;
    copy->m_lifetime = m_lifetime;
    copy->m_damage = m_damage;
    out = copy;
}

void CPParticleSystem::RunBurst()
{
    if (m_parent) {
        CPSmartPointer<CPGameObject> root = m_parent->GetRoot();
        if (root.IsValid())
            root->ApplyDamage(Vec3(), Vec3(), m_damage, false, false);
    }
    SpawnBurst();
    // A lifetime of zero or less, such as the default -1, never stops the emitter.
    if (m_lifetime > 0.0f && m_elapsed > m_lifetime)
        Stop();
}

void CPParticleSystem::Update()
{
    const float dt = g_DeltaTime;
    const float startElapsed = m_elapsed;
    m_accumulator += dt;
    // Records whether this frame began before the half-lifetime mark. With a negative lifetime
    // this is false for any elapsed time of zero or more, so such emitters never switch material.
    const bool halfAhead = m_lifetime * 0.5f > m_elapsed;
    if (m_interval > 0.0f) {
        // The strict comparison leaves an exact interval for the next frame. Example: interval 0.1
        // and accumulator 0.25 give two bursts and carry 0.05 forward.
        while (m_accumulator > m_interval) {
            m_accumulator -= m_interval;
            m_elapsed += m_interval;
            RunBurst();
        }
    } else if (m_accumulator > 0.0f) {
        // Without a positive interval the loop would never end: one burst takes the whole frame.
        m_elapsed += m_accumulator;
        m_accumulator = 0.0f;
        RunBurst();
    }
    // This fires only on the frame that crosses half the lifetime. Example: lifetime 2, with
    // elapsed going from 0.95 to 1.05.
    if (halfAhead && !(m_lifetime * 0.5f > m_elapsed) && m_parent) {
        CPSmartPointer<CPGameObject> root = m_parent->GetRoot();
        if (root.IsValid())
            root->ApplyFireMaterial();
    }
    // Resets elapsed to the frame's start plus the whole frame, dropping the per-interval
    // increments. Those increments only feed RunBurst's lifetime check and the half-life test
    // above.
    m_elapsed = startElapsed + dt;
}

void CPParticleSystem::SpawnBurst()
{
    std::unique_ptr<SPParticleSpawn> head;
    SPParticleSpawn* tail = nullptr;
    for (size_t i = 0; i < m_descriptors.size(); ++i) {
        // Only the first request gets the emitter's world position and the parent as carrier. The
        // later ones keep plain offsets because they are chained behind it.
        auto request = std::make_unique<SPParticleSpawn>(SpawnParticle(m_descriptors[i], i == 0));
        SPParticleSpawn* link = request.get();
        if (!head)
            head = std::move(request);
        else
            tail->next = std::move(request);
        tail = link;
    }
    if (!head)
        return;
    // The manager gets only the head by reference. The whole chain is destroyed when this function
    // returns.
    if (CPParticlesManager* manager = GetParticlesManager())
        manager->AddParticleSystem(*head);
}

SPParticleSpawn CPParticleSystem::SpawnParticle(const SPParticleSystemDesc& d, bool first) const
{
    SPParticleSpawn request;
    Vec3 offset;
    // Each axis offset is uniform in [-spread, spread]. Example: spread.x 2 with a unit draw of
    // 0.75 gives 1.
    offset.x = (2.0f * Unit() - 1.0f) * d.spread.x;
    offset.y = (2.0f * Unit() - 1.0f) * d.spread.y;
    offset.z = (2.0f * Unit() - 1.0f) * d.spread.z;
    // Without a parent, the identity matrix leaves the position as the raw offset and the velocity
    // unturned.
    const Mat4 world = m_parent ? m_parent->GetWorldMatrix() : MatIdentity();
    if (first) {
        // Row 3 of the world matrix holds its translation.
        offset = offset + Vec3(world.m[3][0], world.m[3][1], world.m[3][2]);
        // Born off what the emitter is on (a piece of debris, a burning car), which may move.
        request.carrier = m_parent ? m_parent->GetId() : 0;
    }
    request.position = offset;

    // The azimuth is a whole number of degrees, from 0 to 359.
    const float azimuth = static_cast<float>(Platform::VisualRand() % 360) * kDegreesToRadians;
    // A cone narrower than 2 degrees has no range to draw from: it emits along its axis.
    const int32_t halfCone = d.coneAngle / 2;
    // Example: coneAngle 30 gives halfCone 15, so the polar angle is a whole number of degrees
    // from 0 to 14.
    const float cone = halfCone != 0 ? static_cast<float>(Platform::VisualRand() % halfCone) * kDegreesToRadians : 0.0f;
    const Vec3 local(d.speed * std::sin(cone) * std::cos(azimuth), d.speed * std::sin(cone) * std::sin(azimuth),
                     d.speed * std::cos(cone));
    // Turns the cone's z axis toward the direction by acos(direction.z), about the axis (-y, x, 0)
    // of that direction. The clamp keeps acos defined when the length rounds past 1.
    const Mat4 turn = MatRotationAxis(Vec3(-d.direction.y, d.direction.x, 0.0f),
                                      std::acos(std::clamp(d.direction.z, -1.0f, 1.0f)));
    // The world matrix then turns the velocity without translating it.
    request.velocity = Vec3TransformNormal(Vec3TransformNormal(local, turn), world);

    request.name = d.typeName;
    request.acceleration = d.acceleration;
    // The params order matches SPParticleSpawn: start size, growth and lifetime.
    request.params[0] = d.startSize;
    request.params[1] = d.sizeGrowth;
    request.params[2] = d.lifetime;
    request.flag1 = d.fade;
    return request;
}
