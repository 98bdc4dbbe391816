#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Math.h"

// The sky's positional text files, from "Data\Clouds\<name>": every line a label followed by
// values; a value or line that is missing reads as 0 or empty.
class CPSkyText {
public:
    // False when the file cannot be read; the reader then yields only empty lines.
    bool Open(const std::string& name);
    // Moves to the next line; past the end every line is empty.
    void NextLine();
    float Float(size_t i) const;
    int32_t Int(size_t i) const;
    std::string String(size_t i) const;
    Vec3 Vector(size_t first) const { return {Float(first), Float(first + 1), Float(first + 2)}; }
    bool AtEnd() const { return m_line >= m_lines.size(); }

private:
    std::vector<std::vector<std::string>> m_lines;  // values after the label
    size_t m_line = 0;
    const std::vector<std::string>* m_current = nullptr;
};

// Largest count a sky file may announce; more is taken as a damaged file.
constexpr int32_t kSkyMaxCount = 4096;
