/*
 * Provides the platform's clocks, sleep, two random generators, web opener and local time on
 * POSIX. The clocks read CLOCK_MONOTONIC in nanoseconds, so the counter's frequency is a fixed
 * 1e9. Both generators share one step function but keep separate states, so visual draws never
 * shift the world's sequence.
 */
#include "Platform/System.h"

#include <spawn.h>
#include <time.h>
#include <unistd.h>

namespace Platform {

namespace {
uint32_t g_randState = 1;
uint32_t g_visualRandState = 1;

int NextRand(uint32_t& state)
{
    // Unsigned arithmetic wraps mod 2^32; from state 1 the new state is 2745024, and 2745024 >> 16
    // gives 41.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7fff);
}
} // namespace

int64_t QueryCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t CounterFrequency() { return 1000000000LL; }

uint32_t MilliClock()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Cutting to 32 bits keeps the low part, so the value wraps after about 49.7 days.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
    return static_cast<uint32_t>(ms);
}

void SleepFor(int64_t counts)
{
    if (counts <= 0)
        return;
    timespec wait{};
    // Counts are nanoseconds; tv_nsec must stay below 1e9, hence the split.
    wait.tv_sec = static_cast<time_t>(counts / 1000000000LL);
    wait.tv_nsec = static_cast<long>(counts % 1000000000LL);
    nanosleep(&wait, nullptr);
}

void SeedRand(uint32_t seed) { g_randState = seed; }

int Rand() { return NextRand(g_randState); }

void SeedVisualRand(uint32_t seed) { g_visualRandState = seed; }

int VisualRand() { return NextRand(g_visualRandState); }

bool OpenWebAddress(const std::string& address)
{
    // Not waited for: the game is ending, and the opener may run as long as the browser.
    std::string argument = address;
    char program[] = "xdg-open";
    // argv takes mutable char pointers, so the name and address are copied first.
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0;
}

LocalTime GetLocalTime()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    LocalTime time;
    // tm counts years from 1900 and months from 0.
    time.year = local.tm_year + 1900;
    time.month = local.tm_mon + 1;
    time.dayOfWeek = local.tm_wday;
    time.day = local.tm_mday;
    time.hour = local.tm_hour;
    time.minute = local.tm_min;
    time.second = local.tm_sec;
    time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return time;
}

} // namespace Platform
