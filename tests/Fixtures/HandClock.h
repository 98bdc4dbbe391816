#pragma once
#include <cmath>
#include <cstdint>

#include "Core/PGlobalTimer.h"

// A clock the test moves by hand, in nanoseconds, for the timer and the kernel: the world's time
// then comes from the test's own passes, whatever the machine does meanwhile.
struct HandClock {
    static constexpr int64_t kFrequency = 1000000000;
    int64_t now = 0;

    SPTimerClock Make()
    {
        SPTimerClock clock;
        clock.frequency = [] { return kFrequency; };
        clock.counter = [this] { return now; };
        clock.milliseconds = [this] { return static_cast<uint32_t>(now / 1000000); };
        return clock;
    }
    void Advance(double seconds) { now += static_cast<int64_t>(std::llround(seconds * kFrequency)); }
    double Seconds() const { return static_cast<double>(now) / kFrequency; }
};
