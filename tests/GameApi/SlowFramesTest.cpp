#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Core/PGlobalTimer.h"
#include "CampaignDriving.h"

// The game on a slow machine: every frame takes a sixth of a second, measured by the game's own
// timer (on a hand clock) as start-up adds it to the kernel, rather than given to the world by the
// test. The race script runs race 1 of the campaign and the throttle key is held, as in
// CampaignTrackTest, whose car at 30 frames a second finishes in 69 to 70 s.
namespace {

class SlowFramesTest : public CampaignDrivingTest {
protected:
    static constexpr int64_t kCountsPerSecond = 600;
    static constexpr int64_t kFrameCounts = kCountsPerSecond / 6;

    SlowFramesTest() : m_counts(std::make_shared<int64_t>(0)), m_timer(HandClock(m_counts))
    {
        m_timer.SetPriority(10);
        world.kernel->AddTask(&m_timer);
        // Nothing here looks at the picture: the renderer rests.
        world.kernel->SuspendTask(world.render);
    }
    // The kernel outlives the fixture's timer: the timer leaves it first.
    ~SlowFramesTest() override { world.kernel->Forget(&m_timer); }

    // One pass of the kernel, a sixth of a second after the last.
    void SlowFrame()
    {
        *m_counts += kFrameCounts;
        world.kernel->RunPass();
    }

private:
    static SPTimerClock HandClock(const std::shared_ptr<int64_t>& counts)
    {
        SPTimerClock clock;
        clock.frequency = [] { return kCountsPerSecond; };
        clock.counter = [counts] { return *counts; };
        clock.milliseconds = [counts] { return static_cast<uint32_t>(*counts * 1000 / kCountsPerSecond); };
        return clock;
    }

    std::shared_ptr<int64_t> m_counts;
    CPGlobalTimer m_timer;
};

} // namespace

// A slow machine plays the game slower, never worse: each frame of a sixth of a second gives the
// world a tenth (the timer's bound), and the race clock, the time left and the total time count
// that tenth as the physics simulates it. Race 1 on the throttle alone then takes its usual time of
// the race clock, where a clock that counted the whole sixth ran far ahead of the cars.
TEST_F(SlowFramesTest, RaceOneOnTheThrottleAloneAtSixFramesASecondTakesItsUsualRaceTime)
{
    ASSERT_NE(BeginRace(1), nullptr);
    CPLevel& level = *CPLevel::GetInstance();
    Key("accelerate", true);

    Results outcome{"nil"};
    int frames = 0, unequal = 0;
    std::string firstUnequal;
    for (; outcome == Results{"nil"} && frames < 3000; ++frames) {
        const double total = g_TotalTime;
        const float clock = Number("return GetTime2()");
        const float left = level.Race().GetTimeLeft();
        SlowFrame();
        outcome = Eval("return Race.Step()");
        // Each frame's time, as every clock of the world counts it.
        const float published = g_DeltaTime;
        const float raced = Number("return GetTime2()") - clock;
        const bool equal = published > 0.0f && published <= CPGlobalTimer::kMaxFrameTime &&
                           std::abs(g_TotalTime - total - published) < 1e-6 &&
                           std::abs(left - level.Race().GetTimeLeft() - published) < 1e-4f &&
                           (raced == 0.0f || std::abs(raced - published) < 1e-4f);
        if (!equal && unequal++ == 0)
            firstUnequal = "frame " + std::to_string(frames) + ": published " + std::to_string(published) +
                           ", the race clock " + std::to_string(raced) + ", the time left " +
                           std::to_string(left - level.Race().GetTimeLeft()) + ", the total " +
                           std::to_string(g_TotalTime - total);
    }
    const float time = Number("return GetTime2()");
    std::printf("race 1 on the throttle alone at six frames a second: %s in %.2f s of race time, %d frames\n",
                outcome.at(0).c_str(), time, frames);
    EXPECT_EQ(unequal, 0) << "the first: " << firstUnequal;
    ASSERT_EQ(outcome, Results{"'finished'"});
    EXPECT_GE(time, 69.0f);
    EXPECT_LE(time, 73.0f);
}
