#include "Core/PackArchive.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>

#include "Core/PByteReader.h"
#include "Core/PFile.h"
#include "Core/PFileFinder.h"
#include "Core/StringUtil.h"
#include "Platform/FileSystem.h"

namespace {

// The project's own scramble table: the high bytes of successive values of a 32-bit xorshift
// generator seeded with the bytes "DRVM". Archives and the records file depend on it, so it
// must never change.
constexpr std::array<uint8_t, kScrambleTableSize> MakeScrambleTable()
{
    std::array<uint8_t, kScrambleTableSize> table{};
    uint32_t x = 0x4452564du;
    for (uint8_t& b : table) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return table;
}

constexpr std::array<uint8_t, kScrambleTableSize> kScrambleTable = MakeScrambleTable();

// The smallest entry: name length, offset, size and child count with an empty name.
constexpr size_t kMinEntryBytes = 16;

std::vector<SPPackArchive> g_archives;

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

FilePtr OpenForReading(const std::string& gamePath)
{
    const auto host = Platform::FindFile(gamePath);
    return FilePtr(host ? std::fopen(host->c_str(), "rb") : nullptr, &std::fclose);
}

std::string ArchiveKey(std::string path)
{
    StrToLower(path);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

struct MountContext {
    CPByteReader& in;
    uint64_t dataStart;
    uint64_t fileSize;
    SPPackArchive& archive;
};

// Reads one entry and, for a folder, its children; false as soon as any field does not fit the
// directory, the file or the limits.
bool ReadArchiveDirectory(MountContext& ctx, const std::string& parent, int depth)
{
    uint32_t length = 0, offset = 0, size = 0, count = 0;
    std::string name;
    if (!ctx.in.U32(length) || !ctx.in.Text(length, name) || !ctx.in.U32(offset) ||
        !ctx.in.U32(size) || !ctx.in.U32(count))
        return false;
    std::string path = parent + name;
    if (path.size() > kMaxPackPathLength)
        return false;

    if (static_cast<int32_t>(offset) < 0) {
        if (depth >= kMaxPackDepth || count > ctx.in.Left() / kMinEntryBytes)
            return false;
        path += '\\';
        for (uint32_t i = 0; i < count; ++i)
            if (!ReadArchiveDirectory(ctx, path, depth + 1))
                return false;
        return true;
    }

    const uint64_t start = ctx.dataStart + offset;
    if (start > std::numeric_limits<uint32_t>::max() || start + size > ctx.fileSize)
        return false;
    ctx.archive.entries[ArchiveKey(path)] = {static_cast<uint32_t>(start), size};
    return true;
}

// Fills archive.entries from its file; E_FAIL (and no entries) when it cannot be opened, has a
// wrong magic or any field runs past the directory or the file.
int32_t ReadArchiveIndex(SPPackArchive& archive)
{
    const FilePtr file = OpenForReading(archive.path);
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0)
        return E_FAIL_RESULT;
    const off_t end = ftello(file.get());
    if (end < 0 || fseeko(file.get(), 0, SEEK_SET) != 0)
        return E_FAIL_RESULT;
    const uint64_t fileSize = static_cast<uint64_t>(end);

    uint8_t header[8];
    if (std::fread(header, 1, sizeof(header), file.get()) != sizeof(header))
        return E_FAIL_RESULT;
    CPByteReader fields(header, sizeof(header));
    uint32_t magic = 0, dirLength = 0;
    fields.U32(magic);
    fields.U32(dirLength);
    if (magic != kPackMagic)
        return E_FAIL_RESULT;
    if (fileSize < sizeof(header) || dirLength > fileSize - sizeof(header))
        return E_FAIL_RESULT;

    std::vector<uint8_t> directory(dirLength);
    if (std::fread(directory.data(), 1, dirLength, file.get()) != dirLength)
        return E_FAIL_RESULT;
    UnscrambleBuffer(directory);

    CPByteReader reader(directory.data(), directory.size());
    MountContext ctx{reader, dirLength + sizeof(header), fileSize, archive};
    if (!ReadArchiveDirectory(ctx, "", 0)) {
        archive.entries.clear();
        return E_FAIL_RESULT;
    }
    return 0;
}

// "game" + N + ".dat" in exactly these letters; N is the leading decimal number of the middle
// part (0 when it has none).
bool ArchiveNumber(const std::string& name, int32_t& number)
{
    if (name.size() < 7 || name.compare(0, 4, "game") != 0 || name.compare(name.size() - 3, 3, "dat") != 0)
        return false;
    const std::string middle = name.size() > 8 ? name.substr(4, name.size() - 8) : std::string();
    size_t i = 0;
    const bool negative = i < middle.size() && middle[i] == '-';
    if (i < middle.size() && (middle[i] == '-' || middle[i] == '+'))
        ++i;
    int64_t value = 0;
    for (; i < middle.size() && middle[i] >= '0' && middle[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (middle[i] - '0'), std::numeric_limits<int32_t>::max());
    number = static_cast<int32_t>(negative ? -value : value);
    return true;
}

// Archive reads pay for this loop on every byte: wider vector units are used where present.
// Not under the thread sanitizer: the clones' resolver runs while the program is being linked
// at load, before the sanitizer's runtime is set up, and its instrumented entry crashes there.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__)
#define DM_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define DM_WIDE_VECTORS
#endif
DM_WIDE_VECTORS void AddTable(std::vector<uint8_t>& buffer, bool subtract)
{
    // Block by block of the table's length, so the inner loop runs over plain arrays.
    for (size_t start = 0; start < buffer.size(); start += kScrambleTableSize) {
        const size_t n = std::min<size_t>(kScrambleTableSize, buffer.size() - start);
        uint8_t* p = buffer.data() + start;
        if (subtract)
            for (size_t i = 0; i < n; ++i)
                p[i] = static_cast<uint8_t>(p[i] - kScrambleTable[i]);
        else
            for (size_t i = 0; i < n; ++i)
                p[i] = static_cast<uint8_t>(p[i] + kScrambleTable[i]);
    }
}

} // namespace

int32_t MountArchives()
{
    g_archives.clear();
    CPFileFinder finder("data\\*.*");
    if (finder.FindFirst() < 0)
        return 0;
    int32_t result = 0;
    do {
        int32_t number = 0;
        if (finder.IsFolder() || !ArchiveNumber(finder.GetFoundName(), number))
            continue;
        SPPackArchive archive;
        archive.number = number;
        archive.path = "Data\\" + finder.GetFoundName();
        if (ReadArchiveIndex(archive) < 0)
            result = E_FAIL_RESULT;
        g_archives.push_back(std::move(archive));
    } while (finder.FindNext());
    std::stable_sort(g_archives.begin(), g_archives.end(),
                     [](const SPPackArchive& a, const SPPackArchive& b) { return a.number < b.number; });
    return result;
}

const std::vector<SPPackArchive>& MountedArchives() { return g_archives; }

int32_t LoadFromArchives(const std::string& path, std::vector<uint8_t>& data)
{
    const std::string key = ArchiveKey(path);
    for (const SPPackArchive& archive : g_archives) {
        const auto found = archive.entries.find(key);
        if (found == archive.entries.end())
            continue;
        // An archive that no longer opens is passed over for the next one that holds the path.
        const FilePtr file = OpenForReading(archive.path);
        if (!file)
            continue;
        const SPPackEntry& entry = found->second;
        data.clear();
        if (fseeko(file.get(), static_cast<off_t>(entry.offset), SEEK_SET) != 0)
            return E_FAIL_RESULT;
        data.resize(entry.size);
        const size_t got = std::fread(data.data(), 1, entry.size, file.get());
        data.resize(got);
        UnscrambleBuffer(data);
        return got == entry.size ? 0 : E_FAIL_RESULT;
    }
    return E_FAIL_RESULT;
}

void ScrambleBuffer(std::vector<uint8_t>& buffer) { AddTable(buffer, false); }

void UnscrambleBuffer(std::vector<uint8_t>& buffer) { AddTable(buffer, true); }
