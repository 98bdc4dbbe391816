#include "Platform/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Platform/Results.h"

// Our own copy of the decoder, static so it never clashes with the system's shared build of it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb_image.h>

namespace Platform {

namespace {

int32_t Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = why;
    return kResultBadData;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// TGA is the one picture format without a signature: it is what is left when the others do not
// match. Its header says how many bytes the pixels take, so a header that promises more pixels
// than the file can hold is refused instead of being decoded into a picture of zeros.
bool TgaHoldsItsPixels(const uint8_t* data, size_t size, int64_t pixels)
{
    constexpr size_t kHeader = 18;
    const bool other = (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) || (size >= 2 && data[0] == 0xFF && data[1] == 0xD8);
    if (other)
        return true;  // not a TGA: its own decoder checks it
    if (size < kHeader)
        return false;
    const int type = data[2];
    const uint64_t mapBytes = data[1] ? uint64_t{Le16(data + 5)} * ((data[7] + 7u) / 8u) : 0;
    const uint64_t pixelBytes = (data[16] + 7u) / 8u;
    const uint64_t start = kHeader + data[0] + mapBytes;
    const uint64_t left = size > start ? size - start : 0;
    if (type == 1 || type == 2 || type == 3)
        return left >= static_cast<uint64_t>(pixels) * pixelBytes;
    if (type == 9 || type == 10 || type == 11)
        return left * 128 >= static_cast<uint64_t>(pixels);  // a packet of 2 bytes or more gives 128 pixels at most
    return true;
}

// The decoder's own word on a refusal; it keeps no reason for some of them.
std::string DecoderFailure()
{
    const char* why = stbi_failure_reason();
    return std::string("picture not decoded: ") + (why && *why ? why : "not a PNG, JPEG or TGA picture");
}

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Two habits of the decoder are mended before it sees a PNG: it reserves a chunk's declared
// length before looking whether the file holds it (72 bytes could ask for half a gigabyte), and it
// copies an empty first data chunk into a buffer it has not made yet (a null pointer to memcpy,
// undefined). A chunk that runs past the end refuses the file; empty data chunks hold nothing and
// are left out of a copy that decodes to the same picture. False for a refused file; mended stays
// empty when the bytes can be decoded as they are.
bool CheckPng(const uint8_t* data, size_t size, std::vector<uint8_t>& mended)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    mended.clear();
    if (size < 8 || std::memcmp(data, kSignature, 8) != 0)
        return true;
    size_t at = 8;
    bool dropped = false;
    while (at < size) {
        if (size - at < 12)
            return false;
        const uint64_t chunk = 12 + uint64_t{Be32(data + at)};
        if (chunk > size - at)
            return false;
        const bool emptyData = chunk == 12 && std::memcmp(data + at + 4, "IDAT", 4) == 0;
        const bool end = std::memcmp(data + at + 4, "IEND", 4) == 0;
        if (emptyData && !dropped)
            mended.assign(data, data + at);
        else if (!emptyData && dropped)
            mended.insert(mended.end(), data + at, data + at + chunk);
        dropped = dropped || emptyData;
        at += static_cast<size_t>(chunk);
        if (end)
            break;
    }
    if (dropped)
        mended.insert(mended.end(), data + at, data + size);
    return true;
}

// A JPEG Huffman table holds at most 256 codes; the decoder writes a larger count past the end of
// its table. The walk follows the marker segments (and the entropy-coded data between them, where a
// marker is 0xFF followed by neither 0 nor a restart code) and checks every table.
bool JpegTablesFit(const uint8_t* data, size_t size)
{
    // The decoder takes any number of 0xFF fill bytes before a marker, the first one too.
    size_t at = 1;
    while (at < size && data[at] == 0xFF)
        ++at;
    if (size < 2 || data[0] != 0xFF || at == size || data[at] != 0xD8)
        return true;
    ++at;
    while (size - at >= 4) {
        const uint8_t marker = data[at + 1];
        if (data[at] != 0xFF || marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9)
            break;
        const size_t length = size_t{data[at + 2]} << 8 | data[at + 3];
        const size_t end = at + 2 + std::max<size_t>(length, 2);
        if (marker == 0xC4) {
            // Read as the decoder reads it: table after table while the segment's count lasts, each
            // table's header whole even where the segment or the file (read as zeros) is shorter.
            const auto byte = [data, size](size_t i) { return i < size ? data[i] : uint8_t{0}; };
            int64_t left = static_cast<int64_t>(length) - 2;
            size_t table = at + 4;
            while (left > 0 && table < size) {
                if ((byte(table) >> 4) > 1 || (byte(table) & 15) > 3)
                    return true;  // the decoder refuses the header itself
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i)
                    codes += byte(table + i);
                if (codes > 256)
                    return false;
                left -= static_cast<int64_t>(17 + codes);
                table += 17 + codes;
            }
            if (left != 0)
                return true;  // the decoder refuses the segment
            at = std::min(size, table);
            continue;
        }
        at = std::min(size, end);
    }
    return true;
}

} // namespace

int32_t DecodePicture(const uint8_t* data, size_t size, Image* out, std::string* error)
{
    if (!out)
        return kResultInvalidArgument;
    *out = Image{};
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
        return Fail(error, "empty or oversized picture");
    std::vector<uint8_t> mended;
    if (!CheckPng(data, size, mended))
        return Fail(error, "PNG chunk runs past the end of the file");
    if (!JpegTablesFit(data, size))
        return Fail(error, "JPEG Huffman table of more than 256 codes");
    if (!mended.empty()) {
        data = mended.data();
        size = mended.size();
    }
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels))
        return Fail(error, DecoderFailure());
    if (w <= 0 || h <= 0 || w > kMaxPictureEdge || h > kMaxPictureEdge || int64_t{w} * h > kMaxPicturePixels)
        return Fail(error, "picture of " + std::to_string(w) + " x " + std::to_string(h) + " is larger than allowed");
    if (!TgaHoldsItsPixels(data, size, int64_t{w} * h))
        return Fail(error, "picture file is shorter than its pixels");
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels)
        return Fail(error, DecoderFailure());
    ImageLevel level;
    level.width = w;
    level.height = h;
    level.bytes.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    // stb gives R, G, B, A; the engine's 32-bit colour is B, G, R, A in memory.
    for (size_t i = 0; i < level.bytes.size(); i += 4) {
        level.bytes[i + 0] = pixels[i + 2];
        level.bytes[i + 1] = pixels[i + 1];
        level.bytes[i + 2] = pixels[i + 0];
        level.bytes[i + 3] = pixels[i + 3];
    }
    stbi_image_free(pixels);
    out->format = GfxFormat::A8R8G8B8;
    out->width = w;
    out->height = h;
    out->levelCount = 1;
    out->levels.push_back(std::move(level));
    return kResultOk;
}

int32_t DecodeImage(const uint8_t* data, size_t size, Image* out, std::string* error)
{
    if (data && size >= 4 && std::memcmp(data, "DDS ", 4) == 0)
        return DecodeDds(data, size, out, error);
    if (data && size >= 2 && std::memcmp(data, "BM", 2) == 0)
        return DecodeBmp(data, size, out, error);
    return DecodePicture(data, size, out, error);
}

int FullMipChain(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        ++levels;
    }
    return levels;
}

void HalveLevel(const ImageLevel& from, ImageLevel* to)
{
    const int sw = from.width, sh = from.height;
    const int dw = std::max(sw / 2, 1), dh = std::max(sh / 2, 1);
    to->width = dw;
    to->height = dh;
    to->bytes.resize(static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4u);
    // Where a destination pixel's centre falls between two source pixel centres, and how far.
    struct Tap {
        int a, b;
        float t;
    };
    auto taps = [](int source, int target, std::vector<Tap>& out) {
        out.resize(static_cast<size_t>(target));
        const float scale = static_cast<float>(source) / static_cast<float>(target);
        for (int i = 0; i < target; ++i) {
            const float u = (static_cast<float>(i) + 0.5f) * scale - 0.5f;
            const float lower = std::floor(u);
            const int a = static_cast<int>(lower);
            out[static_cast<size_t>(i)] = {std::clamp(a, 0, source - 1), std::clamp(a + 1, 0, source - 1), u - lower};
        }
    };
    std::vector<Tap> xs, ys;
    taps(sw, dw, xs);
    taps(sh, dh, ys);
    const uint8_t* src = from.bytes.data();
    uint8_t* dst = to->bytes.data();
    const size_t row = static_cast<size_t>(sw) * 4u;
    for (int y = 0; y < dh; ++y) {
        const Tap& ty = ys[static_cast<size_t>(y)];
        const uint8_t* r0 = src + static_cast<size_t>(ty.a) * row;
        const uint8_t* r1 = src + static_cast<size_t>(ty.b) * row;
        for (int x = 0; x < dw; ++x) {
            const Tap& tx = xs[static_cast<size_t>(x)];
            const size_t a = static_cast<size_t>(tx.a) * 4u, b = static_cast<size_t>(tx.b) * 4u;
            for (int c = 0; c < 4; ++c) {
                const float top = r0[a + c] + (r0[b + c] - r0[a + c]) * tx.t;
                const float bottom = r1[a + c] + (r1[b + c] - r1[a + c]) * tx.t;
                const float value = top + (bottom - top) * ty.t;
                *dst++ = static_cast<uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
            }
        }
    }
}

} // namespace Platform
