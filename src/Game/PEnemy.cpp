/*
 * Runs one shooting or striking creature. CPEnemy holds its animation request, attacks, health and
 * death reporting. CPCreature binds it to a game object, fills it from the object's ';'-separated
 * parameter text, and moves it each frame. CPCreature::Update walks toward the target and starts
 * melee1, fire_in or fire_out. OnAnimationReport acts for the clip in use through Melee or Fire,
 * and OnAnimationStopped chains the next blow or shot for the clip that ended and clears m_busy.
 * OnDamage lowers health, pays the reward once and sets the death state; Update then plays the
 * death or takes the creature out.
 */
#include "Game/PEnemy.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PGameObject.h"
#include "Core/PTokenizer.h"
#include "Physics/PPhysicData.h"

namespace {

// Divides by 32767: 0 gives 0 and 32767 gives 1.
float RandomUnit(int value) { return static_cast<float>(value) / 32767.0f; }

// Turns a direction only; translation in the matrix does not apply.
CPVector3 Turn(const CPVector3& v, const Mat4& m) { return CPVector3(Vec3TransformNormal(v.ToVec3(), m)); }

// Two decimals: 3.14159 becomes "3.14".
std::string FormatFloat(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

} // namespace

// ---- Animation ----

void CPEnemy::SetAnimation(const std::string& name, bool withReport, bool restart, int32_t reportFrame)
{
    // A request for the clip already running is ignored unless restart is set, so asking for idle
    // every frame does not restart it.
    if (m_request.name == name && !restart)
        return;
    m_request.name = name;
    m_request.speed = 1.0f;
    // With a report the clip gets loop count 1 and the given report frame; without one, loop count
    // 0 and report frame -1.
    m_request.loopCount = withReport ? 1 : 0;
    m_request.reportFrame = withReport ? reportFrame : -1;
    m_request.listener = CPSmartPointer<IPScript>();
    m_request.startDelay = 0.0f;
    // The request is stored even with no owner, so later name checks still see it.
    if (m_owner)
        m_owner->SetAnimation(m_request, false);
}

void CPEnemy::SetState(int32_t key)
{
    // The key is looked up in the state table, and the state's timer starts again at 0.
    m_state = m_stateTable[key];
    m_stateTimer = 0;
}

void CPEnemy::StartAttack(const std::string& name, int32_t reportFrame)
{
    SetAnimation(name, true, true, reportFrame);
    if (m_events)
        m_events->OnAttackStarted();
}

void CPEnemy::OnAnimationStopped()
{
    // Copied because StartAttack below overwrites m_request.name.
    const std::string stopped = m_request.name;
    if (stopped == "melee1" || stopped == "melee2") {
        // A creature without variants keeps to its first melee rather than dividing by zero.
        const int variants = m_meleeVariants > 0 ? m_meleeVariants : 1;
        // Example: 2 variants and Rand 7 give 7 % 2 + 1 = 2, so melee2 with the second record's
        // report frame.
        int n = GetServices().Rand() % variants + 1;
        if (n > 2)
            n = 2;  // only two melee records exist
        m_nextAnimation = "melee" + std::to_string(n);
        StartAttack(m_nextAnimation, m_attacks[n - 1].reportFrame);
    } else if (stopped == "fire") {
        // The fire clip restarts itself only while m_firing is 1; fire_out or Leave clears it.
        if (m_firing == 1)
            StartAttack("fire", m_attacks[2].reportFrame);
    } else if (stopped == "fire_in") {
        // fire_in leads straight into the looping fire clip and marks the creature as firing.
        SetAnimation("fire", true, true, m_attacks[2].reportFrame);
        m_firing = 1;
    } else if (stopped == "fire_out") {
        // After fire_out the creature goes to whatever state the table holds for the fire-loop
        // key; the creature maps it to idle.
        SetState(kFireLoopKey);
        m_firing = 0;
    } else if (stopped == "death1" || stopped == "death2") {
        // A finished death clip takes the body out of collisions, which IsTarget then reads.
        if (m_owner)
            m_owner->SetCollision(false);
    }
    // Any ended clip frees the creature, so Update may choose a new action on its next call.
    m_busy = false;
}

// Example: rest forward (1, 0, 0) and body forward (0, 1, 0) give cos 0 and 90 degrees. The cross
// product's z is +1, so the yaw is +pi/2; for (0, -1, 0) it is -pi/2.
float CPEnemy::ComputeYaw() const
{
    if (!m_body)
        return 0.0f;
    CPVector3 forward = m_body->GetForward();
    forward.z = 0.0f;
    forward = forward.Normalized();
    const float c = forward * m_restForward;
    // acos of the clamped cosine: a quarter turn is a real turn, and rounding past 1 is no NaN.
    float yaw = SafeAcos(c);
    const Vec3 side = Vec3Cross(m_restForward.ToVec3(), forward.ToVec3());
    if (side.z < 0.0f)
        yaw = -yaw;
    return yaw;
}

void CPEnemy::OnAnimationReport()
{
    // The turn rotates each attack's reach and push from the rest pose into the body's current
    // heading.
    const Mat4 turn = MatRotationZ(ComputeYaw());
    CPGameObject* player = GetServices().GetPlayer();
    // With no player the aim falls back to the origin.
    const CPVector3 playerPosition = player ? CPVector3(player->GetPosition()) : CPVector3();
    const CPVector3 bodyPosition = m_body ? m_body->GetPosition() : CPVector3();
    const CPVector3 toPlayer = (playerPosition - bodyPosition).Normalized();

    const std::string& current = m_request.name;
    if (current == "melee1")
        Melee(0, bodyPosition, toPlayer, turn, player);
    else if (current == "melee2")
        Melee(1, bodyPosition, toPlayer, turn, player);
    else if (current == "fire")
        Fire(bodyPosition, playerPosition, turn);
}

void CPEnemy::Melee(int index, const CPVector3& bodyPosition, const CPVector3& toPlayer, const Mat4& turn,
                    CPGameObject* player)
{
    // A flat ray at height 1.5 toward the player, as long as the attack's reach; it ignores the
    // creature's own object.
    const SPEnemyAttack& attack = m_attacks[index];
    SPRayHit ray;
    ray.ignored = m_owner;
    ray.origin = Vec3(bodyPosition.x, bodyPosition.y, 1.5f);
    ray.direction = CPVector3(toPlayer.x, toPlayer.y, 0.0f).Normalized().ToVec3();
    ray.distance = attack.reach.Length();
    const bool hit = GetServices().CrossInterfaceRay(ray);
    // Where the blow lands: the reach offset turned into the body's heading.
    const CPVector3 point = bodyPosition + Turn(attack.reach, turn);

    // An exploding creature blasts at the blow's point whether or not the ray found the player.
    if (m_kind == "explosion") {
        // Dead before its own blast goes off: the blast must not count it as the player's kill.
        SetState(kDeathKey);
        Shoot("rocket_exp2", point, toPlayer);
        ReportDeath();
        return;
    }
    // The blow counts only if the ray's first hit is the player object itself.
    if (!hit || !player || ray.hitOwner.Get() != player)
        return;

    GetServices().PlaySound(m_sounds[index == 0 ? "hit1" : "hit2"]);
    const Vec3 at = point.ToVec3();
    // Example: push (1, 0, 0.5) times impulse 500 gives (500, 0, 250) before the turn.
    const Vec3 impulse = (Turn(attack.push, turn) * attack.impulse).ToVec3();
    GetServices().ApplyImpulse(player, at, impulse);
    player->ApplyDamage(at, at, attack.damage, false, false);
}

// A random direction within spread radians of aim. The tilt leans +y about z, and the spin turns
// that about y to any side. The result is then rotated about cross(+y, aim) by the angle between
// them, so +y maps onto aim.
CPVector3 CPEnemy::ConeDirection(const CPVector3& aim, float spread)
{
    const float tilt = RandomUnit(GetServices().Rand()) * spread;
    const float spin = RandomUnit(GetServices().Rand()) * kTwoPi;
    CPVector3 v = Turn(CPVector3(0.0f, 1.0f, 0.0f), MatRotationZ(tilt));
    v = Turn(v, MatRotationY(spin));
    const Vec3 axis = Vec3Cross(Vec3(0.0f, 1.0f, 0.0f), aim.ToVec3());
    // Aim along the y axis has no rotation axis: the cone already points that way, or opposite.
    if (Vec3LengthSq(axis) < 1e-12f)
        return aim.y < 0.0f ? -v : v;
    return Turn(v, MatRotationAxis(axis, SafeAcos(aim.y)));
}

void CPEnemy::Fire(const CPVector3& bodyPosition, const CPVector3& playerPosition, const Mat4& turn)
{
    // The fire record's reach is the muzzle's offset from the body.
    const CPVector3 muzzle = bodyPosition + Turn(m_attacks[2].reach, turn);
    // Aimed 0.3 above the player's position.
    const CPVector3 aim = (playerPosition + CPVector3(0.0f, 0.0f, 0.3f) - muzzle).Normalized();

    if (m_kind == "hmgun") {
        Shoot("trasser22", muzzle, ConeDirection(aim, 0.1f));
    } else if (m_kind == "shotgun") {
        // Eight pellets, each with its own random spread.
        for (int i = 0; i < 8; ++i)
            Shoot("trasser23", muzzle, ConeDirection(aim, 0.4f));
    } else if (m_kind == "rocket") {
        // Every third rocket shot is a coin flip between the two projectiles; the shots between
        // are plasma. The counter runs 1, 2, then 3 resets it to 0.
        ++m_rocketCounter;
        if (m_rocketCounter >= 3) {
            m_rocketCounter = 0;
            Shoot(GetServices().Rand() % 2 == 0 ? "srocket2" : "plazma_shot2", muzzle, aim);
        } else {
            Shoot("plazma_shot2", muzzle, aim);
        }
    } else if (m_kind == "plasma") {
        Shoot("plazma_shot2", muzzle, aim);
    } else if (m_kind == "mgun" || m_kind == "lgun") {
        Shoot("trasser21", muzzle, aim);
    }
}

// ---- Damage and death ----

void CPEnemy::OnDamage(const Vec3& point, const Vec3& direction, float amount, bool creature, bool quiet)
{
    // An invulnerable creature ignores hits entirely, without even setting m_hit.
    if (m_invulnerable)
        return;
    if (m_owner) {
        // The velocity override HoldBody sets is lifted so the hit can move the body.
        if (auto* data = dynamic_cast<CPPhysicData*>(m_owner->GetPhysicData().Get()))
            data->SetVelocityOverride(false, Vec3(), Vec3());
    }
    m_hit = true;

    // Quiet hits cost no health unless the hit effect is oil1, and hits from creatures spawn no
    // effect.
    if (!quiet || m_hitEffect == "oil1") {
        m_health -= amount;
        if (!creature)
            Shoot(m_hitEffect, CPVector3(point), CPVector3(direction));
    }
    // Once health is 0 or below it stays there, so every later hit, quiet or not, reaches the
    // death branch.
    if (m_health > 0.0f)
        return;
    // Already dead: only the death state is set again, so reward, kill and report happen once.
    if (m_dead) {
        SetState(kDeathKey);
        return;
    }

    // The new total the services return is what goes to the game menu, with two decimals.
    const float money = GetServices().AddMoney(static_cast<float>(m_reward));
    GetServices().SendCommandByName("gamemenu", "change_money", FormatFloat(money));
    GetServices().AddKill();
    // Gibs only for creatures that bleed and have gibs turned on.
    if (m_gibs && m_hitEffect == "blood1")
        ScatterGibs();
    // Reported before m_dead is set, while the creature is still counted alive.
    ReportDeath();
    m_dead = true;
    SetState(kDeathKey);
}

void CPEnemy::Shoot(const std::string& prototype, const CPVector3& at, const CPVector3& direction)
{
    GetServices().CreateShot(prototype, at.ToVec3(), direction.ToVec3(), -1.0f);
}

void CPEnemy::ScatterGibs()
{
    // The owner is hidden, and Update takes a dead, hidden creature out at once instead of playing
    // its death.
    if (!m_owner)
        return;
    m_owner->SetVisible(false);
    const CPVector3 origin = CPVector3(m_owner->GetPosition()) + CPVector3(0.0f, 0.0f, m_gibHeight);
    // Between 5 and 9 gibs, each thrown along +z turned by random yaw, pitch and roll.
    const int count = 5 + GetServices().Rand() % 5;
    for (int i = 0; i < count; ++i) {
        const float yaw = RandomUnit(GetServices().Rand()) * kTwoPi;
        const float pitch = RandomUnit(GetServices().Rand()) * kTwoPi;
        const float roll = RandomUnit(GetServices().Rand()) * kTwoPi;
        const CPVector3 direction = Turn(CPVector3(0.0f, 0.0f, 1.0f), MatRotationYawPitchRoll(yaw, pitch, roll));
        Shoot(GetServices().Rand() % 2 == 1 ? "gib1" : "gib2", origin, direction);
    }
}

void CPEnemy::ReportDeath()
{
    // At most one report per creature, and none while m_reportBlocked is set.
    if (m_reported || m_reportBlocked)
        return;
    const CPVector3 at = m_owner ? CPVector3(m_owner->GetPosition()) : CPVector3();
    // The message is the death name and position, such as "guard,1.00,2.50,0.00".
    GetServices().SendCommandByCategory("level", "enemy_death",
                                      m_deathName + "," + FormatFloat(at.x) + "," + FormatFloat(at.y) + "," +
                                          FormatFloat(at.z));
    m_reported = true;
}

// ---- A creature of the running level ----

namespace {

// Missing, empty, unparsable or non-finite fields give the fallback. Trailing text is ignored:
// "12abc" gives 12, while "abc" and "inf" give the fallback.
float ParamNumber(const std::vector<std::string>& fields, size_t index, float fallback)
{
    if (index >= fields.size() || fields[index].empty())
        return fallback;
    char* end = nullptr;
    const float value = std::strtof(fields[index].c_str(), &end);
    return end != fields[index].c_str() && std::isfinite(value) ? value : fallback;
}

std::string ParamText(const std::vector<std::string>& fields, size_t index, const std::string& fallback)
{
    return index < fields.size() && !fields[index].empty() ? fields[index] : fallback;
}

} // namespace

CPCreature::CPCreature(const CPSmartPointer<CPGameObject>& object, IPEnemyServices* services) : m_object(object)
{
    // Example: "shotgun;50;20" gives kind shotgun, health 50 and reward 20; every later field
    // keeps its default.
    const std::vector<std::string> fields = SplitTokens(object.IsValid() ? object->GetParam() : std::string(), ";", false);
    m_enemy.SetServices(services);
    m_enemy.m_owner = m_object.Get();
    m_enemy.m_body = this;
    m_enemy.m_restForward = CPVector3(1.0f, 0.0f, 0.0f);
    m_enemy.m_kind = ParamText(fields, 0, "mgun");
    m_enemy.m_health = ParamNumber(fields, 1, 30.0f);
    m_enemy.m_reward = static_cast<int32_t>(ParamNumber(fields, 2, 10.0f));
    // The fire record's reach points up z, so the muzzle sits above the body by field 4 (default
    // 1).
    m_enemy.m_attacks[2].reportFrame = static_cast<int32_t>(ParamNumber(fields, 3, 0.0f));
    m_enemy.m_attacks[2].reach = CPVector3(0.0f, 0.0f, ParamNumber(fields, 4, 1.0f));
    // Both melee records read fields 5 to 8, so melee1 and melee2 differ only in clip and sound.
    for (SPEnemyAttack& melee : {std::ref(m_enemy.m_attacks[0]), std::ref(m_enemy.m_attacks[1])}) {
        melee.reportFrame = static_cast<int32_t>(ParamNumber(fields, 5, 0.0f));
        melee.reach = CPVector3(ParamNumber(fields, 6, 2.0f), 0.0f, 0.0f);
        melee.damage = ParamNumber(fields, 7, 5.0f);
        melee.impulse = ParamNumber(fields, 8, 500.0f);
        melee.push = CPVector3(1.0f, 0.0f, 0.5f);
    }
    m_enemy.m_meleeVariants = 2;
    m_enemy.m_hitEffect = ParamText(fields, 9, "blood1");
    m_enemy.m_deathName = ParamText(fields, 10, object.IsValid() ? object->GetName() : std::string());
    // A negative speed becomes 0, which leaves the creature standing.
    m_speed = std::max(0.0f, ParamNumber(fields, 11, 0.0f));
    m_enemy.m_gibs = ParamNumber(fields, 12, 0.0f) != 0.0f;
    m_enemy.m_stateTable[CPEnemy::kFireLoopKey] = kIdleState;
    m_enemy.m_stateTable[CPEnemy::kDeathKey] = kDeadState;
    // Only these kinds start fire_in in Update, and they are the same kinds Fire shoots for.
    for (const char* kind : {"hmgun", "shotgun", "rocket", "plasma", "mgun", "lgun"})
        m_fires = m_fires || m_enemy.m_kind == kind;
    // The frame is placed before the first update so that the creature has a forward from the
    // start.
    PlaceFrame(m_object.IsValid() ? m_object->GetPosition() : Vec3(0.0f, 0.0f, 0.0f), m_enemy.m_restForward.ToVec3());
    // The object now reaches this enemy; the destructor removes it again.
    if (m_object.IsValid())
        m_object->SetEnemy(&m_enemy);
    // The body is held still and given its material and collision ID before the first update.
    if (CPPhysicData* data = m_object.IsValid() ? dynamic_cast<CPPhysicData*>(m_object->GetPhysicData().Get()) : nullptr) {
        data->SetControllerFlag(true);
        HoldBody();
        data->Activate(kBodyMaterial);
        if (PhysRigidBody* body = data->GetRigidBody()) {
            body->SetCollisionID(kBodyCollisionId);
            body->UpdateBoundingInfo();
        }
    }
}

// The flight holds the body where the creature places it: no fall, no drift. A hit lets go.
void CPCreature::HoldBody()
{
    // Zero linear and angular velocity.
    if (auto* data = dynamic_cast<CPPhysicData*>(m_object->GetPhysicData().Get()))
        data->SetVelocityOverride(true, Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 0.0f));
}

bool CPCreature::IsTarget() const
{
    // A target only while it exists, has not left, still collides and is not in the dead state.
    return m_object.IsValid() && !m_gone && m_object->GetCollision() && m_enemy.m_state != kDeadState;
}

// Nothing of it is left to draw, hit or move.
void CPCreature::Leave()
{
    // m_gone stops every later Update, and the firing flag stops the fire clip from restarting.
    m_gone = true;
    m_enemy.m_firing = 0;
    m_object->SetVisible(false);
    m_object->SetCollision(false);
    ReleaseBody();
}

void CPCreature::ReleaseBody()
{
    if (auto* data = dynamic_cast<CPPhysicData*>(m_object->GetPhysicData().Get()))
        data->Deactivate();
}

void CPCreature::PlaceFrame(const Vec3& position, const Vec3& forward)
{
    // Side is z cross forward: forward (1, 0, 0) gives side (0, 1, 0).
    m_frame.SetPosition(position.x, position.y, position.z);
    m_frame.SetUp(0.0f, 0.0f, 1.0f);
    m_frame.SetForward(forward.x, forward.y, forward.z);
    const Vec3 side = Vec3Cross(Vec3(0.0f, 0.0f, 1.0f), forward);
    m_frame.SetSide(side.x, side.y, side.z);
}

CPCreature::~CPCreature()
{
    // The object outlives its creature (the level frees it later): it must not call back here.
    if (m_object.IsValid() && m_object->GetEnemy() == &m_enemy)
        m_object->SetEnemy(nullptr);
}

void CPCreature::Update(const CPGameObject* target)
{
    // Nothing to do for a missing object or one that has left.
    if (!m_object.IsValid() || m_gone)
        return;
    if (m_enemy.m_dead) {
        // Burst into gibs: hidden, its death is never drawn (nor does its animation run to the end
        // that takes it out of collisions), so it leaves at once.
        if (!m_object->IsVisible()) {
            Leave();
            return;
        }
        // The death clip starts only once, on the first update after death.
        if (!m_deathShown) {
            m_deathShown = true;
            m_enemy.m_firing = 0;
            m_enemy.SetAnimation("death1", true, true, -1);
            // Its fall is the animation's; nothing reaches the body any more.
            ReleaseBody();
        }
        return;
    }
    if (m_enemy.m_state == kDeadState) {
        // Blown up by its own blow.
        Leave();
        return;
    }
    // Held again each frame, since a hit in OnDamage lets go.
    HoldBody();
    if (!target)
        return;
    // The first melee's reach sets both the close-in point and the strike range.
    const float reach = m_enemy.m_attacks[0].reach.Length();
    Vec3 position = m_object->GetPosition();
    const Vec3 to = target->GetPosition() - position;
    const Vec3 flat(to.x, to.y, 0.0f);
    float distance = Vec3Length(flat);
    // With the target straight above or below, the current forward is kept.
    const Vec3 along = distance > 0.0f ? flat / distance : m_frame.GetForward();
    // Along the ground plane towards the target, keeping its height, until well inside its reach.
    if (m_speed > 0.0f && distance > reach * kCloseIn) {
        // The step is the lesser of this frame's travel and what is left to reach * kCloseIn, so
        // the creature stops at that point rather than passing it.
        const float step = std::min(m_speed * g_DeltaTime, distance - reach * kCloseIn);
        position = position + along * step;
        m_object->SetPositionRecursive(position);
        distance -= step;
    }
    // The frame is placed first; m_body is this creature, and ComputeYaw reads its forward.
    PlaceFrame(position, along);
    // The creature turns about its vertical axis to face the target.
    const float yaw = m_enemy.ComputeYaw();
    m_object->SetRotationRecursive(QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), yaw));
    m_object->UpdateMatrices();

    // While busy, nothing new starts until a clip ends.
    if (m_enemy.m_busy)
        return;
    // Once started, the blows follow one another by themselves (each ended blow starts the next).
    const std::string& current = m_enemy.m_request.name;
    const bool striking = current == "melee1" || current == "melee2";
    // Within reach the first blow starts once and firing stops; the chain in OnAnimationStopped
    // carries on from there.
    if (distance <= reach) {
        if (!striking) {
            m_enemy.m_firing = 0;
            m_enemy.m_busy = true;
            m_enemy.SetAnimation("melee1", true, true, m_enemy.m_attacks[0].reportFrame);
        }
    } else if (striking) {
        // A target that backs out of reach breaks off the blows with idle.
        m_enemy.SetAnimation("idle", false, false, -1);
    } else if (m_fires && distance < kFireRange && m_enemy.m_firing == 0) {
        // In firing range and not yet firing, the lead-in clip starts; its end starts the fire
        // loop.
        m_enemy.m_busy = true;
        m_enemy.SetAnimation("fire_in", true, true, -1);
    } else if (distance >= kFireRange && m_enemy.m_firing == 1) {
        // Out of firing range while firing, the lead-out clip stops the loop.
        m_enemy.m_firing = 0;
        m_enemy.m_busy = true;
        m_enemy.SetAnimation("fire_out", true, true, -1);
    }
}
