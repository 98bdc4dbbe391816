/*
 * Drives the record and score script functions through the fixture's game data and checks what Lua
 * reads back as strings. CheckPlayerRecords files the profile's best counted round as a row of a
 * record table, and GetRecords lists that table. SaveScore writes the tables to a file that is
 * read back through Unscrambled. Each test sets data fields directly before calling Eval or Eval1.
 */
#include "Fixtures/Bytes.h"
#include "GameApiFixture.h"

namespace {

class RecordFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    // The count need not match the number of times; the cases show that 0 counts like 1 and a
    // count past the times uses them all.
    void SetRounds(std::vector<float> times, int32_t count)
    {
        data.m_roundTimes.times = std::move(times);
        data.m_numberOfRounds = count;
    }
};

// The Lua text of a fresh table: seven pairs of an empty name and an empty time. Tables 0 and 7
// list nothing.
const std::string kSevenEmpty = "{{'',''},{'',''},{'',''},{'',''},{'',''},{'',''},{'',''}}";

} // namespace

TEST_F(RecordFunctionsTest, FreshTableListsSevenEmptyPairs)
{
    EXPECT_EQ(Eval1("return GetRecords(1)"), kSevenEmpty);
    EXPECT_EQ(Eval1("return GetRecords(0)"), "{}");
    EXPECT_EQ(Eval1("return GetRecords(7)"), "{}");
}

TEST_F(RecordFunctionsTest, BestRoundBecomesTheCandidateRow)
{
    // Times read as minutes, seconds and hundredths, cut rather than rounded: 83.456 gives
    // 01:23:45, and 59.999 gives 00:59:99, not 01:00:00.
    struct Case {
        std::vector<float> times;
        int32_t rounds;
        const char* row;
    } const cases[] = {
        {{83.456f}, 1, "'01:23:45'"},
        {{59.999f}, 1, "'00:59:99'"},
        {{70.0f, 65.0f, 80.0f}, 3, "'01:05:00'"},
        {{70.0f, 65.0f, 80.0f}, 1, "'01:10:00'"},
        {{70.0f, 65.0f, 80.0f}, 0, "'01:10:00'"},
        {{70.0f, 65.0f}, 9, "'01:05:00'"},
        {{600.5f}, 1, "'10:00:50'"},
    };
    for (const Case& c : cases) {
        // Empties table 1 so each case's row is first again.
        data.m_records[0] = std::vector<SPRecordEntry>(CPGameData::RECORD_ENTRIES);
        data.m_profileName = "ann";
        SetRounds(c.times, c.rounds);
        EXPECT_EQ(Eval1("return CheckPlayerRecords(1)"), "true");
        EXPECT_EQ(Eval1("return GetRecords(1)[1][2]"), c.row) << c.row;
        EXPECT_EQ(Eval1("return GetRecords(1)[1][1]"), "'ann'");
        EXPECT_EQ(Eval1("return #GetRecords(1)"), "7") << "the table keeps its size";
    }
}

TEST_F(RecordFunctionsTest, EqualTimeGoesAfterAndSlowTimeStaysOut)
{
    data.m_profileName = "first";
    SetRounds({65.0f}, 1);
    EXPECT_EQ(Eval1("return CheckPlayerRecords(2)"), "true");
    data.m_profileName = "second";
    // An equal time ranks below the one already listed.
    EXPECT_EQ(Eval1("return CheckPlayerRecords(2)"), "true");
    EXPECT_EQ(Eval1("local r = GetRecords(2) return r[1][1] .. r[2][1]"), "'firstsecond'");

    // 999 minutes stays out of table 3.
    SetRounds({999.0f * 60.0f}, 1);
    EXPECT_EQ(Eval1("return CheckPlayerRecords(3)"), "false");
    EXPECT_EQ(Eval1("return GetRecords(3)"), kSevenEmpty);
    EXPECT_EQ(Eval1("return CheckPlayerRecords(9)"), "false");
}

TEST_F(RecordFunctionsTest, ScoreLinesKeepNothing)
{
    data.m_kills = 12;
    EXPECT_EQ(Eval1("return GetScore()"), "12");
    EXPECT_EQ(Eval("SetScoreLine('x', 1, 2) return IsInTable(1), GetScoreLine(1)"),
              (std::vector<std::string>{"false", "''", "0"}));
    EXPECT_EQ(Eval1("return AddScore(5)"), "nil");
}

TEST_F(RecordFunctionsTest, SaveScoreWritesTheScrambledTables)
{
    data.m_records[0][0] = {"ab", 1, 2, 3};
    Eval("SaveScore()");
    const std::string plain = Unscrambled(folder.Read("Data/scores.dat"));
    // The name "ab" follows its length, 2, and precedes its three numbers.
    const std::string firstRow = Int(0) + Int(2) + "ab" + Int(1) + Int(2) + Int(3);
    EXPECT_EQ(plain.substr(0, firstRow.size()), firstRow);
}
