#include "Weapons/PGaussShot.h"

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/WeaponsServices.h"

namespace {
// Puts the next query just behind the struck face.
constexpr float kPastFace = 0.01f;
}

CPGaussShot::~CPGaussShot() { ReleaseBeam(); }

void CPGaussShot::ReleaseBeam()
{
    if (!m_beam)
        return;
    if (GetVisual() == m_beam)
        SetVisual(nullptr);
    delete m_beam;
    m_beam = nullptr;
}

bool CPGaussShot::Init(const std::vector<std::string>& groups)
{
    ReleaseBeam();
    m_beam = new CPRenderObject(this);
    InitBeam(groups, *m_beam);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPGaussShot::Clone()
{
    CPGaussShot* clone = new CPGaussShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_beam = dynamic_cast<CPRenderObject*>(clone->GetVisual().Get());
    CopyBeamTo(*clone);
    return held;
}

void CPGaussShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                         const CPSmartPointer<CPGameObject>& owner, void*)
{
    CPShot::Launch(position, direction, damage, owner, nullptr);
    LaunchBeam(position, damage);
}

bool CPGaussShot::UpdateFlying()
{
    const float step = g_DeltaTime * m_speed;
    SPRayHit ray;
    ray.origin = m_launchPosition;
    ray.direction = m_launchDirection;
    ray.distance = step;
    // A player's beam never meets the player vehicle; an enemy's can.
    Vec3 end;
    if (!Services().CrossRay(ray, end, !m_playerShot))
        return FlyClear(step);
    const float d = ray.distance;
    const Vec3 hitPoint = m_launchPosition + m_launchDirection * d;
    RunHead(d, kPastFace);
    const Vec3 normal(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c);
    const Vec3 push = Vec3Normalize(Vec3(normal.x, normal.y, 0.0f));
    Services().DamageObject(ray.hitObject.Get(), hitPoint, push, m_beamDamage, GetShooter(), false);
    SpawnImpact(normal);
    return true;
}
