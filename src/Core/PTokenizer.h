#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Splits a text into fields at a separator string (matched whole). With quoting on, text
// between double quotes is taken literally and a doubled quote inside stands for one quote.
class CPTokenizer {
public:
    CPTokenizer(const std::string& text, const std::string& separator, bool quoting);
    virtual ~CPTokenizer() = default;

    // The next field, trimmed unless it is exactly one space; false with an empty string once
    // the text is used up. Adjacent separators give empty fields.
    bool GetNextToken(std::string& out);

private:
    std::string m_text;
    std::string m_separator;
    bool m_quoting;
    size_t m_position = 0;
};

// Every field of a text at once, as GetNextToken hands them out.
std::vector<std::string> SplitTokens(const std::string& text, const std::string& separator, bool quoting);
