#include "Core/PTokenizer.h"

#include "Core/StringUtil.h"

CPTokenizer::CPTokenizer(const std::string& text, const std::string& separator, bool quoting)
    : m_text(text), m_separator(separator), m_quoting(quoting)
{
    StrTrim(m_text);
}

bool CPTokenizer::GetNextToken(std::string& out)
{
    out.clear();
    if (m_position >= m_text.size())
        return false;

    const size_t end = m_text.size();
    const size_t sepLength = m_separator.size();
    bool inQuotes = false;
    size_t matched = 0;  // separator characters held back, pending a whole match
    bool complete = false;

    while (!complete && m_position < end) {
        const char c = m_text[m_position++];
        if (c == '"' && m_quoting) {
            // A quote breaks a partial separator match: what was held back is text.
            if (matched > 0) {
                out.append(m_separator, 0, matched);
                matched = 0;
            }
            if (!inQuotes)
                inQuotes = true;
            else if (m_position < end && m_text[m_position] == '"') {
                out.push_back('"');
                ++m_position;
            } else
                inQuotes = false;
        } else if (inQuotes) {
            out.push_back(c);
        } else if (sepLength > 0 && c == m_separator[matched]) {
            if (++matched == sepLength)
                complete = true;
        } else {
            // The broken match's characters are text; c is not tried as a new separator start.
            out.append(m_separator, 0, matched);
            matched = 0;
            out.push_back(c);
        }
    }
    // A text ending inside a partial match keeps those characters in the last field.
    if (!complete && matched > 0)
        out.append(m_separator, 0, matched);

    if (out != " ")
        StrTrim(out);
    return true;
}

std::vector<std::string> SplitTokens(const std::string& text, const std::string& separator, bool quoting)
{
    std::vector<std::string> fields;
    CPTokenizer tokenizer(text, separator, quoting);
    for (std::string field; tokenizer.GetNextToken(field);)
        fields.push_back(field);
    return fields;
}
