/*
 * Builds and runs two explosion kinds from text groups. CPSExplosion::Init reads the parameters,
 * cuts the texture atlas into cells and hangs a stack of fire sprites and then one glow sprite
 * under the shot as its last children. Launch fires particle bursts, debris shots, the area push,
 * damage and fire, and a scorch. Each Update fades the glow and light, turns the stack toward the
 * camera and sets every fire sprite to the cell for the elapsed time, ending when the cells run
 * out. CPGExplosion adds debris models as earlier children and moves them itself before the base
 * Update.
 */
#include "Weapons/PExplosion.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PTokenizer.h"
#include "Core/Saturate.h"
#include "Particles/PParticlesManager.h"
#include "Platform/System.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"
#include "Render/PSprite.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr float kRandScale = static_cast<float>(Platform::kRandMax);
constexpr int32_t kFireMaterialKind = 133;
constexpr int32_t kGlowMaterialKind = 134;
constexpr int32_t kDebrisLayerBase = 20;
constexpr float kGlowTime = 0.4f;
constexpr float kTrailInterval = 0.04f;
constexpr int32_t kMaxFireSprites = 256;
constexpr int32_t kMaxBursts = 256;

// Packs the alpha into the top byte over white: alpha 127 gives 0x7FFFFFFF, and only the low eight
// bits of the alpha are kept.
uint32_t WhiteWithAlpha(int32_t alpha) { return (static_cast<uint32_t>(alpha & 0xff) << 24) | 0x00ffffffu; }
} // namespace

// Cells are counted in whole steps so that rounding of 1/columns cannot add a row or column the
// frame count does not have.
std::vector<std::array<float, 4>> BuildAtlasCells(int32_t columns, int32_t rows)
{
    std::vector<std::array<float, 4>> cells;
    if (columns <= 0 || rows <= 0)
        return cells;
    const float du = 1.0f / static_cast<float>(columns);
    const float dv = 1.0f / static_cast<float>(rows);
    for (int32_t row = 0; row < rows; ++row) {
        const float v = static_cast<float>(row) * dv;
        for (int32_t column = 0; column < columns; ++column) {
            const float u = static_cast<float>(column) * du;
            // With 4 columns and 2 rows, du is 0.25 and dv 0.5, and the cell at row 1, column 2 is
            // {0.5, 0.5, 0.75, 1.0}.
            cells.push_back({u, v, u + du, v + dv});
        }
    }
    return cells;
}

CPSExplosion::CPSExplosion(const std::string& prototypeName, bool noFire)
    : CPShot(prototypeName), m_noFire(noFire)
{
    m_light.type = Platform::GfxLightType::Point;
}

CPSExplosion::~CPSExplosion()
{
    m_fireSprites.clear();
    m_glowSprite = nullptr;
}

float CPSExplosion::Unit() const { return static_cast<float>(Resources().Rand()) / kRandScale; }

float CPSExplosion::VisualUnit() const { return static_cast<float>(Resources().VisualRand()) / kRandScale; }

bool CPSExplosion::Init(const std::vector<std::string>& groups)
{
    // ReadGroups must come first because it fills m_radius, m_spriteCount and m_frames, which
    // BuildSprites reads; groups 11 and 12 are the per-sprite size and height steps.
    ReadGroups(groups);
    SetVisualType(kVisualNone);
    BuildSprites(GroupFloat(groups, 11), GroupFloat(groups, 12));
    UpdateMatrices();
    return CPShot::Init(groups);
}

void CPSExplosion::ReadGroups(const std::vector<std::string>& groups)
{
    // Groups are 0 the fire texture, 1 the debris shot names, 3 to 5 the debris speed and the
    // impulse and damage factors, 6 and 7 the atlas columns and rows, 8 frames per second, 9 the
    // radius, 10 the sprite count, 13 the light colour, and 14 to 18 the fire, smoke and scorch
    // particle names and burst counts.
    m_fireTexture = Group(groups, 0);
    m_debris = SplitTokens(Group(groups, 1), ",", true);
    m_label = Group(groups, 2);
    m_debrisSpeed = GroupFloat(groups, 3);
    m_impulseFactor = GroupFloat(groups, 4);
    m_damageFactor = GroupFloat(groups, 5);
    const int32_t columns = GroupCount(groups, 6, kMaxAtlasEdge);
    const int32_t rows = GroupCount(groups, 7, kMaxAtlasEdge);
    m_frameRate = GroupFloat(groups, 8);
    m_radius = GroupFloat(groups, 9);
    m_spriteCount = GroupCount(groups, 10, kMaxFireSprites);
    const std::vector<std::string> colour = SplitTokens(Group(groups, 13), ",", true);
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 3 && i < colour.size(); ++i)
        rgb[i] = static_cast<float>(std::atof(colour[i].c_str()));
    m_fireType = Group(groups, 14);
    m_fireCount = GroupCount(groups, 15, kMaxBursts);
    m_smokeType = Group(groups, 16);
    m_smokeCount = GroupCount(groups, 17, kMaxBursts);
    m_scorchType = Group(groups, 18);

    m_frames = BuildAtlasCells(columns, rows);
    // The frame count is the number of cells actually built, so Update ends at once when the atlas
    // has no cells.
    m_frameCount = static_cast<int32_t>(m_frames.size());
    m_baseColor = {rgb[0], rgb[1], rgb[2], 1.0f};
    m_light.type = Platform::GfxLightType::Point;
    m_light.diffuse = m_baseColor;
    m_light.specular = m_baseColor;
    m_light.ambient = {0.0f, 0.0f, 0.0f, 0.0f};
    m_light.range = 3.0f * m_radius;
    m_light.attenuation0 = 0.0f;
    // The linear term is the reciprocal of the range: radius 2 gives a range of 6 and a term of
    // 1/6.
    m_light.attenuation1 = 1.0f / (3.0f * m_radius);
    m_light.attenuation2 = 0.0f;
}

void CPSExplosion::BuildSprites(float sizeStep, float heightStep)
{
    CPSmartPointer<CPMaterial> fire = Resources().GetMaterial(kFireMaterialKind, "light_nofog.fx", {m_fireTexture});
    // Each fire sprite is one sizeStep smaller and one heightStep higher than the last: radius 4,
    // step 0.5 and three sprites give sizes 4, 3.5 and 3, and the glow takes the size left after
    // the loop, here 2.5.
    float size = m_radius;
    float height = 0.0f;
    for (int32_t i = 0; i < m_spriteCount; ++i) {
        CPGameObject* node = new CPGameObject("explosion");
        node->SetVisualType(kVisualSprite);
        CPSprite* sprite = new CPSprite(size);
        sprite->SetOwner(node);
        sprite->SetMaterial(fire);
        node->SetVisual(sprite);
        sprite->SetAngle(VisualUnit() * kTwoPi);
        if (!m_frames.empty()) {
            const Cell& cell = m_frames.front();
            sprite->SetTextureRect(cell[0], cell[1], cell[2], cell[3]);
        }
        node->SetPositionRecursive(Vec3(0.0f, 0.0f, height));
        AddChild(node);
        m_fireSprites.push_back(sprite);
        size -= sizeStep;
        height += heightStep;
    }
    // The glow node must be added last, because Launch, FadeGlowAndLight and CopyExplosionTo all
    // find it as the last child.
    CPGameObject* glowNode = new CPGameObject("explosion");
    glowNode->SetVisualType(kVisualSprite);
    CPSprite* glow = new CPSprite(size);
    glow->SetOwner(glowNode);
    glow->SetMaterial(Resources().GetMaterial(kGlowMaterialKind, "particle_light.fx", {"glow_shot.tga"}));
    glowNode->SetVisual(glow);
    glowNode->SetPositionRecursive(Vec3(0.0f, 0.0f, 10.0f));
    AddChild(glowNode);
    m_glowSprite = glow;
}

void CPSExplosion::CopyExplosionTo(CPSExplosion& clone) const
{
    clone.m_fireTexture = m_fireTexture;
    clone.m_debris = m_debris;
    clone.m_debrisSpeed = m_debrisSpeed;
    clone.m_impulseFactor = m_impulseFactor;
    clone.m_damageFactor = m_damageFactor;
    clone.m_baseColor = m_baseColor;
    clone.m_light = m_light;
    clone.m_frameCount = m_frameCount;
    clone.m_frameRate = m_frameRate;
    clone.m_currentFrame = 0;
    clone.m_spriteCount = m_spriteCount;
    clone.m_label = m_label;
    clone.m_frames = m_frames;
    clone.m_radius = m_radius;
    clone.m_scorchType = m_scorchType;
    clone.m_smokeType = m_smokeType;
    clone.m_smokeCount = m_smokeCount;
    clone.m_fireType = m_fireType;
    clone.m_fireCount = m_fireCount;
    // The sprite nodes are the last children, after any debris models: fire sprites, then glow.
    const auto& children = clone.GetChildren();
    // With 3 debris models, 5 fire sprites and the glow there are 9 children, so first is 3: the
    // fire sprites sit at 3 to 7 and the glow at 8. With too few children, nothing is collected
    // and the glow pointer is left as it was.
    const size_t first = children.size() >= static_cast<size_t>(m_spriteCount) + 1
                             ? children.size() - static_cast<size_t>(m_spriteCount) - 1
                             : children.size();
    clone.m_fireSprites.clear();
    for (size_t i = first; i + 1 < children.size(); ++i)
        clone.m_fireSprites.push_back(dynamic_cast<CPSprite*>(children[i]->GetVisual().Get()));
    if (first < children.size())
        clone.m_glowSprite = dynamic_cast<CPSprite*>(children.back()->GetVisual().Get());
}

CPSmartPointer<CPShot> CPSExplosion::Clone()
{
    CPSExplosion* clone = new CPSExplosion(GetPrototypeName(), m_noFire);
    CPSmartPointer<CPShot> held(clone);
    // CopyTo and CopyFrom run before CopyExplosionTo, whose sprite lookup reads the clone's
    // children as they stand after them.
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    CopyExplosionTo(*clone);
    return held;
}

void CPSExplosion::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    TakeShooter(owner);
    SetPositionRecursive(position);
    UpdateMatrices();
    m_light.position = position - direction * 0.5f;
    // These resets undo a previous run: the frame counter, the light colours faded by
    // FadeGlowAndLight and the glow node it hid.
    m_currentFrame = 0;
    m_elapsed = 0.0f;
    m_glowHidden = false;
    m_light.diffuse = m_baseColor;
    m_light.specular = m_baseColor;
    if (!GetChildren().empty())
        GetChildren().back()->SetVisible(true);
    m_launchTransform = MatTranslation(position.x, position.y, position.z);
    // Every effect runs at the launch point before the base launch, and AffectArea credits damage
    // to the shooter taken above.
    SpawnBursts(position);
    ThrowDebris(position);
    AffectArea(position);
    SpawnScorch();
    CPShot::Launch(position, direction, damage, owner, nullptr);
}

void CPSExplosion::SpawnBursts(const Vec3& position)
{
    for (int32_t i = 0; i < m_fireCount; ++i) {
        const float yaw = VisualUnit() * kTwoPi;
        const float pitch = VisualUnit() * kTwoPi;
        const float roll = VisualUnit() * kTwoPi;
        // A point 0.9 radius up +Z, turned by a random rotation, lands on a sphere of that size
        // around the centre.
        const Vec3 offset = Vec3TransformCoord(Vec3(0.0f, 0.0f, 0.9f * m_radius), MatRotationYawPitchRoll(yaw, pitch, roll));
        SPParticleSpawn request;
        request.name = m_fireType;
        request.position = position + offset;
        request.params[0] = 0.1f;
        request.params[2] = 0.5f + 0.4f * VisualUnit();
        request.params[1] = 2.4f + 0.8f * VisualUnit();
        request.velocity.z = 0.5f + 2.5f * VisualUnit();
        request.velocity.y = 0.4f * VisualUnit() - 0.2f;
        request.velocity.x = 0.4f * VisualUnit() - 0.2f;
        Resources().AddParticleSystem(request);
    }
    for (int32_t i = 0; i < m_smokeCount; ++i) {
        SPParticleSpawn request;
        request.name = m_smokeType;
        // Each smoke offset lies within a quarter radius of the centre on every axis, because
        // VisualUnit()/2 − 0.25 spans [−0.25, 0.25].
        const float x = m_radius * (VisualUnit() / 2.0f - 0.25f);
        const float y = m_radius * (VisualUnit() / 2.0f - 0.25f);
        const float z = m_radius * (VisualUnit() / 2.0f - 0.25f);
        request.position = position + Vec3(x, y, z);
        request.params[0] = 2.7f;
        request.params[2] = 2.2f + 2.0f * VisualUnit();
        request.params[1] = 0.4f + 1.8f * VisualUnit();
        request.velocity.z = 4.5f + 0.5f * VisualUnit();
        request.velocity.y = 0.8f * VisualUnit() - 0.4f;
        request.velocity.x = 0.8f * VisualUnit() - 0.4f;
        request.acceleration = Vec3(0.0f, 0.0f, -2.0f);
        Resources().AddParticleSystem(request);
    }
}

void CPSExplosion::ThrowDebris(const Vec3& position)
{
    CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance();
    for (const std::string& name : m_debris) {
        // Debris uses Unit because the shots it creates act on the world. Its speed is 0.8 to 1.2
        // times the debris speed times 2500, so a speed of 0.01 gives 20 to 30.
        const float speed = (0.8f + 0.4f * Unit()) * m_debrisSpeed * 2500.0f;
        const float yaw = Unit() * kTwoPi;
        const float pitch = Unit() * kTwoPi;
        const float roll = Unit() * kTwoPi;
        const Vec3 v = Vec3TransformCoord(Vec3(0.0f, 0.0f, speed), MatRotationYawPitchRoll(yaw, pitch, roll));
        const Vec3 from = position + Vec3(0.0f, 0.0f, 0.5f);
        if (weapons)
            weapons->CreateShot(name, &from, &v, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    }
}

void CPSExplosion::AffectArea(const Vec3& position)
{
    IPWeaponsServices& services = Services();
    const float reach = 1.5f * m_radius;
    for (const CPSmartPointer<CPGameObject>& object : services.GetObjectsInSphere(position, reach)) {
        if (!object.IsValid())
            continue;
        // Ignition comes before the rigid-body test, so an object without a rigid body is set on
        // fire but neither pushed nor damaged.
        if (!m_noFire)
            object->SetOnFire(0.0f);
        if (!services.HasRigidBody(*object))
            continue;
        const Vec3 d = object->GetPosition() - position;
        const float dist = Vec3Length(d);
        // An object standing on the centre has no direction to be pushed along.
        const Vec3 n = dist > 0.0f ? d / dist : Vec3(0.0f, 0.0f, 0.0f);
        const Vec3 e = object->GetBoundingBox().m_halfSize;
        // The push lands at a random point within the object's box, so it can spin the object as
        // well as move it.
        const float px = e.x * (Unit() - 0.5f);
        const float py = e.y * (Unit() - 0.5f);
        const float pz = e.z * (Unit() - 0.5f);
        const Vec3 point = object->GetPosition() + Vec3(px, py, pz);
        // The push grows toward the centre: with radius 2 the reach is 3, so distance 1 and factor
        // 10 give a push of 20 along n.
        services.ApplyImpulse(object.Get(), point, n * ((reach - dist) * m_impulseFactor));
        const Vec3 h = Vec3Normalize(Vec3(n.x, n.y, 0.0f));
        // Damage is (reach − distance) × factor, clamped at zero, and its direction −h points
        // horizontally back toward the centre.
        const float damage = std::max(0.0f, (reach - dist) * m_damageFactor);
        services.DamageObject(object.Get(), object->GetPosition(), -h, damage, GetShooter(), m_noFire);
    }
}

void CPSExplosion::SpawnScorch()
{
    SPParticleSpawn request;
    request.name = m_scorchType;
    request.position = GetPosition();
    request.params[0] = 2.0f * m_radius;
    request.params[2] = 30.0f;
    request.params[1] = 0.4f + 1.8f * VisualUnit();
    request.velocity = Vec3(0.0f, 0.0f, VisualUnit() * kTwoPi);
    request.flag1 = true;
    Resources().AddParticleSystem(request);
}

bool CPSExplosion::Update()
{
    // Once the elapsed time has passed the last cell the shot ends; with no cells it ends on its
    // first Update.
    if (m_currentFrame >= m_frameCount)
        return false;
    FadeGlowAndLight();
    FaceCamera();
    const Cell& cell = m_frames[static_cast<size_t>(m_currentFrame)];
    for (const auto& sprite : m_fireSprites) {
        if (sprite.IsValid())
            sprite->SetTextureRect(cell[0], cell[1], cell[2], cell[3]);
    }
    UpdateMatrices();
    // The next frame is worked out after the current cell is drawn, from total time, so 16 cells
    // at 20 frames a second last 0.8 seconds.
    m_elapsed += g_DeltaTime;
    // A huge or negative frame rate from the file must not overflow the frame number.
    m_currentFrame = SaturatingCast<int32_t>(m_elapsed * m_frameRate);
    return true;
}

void CPSExplosion::FadeGlowAndLight()
{
    CPGameObject* glowNode = GetChildren().empty() ? nullptr : GetChildren().back().Get();
    // The glow and light last kGlowTime. After that the glow node is hidden and the light is no
    // longer queued, so it drops out of the scene.
    if (m_elapsed > kGlowTime) {
        m_glowHidden = true;
        if (glowNode)
            glowNode->SetVisible(false);
        return;
    }
    // k falls from 1 at launch to 0 at 0.4 seconds: at 0.2 seconds it is 0.5, which gives a glow
    // alpha of 127 and half the base colour.
    const float k = 1.0f - 2.5f * m_elapsed;
    if (m_glowSprite.IsValid())
        m_glowSprite->SetColor(WhiteWithAlpha(static_cast<int32_t>(255.0f * k)));
    m_light.diffuse = {m_baseColor.r * k, m_baseColor.g * k, m_baseColor.b * k, 1.0f};
    m_light.specular = m_light.diffuse;
    Resources().QueueLight(m_light);
}

// Turns the local +Z axis, along which the sprites are stacked, toward the camera.
void CPSExplosion::FaceCamera()
{
    Vec3 eye;
    if (!Services().GetCameraEye(eye))
        return;
    // The angle from +Z to the camera direction is acos(c.z), and c × +Z gives the axis (c.y,
    // −c.x, 0). With no camera eye, the last orientation is kept.
    const Vec3 c = Vec3Normalize(eye - GetPosition());
    Vec3 axis(c.y, -c.x, 0.0f);
    // Straight above or below the axis is undefined; any horizontal axis turns +Z there.
    if (Vec3LengthSq(axis) == 0.0f)
        axis = Vec3(1.0f, 0.0f, 0.0f);
    SetRotationRecursive(QuatRotationAxis(axis, -SafeAcos(c.z)));
}

bool CPGExplosion::Init(const std::vector<std::string>& groups)
{
    // Group 0 lists debris model names. A model that fails to load is dropped, and the other
    // groups, shifted down by one, go to the base Init.
    for (const std::string& name : SplitTokens(Group(groups, 0), ",", true)) {
        // The explosion carries a copy of its own of each loaded tree.
        auto* copy = new CPGameObject(name);
        if (!CopyModel(*copy, name + ".rdf", kDebrisLayerBase)) {
            delete copy;
            continue;
        }
        AddChild(copy);
    }
    // The arrays are sized before the base Init builds the sprite nodes, so they count only the
    // children present now, which Update moves by index.
    SizeDebris();
    const std::vector<std::string> rest(groups.begin() + (groups.empty() ? 0 : 1), groups.end());
    return CPSExplosion::Init(rest);
}

void CPGExplosion::SizeDebris()
{
    const size_t count = GetChildren().size();
    m_angles.assign(count, Vec3(0.0f, 0.0f, 0.0f));
    m_angularRates.assign(count, Vec3(0.0f, 0.0f, 0.0f));
    m_positions.assign(count, Vec3(0.0f, 0.0f, 0.0f));
    m_velocities.assign(count, Vec3(0.0f, 0.0f, 0.0f));
}

CPSmartPointer<CPShot> CPGExplosion::Clone()
{
    CPGExplosion* clone = new CPGExplosion(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    CopyExplosionTo(*clone);
    // The clone gets zeroed arrays of the same size, and Relaunch fills them at launch.
    clone->m_angles.assign(m_angles.size(), Vec3(0.0f, 0.0f, 0.0f));
    clone->m_angularRates = clone->m_angles;
    clone->m_positions = clone->m_angles;
    clone->m_velocities = clone->m_angles;
    return held;
}

void CPGExplosion::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    TakeShooter(owner);
    // The shooter is taken first so that Relaunch, which passes GetShooter to the base launch,
    // keeps it.
    Relaunch(position, direction, damage);
}

void CPGExplosion::Relaunch(const Vec3& position, const Vec3& direction, float damage)
{
    CPSExplosion::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(GetShooter()), nullptr);
    m_trailTimer = 0.0f;
    // This lambda does the same as VisualUnit, which is private to CPSExplosion.
    auto unit = [] { return static_cast<float>(Resources().VisualRand()) / kRandScale; };
    for (size_t i = 0; i < m_positions.size(); ++i) {
        // On each axis, spin rates lie in [−5, 5] and starting angles in [−π/2, π/2]. Each model
        // starts at the centre with a speed of 2.5 to 5.5 in a random direction.
        m_angularRates[i] = Vec3((unit() - 0.5f) * 10.0f, (unit() - 0.5f) * 10.0f, (unit() - 0.5f) * 10.0f);
        m_angles[i] = Vec3((unit() - 0.5f) * kPi, (unit() - 0.5f) * kPi, (unit() - 0.5f) * kPi);
        m_positions[i] = Vec3(0.0f, 0.0f, 0.0f);
        const Vec3 v(0.0f, 0.0f, 2.5f + 3.0f * unit());
        const float yaw = unit() * kTwoPi;
        const float pitch = unit() * kTwoPi;
        const float roll = unit() * kTwoPi;
        m_velocities[i] = Vec3TransformCoord(v, MatRotationYawPitchRoll(yaw, pitch, roll));
    }
}

bool CPGExplosion::Update()
{
    m_trailTimer += g_DeltaTime;
    bool emit = false;
    // Each model spawns at most one trail puff in each interval longer than 0.04 seconds, and the
    // timer restarts from zero rather than from the leftover.
    if (m_trailTimer > kTrailInterval) {
        m_trailTimer = 0.0f;
        emit = true;
    }
    const auto& children = GetChildren();
    for (size_t i = 0; i < m_positions.size(); ++i) {
        m_angles[i] += m_angularRates[i] * g_DeltaTime;
        m_positions[i] += m_velocities[i] * g_DeltaTime;
        if (i < children.size()) {
            children[i]->SetPositionRecursive(m_positions[i]);
            children[i]->SetRotationRecursive(QuatRotationYawPitchRoll(m_angles[i].x, m_angles[i].y, m_angles[i].z));
        }
        if (emit) {
            SPParticleSpawn request;
            request.name = "gib1";
            // Model positions are local to the explosion, so the puff's position is transformed by
            // the world matrix.
            request.position = Vec3TransformCoord(m_positions[i], GetWorldMatrix());
            request.params[0] = 0.15f;
            request.params[2] = 0.3f;
            request.flag1 = true;
            Resources().AddParticleSystem(request);
        }
    }
    return CPSExplosion::Update();
}
