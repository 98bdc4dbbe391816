#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"

namespace {

// A hand-driven clock: tests move time, in frames shorter than the timer's bound unless they
// test it.
struct FakeClock {
    int64_t frequency = 10000;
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

// The timer measures; the kernel publishes what it measured. Without a world band the kernel
// publishes each pass's time at once, as the timer's own rules have it.
class GlobalTimerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_TimeScale = 1.0f;
        g_DeltaTime = 5.0f;
        g_TotalTime = 99.0;
        g_FrameCount = 42;
        // The world's clock starts with its kernel, at frame 0 and time 0.
        kernel = std::make_unique<CPTaskManager>();
    }
    void TearDown() override
    {
        kernel.reset();
        g_TimeScale = 1.0f;
    }

    FakeClock clock;
    std::unique_ptr<CPTaskManager> kernel;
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
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.025f);
    EXPECT_DOUBLE_EQ(g_TotalTime, 0.025f);
    EXPECT_EQ(g_FrameCount, 1);
}

TEST_F(GlobalTimerTest, SuspendedTimeNeverReachesTheTotal)
{
    CPGlobalTimer timer(clock.Make());
    timer.SetPriority(10);
    ASSERT_TRUE(kernel->AddTask(&timer));
    clock.counter = 100; // 0.01 s before the suspension
    timer.Update();
    kernel->SuspendTask(&timer);
    clock.counter = 600100; // a minute minimised
    kernel->ResumeTask(&timer);
    clock.counter = 600300; // 0.02 s after the resumption
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.02f);
    EXPECT_NEAR(g_TotalTime, 0.03, 1e-6);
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
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.1f);
}

TEST_F(GlobalTimerTest, SecondStartKeepsTotalsButRereadsTheClock)
{
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    clock.counter = 500;
    timer.Update();
    timer.Stop();
    EXPECT_FALSE(timer.IsStarted());

    clock.frequency = 20000;
    clock.counter = 9000;
    ASSERT_TRUE(timer.Start());
    EXPECT_EQ(g_FrameCount, 1);
    EXPECT_DOUBLE_EQ(g_TotalTime, 0.05f);
    clock.counter = 10000;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.05f);
    EXPECT_NEAR(g_TotalTime, 0.1, 1e-6);
    EXPECT_FALSE(timer.Start()) << "a started timer refuses a second start";
}

TEST_F(GlobalTimerTest, MillisecondFallbackSurvivesTheWrap)
{
    clock.frequency = 0;
    clock.millis = 0xFFFFFFC0u;
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    EXPECT_FALSE(timer.IsCounterMode());
    clock.millis = 0x00000010u; // 80 ms later, across the wrap
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.08f);

    clock.millis = 0x00001000u;
    timer.OnResume();
    clock.millis = 0x00001010u;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, 0.016f);
}

// A frame that took longer than the bound (a stall, a busy machine) is published as the bound,
// before the time scale, and the total counts what was published: every clock of the game world
// reads the time the physics simulates. Nothing is owed to the frames after it.
TEST_F(GlobalTimerTest, AFrameLongerThanTheBoundIsPublishedAsTheBound)
{
    struct Case {
        int64_t counts; // milliseconds the frame took
        float scale;
        float published;
    } cases[] = {{50, 1.0f, 0.05f},  {100, 1.0f, 0.1f}, {167, 1.0f, 0.1f}, {60000, 1.0f, 0.1f},
                 {16, 1.0f, 0.016f}, {167, 0.5f, 0.05f}, {50, 0.5f, 0.025f}};
    clock.frequency = 1000;
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    double total = 0.0;
    for (const Case& c : cases) {
        g_TimeScale = c.scale;
        clock.counter += c.counts;
        timer.Update();
        total += c.published;
        EXPECT_FLOAT_EQ(g_DeltaTime, c.published) << c.counts << " ms at scale " << c.scale;
        EXPECT_NEAR(g_TotalTime, total, 1e-6) << c.counts << " ms at scale " << c.scale;
    }

    clock.frequency = 0; // the millisecond clock is bounded alike
    timer.Stop();
    timer.Start();
    g_TimeScale = 1.0f;
    clock.millis += 2500;
    timer.Update();
    EXPECT_FLOAT_EQ(g_DeltaTime, kMaxFrameTime);
}

// Without a world band the pass's time is the frame's: a frame time cleared in it (a script's
// ClearTimer) is taken back from the total, which counts only what the frames were given.
TEST_F(GlobalTimerTest, AClearedFrameTimeIsTakenBackFromTheTotal)
{
    CPGlobalTimer timer(clock.Make());
    timer.Start();
    clock.counter = 250;
    timer.Update();
    clock.counter = 500;
    timer.Update();
    kernel->ClearFrameTime();
    EXPECT_EQ(g_DeltaTime, 0.0f);
    EXPECT_DOUBLE_EQ(g_TotalTime, 0.025f);
    clock.counter = 750;
    timer.Update();
    EXPECT_NEAR(g_TotalTime, 0.05, 1e-6);
    EXPECT_EQ(g_FrameCount, 3);
}

namespace {

class CountingTask : public IPTask {
public:
    void Update() override { deltas.push_back(g_DeltaTime); }
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CountingTask"; }
    std::vector<float> deltas;
};

} // namespace

// The kernel that steps the game world takes each pass's time from the timer, bounded and before
// the time scale: a long frame in slow motion is six steps, each half a step of the game's time.
TEST_F(GlobalTimerTest, TheKernelStepsTheWorldByThePassTimeBeforeTheScale)
{
    clock.frequency = 1000;
    CPGlobalTimer timer(clock.Make());
    CountingTask world;
    kernel->SetWorldBand(20, 10000);
    timer.SetPriority(10);
    world.SetPriority(500);
    ASSERT_TRUE(kernel->AddTask(&timer));
    ASSERT_TRUE(kernel->AddTask(&world));
    g_TimeScale = 0.5f;
    clock.counter += 167;
    kernel->RunPass();
    ASSERT_EQ(world.deltas.size(), 6u);
    EXPECT_FLOAT_EQ(world.deltas[0], 0.5f * CPTaskManager::kWorldStep);
    EXPECT_FLOAT_EQ(timer.GetLastMeasured(), kMaxFrameTime);
}
