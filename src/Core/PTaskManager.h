#pragma once
#include <functional>
#include <list>
#include <vector>

#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"

namespace Platform {
class IMessagePump;
}

// Told around every task update of the kernel's walk: where profilers see the frame's time go.
// After the update the task may have been removed from the kernel, so only its identity counts.
class IPTaskObserver {
public:
    virtual ~IPTaskObserver() = default;
    virtual void BeforeUpdate(const IPTask* task) = 0;
    virtual void AfterUpdate(const IPTask* task) = 0;
};

// The task kernel: keeps the frame's tasks in ascending priority and runs the main loop.
class CPTaskManager {
public:
    CPTaskManager();
    virtual ~CPTaskManager();
    static CPTaskManager* GetInstance() { return s_instance; }

    bool AddTask(const CPSmartPointer<IPTask>& task);
    void SuspendTask(const CPSmartPointer<IPTask>& task);
    void ResumeTask(const CPSmartPointer<IPTask>& task);
    void KillAllTasks();
    // Drops every entry of the task from both lists at once, also during the frame's walk; a task
    // calls it as it ends.
    void Forget(const IPTask* task);
    int Run();

    // The main loop's pace: each pass of Run starts at least this many counter counts after the
    // one before (0, the default: at once, as fast as the passes go). An inactive application's
    // passes, which only pump messages, come every kInactiveInterval whatever the pace. The pace
    // waits rather than spins, so a game that has nothing new to show leaves the processor alone.
    static constexpr int64_t kInactiveInterval = 10000000;  // 10 ms
    void SetPassInterval(int64_t counts) { m_passInterval = counts; }
    // The clock, its counts a second, and the wait the pace uses; the platform's unless a test
    // sets its own.
    void SetPassClock(std::function<int64_t()> now, std::function<void(int64_t)> sleep,
                      std::function<int64_t()> frequency = {})
    {
        m_now = std::move(now);
        m_sleep = std::move(sleep);
        if (frequency)
            m_frequency = std::move(frequency);
    }

    // The message queue of the main window; null pumps nothing.
    void SetMessagePump(Platform::IMessagePump* pump) { m_pump = pump; }
    void* GetWindow() const { return m_window; }
    void SetWindow(void* window) { m_window = window; }
    // Work done once after the loop ends (emptying the materials' per-frame lists lives above Core).
    void AddLoopEndHook(std::function<void()> hook) { m_loopEndHooks.push_back(std::move(hook)); }
    // Null (the default) observes nothing.
    void SetTaskObserver(IPTaskObserver* observer) { m_observer = observer; }

    bool IsRunning(const IPTask* task) const;
    bool IsSuspended(const IPTask* task) const;
    int GetRunningCount() const { return static_cast<int>(m_running.size()); }
    std::vector<IPTask*> GetRunningTasks() const;

    // One pass of the main loop; returns false when the loop ends. Run() repeats it.
    bool RunPass();

    // The game world on a fixed step. Each pass runs every task once, in priority order, but for
    // the tasks of the world's band (priorities from `first` up to, not including, `last`): those
    // run once for every step of kWorldStep seconds that fell due in the time the pass stands for
    // (SetPassTime), each step publishing its own time in the frame globals. The tasks past the
    // band show the world (the renderer): they run after a pass that moved it. This departs from
    // the loop's rule of one update per task and pass, so that the world's rules, which act once
    // a frame (a zone's push, a script's step, the vehicle AI's steering), act the same on a slow
    // machine and on a fast display: a race plays alike at any frame rate. Off (every task once a
    // pass) until it is set.
    static constexpr float kWorldStep = 1.0f / 60.0f;
    void SetWorldBand(int first, int last);
    bool StepsTheWorld() const { return m_worldFirst < m_worldLast; }
    // The real seconds the current pass stands for, bounded, before the time scale; the timer
    // tells it after publishing the pass's time in the frame globals (which the steps then
    // publish again, step by step). Each step of the world is g_TimeScale x kWorldStep seconds
    // of the game's time, so slow motion steps as often, by less.
    void SetPassTime(float seconds);
    // Work done as each step of the world begins: what the last step left for the renderer is
    // forgotten, so a pass of several steps shows the last one once.
    void AddStepStartHook(std::function<void()> hook) { m_stepStartHooks.push_back(std::move(hook)); }
    // The steps of the world the last pass ran.
    int GetLastPassSteps() const { return m_lastPassSteps; }

private:
    using TaskList = std::list<CPSmartPointer<IPTask>>;

    void InsertByPriority(const CPSmartPointer<IPTask>& task);
    void EraseRunning(TaskList::iterator entry);
    // Walks the running tasks whose priority lies in [low, high): a killed one is stopped and
    // removed, every other one updated when `update` is set.
    void WalkTasks(int low, int high, bool update);
    // The world's band, once for each step due; the number of steps run.
    int StepTheWorld();
    void DropAllRunning();
    // Waits out the rest of the pass's interval; `next` is when the next pass is due.
    void Pace(int64_t* next);

    static CPTaskManager* s_instance;

    TaskList m_running;
    TaskList m_suspended;
    Platform::IMessagePump* m_pump = nullptr;
    void* m_window = nullptr;
    std::vector<std::function<void()>> m_loopEndHooks;
    IPTaskObserver* m_observer = nullptr;

    // The walk's position survives removals of the current entry by the task being run.
    bool m_walking = false;
    bool m_walkAdvanced = false;
    TaskList::iterator m_walkPos;
    bool m_quit = false;
    int64_t m_passInterval = 0;
    std::function<int64_t()> m_now;
    std::function<int64_t()> m_frequency;
    std::function<void(int64_t)> m_sleep;

    int m_worldFirst = 0;
    int m_worldLast = 0;
    // Real seconds the world is owed, less than a step after each pass.
    double m_worldOwed = 0.0;
    // The world's steps so far: g_FrameCount while the world steps.
    int m_worldFrames = 0;
    bool m_passTimeGiven = false;
    float m_passTime = 0.0f;
    float m_passPublished = 0.0f;
    int m_lastPassSteps = 0;
    std::vector<std::function<void()>> m_stepStartHooks;
};
