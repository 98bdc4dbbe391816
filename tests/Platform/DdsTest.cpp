/*
 * Checks the DDS reader by feeding it files built in memory: a header from ImageBytes, optionally
 * the 20-byte extension header, then payload. Dds and Dx10 fill the payload with bytes counting up
 * from 0, so the first byte of a decoded level shows where in the file that level began. Each test
 * decodes with DecodeDds and compares the chosen GfxFormat, the level layout reached through
 * Image::Level(face, level) and the level bytes. Refused files must report bad data with a
 * non-empty reason and leave no levels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Formats/ImageWriter.h"
#include "Platform/Image.h"
#include "Platform/Results.h"

using namespace Platform;

namespace {

using ImageBytes::DdsHeader;

// Packs a four-character code into the 32-bit value the header stores.
uint32_t Cc(const char* s) { return ImageBytes::FourCc(s); }

// Writes v over the four bytes at offset at, in the machine's byte order; out must already hold at
// least at + 4 bytes.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    std::memcpy(&out[at], &v, 4);
}

// The header, then payload bytes counting up so each level's bytes are recognisable.
std::vector<uint8_t> Dds(const DdsHeader& h, size_t payload)
{
    // Header alone; each payload byte appended below is its offset modulo 256.
    const std::string file = ImageBytes::Dds(h, "");
    std::vector<uint8_t> out(file.begin(), file.end());
    for (size_t i = 0; i < payload; ++i)
        out.push_back(uint8_t(i));
    return out;
}

// A file with the extension header: DXGI format, 2D, misc flags (4 = cube), array size.
std::vector<uint8_t> Dx10(uint32_t dxgi, uint32_t w, uint32_t h, uint32_t misc, uint32_t arraySize, size_t payload)
{
    DdsHeader d;
    d.fourCc = Cc("DX10");
    d.width = w;
    d.height = h;
    std::vector<uint8_t> out = Dds(d, 0);
    // The base header takes 128 bytes, so the extension fields start at 128; 20 zero bytes make
    // room for them, and the last four stay zero.
    out.resize(out.size() + 20, 0);
    Put(out, 128, dxgi);
    Put(out, 132, 3);
    Put(out, 136, misc);
    Put(out, 140, arraySize);
    for (size_t i = 0; i < payload; ++i)
        out.push_back(uint8_t(i));
    return out;
}

// Compressed header with the given FourCC, size and mip count; other fields keep their DdsHeader
// defaults.
DdsHeader Dxt(const char* cc, uint32_t w, uint32_t h, uint32_t mips)
{
    DdsHeader d;
    d.fourCc = Cc(cc);
    d.width = w;
    d.height = h;
    d.mips = mips;
    return d;
}

} // namespace

TEST(DdsReader, CompressedLevelsStayCompressed)
{
    // 8 x 4 DXT1 with its full chain: 8x4 (2 blocks), 4x2, 2x1, 1x1 (one block each).
    const auto bytes = Dds(Dxt("DXT1", 8, 4, 4), 16 + 8 + 8 + 8);
    Image img;
    ASSERT_EQ(DecodeDds(bytes.data(), bytes.size(), &img), kResultOk);
    EXPECT_EQ(img.format, GfxFormat::Dxt1);
    EXPECT_FALSE(img.cube);
    ASSERT_EQ(img.levelCount, 4);
    // A DXT1 block covers 4 x 4 pixels in 8 bytes, and a level smaller than a block still takes a
    // whole block.
    const int sizes[4][3] = {{8, 4, 16}, {4, 2, 8}, {2, 1, 8}, {1, 1, 8}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(img.Level(0, i).width, sizes[i][0]);
        EXPECT_EQ(img.Level(0, i).height, sizes[i][1]);
        EXPECT_EQ(img.Level(0, i).bytes.size(), size_t(sizes[i][2]));
    }
    EXPECT_EQ(img.Level(0, 1).bytes[0], 16);  // the second level starts right after the first
}

TEST(DdsReader, CubeMapsHoldSixFacesOfLevels)
{
    DdsHeader h = Dxt("DXT5", 4, 4, 2);
    h.caps2 = 0x200 | 0xFC00;
    // Each face holds two DXT5 levels of one 16-byte block each, 32 bytes per face, faces stored
    // one after another.
    const auto bytes = Dds(h, 6 * (16 + 16));
    Image img;
    ASSERT_EQ(DecodeDds(bytes.data(), bytes.size(), &img), kResultOk);
    EXPECT_TRUE(img.cube);
    EXPECT_EQ(img.format, GfxFormat::Dxt5);
    ASSERT_EQ(img.levels.size(), 12u);
    // Face 5, level 1 begins after five whole faces plus face 5's first level: 5 * 32 + 16 = 176.
    EXPECT_EQ(img.Level(5, 1).bytes[0], uint8_t(5 * 32 + 16));
}

TEST(DdsReader, UncompressedLayoutsBecomeDeviceFormats)
{
    struct Case { uint32_t flags, bits, r, g, b, a; std::vector<uint8_t> pixel; GfxFormat format; std::vector<uint8_t> expect; };
    // Each case gives flags, bit count and channel masks, one input pixel, the device format
    // expected and its bytes. The second case swaps the red and blue masks, so bytes 0 and 2 are
    // exchanged; 24-bit input gains a fourth byte of 0xFF; the 16-bit and 8-bit pixels pass
    // through unchanged.
    const Case cases[] = {
        {0x41, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, {1, 2, 3, 4}, GfxFormat::A8R8G8B8, {1, 2, 3, 4}},
        {0x41, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, {1, 2, 3, 4}, GfxFormat::A8R8G8B8, {3, 2, 1, 4}},
        {0x40, 24, 0xFF0000, 0xFF00, 0xFF, 0, {1, 2, 3}, GfxFormat::X8R8G8B8, {1, 2, 3, 0xFF}},
        {0x40, 16, 0xF800, 0x7E0, 0x1F, 0, {1, 2}, GfxFormat::R5G6B5, {1, 2}},
        {0x41, 16, 0x7C00, 0x3E0, 0x1F, 0x8000, {1, 2}, GfxFormat::A1R5G5B5, {1, 2}},
        {0x20000, 8, 0xFF, 0, 0, 0, {9}, GfxFormat::L8, {9}},
    };
    for (const Case& c : cases) {
        DdsHeader h;
        h.width = h.height = 1;
        h.pfFlags = c.flags;
        h.bits = c.bits;
        h.r = c.r; h.g = c.g; h.b = c.b; h.a = c.a;
        auto bytes = Dds(h, 0);
        // The single 1 x 1 pixel follows the header directly.
        bytes.insert(bytes.end(), c.pixel.begin(), c.pixel.end());
        Image img;
        ASSERT_EQ(DecodeDds(bytes.data(), bytes.size(), &img), kResultOk) << c.bits;
        EXPECT_EQ(img.format, c.format) << c.bits;
        EXPECT_EQ(img.Level(0, 0).bytes, c.expect) << c.bits;
    }
}

TEST(DdsReader, TruncatedOrLyingFilesAreRefusedCleanly)
{
    // Cube headers are refused when caps2 lacks one of the bits the valid cube sets, or when width
    // and height differ.
    auto cubeMissingFace = Dxt("DXT1", 4, 4, 1);
    cubeMissingFace.caps2 = 0x200 | 0x7C00;
    auto cubeNotSquare = Dxt("DXT1", 8, 4, 1);
    cubeNotSquare.caps2 = 0x200 | 0xFC00;
    auto volume = Dxt("DXT1", 4, 4, 1);
    volume.caps2 = 0x200000;
    auto badHeader = Dxt("DXT1", 4, 4, 1);
    badHeader.headerSize = 100;
    auto noFormat = Dxt("DXT1", 4, 4, 1);
    // 12 bits per pixel with these flags matches no layout the reader knows.
    noFormat.pfFlags = 0x40;
    noFormat.bits = 12;
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // 8 x 4 DXT1 with four levels needs 16 + 8 + 8 + 8 = 40 bytes, so popping one leaves 39. A 4 x
    // 4 image has only three levels, so four is refused though 64 bytes would cover them. 48 bytes
    // is six 8-byte faces and 96 six 16-byte faces of 8 x 4, so payload size is not what fails the
    // cube cases.
    const Case cases[] = {
        {"one byte short", [] { auto b = Dds(Dxt("DXT1", 8, 4, 4), 40); b.pop_back(); return b; }()},
        {"header only", Dds(Dxt("DXT5", 4, 4, 1), 0)},
        {"header cut", [] { auto b = Dds(Dxt("DXT5", 4, 4, 1), 16); b.resize(100); return b; }()},
        {"more levels than the size allows", Dds(Dxt("DXT1", 4, 4, 4), 64)},
        {"zero width", Dds(Dxt("DXT1", 0, 4, 1), 8)},
        {"huge size", Dds(Dxt("DXT1", 0xFFFFFFFF, 0xFFFFFFFF, 1), 8)},
        {"unknown compression", Dds(Dxt("ATI2", 4, 4, 1), 16)},
        {"cube missing a face", Dds(cubeMissingFace, 48)},
        {"cube not square", Dds(cubeNotSquare, 96)},
        {"volume", Dds(volume, 8)},
        {"wrong header size", Dds(badHeader, 8)},
        {"unknown pixel layout", Dds(noFormat, 32)},
    };
    for (const Case& c : cases) {
        Image img;
        std::string why;
        // A refused file must leave the image with no levels, not partly filled.
        EXPECT_EQ(DecodeDds(c.bytes.data(), c.bytes.size(), &img, &why), kResultBadData) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(img.levels.empty()) << c.what;
    }
}

// Writers mark the mip count with the mipmap capability alone; two such files read one level.
TEST(DdsReader, MipCountHoldsWhenEitherTheFlagOrTheMipmapCapabilitySaysSo)
{
    // Four levels are kept when the count flag is set, or when it is clear but caps is 0x401008;
    // caps 0x1000 with no flag reads one level.
    struct Case { bool countFlag; uint32_t caps; int levels; };
    for (const Case c : {Case{true, 0x1000, 4}, Case{false, 0x401008, 4}, Case{false, 0x1000, 1}}) {
        DdsHeader h = Dxt("DXT1", 8, 4, 4);
        h.countFlag = c.countFlag;
        h.caps = c.caps;
        // The payload holds the whole 40-byte chain, so a one-level read still succeeds and only
        // the level count differs.
        const auto bytes = Dds(h, 16 + 8 + 8 + 8);
        Image img;
        ASSERT_EQ(DecodeDds(bytes.data(), bytes.size(), &img), kResultOk) << c.caps;
        EXPECT_EQ(img.levelCount, c.levels) << c.caps;
    }
}

TEST(DdsReader, ExtensionHeaderFilesOfDeviceFormatsAreRead)
{
    Image img;
    // DXGI 71 is read as DXT1, and payload bytes 0 to 7 become the single 4 x 4 block.
    const auto bc1 = Dx10(71, 4, 4, 0, 1, 8);
    ASSERT_EQ(DecodeDds(bc1.data(), bc1.size(), &img), kResultOk);
    EXPECT_EQ(img.format, GfxFormat::Dxt1);
    EXPECT_EQ(img.Level(0, 0).bytes, std::vector<uint8_t>({0, 1, 2, 3, 4, 5, 6, 7}));

    auto rgba = Dx10(28, 1, 1, 0, 1, 0);
    rgba.insert(rgba.end(), {1, 2, 3, 4});
    ASSERT_EQ(DecodeDds(rgba.data(), rgba.size(), &img), kResultOk);
    EXPECT_EQ(img.format, GfxFormat::A8R8G8B8);
    // DXGI 28 gives A8R8G8B8 with bytes 0 and 2 exchanged: {1, 2, 3, 4} becomes {3, 2, 1, 4}.
    EXPECT_EQ(img.Level(0, 0).bytes, std::vector<uint8_t>({3, 2, 1, 4}));

    // Misc flag 4 marks a cube; 77 is read as DXT5 with one 16-byte block per face, so six levels
    // in all.
    const auto cube = Dx10(77, 4, 4, 4, 1, 6 * 16);
    ASSERT_EQ(DecodeDds(cube.data(), cube.size(), &img), kResultOk);
    EXPECT_TRUE(img.cube);
    EXPECT_EQ(img.format, GfxFormat::Dxt5);
    EXPECT_EQ(img.levels.size(), 6u);

    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // Array size 2 is refused though 16 bytes would hold both layers; cutting to 140 bytes drops
    // the array size and the field after it; 7 bytes are one short of a DXT1 block.
    const Case refused[] = {
        {"half floats", Dx10(10, 1, 1, 0, 1, 8)},
        {"texture array", Dx10(71, 4, 4, 0, 2, 16)},
        {"extension header cut", [] { auto b = Dx10(71, 4, 4, 0, 1, 0); b.resize(140); return b; }()},
        {"pixels cut", Dx10(71, 4, 4, 0, 1, 7)},
    };
    for (const Case& c : refused) {
        std::string why;
        EXPECT_EQ(DecodeDds(c.bytes.data(), c.bytes.size(), &img, &why), kResultBadData) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

// What the game's texture loader was written to read besides: DXT2 and DXT4 (the blocks of DXT3
// and DXT5 with premultiplied colours, sampled as they are), the device format 114 in the FourCC
// field (one 32-bit float channel) and 8-bit palettised files, whose palette becomes 32-bit colour
// (its fourth byte the alpha, when the pixel format says it has alpha).
TEST(DdsReader, PremultipliedFloatAndPalettisedFilesAreRead)
{
    const std::string block = std::string("\x10\x20\x30\x40\x50\x60\x70\x80", 8) + std::string(8, '\x11');
    float texels[4] = {0.25f, -2.0f, 1.5f, 1e6f};
    const std::string floats(reinterpret_cast<const char*>(texels), sizeof texels);
    // 256 palette entries of four bytes each.
    std::string palette(1024, '\0');
    palette.replace(0, 8, "\x01\x02\x03\x80\xF0\xE0\xD0\x40", 8);  // entries 0 and 1: R, G, B, alpha
    // A 2 x 2 image of 8-bit indices alternating entry 1 and entry 0.
    const std::string indices("\x01\x00\x01\x00", 4);
    DdsHeader p8;
    p8.width = p8.height = 2;
    // p8 sets the 0x1 bit that the opaque copy below lacks; the expected outputs show it decides
    // whether palette alpha is kept.
    p8.pfFlags = 0x20 | 0x1;
    p8.bits = 8;
    DdsHeader opaqueP8 = p8;
    opaqueP8.pfFlags = 0x20;
    DdsHeader r32f = Dxt("", 2, 2, 1);
    // Format 114 goes straight into the FourCC field as a number, not as four characters.
    r32f.fourCc = 114;
    struct Case {
        const char* what;
        std::string file;
        GfxFormat format;
        std::string level0;
    };
    // Palette entries stored R, G, B, alpha come out B, G, R, alpha: entry 1 becomes D0 E0 F0 40
    // and entry 0 becomes 03 02 01 80, while the opaque file writes FF as alpha.
    const Case cases[] = {
        {"DXT4", ImageBytes::Dds(Dxt("DXT4", 4, 4, 1), block), GfxFormat::Dxt5, block},
        {"DXT2", ImageBytes::Dds(Dxt("DXT2", 4, 4, 1), block), GfxFormat::Dxt3, block},
        {"format 114", ImageBytes::Dds(r32f, floats), GfxFormat::R32F, floats},
        {"palettised with alpha", ImageBytes::Dds(p8, palette + indices), GfxFormat::A8R8G8B8,
         std::string("\xD0\xE0\xF0\x40\x03\x02\x01\x80\xD0\xE0\xF0\x40\x03\x02\x01\x80", 16)},
        {"palettised, opaque", ImageBytes::Dds(opaqueP8, palette + indices), GfxFormat::X8R8G8B8,
         std::string("\xD0\xE0\xF0\xFF\x03\x02\x01\xFF\xD0\xE0\xF0\xFF\x03\x02\x01\xFF", 16)},
    };
    for (const Case& c : cases) {
        Image img;
        std::string why;
        ASSERT_EQ(DecodeDds(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &img, &why), kResultOk)
            << c.what << ": " << why;
        EXPECT_EQ(img.format, c.format) << c.what;
        EXPECT_EQ(std::string(img.Level(0, 0).bytes.begin(), img.Level(0, 0).bytes.end()), c.level0) << c.what;
    }
    // A palette cut to 1000 of its 1024 bytes, a full palette with no indices after it, and 15 of
    // the 16 bytes a 2 x 2 single-float image needs.
    const std::string cut[] = {ImageBytes::Dds(p8, palette.substr(0, 1000)), ImageBytes::Dds(p8, palette),
                               ImageBytes::Dds(r32f, floats.substr(0, 15))};
    for (const std::string& file : cut) {
        Image img;
        std::string why;
        EXPECT_EQ(DecodeDds(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &img, &why), kResultBadData);
        EXPECT_FALSE(why.empty());
    }
}
