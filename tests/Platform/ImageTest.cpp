#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Image.h"
#include "Platform/Results.h"

using namespace Platform;

namespace {

// An uncompressed 32-bit TGA; bottomUp stores the last row first, as most TGA writers do.
std::vector<uint8_t> Tga(int w, int h, const std::vector<uint32_t>& bgraRows, bool bottomUp)
{
    std::vector<uint8_t> b(18, 0);
    b[2] = 2;
    b[12] = uint8_t(w); b[13] = uint8_t(w >> 8);
    b[14] = uint8_t(h); b[15] = uint8_t(h >> 8);
    b[16] = 32;
    b[17] = bottomUp ? 0x08 : 0x28;
    for (int row = 0; row < h; ++row) {
        const int src = bottomUp ? h - 1 - row : row;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = bgraRows[size_t(src * w + x)];
            for (int k = 0; k < 4; ++k)
                b.push_back(uint8_t(p >> (8 * k)));
        }
    }
    return b;
}

// 2 x 1: opaque red, then fully transparent green.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00, 0x00, 0x00,
    0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x08, 0x19, 0x00, 0x0F, 0xF9,
    0x02, 0xFE, 0x2D, 0x47, 0x81, 0xF4, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

uint32_t Pixel(const Image& img, int x, int y)
{
    const auto& bytes = img.levels[0].bytes;
    const size_t i = size_t(y * img.width + x) * 4;
    return uint32_t(bytes[i]) | uint32_t(bytes[i + 1]) << 8 | uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 3]) << 24;
}

} // namespace

TEST(ImagePictures, TgaRowsComeOutTopFirstWhateverTheStoredOrder)
{
    const std::vector<uint32_t> rows = {0xFF0000FF, 0x8000FF00};  // top: opaque blue; bottom: half-alpha green
    for (bool bottomUp : {false, true}) {
        const auto bytes = Tga(1, 2, rows, bottomUp);
        Image img;
        ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &img), kResultOk);
        EXPECT_EQ(img.format, GfxFormat::A8R8G8B8);
        EXPECT_EQ(img.levelCount, 1);
        EXPECT_EQ(Pixel(img, 0, 0), 0xFF0000FFu) << bottomUp;
        EXPECT_EQ(Pixel(img, 0, 1), 0x8000FF00u) << bottomUp;
    }
}

TEST(ImagePictures, PngKeepsItsAlphaAndComesOutAsArgb)
{
    Image img;
    ASSERT_EQ(DecodeImage(kPng.data(), kPng.size(), &img), kResultOk);
    ASSERT_EQ(img.width, 2);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img, 1, 0), 0x0000FF00u);
}

// The decoder reserved a data chunk's declared length before reading it (a 72-byte file asked for
// 512 MB), and copied an empty first data chunk into a null buffer.
TEST(ImagePictures, PngChunksAreCheckedBeforeDecoding)
{
    std::vector<uint8_t> bytes = kPng;
    const std::vector<uint8_t> empty = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    bytes.insert(bytes.begin() + 33, empty.begin(), empty.end());  // after the signature and the header chunk
    Image img;
    ASSERT_EQ(DecodeImage(bytes.data(), bytes.size(), &img), kResultOk);
    ASSERT_EQ(img.width, 2);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(img, 1, 0), 0x0000FF00u);

    std::vector<uint8_t> lying = kPng;
    lying[33] = 0x20;  // the data chunk's length: 512 MB in a file of 72 bytes
    std::string why;
    EXPECT_EQ(DecodeImage(lying.data(), lying.size(), &img, &why), kResultBadData);
    EXPECT_FALSE(why.empty());
}

// A JPEG Huffman table counting more than 256 codes was written past the decoder's table.
TEST(ImagePictures, JpegHuffmanTableOfTooManyCodesIsRefused)
{
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x23, 0x00};
    bytes.insert(bytes.end(), 16, 17);       // 16 code lengths of 17 codes each: 272 codes
    bytes.insert(bytes.end(), 272, 0x01);   // their values
    bytes.insert(bytes.end(), {0xFF, 0xD9});
    // The same with the segment cut by the end of the file: the decoder reads the rest as zeros.
    const std::vector<uint8_t> cut = {0xFF, 0xD8, 0xFF, 0xC4, 0xCB, 0x00, 0x00, 0xCB, 0x00, 0x00, 0x00, 0x24, 0x00, 0x3D};
    // The same with fill bytes before the start marker, which the decoder skips.
    std::vector<uint8_t> filled = bytes;
    filled.insert(filled.begin(), 3, 0xFF);
    // A table header runs on past a segment shorter than it: the decoder reads its counts from the
    // bytes that follow.
    std::vector<uint8_t> overrun = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x03, 0x00};
    overrun.insert(overrun.end(), 16, 0x20);
    for (const std::vector<uint8_t>* file :
         std::initializer_list<const std::vector<uint8_t>*>{&bytes, &cut, &filled, &overrun}) {
        Image img;
        std::string why;
        EXPECT_EQ(DecodeImage(file->data(), file->size(), &img, &why), kResultBadData) << file->size();
        EXPECT_FALSE(why.empty());
    }
}

TEST(ImagePictures, DamagedFilesAreRefusedWithAReason)
{
    const std::vector<uint8_t> cutPng(kPng.begin(), kPng.begin() + 50);
    const std::vector<std::vector<uint8_t>> bad = {{}, {'x', 'y', 'z'}, cutPng, {'D', 'D', 'S', ' ', 1, 2}};
    for (const auto& bytes : bad) {
        Image img;
        std::string why;
        EXPECT_EQ(DecodeImage(bytes.data(), bytes.size(), &img, &why), kResultBadData) << bytes.size();
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(img.levels.empty());
    }
}

// A 22-byte header declaring 16384 x 16384 was decoded into gigabytes of zeros: pictures are
// measured from their header first, and a TGA must hold the pixels it declares.
TEST(ImagePictures, OversizedOrShortPicturesAreRefusedBeforeDecoding)
{
    const auto header = [](int type, int w, int h, size_t pixelBytes) {
        std::vector<uint8_t> b(18, 0);
        b[2] = uint8_t(type);
        b[12] = uint8_t(w); b[13] = uint8_t(w >> 8);
        b[14] = uint8_t(h); b[15] = uint8_t(h >> 8);
        b[16] = 32;
        b.resize(18 + pixelBytes, 0x7F);
        return b;
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"16384 x 16384 in 22 bytes", header(2, 16384, 16384, 4)},
        {"more pixels than a 4096 x 4096 texture", header(2, 8192, 8192, 4)},
        {"uncompressed, one of four pixels present", header(2, 2, 2, 4)},
        {"run-length, 4096 x 4096 in 8 bytes", header(10, 4096, 4096, 8)},
        {"header cut short", [&] { auto b = header(10, 2144, 4098, 0); b.pop_back(); return b; }()},
    };
    for (const auto& c : cases) {
        Image img;
        std::string why;
        EXPECT_EQ(DecodeImage(c.bytes.data(), c.bytes.size(), &img, &why), kResultBadData) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_TRUE(img.levels.empty()) << c.what;
    }
    const auto whole = header(2, 2, 2, 16);
    Image img;
    EXPECT_EQ(DecodeImage(whole.data(), whole.size(), &img), kResultOk);
}

// The next mip level made on the CPU: an exact halving averages each 2x2 block (rounded), an odd
// size filters between the two nearest pixels at the new pixel's centre, a line keeps height 1,
// and a single pixel stays itself. The blue channel carries the values; alpha stays opaque.
TEST(ImageMips, HalvingFiltersAtTheNewPixelsCentres)
{
    struct Case {
        const char* what;
        int w, h;
        std::vector<uint8_t> values;  // one per pixel, row by row
        int outW, outH;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"2x2 blocks averaged", 4, 2, {0, 10, 100, 200, 20, 31, 100, 0}, 2, 1, {15, 100}},
        {"odd width: between pixels 0 and 1, then 2", 3, 1, {0, 100, 255}, 1, 1, {100}},
        {"five to two: a quarter and three quarters", 5, 1, {0, 40, 80, 120, 160}, 2, 1, {30, 130}},
        {"a column halves in height only", 1, 4, {0, 2, 4, 9}, 1, 2, {1, 7}},
        {"one pixel stays", 1, 1, {77}, 1, 1, {77}},
    };
    for (const Case& c : cases) {
        ImageLevel from;
        from.width = c.w;
        from.height = c.h;
        for (uint8_t v : c.values)
            from.bytes.insert(from.bytes.end(), {v, uint8_t(v / 2), uint8_t(255 - v), 255});
        ImageLevel to;
        HalveLevel(from, &to);
        ASSERT_EQ(to.width, c.outW) << c.what;
        ASSERT_EQ(to.height, c.outH) << c.what;
        ASSERT_EQ(to.bytes.size(), c.expected.size() * 4) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(to.bytes[i * 4], c.expected[i]) << c.what << ", pixel " << i;
            EXPECT_EQ(to.bytes[i * 4 + 3], 255) << c.what << ", pixel " << i;
        }
    }
}
