#include "Core/PTaskManager.h"

#include <algorithm>
#include <climits>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Platform/MessagePump.h"
#include "Platform/System.h"

CPTaskManager* CPTaskManager::s_instance = nullptr;

CPTaskManager::CPTaskManager()
    : m_now(&Platform::QueryCounter), m_frequency(&Platform::CounterFrequency), m_sleep(&Platform::SleepFor)
{
    s_instance = this;
    // The world's clock starts here, at frame 0 and time 0.
    g_DeltaTime = 0.0f;
    g_TotalTime = 0.0;
    g_FrameCount = 0;
    g_StepBlend = 1.0f;
}

CPTaskManager::~CPTaskManager()
{
    m_running.clear();
    m_suspended.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

bool CPTaskManager::IsRunning(const IPTask* task) const
{
    return std::any_of(m_running.begin(), m_running.end(), [task](const auto& e) { return e.Get() == task; });
}

bool CPTaskManager::IsSuspended(const IPTask* task) const
{
    return std::any_of(m_suspended.begin(), m_suspended.end(), [task](const auto& e) { return e.Get() == task; });
}

std::vector<IPTask*> CPTaskManager::GetRunningTasks() const
{
    std::vector<IPTask*> tasks;
    for (const auto& entry : m_running)
        tasks.push_back(entry.Get());
    return tasks;
}

void CPTaskManager::InsertByPriority(const CPSmartPointer<IPTask>& task)
{
    const int priority = task->GetPriority();
    auto pos = std::find_if(m_running.begin(), m_running.end(),
                            [priority](const auto& e) { return e->GetPriority() > priority; });
    m_running.insert(pos, task);
}

void CPTaskManager::EraseRunning(TaskList::iterator entry)
{
    if (m_walking && entry == m_walkPos) {
        m_walkPos = m_running.erase(entry);
        m_walkAdvanced = true;
    } else {
        m_running.erase(entry);
    }
}

bool CPTaskManager::AddTask(const CPSmartPointer<IPTask>& task)
{
    if (!task.IsValid() || !task->Start())
        return false;
    // A task stopped and added again before the walk dropped its old entry keeps that one
    // entry, so it still runs once per frame.
    if (IsRunning(task.Get()))
        return true;
    InsertByPriority(task);
    return true;
}

void CPTaskManager::SuspendTask(const CPSmartPointer<IPTask>& task)
{
    if (!task.IsValid() || !IsRunning(task.Get()))
        return;
    task->OnSuspend();
    for (auto it = m_running.begin(); it != m_running.end();) {
        auto next = std::next(it);
        if (it->Get() == task.Get())
            EraseRunning(it);
        it = next;
    }
    m_suspended.push_back(task);
}

void CPTaskManager::ResumeTask(const CPSmartPointer<IPTask>& task)
{
    if (!task.IsValid() || !IsSuspended(task.Get()))
        return;
    task->OnResume();
    m_suspended.remove_if([&task](const auto& e) { return e.Get() == task.Get(); });
    InsertByPriority(task);
}

void CPTaskManager::KillAllTasks()
{
    for (auto& entry : m_running)
        entry->SetKill(true);
}

void CPTaskManager::Forget(const IPTask* task)
{
    for (auto it = m_running.begin(); it != m_running.end();) {
        auto next = std::next(it);
        if (it->Get() == task)
            EraseRunning(it);
        it = next;
    }
    m_suspended.remove_if([task](const auto& e) { return e.Get() == task; });
}

void CPTaskManager::WalkTasks(int low, int high, bool update)
{
    m_walking = true;
    m_walkPos = std::find_if(m_running.begin(), m_running.end(), [low](const auto& e) { return e->GetPriority() >= low; });
    while (m_walkPos != m_running.end() && (*m_walkPos)->GetPriority() < high) {
        m_walkAdvanced = false;
        IPTask* task = m_walkPos->Get();
        if (task->IsKillRequested()) {
            task->Stop();
            // Stop may itself have removed the entry; only erase it when the walk still points there.
            if (!m_walkAdvanced)
                EraseRunning(m_walkPos);
        } else if (!update) {
            // Only the killed ones are seen to.
        } else if (IPTaskObserver* observer = m_observer) {
            // A task may change the observer while it runs: the one told before is told after.
            observer->BeforeUpdate(task);
            task->Update();
            observer->AfterUpdate(task);
        } else {
            task->Update();
        }
        if (!m_walkAdvanced)
            ++m_walkPos;
    }
    m_walking = false;
}

void CPTaskManager::SetWorldBand(int first, int last)
{
    m_worldFirst = first;
    m_worldLast = last;
    m_worldOwed = 0.0;
}

void CPTaskManager::SetPassTime(float seconds)
{
    const float measured = std::max(seconds, 0.0f);
    if (!StepsTheWorld()) {
        // The loop of one update per task and pass: the pass's time is the frame's.
        m_stepFromTotal = m_worldTotal;
        m_inWorldFrame = true;
        g_DeltaTime = AppliedTimeScale() * measured;
        m_worldTotal += g_DeltaTime;
        g_TotalTime = m_worldTotal;
        g_FrameCount = ++m_worldFrames;
        return;
    }
    m_passTimeGiven = true;
    m_passTime = measured;
    m_clockRuns = true;
}

void CPTaskManager::SetClockRuns(bool runs) { m_clockRuns = runs; }

void CPTaskManager::ClearFrameTime()
{
    g_DeltaTime = 0.0f;
    // The step's time is taken back whole: the world's clock counts a step by what its tasks were
    // given from the call on, and a step of the world has one time, the step's or none.
    if (!m_inWorldFrame)
        return;
    m_worldTotal = m_stepFromTotal;
    g_TotalTime = m_worldTotal;
}

float CPTaskManager::OwnPassTime()
{
    const int64_t now = m_now();
    const int64_t last = m_ownReadingValid ? m_ownReading : now;
    m_ownReading = now;
    m_ownReadingValid = true;
    const int64_t frequency = m_frequency();
    if (frequency <= 0 || now <= last)
        return 0.0f;
    return BoundFrameTime(static_cast<double>(now - last) / static_cast<double>(frequency));
}

int CPTaskManager::StepTheWorld()
{
    // The kernel's own clock is read every pass, so that it measures from the last pass when the
    // timer stops; the timer's measure, when it came, is the one the world is given.
    const float own = OwnPassTime();
    m_worldOwed += m_passTimeGiven ? m_passTime : own;
    // A step a hair short of due is due: a pass of a whole number of steps (as the float sums of
    // the clock give them) runs that many.
    constexpr double kStep = kWorldStep;
    const int steps = static_cast<int>(m_worldOwed / kStep + 1e-3);
    m_worldOwed = std::max(0.0, m_worldOwed - steps * kStep);
    for (int i = 0; i < steps; ++i) {
        for (auto& hook : m_stepStartHooks)
            hook();
        // Whether the time runs is asked step by step: the timer stopped, or started again, in a
        // step of this pass, it is so for the steps after it.
        const float step = m_clockRuns ? AppliedTimeScale() * kWorldStep : 0.0f;
        m_stepFromTotal = m_worldTotal;
        m_worldTotal += step;
        g_DeltaTime = step;
        g_TotalTime = m_worldTotal;
        g_FrameCount = ++m_worldFrames;
        g_StepBlend = 1.0f;
        m_inWorldFrame = true;
        WalkTasks(m_worldFirst, m_worldLast, true);
        m_inWorldFrame = false;
    }
    if (steps == 0)
        WalkTasks(m_worldFirst, m_worldLast, false);
    // The next pass's time runs only if a timer measures it.
    m_passTimeGiven = false;
    m_clockRuns = false;
    return steps;
}

void CPTaskManager::PublishPicture()
{
    // The picture shows the world between its last two steps, as far past the one before last as
    // the time owed since the last step is into the next: one step behind, always moving evenly.
    const double blend = std::clamp(m_worldOwed / double{kWorldStep}, 0.0, 1.0);
    const double time = m_stepFromTotal + blend * (m_worldTotal - m_stepFromTotal);
    g_StepBlend = static_cast<float>(blend);
    g_DeltaTime = static_cast<float>(std::max(0.0, time - m_pictureTotal));
    g_TotalTime = time;
    g_FrameCount = m_worldFrames;
    m_pictureTotal = std::max(m_pictureTotal, time);
}

void CPTaskManager::DropAllRunning()
{
    while (!m_running.empty()) {
        IPTask* task = m_running.front().Get();
        m_running.pop_front();
        task->Stop();
    }
}

void CPTaskManager::Pace(int64_t* next)
{
    const int64_t interval = g_AppActive ? m_passInterval : kInactiveInterval;
    const int64_t now = m_now();
    // A pass that neither moved the world nor showed anything new waits for the world's next step
    // rather than spin: with the display's pace off, the loop would otherwise go round as fast as
    // it can with nothing to show.
    int64_t stepDue = 0;
    if (g_AppActive && StepsTheWorld() && m_lastPassSteps == 0 && !m_pictureShown) {
        const double owedSeconds = std::max(0.0, double{kWorldStep} - m_worldOwed);
        stepDue = static_cast<int64_t>(owedSeconds * static_cast<double>(m_frequency()));
    }
    if (interval <= 0 && stepDue <= 0) {
        *next = now;
        return;
    }
    // A pass that ran late starts the count afresh rather than making up for it with passes
    // back to back.
    *next = std::max(*next + interval, now + stepDue);
    m_sleep(*next - now);
}

bool CPTaskManager::RunPass()
{
    if (m_running.empty() && m_quit)
        return false;
    if (!m_quit && m_pump) {
        if (m_pump->PumpOne() == Platform::IMessagePump::Result::Quit)
            m_quit = true;
    }
    m_pictureShown = false;
    if (!g_AppActive) {
        // A quit while inactive would otherwise never end the loop: the tasks it killed are
        // dropped here, since no active pass will come to drop them.
        if (m_quit) {
            DropAllRunning();
            return false;
        }
        g_DeltaTime = 0.0f;
        // The time spent inactive is never the world's: the kernel's own clock starts afresh.
        m_ownReadingValid = false;
        IPMMObject::FlushDeleteList();
        return true;
    }
    if (m_running.empty())
        return false;
    if (!StepsTheWorld()) {
        WalkTasks(INT_MIN, INT_MAX, true);
        m_inWorldFrame = false;
    } else {
        WalkTasks(INT_MIN, m_worldFirst, true);
        m_lastPassSteps = StepTheWorld();
        PublishPicture();
        WalkTasks(m_worldLast, INT_MAX, true);
    }
    IPMMObject::FlushDeleteList();
    return true;
}

int CPTaskManager::Run()
{
    m_quit = false;
    int64_t next = m_now();
    while (RunPass())
        Pace(&next);
    for (auto& hook : m_loopEndHooks)
        hook();
    if (CPConfigManager* config = CPConfigManager::GetInstance())
        config->ReleaseAll();
    return 0;
}
