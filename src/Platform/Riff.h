#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Platform/Results.h"

namespace Platform {

// A chunk identifier as stored in the file: the first character in the lowest byte.
constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t kRiffId = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kListId = MakeFourCC('L', 'I', 'S', 'T');

struct RiffChunk {
    uint32_t id = 0;
    // Bytes of the chunk's data that lie inside its parent (or the image); never more than written.
    uint32_t size = 0;
    // The size field as written; larger than size when the file is cut short or lies.
    uint32_t declaredSize = 0;
    // Form type of "RIFF" and "LIST" chunks; it is the first 4 bytes of their data.
    uint32_t form = 0;
    // Offset of the chunk's data (just after the 8-byte header).
    uint32_t dataOffset = 0;

    bool IsTruncated() const { return size < declaredSize; }
    uint32_t End() const { return dataOffset + size; }
};

// How Descend picks its chunk: the one at the position, the next with the given id, or the next
// "RIFF" or "LIST" chunk with the given form type.
enum class RiffFind { Next, ById, RiffForm, ListForm };

// Navigates the chunks of a RIFF image held in a file or in memory. Every size read from the image
// is checked against the bytes that are really there.
class RiffReader {
public:
    RiffReader() = default;
    ~RiffReader();
    RiffReader(const RiffReader&) = delete;
    RiffReader& operator=(const RiffReader&) = delete;

    int32_t OpenFile(const std::string& hostPath);
    int32_t OpenMemory(std::vector<uint8_t> image);
    void Close();
    bool IsOpen() const { return m_file != nullptr || m_isMemory; }

    uint32_t GetLength() const { return m_length; }
    uint32_t Tell() const { return m_position; }
    // Positions past the end are clamped to the end.
    void Seek(uint32_t offset);
    // Reads up to n bytes at the position and advances; returns the count read (0 at the end) or a
    // negative result when the file cannot be read.
    int32_t Read(void* destination, uint32_t n);

    // Finds a chunk from the current position inside parent (the whole image when null). The
    // wanted id (ById) or form type (RiffForm, ListForm) is taken from chunk on entry. On success
    // the position is at the chunk's data, after the form type for "RIFF" and "LIST".
    int32_t Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find);
    // Moves past the end of the chunk and its pad byte.
    void Ascend(const RiffChunk& chunk);

private:
    bool ReadAt(uint64_t offset, void* destination, uint32_t n);
    bool ReadHeader(uint64_t offset, uint64_t limit, RiffChunk& chunk);

    std::FILE* m_file = nullptr;
    bool m_isMemory = false;
    std::vector<uint8_t> m_image;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};

} // namespace Platform
