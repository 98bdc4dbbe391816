#pragma once
#include <cstdint>
#include <string>

// Cuts a text buffer into meaningful lines: empty lines, lines holding "//" and block comments
// are dropped, white space is trimmed, and "[name]" section lines lose their brackets.
// The buffer is not owned and must outlive the reader.
class CPTextReader {
public:
    CPTextReader(const char* data, int size);
    virtual ~CPTextReader() = default;

    // The next meaningful line; false with an empty string when none is left.
    bool ReadLine(std::string& out);
    // 1 when the last line produced was an ordinary line, 0 when it was a section name.
    int IsDataLine() const { return m_dataLine; }
    // Line feeds consumed so far, for loaders that report where a bad line was.
    int32_t GetLineCount() const { return m_lineCount; }

private:
    void CutRawLine();
    void DropComments();
    void TakeSection();

    const char* m_data;
    int32_t m_size;
    int32_t m_position = 0;
    std::string m_line;
    int32_t m_lineCount = 0;
    bool m_inComment = false;
    int32_t m_dataLine = 0;
};
