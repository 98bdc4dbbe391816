/*
 * Walks the chunks of a RIFF image held in a file or in memory, using one position cursor.
 * OpenFile and OpenMemory set the length and reset the position. Read, Descend and Ascend all move
 * that position, and Descend starts its search from it. ReadHeader parses each 8-byte header and
 * clips the chunk's size to its parent's end, while ReadAt bounds every access by the image
 * length. A typical walk descends to a RIFF form, descends into its children with it as parent,
 * and ascends after each one.
 */
#include "Platform/Riff.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Platform {

namespace {
uint32_t LoadLe32(const uint8_t* p)
{
    // Decodes little-endian whatever the host order, matching MakeFourCC, so stored ids compare
    // equal to the constants.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t PaddedEnd(const RiffChunk& chunk)
{
    const uint64_t size = chunk.declaredSize;
    // Uses the declared size plus its pad byte, not the clipped size. For example, dataOffset 12
    // and declared 5 give 12 + 5 + 1 = 18; the 64-bit sum cannot wrap.
    return chunk.dataOffset + size + (size & 1u);
}
} // namespace

RiffReader::~RiffReader() { Close(); }

int32_t RiffReader::OpenFile(const std::string& hostPath)
{
    // Closing first means a failed open leaves the reader closed rather than still holding the
    // previous source.
    Close();
    std::FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file)
        return kResultFileNotFound;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return kResultFail;
    }
    const long length = std::ftell(file);
    // Offsets in a RIFF image are 32-bit; anything larger is not a RIFF file we can address.
    if (length < 0 || static_cast<unsigned long>(length) > std::numeric_limits<uint32_t>::max()) {
        std::fclose(file);
        return kResultFail;
    }
    // State is stored only after every check has passed.
    m_file = file;
    m_length = static_cast<uint32_t>(length);
    m_position = 0;
    return kResultOk;
}

int32_t RiffReader::OpenMemory(std::vector<uint8_t> image)
{
    Close();
    // A longer image would wrap m_length.
    if (image.size() > std::numeric_limits<uint32_t>::max())
        return kResultInvalidArgument;
    m_image = std::move(image);
    m_isMemory = true;
    m_length = static_cast<uint32_t>(m_image.size());
    m_position = 0;
    return kResultOk;
}

void RiffReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_isMemory = false;
    m_image.clear();
    m_length = 0;
    m_position = 0;
}

void RiffReader::Seek(uint32_t offset) { m_position = std::min(offset, m_length); }

bool RiffReader::ReadAt(uint64_t offset, void* destination, uint32_t n)
{
    // The 64-bit sum cannot wrap, and a request running past the end fails whole instead of
    // reading part.
    if (offset + n > m_length)
        return false;
    if (m_isMemory) {
        if (n > 0)
            std::memcpy(destination, m_image.data() + offset, n);
        return true;
    }
    if (!m_file || std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(destination, 1, n, m_file) == n;
}

int32_t RiffReader::Read(void* destination, uint32_t n)
{
    if (!IsOpen() || (!destination && n > 0))
        return kResultInvalidArgument;
    // Clamps to the bytes left: with length 100, position 96 and n 10, it reads 4; at the end it
    // reads 0 and returns 0.
    n = std::min(n, m_length - m_position);
    // The count is returned as a signed result.
    n = std::min<uint32_t>(n, std::numeric_limits<int32_t>::max());
    if (!ReadAt(m_position, destination, n))
        return kResultFail;
    m_position += n;
    return static_cast<int32_t>(n);
}

bool RiffReader::ReadHeader(uint64_t offset, uint64_t limit, RiffChunk& chunk)
{
    uint8_t header[8];
    // The header must fit inside the limit, not just the image: at offset 96 with limit 100 it
    // fails.
    if (offset + sizeof(header) > limit || !ReadAt(offset, header, sizeof(header)))
        return false;
    chunk.id = LoadLe32(header);
    chunk.declaredSize = LoadLe32(header + 4);
    chunk.dataOffset = static_cast<uint32_t>(offset + sizeof(header));
    // Declared 1000 at dataOffset 20 with limit 100 gives size 80, so IsTruncated is true.
    chunk.size = static_cast<uint32_t>(std::min<uint64_t>(chunk.declaredSize, limit - chunk.dataOffset));
    chunk.form = 0;
    if (chunk.id == kRiffId || chunk.id == kListId) {
        uint8_t form[4];
        // A RIFF or LIST chunk too short to hold its form type ends Descend's search.
        if (chunk.size < sizeof(form) || !ReadAt(chunk.dataOffset, form, sizeof(form)))
            return false;
        chunk.form = LoadLe32(form);
    }
    return true;
}

int32_t RiffReader::Descend(RiffChunk& chunk, const RiffChunk* parent, RiffFind find)
{
    if (!IsOpen())
        return kResultInvalidArgument;
    const uint64_t limit = parent ? std::min<uint64_t>(parent->End(), m_length) : m_length;
    // The wanted values are taken before the loop, because chunk is overwritten only on a match.
    const uint32_t wantedId = chunk.id;
    const uint32_t wantedForm = chunk.form;
    uint64_t offset = m_position;
    RiffChunk found;
    while (ReadHeader(offset, limit, found)) {
        bool match = false;
        switch (find) {
        case RiffFind::Next:
            match = true;
            break;
        case RiffFind::ById:
            match = found.id == wantedId;
            break;
        case RiffFind::RiffForm:
            match = found.id == kRiffId && found.form == wantedForm;
            break;
        case RiffFind::ListForm:
            match = found.id == kListId && found.form == wantedForm;
            break;
        }
        if (match) {
            chunk = found;
            // Skips the form type so the position lands on the first child header.
            m_position = found.dataOffset + (found.id == kRiffId || found.id == kListId ? 4u : 0u);
            return kResultOk;
        }
        // A declared size that reaches past the limit makes the next ReadHeader fail, which ends
        // the search.
        offset = PaddedEnd(found);
    }
    // On failure the position is unchanged.
    return kResultBadData;
}

void RiffReader::Ascend(const RiffChunk& chunk)
{
    // The clamp keeps a chunk whose declared size overruns the image from moving the position past
    // the end.
    m_position = static_cast<uint32_t>(std::min<uint64_t>(PaddedEnd(chunk), m_length));
}

} // namespace Platform
