#include "Weapons/PMine.h"

#include "Core/FrameGlobals.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr int32_t kShotLayerBase = 20;
}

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
// do not.
bool CPMine::EnemyInRange() const
{
    if (!m_hasShopRecord)
        return false;
    const std::vector<CPSmartPointer<CPGameObject>> objects = Services().GetObjectsInSphere(GetPosition(), m_triggerRadius);
    for (const CPSmartPointer<CPGameObject>& object : objects) {
        if (object.IsValid() && object->GetEnemy())
            return true;
    }
    return false;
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
