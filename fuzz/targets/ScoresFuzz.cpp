// The records file: whatever reads must come back the same once written, and the game's start-up
// read of a damaged file keeps the placeholder tables.
#include <vector>

#include "Core/PackArchive.h"
#include "FuzzTarget.h"
#include "Game/PGameData.h"
#include "Game/PScoresFile.h"

const FuzzLimits kFuzzLimits{};

void FuzzSetUp() {}

namespace {

bool SameTables(const ScoresFile::Tables& a, const ScoresFile::Tables& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t t = 0; t < a.size(); ++t) {
        if (a[t].size() != b[t].size())
            return false;
        for (size_t i = 0; i < a[t].size(); ++i) {
            const SPRecordEntry& x = a[t][i];
            const SPRecordEntry& y = b[t][i];
            if (x.name != y.name || x.minutes != y.minutes || x.seconds != y.seconds || x.hundredths != y.hundredths)
                return false;
        }
    }
    return true;
}

} // namespace

void FuzzOne(const uint8_t* data, size_t size)
{
    ScoresFile::Tables tables;
    std::string error;
    const bool read = ScoresFile::Read(data, size, tables, error);
    if (!read && error.empty())
        Fuzz::Fail("a refused file without a message");

    // What the game makes of the same bytes as its scrambled file at start-up.
    std::vector<uint8_t> stored(data, data + size);
    ScrambleBuffer(stored);
    Fuzz::WriteFile("Data/scores.dat", stored.data(), stored.size());
    CPGameData game;
    game.LoadScore();
    if (!read) {
        if (!SameTables(game.m_records, CPGameData().m_records))
            Fuzz::Fail("a damaged file changed the placeholder tables");
        return;
    }
    if (!SameTables(game.m_records, tables))
        Fuzz::Fail("the game did not load the tables the file holds");
    for (const auto& table : tables)
        if (table.size() > CPGameData::RECORD_ENTRIES)
            Fuzz::Fail("a table longer than seven entries");
    const std::vector<uint8_t> written = ScoresFile::Write(tables);
    ScoresFile::Tables again;
    if (!ScoresFile::Read(written.data(), written.size(), again, error) || !SameTables(again, tables))
        Fuzz::Fail("tables that were read do not read back the same once written");
}
