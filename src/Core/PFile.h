#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The generic failure code of the platform's result values; callers test results for < 0.
constexpr int32_t E_FAIL_RESULT = static_cast<int32_t>(0x80004005u);

// A whole game file in memory, from a loose file when one exists, else from the pack archives,
// read front to back through typed reads. Reads never go outside the loaded bytes: what lies
// past the end reads as zeros, and the cursor stops at the end.
class CPFile {
public:
    // path: relative to the game's folder, '\' separated; letter case does not matter.
    // scrambled: the loose copy is stored scrambled (archived copies always are).
    CPFile(const std::string& path, bool scrambled);
    virtual ~CPFile();

    // 0, or E_FAIL_RESULT when the file is missing or comes short (the bytes read stay).
    int32_t Load();

    const uint8_t* GetData() const; // null while nothing is loaded
    uint32_t GetSize() const;

    // Copies n bytes at the cursor and moves past them; E_FAIL_RESULT when fewer than n were
    // left (the rest of dst is zeroed).
    int32_t Read(void* dst, int n);
    int32_t ReadInt();  // little-endian
    float ReadFloat();  // little-endian IEEE
    // A 32-bit length and that many bytes; the string ends at the first NUL among them.
    std::string ReadString();
    bool IsAtEnd() const;

private:
    bool LoadLoose(const std::string& hostPath, int32_t& result);

    std::string m_path;
    std::vector<uint8_t> m_data;
    int32_t m_size = 0;
    bool m_scrambled = false;
    int32_t m_cursor = 0;
};

// Collects a file's bytes in memory and writes them in one piece.
class CPFileWriter {
public:
    // path: relative to the game's folder; existing folders are found whatever their letter case.
    CPFileWriter(const std::string& path, bool scramble);
    virtual ~CPFileWriter();

    int32_t Write(const void* data, int n);
    int32_t WriteInt(int32_t value);              // little-endian
    int32_t WriteString(const std::string& text); // 32-bit length, then the bytes, no terminator

    // Creates or truncates the file and writes the buffer (scrambled when asked); 0, or
    // E_FAIL_RESULT when the file cannot be created or not every byte reached it.
    int32_t Save();

private:
    std::vector<uint8_t> m_buffer;
    std::string m_path;
    bool m_scramble = false;
};
