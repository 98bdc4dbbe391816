#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>

// The seed DM_SEED gives the random numbers of a test's world or game (any 32-bit number, signed or
// not); none when it is unset or empty.
inline std::optional<int32_t> GivenSeed()
{
    const char* given = std::getenv("DM_SEED");
    if (!given || !*given)
        return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(given, nullptr, 10)));
}
