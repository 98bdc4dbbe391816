/*
 * Implements the shared string helpers with byte-by-byte ASCII checks: trimming, character-class
 * tests, case folding, blank folding, and a test that a relative name stays inside its folder.
 */
#include "Core/StringUtil.h"

namespace {
bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The range '\t'..'\r' covers tab, LF, VT, FF and CR; the cast makes the 0xa0 test work where char
// is signed.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || static_cast<unsigned char>(c) == 0xa0; }
} // namespace

void StrTrim(std::string& s)
{
    size_t begin = 0;
    while (begin < s.size() && IsTrimmed(s[begin]))
        ++begin;
    size_t end = s.size();
    while (end > begin && IsTrimmed(s[end - 1]))
        --end;
    s = s.substr(begin, end - begin);
}

bool StrIsNumber(const std::string& s)
{
    // Only the characters are checked, not their order or count, so an empty string and "-.-" both
    // pass.
    for (char c : s)
        if (!IsDigit(c) && c != '-' && c != '.')
            return false;
    return true;
}

bool StrIsInteger(const std::string& s)
{
    for (char c : s)
        if (!IsDigit(c) && c != '-')
            return false;
    return true;
}

void StrToLower(std::string& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void StrToUpper(std::string& s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

std::string StrFoldBlanks(const std::string& s)
{
    std::string folded;
    bool blankBefore = false;
    for (const char c : s) {
        if (IsBlank(c)) {
            blankBefore = true;
            continue;
        }
        // A space is added only before a following non-blank, and never at the start, so leading
        // and trailing blanks drop out: "  a \t b " gives "a b".
        if (blankBefore && !folded.empty())
            folded += ' ';
        folded += c;
        blankBefore = false;
    }
    return folded;
}

bool StrIsNameInsideFolder(const std::string& name)
{
    // The two-character set is built with an explicit length so that an embedded NUL is rejected
    // too; a plain literal would end at the NUL.
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find_first_of(std::string(":\0", 2)) != std::string::npos)
        return false;
    size_t start = 0;
    // Using <= also visits the empty part after a trailing separator; start then steps past each
    // separator. For "a/..", the parts are "a" and "..", so the name is rejected.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
