#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx.h"

// Textures from files in memory, decoded into one record the Gfx backends upload. Picture files
// (TGA, BMP, PNG, JPG) become A8R8G8B8 with one level; DDS files keep their own format (DXT1/3/5
// stay compressed), their faces and their mip levels.

namespace Platform {

struct ImageLevel {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // A8R8G8B8 is stored B, G, R, A per pixel (a little-endian 32-bit ARGB)
};

struct Image {
    GfxFormat format = GfxFormat::Unknown;
    int width = 0;
    int height = 0;
    bool cube = false;
    int levelCount = 0;
    // Face-major: all levels of face 0, then face 1... (6 faces for a cube: +x, -x, +y, -y, +z, -z).
    std::vector<ImageLevel> levels;

    int FaceCount() const { return cube ? 6 : 1; }
    const ImageLevel& Level(int face, int level) const { return levels[static_cast<size_t>(face * levelCount + level)]; }
};

// The largest picture read: as wide as the DDS path allows, and no more pixels than a 4096 x 4096
// texture. Checked from the header, before anything is decoded.
constexpr int kMaxPictureEdge = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{4096} * 4096;

// Decodes a DDS file (by its magic), a BMP file (by its signature) or another picture file. On
// failure returns a negative result (kResultBadData for damaged or unsupported files) and, when
// error is given, says why.
int32_t DecodeImage(const uint8_t* data, size_t size, Image* out, std::string* error = nullptr);
int32_t DecodeDds(const uint8_t* data, size_t size, Image* out, std::string* error = nullptr);
int32_t DecodeBmp(const uint8_t* data, size_t size, Image* out, std::string* error = nullptr);
int32_t DecodePicture(const uint8_t* data, size_t size, Image* out, std::string* error = nullptr);

// Number of levels of a full mip chain down to 1x1.
int FullMipChain(int width, int height);

// The next level of a mip chain of a picture with four 8-bit channels (A8R8G8B8, X8R8G8B8): half
// the size (at least 1), each pixel filtered bilinearly from `from` at its centre, clamped at the
// edges, as a driver's linear blit makes it. An exact halving averages 2x2 pixels.
void HalveLevel(const ImageLevel& from, ImageLevel* to);

} // namespace Platform
