/*
 * Tests CPBonus pick-ups through the pickup level fixture. A fired bonus shows its appear effect
 * and waits for the vehicle. When collected it hides, starts its got effect and pays its reward
 * one frame later; if never collected, it gives way to its out effect when its lifetime ends.
 * StartBonuses declares three plain shots used as effects and six bonuses that share them,
 * differing in picture, lifetime and kind word. Collect fires a bonus at kSpot, moves the player
 * onto it and steps once. The slow-motion tests set and read the global g_TimeScale, which the
 * bonus changes and must restore.
 */
#include <string>

#include "PickupLevelFixture.h"
#include "Weapons/PBonus.h"

using namespace WeaponsTest;

namespace {

// Every bonus is fired here, and player positions are chosen relative to it.
const Vec3 kSpot(10.0f, 10.0f, 0.0f);

class Bonuses : public PickupLevelFixture {
protected:
    bool StartBonuses()
    {
        // Each bonus names its in, out and got effects, a lifetime (30, or 0 for brief) and a kind
        // word. Odd's word, 'Money', differs from 'money' only in case.
        return StartWith("in simple x;p;0;0;l;none\n"
                         "out simple x;p;0;0;l;none\n"
                         "got simple x;p;0;0;l;none\n"
                         "slow bonus clock;in;out;got;30;time;none\n"
                         "cash bonus coin;in;out;got;30;money;none\n"
                         "shield bonus plate;in;out;got;30;armor;none\n"
                         "power bonus bolt;in;out;got;30;super;none\n"
                         "odd bonus bolt;in;out;got;30;Money;none\n"
                         "brief bonus bolt;in;out;got;0;money;none\n");
    }
    // Places the bonus and drives the vehicle onto it; the bonus is the first live shot after.
    CPBonus* Collect(const std::string& name)
    {
        // Clearing first puts the new bonus at live index 1, right after its appear effect.
        system->Clear();
        Fire(name, kSpot);
        // Null if live shot 1 is not a CPBonus; callers assert on it.
        CPBonus* bonus = dynamic_cast<CPBonus*>(Live(1));
        level.player = kSpot;
        Step(0.1f);
        return bonus;
    }
};

struct RangeCase {
    Vec3 player;
    bool collected;
};

TEST_F(Bonuses, TheVehicleCollectsWithinTwoUnitsMeasuredAcrossTheGround)
{
    ASSERT_TRUE(StartBonuses());
    // Distance counts only x and y. A player 2.0 away does not collect. One 1.99 away collects
    // even 50 up, and one 1.5 away even 3 below. One at 1.5 across both axes, about 2.12 away, is
    // too far.
    const RangeCase cases[] = {
        {Vec3(12.0f, 10.0f, 0.0f), false},
        {Vec3(11.99f, 10.0f, 50.0f), true},
        {Vec3(10.0f, 8.5f, -3.0f), true},
        {Vec3(11.5f, 11.5f, 0.0f), false},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.player.x);
        system->Clear();
        Fire("cash", kSpot, Vec3(0.0f, 0.0f, 1.0f));
        // The appear effect comes first, pointing up.
        ASSERT_EQ(LiveNames(), (std::vector<std::string>{"in", "cash"}));
        EXPECT_TRUE(NearPoint(Live(0)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f)));
        CPShot* bonus = Live(1);
        EXPECT_TRUE(bonus->IsVisible());
        level.player = c.player;
        Step(0.1f);
        if (c.collected) {
            // On collection the got effect starts at the bonus's spot, launched along (0, 0, 5),
            // and the bonus is hidden.
            ASSERT_EQ(LiveNames(), (std::vector<std::string>{"in", "cash", "got"}));
            EXPECT_TRUE(NearPoint(Live(2)->GetLaunchPosition(), kSpot));
            EXPECT_TRUE(NearPoint(Live(2)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 5.0f)));
            EXPECT_FALSE(bonus->IsVisible());
        } else {
            EXPECT_EQ(LiveNames(), (std::vector<std::string>{"in", "cash"}));
            EXPECT_TRUE(bonus->IsVisible());
        }
    }
}

TEST_F(Bonuses, UncollectedBonusVanishesWhenItsLifetimeRunsOut)
{
    ASSERT_TRUE(StartBonuses());
    Fire("cash", kSpot);
    // At 29 s of its 30 the bonus still waits. The next second ends its life and its out effect,
    // pointing up, takes its place.
    Step(29.0f);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"in", "cash"}));
    Step(1.0f);
    ASSERT_EQ(LiveNames(), (std::vector<std::string>{"in", "out"}));
    EXPECT_TRUE(NearPoint(Live(1)->GetLaunchDirection(), Vec3(0.0f, 0.0f, 1.0f)));

    // A lifetime of 0 vanishes at once, even under the vehicle.
    system->Clear();
    level.player = kSpot;
    // Brief's lifetime of 0 ends it on its first step, before the vehicle on it can collect, so no
    // money is paid.
    Fire("brief", kSpot);
    Step(0.1f);
    EXPECT_EQ(LiveNames(), (std::vector<std::string>{"in", "out"}));
    EXPECT_EQ(level.money, 0.0f);
}

// The armour and charges set beforehand, the values expected after the reward, and the one
// game-menu command expected, or null for none.
struct RewardCase {
    const char* bonus;
    float armour;
    int32_t charges;
    float expectedArmour;
    int32_t expectedCharges;
    float expectedMoney;
    const char* command;
    const char* params;
};

TEST_F(Bonuses, RewardsArriveTheFrameAfterThePickUpAndAreCapped)
{
    ASSERT_TRUE(StartBonuses());
    level.maxArmour = 150.0f;
    // Worked from 250 money and a cap of 150: cash adds 100 and sends change_money with 350.00. A
    // shield adds 50, so 20 becomes 70 and 130 stops at 150. Power adds a charge, so 1 becomes 2,
    // but 3 stays 3.
    const RewardCase cases[] = {
        {"cash", 0.0f, 0, 0.0f, 0, 350.0f, "change_money", "350.00"},
        {"shield", 20.0f, 0, 70.0f, 0, 250.0f, "update_game_interface", ""},
        {"shield", 130.0f, 0, 150.0f, 0, 250.0f, "update_game_interface", ""},
        {"shield", 150.0f, 0, 150.0f, 0, 250.0f, "update_game_interface", ""},
        {"power", 0.0f, 1, 0.0f, 2, 250.0f, "update_game_interface", ""},
        {"power", 0.0f, 3, 0.0f, 3, 250.0f, "update_game_interface", ""},
        // An unknown kind word (the comparison is exact) rewards nothing.
        {"odd", 0.0f, 0, 0.0f, 0, 250.0f, nullptr, nullptr},
    };
    for (const RewardCase& c : cases) {
        SCOPED_TRACE(std::string(c.bonus) + " " + std::to_string(c.armour) + " " + std::to_string(c.charges));
        // The level is shared by all cases, so its money, armour, charges and commands are reset
        // each time.
        level.money = 250.0f;
        level.armour = c.armour;
        level.charges = c.charges;
        level.commands.clear();
        CPBonus* bonus = Collect(c.bonus);
        ASSERT_NE(bonus, nullptr);
        // Right after collection the bonus no longer waits, yet nothing is paid and no command is
        // sent.
        EXPECT_FALSE(bonus->IsWaiting());
        EXPECT_EQ(level.money, 250.0f);
        EXPECT_TRUE(level.commands.empty());
        // The following frame pays the reward, and only the in and got effects remain live.
        Step(0.1f);
        EXPECT_EQ(LiveNames(), (std::vector<std::string>{"in", "got"}));
        EXPECT_FLOAT_EQ(level.armour, c.expectedArmour);
        EXPECT_EQ(level.charges, c.expectedCharges);
        EXPECT_FLOAT_EQ(level.money, c.expectedMoney);
        if (!c.command) {
            EXPECT_TRUE(level.commands.empty());
            continue;
        }
        ASSERT_EQ(level.commands.size(), 1u);
        EXPECT_EQ(level.commands[0].script, "gamemenu");
        EXPECT_EQ(level.commands[0].command, c.command);
        EXPECT_EQ(level.commands[0].params, c.params);
    }
}

// A race that ends in slow motion (its shots cleared with the level) leaves the game at its speed:
// the menus and the next race ran slowed.
TEST_F(Bonuses, SlowMotionCutShortByTheRacesEndGivesTheSpeedBack)
{
    ASSERT_TRUE(StartBonuses());
    g_TimeScale = 1.0f;
    ASSERT_NE(Collect("slow"), nullptr);
    // Each real frame of 0.05 s is scaled by the current speed, as the game sees it.
    for (int frame = 0; frame < 40; ++frame)
        Step(0.05f * g_TimeScale);
    ASSERT_LT(g_TimeScale, 1.0f);
    // Clearing the shots in mid slow motion must give back full speed, both to the game and to the
    // sound's frequency scale.
    system->Clear();
    EXPECT_FLOAT_EQ(g_TimeScale, 1.0f);
    EXPECT_FLOAT_EQ(level.frequencyScales.back(), 1.0f);
}

TEST_F(Bonuses, SlowMotionHalvesTheGameSpeedForTwentyRealSeconds)
{
    ASSERT_TRUE(StartBonuses());
    g_TimeScale = 1.0f;
    CPBonus* bonus = Collect("slow");
    ASSERT_NE(bonus, nullptr);
    // Real frames of 0.05 s; the game sees them scaled by the speed the bonus sets.
    int frames = 0;
    float slowestSeen = 1.0f;
    // The loop runs until the bonus and its effects have gone, leaving at most two live shots,
    // with 1000 frames as a bound.
    while (system->GetLiveShots().size() > 2 && frames < 1000) {
        Step(0.05f * g_TimeScale);
        ++frames;
        // After 200 real frames, 10 s, the bonus is holding the speed at a half.
        if (frames == 200) {
            EXPECT_EQ(bonus->GetPhase(), CPBonus::kHolding);
            EXPECT_FLOAT_EQ(g_TimeScale, 0.5f);
            EXPECT_FLOAT_EQ(level.frequencyScales.back(), 0.5f);
        }
        slowestSeen = std::min(slowestSeen, g_TimeScale);
    }
    // About 400 real frames of 0.05 s make 20 real seconds, whatever game time passed.
    EXPECT_NEAR(frames, 400, 2);
    EXPECT_FLOAT_EQ(slowestSeen, 0.5f);
    EXPECT_FLOAT_EQ(g_TimeScale, 1.0f);
    EXPECT_FLOAT_EQ(level.frequencyScales.back(), 1.0f);
    // Relaunched from the pool it waits again at full speed.
    Fire("slow", kSpot);
    EXPECT_EQ(bonus->GetPhase(), CPBonus::kSlowing);
    EXPECT_FLOAT_EQ(bonus->GetSlowFactor(), 1.0f);
    EXPECT_TRUE(bonus->IsWaiting());
    EXPECT_TRUE(bonus->IsVisible());
}

} // namespace
