#include "Weapons/PMine.h"

#include <algorithm>

#include "Core/FrameGlobals.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {

constexpr int32_t kShotLayerBase = 20;
// The farthest a creature goes in one frame: frames are no longer than the timer's bound, and
// creatures fly at a few units a second. The mine looks this far beyond its trigger radius for
// creatures that may pass through it before the next frame.
constexpr float kFarthestCreatureStep = 5.0f;

// The squared distance from the point to the box.
float DistanceSq(const SPAxisBox& box, const Vec3& p)
{
    const float dx = std::max({box.min.x - p.x, 0.0f, p.x - box.max.x});
    const float dy = std::max({box.min.y - p.y, 0.0f, p.y - box.max.y});
    const float dz = std::max({box.min.z - p.z, 0.0f, p.z - box.max.z});
    return dx * dx + dy * dy + dz * dz;
}

Vec3 Middle(const SPAxisBox& box) { return (box.min + box.max) * 0.5f; }

// Whether the box, moved here from where its middle stood at `from`, came within the radius of
// the point anywhere on the way. The distance along a straight move is convex in the time, so
// its least value is found by narrowing the time down in thirds.
bool SweptBoxMeetsSphere(const SPAxisBox& box, const Vec3& from, const Vec3& point, float radius)
{
    // The box stands still and the point moves the other way: from point - (from - middle) to point.
    const Vec3 back = from - Middle(box);
    const auto at = [&](float t) { return DistanceSq(box, point - back * (1.0f - t)); };
    float lo = 0.0f, hi = 1.0f;
    for (int i = 0; i < 40; ++i) {
        const float a = lo + (hi - lo) / 3.0f;
        const float b = hi - (hi - lo) / 3.0f;
        if (at(a) <= at(b))
            hi = b;
        else
            lo = a;
    }
    return at((lo + hi) / 2.0f) <= radius * radius;
}

} // namespace

bool CPMine::Init(const std::vector<std::string>& groups)
{
    CopyModel(*this, GetPrototypeName() + ".rdf", kShotLayerBase);
    m_explosionName = Group(groups, 0);
    m_fuseTime = GroupFloat(groups, 1);
    m_timerMine = Group(groups, 2) == "timer";
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPMine::Clone()
{
    CPMine* clone = new CPMine(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_hasShopRecord = m_hasShopRecord;
    clone->m_triggerRadius = m_triggerRadius;
    clone->m_explosionName = m_explosionName;
    clone->m_fuseTime = m_fuseTime;
    clone->m_timerMine = m_timerMine;
    return held;
}

// The launch sound and orientation of the base are not used: the mine is placed upright and
// thrown by an impulse as long as the direction.
void CPMine::Launch(const Vec3& position, const Vec3& direction, float, const CPSmartPointer<CPGameObject>&, void*)
{
    SetPositionRecursive(position);
    SetRotationRecursive(Quat(0.0f, 0.0f, 0.0f, 1.0f));
    UpdateMatrices();
    m_fuseTimer = 0.0f;
    m_near.clear();
    IPWeaponsServices& services = Services();
    // The shop's record is read at each launch, not when weapons.dat is read: the game's services,
    // which hold the shop, are installed only after the weapons have started.
    m_hasShopRecord = services.GetMineRadius(GetPrototypeName(), m_triggerRadius);
    if (!m_hasShopRecord)
        m_triggerRadius = 0.0f;
    services.SetRigidBody(this);
    services.EnablePhysics(this);
    services.ApplyImpulse(this, position, direction);
}

bool CPMine::Update()
{
    m_fuseTimer += g_DeltaTime;
    if (m_fuseTimer >= m_fuseTime) {
        GoOff(Vec3(0.0f, 0.0f, 1.0f), m_timerMine);
        return false;
    }
    if (EnemyInRange()) {
        GoOff(Vec3(0.0f, 0.0f, 5.0f), true);
        return false;
    }
    return true;
}

// Only creatures set a mine off; cars (the player's and the opponents') and props inside the radius
// do not. A creature sets it off inside the radius, or when it went through the radius since the
// last update.
bool CPMine::EnemyInRange()
{
    if (!m_hasShopRecord)
        return false;
    const Vec3& at = GetPosition();
    std::vector<SPNearCreature> near;
    bool met = false;
    for (const CPSmartPointer<CPGameObject>& object :
         Services().GetObjectsInSphere(at, m_triggerRadius + kFarthestCreatureStep)) {
        if (!object.IsValid() || !object->GetEnemy())
            continue;
        const SPAxisBox& box = object->GetCollisionBounds();
        // A body without collision boxes has empty bounds, which nothing meets.
        if (box.min.x > box.max.x)
            continue;
        const Vec3* from = LastMiddle(object->GetId());
        met = met || box.IntersectSphere(at, m_triggerRadius) ||
              (from && SweptBoxMeetsSphere(box, *from, at, m_triggerRadius));
        near.push_back({object->GetId(), Middle(box)});
    }
    m_near = std::move(near);
    return met;
}

const Vec3* CPMine::LastMiddle(int64_t id) const
{
    for (const SPNearCreature& creature : m_near) {
        if (creature.id == id)
            return &creature.middle;
    }
    return nullptr;
}

void CPMine::GoOff(const Vec3& direction, bool explode)
{
    if (explode) {
        if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
            weapons->CreateShot(m_explosionName, &GetPosition(), &direction, -1.0f, CPSmartPointer<CPGameObject>(),
                                nullptr);
    }
    Services().DisablePhysics(this);
}
