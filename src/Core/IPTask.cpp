#include "Core/IPTask.h"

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
