#pragma once
#include <cstdint>

namespace LevelGen {

// An integer hash that mixes every bit: the generators' noise and jitter come from it, so the same
// description always gives the same bytes.
inline uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

} // namespace LevelGen
