#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Core/PGlobalTimer.h"
#include "CampaignDriving.h"

// The game on a slow machine: every pass of the loop takes a sixth of a second, measured by the
// game's own timer (on the world's hand clock) as start-up adds it to the kernel. The race script
// runs each race of the campaign, stepped as the game's main script steps it, and the throttle key
// is held, as in CampaignTrackTest, whose car at 30 frames a second finishes in 69 to 72 s and earns
// bronze.
namespace {

class SlowFramesTest : public CampaignDrivingTest {
protected:
    // Nothing here looks at the picture: the renderer rests.
    SlowFramesTest() { world.kernel->SuspendTask(world.render); }

    // One pass of the kernel, a sixth of a second after the last.
    void SlowFrame() { world.Frame(1.0f / 6.0f); }
};

// A slow machine plays the game slower, never worse: each frame of a sixth of a second gives the
// world a tenth (the timer's bound), in six steps of its own, and the race clock, the time left and
// the total time count that tenth as the physics simulates it. Each race on the throttle alone then
// takes its usual time of the race clock, with its usual medal: the stop zone holds the car for its
// four seconds, where a car that went four units a frame passed it between two frames and won
// silver or gold.
class SlowRacesTest : public SlowFramesTest, public ::testing::WithParamInterface<int> {};

TEST_P(SlowRacesTest, EachRaceOnTheThrottleAloneAtSixFramesASecondTakesItsUsualTimeAndMedal)
{
    const int race = GetParam();
    ASSERT_NE(BeginRace(race), nullptr);
    CPLevel& level = *CPLevel::GetInstance();
    CPPlayer& car = *dynamic_cast<CPPlayer*>(level.GetPlayer());
    Key("accelerate", true);

    Results outcome{"nil"};
    world.EachStep([&] {
        if (outcome == Results{"nil"})
            outcome = Eval("return Race.Step()");
    });
    int frames = 0, unequal = 0;
    float held = 0.0f;
    std::string firstUnequal;
    for (; outcome == Results{"nil"} && frames < 3000; ++frames) {
        const double total = world.kernel->GetWorldTime();
        const float clock = Number("return GetTime2()");
        const float left = level.Race().GetTimeLeft();
        SlowFrame();
        // Each frame's time, as every clock of the world counts it: the world's steps, the race
        // clock (which starts at GO and stops at the finish, within the frame's steps) and the time
        // left.
        const float stepped = static_cast<float>(world.kernel->GetWorldTime() - total);
        const float raced = Number("return GetTime2()") - clock;
        const bool equal = stepped > 0.0f && stepped <= kMaxFrameTime + 1e-6f &&
                           std::abs(left - level.Race().GetTimeLeft() - stepped) < 1e-4f &&
                           (raced == 0.0f || clock == 0.0f || std::abs(raced - stepped) < 1e-4f ||
                            outcome != Results{"nil"});
        if (!equal && unequal++ == 0)
            firstUnequal = "frame " + std::to_string(frames) + ": stepped " + std::to_string(stepped) +
                           ", the race clock " + std::to_string(raced) + ", the time left " +
                           std::to_string(left - level.Race().GetTimeLeft());
        if (raced > 0.0f && car.IsLocked() && car.GetDamage() < 100.0f)
            held += raced;
    }
    const float time = Number("return GetTime2()");
    const std::string medal =
        Eval("return Race.medalNames[Race.MedalFor(" + std::to_string(time) + ", Campaign[" + std::to_string(race) +
             "].medals)]")
            .at(0);
    std::printf("race %d on the throttle alone at six frames a second: %s in %.2f s of race time (%s), %d frames, held "
                "%.2f s in the stop zone\n",
                race, outcome.at(0).c_str(), time, medal.c_str(), frames, held);
    EXPECT_EQ(unequal, 0) << "the first: " << firstUnequal;
    ASSERT_EQ(outcome, Results{"'finished'"});
    EXPECT_NEAR(held, 4.0f, 0.15f) << "the stop zone's hold";
    EXPECT_EQ(medal, "'bronze'") << "the throttle alone's medal";
    EXPECT_GE(time, 69.0f);
    EXPECT_LE(time, 73.0f);
}

INSTANTIATE_TEST_SUITE_P(Races, SlowRacesTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) { return "Race" + std::to_string(param.param); });

} // namespace
