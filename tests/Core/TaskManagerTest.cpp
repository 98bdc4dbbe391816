#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PTaskManager.h"
#include "Platform/MessagePump.h"

namespace {

std::vector<std::string> g_log;

class LogTask : public IPTask {
public:
    LogTask(std::string name, int priority) : m_name(std::move(name)) { SetPriority(priority); }
    void Update() override
    {
        g_log.push_back(m_name);
        if (onUpdate)
            onUpdate();
    }
    void Stop() override
    {
        g_log.push_back("stop " + m_name);
        IPTask::Stop();
    }
    void OnSuspend() override { g_log.push_back("suspend " + m_name); }
    void OnResume() override { g_log.push_back("resume " + m_name); }
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "LogTask"; }

    std::function<void()> onUpdate;

private:
    std::string m_name;
};

class FakePump : public Platform::IMessagePump {
public:
    Result PumpOne() override
    {
        ++pumped;
        if (queue.empty())
            return Result::None;
        std::function<Result()> message = queue.front();
        queue.pop_front();
        return message();
    }
    std::deque<std::function<Result()>> queue;
    int pumped = 0;
};

class TaskManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        g_AppActive = 1;
        kernel.SetMessagePump(&pump);
    }
    void TearDown() override { g_AppActive = 1; }

    LogTask* Make(const std::string& name, int priority)
    {
        tasks.push_back(std::make_unique<LogTask>(name, priority));
        return tasks.back().get();
    }

    // Tasks outlive the kernel, whose lists still point at them when it is destroyed.
    std::vector<std::unique_ptr<LogTask>> tasks;
    CPTaskManager kernel;
    FakePump pump;
};

} // namespace

TEST_F(TaskManagerTest, RunsInPriorityOrderEqualPrioritiesInAddOrder)
{
    ASSERT_TRUE(kernel.AddTask(Make("render", 10000)));
    ASSERT_TRUE(kernel.AddTask(Make("timer", 10)));
    ASSERT_TRUE(kernel.AddTask(Make("music", 12)));
    ASSERT_TRUE(kernel.AddTask(Make("input", 12)));
    ASSERT_TRUE(kernel.RunPass());
    EXPECT_EQ(g_log, (std::vector<std::string>{"timer", "music", "input", "render"}));
    EXPECT_EQ(CPTaskManager::GetInstance(), &kernel);
}

TEST_F(TaskManagerTest, AddRefusesNullAndStartedTasks)
{
    LogTask* task = Make("a", 1);
    EXPECT_FALSE(kernel.AddTask(CPSmartPointer<IPTask>()));
    ASSERT_TRUE(kernel.AddTask(task));
    EXPECT_FALSE(kernel.AddTask(task));
    EXPECT_EQ(kernel.GetRunningCount(), 1);
}

TEST_F(TaskManagerTest, KillSetByEarlierTaskDropsLaterTaskWithoutUpdate)
{
    LogTask* first = Make("first", 1);
    LogTask* second = Make("second", 2);
    first->onUpdate = [second] { second->SetKill(true); };
    kernel.AddTask(first);
    kernel.AddTask(second);
    ASSERT_TRUE(kernel.RunPass());
    EXPECT_EQ(g_log, (std::vector<std::string>{"first", "stop second"}));
    EXPECT_FALSE(kernel.IsRunning(second));
    // Dropped and stopped: it can be added again.
    EXPECT_TRUE(kernel.AddTask(second));
}

TEST_F(TaskManagerTest, TaskStoppedAndReaddedBeforeTheWalkRunsOncePerFrame)
{
    LogTask* first = Make("first", 1);
    LogTask* second = Make("second", 2);
    bool done = false;
    first->onUpdate = [this, second, &done] {
        if (!done) {
            done = true;
            second->Stop();
            kernel.AddTask(second);
        }
    };
    kernel.AddTask(first);
    kernel.AddTask(second);
    ASSERT_TRUE(kernel.RunPass());
    EXPECT_EQ(g_log, (std::vector<std::string>{"first", "stop second", "second"}));
    EXPECT_EQ(kernel.GetRunningCount(), 2);
    g_log.clear();
    ASSERT_TRUE(kernel.RunPass());
    EXPECT_EQ(g_log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TaskManagerTest, TasksAddedDuringTheWalkRunWhenTheyLandAhead)
{
    LogTask* middle = Make("middle", 5);
    LogTask* early = Make("early", 1);
    LogTask* late = Make("late", 9);
    middle->onUpdate = [this, early, late] {
        if (!early->IsStarted()) {
            kernel.AddTask(early);
            kernel.AddTask(late);
        }
    };
    kernel.AddTask(middle);
    kernel.RunPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"middle", "late"}));
}

TEST_F(TaskManagerTest, SuspendAndResumeMoveBetweenListsAndIgnoreWrongList)
{
    LogTask* a = Make("a", 1);
    LogTask* b = Make("b", 2);
    LogTask* c = Make("c", 3);
    kernel.AddTask(a);
    kernel.AddTask(b);
    kernel.AddTask(c);
    kernel.ResumeTask(b);  // not suspended: nothing happens
    kernel.SuspendTask(b);
    kernel.SuspendTask(b);  // already suspended: nothing happens
    EXPECT_EQ(g_log, (std::vector<std::string>{"suspend b"}));
    EXPECT_TRUE(kernel.IsSuspended(b));
    kernel.RunPass();
    b->SetPriority(10);
    kernel.ResumeTask(b);
    g_log.clear();
    kernel.RunPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "c", "b"})) << "resumed by priority, not old position";
}

TEST_F(TaskManagerTest, TaskSuspendingItselfDuringTheWalkKeepsTheWalkGoing)
{
    LogTask* a = Make("a", 1);
    LogTask* b = Make("b", 2);
    a->onUpdate = [this, a] { kernel.SuspendTask(a); };
    kernel.AddTask(a);
    kernel.AddTask(b);
    kernel.RunPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "suspend a", "b"}));
}

TEST_F(TaskManagerTest, KillAllLeavesSuspendedTasksAlone)
{
    LogTask* a = Make("a", 1);
    LogTask* b = Make("b", 2);
    kernel.AddTask(a);
    kernel.AddTask(b);
    kernel.SuspendTask(b);
    kernel.KillAllTasks();
    EXPECT_TRUE(a->IsKillRequested());
    EXPECT_FALSE(b->IsKillRequested());
}

TEST_F(TaskManagerTest, CloseWhileActiveEndsAfterOnePassThatDropsEverything)
{
    kernel.AddTask(Make("a", 1));
    kernel.AddTask(Make("b", 2));
    pump.queue.push_back([this] {
        kernel.KillAllTasks();  // what the close handler does alongside posting quit
        return Platform::IMessagePump::Result::Dispatched;
    });
    pump.queue.push_back([] { return Platform::IMessagePump::Result::Quit; });
    EXPECT_EQ(kernel.Run(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"stop a", "stop b"}));
}

TEST_F(TaskManagerTest, EmptyRunningListEndsTheLoopWithoutQuit)
{
    LogTask* a = Make("a", 1);
    a->onUpdate = [this] { kernel.KillAllTasks(); };
    kernel.AddTask(a);
    EXPECT_EQ(kernel.Run(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "stop a"}));
}

TEST_F(TaskManagerTest, InactivePassesRunNoTaskAndHoldDeltaAtZero)
{
    kernel.AddTask(Make("a", 1));
    g_AppActive = 0;
    g_DeltaTime = 0.5f;
    EXPECT_TRUE(kernel.RunPass());
    EXPECT_TRUE(kernel.RunPass());
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_DeltaTime, 0.0f);
    EXPECT_EQ(pump.pumped, 2) << "messages are still pumped while inactive";
}

TEST_F(TaskManagerTest, QuitWhileInactiveStillEndsTheLoop)
{
    kernel.AddTask(Make("a", 1));
    g_AppActive = 0;
    pump.queue.push_back([this] {
        kernel.KillAllTasks();
        return Platform::IMessagePump::Result::Dispatched;
    });
    pump.queue.push_back([] { return Platform::IMessagePump::Result::Quit; });
    EXPECT_EQ(kernel.Run(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"stop a"}));
    EXPECT_EQ(kernel.GetRunningCount(), 0);
}

// With a pace the loop waits out the rest of each pass's interval instead of spinning; a pass
// that ran late is followed at once; inactive passes, which only pump, wait their own interval.
TEST_F(TaskManagerTest, PacedLoopWaitsOutEachPassAndCatchesUpWithoutBursts)
{
    int64_t now = 0;
    std::vector<int64_t> waits;
    kernel.SetPassClock([&now] { return now; }, [&](int64_t counts) {
        waits.push_back(counts);
        now += counts;
    });
    kernel.SetPassInterval(100);
    const int64_t work[] = {30, 250, 10, 10, 10};  // the second pass runs late
    int pass = 0;
    LogTask* a = Make("a", 1);
    a->onUpdate = [&] {
        now += work[pass];
        if (++pass == 5)
            g_AppActive = 0;
    };
    kernel.AddTask(a);
    pump.queue.resize(5, [] { return Platform::IMessagePump::Result::None; });
    pump.queue.push_back([this] {
        kernel.KillAllTasks();
        return Platform::IMessagePump::Result::Dispatched;
    });
    pump.queue.push_back([] { return Platform::IMessagePump::Result::Quit; });
    EXPECT_EQ(kernel.Run(), 0);
    ASSERT_EQ(waits.size(), 6u);
    EXPECT_EQ(std::vector<int64_t>(waits.begin(), waits.begin() + 4), (std::vector<int64_t>{70, 0, 90, 90}));
    EXPECT_EQ(waits[4], CPTaskManager::kInactiveInterval - 10);
    EXPECT_EQ(waits[5], CPTaskManager::kInactiveInterval);
}

TEST_F(TaskManagerTest, LoopEndHooksRunOnce)
{
    int calls = 0;
    kernel.AddLoopEndHook([&calls] { ++calls; });
    EXPECT_EQ(kernel.Run(), 0);
    EXPECT_EQ(calls, 1);
}

// A profiler sees every update of the walk, around the update itself, and the walk is the same
// as without it: a task suspending itself, one killed by another (stopped, not updated).
TEST_F(TaskManagerTest, ObserverSeesEveryUpdateAndChangesNothing)
{
    struct Observer : IPTaskObserver {
        void BeforeUpdate(const IPTask* task) override { g_log.push_back("before " + Name(task)); }
        void AfterUpdate(const IPTask* task) override { g_log.push_back("after " + Name(task)); }
        std::string Name(const IPTask* task) const { return task == a ? "a" : task == b ? "b" : "c"; }
        const IPTask* a = nullptr;
        const IPTask* b = nullptr;
    } observer;
    LogTask* a = Make("a", 1);
    LogTask* b = Make("b", 2);
    LogTask* c = Make("c", 3);
    a->onUpdate = [this, a, c] {
        kernel.SuspendTask(a);
        c->SetKill(true);
    };
    observer.a = a;
    observer.b = b;
    kernel.AddTask(a);
    kernel.AddTask(b);
    kernel.AddTask(c);
    kernel.SetTaskObserver(&observer);
    kernel.RunPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"before a", "a", "suspend a", "after a", "before b", "b", "after b",
                                               "stop c"}));
    // Removed by a task while it runs: told after that update still, and of nothing later.
    b->onUpdate = [this] { kernel.SetTaskObserver(nullptr); };
    g_log.clear();
    kernel.RunPass();
    kernel.RunPass();
    EXPECT_EQ(g_log, (std::vector<std::string>{"before b", "b", "after b", "b"}));
}

// The world's band on its fixed step: the tasks before it run every pass, the band once for each
// step that fell due in the pass's time (what is left over waits for the next pass), and the tasks
// past it (the renderer) every pass, showing the world between its last two steps. A pass without
// a step still stops a killed task of the band, so a quit ends the loop whatever the time.
class WorldStepTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        g_TimeScale = 1.0f;
        kernel.SetWorldBand(20, 10000);
        kernel.AddTask(Make("input", 12));
        kernel.AddTask(Make("world", 500));
        kernel.AddTask(Make("render", 10000));
    }
    void TearDown() override
    {
        g_TimeScale = 1.0f;
        TaskManagerTest::TearDown();
    }
    // A pass that stands for `seconds`, as the timer measures it.
    void Pass(float seconds)
    {
        kernel.SetPassTime(seconds);
        kernel.RunPass();
    }
    static constexpr float kStep = CPTaskManager::kWorldStep;
};

TEST_F(WorldStepTest, TheBandRunsOnceForEachStepDueAndTheRendererEveryPass)
{
    const struct {
        float seconds;
        std::vector<std::string> log;
    } passes[] = {
        {kStep, {"input", "world", "render"}},
        {0.1f, {"input", "world", "world", "world", "world", "world", "world", "render"}},
        {kStep * 0.4f, {"input", "render"}},
        {kStep * 0.4f, {"input", "render"}},
        {kStep * 0.4f, {"input", "world", "render"}},  // 1.2 steps owed: one, 0.2 left
        {kStep * 2.0f, {"input", "world", "world", "render"}},
    };
    for (const auto& pass : passes) {
        SCOPED_TRACE(pass.seconds);
        g_log.clear();
        Pass(pass.seconds);
        EXPECT_EQ(g_log, pass.log);
        EXPECT_EQ(kernel.GetLastPassSteps(), static_cast<int>(pass.log.size()) - 2);
    }
}

// Each step publishes its own time: the step (times the time scale, so slow motion steps as often,
// by less), the total time advancing step by step from where the world left it, and a frame count
// of its own. The renderer reads the picture's: the blend between the last two steps, the time
// between theirs, and the game time since the picture before.
TEST_F(WorldStepTest, EachStepPublishesItsTimeAndThePictureItsBlend)
{
    std::vector<float> deltas;
    std::vector<double> totals;
    std::vector<int> frames;
    struct Picture {
        float blend, delta;
        double total;
        int frame;
    };
    std::vector<Picture> pictures;
    tasks[1]->onUpdate = [&] {
        deltas.push_back(g_DeltaTime);
        totals.push_back(g_TotalTime);
        frames.push_back(g_FrameCount);
        EXPECT_EQ(g_StepBlend, 1.0f) << "inside a step the world is as it stands";
    };
    tasks[2]->onUpdate = [&] { pictures.push_back({g_StepBlend, g_DeltaTime, g_TotalTime, g_FrameCount}); };
    Pass(kStep * 3.0f);
    ASSERT_EQ(deltas.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(deltas[i], kStep);
        EXPECT_NEAR(totals[i], kStep * (i + 1), 1e-6);
        EXPECT_EQ(frames[i], i + 1);
    }
    Pass(kStep * 0.5f);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_NEAR(pictures[0].blend, 0.0f, 1e-3f) << "right on a step: as the step before left it";
    EXPECT_NEAR(pictures[0].total, 2.0 * kStep, 1e-6);
    EXPECT_EQ(pictures[0].frame, 3);
    EXPECT_NEAR(pictures[1].blend, 0.5f, 1e-3f);
    EXPECT_NEAR(pictures[1].total, 2.5 * kStep, 1e-6);
    EXPECT_NEAR(pictures[1].delta, 0.5f * kStep, 1e-6f);

    g_TimeScale = 0.25f;
    deltas.clear();
    totals.clear();
    Pass(kStep * 2.0f);
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_FLOAT_EQ(deltas[0], 0.25f * kStep);
    EXPECT_NEAR(totals[1], 3.5 * kStep, 1e-6);

    g_TimeScale = 0.0f;
    deltas.clear();
    Pass(kStep);
    EXPECT_EQ(deltas, (std::vector<float>{0.0f})) << "time stands still, the world's rules still look";
}

TEST_F(WorldStepTest, APassWithoutAStepStopsAKilledTaskOfTheBandAndTheLoopEnds)
{
    tasks[1]->SetKill(true);
    g_log.clear();
    Pass(0.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"input", "stop world", "render"}));
    kernel.KillAllTasks();
    g_log.clear();
    Pass(0.0f);
    EXPECT_EQ(g_log, (std::vector<std::string>{"stop input", "stop render"}));
    EXPECT_EQ(kernel.GetRunningCount(), 0);
}

// With the display's pace off, a pass that neither moved the world nor put up a new picture waits
// for the next step rather than spin; a pass that stepped, or showed a new picture, goes on at once.
TEST_F(WorldStepTest, APassWithNothingNewWaitsForTheNextStep)
{
    int64_t now = 0;
    std::vector<std::pair<int, int64_t>> waits;
    kernel.SetPassClock([&now] { return now; }, [&](int64_t counts) {
        waits.emplace_back(pump.pumped, counts);
        now += counts;
    }, [] { return int64_t{1000000}; });
    // The fifth pass's picture is new although it stepped nothing.
    tasks[2]->onUpdate = [&] {
        if (pump.pumped == 5)
            kernel.PictureShown();
    };
    for (int pass = 0; pass < 5; ++pass)
        pump.queue.push_back([] { return Platform::IMessagePump::Result::None; });
    pump.queue.push_back([this] {
        kernel.KillAllTasks();
        return Platform::IMessagePump::Result::Quit;
    });
    // The timer's part: a quarter of a step since the last pass, then whole ones, but for the
    // fifth pass, which comes at once.
    tasks[0]->onUpdate = [&] { kernel.SetPassTime(pump.pumped == 1 ? kStep * 0.25f : (pump.pumped == 5 ? 0.0f : kStep)); };
    EXPECT_EQ(kernel.Run(), 0);
    ASSERT_FALSE(waits.empty());
    // Each pass pumps once: the first is the one that stood for a quarter of a step.
    EXPECT_EQ(waits[0].first, 1) << "after the first pass";
    EXPECT_NEAR(static_cast<double>(waits[0].second), kStep * 0.75 * 1e6, 2.0) << "the rest of the step";
    // The quitting pass, whose tasks stopped, shows nothing either.
    for (const auto& [pass, counts] : waits)
        EXPECT_TRUE(pass == 1 || pass == 6) << "pass " << pass << " waited " << counts;
}

// A script's time scale, as the steps apply it: negative or not a number stands time still, a
// huge one is cut at kMaxTimeScale (a step no longer than the timer's longest frame), where it
// ran time backwards or left the physics more steps than it could make.
TEST_F(WorldStepTest, AScaleOutsideItsRangeIsAppliedWithinIt)
{
    const struct {
        float scale;
        float step;
    } cases[] = {{-1.0f, 0.0f}, {std::nanf(""), 0.0f}, {3.4e38f, kMaxTimeScale * kStep}, {2.0f, 2.0f * kStep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        g_TimeScale = c.scale;
        float seen = -1.0f;
        tasks[1]->onUpdate = [&] { seen = g_DeltaTime; };
        Pass(kStep);
        EXPECT_FLOAT_EQ(seen, c.step);
    }
}
