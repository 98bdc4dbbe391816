/*
 * Loads a game file whole into memory and reads it front to back through a cursor, and collects
 * bytes to write out in one piece. Load tries a loose copy on the host first and falls back to the
 * pack archives. Every typed read goes through Read, which stays inside the loaded bytes and fills
 * any shortfall with zeros. The writer only appends to its buffer until Save writes the file at
 * once.
 */
#include "Core/PFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "Core/PackArchive.h"
#include "Core/StringUtil.h"
#include "Platform/FileSystem.h"

namespace {
using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;
}

CPFile::CPFile(const std::string& path, bool scrambled) : m_path(path), m_scrambled(scrambled)
{
    // Lowered here, so FindFile and the archives get the same path whatever case the caller used.
    StrToLower(m_path);
}

CPFile::~CPFile() = default;

int32_t CPFile::Load()
{
    // Reset first, so a second Load starts from nothing and a failed one keeps no bytes from
    // before.
    m_data.clear();
    m_size = 0;
    m_cursor = 0;
    // A loose copy that opens is the answer, whatever its read gives; the archives come second.
    int32_t result = 0;
    if (const auto host = Platform::FindFile(m_path); host && LoadLoose(*host, result))
        return result;
    result = LoadFromArchives(m_path, m_data);
    // The loose path sets m_size itself, but the archive path fills only m_data, so the size is
    // taken from it here.
    m_size = static_cast<int32_t>(m_data.size());
    return result;
}

// False when the file does not open; otherwise result is 0 or E_FAIL_RESULT.
bool CPFile::LoadLoose(const std::string& hostPath, int32_t& result)
{
    const FilePtr file(std::fopen(hostPath.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    // Set before the first check, so every early return below reports failure and still keeps the
    // archives from being tried.
    result = E_FAIL_RESULT;
    if (fseeko(file.get(), 0, SEEK_END) != 0)
        return true;
    const off_t length = ftello(file.get());
    // The size is kept in an int32_t, so a file longer than 2^31-1 bytes is refused before any
    // resize.
    if (length < 0 || length > std::numeric_limits<int32_t>::max() || fseeko(file.get(), 0, SEEK_SET) != 0)
        return true;
    m_data.resize(static_cast<size_t>(length));
    const size_t got = std::fread(m_data.data(), 1, m_data.size(), file.get());
    // A short read keeps the bytes that did arrive, unscrambled, and Load reports failure.
    m_data.resize(got);
    m_size = static_cast<int32_t>(got);
    if (got != static_cast<size_t>(length))
        return true;
    if (m_scrambled)
        UnscrambleBuffer(m_data);
    result = 0;
    return true;
}

const uint8_t* CPFile::GetData() const { return m_data.empty() ? nullptr : m_data.data(); }

uint32_t CPFile::GetSize() const { return static_cast<uint32_t>(m_size); }

int32_t CPFile::Read(void* dst, int n)
{
    if (n <= 0)
        return 0;
    // The cursor never passes m_size, so this is never negative. With size 10, cursor 8 and n 4,
    // two bytes are copied, two are zeroed, the cursor ends at 10 and the result is failure.
    const int copied = std::min(n, m_size - m_cursor);
    auto* out = static_cast<uint8_t*>(dst);
    if (copied > 0)
        std::memcpy(out, m_data.data() + m_cursor, static_cast<size_t>(copied));
    std::memset(out + copied, 0, static_cast<size_t>(n - copied));
    m_cursor += copied;
    return copied == n ? 0 : E_FAIL_RESULT;
}

int32_t CPFile::ReadInt()
{
    uint8_t b[4];
    Read(b, 4);
    // b[3] is widened before the shift, so bit 31 comes from an unsigned value. Bytes 01 02 00 00
    // give 513, and bytes a short read did not supply are zeros.
    return static_cast<int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

float CPFile::ReadFloat()
{
    const int32_t bits = ReadInt();
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

std::string CPFile::ReadString()
{
    const int32_t length = ReadInt();
    if (length <= 0)
        return {};
    // A length beyond the data takes only what is there.
    const int32_t take = std::min(length, m_size - m_cursor);
    if (take <= 0)
        return {};
    const char* begin = reinterpret_cast<const char*>(m_data.data() + m_cursor);
    m_cursor += take;
    // The cursor moves past all take bytes even when a NUL ends the string early: length 5 over
    // "ab\0cd" gives "ab" and skips 5 bytes.
    return std::string(begin, strnlen(begin, static_cast<size_t>(take)));
}

bool CPFile::IsAtEnd() const { return m_cursor >= m_size; }

CPFileWriter::CPFileWriter(const std::string& path, bool scramble) : m_path(path), m_scramble(scramble) {}

CPFileWriter::~CPFileWriter() = default;

int32_t CPFileWriter::Write(const void* data, int n)
{
    // Only appends; nothing reaches the disk before Save, so the result is always 0.
    if (n > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_buffer.insert(m_buffer.end(), bytes, bytes + n);
    }
    return 0;
}

int32_t CPFileWriter::WriteInt(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 24)};
    return Write(bytes, 4);
}

int32_t CPFileWriter::WriteString(const std::string& text)
{
    WriteInt(static_cast<int32_t>(text.size()));
    return Write(text.data(), static_cast<int>(text.size()));
}

int32_t CPFileWriter::Save()
{
    const std::string host = Platform::WritePath(m_path);
    if (host.empty())
        return E_FAIL_RESULT;
    FILE* file = std::fopen(host.c_str(), "wb");
    if (!file)
        return E_FAIL_RESULT;
    // Scramble a copy, so saving again writes the same file rather than scrambling twice.
    std::vector<uint8_t> scrambled;
    if (m_scramble) {
        scrambled = m_buffer;
        ScrambleBuffer(scrambled);
    }
    const std::vector<uint8_t>& bytes = m_scramble ? scrambled : m_buffer;
    // An empty buffer writes nothing: its data pointer may be null, which fwrite must not get.
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // A failed close also counts as failure, since buffered bytes are flushed there.
    const bool closed = std::fclose(file) == 0;
    return written && closed ? 0 : E_FAIL_RESULT;
}
