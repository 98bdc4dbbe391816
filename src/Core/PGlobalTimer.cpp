#include "Core/PGlobalTimer.h"

#include "Core/FrameGlobals.h"
#include "Core/PTaskManager.h"
#include "Platform/System.h"

CPGlobalTimer* CPGlobalTimer::s_instance = nullptr;

SPTimerClock SPTimerClock::Platform()
{
    SPTimerClock clock;
    clock.frequency = [] { return Platform::CounterFrequency(); };
    clock.counter = [] { return Platform::QueryCounter(); };
    clock.milliseconds = [] { return Platform::MilliClock(); };
    return clock;
}

CPGlobalTimer::CPGlobalTimer() : CPGlobalTimer(SPTimerClock::Platform()) {}

CPGlobalTimer::CPGlobalTimer(SPTimerClock clock) : m_clock(std::move(clock)) { s_instance = this; }

CPGlobalTimer::~CPGlobalTimer()
{
    if (s_instance == this)
        s_instance = nullptr;
}

bool CPGlobalTimer::Start()
{
    // The world's time itself (its total, its frames) is the kernel's, which keeps it from where
    // it stood: a timer started again measures from now.
    m_frequency = m_clock.frequency();
    m_counterMode = m_frequency != 0;
    m_lastReading = Read();
    if (!IPTask::Start())
        return false;
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->SetClockRuns(true);
    return true;
}

int64_t CPGlobalTimer::Read()
{
    return m_counterMode ? m_clock.counter() : static_cast<int64_t>(m_clock.milliseconds());
}

void CPGlobalTimer::Update()
{
    const int64_t reading = Read();
    double delta;
    if (m_counterMode) {
        delta = static_cast<double>(reading - m_lastReading) / static_cast<double>(m_frequency);
    } else {
        // The millisecond clock wraps every 49.7 days: the unsigned difference stays right across it.
        const uint32_t elapsed = static_cast<uint32_t>(reading) - static_cast<uint32_t>(m_lastReading);
        delta = elapsed * 0.001;
    }
    m_lastReading = reading;
    // The time measured is bounded before it is scaled (by the kernel, step by step): slow motion
    // stays slow by its factor on a slow machine too.
    m_lastMeasured = BoundFrameTime(delta);
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->SetPassTime(m_lastMeasured);
}

void CPGlobalTimer::OnResume()
{
    // Time spent suspended is skipped: measuring restarts from now.
    m_lastReading = Read();
}

void CPGlobalTimer::Stop()
{
    IPTask::Stop();
    // The steps the kernel still runs without the timer keep the world's time where it stands.
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->SetClockRuns(false);
}
