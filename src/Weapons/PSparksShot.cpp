/*
 * Bursts a spray of particles from the launch point. Init reads the particle type, a count held to
 * 0..1024, start size, speed, the cone's angle in degrees, a fade flag and a lifetime. Launch
 * turns a cone about +Z onto the launch direction and asks the particle manager for one particle
 * per count, each with its own random velocity and lifetime.
 */
#include "Weapons/PSparksShot.h"

#include <cmath>

#include "Core/Geometry.h"
#include "Particles/PParticlesManager.h"
#include "Platform/System.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr float kRandScale = static_cast<float>(Platform::kRandMax);
constexpr int32_t kMaxSparks = 1024;
}

bool CPSparksShot::Init(const std::vector<std::string>& groups)
{
    m_particleType = Group(groups, 0);
    m_count = GroupCount(groups, 1, kMaxSparks);
    m_startSize = GroupFloat(groups, 2);
    m_speed = GroupFloat(groups, 3);
    m_coneAngle = GroupFloat(groups, 4);
    m_fade = GroupInt(groups, 5) != 0;
    m_lifetime = GroupFloat(groups, 6);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPSparksShot::Clone()
{
    CPSparksShot* clone = new CPSparksShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->m_particleType = m_particleType;
    clone->m_count = m_count;
    clone->m_startSize = m_startSize;
    clone->m_speed = m_speed;
    clone->m_coneAngle = m_coneAngle;
    clone->m_fade = m_fade;
    clone->m_lifetime = m_lifetime;
    return held;
}

// Draws, in this order, the lifetime factor, the azimuth, the elevation and the speed factor.
Vec3 CPSparksShot::RandomVelocity(const Mat4& turn, float& lifetime) const
{
    // VisualRand over its maximum is 0 to 1, so the lifetime is 1 to 1.4 times the base: a base of
    // 2 gives 2 to 2.8.
    lifetime = (1.0f + 0.4f * (static_cast<float>(Resources().VisualRand()) / kRandScale)) * m_lifetime;
    const float azimuth = static_cast<float>(Resources().VisualRand() % 360) * kDegreesToRadians;
    // The angle from the cone's axis runs from 0 to m_coneAngle degrees; 0 sends every spark
    // straight along the launch direction.
    const float elevation = static_cast<float>(Resources().VisualRand()) / kRandScale * m_coneAngle * kDegreesToRadians;
    const float speed = (1.0f + 0.4f * static_cast<float>(Resources().VisualRand()) / kRandScale) * m_speed;
    // Spherical coordinates about +Z, so the vector's length is the drawn speed.
    const Vec3 v(speed * std::sin(elevation) * std::cos(azimuth), speed * std::sin(elevation) * std::sin(azimuth),
                 speed * std::cos(elevation));
    return Vec3TransformCoord(v, turn);
}

void CPSparksShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    CPShot::Launch(position, direction, damage, owner, nullptr);
    // The unit length makes d.z the cosine of the angle from +Z, as SafeAcos needs.
    m_launchDirection = Vec3Normalize(m_launchDirection);
    const Vec3& d = m_launchDirection;
    // Turns the cone around +Z onto the launch direction.
    const Mat4 turn = MatRotationAxis(Vec3(-d.y, d.x, 0.0f), SafeAcos(d.z));
    for (int32_t i = 0; i < m_count; ++i) {
        SPParticleSpawn request;
        request.name = m_particleType;
        request.position = position;
        request.acceleration = Vec3(0.0f, 0.0f, -9.0f);
        request.params[0] = m_startSize;
        request.params[1] = 0.0f;
        request.flag1 = m_fade;
        request.flag2 = false;
        // The drawn lifetime is written straight into params[2].
        request.velocity = RandomVelocity(turn, request.params[2]);
        Resources().AddParticleSystem(request);
    }
}
