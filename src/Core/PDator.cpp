/*
 * Converts setting text to and from numbers through string streams fixed to the classic locale, so
 * the decimal point is always '.'.
 */
#include "Core/PDator.h"

#include <locale>
#include <sstream>

namespace {
template <class T>
bool ReadNumber(const std::string& text, T& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // Leading whitespace fails the read; text after a leading number is ignored, "5x" reading 5.
    in.unsetf(std::ios::skipws);
    T read{};
    if (!(in >> read))
        return false;
    // A failed read leaves value unchanged.
    value = read;
    return true;
}

template <class T>
std::string WriteNumber(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}
} // namespace

bool StringToInt(const std::string& text, int32_t& value) { return ReadNumber(text, value); }
bool StringToFloat(const std::string& text, float& value) { return ReadNumber(text, value); }
std::string IntToString(int32_t value) { return WriteNumber(value); }
std::string FloatToString(float value) { return WriteNumber(static_cast<double>(value)); }
