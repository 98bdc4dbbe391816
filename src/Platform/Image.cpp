#include "Platform/Image.h"

#include <climits>
#include <cstring>

#include "Platform/Results.h"

// Our own copy of the decoder, static so it never clashes with the system's shared build of it.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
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

} // namespace

int32_t DecodePicture(const uint8_t* data, size_t size, Image* out, std::string* error)
{
    if (!out)
        return kResultInvalidArgument;
    *out = Image{};
    if (!data || size == 0 || size > static_cast<size_t>(INT_MAX))
        return Fail(error, "empty or oversized picture");
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, 4);
    if (!pixels)
        return Fail(error, std::string("picture not decoded: ") + stbi_failure_reason());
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

} // namespace Platform
