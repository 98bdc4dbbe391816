#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Byte images of BMP and DDS picture files, for the tests and the fuzz seeds; every field
// little-endian as in the file, and any of them can be set to what a damaged file would carry.
namespace ImageBytes {

struct BmpHeader {
    int32_t width = 1;
    int32_t height = 1;  // a negative height stores the rows top-down
    uint16_t bits = 24;
    uint32_t compression = 0;  // 1 and 2 run-length 8 and 4-bit, 3 bit fields
    uint32_t infoSize = 40;    // 12 (the core header), 40, 52, 56, 64, 108 or 124
    // Colours as 0xRRGGBB; written as 3 bytes an entry after a core header, else 4.
    std::vector<uint32_t> palette;
    // Red, green, blue (and alpha): after a 40-byte header, else inside the header.
    std::vector<uint32_t> masks;
    // Bytes (0xEE) left between the palette and the pixels.
    uint32_t gap = 0;
};

// The file: its header, the info header, masks, palette, gap, then the pixel bytes as given.
std::string Bmp(const BmpHeader& header, const std::string& pixels);

struct DdsHeader {
    uint32_t width = 4, height = 4, mips = 1;
    uint32_t pfFlags = 0x4, fourCc = 0, bits = 0, r = 0, g = 0, b = 0, a = 0;
    uint32_t caps = 0x1000;
    uint32_t caps2 = 0;
    uint32_t headerSize = 124;
    bool countFlag = true;  // the header flag that marks the mip count as set
};

// A four-character code as the file stores it: the first character in the lowest byte.
uint32_t FourCc(const char* code);

// "DDS ", the 124-byte header, then the body (a palette, the levels) as given.
std::string Dds(const DdsHeader& header, const std::string& body);

} // namespace ImageBytes
