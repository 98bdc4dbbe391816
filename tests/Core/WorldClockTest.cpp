#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"
#include "Fixtures/HandClock.h"

// The world's clock as the game runs it: the timer on a hand clock measures each pass, the kernel
// steps the world's band and shows it every pass, and the loop keeps its pace on the same clock.

namespace {

constexpr float kStep = CPTaskManager::kWorldStep;

class ProbeTask : public IPTask {
public:
    explicit ProbeTask(int priority) { SetPriority(priority); }
    void Update() override
    {
        if (onUpdate)
            onUpdate();
    }
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "ProbeTask"; }
    std::function<void()> onUpdate;
};

// The game's loop in small: the timer at 10 on a hand clock, the world's band from 12 up to the
// renderer at 10000, the loop's pace on the same clock, and the tasks a test adds.
struct Loop {
    explicit Loop(double displayRate = 0.0)
    {
        g_AppActive = 1;
        g_TimeScale = 1.0f;
        kernel.SetWorldBand(12, 10000);
        kernel.SetPassClock([this] { return hand.now; }, [this](int64_t counts) { hand.now += counts; },
                            [] { return HandClock::kFrequency; });
        kernel.SetPassInterval(displayRate > 0.0 ? static_cast<int64_t>(HandClock::kFrequency / displayRate) : 0);
        timer.SetPriority(10);
        kernel.AddTask(&timer);
    }
    ~Loop()
    {
        g_TimeScale = 1.0f;
        g_AppActive = 1;
    }
    ProbeTask& Add(int priority)
    {
        tasks.push_back(std::make_unique<ProbeTask>(priority));
        kernel.AddTask(tasks.back().get());
        return *tasks.back();
    }
    // A pass that comes `seconds` after the one before.
    void Pass(double seconds)
    {
        hand.Advance(seconds);
        kernel.RunPass();
    }

    HandClock hand;
    CPGlobalTimer timer{hand.Make()};
    std::vector<std::unique_ptr<ProbeTask>> tasks;
    CPTaskManager kernel; // made last, gone first: the world's clock from frame 0, time 0
};

struct Step {
    float delta;
    double total;
};

} // namespace

// The world's time stands still while the timer is stopped (a script's StopGlobalTimer, until its
// StartGlobalTimer) or the time scale is 0, and the world still steps at the step's pace, with a
// frame time of 0: the main script, one of its tasks, goes on and can start the clock again, which
// resumes where it stood. At any pass rate, the step after the stop reads 0 and the step after
// the start reads the step's time again. StopGlobalTimer also clears the frame time of the step it
// is called in, which its clock then does not count; a time scale takes from the next step.
TEST(WorldClock, TimeStandingStillPausesTheWorldWhichStillSteps)
{
    const struct {
        const char* how;
        std::function<void(Loop&)> stop, start;
        int counted; // the steps the clock counted when it stopped
    } ways[] = {
        // What the script functions StopGlobalTimer and StartGlobalTimer do.
        {"the timer stopped",
         [](Loop& loop) {
             loop.timer.Stop();
             loop.kernel.ClearFrameTime();
         },
         [](Loop& loop) { loop.kernel.AddTask(&loop.timer); }, 9},
        {"a time scale of 0", [](Loop&) { g_TimeScale = 0.0f; }, [](Loop&) { g_TimeScale = 1.0f; }, 10},
    };
    for (const auto& way : ways) {
        for (const double rate : {60.0, 144.0, 10.0}) {
            SCOPED_TRACE(std::string(way.how) + " at " + std::to_string(rate) + " passes a second");
            Loop loop;
            std::vector<Step> steps;
            // The main script: it stops the clock in its tenth step and starts it again in its
            // fifteenth; what it reads is what a script reads.
            loop.Add(20).onUpdate = [&] {
                steps.push_back({g_DeltaTime, g_TotalTime});
                if (steps.size() == 10)
                    way.stop(loop);
                if (steps.size() == 15)
                    way.start(loop);
            };
            for (int pass = 0; pass < static_cast<int>(rate); ++pass)
                loop.Pass(1.0 / rate);
            ASSERT_GE(steps.size(), 59u) << "the world steps at the step's pace all along";
            ASSERT_LE(steps.size(), 61u);
            EXPECT_NEAR(steps[9].total, 10.0 * kStep, 1e-5) << "read before the stop";
            const double stood = steps[10].total;
            EXPECT_NEAR(stood, way.counted * kStep, 1e-5);
            for (size_t i = 10; i < 15; ++i) {
                EXPECT_EQ(steps[i].delta, 0.0f) << "step " << i + 1;
                EXPECT_EQ(steps[i].total, stood) << "step " << i + 1;
            }
            for (size_t i = 15; i < steps.size(); ++i) {
                EXPECT_FLOAT_EQ(steps[i].delta, kStep) << "step " << i + 1;
                EXPECT_NEAR(steps[i].total, stood + static_cast<double>(i - 14) * kStep, 1e-5) << "step " << i + 1;
            }
        }
    }
}

// A frame time cleared in the middle of a step (what a script's ClearTimer, StopGlobalTimer and
// SetActions and the level's start ask of the kernel) reads 0 from the call on: the caller and
// every task after it in that step (the physics, here) read 0, and the world's clock does not
// count that step, so at every step what the physics moved and what the clock counts agree. The
// steps after it run on; a picture that clears its frame time leaves the world's clock alone.
TEST(WorldClock, AFrameTimeClearedInAStepIsNeitherMovedNorCounted)
{
    for (const double rate : {10.0, 60.0}) {
        SCOPED_TRACE(std::to_string(rate) + " passes a second");
        Loop loop;
        int step = 0;
        float before = -1.0f, after = -1.0f;
        loop.Add(20).onUpdate = [&] {
            if (++step != 3)
                return;
            before = g_DeltaTime;
            loop.kernel.ClearFrameTime();
            after = g_DeltaTime;
        };
        double moved = 0.0;
        std::vector<float> given;
        loop.Add(400).onUpdate = [&] {
            moved += g_DeltaTime;
            given.push_back(g_DeltaTime);
            ASSERT_NEAR(g_TotalTime, moved, 1e-6) << "step " << given.size();
        };
        loop.Add(10000).onUpdate = [&] {
            loop.kernel.ClearFrameTime();
            EXPECT_EQ(g_DeltaTime, 0.0f);
        };
        for (int pass = 0; pass < static_cast<int>(rate); ++pass)
            loop.Pass(1.0 / rate);
        EXPECT_FLOAT_EQ(before, kStep);
        EXPECT_EQ(after, 0.0f) << "the caller reads 0 from the call on";
        ASSERT_GE(given.size(), 59u);
        for (size_t i = 0; i < given.size(); ++i)
            EXPECT_EQ(given[i], i == 2 ? 0.0f : kStep) << "step " << i + 1;
        EXPECT_NEAR(loop.kernel.GetWorldTime(), moved, 1e-6);
        EXPECT_NEAR(moved, static_cast<double>(given.size() - 1) * kStep, 1e-5);
    }
}

// A minimised game runs no task (the window suspends the timer, as the window procedure does), and
// the time it spent so is nobody's: the world goes on from where it stood, step by step.
TEST(WorldClock, TimeSpentInactiveIsNeverTheWorlds)
{
    Loop loop;
    std::vector<Step> steps;
    loop.Add(500).onUpdate = [&] { steps.push_back({g_DeltaTime, g_TotalTime}); };
    for (int i = 0; i < 3; ++i)
        loop.Pass(kStep);
    loop.kernel.SuspendTask(&loop.timer);
    g_AppActive = 0;
    for (int i = 0; i < 100; ++i)
        loop.Pass(0.1);
    loop.kernel.ResumeTask(&loop.timer);
    g_AppActive = 1;
    for (int i = 0; i < 3; ++i)
        loop.Pass(kStep);
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_NEAR(steps.back().total, 6.0 * kStep, 1e-5);
}

// With the display's pace, a picture goes up at every refresh: the loop keeps to the display's
// interval and the present waits for the next refresh, whatever its rate against the world's
// steps; with vsync off, every pass draws one. Each picture shows the world between its last two
// steps, so a car at a steady speed advances by even amounts from picture to picture, where
// pictures of the last step as it stood came two and three refreshes apart at 144 Hz.
TEST(WorldClock, PicturesAtTheDisplaysPaceShowTheWorldMovingEvenly)
{
    constexpr float kSpeed = 30.0f;      // units a second of game time
    constexpr double kDrawCost = 0.003;  // seconds a picture takes to draw
    for (const int rate : {60, 75, 120, 144, 0}) {
        SCOPED_TRACE(rate == 0 ? std::string("vsync off") : std::to_string(rate) + " Hz");
        Loop loop(rate);
        float x = 0.0f, from = 0.0f;
        loop.Add(500).onUpdate = [&] {
            from = x;
            x += kSpeed * g_DeltaTime;
        };
        std::vector<double> drawn, presented;
        loop.Add(10000).onUpdate = [&] {
            drawn.push_back(from + (x - from) * g_StepBlend);
            loop.hand.Advance(kDrawCost);
            if (rate > 0) {
                // The present waits for the next refresh.
                const int64_t period = HandClock::kFrequency / rate;
                loop.hand.now = (loop.hand.now + period - 1) / period * period;
            }
            presented.push_back(loop.hand.Seconds());
            loop.kernel.PictureShown();
            if (loop.hand.Seconds() >= 2.5)
                loop.kernel.KillAllTasks();
        };
        EXPECT_EQ(loop.kernel.Run(), 0);
        // The first half second settles the loop; the next two seconds are measured.
        std::vector<double> advances, apart;
        for (size_t i = 1; i < drawn.size(); ++i) {
            if (presented[i - 1] < 0.5)
                continue;
            advances.push_back(drawn[i] - drawn[i - 1]);
            apart.push_back(presented[i] - presented[i - 1]);
        }
        ASSERT_GT(advances.size(), 100u);
        const double period = rate > 0 ? 1.0 / rate : kDrawCost;
        for (size_t i = 0; i < apart.size(); ++i)
            ASSERT_NEAR(apart[i], period, 2e-6) << "picture " << i << ": one at every refresh";
        const double mean = std::accumulate(advances.begin(), advances.end(), 0.0) / advances.size();
        EXPECT_NEAR(mean, kSpeed * period, kSpeed * period * 0.01);
        for (size_t i = 0; i < advances.size(); ++i)
            ASSERT_NEAR(advances[i], mean, mean * 0.1) << "picture " << i;
    }
}
