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
    // The clock and the wait the pace uses; the platform's unless a test sets its own.
    void SetPassClock(std::function<int64_t()> now, std::function<void(int64_t)> sleep)
    {
        m_now = std::move(now);
        m_sleep = std::move(sleep);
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

private:
    using TaskList = std::list<CPSmartPointer<IPTask>>;

    void InsertByPriority(const CPSmartPointer<IPTask>& task);
    void EraseRunning(TaskList::iterator entry);
    void UpdateTasks();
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
    std::function<void(int64_t)> m_sleep;
};
