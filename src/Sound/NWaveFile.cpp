/*
 * Reads the sample data of a RIFF WAVE file. Open locates the file. ReadHeader descends into the
 * WAVE form and parses the 16 fixed "fmt " bytes plus any extra bytes. ResetFile finds the "data"
 * chunk and sets how many bytes are left. Read counts those bytes down, and ResetFile can be
 * called again to start over. Each failure stores its reason through Refuse and returns a negative
 * code.
 */
#include "Sound/NWaveFile.h"

#include <algorithm>
#include <optional>
#include <string>

#include "Platform/FileSystem.h"
#include "Platform/Results.h"

namespace {
constexpr uint32_t kFmtId = Platform::MakeFourCC('f', 'm', 't', ' ');
constexpr uint32_t kDataId = Platform::MakeFourCC('d', 'a', 't', 'a');
constexpr uint32_t kWaveForm = Platform::MakeFourCC('W', 'A', 'V', 'E');
constexpr uint32_t kFmtFieldsBytes = 16;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Little-endian, e.g. the bytes 0x44 0xAC 0x00 0x00 give 0xAC44 = 44100.
uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }
} // namespace

CNWaveFile::~CNWaveFile() { Close(); }

int32_t CNWaveFile::Open(const char* fileName, const Platform::WaveFormat* /*format*/, int mode)
{
    // Cleared first so that a successful open carries no old reason. The format argument is
    // ignored.
    m_error.clear();
    if (!fileName || mode != kModeRead)
        return Refuse(Platform::kResultInvalidArgument, "no file name, or a mode other than reading");
    Close();
    m_format.reset();
    m_dataSize = 0;
    m_dataLeft = 0;
    m_mode = mode;

    // The program carries no embedded sounds: a file that is not on disk is simply missing.
    const std::optional<std::string> hostPath = Platform::FindFile(fileName);
    if (!hostPath || m_file.OpenFile(*hostPath) < 0)
        return Refuse(Platform::kResultFileNotFound, "file not found");

    int32_t result = ReadHeader();
    if (result >= 0)
        result = ResetFile();
    // Nothing to play is as useless as no data chunk at all.
    if (result >= 0 && m_dataLeft == 0)
        result = Refuse(Platform::kResultBadData, "the \"data\" chunk is empty");
    // A failed open leaves no format and zero data, so GetFormat is null and the sound reports the
    // stored reason.
    if (result < 0) {
        Close();
        m_format.reset();
        m_dataLeft = 0;
        return result;
    }
    // The playable size, already limited by ResetFile to the bytes actually present.
    m_dataSize = m_dataLeft;
    return Platform::kResultOk;
}

int32_t CNWaveFile::Refuse(int32_t code, std::string why)
{
    m_error = std::move(why);
    return code;
}

int32_t CNWaveFile::ReadHeader()
{
    m_riffChunk = {};
    m_riffChunk.form = kWaveForm;
    m_file.Seek(0);
    if (m_file.Descend(m_riffChunk, nullptr, Platform::RiffFind::RiffForm) < 0)
        return Refuse(Platform::kResultBadData, "not a RIFF WAVE file");

    Platform::RiffChunk fmt;
    fmt.id = kFmtId;
    if (m_file.Descend(fmt, &m_riffChunk, Platform::RiffFind::ById) < 0)
        return Refuse(Platform::kResultBadData, "no \"fmt \" chunk");
    uint8_t fields[kFmtFieldsBytes];
    // The size is checked before reading so that a short "fmt " chunk is refused rather than read
    // past its end.
    if (fmt.size < kFmtFieldsBytes || m_file.Read(fields, kFmtFieldsBytes) != static_cast<int32_t>(kFmtFieldsBytes))
        return Refuse(Platform::kResultBadData,
                      "the \"fmt \" chunk holds " + std::to_string(fmt.size) + " bytes, fewer than 16");

    auto parsed = std::make_unique<Platform::WaveFormat>();
    parsed->formatTag = Le16(fields);
    parsed->channels = Le16(fields + 2);
    parsed->samplesPerSec = Le32(fields + 4);
    parsed->avgBytesPerSec = Le32(fields + 8);
    parsed->blockAlign = Le16(fields + 12);
    parsed->bitsPerSample = Le16(fields + 14);
    const int32_t extra = ReadExtra(fmt, *parsed);
    if (extra < 0)
        return extra;
    // ResetFile seeks back to the start of the form to look for "data", so that chunk may come
    // before or after "fmt ".
    m_file.Ascend(fmt);
    m_format = std::move(parsed);
    return Platform::kResultOk;
}

// A header of 16 bytes has no extra-size field (floating-point files are often written so): it
// reads as an extra-size of 0. The extra-size and the bytes it announces must lie inside "fmt ".
int32_t CNWaveFile::ReadExtra(const Platform::RiffChunk& fmt, Platform::WaveFormat& format)
{
    // Example: a 40-byte "fmt " chunk allows up to 40 - 16 - 2 = 22 extra bytes. An 18-byte chunk
    // allows none. PCM never reads any extra bytes.
    if (format.formatTag == Platform::kWaveFormatPcm || fmt.size < kFmtFieldsBytes + 2)
        return Platform::kResultOk;
    uint8_t extraSize[2];
    if (m_file.Read(extraSize, 2) != 2)
        return Refuse(Platform::kResultBadData, "the file ends inside the \"fmt \" chunk");
    const uint32_t n = Le16(extraSize);
    // fmt.size is at least 18 here, so the subtraction cannot wrap.
    if (n > fmt.size - kFmtFieldsBytes - 2)
        return Refuse(Platform::kResultBadData, "the \"fmt \" chunk announces " + std::to_string(n) +
                                                    " extra bytes but holds " +
                                                    std::to_string(fmt.size - kFmtFieldsBytes - 2));
    format.extra.resize(n);
    if (n > 0 && m_file.Read(format.extra.data(), n) != static_cast<int32_t>(n))
        return Refuse(Platform::kResultBadData, "the file ends inside the \"fmt \" chunk");
    return Platform::kResultOk;
}

int32_t CNWaveFile::ResetFile()
{
    if (!m_file.IsOpen())
        return Platform::kResultInvalidCall;
    // Skips the four-byte form type at the start of the RIFF chunk's data, so the search starts at
    // the first subchunk.
    m_file.Seek(m_riffChunk.dataOffset + 4);
    m_dataChunk = {};
    m_dataChunk.id = kDataId;
    if (m_file.Descend(m_dataChunk, &m_riffChunk, Platform::RiffFind::ById) < 0) {
        m_dataLeft = 0;
        return Refuse(Platform::kResultBadData, "no \"data\" chunk");
    }
    // Only the bytes really present count, whatever the size field claims. A RIFF size shorter
    // than the file does not cut the samples: they count up to the data chunk's own size.
    const uint32_t present = m_file.GetLength() - m_dataChunk.dataOffset;
    // Example: a data chunk declaring 100000 bytes with only 60000 after its start gives 60000.
    m_dataLeft = std::min(m_dataChunk.declaredSize, present);
    return Platform::kResultOk;
}

int32_t CNWaveFile::Read(uint8_t* destination, uint32_t count, uint32_t* bytesRead)
{
    if (!destination || !bytesRead)
        return Platform::kResultInvalidArgument;
    *bytesRead = 0;
    if (!m_file.IsOpen())
        return Platform::kResultInvalidCall;
    // Requests beyond the data are cut to what is left; once nothing is left, reads give 0 bytes
    // and succeed.
    const uint32_t n = count < m_dataLeft ? count : m_dataLeft;
    // On a short read neither m_dataLeft nor the count reported to the caller changes.
    if (n > 0 && m_file.Read(destination, n) != static_cast<int32_t>(n))
        return Platform::kResultFail;
    m_dataLeft -= n;
    *bytesRead = n;
    return Platform::kResultOk;
}

int32_t CNWaveFile::Close()
{
    m_file.Close();
    return Platform::kResultOk;
}
