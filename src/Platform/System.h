#pragma once
#include <cstdint>
#include <string>

namespace Platform {

// Monotonic high-resolution counter and its counts per second (never 0 here).
int64_t QueryCounter();
int64_t CounterFrequency();
// Millisecond clock that wraps at 2^32, like the classic multimedia timer.
uint32_t MilliClock();
// Gives the processor up for about that many counter counts (nothing for 0 or less).
void SleepFor(int64_t counts);

// The classic 15-bit generator shared by the game world: seed * 214013 + 2531011. The world draws
// from it in its steps alone (its rules, creatures, shots and bonuses), so a seeded race replays.
constexpr int kRandMax = 0x7fff;
void SeedRand(uint32_t seed);
int Rand();
// The same generator with a state of its own, for what only shows (particles, sparks, marks, the
// sky's weather, the camera's orbit): a picture more or fewer, or a look switched off, leaves the
// world's numbers as they were.
void SeedVisualRand(uint32_t seed);
int VisualRand();

// Hands a web address to the desktop's opener (xdg-open, started directly, never through a
// shell, and not waited for). False when no opener could be started; nothing else happens then.
bool OpenWebAddress(const std::string& address);

// The local wall-clock time, as save slots record it.
struct LocalTime {
    int year = 0, month = 0, dayOfWeek = 0, day = 0;  // month 1-12, dayOfWeek 0 = Sunday
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
};
LocalTime GetLocalTime();

} // namespace Platform
