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
    m_worldFrames = g_FrameCount;
}

void CPTaskManager::SetPassTime(float seconds)
{
    m_passTimeGiven = true;
    m_passTime = std::max(seconds, 0.0f);
    m_passPublished = g_DeltaTime;
}

int CPTaskManager::StepTheWorld()
{
    // The pass's time leaves the frame globals, and the steps publish it again in their own
    // measure; what is left over, less than a step, waits for the next pass.
    double total = g_TotalTime;
    if (m_passTimeGiven) {
        m_worldOwed += m_passTime;
        total -= m_passPublished;
        m_passTimeGiven = false;
    }
    // A step a hair short of due is due: a pass of a whole number of steps (as the float sums of
    // the clock give them) runs that many.
    constexpr double kStep = kWorldStep;
    const int steps = static_cast<int>(m_worldOwed / kStep + 1e-3);
    m_worldOwed -= steps * kStep;
    float published = 0.0f;
    for (int i = 0; i < steps; ++i) {
        for (auto& hook : m_stepStartHooks)
            hook();
        g_DeltaTime = AppliedTimeScale() * kWorldStep;
        published += g_DeltaTime;
        total += g_DeltaTime;
        g_TotalTime = total;
        g_FrameCount = ++m_worldFrames;
        WalkTasks(m_worldFirst, m_worldLast, true);
    }
    if (steps == 0)
        WalkTasks(m_worldFirst, m_worldLast, false);
    g_DeltaTime = published;
    g_TotalTime = total;
    g_FrameCount = m_worldFrames;
    return steps;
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
    // A pass that moved no world waits for the world's next step rather than spin: with the
    // display's pace off, the loop would otherwise go round as fast as it can with nothing to show.
    int64_t stepDue = 0;
    if (g_AppActive && StepsTheWorld() && m_lastPassSteps == 0) {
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
    if (!g_AppActive) {
        // A quit while inactive would otherwise never end the loop: the tasks it killed are
        // dropped here, since no active pass will come to drop them.
        if (m_quit) {
            DropAllRunning();
            return false;
        }
        g_DeltaTime = 0.0f;
        IPMMObject::FlushDeleteList();
        return true;
    }
    if (m_running.empty())
        return false;
    if (!StepsTheWorld()) {
        WalkTasks(INT_MIN, INT_MAX, true);
    } else {
        WalkTasks(INT_MIN, m_worldFirst, true);
        m_lastPassSteps = StepTheWorld();
        // The picture of a world that has not moved is the one on screen.
        WalkTasks(m_worldLast, INT_MAX, m_lastPassSteps > 0);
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
