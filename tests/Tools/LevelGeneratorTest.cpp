#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "LevelGenerator.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small closed road with a player start; each case below changes or adds lines.
const std::string kBase = "level t\n"
                          "start x 0 y 0\n"
                          "straight 100\n"
                          "turn radius 20 angle 180\n"
                          "straight 100\n"
                          "turn radius 20 angle 180\n"
                          "player at 5\n";

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

}  // namespace

// The sample data holds exactly what its descriptions make; scripts/gen-data rewrites it.
TEST(LevelGenerator, CommittedSampleLevelMatchesItsDescription)
{
    TempDataFolder folder;
    std::vector<std::string> written;
    std::string error;
    ASSERT_TRUE(LevelGen::WriteLevel(DM_SOURCE_DIR "/data-src/levels/level1.txt", folder.Path().string(), written,
                                     error))
        << error;
    ASSERT_FALSE(written.empty());
    const std::string prefix = folder.Path().string() + "/";
    for (const std::string& path : written) {
        const std::string relative = path.substr(prefix.size());
        EXPECT_EQ(ReadFile(path), ReadFile(DM_SOURCE_DIR "/data/" + relative))
            << relative << " differs from what data-src/levels/level1.txt makes; run scripts/gen-data";
    }
}

TEST(LevelGenerator, DescriptionsThatCannotBeBuiltSayWhy)
{
    struct Case {
        std::string text;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Replace(kBase, "straight 100\nturn", "straight 90\nturn"), "the road does not close"},
        {kBase + "prop crate at 40 sid 4\n", "line 8: unknown key 'sid' for prop"},
        {kBase + "prop crate at 40 side\n", "line 8: 'side' has no value"},
        {Replace(kBase, "straight 100", "straight long"), "line 3: the length is not a number: 'long'"},
        {kBase + "tunnel from 90 to 110\n", "line 8: the tunnel must lie on one straight"},
        {kBase + "prop tree at 40\n", "line 8: no model named 'tree'"},
        {kBase + "prop crate2 at 40\n", "line 8: the model 'crate2' must not end in a digit"},
        {kBase + "prop bonus_fast at 40\n", "line 8: a prop's model must not begin like"},
        {kBase + "source gate7 at 40\n", "line 8: the source key 'gate7' must not end in a digit"},
        {kBase + "prop crate at 400\n", "line 8: 'at' must lie on the road"},
        {kBase + "prop crate at 40 x 3 y 4\n", "line 8: give either 'at'"},
        {kBase + "checkpoint 1 model gate at 10\ncheckpoint 1 model gate at 20\n", "line 9: checkpoint 1 is given twice"},
        {Replace(Replace(kBase, "radius 20", "radius 8"), "radius 20", "radius 8"),
         "line 4: the turn's radius must be larger than half the road"},
        {Replace(kBase, "player at 5\n", ""), "the level has no player start"},
        {Replace(kBase, "level t\n", ""), "the level has no name"},
        {kBase + "weather rain\n", "line 8: unknown command 'weather'"},
    };
    for (const Case& c : cases) {
        std::vector<LevelGen::GeneratedFile> files;
        std::string error;
        EXPECT_FALSE(LevelGen::GenerateLevel(c.text, files, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << "expected '" << c.message << "', got '" << error << "'";
    }
    std::vector<LevelGen::GeneratedFile> files;
    std::string error;
    EXPECT_TRUE(LevelGen::GenerateLevel(kBase, files, error)) << error;
}
