/*
 * Helpers for interface text fields: a lookup that returns empty text for any index past the end,
 * and number readers that take the leading number and never fail.
 */
#include "Interface/TextFields.h"

#include <cerrno>
#include <climits>
#include <cstdlib>


namespace InterfaceText {

const std::string& Field(const std::vector<std::string>& fields, size_t index)
{
    // A static empty string, so the returned reference stays valid after the call returns.
    static const std::string kEmpty;
    return index < fields.size() ? fields[index] : kEmpty;
}

float ToFloat(const std::string& text)
{
    return std::strtof(text.c_str(), nullptr);
}

int ToInt(const std::string& text)
{
    errno = 0;
    long value = std::strtol(text.c_str(), nullptr, 10);
    // Out-of-range numbers saturate rather than wrap, so a bad field cannot turn into a small one.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool IsInteger(const std::string& text)
{
    // Without this check an empty field would pass, since strtol leaves end at the terminator.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be consumed, so "12a" fails. Leading whitespace is still skipped, so "
    // 5" passes.
    return *end == '\0' && errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

} // namespace InterfaceText
