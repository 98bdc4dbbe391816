#include <gtest/gtest.h>

#include "Core/FrameGlobals.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"

namespace {

// A hand-driven clock: tests move time.
struct FakeClock {
    int64_t frequency = 1000;
    int64_t counter = 0;
    uint32_t millis = 0;

    SPTimerClock Make()
    {
        SPTimerClock clock;
        clock.frequency = [this] { return frequency; };
        clock.counter = [this] { return counter; };
        clock.milliseconds = [this] { return millis; };
        return clock;
    }
};

class GlobalTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_TimeScale = 1.0f;
        g_DeltaTime = 5.0f;
        g_TotalTime = 99.0;
        g_FrameCount = 42;
    }
    void TearDown() override { g_TimeScale = 1.0f; }

    FakeClock clock;
};

} // namespace

TEST_F(GlobalTimerTest, FirstUpdateMeasuresFromTheStartReading)
{
    CPGlobalTimer timer(clock.Make());
    EXPECT_EQ(CPGlobalTimer::GetInstance(), &timer);
    clock.counter = 5000;
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(g_DeltaTime, 0.0f);
    EXPECT_EQ(g_TotalTime, 0.0);
    EXPECT_EQ(g_FrameCount, 0);

    clock.counter = 5250;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.25f);
    EXPECT_DOUBLE_EQ(g_TotalTime, 0.25);
    EXPECT_EQ(g_FrameCount, 1);
}

TEST_F(GlobalTimerTest, SuspendedTimeNeverReachesTheTotal)
{
    CPGlobalTimer timer(clock.Make()); // outlives the kernel, whose lists point at it
    CPTaskManager kernel;
    timer.SetPriority(10);
    ASSERT_TRUE(kernel.AddTask(&timer));
    clock.counter = 100; // 0.1 s before the suspension
    timer.Update();
    kernel.SuspendTask(&timer);
    clock.counter = 60100; // a minute minimised
    kernel.ResumeTask(&timer);
    clock.counter = 60300; // 0.2 s after the resumption
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.2f);
    EXPECT_NEAR(g_TotalTime, 0.3, 1e-6);
}

TEST_F(GlobalTimerTest, ScaleZeroFreezesTimeButCountsFrames)
{
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    g_TimeScale = 0.0f;
    for (int i = 1; i <= 3; ++i) {
        clock.counter += 500;
        timer.Update();
    }
    EXPECT_EQ(g_DeltaTime, 0.0f);
    EXPECT_EQ(g_TotalTime, 0.0);
    EXPECT_EQ(g_FrameCount, 3);
    g_TimeScale = 2.0f;
    clock.counter += 500;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 1.0f);
}

TEST_F(GlobalTimerTest, SecondStartKeepsTotalsButRereadsTheClock)
{
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    clock.counter = 1000;
    timer.Update();
    timer.Stop();
    EXPECT_FALSE(timer.IsStarted());

    clock.frequency = 2000;
    clock.counter = 9000;
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(g_DeltaTime, 0.0f);
    EXPECT_EQ(g_FrameCount, 1);
    EXPECT_DOUBLE_EQ(g_TotalTime, 1.0);
    clock.counter = 10000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.5f);
    EXPECT_DOUBLE_EQ(g_TotalTime, 1.5);
    EXPECT_FALSE(timer.Start()) << "a started timer refuses a second start";
}

TEST_F(GlobalTimerTest, MillisecondFallbackSurvivesTheWrap)
{
    clock.frequency = 0;
    clock.millis = 0xFFFFFF00u;
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    EXPECT_FALSE(timer.IsCounterMode());
    clock.millis = 0x00000064u; // 356 ms later, across the wrap
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.356f);

    clock.millis = 0x00001000u;
    timer.OnResume();
    clock.millis = 0x00001010u;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.016f);
}
