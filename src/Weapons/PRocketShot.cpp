#include "Weapons/PRocketShot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/StepShare.h"
#include "Particles/PParticlesManager.h"
#include "Weapons/PExplosion.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr int32_t kRocketLayerBase = 20;
constexpr float kGravityHalf = 4.9f;
constexpr float kHomingRange = 100.0f;
constexpr float kTurnRate = 3.5f;
constexpr float kWedgeHalfAngle = kPi / 4.0f;
constexpr float kFarAway = 100000.0f;
} // namespace


bool CPRocketShot::Init(const std::vector<std::string>& groups)
{
    CopyModel(*this, Group(groups, 0), kRocketLayerBase);
    m_playerShot = Group(groups, 1) != "enemy";
    m_speed = GroupFloat(groups, 2);
    m_rocketDamage = GroupFloat(groups, 3);
    m_explosionName = Group(groups, 4);
    m_trailType = Group(groups, 5);
    m_trailSize = GroupFloat(groups, 6);
    m_trailLifetime = GroupFloat(groups, 7);
    m_trailSpacing = GroupFloat(groups, 8);
    m_reach = GroupFloat(groups, 9);
    return CPShot::Init(groups);
}

void CPRocketShot::CopyRocketTo(CPRocketShot& clone) const
{
    clone.m_speed = m_speed;
    clone.m_rocketDamage = m_rocketDamage;
    clone.m_explosionName = m_explosionName;
    clone.m_playerShot = m_playerShot;
    clone.m_reach = m_reach;
    clone.m_trailType = m_trailType;
    clone.m_trailSize = m_trailSize;
    clone.m_trailLifetime = m_trailLifetime;
    clone.m_trailSpacing = m_trailSpacing;
}

CPSmartPointer<CPShot> CPRocketShot::Clone()
{
    CPRocketShot* clone = new CPRocketShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    CopyRocketTo(*clone);
    return held;
}

void CPRocketShot::TakeDamageOverride(float damage)
{
    if (damage >= 0.0f)
        m_rocketDamage = damage;
}

void CPRocketShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                          const CPSmartPointer<CPGameObject>& owner, void*)
{
    m_flightTime = 0.0f;
    m_trailTime = 0.0f;
    m_horizontalSpeed = m_speed * std::cos(direction.z);
    m_verticalSpeed = m_speed * std::sin(direction.z);
    TakeDamageOverride(damage);
    // A launch straight up has no heading: the rocket then rises and falls in place.
    CPShot::Launch(position, Vec3Normalize(Vec3(direction.x, direction.y, 0.0f)), damage, owner, nullptr);
}

// The parabola's height is counted from the world's zero level, not from the launch height.
Vec3 CPRocketShot::PointAt(float time) const
{
    const Vec3& origin = m_launchPosition;
    const Vec3& heading = m_launchDirection;
    return Vec3(origin.x + heading.x * m_horizontalSpeed * time, origin.y + heading.y * m_horizontalSpeed * time,
                m_verticalSpeed * time - kGravityHalf * time * time);
}

bool CPRocketShot::CastRay(SPRayHit& ray, const Vec3& origin, const Vec3& direction, float length) const
{
    ray.origin = origin;
    ray.direction = direction;
    ray.distance = length;
    // The enemies' shots can hit the player's vehicle; the player's own cannot.
    Vec3 end;
    return Services().CrossRay(ray, end, !m_playerShot);
}

bool CPRocketShot::OnHit(const SPRayHit& ray)
{
    CPGameObject* object = ray.hitOwner.IsValid() ? ray.hitOwner.Get() : ray.hitObject.Get();
    if (object) {
        CPSmartPointer<IPScript> script = object->GetScript();
        if (script.IsValid()) {
            const std::string node = ray.hitObject.IsValid() ? ray.hitObject->GetHandleText() : "0";
            char damage[32];
            std::snprintf(damage, sizeof(damage), "%.2f", m_rocketDamage);
            script->SendCommand("shot", object->GetHandleText() + "," + node + "," + damage);
        }
        object->SetGibFlag(true);
    }
    Explode(ray.origin + ray.direction * ray.distance);
    return false;
}

void CPRocketShot::Explode(const Vec3& at) const
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(m_explosionName, &at, &m_launchDirection, GetDamage(),
                            CPSmartPointer<CPGameObject>(GetShooter()), nullptr);
}

void CPRocketShot::SpawnPuff(const Vec3& at) const
{
    SPParticleSpawn request;
    request.name = m_trailType;
    request.position = at;
    request.params[0] = m_trailSize;
    request.params[2] = m_trailLifetime;
    request.flag1 = true;
    // The puffs laid along this step's flight ride on the rocket in its pictures, behind it.
    request.carrier = GetId();
    Resources().AddParticleSystem(request);
}

void CPRocketShot::OrientAlong(const Vec3& direction)
{
    const Vec3 n = Vec3Normalize(direction);
    SetRotationRecursive(QuatRotationAxis(Vec3(n.z, 0.0f, -n.x), -SafeAcos(-n.y)));
}

void CPRocketShot::MoveTo(const Vec3& position)
{
    SetPositionRecursive(position);
    UpdateMatrices();
}

bool CPRocketShot::Update()
{
    const Vec3 a = PointAt(m_flightTime);
    m_flightTime += 2.0f * g_DeltaTime; // the rocket's clock runs at twice the frame time
    Vec3 b = PointAt(m_flightTime);
    const float height = b.z;
    if (b.z < 0.0f)
        b.z = 0.0f;

    const Vec3 direction = Vec3Normalize(b - a);
    SPRayHit ray;
    if (CastRay(ray, a, direction, Vec3Length(b - a) + m_reach))
        return OnHit(ray);
    OrientAlong(direction);
    // A spacing of 0 or less would never end the loop: such a rocket leaves no trail.
    if (m_trailSpacing > 0.0f) {
        while (m_flightTime - m_trailTime >= m_trailSpacing) {
            SpawnPuff(PointAt(m_trailTime));
            m_trailTime += m_trailSpacing;
        }
    }
    MoveTo(b);
    if (height <= 0.0f) {
        Explode(b);
        return false;
    }
    return true;
}

CPSmartPointer<CPShot> CPSRocketShot::Clone()
{
    CPSRocketShot* clone = new CPSRocketShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    CopyRocketTo(*clone);
    return held;
}

void CPSRocketShot::Launch(const Vec3& position, const Vec3& direction, float damage,
                           const CPSmartPointer<CPGameObject>& owner, void*)
{
    m_flightDistance = 0.0f;
    m_flightTime = 0.0f;
    m_trailTime = 0.0f;
    TakeDamageOverride(damage);
    m_target = nullptr;
    if (!m_playerShot)
        m_target = Services().GetPlayer();
    CPShot::Launch(position, direction, damage, owner, nullptr);
}

// A rocket still flying when its level stops lets go of its target: the level frees its cars
// next, while the pooled rocket lives on in the weapons system.
void CPSRocketShot::Deactivate()
{
    m_target = nullptr;
    CPRocketShot::Deactivate();
}

// Keeps the current target while it stays inside the wedge ahead; otherwise takes the nearest
// object inside it, or none. Every object met before the target is nudged upward.
void CPSRocketShot::ChooseTarget(const Vec3& position, const Vec3& heading)
{
    IPWeaponsServices& services = Services();
    const Vec3 left = Vec3TransformNormal(heading, MatRotationZ(kWedgeHalfAngle));
    const Vec3 right = Vec3TransformNormal(heading, MatRotationZ(-kWedgeHalfAngle));
    CPSmartPointer<CPGameObject> candidate;
    float best = kFarAway;
    for (const CPSmartPointer<CPGameObject>& object : services.GetObjectsInWedge(position, left, right)) {
        if (!object.IsValid())
            continue;
        if (object == m_target)
            return;
        // A nudge each step, its share of a step's at normal speed: as much over a second of the
        // game's time at any time scale.
        if (services.HasRigidBody(*object))
            services.ApplyImpulse(object.Get(), object->GetPosition(), Vec3(0.0f, 0.0f, 2.0f * StepShare()));
        const float distance = Vec3LengthSq(object->GetPosition() - position);
        if (distance < best) {
            candidate = object;
            best = distance;
        }
    }
    m_target = candidate;
}

void CPSRocketShot::SteerTowardTarget(const Vec3& position, Vec3& heading) const
{
    const Vec3 toTarget = Vec3Normalize(m_target->GetPosition() - position);
    const Vec3 axis = Vec3Cross(heading, toTarget);
    // Straight ahead or straight behind there is no turning plane; the heading stays.
    if (Vec3LengthSq(axis) == 0.0f)
        return;
    const float limit = kTurnRate * g_DeltaTime;
    const float angle = std::clamp(SafeAcos(Vec3Dot(toTarget, heading)), -limit, limit);
    heading = Vec3Normalize(Vec3TransformNormal(heading, MatRotationAxis(axis, angle)));
}

void CPSRocketShot::SpawnTrail(const Vec3& from, const Vec3& to)
{
    if (m_trailSpacing <= 0.0f)
        return;
    const float span = m_flightTime - m_trailTime;
    while (m_flightTime - m_trailTime >= m_trailSpacing) {
        const float f = 1.0f - (m_flightTime - m_trailTime) / span;
        SpawnPuff(from + (to - from) * f);
        m_trailTime += m_trailSpacing;
    }
}

bool CPSRocketShot::EndInTheAir(const Vec3& position)
{
    if (m_flightDistance <= kHomingRange)
        return false;
    m_target = nullptr;
    Explode(position);
    return true;
}

bool CPSRocketShot::Update()
{
    Vec3 position = m_launchPosition;
    Vec3& heading = m_launchDirection;
    if (m_playerShot)
        ChooseTarget(position, heading);
    if (m_target.IsValid()) {
        SteerTowardTarget(position, heading);
        OrientAlong(heading);
    }
    m_flightTime += 2.0f * g_DeltaTime;
    const float step = m_speed * g_DeltaTime + m_reach;

    SPRayHit ray;
    const Vec3 start = position;
    if (!CastRay(ray, position, heading, step)) {
        position += heading * step;
        SpawnTrail(start, position);
        m_launchPosition = position;
        SetPositionRecursive(position);
        m_flightDistance += step;
        if (EndInTheAir(position))
            return false;
        UpdateMatrices();
        return true;
    }
    position += heading * ray.distance;
    m_launchPosition = position;
    SetPositionRecursive(position);
    m_flightDistance += ray.distance;
    if (EndInTheAir(position))
        return false;
    OnHit(ray);
    m_target = nullptr;
    return false;
}
