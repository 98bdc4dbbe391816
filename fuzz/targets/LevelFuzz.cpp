// Level files: placements, their classification by name, lights and wire groups.
#include "FuzzTarget.h"
#include "Game/PLevelFile.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    SPLevelFile level;
    std::string error;
    if (!ReadLevelFile(data, size, level, error))
        return;
    if (level.placements.size() > size)
        Fuzz::Fail("more placements than bytes");
}
