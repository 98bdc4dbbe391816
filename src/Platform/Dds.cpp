#include <algorithm>
#include <cstring>

#include "Platform/Image.h"
#include "Platform/Results.h"

// DDS files: a 4-byte magic, a 124-byte header, then every face's levels from the largest down.
// Nothing in the header is trusted: sizes, level counts and faces are checked against the bytes.

namespace Platform {

namespace {

constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kFormatSize = 32;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelAlpha = 0x1;
constexpr uint32_t kPixelAlphaOnly = 0x2;
constexpr uint32_t kPixelFourCc = 0x4;
constexpr uint32_t kPixelPalette8 = 0x20;
constexpr uint32_t kPixelRgb = 0x40;
constexpr uint32_t kPixelLuminance = 0x20000;
constexpr uint32_t kCapsMipmap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200;
constexpr uint32_t kCaps2AllFaces = 0xFC00;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr int kMaxEdge = 16384;
// A palette of 256 four-byte entries (red, green, blue, flags) follows the header of an 8-bit
// palettised file; the flags byte is the entry's alpha.
constexpr uint32_t kPaletteSize = 256 * 4;
// A FourCC field may also hold a device format number: 114 is one 32-bit float channel.
constexpr uint32_t kFormatR32F = 114;
// The extension header that follows the main one when the pixel format says "DX10".
constexpr uint32_t kDx10Size = 20;
constexpr uint32_t kDx10Texture2D = 3;
constexpr uint32_t kDx10MiscCube = 0x4;

uint32_t U32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t FourCc(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

int32_t Fail(std::string* error, const std::string& why)
{
    if (error)
        *error = "DDS: " + why;
    return kResultBadData;
}

struct PixelLayout {
    uint32_t flags, fourCc, bits, r, g, b, a;
};

// How the file stores a pixel and what the image record gets. 24-bit files become X8R8G8B8,
// byte-swapped 32-bit ones A8R8G8B8 and palettised ones either, since those are what the device
// takes.
enum class Convert { None, Rgb24, Abgr32, Xbgr32, Palette8, OpaquePalette8 };

// DXT2 and DXT4 hold colours premultiplied by their alpha in the blocks of DXT3 and DXT5: the
// device samples them as those, premultiplied colours and all.
bool ChooseFourCc(uint32_t fourCc, GfxFormat* format, uint32_t* fileBits)
{
    *fileBits = fourCc == kFormatR32F ? 32 : 0;
    if (fourCc == FourCc("DXT1"))
        *format = GfxFormat::Dxt1;
    else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3"))
        *format = GfxFormat::Dxt3;
    else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5"))
        *format = GfxFormat::Dxt5;
    else if (fourCc == kFormatR32F)
        *format = GfxFormat::R32F;
    else
        return false;
    return true;
}

bool ChooseFormat(const PixelLayout& pf, GfxFormat* format, Convert* convert, uint32_t* fileBits)
{
    *convert = Convert::None;
    if (pf.flags & kPixelFourCc)
        return ChooseFourCc(pf.fourCc, format, fileBits);
    *fileBits = pf.bits;
    if ((pf.flags & kPixelPalette8) && pf.bits == 8) {
        const bool alpha = (pf.flags & kPixelAlpha) != 0;
        *format = alpha ? GfxFormat::A8R8G8B8 : GfxFormat::X8R8G8B8;
        *convert = alpha ? Convert::Palette8 : Convert::OpaquePalette8;
        return true;
    }
    const bool alpha = (pf.flags & kPixelAlpha) != 0;
    struct Known { uint32_t bits, r, g, b, a; GfxFormat format; Convert convert; };
    static const Known known[] = {
        {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, GfxFormat::A8R8G8B8, Convert::None},
        {32, 0xFF0000, 0xFF00, 0xFF, 0, GfxFormat::X8R8G8B8, Convert::None},
        {32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, GfxFormat::A8R8G8B8, Convert::Abgr32},
        {32, 0xFF, 0xFF00, 0xFF0000, 0, GfxFormat::X8R8G8B8, Convert::Xbgr32},
        {24, 0xFF0000, 0xFF00, 0xFF, 0, GfxFormat::X8R8G8B8, Convert::Rgb24},
        {16, 0xF800, 0x7E0, 0x1F, 0, GfxFormat::R5G6B5, Convert::None},
        {16, 0x7C00, 0x3E0, 0x1F, 0x8000, GfxFormat::A1R5G5B5, Convert::None},
        {16, 0x7C00, 0x3E0, 0x1F, 0, GfxFormat::X1R5G5B5, Convert::None},
        {16, 0xF00, 0xF0, 0xF, 0xF000, GfxFormat::A4R4G4B4, Convert::None},
    };
    if (pf.flags & kPixelRgb) {
        for (const Known& k : known) {
            if (k.bits == pf.bits && k.r == pf.r && k.g == pf.g && k.b == pf.b && k.a == (alpha ? pf.a : 0)) {
                *format = k.format;
                *convert = k.convert;
                return true;
            }
        }
        return false;
    }
    if ((pf.flags & kPixelLuminance) && pf.bits == 8 && pf.r == 0xFF && !alpha) {
        *format = GfxFormat::L8;
        return true;
    }
    if ((pf.flags & kPixelLuminance) && pf.bits == 16 && pf.r == 0xFF && alpha && pf.a == 0xFF00) {
        *format = GfxFormat::A8L8;
        return true;
    }
    if ((pf.flags & kPixelAlphaOnly) && pf.bits == 8 && pf.a == 0xFF) {
        *format = GfxFormat::A8;
        return true;
    }
    return false;
}

// The extension header's formats the device takes: the block-compressed ones and 8-bit RGBA
// in either byte order (typeless and sRGB variants read as the plain one).
bool ChooseDx10Format(uint32_t dxgi, GfxFormat* format, Convert* convert, uint32_t* fileBits)
{
    *convert = Convert::None;
    *fileBits = 32;
    switch (dxgi) {
    case 70: case 71: case 72:
        *format = GfxFormat::Dxt1;
        break;
    case 73: case 74: case 75:
        *format = GfxFormat::Dxt3;
        break;
    case 76: case 77: case 78:
        *format = GfxFormat::Dxt5;
        break;
    case 27: case 28: case 29:
        *format = GfxFormat::A8R8G8B8;
        *convert = Convert::Abgr32;
        break;
    case 87: case 90: case 91:
        *format = GfxFormat::A8R8G8B8;
        break;
    case 88: case 92: case 93:
        *format = GfxFormat::X8R8G8B8;
        break;
    default:
        return false;
    }
    if (GfxFormatIsCompressed(*format))
        *fileBits = 0;
    return true;
}

uint64_t FileLevelBytes(GfxFormat format, uint32_t fileBits, uint32_t w, uint32_t h)
{
    if (GfxFormatIsCompressed(format))
        return GfxLevelBytes(format, w, h);
    return uint64_t(w) * h * (fileBits / 8);
}

std::vector<uint8_t> ConvertLevel(const uint8_t* p, size_t pixels, Convert convert, const uint8_t* palette)
{
    std::vector<uint8_t> out(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* d = &out[i * 4];
        const uint8_t* e = palette ? palette + size_t{p[i]} * 4 : nullptr;
        switch (convert) {
        case Convert::Palette8:  // entries stored R, G, B, alpha
        case Convert::OpaquePalette8:
            d[0] = e[2]; d[1] = e[1]; d[2] = e[0]; d[3] = convert == Convert::Palette8 ? e[3] : 0xFF;
            break;
        case Convert::Rgb24:  // stored B, G, R
            d[0] = p[i * 3]; d[1] = p[i * 3 + 1]; d[2] = p[i * 3 + 2]; d[3] = 0xFF;
            break;
        case Convert::Abgr32:  // stored R, G, B, A
        case Convert::Xbgr32:
            d[0] = p[i * 4 + 2]; d[1] = p[i * 4 + 1]; d[2] = p[i * 4]; d[3] = convert == Convert::Abgr32 ? p[i * 4 + 3] : 0xFF;
            break;
        case Convert::None:
            break;
        }
    }
    return out;
}

} // namespace

int32_t DecodeDds(const uint8_t* data, size_t size, Image* out, std::string* error)
{
    if (!out)
        return kResultInvalidArgument;
    *out = Image{};
    if (!data || size < 4 + kHeaderSize || std::memcmp(data, "DDS ", 4) != 0)
        return Fail(error, "no header");
    const uint8_t* h = data + 4;
    if (U32(h) != kHeaderSize || U32(h + 72) != kFormatSize)
        return Fail(error, "header sizes are wrong");
    const uint32_t flags = U32(h + 4);
    const uint32_t height = U32(h + 8);
    const uint32_t width = U32(h + 12);
    const uint32_t mipCount = U32(h + 24);
    const PixelLayout pf{U32(h + 76), U32(h + 80), U32(h + 84), U32(h + 88), U32(h + 92), U32(h + 96), U32(h + 100)};
    const uint32_t caps = U32(h + 104);
    const uint32_t caps2 = U32(h + 108);

    if (width == 0 || height == 0 || width > kMaxEdge || height > kMaxEdge)
        return Fail(error, "size out of range");
    if (caps2 & kCaps2Volume)
        return Fail(error, "volume textures are not supported");
    bool cube = (caps2 & kCaps2Cube) != 0;
    if (cube && (caps2 & kCaps2AllFaces) != kCaps2AllFaces)
        return Fail(error, "cube map without six faces");

    GfxFormat format = GfxFormat::Unknown;
    Convert convert = Convert::None;
    uint32_t fileBits = 0;
    size_t offset = 4 + kHeaderSize;
    if ((pf.flags & kPixelFourCc) && pf.fourCc == FourCc("DX10")) {
        if (size - offset < kDx10Size)
            return Fail(error, "extension header is cut short");
        const uint8_t* x = data + offset;
        offset += kDx10Size;
        if (U32(x + 4) != kDx10Texture2D || U32(x + 12) > 1)
            return Fail(error, "only single 2D textures and cube maps are supported");
        cube = (U32(x + 8) & kDx10MiscCube) != 0;
        if (!ChooseDx10Format(U32(x), &format, &convert, &fileBits))
            return Fail(error, "pixel format " + std::to_string(U32(x)) + " not supported");
    } else if (!ChooseFormat(pf, &format, &convert, &fileBits)) {
        return Fail(error, "pixel format not supported");
    }
    if (cube && width != height)
        return Fail(error, "cube map without square faces");
    const uint8_t* palette = nullptr;
    if (convert == Convert::Palette8 || convert == Convert::OpaquePalette8) {
        if (size - offset < kPaletteSize)
            return Fail(error, "palette is cut short");
        palette = data + offset;
        offset += kPaletteSize;
    }

    // Writers set either the header's count flag or the mipmap capability; both mean the count holds.
    const bool counted = (flags & kFlagMipCount) || (caps & kCapsMipmap);
    const int chain = FullMipChain(static_cast<int>(width), static_cast<int>(height));
    int levels = counted && mipCount > 0 ? static_cast<int>(std::min<uint32_t>(mipCount, 64)) : 1;
    if (levels > chain)
        return Fail(error, "more mip levels than the size allows");

    out->format = format;
    out->width = static_cast<int>(width);
    out->height = static_cast<int>(height);
    out->cube = cube;
    out->levelCount = levels;
    for (int face = 0; face < out->FaceCount(); ++face) {
        uint32_t w = width, hgt = height;
        for (int level = 0; level < levels; ++level) {
            const uint64_t bytes = FileLevelBytes(format, fileBits, w, hgt);
            if (bytes > size - offset) {
                *out = Image{};
                return Fail(error, "file is truncated");
            }
            ImageLevel l;
            l.width = static_cast<int>(w);
            l.height = static_cast<int>(hgt);
            if (convert == Convert::None)
                l.bytes.assign(data + offset, data + offset + bytes);
            else
                l.bytes = ConvertLevel(data + offset, size_t(w) * hgt, convert, palette);
            out->levels.push_back(std::move(l));
            offset += static_cast<size_t>(bytes);
            w = w > 1 ? w / 2 : 1;
            hgt = hgt > 1 ? hgt / 2 : 1;
        }
    }
    return kResultOk;
}

} // namespace Platform
