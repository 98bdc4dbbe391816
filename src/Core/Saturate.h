#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

// Arithmetic on numbers that come from data files, where a value at the edge of its type must
// not overflow (undefined behaviour): results stop at the nearest value the type holds.

inline int32_t SaturatingAdd(int32_t a, int32_t b)
{
    const int64_t sum = int64_t{a} + int64_t{b};
    if (sum > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

// Truncates toward zero like a cast; NaN gives 0 and values beyond the type its nearest end.
template <class Int>
Int SaturatingCast(double value)
{
    static_assert(std::numeric_limits<Int>::is_integer);
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    return static_cast<Int>(value);
}
