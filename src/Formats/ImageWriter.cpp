/*
 * Builds BMP and DDS file images as strings, field by field, with little-endian helpers borrowed
 * from the wave writer. Header fields are written exactly as set, so a test can build files whose
 * sizes and offsets disagree.
 */
#include "Formats/ImageWriter.h"

#include "Formats/WaveWriter.h"

namespace ImageBytes {

namespace {

using WaveBytes::Le16;
using WaveBytes::Le32;

// A 12-byte core header writes 16-bit width and height; other sizes write the 40-byte fields, then
// the masks, then pad or cut the result to infoSize. With infoSize 40, the masks are returned
// after the header instead. For example, infoSize 52 with three masks gives 40 + 12 = 52 bytes and
// no padding.
std::string InfoHeader(const BmpHeader& h, uint32_t pixelBytes)
{
    if (h.infoSize == 12)
        return Le32(12) + Le16(static_cast<uint16_t>(h.width)) + Le16(static_cast<uint16_t>(h.height)) + Le16(1) +
               Le16(h.bits);
    std::string info = Le32(h.infoSize) + Le32(static_cast<uint32_t>(h.width)) + Le32(static_cast<uint32_t>(h.height)) +
                       Le16(1) + Le16(h.bits) + Le32(h.compression) + Le32(pixelBytes) + Le32(2835) + Le32(2835) +
                       Le32(static_cast<uint32_t>(h.palette.size())) + Le32(0);
    std::string masks;
    for (uint32_t mask : h.masks)
        masks += Le32(mask);
    if (h.infoSize == 40)
        return info + masks;
    info += masks;
    info.resize(h.infoSize, '\0');
    return info;
}

std::string Palette(const BmpHeader& h)
{
    std::string out;
    for (uint32_t colour : h.palette) {
        // Blue, green and red in that order, taken from the low byte up; for example, 0x112233
        // writes 33 22 11.
        out += {static_cast<char>(colour), static_cast<char>(colour >> 8), static_cast<char>(colour >> 16)};
        if (h.infoSize != 12)
            out += '\0';
    }
    return out;
}

} // namespace

std::string Bmp(const BmpHeader& header, const std::string& pixels)
{
    const std::string body = InfoHeader(header, static_cast<uint32_t>(pixels.size())) + Palette(header) +
                             std::string(header.gap, '\xEE');
    // The pixel offset is the 14-byte file header plus the info header, palette and gap.
    const auto offset = static_cast<uint32_t>(14 + body.size());
    return "BM" + Le32(offset + static_cast<uint32_t>(pixels.size())) + Le32(0) + Le32(offset) + body + pixels;
}

uint32_t FourCc(const char* code)
{
    uint32_t value = 0;
    // Stops at a terminating zero, so a short code leaves its upper bytes zero; for example, "AB"
    // gives 0x4241.
    for (int i = 0; i < 4 && code[i]; ++i)
        value |= uint32_t{static_cast<uint8_t>(code[i])} << (8 * i);
    return value;
}

std::string Dds(const DdsHeader& h, const std::string& body)
{
    const uint32_t flags = 0x1007 | (h.mips > 1 && h.countFlag ? 0x20000u : 0u);
    // Size, flags, height, width, two zero fields, mip count and 44 zero bytes make 72 bytes. The
    // 32-byte pixel format, both caps and 12 zero bytes bring the total to 124, whatever
    // headerSize claims.
    std::string header = Le32(h.headerSize) + Le32(flags) + Le32(h.height) + Le32(h.width) + Le32(0) + Le32(0) +
                         Le32(h.mips) + std::string(44, '\0');
    header += Le32(32) + Le32(h.pfFlags) + Le32(h.fourCc) + Le32(h.bits) + Le32(h.r) + Le32(h.g) + Le32(h.b) +
              Le32(h.a) + Le32(h.caps) + Le32(h.caps2) + std::string(12, '\0');
    return "DDS " + header + body;
}

} // namespace ImageBytes
