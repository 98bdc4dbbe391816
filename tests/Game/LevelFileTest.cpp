/*
 * Tests reading the binary level format and deriving each placement's role from its name.
 * LevelWriter builds byte images, which ReadLevelFile parses into placements and wire groups; on
 * failure it returns false with a reason and no placements. ClassifyLevelPlacement derives a
 * placement's kind, model, checkpoint number and source key from its name alone. Zone widths,
 * applied rotations and loading by name from Data/Levels are checked on the result.
 */
#include <gtest/gtest.h>

#include "Fixtures/TempDir.h"
#include "Formats/LevelWriter.h"
#include "Game/PLevelFile.h"

namespace {

using Kind = EPLevelObjectKind;

// A parse failure fails the calling test and shows the reader's message, but an empty level is
// still returned so the caller can carry on.
SPLevelFile Read(const std::vector<uint8_t>& bytes)
{
    SPLevelFile level;
    std::string error;
    EXPECT_TRUE(ReadLevelFile(bytes.data(), bytes.size(), level, error)) << error;
    return level;
}

// Only the name is set, so each result shows what classification derives from the name alone.
SPLevelPlacement Classified(const std::string& name)
{
    SPLevelPlacement p;
    p.name = name;
    ClassifyLevelPlacement(p);
    return p;
}

}  // namespace

TEST(LevelFile, EmptyLevelIsThirtyTwoBytes)
{
    const auto bytes = LevelWriter::File({});
    ASSERT_EQ(bytes.size(), 32u);
    const SPLevelFile level = Read(bytes);
    EXPECT_TRUE(level.placements.empty());
    EXPECT_TRUE(level.wireGroups.empty());
}

TEST(LevelFile, LightRecordsAreSkippedWhateverTheirCount)
{
    // The light records are skipped, yet the placement behind them still reads its position z of 3
    // and the wire group keeps its member order.
    const auto bytes = LevelWriter::File({{"tree12", {1, 2, 3}}}, 3, {{"tree12", "pole"}});
    EXPECT_EQ(bytes.size(), 32u + 52 + 28 + 28 + 4 + 6 + 40 + 4 + 10 + 8);
    const SPLevelFile level = Read(bytes);
    ASSERT_EQ(level.placements.size(), 1u);
    EXPECT_EQ(level.placements[0].position.z, 3.0f);
    ASSERT_EQ(level.wireGroups.size(), 1u);
    EXPECT_EQ(level.wireGroups[0], (std::vector<std::string>{"tree12", "pole"}));
}

TEST(LevelFile, NamesSelectKindAndParameters)
{
    struct Case {
        const char* name;
        Kind kind;
        const char* model;
        int checkpoint;
        const char* key;
    };
    // Bare trailing digits are stripped from the model name, so tree12 uses tree.rdf and
    // bonus_fast3 uses bonus_fast.rdf. Matching is case-sensitive: Enemy_x stays a scene object
    // while enemy_jeep is an Enemy. For checkpoints, the text after "_" names the model, and chk3x
    // gives 3 while chk12 with no underscore gives 0.
    const Case cases[] = {
        {"player2", Kind::PlayerStart, "", 0, ""},
        {"playerA", Kind::SceneObject, "playerA.rdf", 0, ""},
        {"tree12", Kind::SceneObject, "tree.rdf", 0, ""},
        {"road", Kind::SceneObject, "road.rdf", 0, ""},
        {"Enemy_x", Kind::SceneObject, "Enemy_x.rdf", 0, ""},
        {"enemy_jeep", Kind::Enemy, "", 0, ""},
        {"bonus_fast3", Kind::Bonus, "bonus_fast.rdf", 0, ""},
        {"chk12_flag", Kind::Checkpoint, "flag.rdf", 12, ""},
        {"chk3x", Kind::Checkpoint, ".rdf", 3, ""},
        {"chk12", Kind::Checkpoint, ".rdf", 0, ""},
        {"chk-2_gate", Kind::Checkpoint, "gate.rdf", -2, ""},
        {"src_gate7", Kind::SourcePoint, "", 0, "gate"},
        {"src", Kind::SourcePoint, "", 0, ""},
    };
    for (const Case& c : cases) {
        const SPLevelPlacement p = Classified(c.name);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_EQ(p.model, c.model) << c.name;
        EXPECT_EQ(p.checkpointNumber, c.checkpoint) << c.name;
        EXPECT_EQ(p.sourceKey, c.key) << c.name;
    }
}

// The number rule re-checked a growing prefix for every character: a 60 KB name took 48 s.
TEST(LevelFile, LongCheckpointNameIsReadInOnePass)
{
    // A 60000-digit number still classifies correctly, with flag.rdf taken as the model after the
    // underscore.
    const SPLevelPlacement p = Classified("chk" + std::string(60000, '7') + "_flag");
    EXPECT_EQ(p.kind, Kind::Checkpoint);
    EXPECT_EQ(p.model, "flag.rdf");
    // A run of 60000 minus signs followed by "5x" yields checkpoint number 0 and an empty model
    // name.
    const SPLevelPlacement digits = Classified("chk-" + std::string(60000, '-') + "5x");
    EXPECT_EQ(digits.checkpointNumber, 0);
    EXPECT_EQ(digits.model, ".rdf");
}

TEST(LevelFile, ZoneWidthComesFromTheSecondField)
{
    struct Case {
        const char* name;
        Kind kind;
        float minX;
        float maxX;
    };
    // The second comma field is the full zone width, centred on x. fin,120 at x 500 spans 440 to
    // 560, while a missing or non-numeric width gives zero width. A quoted "40" spans 480 to 520,
    // and a third field is ignored.
    const Case cases[] = {
        {"fin,120", Kind::FinishZone, 440.0f, 560.0f},
        {"fin", Kind::FinishZone, 500.0f, 500.0f},
        {"zla_road,80", Kind::DustZone, 460.0f, 540.0f},
        {"zla,abc", Kind::DustZone, 500.0f, 500.0f},
        {"fin,\"40\",9", Kind::FinishZone, 480.0f, 520.0f},
    };
    for (const Case& c : cases) {
        SPLevelPlacement p = Classified(c.name);
        p.position.x = 500.0f;
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_FLOAT_EQ(p.ZoneMinX(), c.minX) << c.name;
        EXPECT_FLOAT_EQ(p.ZoneMaxX(), c.maxX) << c.name;
    }
}

TEST(LevelFile, OnlyThePlayerStartKeepsItsStoredRotation)
{
    const auto level = Read(LevelWriter::File(
        {{"player", {}, {0.1f, 0.2f, 0.3f, 0.9f}}, {"house", {}, {0.1f, 0.2f, 0.3f, 0.9f}}}));
    // Both placements store the same quaternion; the player's comes back unchanged, while the
    // house's has x and z negated and w kept.
    const Quat player = level.placements[0].AppliedRotation();
    const Quat house = level.placements[1].AppliedRotation();
    EXPECT_EQ(player.x, 0.1f);
    EXPECT_EQ(house.x, -0.1f);
    EXPECT_EQ(house.z, -0.3f);
    EXPECT_EQ(house.w, 0.9f);
}

TEST(LevelFile, NulInsideANameEndsIt)
{
    LevelWriter w;
    w.Zeros(16);
    w.Int(0);
    w.Int(1);
    // The length covers all 7 bytes, but the name ends at the embedded NUL, so it reads as "pole".
    w.String(std::string("pole\0xx", 7));
    w.Zeros(40);
    w.Int(0);
    w.Int(0);
    const auto level = Read(w.Bytes());
    ASSERT_EQ(level.placements.size(), 1u);
    EXPECT_EQ(level.placements[0].name, "pole");
}

TEST(LevelFile, CorruptFilesAreRefusedWithAReason)
{
    const auto good = LevelWriter::File({{"tree", {}}}, 2, {{"tree"}});
    // Writes value little-endian into the four bytes at offset in a copy of the good file.
    auto patched = [&](size_t offset, int32_t value) {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return bytes;
    };
    // Each offset adds up the sizes of the fields written before it in good, so every patch lands
    // on the count or length that its case names.
    const size_t objectCount = 16 + 4 + 52 + 28;
    const size_t nameLength = objectCount + 4;
    const size_t groupCount = nameLength + 4 + 4 + 40 + 4;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "header"},
        {"huge light count", patched(16, 0x7fffffff), "light records"},
        {"object count beyond the file", patched(objectCount, 1000), "object count"},
        {"name length beyond the file", patched(nameLength, 5000), "object name"},
        {"negative name length", patched(nameLength, -1), "negative length"},
        {"wire-group count beyond the file", patched(groupCount, 0x40000000), "wire-group count"},
        {"member count beyond the file", patched(groupCount + 4, 99), "member count"},
        {"cut inside a record", std::vector<uint8_t>(good.begin(), good.begin() + nameLength + 20), "object"},
        {"cut before the wire groups", std::vector<uint8_t>(good.begin(), good.begin() + groupCount), "wire-group"},
    };
    for (const Case& c : cases) {
        SPLevelFile level;
        std::string error;
        EXPECT_FALSE(ReadLevelFile(c.bytes.data(), c.bytes.size(), level, error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // No case leaves partly read placements behind after a refusal.
        EXPECT_TRUE(level.placements.empty()) << c.what;
    }
}

TEST(LevelFile, LoadsFromTheLevelsFolderAndRefusesEscapingNames)
{
    TempDataFolder folder;
    const auto bytes = LevelWriter::File({{"pole", {}}});
    folder.Write("Data/Levels/level3.lvl", std::string(bytes.begin(), bytes.end()));
    folder.Write("secret.lvl", std::string(bytes.begin(), bytes.end()));

    SPLevelFile level;
    std::string error;
    // The upper-case name LEVEL3 finds level3.lvl inside Data/Levels, with the extension added by
    // the loader.
    EXPECT_TRUE(LoadLevelFile("LEVEL3", level, error)) << error;
    EXPECT_EQ(level.placements.size(), 1u);
    EXPECT_FALSE(LoadLevelFile("missing", level, error));
    EXPECT_NE(error.find("missing"), std::string::npos);
    // Climbing names in either slash style, an absolute path and an empty name are all refused,
    // even though secret.lvl exists two levels up.
    for (const char* name : {"..\\..\\secret", "../../secret", "/tmp/x", ""}) {
        EXPECT_FALSE(LoadLevelFile(name, level, error)) << name;
        EXPECT_TRUE(level.placements.empty());
    }
}
