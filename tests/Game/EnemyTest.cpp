#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Fixtures/LevelProbes.h"
#include "Game/PEnemy.h"
#include "Game/PGameServices.h"

namespace {


// One CreateShot call: prototype name, start point and direction.
struct Shot {
    std::string name;
    CPVector3 position;
    CPVector3 direction;
};

// One sent command; sends by category are marked with a "category:" prefix on the target.
struct Command {
    std::string target;
    std::string command;
    std::string params;
};

// Records what the creature asks of the world; random numbers come from a script.
class FakeServices : public IPEnemyServices {
public:
    CPGameObject* GetPlayer() const override { return player; }
    // Records every ray asked for and answers with rayHit as the hit owner; a null rayHit counts
    // as a miss.
    bool CrossInterfaceRay(SPRayHit& ray) const override
    {
        rays.push_back(ray);
        ray.hitOwner = rayHit;
        return rayHit != nullptr;
    }
    void CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction, float amount) override
    {
        shots.push_back({prototype, CPVector3(position), CPVector3(direction)});
        amounts.push_back(amount);
    }
    void PlaySound(const std::string& name) override { sounds.push_back(name); }
    void ApplyImpulse(CPGameObject*, const Vec3& point, const Vec3& impulse) override
    {
        impulses.push_back({point, impulse});
    }
    void SendCommandByName(const std::string& script, const std::string& command, const std::string& params) override
    {
        commands.push_back({script, command, params});
    }
    void SendCommandByCategory(const std::string& category, const std::string& command,
                               const std::string& params) override
    {
        commands.push_back({"category:" + category, command, params});
    }
    // Returns the new total, starting from 100, so a reward of 25 yields 125.
    float AddMoney(float amount) override { return money += amount; }
    void AddKill() override { ++kills; }
    // Hands out the scripted values in order and 0 once the queue is empty, so every unscripted
    // call sees 0.
    int Rand() override
    {
        if (randoms.empty())
            return 0;
        const int value = randoms.front();
        randoms.pop_front();
        return value;
    }

    CPGameObject* player = nullptr;
    CPGameObject* rayHit = nullptr;
    // Mutable because CrossInterfaceRay is const yet must record each ray.
    mutable std::vector<SPRayHit> rays;
    std::vector<Shot> shots;
    std::vector<float> amounts;
    std::vector<std::string> sounds;
    std::vector<std::pair<Vec3, Vec3>> impulses;
    std::vector<Command> commands;
    std::deque<int> randoms;
    float money = 100.0f;
    int kills = 0;
};

// Reports a settable forward and position; the forward starts along +x, where yaw is 0 and attack
// offsets apply unturned.
class FakeBody : public IPEnemyBody {
public:
    CPVector3 GetForward() const override { return forward; }
    CPVector3 GetPosition() const override { return position; }
    CPVector3 forward{1.0f, 0.0f, 0.0f};
    CPVector3 position{0.0f, 0.0f, 0.0f};
};

// Counts attack-start events; the stopped-animation cases expect one for each renewed melee or
// repeated fire.
class CountingEvents : public IPEnemyEvents {
public:
    void OnAttackStarted() override { ++attacks; }
    int attacks = 0;
};

class EnemyTest : public ::testing::Test {
protected:
    EnemyTest()
    {
        // The attack records are used as melee1, melee2 and fire, giving report frames 5, 6 and 7.
        // The melee1 hit pushes with 3 along its direction and deals 15. The state table maps 1 to
        // 11 and 4 to 44, so a state of 11 or 44 after an event shows which key was looked up. The
        // player's damage goes to playerDamage until the destructor unhooks it.
        owner->SetPositionRecursive({10.0f, 20.0f, 1.0f});
        player->SetPositionRecursive({20.0f, 0.0f, 0.0f});
        player->SetEnemy(&playerDamage);
        services.player = player.get();
        enemy.SetServices(&services);
        enemy.m_owner = owner.get();
        enemy.m_body = &body;
        enemy.m_events = &events;
        enemy.m_stateTable = {{1, 11}, {4, 44}};
        enemy.m_state = 7;
        enemy.m_stateTimer = 9;
        enemy.m_meleeVariants = 2;
        enemy.m_health = 10.0f;
        enemy.m_reward = 25;
        enemy.m_deathName = "ghoul";
        enemy.m_sounds = {{"hit1", "bite.wav"}};
        enemy.m_attacks[0] = {5, {2.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 3.0f, 15.0f};
        enemy.m_attacks[1] = {6, {3.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 2.0f, 25.0f};
        enemy.m_attacks[2] = {7, {1.0f, 0.0f, 2.0f}, {}, 0.0f, 0.0f};
    }
    ~EnemyTest() override { player->SetEnemy(nullptr); }

    // The last flag forces a restart even when the name is unchanged, as the first test shows.
    void Play(const std::string& name) { enemy.SetAnimation(name, true, true, 0); }
    // Hits at (1,2,3) moving along -z; creature marks damage dealt by another creature, and quiet
    // marks quiet damage.
    void Damage(float amount, bool creature = false, bool quiet = false)
    {
        enemy.OnDamage({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, -1.0f}, amount, creature, quiet);
    }

    std::unique_ptr<CPGameObject> owner = std::make_unique<CPGameObject>("creature");
    std::unique_ptr<CPGameObject> player = std::make_unique<CPGameObject>("player");
    DamageRecorder playerDamage;
    FakeServices services;
    FakeBody body;
    CountingEvents events;
    CPEnemy enemy;
};

}  // namespace

TEST_F(EnemyTest, SetAnimationFillsTheRequestAndSkipsASameNameUnlessRestarted)
{
    // With both flags off the request gets loop count 0 and report frame -1, even though frame 12
    // was passed.
    enemy.SetAnimation("walk", false, false, 12);
    EXPECT_EQ(enemy.m_request.name, "walk");
    EXPECT_EQ(enemy.m_request.loopCount, 0);
    EXPECT_EQ(enemy.m_request.reportFrame, -1);

    enemy.m_request.speed = 3.0f;  // marks the request so that a skipped call shows
    // The same name without the restart flag leaves the request alone.
    enemy.SetAnimation("walk", true, false, 12);
    EXPECT_FLOAT_EQ(enemy.m_request.speed, 3.0f);

    // With restart the request is refilled: speed back to 1, loop count 1 and the given report
    // frame.
    enemy.SetAnimation("walk", true, true, 12);
    EXPECT_FLOAT_EQ(enemy.m_request.speed, 1.0f);
    EXPECT_EQ(enemy.m_request.loopCount, 1);
    EXPECT_EQ(enemy.m_request.reportFrame, 12);
}

TEST_F(EnemyTest, StoppedAnimationsLeadToTheNextState)
{
    struct Case {
        std::string stopped;
        int firing;
        int random;
        std::string next;
        int reportFrame;
        int attacks;
        int firingAfter;
        int state;
    };
    // Each case lists the stopped animation, the firing flag before, the scripted random, the
    // expected next animation and report frame, the attack events, the firing flag after and the
    // state. With two melee variants an even random gives melee1 (frame 5) and an odd one gives
    // melee2 (frame 6).
    const Case cases[] = {
        // An ended melee is renewed with a random variant, the same name included.
        {"melee1", 0, 0, "melee1", 5, 1, 0, 7},
        {"melee1", 0, 1, "melee2", 6, 1, 0, 7},
        {"melee2", 0, 2, "melee1", 5, 1, 0, 7},
        {"melee2", 0, 3, "melee2", 6, 1, 0, 7},
        {"fire_in", 0, 0, "fire", 7, 0, 1, 7},
        {"fire", 1, 0, "fire", 7, 1, 1, 7},
        {"fire", 0, 0, "fire", -2, 0, 0, 7},
        {"fire_out", 1, 0, "fire_out", -2, 0, 0, 11},
    };
    for (const Case& c : cases) {
        Play(c.stopped);
        // -2 marks the request, so a case expecting -2 shows the stop left it untouched, as when
        // fire ends with firing off or when fire_out ends.
        enemy.m_request.reportFrame = -2;
        enemy.m_firing = c.firing;
        // The state is reset to 7 each round; only fire_out is expected to move it, to 11, the
        // table's value for key 1.
        enemy.m_state = 7;
        enemy.m_busy = true;
        events.attacks = 0;
        services.randoms = {c.random};
        enemy.OnAnimationStopped();
        EXPECT_EQ(enemy.m_request.name, c.next) << c.stopped << " " << c.random;
        EXPECT_EQ(enemy.m_request.reportFrame, c.reportFrame) << c.stopped << " " << c.random;
        EXPECT_EQ(events.attacks, c.attacks) << c.stopped;
        EXPECT_EQ(enemy.m_firing, c.firingAfter) << c.stopped;
        EXPECT_EQ(enemy.m_state, c.state) << c.stopped;
        // Every stop clears busy, whichever branch ran.
        EXPECT_FALSE(enemy.m_busy) << c.stopped;
    }
}

TEST_F(EnemyTest, MeleeWithoutOrBeyondItsRecordsStaysInRange)
{
    // With zero variants or five, random 4 must still yield melee1 or melee2.
    for (int variants : {0, 5}) {
        enemy.m_meleeVariants = variants;
        Play("melee1");
        services.randoms = {4};
        enemy.OnAnimationStopped();
        EXPECT_TRUE(enemy.m_request.name == "melee1" || enemy.m_request.name == "melee2") << variants;
    }
}

TEST_F(EnemyTest, DeathAnimationTakesTheOwnerOutOfCollisions)
{
    owner->SetCollision(true);
    Play("death2");
    enemy.OnAnimationStopped();
    EXPECT_FALSE(owner->GetCollision());
}

TEST_F(EnemyTest, YawTurnsRestForwardOntoTheBodyForward)
{
    struct Case {
        CPVector3 forward;
        float yaw;
    };
    // The expected yaws match atan2 of the forward's y and x: (1,1) gives pi/4 and (-1,0) gives
    // pi.
    const Case cases[] = {
        {{1.0f, 0.0f, 0.0f}, 0.0f},
        {{3.0f, 0.0f, 2.0f}, 0.0f},          // height is ignored
        {{0.0f, 1.0f, 0.0f}, kPi / 2.0f},    // a quarter turn is a real turn
        {{0.0f, -1.0f, 0.0f}, -kPi / 2.0f},
        {{-1.0f, 0.0f, 0.0f}, kPi},
        {{1.0f, 1.0f, 0.0f}, kPi / 4.0f},
    };
    for (const Case& c : cases) {
        body.forward = c.forward;
        EXPECT_NEAR(enemy.ComputeYaw(), c.yaw, 1e-4f) << c.forward.x << "," << c.forward.y;
    }
}

TEST_F(EnemyTest, MeleeHitOnThePlayerPlaysPushesAndDamages)
{
    // Body at (10,20,0) facing +y: reach (2,0,0) turns to (0,2,0), so the hit point is (10,22,0),
    // and push direction (1,0,0) becomes (0,1,0) scaled by 3.
    body.position = {10.0f, 20.0f, 0.0f};
    body.forward = {0.0f, 1.0f, 0.0f};  // turned a quarter: reach (2,0,0) points along +y
    services.rayHit = player.get();
    Play("melee1");
    enemy.OnAnimationReport();

    ASSERT_EQ(services.rays.size(), 1u);
    const SPRayHit& ray = services.rays[0];
    // The ray skips the owner and is as long as the reach, 2.
    EXPECT_EQ(ray.ignored.Get(), owner.get());
    EXPECT_FLOAT_EQ(ray.origin.z, 1.5f);
    EXPECT_FLOAT_EQ(ray.distance, 2.0f);
    EXPECT_NEAR(ray.direction.x, 1.0f / std::sqrt(5.0f), 1e-5f);  // towards the player at (20,0)
    EXPECT_NEAR(ray.direction.y, -2.0f / std::sqrt(5.0f), 1e-5f);
    EXPECT_FLOAT_EQ(ray.direction.z, 0.0f);

    EXPECT_EQ(services.sounds, std::vector<std::string>{"bite.wav"});
    ASSERT_EQ(services.impulses.size(), 1u);
    EXPECT_NEAR(services.impulses[0].first.x, 10.0f, 1e-5f);
    EXPECT_NEAR(services.impulses[0].first.y, 22.0f, 1e-5f);
    EXPECT_NEAR(services.impulses[0].second.x, 0.0f, 1e-5f);
    EXPECT_NEAR(services.impulses[0].second.y, 3.0f, 1e-5f);
    ASSERT_EQ(playerDamage.damage.size(), 1u);
    // 15 is the melee1 record's damage, landing at the reach point y = 22.
    EXPECT_FLOAT_EQ(playerDamage.damage[0], 15.0f);
    EXPECT_NEAR(playerDamage.points[0].y, 22.0f, 1e-5f);
}

TEST_F(EnemyTest, MeleeMissOrOtherTargetHasNoEffect)
{
    CPGameObject wall("wall");
    // A miss, and a hit on an object other than the player, both leave sound, push and damage
    // untouched.
    for (CPGameObject* hit : {static_cast<CPGameObject*>(nullptr), &wall}) {
        services.rayHit = hit;
        Play("melee2");
        enemy.OnAnimationReport();
    }
    EXPECT_TRUE(services.sounds.empty());
    EXPECT_TRUE(services.impulses.empty());
    EXPECT_TRUE(playerDamage.damage.empty());
}

TEST_F(EnemyTest, MeleeSoundWithoutANamePlaysNothingButStillHits)
{
    services.rayHit = player.get();
    Play("melee2");
    enemy.OnAnimationReport();
    EXPECT_EQ(services.sounds, std::vector<std::string>{""});  // the services play nothing for ""
    // Only hit1 has a sound, so the hit2 lookup leaves an empty entry behind, and that empty name
    // is what gets played.
    EXPECT_EQ(enemy.m_sounds.count("hit2"), 1u);
    EXPECT_EQ(playerDamage.damage.size(), 1u);
}

TEST_F(EnemyTest, ExploderBlowsUpOnceAndReportsOnce)
{
    enemy.m_kind = "explosion";
    services.rayHit = player.get();
    // Two reports give two shots, the first rocket_exp2, yet only one death command.
    for (int i = 0; i < 2; ++i) {
        Play("melee1");
        enemy.OnAnimationReport();
    }
    ASSERT_EQ(services.shots.size(), 2u);
    EXPECT_EQ(services.shots[0].name, "rocket_exp2");
    // 44 is the table's value for key 4, the state a dead or exploded creature takes.
    EXPECT_EQ(enemy.m_state, 44);
    EXPECT_TRUE(playerDamage.damage.empty());
    ASSERT_EQ(services.commands.size(), 1u);
    EXPECT_EQ(services.commands[0].target, "category:level");
    EXPECT_EQ(services.commands[0].command, "enemy_death");
    // The death name, then the owner position (10,20,1) with two decimals.
    EXPECT_EQ(services.commands[0].params, "ghoul,10.00,20.00,1.00");
}

TEST_F(EnemyTest, FireLaunchesByKind)
{
    struct Case {
        std::string kind;
        std::vector<std::string> shots;
    };
    // A shotgun fires eight trasser23 shots; an exploder fires nothing from fire.
    const Case cases[] = {
        {"hmgun", {"trasser22"}},
        {"shotgun", std::vector<std::string>(8, "trasser23")},
        {"plasma", {"plazma_shot2"}},
        {"mgun", {"trasser21"}},
        {"lgun", {"trasser21"}},
        {"explosion", {}},
    };
    for (const Case& c : cases) {
        enemy.m_kind = c.kind;
        services.shots.clear();
        Play("fire");
        enemy.OnAnimationReport();
        std::vector<std::string> names;
        for (const Shot& s : services.shots)
            names.push_back(s.name);
        EXPECT_EQ(names, c.shots) << c.kind;
    }
}

TEST_F(EnemyTest, FireStartsAtTheTurnedMuzzleAndAimsAboveThePlayer)
{
    enemy.m_kind = "plasma";
    body.forward = {0.0f, -1.0f, 0.0f};  // muzzle (1,0,2) turns onto -y
    body.position = {20.0f, 5.0f, 0.0f};
    Play("fire");
    enemy.OnAnimationReport();
    ASSERT_EQ(services.shots.size(), 1u);
    const Shot& s = services.shots[0];
    // Muzzle (1,0,2) turned onto -y becomes (0,-1,2); added to the body at (20,5,0), this gives
    // (20,4,2).
    EXPECT_NEAR(s.position.x, 20.0f, 1e-5f);
    EXPECT_NEAR(s.position.y, 4.0f, 1e-5f);
    EXPECT_NEAR(s.position.z, 2.0f, 1e-5f);
    // The aim point is the player at (20,0,0) raised by 0.3; a shot along it has a dot product of
    // 1 with this unit vector.
    const CPVector3 expected = (CPVector3(20.0f, 0.0f, 0.3f) - s.position).Normalized();
    EXPECT_NEAR(s.direction * expected, 1.0f, 1e-5f);
}

TEST_F(EnemyTest, RocketKindFiresPlasmaTwiceThenARandomRocket)
{
    enemy.m_kind = "rocket";
    services.randoms = {2, 1};  // third shot: even, sixth shot: odd
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        Play("fire");
        enemy.OnAnimationReport();
    }
    for (const Shot& s : services.shots)
        names.push_back(s.name);
    // Every third shot draws a random: 2 is even and gives srocket2, while 1 is odd and gives
    // plasma again.
    EXPECT_EQ(names, (std::vector<std::string>{"plazma_shot2", "plazma_shot2", "srocket2", "plazma_shot2",
                                               "plazma_shot2", "plazma_shot2"}));
    // The counter is back at 0 after the sixth shot.
    EXPECT_EQ(enemy.m_rocketCounter, 0);
}

TEST_F(EnemyTest, SpreadShotsStayInsideTheirConeWhateverTheAim)
{
    struct Case {
        std::string kind;
        float spread;
        CPVector3 player;  // body at the origin, muzzle at (1,0,2)
    };
    const Case cases[] = {
        {"hmgun", 0.1f, {30.0f, 7.0f, 0.0f}},
        {"shotgun", 0.4f, {-5.0f, -20.0f, 4.0f}},
        {"hmgun", 0.1f, {1.0f, 40.0f, 1.7f}},   // straight along +y
        {"hmgun", 0.1f, {1.0f, -40.0f, 1.7f}},  // straight along -y
    };
    for (const Case& c : cases) {
        enemy.m_kind = c.kind;
        player->SetPositionRecursive(c.player.ToVec3());
        services.shots.clear();
        // The scripted randoms tilt the shots by different amounts; the checks rely only on every
        // shot staying inside the cone and the first landing on its edge.
        services.randoms = {32767, 9000, 32767, 20000, 16000, 3, 32767, 32767};
        Play("fire");
        enemy.OnAnimationReport();
        // The creature's aim: the player raised by 0.3, minus the muzzle. For (1,40,1.7) this is
        // (0,40,0), pure +y.
        const CPVector3 aim = (c.player + CPVector3(0.0f, 0.0f, 0.3f) - CPVector3(1.0f, 0.0f, 2.0f)).Normalized();
        ASSERT_FALSE(services.shots.empty());
        for (const Shot& s : services.shots) {
            EXPECT_NEAR(s.direction.Length(), 1.0f, 1e-4f) << c.kind;
            // min keeps acos defined when the dot product rounds just above 1.
            EXPECT_LE(std::acos(std::min(1.0f, s.direction * aim)), c.spread + 1e-3f) << c.kind;
        }
        // A full tilt lands on the cone's edge.
        EXPECT_NEAR(std::acos(std::min(1.0f, services.shots[0].direction * aim)), c.spread, 1e-3f) << c.kind;
    }
}

TEST_F(EnemyTest, QuietDamageHurtsOnlyOilCreatures)
{
    struct Case {
        std::string effect;
        bool quiet;
        bool creature;
        float health;
        size_t shots;
    };
    // A quiet hit on a blood creature only sets m_hit, while on an oil creature it hurts like any
    // hit. 3 damage takes health from 10 to 7.
    const Case cases[] = {
        {"blood1", false, false, 7.0f, 1},
        {"blood1", true, false, 10.0f, 0},
        {"oil1", true, false, 7.0f, 1},
        {"oil1", false, true, 7.0f, 0},  // creature damage shows no hit effect
    };
    for (const Case& c : cases) {
        enemy.m_hitEffect = c.effect;
        enemy.m_health = 10.0f;
        enemy.m_hit = false;
        services.shots.clear();
        Damage(3.0f, c.creature, c.quiet);
        EXPECT_FLOAT_EQ(enemy.m_health, c.health) << c.effect << c.quiet;
        // m_hit is set in every case, even when no health is lost.
        EXPECT_TRUE(enemy.m_hit) << c.effect;
        ASSERT_EQ(services.shots.size(), c.shots) << c.effect << c.quiet;
        if (c.shots) {
            EXPECT_EQ(services.shots[0].name, c.effect);
        }
    }
}

TEST_F(EnemyTest, InvulnerableCreatureIgnoresDamage)
{
    enemy.m_invulnerable = true;
    Damage(50.0f);
    EXPECT_FLOAT_EQ(enemy.m_health, 10.0f);
    EXPECT_FALSE(enemy.m_hit);
    EXPECT_TRUE(services.shots.empty());
    EXPECT_TRUE(services.commands.empty());
}

TEST_F(EnemyTest, BurstOfDamagePaysAndReportsOnceThenOnlyResetsState)
{
    // From health 10, the second 6-point hit takes it to -2 and kills; the third lands on a dead
    // creature.
    for (int i = 0; i < 3; ++i)
        Damage(6.0f);
    // The reward of 25 is paid once, on top of 100.
    EXPECT_FLOAT_EQ(services.money, 125.0f);
    EXPECT_EQ(services.kills, 1);
    ASSERT_EQ(services.commands.size(), 2u);
    // The money change is announced before the death report.
    EXPECT_EQ(services.commands[0].target, "gamemenu");
    EXPECT_EQ(services.commands[0].command, "change_money");
    EXPECT_EQ(services.commands[0].params, "125.00");
    EXPECT_EQ(services.commands[1].params, "ghoul,10.00,20.00,1.00");
    EXPECT_TRUE(enemy.m_dead);
    EXPECT_TRUE(enemy.m_reported);

    // Hits after death only put the creature back to state 44 with a zero timer.
    enemy.m_state = 0;
    enemy.m_stateTimer = 5;
    Damage(1.0f);
    EXPECT_EQ(enemy.m_state, 44);
    EXPECT_EQ(enemy.m_stateTimer, 0);
    EXPECT_EQ(services.kills, 1);
    EXPECT_EQ(services.commands.size(), 2u);
}

TEST_F(EnemyTest, BlockedReportStaysSilentButStillPays)
{
    // A blocked report suppresses only the death command; the payment and the dead flag still
    // follow.
    enemy.m_reportBlocked = true;
    Damage(20.0f);
    ASSERT_EQ(services.commands.size(), 1u);
    EXPECT_EQ(services.commands[0].command, "change_money");
    EXPECT_FALSE(enemy.m_reported);
    EXPECT_TRUE(enemy.m_dead);
}

TEST_F(EnemyTest, BloodyCreatureWithGibsBurstsIntoThem)
{
    struct Case {
        std::string effect;
        size_t gibs;
    };
    // Blood gives six gibs; oil gives none, and the creature stays visible.
    for (const Case& c : {Case{"blood1", 6}, Case{"oil1", 0}}) {
        owner->SetVisible(true);
        // Each round revives the creature so the second case dies again.
        enemy.m_dead = false;
        enemy.m_reported = false;
        enemy.m_health = 1.0f;
        enemy.SetGibs(true);
        enemy.m_gibHeight = 2.0f;
        enemy.m_hitEffect = c.effect;
        services.shots.clear();
        // Count 5 + 1; per gib yaw, pitch, roll, then odd/even for the model.
        services.randoms = {1};
        for (int i = 0; i < 6; ++i)
            services.randoms.insert(services.randoms.end(), {0, 0, 0, i});
        Damage(5.0f, true);
        std::vector<std::string> gibs;
        for (const Shot& s : services.shots) {
            gibs.push_back(s.name);
            // Gibs start at the owner's height 1 plus gib height 2, and zero yaw, pitch and roll
            // send them straight up.
            EXPECT_FLOAT_EQ(s.position.z, 3.0f);
            EXPECT_NEAR(s.direction.z, 1.0f, 1e-5f);
        }
        ASSERT_EQ(gibs.size(), c.gibs) << c.effect;
        if (c.gibs) {
            // i = 0 is even and picks gib2; i = 1 is odd and picks gib1.
            EXPECT_EQ(gibs[0], "gib2");
            EXPECT_EQ(gibs[1], "gib1");
        }
        // The creature is hidden exactly when gibs replace it.
        EXPECT_EQ(owner->IsVisible(), c.gibs == 0) << c.effect;
    }
}

TEST(EnemyWithGameServices, NoLevelMeansNoPlayerAndNoHits)
{
    // With the game's services but no level, weapons, scripts or game data the creature still
    // runs every event.
    CPGameServices services;
    // With no level there is no player, so rays and hits find nothing. The test only requires
    // every event to run and 5 damage against health 1 to kill.
    CPGameObject owner("creature");
    CPEnemy enemy;
    enemy.SetServices(&services);
    enemy.m_owner = &owner;
    enemy.m_kind = "rocket";
    enemy.m_health = 1.0f;
    for (const char* name : {"melee1", "fire", "fire_in", "fire_out", "death1"}) {
        enemy.SetAnimation(name, true, true, 0);
        enemy.OnAnimationReport();
        enemy.OnAnimationStopped();
    }
    enemy.OnDamage({0, 0, 0}, {0, 0, 1}, 5.0f, false, false);
    EXPECT_TRUE(enemy.m_dead);
}
