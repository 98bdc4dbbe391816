#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Game/PGameData.h"

// "Data\scores.dat" before scrambling: for each records table in order, each of its entries as
// the table's index, the name (a 32-bit length and its bytes) and minutes, seconds and hundredths,
// all little-endian; no header and no count.
namespace ScoresFile {

using Tables = std::vector<std::vector<SPRecordEntry>>;

std::vector<uint8_t> Write(const Tables& tables);

// The tables an image holds: six of seven entries each, as the game writes them. False, with
// tables untouched and a message naming the byte offset, for anything else: a cut entry or table,
// an entry of another table than the one due, a time outside its fields' ranges, bytes after the
// last table.
bool Read(const uint8_t* data, size_t size, Tables& tables, std::string& error);

} // namespace ScoresFile
