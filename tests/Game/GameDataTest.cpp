/*
 * Exercises the game data store's loaders and bookkeeping against files that each test writes into
 * a temporary game folder. The areas covered are string tables, mission checkpoints and enemy
 * sources, the player's saved car setup, difficulty coefficients, and the per-race state that
 * ClearGameData and the round-time setters manage. The fixture's members are built before SetUp
 * mounts archives. The store reports itself through GetInstance while it is alive. Because the
 * difficulty tests change the global camera speed, the fixture puts that value back after every
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Game/PGameData.h"

namespace {

// Every test runs in an empty game folder with no archives mounted and a fresh store.
class GameDataTest : public ::testing::Test {
protected:
    // Members are constructed before SetUp runs, so archives are mounted only after the temporary
    // folder and the store both exist.
    void SetUp() override { MountArchives(); }
    // Restores the camera speed captured when the fixture was built, so a test that changes it
    // cannot leak the change into later tests.
    void TearDown() override { Config::cam_speed = savedCamSpeed; }
    TempDataFolder folder;
    CPGameData data;
    // Initialised in declaration order after folder and data, which is still before SetUp and
    // before any test body touches the setting.
    int32_t savedCamSpeed = Config::cam_speed;
};

// One expected entry of a weighted name list: the loader turns weights into consecutive ranges, so
// "jeep,60;wagon,40" becomes jeep 0 to 60 and wagon 60 to 100.
struct RangeCase {
    std::string name;
    int32_t start;
    int32_t end;
};

// The size check is an ASSERT, so a length mismatch returns from this helper before the loop could
// index past the shorter list; streaming i names the entry that failed.
void ExpectRanges(const std::vector<SPMissionEntry>& list, const std::vector<RangeCase>& expected)
{
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].name) << i;
        EXPECT_EQ(list[i].rangeStart, expected[i].start) << i;
        EXPECT_EQ(list[i].rangeEnd, expected[i].end) << i;
    }
}

// Counts each Deleting call before passing it on to the base class, so a test can see how many
// times the store released the object.
class CountingObject : public IPMMObject {
public:
    void Deleting() override { ++deletings; IPMMObject::Deleting(); }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CountingObject"; }
    int deletings = 0;
};

} // namespace

// GetInstance follows the most recently constructed store and becomes null when that one ends,
// even though data is still alive; it does not fall back to the earlier store.
TEST_F(GameDataTest, InstanceLivesWithTheStore)
{
    EXPECT_EQ(CPGameData::GetInstance(), &data);
    {
        CPGameData other;
        EXPECT_EQ(CPGameData::GetInstance(), &other);
    }
    EXPECT_EQ(CPGameData::GetInstance(), nullptr);
}

// Each case shows one parsing rule. Key and text are split at the first '~' and trimmed. A line
// with no '~' keeps its trimmed key with empty text. Quotes protect a '~' inside the text. A later
// duplicate key overwrites an earlier one, and anything after a second '~' is dropped.
TEST_F(GameDataTest, LoadStringsReadsKeyAndTextPerLine)
{
    folder.Write("Data/strings.txt",
                 "title ~ Main menu\n"
                 "lonely key  \n"
                 "site~see http://example.org\n"
                 "quoted~\"a ~ b\"\n"
                 "/* block\n hidden~x */\n"
                 "dup~first\n"
                 "dup~second\n"
                 "extra~one~two\n");
    // Values set beforehand so the test can show that LoadStrings also resets level results and
    // the kill count.
    data.m_levelResults[3] = {12.5f, 1};
    data.m_kills = 9;
    data.LoadStrings();

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"title", "Main menu"}, {"lonely key", ""}, {"quoted", "a ~ b"}, {"dup", "second"}, {"extra", "one"}};
    for (const auto& [key, text] : expected) {
        ASSERT_EQ(data.m_strings.count(key), 1u) << key;
        EXPECT_EQ(data.m_strings.at(key), text) << key;
    }
    EXPECT_EQ(data.m_strings.size(), expected.size()); // the "//" line and the block comment are gone
    EXPECT_EQ(data.m_levelResults[3].bestTime, 0.0f);
    // A reset result has a best time of 0 and a medal of 4.
    EXPECT_EQ(data.m_levelResults[3].medal, 4);
    EXPECT_EQ(data.m_kills, 0);
}

// Without a strings file the existing table is left untouched, yet the results are still reset, so
// the reset does not depend on the file being found.
TEST_F(GameDataTest, LoadStringsWithoutFileKeepsStringsButResetsResults)
{
    data.m_strings["kept"] = "yes";
    data.m_kills = 3;
    data.LoadStrings();
    EXPECT_EQ(data.m_strings.at("kept"), "yes");
    EXPECT_EQ(data.m_kills, 0);
}

// Checkpoint lines hold a float, three ints, a weighted list, an int and a second list. Lines
// after "sources" hold a point name, a group key, an active flag, a value and a weighted list.
// Each point name is looked up in the map passed in.
TEST_F(GameDataTest, MissionFileFillsCheckPointsAndSources)
{
    folder.Write("Data/Levels/m1.txt",
                 "1.5 2 3 4 jeep,60;wagon,40 5 bus,100\n"
                 "2.25x 7  9 tank,10\n"
                 "sources\n"
                 "gate north 1 0.5 jeep,30;wagon,70\n"
                 "nowhere north 0 2\n"
                 "gate south yes\n");
    SPSourcePoints points;
    points["gate"] = Vec3(1.0f, 2.0f, 3.0f);
    // The source-point map is read only for positions; "gate" is the one name it knows, so
    // "nowhere" gets a zero vector.
    data.LoadMissionInfo("m1.txt", &points);

    ASSERT_EQ(data.m_checkPoints.size(), 2u);
    const SPCheckPoint& first = data.m_checkPoints[0];
    EXPECT_EQ(first.value1, 1.5f);
    EXPECT_EQ(first.value2, 2);
    EXPECT_EQ(first.value3, 3);
    EXPECT_EQ(first.value4, 4);
    ExpectRanges(first.names1, {{"jeep", 0, 60}, {"wagon", 60, 100}});
    EXPECT_EQ(first.value5, 5);
    ExpectRanges(first.names2, {{"bus", 0, 100}});

    // Two spaces make an empty field that shifts the rest; "2.25x" keeps its leading number.
    const SPCheckPoint& second = data.m_checkPoints[1];
    EXPECT_EQ(second.value1, 2.25f);
    EXPECT_EQ(second.value2, 7);
    EXPECT_EQ(second.value3, 0);
    EXPECT_EQ(second.value4, 9);
    ExpectRanges(second.names1, {{"tank", 0, 10}});
    // The line ends after its first list, so the fifth number stays 0 and the second list stays
    // empty.
    EXPECT_EQ(second.value5, 0);
    EXPECT_TRUE(second.names2.empty());

    ASSERT_EQ(data.m_enemySources.size(), 2u);
    const auto& north = data.m_enemySources.at("north");
    ASSERT_EQ(north.size(), 2u);
    // "gate" resolves through points to (1,2,3), and the group key "north" collects both north
    // lines in file order.
    EXPECT_EQ(north[0].position, Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(north[0].active);
    EXPECT_EQ(north[0].value, 0.5f);
    ExpectRanges(north[0].names, {{"jeep", 0, 30}, {"wagon", 30, 100}});
    EXPECT_EQ(north[1].position, Vec3()); // unknown source point
    EXPECT_FALSE(north[1].active);
    EXPECT_EQ(north[1].value, 2.0f);
    const auto& south = data.m_enemySources.at("south");
    ASSERT_EQ(south.size(), 1u);
    // The flag "yes" reads as active while "0" reads as inactive; with no value field the value
    // stays 0 and the list stays empty.
    EXPECT_TRUE(south[0].active);
    EXPECT_EQ(south[0].value, 0.0f);
    EXPECT_TRUE(south[0].names.empty());
}

// A file with no "sources" line still produces checkpoints, and any sources left from an earlier
// load are removed.
TEST_F(GameDataTest, MissionWithoutSourcesLineClearsSources)
{
    folder.Write("Data/Levels/a", "gate north 1 1 jeep,1\n"); // read as a checkpoint line
    data.m_enemySources["old"].push_back({});
    data.LoadMissionInfo("a", nullptr);
    EXPECT_EQ(data.m_checkPoints.size(), 1u);
    EXPECT_TRUE(data.m_enemySources.empty());
}

// A failed load empties the checkpoints but keeps the previous enemy sources, so the first load
// here supplies a "north" group to survive.
TEST_F(GameDataTest, MissingMissionEmptiesCheckPointsButKeepsSources)
{
    // The game runs in a sub-folder here, so a name climbing out of it has a file to find.
    folder.Write("outside.txt", "1 1 1 1\n");
    folder.Write("game/Data/Levels/a", "1 1 1 1\nsources\ngate north 1 1\n");
    // Relative Data/Levels paths now resolve under the game sub-folder, leaving outside.txt three
    // levels above the Levels folder.
    std::filesystem::current_path(folder.Path() / "game");
    data.LoadMissionInfo("a", nullptr);
    ASSERT_EQ(data.m_checkPoints.size(), 1u);
    // A name that does not exist and a backslash name that climbs out of Levels are both treated
    // like a missing file.
    for (const std::string name : {"missing", "..\\..\\..\\outside.txt"}) {
        data.LoadMissionInfo(name, nullptr);
        EXPECT_TRUE(data.m_checkPoints.empty()) << name;
        EXPECT_EQ(data.m_enemySources.count("north"), 1u) << name;
    }
}

// Slots are read one per line in the order weapon 1 to 3, mine, armour, bumper, engine, super
// weapon, its count, equipment 1 and 2. "none" becomes an empty name, "2 units" gives the count 2
// from its leading number, and both the current and committed setups receive the result.
TEST_F(GameDataTest, InitPlayerReadsElevenSlots)
{
    folder.Write("Data/player.dat", "none\nminigun\nrocket\nspikes\nplate\nram\nv8\nnuke\n2 units\nnitro\nnone\n");
    data.InitPlayer();
    const SPCarSetup& s = data.m_committedSetup;
    EXPECT_EQ(s.weapon1, "");
    EXPECT_EQ(s.weapon2, "minigun");
    EXPECT_EQ(s.weapon3, "rocket");
    EXPECT_EQ(s.mine, "spikes");
    EXPECT_EQ(s.armour, "plate");
    EXPECT_EQ(s.bumper, "ram");
    EXPECT_EQ(s.engine, "v8");
    EXPECT_EQ(s.superWeapon, "nuke");
    EXPECT_EQ(s.superWeaponCount, 2);
    EXPECT_EQ(s.equipment1, "nitro");
    EXPECT_EQ(s.equipment2, "");
    EXPECT_EQ(data.m_currentSetup.weapon2, "minigun");
}

// A missing file clears both setups. A two-line file fills the first two slots and leaves the
// others empty, with the count at 0.
TEST_F(GameDataTest, InitPlayerShortOrMissingFileLeavesSlotsEmpty)
{
    data.m_currentSetup.engine = "old";
    data.m_committedSetup.engine = "old";
    data.InitPlayer(); // no file
    EXPECT_EQ(data.m_currentSetup.engine, "");
    EXPECT_EQ(data.m_committedSetup.engine, "");

    folder.Write("Data/player.dat", "gun\nnone\n");
    data.InitPlayer();
    EXPECT_EQ(data.m_committedSetup.weapon1, "gun");
    EXPECT_EQ(data.m_committedSetup.weapon3, "");
    EXPECT_EQ(data.m_committedSetup.superWeaponCount, 0);
}

// Prices are taken from each category's item table, and names missing from their table add
// nothing. The super weapon's price is multiplied by its count: 100 + 100 + 20 + 7 + 300 * 2 =
// 827.
TEST_F(GameDataTest, SetupValueSumsKnownPrices)
{
    EXPECT_EQ(data.GetSetupValue(SPCarSetup{}), 0.0f);
    data.m_weapons.items["gun"].price = 100;
    data.m_equipment.items["nitro"].price = 20;
    data.m_superWeapons.items["nuke"].price = 300;
    data.m_engines.items["v8"].price = 7;
    SPCarSetup setup;
    setup.weapon1 = "gun";
    setup.weapon3 = "gun";
    setup.equipment2 = "nitro";
    setup.engine = "v8";
    setup.armour = "unknown";
    setup.superWeapon = "nuke";
    setup.superWeaponCount = 2;
    EXPECT_EQ(data.GetSetupValue(setup), 100 + 100 + 20 + 7 + 600);
}

// Only a camera speed of 1 together with the difficult flag gives all ones; both other cases read
// the four coefficients from coeff.dat in line order.
TEST_F(GameDataTest, SetDifficultChoosesOnesOrTheFile)
{
    folder.Write("Data/coeff.dat", "0.5\n1.5\n2.5\n3.5\n");
    struct Case {
        int32_t camSpeed;
        bool difficult;
        float expected[4]; // coefficients 1 to 4
    };
    const Case cases[] = {
        {1, true, {1.0f, 1.0f, 1.0f, 1.0f}},
        {0, true, {0.5f, 1.5f, 2.5f, 3.5f}},
        {1, false, {0.5f, 1.5f, 2.5f, 3.5f}},
    };
    for (const Case& c : cases) {
        // The -1 sentinels prove that every coefficient is written in each case rather than left
        // from the previous one.
        data.m_coeff1 = data.m_coeff2 = data.m_coeff3 = data.m_coeff4 = -1.0f;
        Config::cam_speed = c.camSpeed;
        data.m_difficult = c.difficult;
        data.SetDifficult();
        const float got[4] = {data.m_coeff1, data.m_coeff2, data.m_coeff3, data.m_coeff4};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.expected[i]) << c.camSpeed << c.difficult << " coefficient " << i + 1;
    }
}

// A missing file leaves every coefficient as it was, and a two-line file writes only the first
// two.
TEST_F(GameDataTest, SetDifficultKeepsValuesTheFileLacks)
{
    Config::cam_speed = 0;
    data.m_coeff4 = 3.0f;
    data.SetDifficult(); // no file
    EXPECT_EQ(data.m_coeff4, 3.0f);
    folder.Write("Data/coeff.dat", "2\nx\n");
    data.SetDifficult();
    EXPECT_EQ(data.m_coeff1, 2.0f);
    EXPECT_EQ(data.m_coeff2, 0.0f); // a line that does not parse gives 0
    // With no third line, coeff3 keeps the value 1 it already held.
    EXPECT_EQ(data.m_coeff3, 1.0f);
    EXPECT_EQ(data.m_coeff4, 3.0f);
}

// ClearGameData releases each non-null bonus object once, skips null entries, and empties the
// list. It resets round times to one round with 20 zero times and no current round, and clears AI
// positions and the players panel. Money is left as it was.
TEST_F(GameDataTest, ClearGameDataResetsRaceStateAndLetsBonusesGo)
{
    CountingObject bonus;
    data.m_bonuses.push_back({&bonus, 5});
    data.m_bonuses.push_back({nullptr, 6});
    data.m_roundTimes.roundCount = 3;
    data.m_roundTimes.times = {1.0f};
    data.m_roundTimes.currentRound = 2;
    data.m_aiPositions["a"] = Vec2(1.0f, 2.0f);
    data.m_playersPanel["uaz"].currentRound = 3;
    data.m_money = 50.0f;

    bonus.deletings = 0; // filling the list copies references
    data.ClearGameData();
    EXPECT_TRUE(data.m_bonuses.empty());
    EXPECT_EQ(bonus.deletings, 1);
    EXPECT_EQ(data.m_roundTimes.roundCount, 1);
    EXPECT_EQ(data.m_roundTimes.times, std::vector<float>(20, 0.0f));
    EXPECT_EQ(data.m_roundTimes.currentRound, -1);
    EXPECT_TRUE(data.m_aiPositions.empty());
    EXPECT_TRUE(data.m_playersPanel.empty());
    EXPECT_EQ(data.m_money, 50.0f);
}

// A time replaces entry roundCount - 1 when that entry exists and is appended otherwise. With
// count 1 the first call appends and the second overwrites it with 4. With count 2 only one entry
// exists, so 6 is appended. With count 0 there is no entry to replace, so 8 is appended.
TEST_F(GameDataTest, RoundTimeReplacesOrAppends)
{
    SPRoundTimes& rounds = data.m_roundTimes;
    // Cleared first so the appended entries are the only ones in the list.
    rounds.times.clear();
    data.SetRoundCount(1);
    data.SetRoundTime(0.0f); // appended
    data.SetRoundTime(4.0f); // replaces round 1
    data.SetRoundCount(2);
    data.SetRoundTime(6.0f); // appended as round 2
    EXPECT_EQ(rounds.times, (std::vector<float>{4.0f, 6.0f}));
    data.SetRoundCount(0);
    data.SetRoundTime(8.0f); // no round to replace
    EXPECT_EQ(rounds.times, (std::vector<float>{4.0f, 6.0f, 8.0f}));
}
