#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Audio.h"
#include "Platform/Riff.h"

// Reads the format and the sample data of a RIFF WAVE file. Only reading is supported.
class CNWaveFile {
public:
    static constexpr int kModeRead = 1;

    CNWaveFile() = default;
    ~CNWaveFile();
    CNWaveFile(const CNWaveFile&) = delete;
    CNWaveFile& operator=(const CNWaveFile&) = delete;

    // fileName is a game path relative to the working folder. format is a writer's argument and
    // is ignored. 0, or a negative result: missing file, not RIFF WAVE, a bad "fmt " chunk, no
    // sample data; GetError then says which.
    int32_t Open(const char* fileName, const Platform::WaveFormat* format, int mode);
    // Why the last Open failed; empty after one that succeeded.
    const std::string& GetError() const { return m_error; }
    // Null when the header was not read.
    const Platform::WaveFormat* GetFormat() const { return m_format.get(); }
    // Bytes of sample data, counting only those really in the file.
    uint32_t GetSize() const { return m_dataSize; }
    // Goes back to the first byte of the sample data.
    int32_t ResetFile();
    // Copies up to count bytes of sample data; bytesRead gets the count copied (0 at the end).
    int32_t Read(uint8_t* destination, uint32_t count, uint32_t* bytesRead);
    int32_t Close();

private:
    int32_t ReadHeader();
    int32_t ReadExtra(const Platform::RiffChunk& fmt, Platform::WaveFormat& format);
    int32_t Refuse(int32_t code, std::string why);

    std::unique_ptr<Platform::WaveFormat> m_format;
    Platform::RiffReader m_file;
    Platform::RiffChunk m_dataChunk;
    uint32_t m_dataLeft = 0;
    Platform::RiffChunk m_riffChunk;
    uint32_t m_dataSize = 0;
    int m_mode = 0;
    std::string m_error;
};
