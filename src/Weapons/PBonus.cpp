/*
 * Pick-ups run in two stages. While waiting, a bonus ages against its lifetime and checks the
 * player vehicle's horizontal distance. Once collected, a time bonus runs a slow-motion sequence,
 * and any other kind gives its reward on one frame. Slow motion writes g_TimeScale and the
 * resources' frequency scale each frame. NormalSpeed puts both back, either at the sequence's end
 * or from Deactivate. Spawn creates the appear, vanish and pick-up effect shots at the bonus's
 * position through the weapons system.
 */
#include "Weapons/PBonus.h"

#include <cstdio>

#include "Core/FrameGlobals.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

namespace {
constexpr int32_t kShotLayerBase = 20;
// This is a squared distance, so the pick-up range is 2 units.
constexpr float kPickUpRangeSq = 4.0f;
// The times below are real seconds from pick-up. At 0.25 per second the factor falls from 1.0 to
// 0.5 in 2 seconds. It holds until 18 seconds and climbs back to 1.0 by 20.
constexpr float kSlowest = 0.5f;
constexpr float kSlowRate = 0.25f;
constexpr float kSlowedBy = 2.0f;
constexpr float kRecoverFrom = 18.0f;
constexpr float kSlowMotionEnd = 20.0f;
constexpr float kMoneyBonus = 100.0f;
constexpr float kArmourBonus = 50.0f;
constexpr int32_t kMaxSuperCharges = 3;
const char* const kMenuScript = "gamemenu";

// An unknown word gives kKindNone, and such a bonus is collected but rewards nothing.
int32_t KindOf(const std::string& word)
{
    if (word == "time")
        return CPBonus::kKindTime;
    if (word == "money")
        return CPBonus::kKindMoney;
    if (word == "armor")
        return CPBonus::kKindArmor;
    if (word == "super")
        return CPBonus::kKindSuper;
    return CPBonus::kKindNone;
}
}

bool CPBonus::Init(const std::vector<std::string>& groups)
{
    // The model's file name is group 0 with ".rdf" appended.
    CopyModel(*this, Group(groups, 0) + ".rdf", kShotLayerBase);
    m_appearName = Group(groups, 1);
    m_vanishName = Group(groups, 2);
    m_pickUpName = Group(groups, 3);
    m_lifetime = GroupFloat(groups, 4);
    m_kind = KindOf(Group(groups, 5));
    m_kindWord = Group(groups, 5);
    return CPShot::Init(groups);
}

CPSmartPointer<CPShot> CPBonus::Clone()
{
    // The clone is wrapped in held before CopyTo, which takes the smart pointer. The bonus's own
    // fields are then copied through the raw pointer.
    CPBonus* clone = new CPBonus(GetPrototypeName());
    CPSmartPointer<CPShot> held(clone);
    CopyTo(held);
    clone->CopyFrom(CPSmartPointer<CPGameObject>(this));
    clone->m_appearName = m_appearName;
    clone->m_vanishName = m_vanishName;
    clone->m_pickUpName = m_pickUpName;
    clone->m_lifetime = m_lifetime;
    clone->m_age = m_age;
    clone->m_waiting = m_waiting;
    clone->m_phase = m_phase;
    clone->m_slowFactor = m_slowFactor;
    clone->m_kind = m_kind;
    return held;
}

void CPBonus::Launch(const Vec3& position, const Vec3& direction, float damage, const CPSmartPointer<CPGameObject>&,
                     void*)
{
    // A reused bonus starts waiting again with a normal speed factor. The caller's owner is
    // dropped, and the base Launch gets a null owner.
    m_phase = kSlowing;
    m_slowFactor = 1.0f;
    m_waiting = true;
    CPShot::Launch(position, direction, damage, CPSmartPointer<CPGameObject>(), nullptr);
    SetPositionRecursive(position);
    UpdateMatrices();
    SetVisible(true);
    m_age = 0.0f;
    Spawn(m_appearName, Vec3(0.0f, 0.0f, 1.0f));
}

bool CPBonus::Update()
{
    if (m_waiting)
        return UpdateWaiting();
    if (m_kind == kKindTime)
        return UpdateSlowMotion();
    return GiveReward();
}

// Only the horizontal distance to the player vehicle counts.
bool CPBonus::UpdateWaiting()
{
    m_age += g_DeltaTime;
    // The lifetime counts scaled frame time, because nothing has slowed the game yet while the
    // bonus waits.
    if (m_age >= m_lifetime) {
        Spawn(m_vanishName, Vec3(0.0f, 0.0f, 1.0f));
        return false;
    }
    const CPSmartPointer<CPGameObject> vehicle = Services().GetPlayer();
    if (vehicle.IsValid()) {
        const float dx = vehicle->GetPosition().x - GetPosition().x;
        const float dy = vehicle->GetPosition().y - GetPosition().y;
        if (dx * dx + dy * dy < kPickUpRangeSq) {
            Spawn(m_pickUpName, Vec3(0.0f, 0.0f, 5.0f));
            m_waiting = false;
            SetVisible(false);
            // The age restarts so that the slow-motion phases are timed from the pick-up.
            m_age = 0.0f;
        }
    }
    return true;
}

// The frame time is scaled by the game speed this bonus sets, so dividing by its factor gives
// real seconds: the slow motion lasts twenty real seconds whatever the factor.
bool CPBonus::UpdateSlowMotion()
{
    // At a factor of 0.5, a frame of 0.01 scaled seconds counts as 0.02 real seconds.
    const float step = g_DeltaTime / m_slowFactor;
    m_age += step;
    switch (m_phase) {
    case kSlowing:
        m_slowFactor -= kSlowRate * step;
        // Either limit ends the slowing stage, and the factor snaps to exactly 0.5.
        if (m_slowFactor < kSlowest || m_age >= kSlowedBy) {
            m_slowFactor = kSlowest;
            m_phase = kHolding;
        }
        break;
    case kHolding:
        if (m_age >= kRecoverFrom)
            m_phase = kRecovering;
        break;
    case kRecovering:
        m_slowFactor += kSlowRate * step;
        // Climbing from 0.5 at 0.25 per second, the factor passes 1.0 at about 20 seconds, so the
        // two limits agree.
        if (m_slowFactor > 1.0f || m_age >= kSlowMotionEnd) {
            NormalSpeed();
            return false;
        }
        break;
    default:
        break;
    }
    // These are written on every live frame, during the hold as well.
    g_TimeScale = m_slowFactor;
    Resources().SetFrequencyScale(m_slowFactor);
    return true;
}

void CPBonus::NormalSpeed()
{
    m_slowFactor = 1.0f;
    g_TimeScale = 1.0f;
    Resources().SetFrequencyScale(1.0f);
}

void CPBonus::Deactivate()
{
    // Only a collected time bonus that is still slowed has speed to give back. A waiting bonus and
    // the other kinds never changed it.
    if (!m_waiting && m_kind == kKindTime && m_slowFactor < 1.0f)
        NormalSpeed();
    CPShot::Deactivate();
}

// Acts once, on the frame after the pick-up. A bonus of an unknown kind gives nothing.
bool CPBonus::GiveReward()
{
    IPWeaponsServices& services = Services();
    switch (m_kind) {
    case kKindMoney: {
        const float money = services.GetMoney() + kMoneyBonus;
        services.SetMoney(money);
        char text[64];
        // The new total goes to the menu script with two decimals, so 250 is sent as "250.00".
        std::snprintf(text, sizeof(text), "%.2f", money);
        services.SendCommandByName(kMenuScript, "change_money", text);
        break;
    }
    case kKindArmor: {
        float armour = 0.0f;
        float maximum = 0.0f;
        if (services.GetPlayerArmour(armour, maximum)) {
            armour += kArmourBonus;
            // The armour is clamped to the maximum: 80 of 100 plus 50 gives 100. If the armour
            // cannot be read, nothing is set, but the interface update is still sent.
            services.SetPlayerArmour(armour > maximum ? maximum : armour);
        }
        services.SendCommandByName(kMenuScript, "update_game_interface", "");
        break;
    }
    case kKindSuper: {
        const int32_t charges = services.GetSuperCharges();
        // At three charges the count stays three, and the interface is still told to update.
        if (charges < kMaxSuperCharges)
            services.SetSuperCharges(charges + 1);
        services.SendCommandByName(kMenuScript, "update_game_interface", "");
        break;
    }
    default:
        break;
    }
    // Returning false ends the bonus after this single reward frame.
    return false;
}

void CPBonus::Spawn(const std::string& prototype, const Vec3& direction) const
{
    // Effect shots get a damage of -1 and no owner. Nothing is spawned when no weapons system
    // exists.
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(prototype, &GetPosition(), &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
}
