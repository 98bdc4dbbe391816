#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "LevelGenerator.h"
#include "SampleData.h"

// The generated sample data in data/ is exactly what the generators make of the descriptions in
// data-src/, whatever the build: scripts/gen-data writes it from an optimised build, and this test
// runs the same generators in the test build, with its checks and no optimisation. A file edited by
// hand, a description changed without rebuilding its files, or a generator whose output depends on
// the build, the clock or uninitialised memory fails here.
namespace {

namespace fs = std::filesystem;

struct Generator {
    const char* tool;
    const char* descriptions;  // the folder of its descriptions, under the source folder
    LevelGen::GenerateFunction generate;
};

const Generator kGenerators[] = {
    {"levelgen", "data-src/levels", LevelGen::GenerateLevel},
    {"datagen", "data-src", DataGen::GenerateSampleData},
};

// Folders that hold generated files only: anything there that no description makes was placed by hand.
const char* const kGeneratedOnly[] = {"Data/Sounds", "Data/Music", "Data/Interface"};
const char* const kGeneratedOnlyKinds[] = {".wav", ".ogg", ".int"};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<fs::path> Descriptions(const fs::path& folder)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".txt")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

// Where two files first differ, for a message that points at it without printing binary bytes.
std::string Difference(const std::string& made, const std::string& committed)
{
    if (committed.empty())
        return "not committed";
    const auto at = std::mismatch(made.begin(), made.end(), committed.begin(), committed.end());
    return "first difference at byte " + std::to_string(at.first - made.begin()) + "; made " +
           std::to_string(made.size()) + " bytes, committed " + std::to_string(committed.size());
}

}  // namespace

TEST(GeneratedData, CommittedFilesAreWhatTheGeneratorsMake)
{
    const fs::path source(DM_SOURCE_DIR);
    std::set<std::string> made;
    for (const Generator& generator : kGenerators) {
        const std::vector<fs::path> descriptions = Descriptions(source / generator.descriptions);
        EXPECT_FALSE(descriptions.empty()) << generator.tool;
        for (const fs::path& description : descriptions) {
            TempDataFolder folder;
            std::vector<std::string> written;
            std::string error;
            ASSERT_TRUE(LevelGen::WriteGenerated(generator.generate, description.string(), folder.Path().string(),
                                                 written, error))
                << generator.tool << ": " << error;
            EXPECT_FALSE(written.empty()) << description;
            for (const std::string& path : written) {
                const std::string relative = fs::path(path).lexically_relative(folder.Path()).generic_string();
                made.insert(relative);
                const std::string bytes = ReadFile(path), committed = ReadFile(source / "data" / relative);
                EXPECT_TRUE(bytes == committed)
                    << "data/" << relative << " is not what " << generator.tool << " makes of "
                    << description.lexically_relative(source).generic_string() << " (" << Difference(bytes, committed)
                    << "); run scripts/gen-data";
            }
        }
    }
    for (const char* folder : kGeneratedOnly) {
        for (const auto& entry : fs::directory_iterator(source / "data" / folder)) {
            const std::string kind = entry.path().extension().string();
            if (std::find(std::begin(kGeneratedOnlyKinds), std::end(kGeneratedOnlyKinds), kind) ==
                std::end(kGeneratedOnlyKinds))
                continue;
            const std::string relative = std::string(folder) + "/" + entry.path().filename().string();
            EXPECT_TRUE(made.count(relative)) << "data/" << relative << " is made by no description in data-src";
        }
    }
}
