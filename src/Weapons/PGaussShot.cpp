#include "Weapons/PGaussShot.h"

#include "Core/FrameGlobals.h"
#include "Render/PRenderObject.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr float kTailRate = 0.05f;
constexpr float kRunLength = 150.0f;
// Puts the next query just behind the struck face.
constexpr float kPastFace = 0.01f;
constexpr uint32_t kOpaqueWhite = 0xffffffffu;

SPVertex Corner(float u, float v)
{
    SPVertex vertex{};
    vertex.diffuse = kOpaqueWhite;
    vertex.u = u;
    vertex.v = v;
    return vertex;
}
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
    m_playerShot = Group(groups, 0) != "enemy";
    m_speed = GroupFloat(groups, 1);
    m_beamDamage = GroupFloat(groups, 2);
    m_halfWidth = GroupFloat(groups, 3);
    m_textureName = Group(groups, 4);
    m_effectName = Group(groups, 5);
    m_materialKind = GroupInt(groups, 6);
    m_impactName = Group(groups, 7);

    ReleaseBeam();
    m_beam = new CPRenderObject(this);
    SetVisual(m_beam);
    SetVisualType(kVisualMesh);
    m_beam->SetMaterial(Resources().GetMaterial(m_materialKind, m_effectName, {m_textureName}));
    m_beam->SetGeometry({Corner(0.0f, 0.0f), Corner(1.0f, 0.0f), Corner(1.0f, 1.0f), Corner(0.0f, 1.0f)},
                        {0, 1, 2, 0, 2, 3});
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPGaussShot::Clone()
{
    CPGaussShot* clone = new CPGaussShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_beam = dynamic_cast<CPRenderObject*>(clone->GetVisual().Get());
    clone->m_speed = m_speed;
    clone->m_beamDamage = m_beamDamage;
    clone->m_impactName = m_impactName;
    clone->m_playerShot = m_playerShot;
    clone->m_halfWidth = m_halfWidth;
    return held;
}

void CPGaussShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                         const CPSmartPointer<CPGameObject>& owner, void*)
{
    m_headDistance = 0.0f;
    m_tailDistance = 0.0f;
    CPShot::Launch(position, direction, damage, owner, nullptr);
    m_tailPoint = position;
    m_state = kGrowing;
    // A negative override keeps the last damage: the prototype's, or a pooled shot's last override.
    if (damage >= 0.0f)
        m_beamDamage = damage;
    if (m_beam && m_beam->GetWorldVertices().size() == 4) {
        std::vector<SPVertex> vertices = m_beam->GetWorldVertices();
        vertices[1].u = 1.0f;
        vertices[2].u = 1.0f;
        m_beam->SetGeometry(std::move(vertices), m_beam->GetIndices());
    }
}

bool CPGaussShot::Update()
{
    if (m_state == kGrowing)
        return UpdateGrowing();
    if (m_state == kFading)
        return UpdateFading();
    return true;
}

bool CPGaussShot::UpdateGrowing()
{
    const float step = g_DeltaTime * m_speed;
    const Vec3& direction = m_launchDirection;
    SPRayHit ray;
    ray.origin = m_launchPosition;
    ray.direction = direction;
    ray.distance = step;
    // A player's beam never meets the player vehicle; an enemy's can.
    Vec3 end;
    if (!Services().CrossRay(ray, end, !m_playerShot)) {
        m_headDistance += step;
        m_tailDistance += kTailRate * step;
        m_launchPosition = m_launchPosition + direction * step;
        m_tailPoint = m_tailPoint + direction * (kTailRate * step);
        RebuildRibbon(nullptr);
        if (m_headDistance > kRunLength) {
            m_state = kFading;
            m_fadeLength = m_headDistance - m_tailDistance;
            SpawnImpact(Vec3(0.0f, 0.0f, 1.0f));
        }
        return true;
    }
    const float d = ray.distance;
    const Vec3 hitPoint = m_launchPosition + direction * d;
    m_headDistance += d;
    m_tailDistance += kTailRate * d;
    m_launchPosition = m_launchPosition + direction * (d + kPastFace);
    m_tailPoint = m_tailPoint + direction * (kTailRate * d);
    RebuildRibbon(nullptr);
    const Vec3 normal(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c);
    const Vec3 push = Vec3Normalize(Vec3(normal.x, normal.y, 0.0f));
    Services().DamageObject(ray.hitObject.Get(), hitPoint, push, m_beamDamage);
    SpawnImpact(normal);
    return true;
}

bool CPGaussShot::UpdateFading()
{
    const float g = g_DeltaTime * m_speed * kTailRate;
    m_tailDistance += g;
    const float ratio = (m_headDistance - m_tailDistance) / m_fadeLength;
    bool alive = true;
    if (m_tailDistance >= m_headDistance) {
        m_tailDistance = m_headDistance;
        alive = false;
    }
    m_tailPoint = m_tailPoint + m_launchDirection * g;
    RebuildRibbon(&ratio);
    return alive;
}

void CPGaussShot::RebuildRibbon(const float* headU)
{
    if (m_beam)
        PlaceRibbon(*m_beam, m_tailPoint, m_launchPosition, m_halfWidth, headU);
}

void CPGaussShot::SpawnImpact(const Vec3& direction) const
{
    SpawnShotAt(m_impactName, m_launchPosition, direction);
}
