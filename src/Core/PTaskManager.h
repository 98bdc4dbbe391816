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

    // The game world on a fixed step, and the one owner of the world's time. Each pass runs every
    // task once, in priority order, but for the tasks of the world's band (priorities from `first`
    // up to, not including, `last`): those run once for every step of kWorldStep seconds of real
    // time that fell due, each step publishing its own time in the frame globals. The tasks past
    // the band show the world (the renderer): they run every pass, after the kernel has published
    // where the picture stands between the last two steps (g_StepBlend) and the picture's own time.
    // This departs from the loop's rule of one update per task and pass, so that the world's rules,
    // which act once a frame (a zone's push, a script's step, the vehicle AI's steering), act the
    // same on a slow machine and on a fast display, and a fast display still gets a picture at
    // every refresh. Off (every task once a pass) until it is set.
    static constexpr float kWorldStep = 1.0f / 60.0f;
    void SetWorldBand(int first, int last);
    bool StepsTheWorld() const { return m_worldFirst < m_worldLast; }
    // The timer's measure of the current pass: real seconds, bounded, before the time scale. The
    // world's time runs in the pass's steps unless the timer stops in one of them; while the timer
    // is stopped, or no timer measured the pass, the world still steps, at the step's pace by the
    // kernel's own clock, and its time stands still (frame time 0), as at a time scale of 0.
    // Without a band the pass's time is published at once, as the timer would.
    void SetPassTime(float seconds);
    // The timer stopped (false) or started again (true) in the middle of a pass: the steps after
    // it keep the world's time where it stands, or let it run again.
    void SetClockRuns(bool runs);
    // The frame time reads 0 from here to the end of the world's step being run (without a band,
    // of the frame): the caller and every task after it in the step read 0, and the world's clock
    // does not count the step, so what the world's tasks were given and what its clock counts
    // agree. The tasks before the caller in that step ran with the step's time. Elsewhere (the
    // picture's tasks, between passes) only the frame time reads 0.
    void ClearFrameTime();
    // Work done as each step of the world begins: what the last step left for the renderer is
    // forgotten, so the pictures show what the last step drew.
    void AddStepStartHook(std::function<void()> hook) { m_stepStartHooks.push_back(std::move(hook)); }
    // The steps of the world the last pass ran.
    int GetLastPassSteps() const { return m_lastPassSteps; }
    // The game's time at the end of the world's last step (what g_TotalTime reads inside it).
    double GetWorldTime() const { return m_worldTotal; }
    // A task past the band says it put a new picture up in this pass. A pass that neither moved
    // the world nor showed anything new waits for the world's next step instead of spinning.
    void PictureShown() { m_pictureShown = true; }

private:
    using TaskList = std::list<CPSmartPointer<IPTask>>;

    void InsertByPriority(const CPSmartPointer<IPTask>& task);
    void EraseRunning(TaskList::iterator entry);
    // Walks the running tasks whose priority lies in [low, high): a killed one is stopped and
    // removed, every other one updated when `update` is set.
    void WalkTasks(int low, int high, bool update);
    // The world's band, once for each step due; the number of steps run.
    int StepTheWorld();
    // Real seconds since the last pass by the kernel's own clock, bounded as the timer bounds them.
    float OwnPassTime();
    // The picture's blend and time, for the tasks past the band.
    void PublishPicture();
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
    // The world's own clock: its time, its steps, the time before its last step, and the time of
    // the last picture shown.
    double m_worldTotal = 0.0;
    int m_worldFrames = 0;
    double m_stepFromTotal = 0.0;
    double m_pictureTotal = 0.0;
    // The timer's measure of this pass, if one came, and whether the world's time runs in the
    // pass's steps: measured and not stopped since, or started again in one of them.
    bool m_passTimeGiven = false;
    float m_passTime = 0.0f;
    bool m_clockRuns = false;
    // A step of the world (or, without a band, the frame the pass's time was published for) is
    // being run: its time, from m_stepFromTotal, is the world clock's to take back.
    bool m_inWorldFrame = false;
    // The kernel's own reading of the pass clock, for the passes no timer measured.
    int64_t m_ownReading = 0;
    bool m_ownReadingValid = false;
    int m_lastPassSteps = 0;
    bool m_pictureShown = false;
    std::vector<std::function<void()>> m_stepStartHooks;
};
