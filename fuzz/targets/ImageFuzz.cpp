// Textures from files in memory: DDS and the picture formats.
#include "FuzzTarget.h"
#include "Platform/Image.h"

// The largest picture allowed decodes into 64 MB (plus the decoder's own copy); decoding it under
// the sanitizers takes seconds.
const FuzzLimits kFuzzLimits{.maxInput = 256 * 1024, .allocationFloor = size_t{160} << 20, .timeoutSeconds = 30};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    Platform::Image image;
    std::string error;
    if (Platform::DecodeImage(data, size, &image, &error) < 0) {
        if (error.empty())
            Fuzz::Fail("a refused picture does not say why");
        return;
    }
    if (image.levels.size() != static_cast<size_t>(image.FaceCount() * image.levelCount))
        Fuzz::Fail("the levels do not match the faces and level count");
}
