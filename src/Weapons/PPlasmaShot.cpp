/*
 * Drives two plasma weapons. CPPlasmaShot is a charge: sprite nodes scattered on a sphere around
 * the shot, pulled in toward its centre and faded in over the charge time while the whole cluster
 * rides on its owner's world matrix; when the charge time is reached it creates the follow-up shot
 * through the weapons system and ends. CPSPlasmaShot is a bolt: a camera-facing quad with a
 * point-light child, stepped along its heading by one ray query a frame. On a hit, the bolt pushes
 * a rigid body, damages the object and spawns its impact shot. Past its range, it spawns the
 * impact shot pointing up.
 */
#include "Weapons/PPlasmaShot.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/Saturate.h"
#include "Platform/System.h"
#include "Render/PLight.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "Weapons/PExplosion.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
// Divides VisualRand's result so Unit gives a fraction of the generator's maximum.
constexpr float kRandScale = static_cast<float>(Platform::kRandMax);
// Added, saturating, to the material kind in group 3.
constexpr int32_t kMaterialKindOffset = 20;
// Flight distance after which the bolt ends; it is checked after a step, so the bolt can end up to
// one step beyond it.
constexpr float kBoltRange = 150.0f;
constexpr float kBoltPush = 50.0f;
// Cap on the sprite count read from group 2.
constexpr int32_t kMaxSprites = 256;

float Unit() { return static_cast<float>(CPShot::Resources().VisualRand()) / kRandScale; }

// Rotates (0, 0, radius) by three random angles, each below two pi, so the point always lies at
// the given distance from the origin; a radius of 0 gives the origin.
Vec3 RandomPointOnSphere(float radius)
{
    const float yaw = Unit() * kTwoPi;
    const float pitch = Unit() * kTwoPi;
    const float roll = Unit() * kTwoPi;
    return Vec3TransformCoord(Vec3(0.0f, 0.0f, radius), MatRotationYawPitchRoll(yaw, pitch, roll));
}

} // namespace

// The sprites are the visuals of child nodes; this only empties the shot's own list of them.
CPPlasmaShot::~CPPlasmaShot() { m_sprites.clear(); }

// The owner is held by id and looked up among live objects on each call, so an owner that has gone
// gives null, and Update then ends the charge; id 0 means no owner.
CPGameObject* CPPlasmaShot::GetOwner() const
{
    return m_ownerId != 0 ? dynamic_cast<CPGameObject*>(IPMMObject::FindLive(m_ownerId)) : nullptr;
}

// Group layout: 0 charge time, 1 sphere radius, 2 sprite count, 3 material kind, 4 texture, 5
// effect, 6 sprite size, 7 and 8 atlas columns and rows, 9 seconds per frame, 10 follow-up shot
// name.
bool CPPlasmaShot::Init(const std::vector<std::string>& groups)
{
    SetVisualType(kVisualNone);
    m_chargeTime = GroupFloat(groups, 0);
    m_radius = GroupFloat(groups, 1);
    m_spriteCount = GroupCount(groups, 2, kMaxSprites);
    const int32_t kind = SaturatingAdd(GroupInt(groups, 3), kMaterialKindOffset);
    const float size = GroupFloat(groups, 6);
    m_columns = GroupCount(groups, 7, kMaxAtlasEdge);
    m_rows = GroupCount(groups, 8, kMaxAtlasEdge);
    m_frameTime = GroupFloat(groups, 9);
    m_followUp = Group(groups, 10);
    m_frames = BuildAtlasCells(m_columns, m_rows);
    // ShowFrame checks frame numbers against this count.
    m_frameCount = static_cast<int32_t>(m_frames.size());

    // One material is shared by every sprite.
    CPSmartPointer<CPMaterial> material = Resources().GetMaterial(kind, Group(groups, 5), {Group(groups, 4)});
    for (int32_t i = 0; i < m_spriteCount; ++i) {
        CPGameObject* node = new CPGameObject("plazma");
        node->SetVisualType(kVisualSprite);
        CPSprite* sprite = new CPSprite(size);
        sprite->SetOwner(node);
        sprite->SetMaterial(material);
        node->SetVisual(sprite);
        node->SetPositionRecursive(RandomPointOnSphere(m_radius));
        AddChild(node);
        ShowFrame(*sprite, 0);
        m_sprites.push_back(sprite);
    }
    return CPShot::Init(groups);
}

// The children come over through CopyFrom; the sprite list is rebuilt from them in order, so
// sprite i stays the visual of child i, which Scatter and Update rely on. A child whose visual is
// not a sprite leaves a null entry, which both skip.
CPSmartPointer<CPShot> CPPlasmaShot::Clone()
{
    CPPlasmaShot* clone = new CPPlasmaShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_spriteCount = m_spriteCount;
    clone->m_chargeTime = m_chargeTime;
    clone->m_radius = m_radius;
    clone->m_columns = m_columns;
    clone->m_rows = m_rows;
    clone->m_frameTime = m_frameTime;
    clone->m_followUp = m_followUp;
    clone->m_frameCount = m_frameCount;
    clone->m_frames = m_frames;
    for (const auto& child : clone->GetChildren())
        clone->m_sprites.push_back(dynamic_cast<CPSprite*>(child->GetVisual().Get()));
    return held;
}

void CPPlasmaShot::ShowFrame(CPSprite& sprite, int32_t frame) const
{
    // An out-of-range frame, any frame at all when the atlas has no cells, leaves the sprite as it
    // was.
    if (frame < 0 || frame >= m_frameCount)
        return;
    const auto& cell = m_frames[static_cast<size_t>(frame)];
    sprite.SetTextureRect(cell[0], cell[1], cell[2], cell[3]);
}

void CPPlasmaShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    // Only the id is kept, and the base Launch is given no owner, so the charge never holds the
    // owner object itself.
    m_ownerId = owner.IsValid() ? owner->GetId() : 0;
    CPShot::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
    SetPositionRecursive(position);
    UpdateMatrices();
    m_elapsed = 0.0f;
    // Re-randomises every sprite's place and resets it to frame 0, so repeated launches of one
    // shot do not start from the last charge's collapsed positions.
    Scatter();
}

void CPPlasmaShot::Scatter()
{
    const auto& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->SetPositionRecursive(RandomPointOnSphere(m_radius));
        children[i]->UpdateMatrices();
        if (i < m_sprites.size() && m_sprites[i].IsValid())
            ShowFrame(*m_sprites[i], 0);
    }
}

bool CPPlasmaShot::Update()
{
    const CPGameObject* owner = GetOwner();
    if (owner == nullptr)
        return false;
    // Example: 0.1 s a frame, 0.35 s elapsed and 4 cells give frame 3; a zero frame time or an
    // empty atlas keeps frame 0.
    const int32_t frame =
        (m_frameCount > 0 && m_frameTime > 0.0f) ? static_cast<int32_t>(m_elapsed / m_frameTime) % m_frameCount : 0;
    // A charge time of 0 is already complete: the sprites stand opaque at the centre.
    const float k = m_chargeTime > 0.0f ? (m_chargeTime - m_elapsed) / m_chargeTime : 0.0f;
    // k runs from 1 down to 0 over the charge; each child keeps its direction from the centre
    // while its distance shrinks from the radius to 0.
    const float r = k * m_radius;
    const uint32_t fade = static_cast<uint32_t>(static_cast<int32_t>(255.0f * k)) & 0xffu;
    // Alpha is 255 minus 255k: at k = 0.25 the fade is 63 and the alpha 192, so the sprites go
    // from clear to opaque as they close in.
    const uint32_t colour = ((255u - fade) << 24) | 0x00ffffffu;
    const auto& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->SetPositionRecursive(Vec3Normalize(children[i]->GetPosition()) * r);
        if (i < m_sprites.size() && m_sprites[i].IsValid()) {
            ShowFrame(*m_sprites[i], frame);
            m_sprites[i]->SetColor(colour);
        }
    }
    // Set before UpdateMatrices so the cluster's world placement follows the owner's current
    // matrix.
    SetParentMatrix(owner->GetWorldMatrix());
    UpdateMatrices();
    // Elapsed is clamped to the charge time, so the frame drawn with k = 0 is followed by firing
    // on that same update.
    if (m_elapsed >= m_chargeTime) {
        Fire(*owner);
        return false;
    }
    m_elapsed = std::min(m_elapsed + g_DeltaTime, m_chargeTime);
    return true;
}

void CPPlasmaShot::Fire(const CPGameObject& owner)
{
    // The launch direction is taken as local to the owner and turned by its matrix, so the
    // follow-up leaves along the owner's current facing from the charge's world centre.
    const Vec3 direction = Vec3TransformNormal(m_launchDirection, owner.GetWorldMatrix());
    const Vec3 position = MatOrigin(GetWorldMatrix());
    // The charge ends here; it follows its owner no longer than that.
    m_ownerId = 0;
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(m_followUp, &position, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
}

CPSPlasmaShot::~CPSPlasmaShot()
{
    m_lightNode = nullptr;
}

bool CPSPlasmaShot::Init(const std::vector<std::string>& groups)
{
    // Any first group other than "enemy" makes a player shot.
    m_playerShot = Group(groups, 0) != "enemy";
    m_speed = GroupFloat(groups, 1);
    m_boltDamage = GroupFloat(groups, 2);
    m_halfSize = GroupFloat(groups, 3);
    m_texture = Group(groups, 4);
    m_effect = Group(groups, 5);
    m_materialKind = GroupInt(groups, 6);
    // Groups 7 to 9 are the light's RGB, 10 its range, 11 its linear attenuation, and 12 the
    // impact shot's name.
    m_impact = Group(groups, 12);

    // Clone finds this child again by its name.
    CPGameObject* node = new CPGameObject("light");
    node->SetVisualType(kVisualLight);
    CPLight* light = new CPLight();
    light->SetOwner(node);
    Platform::GfxLight& record = light->Record();
    record.type = Platform::GfxLightType::Point;
    const Platform::GfxColor colour{GroupFloat(groups, 7), GroupFloat(groups, 8), GroupFloat(groups, 9), 1.0f};
    record.diffuse = colour;
    record.specular = colour;
    record.ambient = colour;
    record.range = GroupFloat(groups, 10);
    record.attenuation0 = 0.0f;
    record.attenuation1 = GroupFloat(groups, 11);
    record.attenuation2 = 0.0f;
    node->SetVisual(light);
    AddChild(node);
    m_lightNode = node;

    SetVisual(GetRenderObject());
    SetVisualType(kVisualMesh);
    GetRenderObject()->SetMaterial(Resources().GetMaterial(m_materialKind, m_effect, {m_texture}));
    BuildQuad();
    return CPShot::Init(groups);
}

// Positions stay zero here; FaceCamera fills them each frame, and the UVs follow the corner order
// it writes.
void CPSPlasmaShot::BuildQuad()
{
    const float uv[4][2] = {{0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    std::vector<SPVertex> vertices(4);
    for (size_t i = 0; i < 4; ++i) {
        vertices[i] = SPVertex{};
        vertices[i].diffuse = 0xffffffffu;
        vertices[i].specular = 0xffffffffu;
        vertices[i].u = uv[i][0];
        vertices[i].v = uv[i][1];
    }
    GetRenderObject()->SetGeometry(std::move(vertices), {0, 1, 2, 0, 2, 3});
}

CPSmartPointer<CPShot> CPSPlasmaShot::Clone()
{
    CPSPlasmaShot* clone = new CPSPlasmaShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    // The copy took a new render object as its visual; the bolt draws with its own instead.
    IPMMObject* copied = clone->GetVisual().Get();
    CPRenderObject* own = clone->GetRenderObject().Get();
    clone->SetVisual(own);
    clone->SetVisualType(kVisualMesh);
    if (copied != own)
        delete copied;
    own->CopyFrom(*GetRenderObject());
    own->SetOwner(clone);
    clone->m_speed = m_speed;
    clone->m_boltDamage = m_boltDamage;
    clone->m_impact = m_impact;
    clone->m_playerShot = m_playerShot;
    clone->m_halfSize = m_halfSize;
    clone->m_texture = m_texture;
    clone->m_effect = m_effect;
    clone->m_materialKind = m_materialKind;
    // If several children carry the name, the last one found is kept.
    for (const auto& child : clone->GetChildren())
        if (child->GetName() == "light")
            clone->m_lightNode = child;
    return held;
}

void CPSPlasmaShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                           const CPSmartPointer<CPGameObject>&, void*)
{
    CPShot::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
    // The bolt is drawn from world-space corners and its light child is placed in world space,
    // so the bolt itself stays at the origin unturned.
    SetRotationRecursive(QuatIdentity());
    UpdateMatrices();
    // Only the flight distance is reset here; the head's position is the base's launch position,
    // moved in place by Update.
    m_flightDistance = 0.0f;
}

bool CPSPlasmaShot::Update()
{
    Vec3& position = m_launchPosition;
    const Vec3& heading = m_launchDirection;
    const float step = g_DeltaTime * m_speed;
    SPRayHit ray;
    ray.origin = position;
    ray.direction = heading;
    ray.distance = step;
    Vec3 end;
    // The last flag is set only for enemy shots, letting their query meet the player vehicle.
    if (Services().CrossRay(ray, end, !m_playerShot))
        return OnHit(ray);

    position += heading * step;
    m_flightDistance += step;
    if (m_lightNode.IsValid()) {
        m_lightNode->SetPositionRecursive(position);
        m_lightNode->UpdateMatrices();
    }
    FaceCamera(position, heading);
    // Example: at 100 units a second, a bolt at 145 units that takes a 0.1 s frame reaches 155 and
    // ends here with its impact pointing up.
    if (m_flightDistance > kBoltRange) {
        SpawnImpact(position, Vec3(0.0f, 0.0f, 1.0f));
        return false;
    }
    return true;
}

// Writes the square's corners as world positions: along the heading and across it, seen from the
// camera. Clearing the matrix flag keeps the render object from rebuilding them.
void CPSPlasmaShot::FaceCamera(const Vec3& position, const Vec3& heading)
{
    SetMatricesValid(false);
    Vec3 eye;
    // Without a camera eye the quad keeps last frame's corners.
    if (!Services().GetCameraEye(eye))
        return;
    // Perpendicular to both the heading and the line to the eye, so the square lies along the
    // flight and turns its face toward the camera.
    const Vec3 across = Vec3Normalize(Vec3Cross(heading, eye - position));
    const float w = m_halfSize;
    const Vec3 corners[4] = {position - heading * w + across * w, position + heading * w + across * w,
                             position + heading * w - across * w, position - heading * w - across * w};
    CPRenderObject* quad = GetRenderObject().Get();
    std::vector<SPVertex> vertices = quad->GetVertices();
    // Only the four-corner quad from BuildQuad is rewritten.
    if (vertices.size() != 4)
        return;
    for (size_t i = 0; i < 4; ++i) {
        vertices[i].x = corners[i].x;
        vertices[i].y = corners[i].y;
        vertices[i].z = corners[i].z;
    }
    quad->SetWorldGeometry(std::move(vertices), quad->GetIndices());
}

bool CPSPlasmaShot::OnHit(const SPRayHit& ray)
{
    // The hit point lies the query's returned distance along the ray.
    const Vec3 point = ray.origin + ray.direction * ray.distance;
    const Vec3 normal = Vec3Normalize(Vec3(ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c));
    // Struck parts with an owner, such as a car's wheel, are damaged and pushed as the owner.
    CPGameObject* object = ray.hitOwner.IsValid() ? ray.hitOwner.Get() : ray.hitObject.Get();
    if (object) {
        IPWeaponsServices& services = Services();
        if (services.HasRigidBody(*object))
            services.ApplyImpulse(object, point, m_launchDirection * kBoltPush);
        services.DamageObject(object, point, Vec3Normalize(Vec3(normal.x, normal.y, 0.0f)), m_boltDamage, GetShooter(),
                              false);
    }
    SpawnImpact(point, normal);
    // Any hit ends the bolt.
    return false;
}

void CPSPlasmaShot::SpawnImpact(const Vec3& at, const Vec3& direction) const
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(m_impact, &at, &direction, GetDamage(), CPSmartPointer<CPGameObject>(), nullptr);
}
