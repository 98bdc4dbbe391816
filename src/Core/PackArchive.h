#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Numbered pack archives "game<N>.dat" in the data folder: a scrambled directory of folders and
// files followed by the files' contents, each scrambled on its own. Layout (little-endian):
//   u32 magic 0xaf1627c4, u32 D, D bytes of directory, then the data area.
// A directory entry is u32 name length, the name, i32 offset (negative: a folder), u32 size,
// u32 child count, then a folder's children depth first. File offsets count from the data area.

constexpr uint32_t kPackMagic = 0xaf1627c4u;
constexpr int kScrambleTableSize = 1933;
// Longest path, deepest folder nesting an archive may hold; anything beyond marks it corrupt.
constexpr size_t kMaxPackPathLength = 260;
constexpr int kMaxPackDepth = 64;

struct SPPackEntry {
    uint32_t offset = 0; // absolute position of the file's first byte in the archive file
    uint32_t size = 0;
};

struct SPPackArchive {
    std::unordered_map<std::string, SPPackEntry> entries; // key: lower-cased path, '\' separated
    int32_t number = 0;
    std::string path; // "Data\" + file name; opened anew for every read
};

// Indexes every archive of the data folder, sorted by number (equal numbers keep name order).
// An archive that cannot be opened, has a wrong magic or is corrupt in any field stays in the
// list empty, and the result is E_FAIL; the others mount normally. Replaces any earlier list.
int32_t MountArchives();
const std::vector<SPPackArchive>& MountedArchives();

// Reads the archived copy of a game path from the lowest-numbered archive that holds it and
// opens. 0, or E_FAIL when no archive delivers it or the read comes short (data keeps the bytes
// that were read).
int32_t LoadFromArchives(const std::string& path, std::vector<uint8_t>& data);

// Adds (removes) the fixed scramble table, restarting at its first byte for every block.
void ScrambleBuffer(std::vector<uint8_t>& buffer);
void UnscrambleBuffer(std::vector<uint8_t>& buffer);
