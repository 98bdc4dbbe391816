#include "Weapons/PTracerShot.h"

#include <cmath>

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

bool CPTracerShot::Init(const std::vector<std::string>& groups)
{
    m_playerShot = Group(groups, 0) != "enemy";
    m_speed = GroupFloat(groups, 1);
    m_damage = GroupFloat(groups, 2);
    m_halfWidth = GroupFloat(groups, 3);
    m_textureName = Group(groups, 4);
    m_effectName = Group(groups, 5);
    m_materialKind = GroupInt(groups, 6);
    m_impactName = Group(groups, 7);
    m_impulseFactor = GroupFloat(groups, 8);

    CPSmartPointer<CPRenderObject> beam = GetRenderObject();
    SetVisual(beam.Get());
    SetVisualType(kVisualMesh);
    beam->SetMaterial(Resources().GetMaterial(m_materialKind, m_effectName, {m_textureName}));
    std::vector<SPVertex> vertices(4);
    const float uv[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i] = SPVertex{};
        vertices[i].diffuse = 0xFFFFFFFFu;
        vertices[i].u = uv[i][0];
        vertices[i].v = uv[i][1];
    }
    beam->SetGeometry(std::move(vertices), {0, 1, 2, 0, 2, 3});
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
    clone->m_speed = m_speed;
    clone->m_damage = m_damage;
    clone->m_impactName = m_impactName;
    clone->m_playerShot = m_playerShot;
    clone->m_halfWidth = m_halfWidth;
    clone->m_impulseFactor = m_impulseFactor;
    return held;
}

void CPTracerShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void* extra)
{
    m_headDistance = 0.0f;
    m_tailDistance = 0.0f;
    CPShot::Launch(position, direction, damage, owner, extra);
    m_tailPoint = position;
    m_state = kFlying;
    if (damage >= 0.0f)
        m_damage = damage;
    // A pooled shot starts again with the whole texture.
    CPSmartPointer<CPRenderObject> beam = GetRenderObject();
    std::vector<SPVertex> vertices = beam->GetWorldVertices();
    if (vertices.size() == 4) {
        vertices[1].u = 1.0f;
        vertices[2].u = 1.0f;
        beam->SetGeometry(std::move(vertices), beam->GetIndices());
    }
}

bool CPTracerShot::Update()
{
    if (m_state == kFlying)
        return UpdateFlying();
    if (m_state == kFading)
        return UpdateFading();
    return true;
}

bool CPTracerShot::UpdateFlying()
{
    IPWeaponsServices& services = Services();
    const float step = g_DeltaTime * m_speed;
    SPRayHit ray;
    ray.origin = m_launchPosition;
    ray.direction = m_launchDirection;
    ray.distance = step;
    Vec3 endPoint;
    const bool hit = services.CrossRay(ray, endPoint, !m_playerShot);
    if (!hit) {
        m_headDistance += step;
        m_tailDistance += kTailFactor * step;
        m_launchPosition = m_launchPosition + m_launchDirection * step;
        m_tailPoint = m_tailPoint + m_launchDirection * (kTailFactor * step);
        RebuildRibbon();
        if (m_headDistance > kRange) {
            m_state = kFading;
            m_fadeLength = m_headDistance - m_tailDistance;
            SpawnImpact(Vec3(0.0f, 0.0f, 1.0f));
        }
        return true;
    }

    const float d = ray.distance;
    CPGameObject* target = ray.hitObject.Get();
    if (target && m_impulseFactor != 0.0f)
        services.ApplyImpulse(target, endPoint, m_launchDirection * m_impulseFactor);
    m_fadeLength = m_headDistance - m_tailDistance;
    m_headDistance += d;
    m_tailDistance += kTailFactor * d;
    m_launchPosition = m_launchPosition + m_launchDirection * d;
    m_tailPoint = m_tailPoint + m_launchDirection * (kTailFactor * d);
    RebuildRibbon();
    m_state = kFading;
    const Vec3 normal(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c);
    if (target)
        services.DamageObject(target, endPoint, Vec3Normalize(Vec3(normal.x, normal.y, 0.0f)), m_damage);
    SpawnImpact(normal);
    return true;
}

bool CPTracerShot::UpdateFading()
{
    const float g = g_DeltaTime * m_speed * kTailFactor;
    m_tailDistance += g;
    // A strike on the first frame leaves nothing to fade over: the head's texture is gone.
    float ratio = m_fadeLength > 0.0f ? (m_headDistance - m_tailDistance) / m_fadeLength : 0.0f;
    if (!std::isfinite(ratio))
        ratio = 0.0f;
    bool alive = true;
    if (m_tailDistance >= m_headDistance) {
        m_tailDistance = m_headDistance;
        alive = false;
    }
    m_tailPoint = m_tailPoint + m_launchDirection * g;
    RebuildRibbon(&ratio);
    return alive;
}

void CPTracerShot::RebuildRibbon(const float* u)
{
    CPSmartPointer<CPRenderObject> beam = GetRenderObject();
    if (beam.IsValid())
        PlaceRibbon(*beam, m_tailPoint, m_launchPosition, m_halfWidth, u);
}

void CPTracerShot::SpawnImpact(const Vec3& direction) const
{
    SpawnShotAt(m_impactName, m_launchPosition, direction);
}
