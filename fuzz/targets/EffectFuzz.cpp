// Effect files: parameters, techniques, passes and their states.
#include "FuzzTarget.h"
#include "Render/EffectReader.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    SPEffectDesc effect;
    std::string error;
    ReadEffect(reinterpret_cast<const char*>(data), size, &effect, &error);
}
