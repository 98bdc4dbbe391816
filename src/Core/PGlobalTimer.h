#pragma once
#include <cstdint>
#include <functional>

#include "Core/IPTask.h"

// The clocks the timer reads. Production uses the platform clocks; tests inject their own. The
// counter is the system's monotonic clock, which reads the same on every processor: unlike the
// performance counter it stands in for, it needs no pinning of the thread to one processor
// around each reading (which cost up to milliseconds a frame on a busy machine).
struct SPTimerClock {
    std::function<int64_t()> frequency;     // counts per second of the counter; 0 when there is none
    std::function<int64_t()> counter;       // high-resolution reading
    std::function<uint32_t()> milliseconds; // wraps at 2^32

    static SPTimerClock Platform();
};

// First task of every pass: measures the real time since the previous pass, bounded
// (BoundFrameTime), and hands it to the kernel, which owns the world's time: it steps the world by
// it and publishes each step's time, scaled by g_TimeScale, in the frame globals. The timer also
// tells the kernel when it stops and starts, so that the world's time stands still from a stop on.
// This departs from the timer's rule of publishing the frame time itself: with two writers, a task
// saw the pass's, the step's or the summed time by its priority alone.
class CPGlobalTimer : public IPTask {
public:
    CPGlobalTimer();
    explicit CPGlobalTimer(SPTimerClock clock);
    ~CPGlobalTimer() override;
    static CPGlobalTimer* GetInstance() { return s_instance; }

    bool Start() override;
    void Update() override;
    void OnResume() override;
    void Stop() override;
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPGlobalTimer"; }

    bool IsCounterMode() const { return m_counterMode; }
    // The real seconds the last Update measured, bounded, before the time scale.
    float GetLastMeasured() const { return m_lastMeasured; }

private:
    int64_t Read();

    static CPGlobalTimer* s_instance;

    SPTimerClock m_clock;
    bool m_counterMode = true;
    int64_t m_frequency = 0;
    int64_t m_lastReading = 0;
    float m_lastMeasured = 0.0f;
};
