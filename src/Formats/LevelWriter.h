#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Math.h"

// Writes .lvl bytes: header, lights, placements, the reserved value and wire groups. Unused fields
// are zeros; the bytes can be cut or patched to make corrupt files.
class LevelWriter {
public:
    struct Placement {
        std::string name;
        Vec3 position = {0.0f, 0.0f, 0.0f};
        Quat rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        Vec3 scale = {1.0f, 1.0f, 1.0f};
    };

    static std::vector<uint8_t> File(const std::vector<Placement>& placements, int32_t lightCount = 0,
                                     const std::vector<std::vector<std::string>>& wireGroups = {});

    void Int(int32_t value);
    void Float(float value);
    void String(const std::string& text);
    void Zeros(size_t count);

    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
