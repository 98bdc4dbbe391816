#include <algorithm>
#include <cstring>

#include "Platform/Image.h"
#include "Platform/Results.h"

// BMP files as the game's texture loader was written to read them: any header from the
// 12-byte core one to the 124-byte fifth version, rows stored bottom-up or top-down (a negative
// height), 1, 4 and 8-bit palettes, run-length 8 and 4-bit data, 16, 24 and 32-bit pixels with
// the default or the file's own bit masks, and pixel data wherever the file header says it starts.
// Nothing in the headers is trusted: every offset and count is checked against the bytes.

namespace Platform {

namespace {

constexpr size_t kFileHeader = 14;
constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t{Le16(p)} | uint32_t{Le16(p + 2)} << 16; }

int32_t Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = "BMP: " + why;
    return kResultBadData;
}

struct BmpLayout {
    uint32_t pixelOffset = 0;
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // rows, always positive
    bool topDown = false;
    uint32_t bits = 0;
    uint32_t compression = kRgb;
    uint32_t colours = 0;          // the palette entries the header counts (0: as many as the bits allow)
    uint32_t masks[4] = {};        // red, green, blue, alpha
    size_t paletteAt = 0;
    size_t paletteEntry = 4;       // bytes a palette entry takes: 3 in the core header
};

bool KnownHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// The masks of the info header (and of the 12 or 16 bytes that follow a 40-byte one); false when
// the file ends inside them.
bool ReadMasks(const uint8_t* data, size_t size, BmpLayout& l)
{
    const size_t at = kFileHeader + 40;
    size_t count = l.headerSize >= 56 ? 4 : l.headerSize >= 52 ? 3 : 0;
    if (l.headerSize == 40 && l.compression == kBitFields)
        count = 3;
    if (l.headerSize == 40 && l.compression == kAlphaBitFields)
        count = 4;
    if (size < at + count * 4)
        return false;
    for (size_t i = 0; i < count; ++i)
        l.masks[i] = Le32(data + at + i * 4);
    l.paletteAt = kFileHeader + l.headerSize + (l.headerSize == 40 ? count * 4 : 0);
    return true;
}

int32_t ReadLayout(const uint8_t* data, size_t size, BmpLayout& l, std::string* error)
{
    if (size < kFileHeader + 4)
        return Fail(error, "file is shorter than its headers");
    l.pixelOffset = Le32(data + 10);
    l.headerSize = Le32(data + kFileHeader);
    if (!KnownHeaderSize(l.headerSize))
        return Fail(error, "info header of " + std::to_string(l.headerSize) + " bytes is not a known kind");
    if (size < kFileHeader + l.headerSize)
        return Fail(error, "file is shorter than its headers");
    const uint8_t* h = data + kFileHeader;
    if (l.headerSize == 12) {
        l.width = Le16(h + 4);
        l.height = Le16(h + 6);
        l.bits = Le16(h + 10);
        l.paletteEntry = 3;
        l.paletteAt = kFileHeader + 12;
    } else {
        l.width = static_cast<int32_t>(Le32(h + 4));
        l.height = static_cast<int32_t>(Le32(h + 8));
        l.bits = Le16(h + 14);
        l.compression = Le32(h + 16);
        l.colours = Le32(h + 32);
        if (!ReadMasks(data, size, l))
            return Fail(error, "file ends inside the bit masks");
    }
    l.topDown = l.height < 0;
    l.height = l.topDown ? -l.height : l.height;
    return kResultOk;
}

int32_t CheckLayout(const BmpLayout& l, size_t size, std::string* error)
{
    if (l.width <= 0 || l.height <= 0 || l.width > kMaxPictureEdge || l.height > kMaxPictureEdge ||
        l.width * l.height > kMaxPicturePixels)
        return Fail(error, "picture of " + std::to_string(l.width) + " x " + std::to_string(l.height) +
                               " is larger than allowed or empty");
    const uint32_t c = l.compression, b = l.bits;
    const bool plain = c == kRgb && (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32);
    const bool rle = (c == kRle8 && b == 8) || (c == kRle4 && b == 4);
    const bool masked = (c == kBitFields || c == kAlphaBitFields) && (b == 16 || b == 32);
    if (c == 4 || c == 5)
        return Fail(error, "a JPEG or PNG picture inside a BMP file is not read");
    if (!plain && !rle && !masked)
        return Fail(error, std::to_string(b) + "-bit pixels with compression " + std::to_string(c) + " are not read");
    if (masked && (l.masks[0] | l.masks[1] | l.masks[2]) == 0)
        return Fail(error, "bit masks are empty");
    if (l.pixelOffset < l.paletteAt)
        return Fail(error, "pixel data offset " + std::to_string(l.pixelOffset) + " lies inside the headers");
    if (l.pixelOffset > size)
        return Fail(error, "pixel data offset " + std::to_string(l.pixelOffset) + " is beyond the end of the file");
    return kResultOk;
}

// The palette as 32-bit colours (B, G, R, A in memory), opaque; only entries that lie before the
// pixel data are read, so a gap after a short palette is left alone.
std::vector<uint32_t> ReadPalette(const uint8_t* data, const BmpLayout& l)
{
    const uint64_t declared = l.colours != 0 ? l.colours : uint64_t{1} << l.bits;
    const uint64_t room = (l.pixelOffset - l.paletteAt) / l.paletteEntry;
    const size_t count = static_cast<size_t>(std::min<uint64_t>({declared, room, 256}));
    std::vector<uint32_t> palette(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = data + l.paletteAt + i * l.paletteEntry;
        palette[i] = kOpaqueBlack | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    }
    return palette;
}

// The picture being written, top row first whatever order the file stores its rows in, as the
// bytes of the image record (B, G, R, A a pixel).
class Canvas {
public:
    Canvas(const BmpLayout& l, uint32_t fill)
        : m_width(static_cast<size_t>(l.width)), m_height(static_cast<size_t>(l.height)), m_topDown(l.topDown)
    {
        m_level.width = static_cast<int>(l.width);
        m_level.height = static_cast<int>(l.height);
        m_level.bytes.resize(m_width * m_height * 4);
        for (size_t i = 0; i < m_width * m_height; ++i)
            Store(i, fill);
    }
    size_t Width() const { return m_width; }
    size_t Height() const { return m_height; }
    // Pixel x of the file's row r (the file's first row is the bottom one unless top-down).
    void Set(size_t r, size_t x, uint32_t argb) { Store((m_topDown ? r : m_height - 1 - r) * m_width + x, argb); }
    void MakeOpaque()
    {
        for (size_t i = 3; i < m_level.bytes.size(); i += 4)
            m_level.bytes[i] = 0xFF;
    }
    ImageLevel Take() { return std::move(m_level); }

private:
    void Store(size_t pixel, uint32_t argb)
    {
        for (size_t k = 0; k < 4; ++k)
            m_level.bytes[pixel * 4 + k] = static_cast<uint8_t>(argb >> (8 * k));
    }

    size_t m_width, m_height;
    bool m_topDown;
    ImageLevel m_level;
};

uint32_t Colour(const std::vector<uint32_t>& palette, uint32_t index)
{
    return index < palette.size() ? palette[index] : kOpaqueBlack;
}

// Uncompressed rows start on 4-byte boundaries; the last row may go without its padding.
bool HoldsRows(const BmpLayout& l, size_t size, uint64_t* stride)
{
    const uint64_t rowBits = static_cast<uint64_t>(l.width) * l.bits;
    *stride = (rowBits + 31) / 32 * 4;
    const uint64_t needed = *stride * static_cast<uint64_t>(l.height - 1) + (rowBits + 7) / 8;
    return size - l.pixelOffset >= needed;
}

void DecodeIndexed(const uint8_t* data, const BmpLayout& l, uint64_t stride, const std::vector<uint32_t>& palette,
                   Canvas& canvas)
{
    const uint32_t perByte = 8 / l.bits;
    const uint32_t mask = (1u << l.bits) - 1;
    for (size_t r = 0; r < canvas.Height(); ++r) {
        const uint8_t* in = data + l.pixelOffset + r * stride;
        for (size_t x = 0; x < canvas.Width(); ++x) {
            const uint32_t shift = 8 - l.bits * (1 + static_cast<uint32_t>(x % perByte));
            canvas.Set(r, x, Colour(palette, (in[x / perByte] >> shift) & mask));
        }
    }
}

// One channel of a masked pixel scaled to 8 bits; a channel without a mask reads as `none`.
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t none = 0;

    explicit Channel(uint32_t m, uint32_t absent) : mask(m), none(absent)
    {
        while (mask != 0 && ((mask >> shift) & 1u) == 0)
            ++shift;
    }
    uint32_t Read(uint32_t pixel) const
    {
        if (mask == 0)
            return none;
        const uint64_t top = mask >> shift;
        return static_cast<uint32_t>(((pixel & mask) >> shift) * uint64_t{255} / top);
    }
};

void DecodeMasked(const uint8_t* data, const BmpLayout& l, uint64_t stride, Canvas& canvas)
{
    // Plain pixels take the default layouts (5-5-5, 8-8-8, 8-8-8-8) whatever masks a header holds.
    uint32_t masks[4] = {l.masks[0], l.masks[1], l.masks[2], l.masks[3]};
    if (l.compression == kRgb) {
        const bool five = l.bits == 16;
        masks[0] = five ? 0x7C00u : 0xFF0000u;
        masks[1] = five ? 0x3E0u : 0xFF00u;
        masks[2] = five ? 0x1Fu : 0xFFu;
        masks[3] = l.bits == 32 ? 0xFF000000u : 0u;
    }
    const Channel red(masks[0], 0), green(masks[1], 0), blue(masks[2], 0), alpha(masks[3], 255);
    const size_t bytes = l.bits / 8;
    uint32_t alphaSeen = 0;
    for (size_t r = 0; r < canvas.Height(); ++r) {
        const uint8_t* in = data + l.pixelOffset + r * stride;
        for (size_t x = 0; x < canvas.Width(); ++x, in += bytes) {
            const uint32_t v = bytes == 2 ? Le16(in) : bytes == 3 ? (Le16(in) | uint32_t{in[2]} << 16) : Le32(in);
            const uint32_t a = alpha.Read(v);
            alphaSeen |= a;
            canvas.Set(r, x, a << 24 | red.Read(v) << 16 | green.Read(v) << 8 | blue.Read(v));
        }
    }
    // 32-bit pixels of the plain kind often leave their fourth byte at 0: such a picture is opaque.
    if (l.compression == kRgb && l.bits == 32 && alphaSeen == 0)
        canvas.MakeOpaque();
}

// Run-length data: (count, index) runs, and escapes for the end of a row, the end of the picture,
// a jump ahead, and a stretch of literal indices padded to an even byte count. Pixels a jump
// skips keep the first palette colour; runs that overflow a row are cut at its end.
class RleReader {
public:
    RleReader(const uint8_t* data, size_t size, const BmpLayout& l, const std::vector<uint32_t>& palette,
              Canvas& canvas)
        : m_at(data + l.pixelOffset), m_end(data + size), m_nibbles(l.bits == 4), m_palette(palette), m_canvas(canvas)
    {
    }

    // False when the data ends before the last row does.
    bool Decode()
    {
        while (m_row < m_canvas.Height()) {
            if (m_end - m_at < 2)
                return false;
            const uint8_t count = m_at[0], value = m_at[1];
            m_at += 2;
            if (count > 0)
                Run(count, value);
            else if (!Escape(value))
                return false;
            if (m_done)
                return true;
        }
        return true;
    }

private:
    void Put(uint32_t index)
    {
        if (m_x < m_canvas.Width() && m_row < m_canvas.Height())
            m_canvas.Set(m_row, m_x, Colour(m_palette, index));
        ++m_x;
    }
    void Run(uint8_t count, uint8_t value)
    {
        for (uint32_t i = 0; i < count; ++i)
            Put(m_nibbles ? (i % 2 == 0 ? value >> 4 : value & 15) : value);
    }
    bool Escape(uint8_t code)
    {
        if (code == 0) {
            ++m_row;
            m_x = 0;
        } else if (code == 1) {
            m_done = true;
        } else if (code == 2) {
            if (m_end - m_at < 2)
                return false;
            m_x += m_at[0];
            m_row += m_at[1];
            m_at += 2;
        } else {
            return Literal(code);
        }
        return true;
    }
    bool Literal(uint8_t count)
    {
        const size_t bytes = m_nibbles ? (count + 1u) / 2u : count;
        const size_t padded = bytes + bytes % 2;
        if (static_cast<size_t>(m_end - m_at) < bytes)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            Put(m_nibbles ? (i % 2 == 0 ? m_at[i / 2] >> 4 : m_at[i / 2] & 15) : m_at[i]);
        m_at += std::min(padded, static_cast<size_t>(m_end - m_at));
        return true;
    }

    const uint8_t* m_at;
    const uint8_t* m_end;
    bool m_nibbles;
    const std::vector<uint32_t>& m_palette;
    Canvas& m_canvas;
    size_t m_row = 0;
    size_t m_x = 0;
    bool m_done = false;
};

} // namespace

int32_t DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error)
{
    if (!out)
        return kResultInvalidArgument;
    *out = Image{};
    if (!data || size < 2 || std::memcmp(data, "BM", 2) != 0)
        return Fail(error, "no BM signature");
    BmpLayout l;
    int32_t result = ReadLayout(data, size, l, error);
    if (result >= 0)
        result = CheckLayout(l, size, error);
    if (result < 0)
        return result;
    const std::vector<uint32_t> palette = l.bits <= 8 ? ReadPalette(data, l) : std::vector<uint32_t>{};
    if (l.bits <= 8 && palette.empty())
        return Fail(error, std::to_string(l.bits) + "-bit picture without a palette");
    Canvas canvas(l, Colour(palette, 0));
    if (l.compression == kRle8 || l.compression == kRle4) {
        if (!RleReader(data, size, l, palette, canvas).Decode())
            return Fail(error, "run-length data is cut short");
    } else {
        uint64_t stride = 0;
        if (!HoldsRows(l, size, &stride))
            return Fail(error, "pixel data is cut short");
        if (l.bits <= 8)
            DecodeIndexed(data, l, stride, palette, canvas);
        else
            DecodeMasked(data, l, stride, canvas);
    }
    out->format = GfxFormat::A8R8G8B8;
    out->width = static_cast<int>(l.width);
    out->height = static_cast<int>(l.height);
    out->levelCount = 1;
    out->levels.push_back(canvas.Take());
    return kResultOk;
}

} // namespace Platform
