// Object descriptions (.rdf) and the node sections they hold, resolved as the loader does.
#include "FuzzTarget.h"
#include "Render/PNodeDescription.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    SPObjectDescription description = ParseObjectDescription(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SPShadowTextures shadows;
    shadows.active = !description.shadowTextures.empty();
    shadows.texturePrefix = "s_";
    shadows.effectSuffix = "_s";
    const FileExistsFn exists = [](const std::string& path) { return path.size() % 2 == 0; };
    for (auto& [name, section] : description.sections)
        DescribeNode(name, section, 20, shadows, exists);
}
