#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Formats/ImageWriter.h"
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

using ImageBytes::BmpHeader;

// Black, red, green, blue.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

BmpHeader Bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0, std::vector<uint32_t> palette = {})
{
    BmpHeader header;
    header.width = w;
    header.height = h;
    header.bits = bits;
    header.compression = compression;
    header.palette = std::move(palette);
    return header;
}

BmpHeader With(BmpHeader h, uint32_t infoSize, std::vector<uint32_t> masks, uint32_t gap = 0)
{
    h.infoSize = infoSize;
    h.masks = std::move(masks);
    h.gap = gap;
    return h;
}

std::vector<uint32_t> Pixels(const Image& img)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(Pixel(img, x, y));
    return out;
}

} // namespace

// Every kind of BMP the game's texture loader was written to read. Pixels are listed top row
// first; the files store the bottom row first unless their height is negative.
TEST(ImageBmp, EveryKindOfBmpIsRead)
{
    const std::string rows24 = Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0});
    const std::string rowsBottomFirst = rows24.substr(8) + rows24.substr(0, 8);
    struct Case {
        const char* what;
        std::string file;
        int w, h;
        std::vector<uint32_t> pixels;
    };
    const Case cases[] = {
        {"24-bit, bottom row first", ImageBytes::Bmp(Bmp(2, 2, 24), rowsBottomFirst), 2, 2,
         {kRed, kGreen, kBlue, 0xFFFFFFFF}},
        {"24-bit, top-down (negative height)", ImageBytes::Bmp(Bmp(2, -2, 24), rows24), 2, 2,
         {kRed, kGreen, kBlue, 0xFFFFFFFF}},
        // A run of three reds, end of row; three literal indices padded to even, end of picture.
        {"run-length 8-bit", ImageBytes::Bmp(Bmp(3, 2, 8, 1, kPalette), Bytes({3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 1})),
         3, 2, {kGreen, kBlue, kRed, kRed, kRed, kRed}},
        // A run alternating the nibbles 1 and 2; three literal nibbles in two bytes; the row's
        // last pixel is never written and keeps the first palette colour.
        {"run-length 4-bit", ImageBytes::Bmp(Bmp(4, 2, 4, 2, kPalette), Bytes({4, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1})),
         4, 2, {kBlue, kRed, kGreen, kBlack, kRed, kGreen, kRed, kGreen}},
        // One red, a jump of two to the right, one blue; the picture ends before the top row.
        {"run-length jump and early end",
         ImageBytes::Bmp(Bmp(4, 2, 8, 1, {0x101010, 0xFF0000, 0, 0x0000FF}), Bytes({1, 1, 0, 2, 2, 0, 1, 3, 0, 1})), 4,
         2, {0xFF101010, 0xFF101010, 0xFF101010, 0xFF101010, kRed, 0xFF101010, 0xFF101010, kBlue}},
        {"8-bit, pixels after a gap", ImageBytes::Bmp(With(Bmp(2, 1, 8, 0, kPalette), 40, {}, 6), Bytes({2, 3, 0, 0})),
         2, 1, {kGreen, kBlue}},
        {"24-bit, pixels after a gap", ImageBytes::Bmp(With(Bmp(1, 1, 24), 40, {}, 5), Bytes({0x10, 0x20, 0x30, 0})), 1,
         1, {0xFF302010}},
        {"1-bit, nine pixels over two bytes", ImageBytes::Bmp(Bmp(9, 1, 1, 0, {0x000000, 0xFFFFFF}),
                                                             Bytes({0xA1, 0x80, 0, 0})),
         9, 1, {~0u, kBlack, ~0u, kBlack, kBlack, kBlack, kBlack, ~0u, ~0u}},
        {"core header, 3-byte palette", ImageBytes::Bmp(With(Bmp(2, 1, 8, 0, kPalette), 12, {}), Bytes({1, 2, 0, 0})),
         2, 1, {kRed, kGreen}},
        {"16-bit 5-6-5 masks after the header",
         ImageBytes::Bmp(With(Bmp(2, 1, 16, 3), 40, {0xF800, 0x7E0, 0x1F}), Bytes({0x00, 0xF8, 0xE0, 0x07})), 2, 1,
         {kRed, kGreen}},
        {"32-bit with an alpha mask in a fifth-version header",
         ImageBytes::Bmp(With(Bmp(1, 1, 32, 3), 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), Bytes({0x10, 0x20, 0x30, 0x80})),
         1, 1, {0x80302010}},
        {"32-bit plain, fourth bytes all 0: opaque", ImageBytes::Bmp(Bmp(1, 1, 32), Bytes({0x10, 0x20, 0x30, 0})), 1, 1,
         {0xFF302010}},
    };
    for (const Case& c : cases) {
        Image img;
        std::string why;
        ASSERT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &img, &why), kResultOk)
            << c.what << ": " << why;
        EXPECT_EQ(img.format, GfxFormat::A8R8G8B8) << c.what;
        ASSERT_EQ(img.width, c.w) << c.what;
        ASSERT_EQ(img.height, c.h) << c.what;
        EXPECT_EQ(Pixels(img), c.pixels) << c.what;
    }
}

TEST(ImageBmp, DamagedOrUnreadBmpFilesAreRefusedWithAReason)
{
    const auto patched = [](std::string file, size_t at, uint32_t value) {
        for (int k = 0; k < 4; ++k)
            file[at + static_cast<size_t>(k)] = static_cast<char>(value >> (8 * k));
        return file;
    };
    const std::string plain = ImageBytes::Bmp(Bmp(2, 2, 24), std::string(16, '\x40'));
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    };
    const Case cases[] = {
        {"pixels cut short", plain.substr(0, plain.size() - 8), "cut short"},
        {"run-length data cut short", ImageBytes::Bmp(Bmp(3, 2, 8, 1, kPalette), Bytes({3, 1, 0, 0, 0, 3, 2})),
         "cut short"},
        {"pixel offset inside the headers", patched(plain, 10, 20), "inside the headers"},
        {"pixel offset past the end", patched(plain, 10, 5000), "beyond the end"},
        {"unknown info header", ImageBytes::Bmp(With(Bmp(2, 2, 24), 64, {}), std::string(16, '\0')), "64 bytes"},
        {"a PNG inside", ImageBytes::Bmp(Bmp(2, 2, 0, 5), std::string(16, '\0')), "PNG"},
        {"2-bit pixels", ImageBytes::Bmp(Bmp(2, 2, 2, 0, kPalette), std::string(8, '\0')), "2-bit"},
        {"no palette", ImageBytes::Bmp(Bmp(2, 2, 8), std::string(8, '\0')), "palette"},
        {"empty masks", ImageBytes::Bmp(With(Bmp(2, 2, 16, 3), 40, {0, 0, 0}), std::string(8, '\0')), "masks"},
        {"zero width", ImageBytes::Bmp(Bmp(0, 2, 24), ""), "0 x 2"},
        {"larger than allowed", ImageBytes::Bmp(Bmp(20000, 1, 24), ""), "larger than allowed"},
        {"file ends in the info header", plain.substr(0, 30), "shorter than its headers"},
    };
    for (const Case& c : cases) {
        Image img;
        std::string why;
        EXPECT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &img, &why),
                  kResultBadData)
            << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(img.levels.empty()) << c.what;
    }
}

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
