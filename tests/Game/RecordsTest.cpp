/*
 * Checks the best-times tables of the game data: six tables of seven entries each, filled with
 * placeholders, offered new times through CheckPlayerRecords with a table number from 1 to 6,
 * written scrambled to Data/scores.dat by SaveScore and read back by LoadScore. Each test works on
 * its own CPGameData and a temporary data folder. Saved bytes are compared, after Unscrambled,
 * with entries built from the Int helper. An entry on file is its zero-based table index, the
 * name's length, the name's bytes and then minutes, seconds and hundredths.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Core/PackArchive.h"
#include "Fixtures/Bytes.h"
#include "Fixtures/TempDir.h"
#include "Game/PGameData.h"

namespace {

// Builds a record entry from a name and a time in minutes, seconds and hundredths, in field order.
SPRecordEntry Entry(const std::string& name, int32_t m, int32_t s, int32_t h)
{
    return SPRecordEntry{name, m, s, h};
}

// Lists a table's names in order, the shortest way to compare a table's ranking.
std::vector<std::string> Names(const std::vector<SPRecordEntry>& table)
{
    std::vector<std::string> names;
    for (const SPRecordEntry& e : table)
        names.push_back(e.name);
    return names;
}

// Each test gets a fresh temporary folder and game data, so tables and files do not carry over
// from one test to the next.
class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override { MountArchives(); }
    TempDataFolder folder;
    CPGameData data;
};

} // namespace

TEST_F(RecordsTest, StartsWithSevenPlaceholdersInSixTables)
{
    ASSERT_EQ(data.m_records.size(), 6u);
    for (const auto& table : data.m_records) {
        ASSERT_EQ(table.size(), 7u);
        for (const SPRecordEntry& e : table) {
            EXPECT_EQ(e.name, "");
            EXPECT_EQ(e.minutes, 999);
            EXPECT_EQ(e.seconds, 0);
            EXPECT_EQ(e.hundredths, 0);
        }
    }
}

TEST_F(RecordsTest, OffersAgainstPlaceholders)
{
    struct Case {
        SPRecordEntry entry;
        bool entered;
    };
    // The placeholders are 999:00.00, so only a strictly quicker time enters; table number 2 is
    // the second table, index 1.
    const Case cases[] = {
        {Entry("fast", 998, 59, 99), true},
        {Entry("tie", 999, 0, 0), false}, // equal to the seventh entry
        {Entry("slow", 999, 0, 1), false},
    };
    for (const Case& c : cases) {
        CPGameData fresh;
        EXPECT_EQ(fresh.CheckPlayerRecords(2, c.entry), c.entered) << c.entry.name;
        const auto& table = fresh.m_records[1];
        ASSERT_EQ(table.size(), 7u);
        EXPECT_EQ(table[0].name, c.entered ? c.entry.name : "") << c.entry.name;
    }
}

TEST_F(RecordsTest, KeepsSevenBestInOrderWithTiesBehind)
{
    auto& table = data.m_records[0];
    // The table is set unsorted; the names expected after the first offer show that the whole
    // table comes out sorted by time, with a at 1:00.00 first.
    table = {Entry("c", 1, 30, 0), Entry("a", 1, 0, 0), Entry("b", 1, 10, 0), Entry("d", 2, 0, 0),
             Entry("e", 2, 0, 0), Entry("f", 3, 0, 0), Entry("g", 4, 0, 0)};
    // At 2:00.00 the entry ties d and e and lands behind them, pushing g out; 3:00.00 then only
    // ties f, the seventh, and is refused.
    EXPECT_TRUE(data.CheckPlayerRecords(1, Entry("tie", 2, 0, 0)));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a", "b", "c", "d", "e", "tie", "f"}));
    EXPECT_FALSE(data.CheckPlayerRecords(1, Entry("late", 3, 0, 0)));
    EXPECT_TRUE(data.CheckPlayerRecords(1, Entry("top", 0, 59, 99)));
    EXPECT_EQ(Names(table), (std::vector<std::string>{"top", "a", "b", "c", "d", "e", "tie"}));
}

TEST_F(RecordsTest, ShortTableAppendsAndBadTableNumbersAreRefused)
{
    // An emptied table takes even the slowest time, 999:59.99, as a single appended entry, while
    // table numbers outside 1 to 6 are refused.
    data.m_records[5].clear();
    EXPECT_TRUE(data.CheckPlayerRecords(6, Entry("slow", 999, 59, 99)));
    EXPECT_EQ(Names(data.m_records[5]), (std::vector<std::string>{"slow"}));
    for (int32_t table : {0, 7, -1})
        EXPECT_FALSE(data.CheckPlayerRecords(table, Entry("x", 0, 0, 1))) << table;
}

TEST_F(RecordsTest, UntouchedTablesSaveAs840Bytes)
{
    // Writing any file under Data makes the folder that SaveScore needs, as
    // SaveWithoutDataFolderWritesNothing shows.
    folder.Write("Data/strings.txt", "");
    data.SaveScore();
    const std::string plain = Unscrambled(folder.Read("Data/scores.dat"));
    std::string expected;
    for (int32_t t = 0; t < 6; ++t)
        for (int i = 0; i < 7; ++i)
            expected += Int(t) + Int(0) + Int(999) + Int(0) + Int(0);
    // Each of the 42 entries is five 4-byte numbers with no name bytes: 6 × 7 × 20 = 840.
    EXPECT_EQ(plain.size(), 840u);
    EXPECT_EQ(plain, expected);
}

TEST_F(RecordsTest, SavedRecordsHoldNamesTableByTable)
{
    for (auto& table : data.m_records)
        table.clear();
    data.m_records[2] = {Entry("Ann", 1, 2, 3)};
    // An empty name writes a length of 0 and no bytes, a negative minute count is written as it
    // stands, and the emptied tables write nothing.
    data.m_records[5] = {Entry("", 4, 5, 6), Entry("Bo", -1, 0, 7)};
    folder.Write("Data/scores.dat", std::string(2000, 'x')); // an older, longer file is replaced
    data.SaveScore();
    const std::string expected = Int(2) + Int(3) + "Ann" + Int(1) + Int(2) + Int(3) +
                                 Int(5) + Int(0) + Int(4) + Int(5) + Int(6) +
                                 Int(5) + Int(2) + "Bo" + Int(-1) + Int(0) + Int(7);
    const std::string stored = folder.Read("Data/scores.dat");
    EXPECT_NE(stored, expected); // stored scrambled
    EXPECT_EQ(Unscrambled(stored), expected);
}

TEST_F(RecordsTest, SaveWithoutDataFolderWritesNothing)
{
    data.SaveScore(); // no Data folder yet
    // With Data as a plain file, the save neither replaces it nor writes into it.
    folder.Write("Data", "a file where the folder should be");
    data.SaveScore();
    EXPECT_EQ(folder.Read("Data"), "a file where the folder should be");
}

// The records are read back at start-up, so a player's best times outlive the run.
TEST_F(RecordsTest, SavedTablesReadBackAtTheNextStart)
{
    folder.Write("Data/strings.txt", "");
    // Table 4 (index 3) gets Cy at 0:59.99 ahead of Bo at 1:02.03, and both go ahead of the five
    // placeholders left.
    EXPECT_TRUE(data.CheckPlayerRecords(1, Entry("ACE", 0, 9, 87)));
    EXPECT_TRUE(data.CheckPlayerRecords(4, Entry("Bo", 1, 2, 3)));
    EXPECT_TRUE(data.CheckPlayerRecords(4, Entry("Cy", 0, 59, 99)));
    data.SaveScore();

    CPGameData next;
    testing::internal::CaptureStderr();
    next.LoadScore();
    // A sound file loads without any message on stderr.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (size_t t = 0; t < data.m_records.size(); ++t) {
        ASSERT_EQ(next.m_records[t].size(), 7u) << t;
        for (size_t i = 0; i < 7; ++i) {
            const SPRecordEntry& want = data.m_records[t][i];
            const SPRecordEntry& got = next.m_records[t][i];
            EXPECT_EQ(std::tie(got.name, got.minutes, got.seconds, got.hundredths),
                      std::tie(want.name, want.minutes, want.seconds, want.hundredths))
                << "table " << t << " row " << i;
        }
    }
    EXPECT_EQ(Names(next.m_records[3]), (std::vector<std::string>{"Cy", "Bo", "", "", "", "", ""}));
}

// A missing file is a first run; a damaged one is reported, and neither changes the placeholders
// nor reads past its bytes.
TEST_F(RecordsTest, MissingOrDamagedScoresKeepThePlaceholders)
{
    std::string whole;
    for (int32_t t = 0; t < 6; ++t)
        for (int i = 0; i < 7; ++i)
            whole += Int(t) + Int(3) + "ACE" + Int(0) + Int(9) + Int(87);
    // Each entry here is 23 bytes, five 4-byte numbers and the three bytes of ACE, so the whole
    // file is 42 × 23 = 966 bytes.
    const size_t entry = whole.size() / 42;
    std::string swapped = whole;
    swapped.replace(0, 4, Int(1)); // the first entry names the second table
    std::string lying = whole;
    // Bytes 4 to 7 are the first entry's name length, here claiming far more bytes than the file
    // holds.
    lying.replace(4, 4, Int(0x7fffffff));
    std::string sixty = whole;
    // Offset 15 skips the table index, the name length, ACE and the minutes.
    sixty.replace(15, 4, Int(60)); // the first entry's seconds
    struct Case {
        const char* what;
        std::optional<std::string> plain; // nullopt: no file
        bool reported;
    } const cases[] = {
        {"missing", std::nullopt, false},
        {"empty", std::string(), true},
        {"cut inside an entry", whole.substr(0, whole.size() - 1), true},
        {"cut between two entries", whole.substr(0, whole.size() - entry), true},
        {"a byte more", whole + "x", true},
        {"entry of another table", swapped, true},
        {"name length past the end", lying, true},
        {"sixty seconds", sixty, true},
    };
    for (const Case& c : cases) {
        if (c.plain)
            folder.Write("Data/scores.dat", Scrambled(*c.plain));
        else
            std::filesystem::remove(folder.Path() / "Data/scores.dat");
        CPGameData fresh;
        testing::internal::CaptureStderr();
        fresh.LoadScore();
        const std::string said = testing::internal::GetCapturedStderr();
        // Only damage is reported, with the file's name, while a missing file loads silently. In
        // every case all tables keep seven placeholder names, so nothing partly read survives.
        EXPECT_EQ(said.find("scores.dat") != std::string::npos, c.reported) << c.what << ": " << said;
        for (const auto& table : fresh.m_records)
            EXPECT_EQ(Names(table), std::vector<std::string>(7)) << c.what;
    }
    // The whole file, for contrast, loads.
    folder.Write("Data/scores.dat", Scrambled(whole));
    data.LoadScore();
    EXPECT_EQ(Names(data.m_records[5]), std::vector<std::string>(7, "ACE"));
}
