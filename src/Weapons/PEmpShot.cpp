/*
 * Loads an area blast from text groups; on launch it damages everything inside its radius at once,
 * then lives as a point light and a one-shot animation until its lifetime runs out. Init reads the
 * parameters and Clone copies them into a fresh shot. Launch resets the timer and deals the damage
 * through DamageObjectsAround. Update queues the light each frame and ends the shot by returning
 * false.
 */
#include "Weapons/PEmpShot.h"

#include <cstdlib>

#include "Core/FrameGlobals.h"
#include "Core/PTokenizer.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr int32_t kShotLayerBase = 20;
// Each colour field is multiplied by this, so a field of 0.05 gives a channel of 1.0.
constexpr float kColourScale = 20.0f;
// Launch sets the light's range to this times the radius, so a radius of 2 gives a range of 60.
constexpr float kRangePerRadius = 30.0f;
}

CPEmpShot::CPEmpShot(const std::string& prototypeName) : CPShot(prototypeName)
{
    // Drawn as a moving object.
    SetStatic(false);
}

bool CPEmpShot::Init(const std::vector<std::string>& groups)
{
    // Groups are 0 the model name without extension, 1 the damage factor, 2 the comma-separated
    // colour, 3 the radius and 4 the lifetime in seconds; CPShot::Init then sees the same groups.
    CopyModel(*this, Group(groups, 0) + ".rdf", kShotLayerBase);
    // The copy takes the model's static flag; the blast must still be drawn as a moving object.
    SetStatic(false);
    m_damageFactor = GroupFloat(groups, 1);
    CPTokenizer fields(Group(groups, 2), ",", true);
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    for (float& channel : rgb) {
        std::string field;
        fields.GetNextToken(field);
        channel = kColourScale * std::strtof(field.c_str(), nullptr);
    }
    const Platform::GfxColor colour{rgb[0], rgb[1], rgb[2], 1.0f};
    m_light.type = Platform::GfxLightType::Point;
    m_light.diffuse = colour;
    m_light.specular = colour;
    m_light.ambient = Platform::GfxColor{};
    m_light.attenuation0 = 0.0f;
    m_light.attenuation1 = 0.5f;
    m_light.attenuation2 = 0.0f;
    m_radius = GroupFloat(groups, 3);
    m_lifetime = GroupFloat(groups, 4);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPEmpShot::Clone()
{
    CPEmpShot* clone = new CPEmpShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_damageFactor = m_damageFactor;
    clone->m_light = m_light;
    clone->m_radius = m_radius;
    clone->m_lifetime = m_lifetime;
    return held;
}

void CPEmpShot::Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>&,
                       void*)
{
    // Zeroing the timer lets a cloned shot run its full lifetime again.
    m_timer = 0.0f;
    SetPositionRecursive(position);
    UpdateMatrices();
    m_light.range = kRangePerRadius * m_radius;
    // The given owner is not passed on; the base launch gets an empty one.
    CPShot::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
    DamageObjectsAround(position);
    m_light.position = position + direction * 0.5f;
    SPAnimationRequest request;
    request.name = "exp";
    request.speed = 1.5f;
    request.loopCount = 1;
    SetAnimation(request, true);
}

// Each object takes damage in proportion to how far inside the radius it stands, pushed
// horizontally towards the centre.
void CPEmpShot::DamageObjectsAround(const Vec3& centre) const
{
    const std::vector<CPSmartPointer<CPGameObject>> objects = Services().GetObjectsInSphere(centre, m_radius);
    for (const CPSmartPointer<CPGameObject>& object : objects) {
        if (!object.IsValid())
            continue;
        const Vec3 d = object->GetPosition() - centre;
        Vec3 h = Vec3Normalize(d);
        h.z = 0.0f;
        h = Vec3Normalize(h);
        // Damage falls linearly to zero at the edge: radius 5, factor 4 and distance 2 give (5 −
        // 2) × 4 = 12, and the clamp keeps it from going negative.
        float amount = (m_radius - Vec3Length(d)) * m_damageFactor;
        if (amount < 0.0f)
            amount = 0.0f;
        object->ApplyDamage(object->GetPosition(), h * -1.0f, amount, false, false);
    }
}

bool CPEmpShot::Update()
{
    Resources().QueueLight(m_light);
    m_timer += g_DeltaTime;
    // The light is queued even on the frame that ends the shot; with a zero lifetime, the first
    // Update with a positive delta ends it.
    return m_timer <= m_lifetime;
}
