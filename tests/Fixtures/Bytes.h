#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/PackArchive.h"

// Small byte builders for file images in tests; strings so they go straight into a TempDataFolder.
inline std::string Int(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

// The game's own byte scrambler applied to, or undone on, a whole block.
inline std::string Scrambled(const std::string& plain)
{
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    ScrambleBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}

inline std::string Unscrambled(const std::string& stored)
{
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    UnscrambleBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}
