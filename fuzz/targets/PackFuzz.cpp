// Pack archives: the directory, every entry's offset and size, and reading each file back.
#include "Core/PackArchive.h"
#include "FuzzTarget.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

void FuzzOne(const uint8_t* data, size_t size)
{
    Fuzz::WriteFile("Data/game1.dat", data, size);
    MountArchives();
    size_t total = 0;
    for (const SPPackArchive& archive : MountedArchives()) {
        for (const auto& [path, entry] : archive.entries) {
            std::vector<uint8_t> bytes;
            LoadFromArchives(path, bytes);
            total += bytes.size();
            if (entry.size > size)
                Fuzz::Fail("an entry larger than its archive was mounted: " + path);
        }
    }
    (void)total;
}
