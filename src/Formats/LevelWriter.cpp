/*
 * Writes level file images as little-endian bytes: a zeroed header, zero-filled light records,
 * placements with name and transform, a zero word, then named wire groups. File collects
 * everything in one writer and returns its bytes.
 */
#include "Formats/LevelWriter.h"

#include <cstring>

void LevelWriter::Int(int32_t value)
{
    const auto raw = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        m_bytes.push_back(static_cast<uint8_t>(raw >> (8 * i)));
}

void LevelWriter::Float(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Int(bits);
}

void LevelWriter::String(const std::string& text)
{
    // The length is prefixed and no terminator follows.
    Int(static_cast<int32_t>(text.size()));
    m_bytes.insert(m_bytes.end(), text.begin(), text.end());
}

void LevelWriter::Zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }

std::vector<uint8_t> LevelWriter::File(const std::vector<Placement>& placements, int32_t lightCount,
                                       const std::vector<std::vector<std::string>>& wireGroups)
{
    LevelWriter w;
    w.Zeros(16);
    w.Int(lightCount);
    // 52 bytes for the first light and 28 for each further one; for example, 3 lights take 52 + 56
    // = 108 bytes. A count of zero or less writes the count with no records after it.
    if (lightCount > 0)
        w.Zeros(52 + static_cast<size_t>(lightCount - 1) * 28);
    w.Int(static_cast<int32_t>(placements.size()));
    for (const Placement& p : placements) {
        w.String(p.name);
        // Ten floats per placement: position, rotation as x y z w, then scale.
        for (float f : {p.position.x, p.position.y, p.position.z, p.rotation.x, p.rotation.y, p.rotation.z,
                        p.rotation.w, p.scale.x, p.scale.y, p.scale.z})
            w.Float(f);
    }
    w.Int(0);
    w.Int(static_cast<int32_t>(wireGroups.size()));
    for (const auto& group : wireGroups) {
        w.Int(static_cast<int32_t>(group.size()));
        for (const std::string& name : group)
            w.String(name);
    }
    return w.m_bytes;
}
