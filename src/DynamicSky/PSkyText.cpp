/*
 * Loads a file from the clouds folder into memory as lists of values, one list per line with its
 * first token dropped as a label, then serves values from a cursor line. Open leaves no current
 * line, so NextLine must be called before the first read.
 */
#include "DynamicSky/PSkyText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"

bool CPSkyText::Open(const std::string& name)
{
    // Reset first, so a failed Open leaves a reader on which every line reads as empty.
    m_lines.clear();
    m_line = 0;
    m_current = nullptr;
    CPFile file("Data\\Clouds\\" + name, false);
    if (file.Load() < 0 || !file.GetData())
        return false;
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        CPTokenizer tokens(line, " ", true);
        std::vector<std::string> values;
        std::string token;
        bool label = true;
        while (tokens.GetNextToken(token)) {
            // Runs of spaces produce empty or space-only tokens, and skipping them keeps each
            // value at its position.
            if (token.empty() || token == " ")
                continue;
            if (label)
                label = false;
            else
                values.push_back(token);
        }
        // Lines with no values are still stored, so each line of a record keeps its place in the
        // file.
        m_lines.push_back(std::move(values));
    }
    return true;
}

void CPSkyText::NextLine()
{
    // m_line counts the calls made; once it passes the stored lines, m_current is null and every
    // read gives 0 or an empty string.
    m_current = m_line < m_lines.size() ? &m_lines[m_line] : nullptr;
    ++m_line;
}

std::string CPSkyText::String(size_t i) const
{
    return m_current && i < m_current->size() ? (*m_current)[i] : std::string();
}

float CPSkyText::Float(size_t i) const
{
    const std::string s = String(i);
    // Text that is not a number also reads as 0, because strtof returns 0 for it.
    return s.empty() ? 0.0f : std::strtof(s.c_str(), nullptr);
}

int32_t CPSkyText::Int(size_t i) const
{
    const std::string s = String(i);
    errno = 0;
    const long v = std::strtol(s.c_str(), nullptr, 10);
    // Out-of-range text reads as the nearest 32-bit value, never as a wrapped one.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}
