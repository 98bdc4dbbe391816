/*
 * Start succeeds once until Stop; Stop requests the kill, and a destroyed task leaves the kernel.
 */
#include "Core/IPTask.h"

#include "Core/PTaskManager.h"

IPTask::~IPTask()
{
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->Forget(this);
}

bool IPTask::Start()
{
    if (m_started)
        return false;
    m_kill = false;
    m_started = true;
    return true;
}

void IPTask::Stop()
{
    m_kill = true;
    m_started = false;
}
