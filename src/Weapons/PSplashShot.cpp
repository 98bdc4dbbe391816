#include "Weapons/PSplashShot.h"

#include "Particles/PParticlesManager.h"
#include "Platform/System.h"
#include "Weapons/WeaponsResources.h"

namespace {
constexpr float kRandScale = 1.0f / 32767.0f;
constexpr int32_t kMaxTrails = 64;
// A trail is at most 5 units long; a tiny largest size would lay marks without end.
constexpr int32_t kMaxTrailMarks = 256;

float Unit() { return static_cast<float>(CPShot::Resources().VisualRand()) * kRandScale; }
}

bool CPSplashShot::Init(const std::vector<std::string>& groups)
{
    m_markType = Group(groups, 0);
    m_secondName = Group(groups, 1);
    m_trailCount = GroupCount(groups, 2, kMaxTrails);
    m_smallestSize = GroupFloat(groups, 3);
    m_largestSize = GroupFloat(groups, 4);
    m_spread = GroupFloat(groups, 5);
    return true;
}

CPSmartPointer<CPShot> CPSplashShot::Clone()
{
    CPSplashShot* clone = new CPSplashShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->m_markType = m_markType;
    clone->m_secondName = m_secondName;
    clone->m_trailCount = m_trailCount;
    clone->m_smallestSize = m_smallestSize;
    clone->m_largestSize = m_largestSize;
    clone->m_spread = m_spread;
    return held;
}

void CPSplashShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    CPShot::Launch(position, direction, damage, owner, nullptr);
    const Vec3 n = Vec3Normalize(direction);
    for (int32_t i = 0; i < m_trailCount; ++i)
        LayTrail(position, n);
}

// Random numbers are drawn in a fixed order: lifetime, start size, turn, length, then per mark
// the step, the x rotation and the z rotation.
void CPSplashShot::LayTrail(const Vec3& position, const Vec3& n) const
{
    SPParticleSpawn request;
    request.name = m_markType;
    request.position = position;
    request.acceleration = Vec3(0.0f, 0.0f, -9.0f);
    request.params[2] = 20.0f + 5.0f * Unit();
    request.flag1 = true;
    const float s0 = m_smallestSize + Unit() * (m_largestSize - m_smallestSize);
    const float turn = (Unit() * m_spread - 0.5f * m_spread) * kDegreesToRadians;
    const Vec3 t = Vec3TransformCoord(n, MatRotationZ(turn));
    const float length = 5.0f * Unit();
    float walked = 0.0f;
    for (int32_t marks = 0; length > 0.0f && walked < length && marks < kMaxTrailMarks; ++marks) {
        const float step = Unit() * m_largestSize;
        // A zero step would never reach the end of the trail.
        if (step <= 0.0f)
            break;
        request.position = request.position + t * step;
        const float turnX = static_cast<float>(Resources().VisualRand() % 4);
        const float turnZ = Unit() * 2.0f * kPi;
        request.velocity = Vec3(turnX, 0.0f, turnZ);
        request.params[0] = (length - walked) * s0 / length;
        Resources().AddParticleSystem(request);
        walked += step;
    }
}
