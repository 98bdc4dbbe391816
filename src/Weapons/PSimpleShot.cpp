/*
 * Builds the simple shot's prototype from a weapons-file line (model, side, two numbers and a
 * label, then the sound group). Each clone gets those fields and a copy of the model, and Relaunch
 * orients and sounds a copy with no owner.
 */
#include "Weapons/PSimpleShot.h"

#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr int32_t kShotLayerBase = 20;
}

bool CPSimpleShot::Init(const std::vector<std::string>& groups)
{
    CopyModel(*this, Group(groups, 0), kShotLayerBase);
    // Any text but "enemy", including a missing group, makes this a player's shot.
    m_playerShot = Group(groups, 1) != "enemy";
    m_firstNumber = GroupFloat(groups, 2);
    m_secondNumber = GroupFloat(groups, 3);
    m_label = Group(groups, 4);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPSimpleShot::Clone()
{
    CPSimpleShot* clone = new CPSimpleShot(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_firstNumber = m_firstNumber;
    clone->m_secondNumber = m_secondNumber;
    clone->m_label = m_label;
    clone->m_playerShot = m_playerShot;
    return held;
}

void CPSimpleShot::Relaunch(const Vec3& position, const Vec3& direction, float damage)
{
    m_counter = 0;
    // An empty owner leaves the shooter null.
    CPShot::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
}
