#include "Game/PScoresFile.h"

#include <cstdio>

#include "Core/PByteReader.h"

namespace {

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

std::string At(size_t offset, const char* what)
{
    char text[96];
    std::snprintf(text, sizeof(text), "byte %zu: %s", offset, what);
    return text;
}

// Seconds and hundredths as a race time splits them; minutes from 0 up (999 marks an empty row).
bool IsRowTime(const SPRecordEntry& entry)
{
    return entry.minutes >= 0 && entry.seconds >= 0 && entry.seconds < 60 && entry.hundredths >= 0 &&
           entry.hundredths < 100;
}

// One entry at the reader's position, or a message.
bool ReadEntry(CPByteReader& reader, int32_t& table, SPRecordEntry& entry, std::string& error)
{
    const size_t start = reader.Position();
    if (!reader.I32(table) || !reader.String(entry.name) || !reader.I32(entry.minutes) ||
        !reader.I32(entry.seconds) || !reader.I32(entry.hundredths)) {
        error = At(start, "the entry is cut short");
        return false;
    }
    if (!IsRowTime(entry)) {
        error = At(start, "the entry's time is no race time");
        return false;
    }
    return true;
}

} // namespace

namespace ScoresFile {

std::vector<uint8_t> Write(const Tables& tables)
{
    std::vector<uint8_t> out;
    for (size_t t = 0; t < tables.size(); ++t) {
        for (const SPRecordEntry& entry : tables[t]) {
            PutInt(out, static_cast<int32_t>(t));
            PutInt(out, static_cast<int32_t>(entry.name.size()));
            out.insert(out.end(), entry.name.begin(), entry.name.end());
            PutInt(out, entry.minutes);
            PutInt(out, entry.seconds);
            PutInt(out, entry.hundredths);
        }
    }
    return out;
}

bool Read(const uint8_t* data, size_t size, Tables& tables, std::string& error)
{
    CPByteReader reader(data, size);
    // The game keeps seven entries in each of the six tables and writes them all, so a file cut
    // between two entries is as damaged as one cut inside an entry.
    Tables read(CPGameData::RECORD_TABLES);
    for (int32_t expected = 0; expected < CPGameData::RECORD_TABLES; ++expected) {
        for (int i = 0; i < CPGameData::RECORD_ENTRIES; ++i) {
            const size_t start = reader.Position();
            int32_t table = 0;
            SPRecordEntry entry;
            if (!ReadEntry(reader, table, entry, error))
                return false;
            if (table != expected) {
                error = At(start, "the entry names another table than the one due");
                return false;
            }
            read[expected].push_back(std::move(entry));
        }
    }
    if (reader.Left() != 0) {
        error = At(reader.Position(), "more follows the last table");
        return false;
    }
    tables = std::move(read);
    return true;
}

} // namespace ScoresFile
