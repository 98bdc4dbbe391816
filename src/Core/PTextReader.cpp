#include "Core/PTextReader.h"

#include "Core/StringUtil.h"

CPTextReader::CPTextReader(const char* data, int size)
    : m_data(data), m_size(data && size > 0 ? size : 0)
{
}

bool CPTextReader::ReadLine(std::string& out)
{
    m_line.clear();
    do {
        CutRawLine();
        DropComments();
        StrTrim(m_line);
    } while (m_line.empty() && m_position < m_size);
    TakeSection();
    out = m_line;
    return !m_line.empty();
}

// Copies up to the next line feed or NUL (both consumed; only line feeds count as lines).
void CPTextReader::CutRawLine()
{
    const int32_t start = m_position;
    while (m_position < m_size && m_data[m_position] != '\n' && m_data[m_position] != '\0')
        ++m_position;
    m_line.assign(m_data + start, static_cast<size_t>(m_position - start));
    if (m_position < m_size) {
        if (m_data[m_position] == '\n')
            ++m_lineCount;
        ++m_position;
    }
}

// A line holding "//" is dropped whole; a block comment drops every line it touches.
void CPTextReader::DropComments()
{
    if (m_line.find("//") != std::string::npos)
        m_line.clear();
    if (m_line.find("/*") != std::string::npos)
        m_inComment = true;
    if (m_line.find("*/") != std::string::npos) {
        m_inComment = false;
        m_line.clear();
    }
    if (m_inComment)
        m_line.clear();
}

void CPTextReader::TakeSection()
{
    if (m_line.size() >= 2 && m_line.front() == '[' && m_line.back() == ']') {
        m_line = m_line.substr(1, m_line.size() - 2);
        m_dataLine = 0;
    } else {
        m_dataLine = 1;
    }
}
