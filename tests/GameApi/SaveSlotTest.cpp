#include <cmath>
#include <cstring>
#include <utility>

#include "Fixtures/Bytes.h"
#include "GameApi/SaveSlot.h"
#include "GameApiFixture.h"

namespace {

std::string U16(uint16_t value) { return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

std::string Float(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Int(bits);
}

// A slot file image written field by field as the format lays it out.
std::string SlotBytes(const std::string& profile, const std::string& player, const SPSaveTime& t, int32_t races,
                      float time0 = 0.0f, int32_t medal0 = 4)
{
    std::string bytes = Int(static_cast<int32_t>(profile.size())) + profile +
                        Int(static_cast<int32_t>(player.size())) + player;
    for (uint16_t field : {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds})
        bytes += U16(field);
    bytes += Int(races) + Float(time0) + Int(medal0);
    for (int i = 1; i < CPGameData::LEVELS; ++i)
        bytes += Float(0.0f) + Int(4);
    return bytes;
}

// The garage as it follows the player name's zero byte: its tag, the money, then the set-up's
// names (length and bytes) with the charges before the mine.
std::string GarageBytes(float money, const std::vector<std::string>& names, int32_t charges, const std::string& mine)
{
    std::string bytes = "garage" + Float(money);
    for (const std::string& name : names)
        bytes += Int(static_cast<int32_t>(name.size())) + name;
    return bytes + Int(charges) + Int(static_cast<int32_t>(mine.size())) + mine;
}

const std::vector<std::string> kEmptyNames(9);

SPSaveTime Date(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 12)
{
    SPSaveTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    return t;
}

class SaveSlotTest : public ::testing::Test, public GameApiFixture {
protected:
    SaveSlotTest() { folder.Write("DATA/Saves/.keep", ""); }

    void WriteSlot(int slot, const std::string& bytes) const
    {
        folder.Write("DATA/Saves/save" + std::to_string(slot) + ".sav", bytes);
    }
    std::string ReadSlot(int slot) const { return folder.Read("DATA/Saves/save" + std::to_string(slot) + ".sav"); }
    std::string ProfileIn(int slot) const
    {
        const std::string bytes = ReadSlot(slot);
        auto stored = SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        return stored ? stored->profileName : "<unreadable>";
    }
};

} // namespace

TEST_F(SaveSlotTest, WrittenSlotMatchesTheLayoutByteForByte)
{
    data.m_profileName = "alpha";
    data.m_playerName = "bob";
    data.m_racesPassed = 6;
    data.m_levelResults[0] = {95.5f, 1};
    data.m_levelResults[14] = {12.25f, 0};
    data.m_money = 2700.5f;
    Eval("SetCarInfo('mgun', 'lgun', '', 'repair', '', '', 'engine1', 'titan', 'shockwave', 2, 'spike')");
    Eval("SaveGame()");

    // The money and the chosen set-up ride behind the player name's zero byte.
    const std::string garage =
        GarageBytes(2700.5f, {"mgun", "lgun", "", "repair", "", "", "engine1", "titan", "shockwave"}, 2, "spike");
    const std::string bytes = ReadSlot(0);
    auto stored = SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(stored);
    std::string expected = SlotBytes("alpha", std::string("bob\0", 4) + garage, stored->time, 6, 95.5f, 1);
    expected.replace(expected.size() - 8, 8, Float(12.25f) + Int(0));
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.size(), 148u + 5u + 4u + garage.size()) << "the layout's length, 148 + a + b";
    EXPECT_EQ(stored->playerName, "bob");
    EXPECT_GE(stored->time.year, 2000);
    EXPECT_EQ(data.m_saveSlot, 0);

    // Loading it back restores every stored field, the garage chosen and fitted.
    data.m_playerName = "other";
    data.m_racesPassed = 1;
    data.m_levelResults[0] = {};
    data.m_money = 0.0f;
    data.m_currentSetup = data.m_committedSetup = SPCarSetup{};
    Eval("LoadGame('save0.sav')");
    EXPECT_EQ(data.m_playerName, "bob");
    EXPECT_EQ(data.m_racesPassed, 6);
    EXPECT_EQ(data.m_levelResults[0].bestTime, 95.5f);
    EXPECT_EQ(data.m_levelResults[14].medal, 0);
    EXPECT_EQ(Eval("return GetMoney()"), std::vector<std::string>{"2700.5"});
    const std::vector<std::string> setup{"'mgun'", "'lgun'", "''", "'repair'", "''", "''", "'engine1'", "'titan'",
                                         "'shockwave'", "2", "'spike'"};
    EXPECT_EQ(Eval("return GetCarInfo()"), setup);
    EXPECT_EQ(Eval("return GetRealCarInfo()"), setup);
}

// A slot saved without a garage, or with one that does not read whole, still loads its career and
// leaves the money and the set-up as they were.
TEST_F(SaveSlotTest, SlotWithoutAWholeGarageLeavesMoneyAndSetUp)
{
    const std::string garage = GarageBytes(10.0f, kEmptyNames, 0, "");
    const std::string badCharges = GarageBytes(10.0f, kEmptyNames, 4, "");
    const std::string nan = GarageBytes(std::nanf(""), kEmptyNames, 0, "");
    const std::string players[] = {
        "bob",                                                       // written before the garage was kept
        std::string("bob\0", 4) + garage.substr(0, garage.size() - 1), // cut short
        std::string("bob\0", 4) + garage + "x",                      // more than a garage
        std::string("bob\0", 4) + "garbage",                         // no tag
        std::string("bob\0", 4) + badCharges,                        // four super charges
        std::string("bob\0", 4) + nan,                               // money that is no number
    };
    for (const std::string& player : players) {
        WriteSlot(2, SlotBytes("alpha", player, Date(2024, 1, 1), 5));
        data.m_money = 123.0f;
        Eval("SetCarInfo('lgun', '', '', '', '', '', '', '', '', 0, '')");
        Eval("LoadGame('save2.sav')");
        EXPECT_EQ(data.m_playerName, "bob") << player.size();
        EXPECT_EQ(data.m_racesPassed, 5) << player.size();
        EXPECT_EQ(data.m_money, 123.0f) << player.size();
        EXPECT_EQ(data.m_currentSetup.weapon1, "lgun") << player.size();
        data.m_racesPassed = 1;
    }
}

// A slot whose career the menus cannot use (no race passed, a medal with no prize) loads with
// those fields back at their defaults, and LoadGame names the slot and the reason on stderr; a slot
// it cannot read at all changes nothing and says so too.
TEST_F(SaveSlotTest, FieldsTheMenusCannotUseLoadAsTheirDefaultsAndAreNamed)
{
    const struct {
        int32_t races;
        float time0;
        int32_t medal0;
        int32_t racesLoaded;
        SPLevelResult level0;
        const char* said;
    } cases[] = {
        {0, 9.5f, 0, 1, {9.5f, 0}, "Dravenmoor: DATA/Saves/save2.sav: races passed 0 is below 1; taken as 1\n"},
        {-7, 0.0f, 4, 1, {0.0f, 4}, "Dravenmoor: DATA/Saves/save2.sav: races passed -7 is below 1; taken as 1\n"},
        {3, 9.5f, 7, 3, {0.0f, 4},
         "Dravenmoor: DATA/Saves/save2.sav: level 1 has the medal 7, not one of 0 to 4; its result is dropped\n"},
        {3, 9.5f, -1, 3, {0.0f, 4},
         "Dravenmoor: DATA/Saves/save2.sav: level 1 has the medal -1, not one of 0 to 4; its result is dropped\n"},
        {3, 9.5f, 2, 3, {9.5f, 2}, ""},
    };
    for (const auto& c : cases) {
        WriteSlot(2, SlotBytes("alpha", "bob", Date(2024, 1, 1), c.races, c.time0, c.medal0));
        testing::internal::CaptureStderr();
        Eval("LoadGame('save2.sav')");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.races << " " << c.medal0;
        EXPECT_EQ(data.m_profileName, "alpha");
        EXPECT_EQ(data.m_racesPassed, c.racesLoaded) << c.races;
        EXPECT_EQ(data.m_levelResults[0].bestTime, c.level0.bestTime) << c.medal0;
        EXPECT_EQ(data.m_levelResults[0].medal, c.level0.medal) << c.medal0;
    }

    WriteSlot(3, SlotBytes("beta", "bob", Date(2024, 1, 1), 2).substr(0, 40));
    WriteSlot(4, "");
    for (const auto& [name, said] : {std::pair{"save3.sav", "the file is cut short or a length in it runs past its end"},
                                     std::pair{"save4.sav", "the slot is free"},
                                     std::pair{"save5.sav", "not found"}}) {
        testing::internal::CaptureStderr();
        Eval(std::string("LoadGame('") + name + "')");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("Dravenmoor: DATA/Saves/") + name + ": " + said + "; nothing is loaded\n");
        EXPECT_EQ(data.m_profileName, "alpha") << name;
    }
}

TEST_F(SaveSlotTest, ReaderRefusesEveryTruncationAndLyingLength)
{
    const std::string good = SlotBytes("alpha", "bob", Date(2024, 5, 6), 3);
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(good.data()), size)) << size;
    EXPECT_TRUE(SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(good.data()), good.size()));

    for (int32_t length : {-1, 0x7fffffff, 1000}) {
        const std::string lying = Int(length) + good.substr(4);
        EXPECT_FALSE(SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(lying.data()), lying.size())) << length;
    }
}

TEST_F(SaveSlotTest, StoredNamesEndAtTheirFirstZeroByte)
{
    const std::string bytes = SlotBytes(std::string("ab\0cd", 5), "x", Date(2024, 1, 1), 1);
    auto stored = SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->profileName, "ab");
    EXPECT_EQ(stored->playerName, "x");
}

TEST_F(SaveSlotTest, SaveGameTakesTheFirstFreeSlotThenKeepsIt)
{
    for (int slot = 0; slot < 3; ++slot)
        WriteSlot(slot, SlotBytes("p" + std::to_string(slot), "x", Date(2024, 1, 1), 1));
    WriteSlot(4, "garbage");
    data.m_profileName = "new";
    Eval("SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 3);
    EXPECT_EQ(ProfileIn(3), "new");
    data.m_racesPassed = 9;
    Eval("SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 3);
    EXPECT_EQ(folder.Read("DATA/Saves/save4.sav"), "garbage");

    // Emptied by DeleteSave, slot 1 is free again and listed as empty.
    Eval("DeleteSave('save1.sav')");
    EXPECT_EQ(ReadSlot(1), "");
    EXPECT_EQ(Eval("local count, names, why = GetSaves() return count, names, why"),
              (std::vector<std::string>{"6", "{'p0','','p2','new','(damaged save)',''}",
                                        "{'','','','','the file is cut short or a length in it runs past its end',''}"}));
    Eval("SetProfileName('another')");
    Eval("SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 1);
}

TEST_F(SaveSlotTest, DamagedSlotsKeepTheirPlaceAndAreNeverTakenWhileOneIsFree)
{
    const std::string whole = SlotBytes("alpha", "bob", Date(2024, 6, 1), 2);
    const std::string damaged[] = {
        whole.substr(0, whole.size() - 3),                           // slot 1: ends a few bytes early
        SlotBytes("beta", "bob", Date(2024, 6, 1), 2).substr(0, 12), // slot 2: cut inside the player name
        Int(0x7fffffff) + whole.substr(4),                           // slot 3: a profile length past the end
        "\x01",                                                      // slot 4: not even a length
    };
    WriteSlot(0, SlotBytes("p0", "x", Date(2023, 1, 1), 1));
    for (int slot = 1; slot <= 4; ++slot)
        WriteSlot(slot, damaged[slot - 1]);
    WriteSlot(5, "");
    // Beside the names the list shows, why each slot cannot be loaded: the menus offer none of them.
    const std::string cut = "'the file is cut short or a length in it runs past its end'";
    EXPECT_EQ(Eval("local count, names, why = GetSaves() return count, names, why"),
              (std::vector<std::string>{"6", "{'p0','alpha','beta','(damaged save)','(damaged save)',''}",
                                        "{''," + cut + "," + cut + "," + cut + "," + cut + ",''}"}));

    // A new profile takes the free slot 5 and no damaged file changes.
    data.m_profileName = "new";
    Eval("SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 5);
    EXPECT_EQ(ProfileIn(5), "new");
    for (int slot = 1; slot <= 4; ++slot)
        EXPECT_EQ(ReadSlot(slot), damaged[slot - 1]) << slot;
    Eval("LoadGame('save1.sav')");
    EXPECT_EQ(data.m_profileName, "new") << "a damaged slot loads nothing";

    // With no free slot left, the damaged file without a readable time goes first, then by time.
    Eval("SetProfileName('third') SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 2);
    EXPECT_EQ(ProfileIn(2), "third");
    Eval("SetProfileName('fourth') SaveGame() SetProfileName('fifth') SaveGame() SetProfileName('sixth') SaveGame()");
    EXPECT_EQ(ProfileIn(3), "fourth");
    EXPECT_EQ(ProfileIn(4), "fifth");
    EXPECT_EQ(ProfileIn(0), "sixth") << "2023 is older than the damaged slot's 2024";
    EXPECT_EQ(ReadSlot(1), damaged[0]);
}

TEST_F(SaveSlotTest, FullSlotsOverwriteTheEarliestSave)
{
    const SPSaveTime dates[] = {Date(2024, 3, 1), Date(2024, 2, 10), Date(2024, 1, 25, 9),
                                Date(2025, 1, 1), Date(2024, 1, 25, 9), Date(2024, 2, 1)};
    for (int slot = 0; slot < 6; ++slot) {
        SPSaveTime date = dates[slot];
        date.dayOfWeek = static_cast<uint16_t>(6 - slot); // not compared
        date.milliseconds = static_cast<uint16_t>(999 - slot);
        WriteSlot(slot, SlotBytes("p" + std::to_string(slot), "x", date, 1));
    }
    data.m_profileName = "new";
    Eval("SaveGame()");
    EXPECT_EQ(data.m_saveSlot, 2) << "25 January, the lower of two equal times";
    EXPECT_EQ(ProfileIn(2), "new");
    EXPECT_EQ(ProfileIn(4), "p4");
}

// Before a save takes a slot another profile holds, the menus learn which slot and whose profile
// it is: the very slot SaveGame then writes. Asking writes nothing.
TEST_F(SaveSlotTest, SaveToReplaceNamesTheProfileSaveGameWouldWriteOver)
{
    const SPSaveTime dates[] = {Date(2024, 3, 1), Date(2024, 2, 10), Date(2024, 1, 25, 9),
                                Date(2025, 1, 1), Date(2024, 1, 25, 9), Date(2024, 2, 1)};
    std::vector<std::string> full;
    for (int slot = 0; slot < 6; ++slot)
        full.push_back(SlotBytes("p" + std::to_string(slot), "x", dates[slot], 1));
    std::vector<std::string> oneFree = full;
    oneFree[3] = "";
    // Slot 5 cut inside its player name: its profile name reads, its time does not.
    std::vector<std::string> timeless = full;
    timeless[5] = full[5].substr(0, 12);

    struct Case {
        const char* what;
        const std::vector<std::string>& files;
        const char* profile;
        int32_t ownSlot;
        std::vector<std::string> answer;
        int32_t written;
    } const cases[] = {
        {"a free slot", oneFree, "new", -1, {}, 3},
        {"the profile's own slot", full, "new", 4, {}, 4},
        {"all six held: 25 January, the lower of two equal times", full, "new", -1, {"2", "'p2'", "false"}, 2},
        {"a damaged file without a time goes first", timeless, "new", -1, {"5", "'p5'", "false"}, 5},
        {"the slot of the profile's name, before a free one", oneFree, "P4", -1, {"4", "'p4'", "true"}, 4},
        {"the slot of the profile's name, before the oldest", full, "P4", -1, {"4", "'p4'", "true"}, 4},
        {"a damaged slot whose name still reads", timeless, "P5", -1, {"5", "'p5'", "true"}, 5},
    };
    for (const Case& c : cases) {
        for (int slot = 0; slot < 6; ++slot)
            WriteSlot(slot, c.files[slot]);
        data.m_profileName = c.profile;
        data.m_saveSlot = c.ownSlot;
        EXPECT_EQ(Eval("return GetSaveToReplace()"), c.answer) << c.what;
        for (int slot = 0; slot < 6; ++slot)
            EXPECT_EQ(ReadSlot(slot), c.files[slot]) << c.what << ": slot " << slot << " was written";

        Eval("SaveGame()");
        EXPECT_EQ(data.m_saveSlot, c.written) << c.what;
        EXPECT_EQ(ProfileIn(c.written), c.profile) << c.what;
        for (int slot = 0; slot < 6; ++slot) {
            if (slot != c.written) {
                EXPECT_EQ(ReadSlot(slot), c.files[slot]) << c.what << ": slot " << slot;
            }
        }
    }
}

TEST_F(SaveSlotTest, LoadingAnotherProfileResetsTheCareerFirst)
{
    WriteSlot(3, SlotBytes("alpha", "bob", Date(2024, 1, 1), 5, 40.0f, 0));
    data.m_profileName = "alpha";
    data.m_currentLevel = 7;
    Eval("LoadGame('save3.sav')");
    EXPECT_EQ(data.m_currentLevel, 7);
    EXPECT_EQ(data.m_saveSlot, 3);

    data.m_profileName = "zed";
    data.m_levelResults[5] = {30.0f, 0};
    Eval("LoadGame('save3.sav')");
    EXPECT_EQ(data.m_currentLevel, 1);
    EXPECT_EQ(data.m_profileName, "alpha");
    EXPECT_EQ(data.m_levelResults[0].bestTime, 40.0f);
    EXPECT_EQ(data.m_levelResults[5].medal, 4);
}

TEST_F(SaveSlotTest, UnreadableOrOutsideNamesChangeNothing)
{
    WriteSlot(1, "");
    WriteSlot(2, SlotBytes("alpha", "bob", Date(2024, 1, 1), 5).substr(0, 100));
    folder.Write("config.cfg", "keep me");
    folder.Write("DATA/other.sav", SlotBytes("outside", "x", Date(2024, 1, 1), 5));
    data.m_profileName = "zed";
    data.m_currentLevel = 4;
    for (const char* name : {"save1.sav", "save2.sav", "save5.sav", "../other.sav", "..\\\\other.sav", "", ".."}) {
        Eval(std::string("LoadGame('") + name + "')");
        EXPECT_EQ(data.m_profileName, "zed") << name;
        EXPECT_EQ(data.m_currentLevel, 4) << name;
    }
    Eval("DeleteSave('../../config.cfg') DeleteSave('..\\\\..\\\\config.cfg')");
    EXPECT_EQ(folder.Read("config.cfg"), "keep me");
}

TEST_F(SaveSlotTest, SlotNumberComesOnlyFromASlotFileName)
{
    struct Case {
        const char* name;
        int32_t slot;
    } const cases[] = {
        {"save4.sav", 4},   {"SAVE5.SAV", 5},     {"Save0.Sav", 0},  {"save7.sav", -1},  {"save6.sav", -1},
        {"saved.sav", -1},  {"mine.sav", -1},     {"save1.bak", -1}, {"save01.sav", -1}, {"save1", -1},
        {"save1.sav~", -1}, {"save1.sav.bak", -1}, {"save.sav", -1}, {"save-1.sav", -1},
    };
    for (const Case& c : cases) {
        folder.Write(std::string("DATA/Saves/") + c.name, SlotBytes("p", "x", Date(2024, 1, 1), 1));
        data.m_saveSlot = 2;
        Eval(std::string("LoadGame('") + c.name + "')");
        EXPECT_EQ(data.m_profileName, "p") << c.name << " loads";
        EXPECT_EQ(data.m_saveSlot, c.slot) << c.name;
    }
}

// A profile read from a file that is not a slot's own (a copy kept beside the slots, say) has no
// slot: its save takes a free slot, or asks first as a new profile's does, and never writes over
// the slot whose number its name starts with.
TEST_F(SaveSlotTest, AProfileFromAnotherFileReplacesNoSlotUnasked)
{
    const std::string p1 = SlotBytes("p1", "x", Date(2024, 2, 1), 1);
    for (const char* name : {"save1.bak", "save01.sav", "save1"}) {
        WriteSlot(0, SlotBytes("p0", "x", Date(2024, 1, 1), 1));
        WriteSlot(1, p1);
        WriteSlot(2, "");
        folder.Write(std::string("DATA/Saves/") + name, SlotBytes("kept", "x", Date(2023, 1, 1), 3));
        Eval(std::string("LoadGame('") + name + "')");
        EXPECT_EQ(Eval("return GetSaveToReplace()"), std::vector<std::string>{}) << name;
        Eval("SaveGame()");
        EXPECT_EQ(ReadSlot(1), p1) << name;
        EXPECT_EQ(ProfileIn(2), "kept") << name;
    }

    // With every slot held, the menus learn whose profile the save would replace.
    for (int slot = 2; slot < 6; ++slot)
        WriteSlot(slot, SlotBytes("p" + std::to_string(slot), "x", Date(2024, 3, 1), 1));
    Eval("LoadGame('save1.bak')");
    EXPECT_EQ(Eval("return GetSaveToReplace()"), (std::vector<std::string>{"0", "'p0'", "false"}));
    Eval("SaveGame()");
    EXPECT_EQ(ReadSlot(1), p1);
    EXPECT_EQ(ProfileIn(0), "kept");
}

// Two names are one profile's when a player reads them as one off the slot list: whatever the
// case of their letters (the code page's accented ones too) and the blanks (spaces, tabs, no-break
// spaces) around and between their words.
TEST_F(SaveSlotTest, ANameNamesTheSlotThatHoldsItAsAPlayerReadsIt)
{
    struct Case {
        std::string stored;
        std::string typed;
        bool same;
    } const cases[] = {
        {"BOB", "bob", true},
        {"Bob", "  BOB ", true},
        {"ANN  LEE", "ann lee", true},
        {"REN\xc9", "ren\xe9", true},
        {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff", true},
        // A tab and a no-break space are blanks as a space is.
        {"BOB", "BOB\xa0", true},
        {"\xa0" "BOB\t", "bob", true},
        {"ANN LEE", "ANN\tLEE", true},
        {"ANN\xa0\xa0LEE", " ann \t\xa0lee ", true},
        {"\t", "\xa0", false},
        {"BOB", "BOBBY", false},
        {"BO B", "BOB", false},
        {"B\xd6" "B", "BOB", false},
        {"\xdf", "\xff", false},
        {"   ", " ", false},
    };
    for (const Case& c : cases) {
        WriteSlot(0, SlotBytes("ANN", "x", Date(2024, 1, 1), 1));
        WriteSlot(1, SlotBytes(c.stored, "x", Date(2024, 1, 1), 1));
        WriteSlot(2, "");
        data.m_profileName = c.typed;
        data.m_saveSlot = -1;
        const std::vector<std::string> answer = Eval("return GetSaveToReplace()");
        EXPECT_EQ(answer.empty() ? "" : answer.front() + " " + answer.back(), c.same ? "1 true" : "")
            << c.stored << " / " << c.typed;
        Eval("SaveGame()");
        EXPECT_EQ(data.m_saveSlot, c.same ? 1 : 2) << c.stored << " / " << c.typed;
    }
}

// A profile is kept under its name as it is compared, so the lists show what the player is asked
// about: no blanks at either end and one space between words. A slot saved with its blanks is
// listed, named in the question, loaded and saved again without them.
TEST_F(SaveSlotTest, ANameIsSavedAndListedWithoutItsBlanks)
{
    struct Case {
        std::string typed;
        std::string kept;
    } const cases[] = {
        {"  BRAVO  ONE ", "BRAVO ONE"},
        {"\tBOB\xa0", "BOB"},
        {"ANN\xa0\t LEE", "ANN LEE"},
        {"Ren\xe9", "Ren\xe9"},
    };
    for (const Case& c : cases) {
        WriteSlot(0, "");
        data.m_saveSlot = -1;
        Eval("SetProfileName('" + c.typed + "') SaveGame()");
        EXPECT_EQ(Eval1("return GetProfileName()"), "'" + c.kept + "'") << c.typed;
        EXPECT_EQ(ProfileIn(0), c.kept) << c.typed;
        EXPECT_EQ(Eval1("local _, names = GetSaves() return names[1]"), "'" + c.kept + "'") << c.typed;
    }

    WriteSlot(0, SlotBytes("  CAT\xa0 LEE ", "x", Date(2024, 1, 1), 2));
    EXPECT_EQ(Eval1("local _, names = GetSaves() return names[1]"), "'CAT LEE'");
    data.m_profileName = "cat lee";
    data.m_saveSlot = -1;
    EXPECT_EQ(Eval("return GetSaveToReplace()"), (std::vector<std::string>{"0", "'CAT LEE'", "true"}));
    Eval("LoadGame('save0.sav')");
    EXPECT_EQ(data.m_profileName, "CAT LEE");
    EXPECT_EQ(data.m_racesPassed, 2);
    Eval("SaveGame()");
    EXPECT_EQ(ProfileIn(0), "CAT LEE");
}

// When each slot was saved, as GetSaves gives it so that Continue finds the slot saved last
// without reading a file of its own: later in each field that counts, the milliseconds too, and
// -1 where no time reads.
TEST_F(SaveSlotTest, SavesTellWhenEachSlotWasSaved)
{
    struct Case {
        const char* what;
        SPSaveTime earlier;
        SPSaveTime later;
    } const cases[] = {
        {"a millisecond", {2026, 3, 0, 1, 12, 0, 0, 5}, {2026, 3, 0, 1, 12, 0, 0, 6}},
        {"a later month's earlier day", {2026, 1, 0, 25, 12, 0, 0, 0}, {2026, 2, 0, 10, 12, 0, 0, 0}},
        {"the new year", {2025, 12, 0, 31, 23, 59, 59, 999}, {2026, 1, 0, 1, 0, 0, 0, 0}},
        {"a leap second", {2026, 6, 0, 30, 23, 59, 59, 999}, {2026, 6, 0, 30, 23, 59, 60, 0}},
        {"after a leap second", {2026, 6, 0, 30, 23, 59, 60, 999}, {2026, 7, 0, 1, 0, 0, 0, 0}},
        {"the day of the week does not count", {2026, 3, 6, 1, 12, 0, 0, 0}, {2026, 3, 0, 1, 12, 0, 0, 1}},
        {"the last year a slot holds", {65535, 12, 0, 31, 23, 59, 59, 998}, {65535, 12, 0, 31, 23, 59, 59, 999}},
    };
    for (const Case& c : cases) {
        WriteSlot(0, SlotBytes("EARLY", "x", c.earlier, 1));
        WriteSlot(1, SlotBytes("LATE", "x", c.later, 1));
        EXPECT_EQ(Eval1("local _, _, _, at = GetSaves() return at[1] > 0 and at[1] < at[2]"), "true") << c.what;
    }

    const std::string whole = SlotBytes("CUT", "x", Date(2024, 1, 1), 1);
    WriteSlot(0, "");
    WriteSlot(1, whole.substr(0, 12));               // cut inside the player name
    WriteSlot(2, whole.substr(0, whole.size() - 3)); // damaged after its time
    EXPECT_EQ(Eval("local _, _, _, at = GetSaves() return at[1], at[2], at[3] > 0, at[4], at[5], at[6]"),
              (std::vector<std::string>{"-1", "-1", "true", "-1", "-1", "-1"}))
        << "free, no time, a damaged slot's time that still reads, missing";
}

// A slot file is found whatever the letter case of its name, by every reader alike: the lists and
// when it was saved, the question of the oldest slot, loading and saving. The file spelled
// "SAVE2.SAV" is slot 2 while "save2.sav" is missing, and saving writes it, not a second file.
TEST_F(SaveSlotTest, EveryReaderOfASlotFindsTheOneFileWhateverItsCase)
{
    for (const int slot : {0, 1, 3, 4, 5})
        WriteSlot(slot, SlotBytes("p" + std::to_string(slot), "x", Date(2026, 3, static_cast<uint16_t>(slot + 1)), 1));
    folder.Write("DATA/Saves/SAVE2.SAV", SlotBytes("CAT", "x", Date(2026, 2, 1), 4));
    const std::string oldest = "local _, names, why, at = GetSaves() local least = 1 "
                               "for i = 2, 6 do if at[i] < at[least] then least = i end end "
                               "return names[3], why[3], least - 1";
    EXPECT_EQ(Eval(oldest), (std::vector<std::string>{"'CAT'", "''", "2"}));
    data.m_profileName = "NEW";
    EXPECT_EQ(Eval("return GetSaveToReplace()"), (std::vector<std::string>{"2", "'CAT'", "false"}));

    Eval("LoadGame('save2.sav')");
    EXPECT_EQ(data.m_profileName, "CAT");
    EXPECT_EQ(data.m_saveSlot, 2);
    EXPECT_EQ(data.m_racesPassed, 4);
    data.m_racesPassed = 5;
    Eval("SaveGame()");
    EXPECT_FALSE(folder.Exists("DATA/Saves/save2.sav"));
    const std::string saved = folder.Read("DATA/Saves/SAVE2.SAV");
    const auto stored = SPSaveSlot::Read(reinterpret_cast<const uint8_t*>(saved.data()), saved.size());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->racesPassed, 5);
    const std::string latest = "local _, _, _, at = GetSaves() local most = 1 "
                               "for i = 2, 6 do if at[i] > at[most] then most = i end end return most - 1";
    EXPECT_EQ(Eval1(latest), "2") << "saved last now";
}

TEST_F(SaveSlotTest, NewPlayerWritesSlotZeroWithoutTakingIt)
{
    data.m_saveSlot = 4;
    Eval("NewPlayer('bob')");
    EXPECT_EQ(data.m_playerName, "bob");
    EXPECT_EQ(data.m_saveSlot, 4);
    EXPECT_EQ(ReadSlot(0).size(), 151u + 1u + GarageBytes(0.0f, kEmptyNames, 0, "").size());
}

TEST_F(SaveSlotTest, ProfileNameChangeResetsTheCareer)
{
    data.m_profileName = "alpha";
    data.m_playerName = "bob";
    data.m_racesPassed = 3;
    data.m_saveSlot = 2;
    data.m_currentLevel = 5;
    data.m_levelResults[1] = {10.0f, 0};
    Eval("SetProfileName('alpha')");
    EXPECT_EQ(data.m_saveSlot, 2);
    EXPECT_EQ(data.m_currentLevel, 5);
    Eval("SetProfileName('beta')");
    EXPECT_EQ(data.m_saveSlot, -1);
    EXPECT_EQ(data.m_currentLevel, 1);
    EXPECT_EQ(data.m_levelResults[1].medal, 4);
    EXPECT_EQ(data.m_playerName, "bob");
    EXPECT_EQ(data.m_racesPassed, 3);
    EXPECT_EQ(Eval1("return GetProfileName()"), "'beta'");
}

TEST_F(SaveSlotTest, LevelResultKeepsTheBetterMedalThenTheFasterTime)
{
    struct Case {
        SPLevelResult stored;
        SPLevelResult expected;
    } const cases[] = {
        {{90.0f, 1}, {90.0f, 1}},
        {{100.0f, 1}, {95.5f, 1}},
        {{80.0f, 2}, {95.5f, 1}},
        {{95.5f, 1}, {95.5f, 1}},
        {{50.0f, 0}, {50.0f, 0}},
    };
    for (const Case& c : cases) {
        data.m_levelResults[3] = c.stored;
        Eval("SetLevelMedalTime(3, 95.5, 1)");
        EXPECT_EQ(data.m_levelResults[3].bestTime, c.expected.bestTime) << c.stored.bestTime;
        EXPECT_EQ(data.m_levelResults[3].medal, c.expected.medal) << c.stored.bestTime;
    }
    EXPECT_EQ(Eval("return GetLevelMedalTime(3)"), (std::vector<std::string>{"50", "0"}));
    // Level numbers outside the fifteen results are ignored rather than written past them.
    Eval("SetLevelMedalTime(15, 1, 0) SetLevelMedalTime(-1, 1, 0)");
    EXPECT_EQ(Eval("return GetLevelMedalTime(15)"), (std::vector<std::string>{"0", "4"}));
}

TEST_F(SaveSlotTest, MedalsCountOnlyCompletedLevelsOfKindZeroOrOne)
{
    data.m_levelResults[0] = {10.0f, 0};
    data.m_levelResults[1] = {10.0f, 0};
    data.m_levelResults[2] = {0.0f, 0};
    data.m_levelResults[3] = {10.0f, 1};
    data.m_levelResults[4] = {10.0f, 2};
    EXPECT_EQ(Eval1("return GetMedalsCount(0)"), "2");
    EXPECT_EQ(Eval1("return GetMedalsCount(1)"), "1");
    EXPECT_EQ(Eval1("return GetMedalsCount(2)"), "0");
}

TEST_F(SaveSlotTest, MissionAndRaceNamesShareTheCurrentMission)
{
    Eval("SetCurrentRace(6.8)");
    EXPECT_EQ(Eval1("return GetCurrentMission()"), "6");
    Eval("SetCurrentMission(3)");
    EXPECT_EQ(Eval1("return GetCurrentRace()"), "3");
}
