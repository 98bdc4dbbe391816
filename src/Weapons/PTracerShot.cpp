/*
 * Builds, copies and flies a tracer beam. Init reads the push factor and the beam's look, Clone
 * gives each copy its own render object, and Launch starts the beam at the muzzle. Each flying
 * update casts a ray from the launch point as long as this frame's step. A clear ray lets the beam
 * fly on; a hit stops the head there, pushes and damages what it struck, starts the fade and
 * spawns the impact.
 */
#include "Weapons/PTracerShot.h"

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/WeaponsServices.h"

bool CPTracerShot::Init(const std::vector<std::string>& groups)
{
    m_impulseFactor = GroupFloat(groups, 8);
    InitBeam(groups, *GetRenderObject());
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPTracerShot::Clone()
{
    CPTracerShot* clone = new CPTracerShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    // The clone draws its own copy of the quad through the render object it was built with, so
    // that the copy is freed with the shot.
    CPSmartPointer<CPRenderObject> beam = clone->GetRenderObject();
    beam->CopyFrom(*GetRenderObject());
    beam->SetOwner(clone);
    clone->SetVisual(beam.Get());
    clone->SetVisualType(kVisualMesh);
    CopyBeamTo(*clone);
    clone->m_impulseFactor = m_impulseFactor;
    return held;
}

void CPTracerShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void* extra)
{
    CPShot::Launch(position, direction, damage, owner, extra);
    LaunchBeam(position, damage);
}

CPRenderObject* CPTracerShot::GetBeamObject() const { return GetRenderObject().Get(); }

bool CPTracerShot::UpdateFlying()
{
    IPWeaponsServices& services = Services();
    // At a speed of 300 and a 0.016 s frame, the ray spans 4.8 units.
    const float step = g_DeltaTime * m_speed;
    SPRayHit ray;
    ray.origin = m_launchPosition;
    ray.direction = m_launchDirection;
    ray.distance = step;
    Vec3 endPoint;
    if (!services.CrossRay(ray, endPoint, !m_playerShot))
        return FlyClear(step);

    const float d = ray.distance;
    CPGameObject* target = ray.hitObject.Get();
    // A factor of 0 skips the push altogether, even when the ray hit an object.
    if (target && m_impulseFactor != 0.0f)
        services.ApplyImpulse(target, endPoint, m_launchDirection * m_impulseFactor);
    // The fade runs over the length the beam had before this last step.
    const float fadeLength = GetHeadDistance() - GetTailDistance();
    RunHead(d);
    StartFading(fadeLength);
    const Vec3 normal(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c);
    // Only the x and y of the hit plane's normal give the damage direction, so that direction lies
    // level.
    if (target)
        services.DamageObject(target, endPoint, Vec3Normalize(Vec3(normal.x, normal.y, 0.0f)), m_beamDamage,
                              GetShooter(), false);
    SpawnImpact(normal);
    return true;
}
