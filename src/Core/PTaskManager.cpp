#include "Core/PTaskManager.h"

#include <algorithm>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Platform/MessagePump.h"
#include "Platform/System.h"

CPTaskManager* CPTaskManager::s_instance = nullptr;

CPTaskManager::CPTaskManager() : m_now(&Platform::QueryCounter), m_sleep(&Platform::SleepFor) { s_instance = this; }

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

void CPTaskManager::UpdateTasks()
{
    m_walking = true;
    m_walkPos = m_running.begin();
    while (m_walkPos != m_running.end()) {
        m_walkAdvanced = false;
        IPTask* task = m_walkPos->Get();
        if (task->IsKillRequested()) {
            task->Stop();
            // Stop may itself have removed the entry; only erase it when the walk still points there.
            if (!m_walkAdvanced)
                EraseRunning(m_walkPos);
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
    if (interval <= 0) {
        *next = now;
        return;
    }
    // A pass that ran late starts the count afresh rather than making up for it with passes
    // back to back.
    *next = std::max(*next + interval, now);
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
    UpdateTasks();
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
