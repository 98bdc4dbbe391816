/*
 * Maps game paths, written with either kind of slash and in any letter case, onto real files under
 * the working folder of a case-sensitive file system. Normalize splits a path into components, and
 * ResolveFolders and Pick match each component against a cached folder listing that groups real
 * names under lower-cased keys. FindFile, SpelledPath, WritePath and FindEntries build host paths
 * or wildcard matches from those results. Listings are cached per device and inode and read again
 * when the folder's modification time changes or when they were read too soon after a change;
 * WritePath drops a folder's listing before a file is created there.
 */
#include "Platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

namespace Platform {

namespace {

enum class Kind { File, Folder, Other };

struct Entry {
    std::string name;
    Kind kind = Kind::Other;
};

// One folder's entries, keyed by lower-cased name; several real names may share a key.
struct Listing {
    timespec mtime{};
    // A listing read within a few seconds of the folder's last change cannot be trusted on its
    // modification time alone (timestamps are coarse), so it is read again next time.
    bool settled = false;
    std::unordered_map<std::string, std::vector<Entry>> byName;
};

// Example: a folder changed at second 100 and listed at second 102 stays unsettled, since 2 is not
// greater than 2; listed at second 103, it is settled.
constexpr time_t kSettleSeconds = 2;

// Keyed by device and inode, so a change of working folder never mixes two folders up.
std::map<std::pair<dev_t, ino_t>, Listing> g_listings;

// Lowers ASCII letters only, whatever the locale; bytes outside A-Z, including code page
// characters, keep their case.
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string s)
{
    for (char& c : s)
        c = LowerChar(c);
    return s;
}

// Splits at '\' and '/', drops empty and "." components and applies ".." lexically.
// Nothing when a ".." would climb above the game's folder.
std::optional<std::vector<std::string>> Normalize(const std::string& path)
{
    std::vector<std::string> parts;
    std::string current;
    auto flush = [&]() -> bool {
        // Example: "a/./b/../c" gives {a, c}, and a leading slash is dropped as an empty
        // component. "../x" fails, because parts is empty when the ".." arrives.
        if (current == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!current.empty() && current != ".") {
            parts.push_back(current);
        }
        current.clear();
        return true;
    };
    for (char c : path) {
        if (c == '\\' || c == '/') {
            if (!flush())
                return std::nullopt;
        } else {
            current += c;
        }
    }
    // Flushes the last component, which has no separator after it.
    if (!flush())
        return std::nullopt;
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    // An empty component list names the working folder itself, ".".
    if (parts.empty())
        return ".";
    std::string out = parts[0];
    for (size_t i = 1; i < parts.size(); ++i)
        out += '/' + parts[i];
    return out;
}

Kind KindOf(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return Kind::File;
    if (S_ISDIR(st.st_mode))
        return Kind::Folder;
    return Kind::Other;
}

bool ReadListing(const std::string& folder, Listing& out)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent* d = readdir(dir)) {
        const std::string name = d->d_name;
        if (name == "." || name == "..")
            continue;
        Entry entry{name, Kind::Other};
        // The kind comes from d_type when the file system fills it in. Links and unknown types are
        // stat'ed, which follows a link to its target, so a link to a folder counts as a folder
        // and a broken link stays Other.
        if (d->d_type == DT_REG) {
            entry.kind = Kind::File;
        } else if (d->d_type == DT_DIR) {
            entry.kind = Kind::Folder;
        } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
            struct stat st{};
            if (fstatat(dirfd(dir), d->d_name, &st, 0) == 0)
                entry.kind = KindOf(st);
        }
        // Names that differ only in case, such as "Data" and "data", share one key. They are
        // sorted below so that Pick's fallback choice does not depend on read order.
        out.byName[Lower(name)].push_back(std::move(entry));
    }
    closedir(dir);
    for (auto& [key, entries] : out.byName)
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return true;
}

const Listing* GetListing(const std::string& folder)
{
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    const auto key = std::make_pair(st.st_dev, st.st_ino);
    const auto found = g_listings.find(key);
    // A cached listing is reused only when it is settled and the folder's mtime matches it to the
    // nanosecond.
    if (found != g_listings.end() && found->second.settled && found->second.mtime.tv_sec == st.st_mtim.tv_sec &&
        found->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &found->second;

    Listing fresh;
    if (!ReadListing(folder, fresh)) {
        // A folder that exists but cannot be listed also loses any listing cached for it earlier.
        g_listings.erase(key);
        return nullptr;
    }
    fresh.mtime = st.st_mtim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    fresh.settled = now.tv_sec - st.st_mtim.tv_sec > kSettleSeconds;
    // The pointer points into the map. std::map nodes do not move, so it stays valid until that
    // key is erased, though a later reread overwrites the listing it points to.
    return &(g_listings[key] = std::move(fresh));
}

void ForgetListing(const std::string& folder)
{
    struct stat st{};
    if (stat(folder.c_str(), &st) == 0)
        g_listings.erase(std::make_pair(st.st_dev, st.st_ino));
}

// The entry of the wanted kind named like component: the exact spelling first, then the first
// other spelling in name order.
const Entry* Pick(const Listing& listing, const std::string& component, Kind wanted)
{
    // Example: asking for file "readme.TXT" when "README.txt" and "readme.txt" both exist returns
    // "README.txt". Neither is spelled exactly, and uppercase sorts first in byte order.
    const auto found = listing.byName.find(Lower(component));
    if (found == listing.byName.end())
        return nullptr;
    const Entry* any = nullptr;
    for (const Entry& entry : found->second) {
        // Entries of another kind are skipped, so a folder never answers for a file of the same
        // name.
        if (entry.kind != wanted)
            continue;
        if (entry.name == component)
            return &entry;
        if (!any)
            any = &entry;
    }
    return any;
}

// Resolves every component as an existing folder; nothing when one is missing.
std::optional<std::vector<std::string>> ResolveFolders(const std::vector<std::string>& parts)
{
    std::vector<std::string> real;
    for (const std::string& part : parts) {
        // Each step lists the real folder built so far, starting from ".".
        const Listing* listing = GetListing(Join(real));
        const Entry* entry = listing ? Pick(*listing, part, Kind::Folder) : nullptr;
        if (!entry)
            return std::nullopt;
        real.push_back(entry->name);
    }
    return real;
}

} // namespace

// Returns nothing for an empty path, a path that climbs above the root, or a missing folder or
// file. The final stat checks the cached answer against the disk, since the file must still exist
// as a regular file.
std::optional<std::string> FindFile(const std::string& gamePath)
{
    auto parts = Normalize(gamePath);
    if (!parts || parts->empty())
        return std::nullopt;
    const std::string name = parts->back();
    parts->pop_back();
    auto real = ResolveFolders(*parts);
    if (!real)
        return std::nullopt;
    const Listing* listing = GetListing(Join(*real));
    const Entry* entry = listing ? Pick(*listing, name, Kind::File) : nullptr;
    if (!entry)
        return std::nullopt;
    real->push_back(entry->name);
    std::string host = Join(*real);
    struct stat st{};
    if (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return host;
}

// Never fails on missing pieces. Real spellings are used as far as matches exist, and from the
// first missing folder on, the caller's spelling is kept. Example: "Save/New/a.sav" with only
// "save" on disk gives "save/New/a.sav".
std::string SpelledPath(const std::string& gamePath)
{
    auto parts = Normalize(gamePath);
    if (!parts || parts->empty())
        return {};
    const std::string name = parts->back();
    parts->pop_back();
    std::vector<std::string> real;
    bool existing = true;
    for (const std::string& part : *parts) {
        const Listing* listing = existing ? GetListing(Join(real)) : nullptr;
        const Entry* entry = listing ? Pick(*listing, part, Kind::Folder) : nullptr;
        existing = entry != nullptr;
        real.push_back(entry ? entry->name : part);
    }
    const Listing* listing = existing ? GetListing(Join(real)) : nullptr;
    const Entry* entry = listing ? Pick(*listing, name, Kind::File) : nullptr;
    real.push_back(entry ? entry->name : name);
    return Join(real);
}

std::string WritePath(const std::string& gamePath)
{
    const std::string host = SpelledPath(gamePath);
    // The caller is about to create the file: the folder's listing must be read anew.
    if (const size_t slash = host.rfind('/'); !host.empty())
        ForgetListing(slash == std::string::npos ? "." : host.substr(0, slash));
    return host;
}

// Only the last component is matched as a pattern; the folders before it resolve as in FindFile.
// Entries of the Other kind are left out, and results are sorted by real name because the hash map
// keeps no order.
std::vector<DirEntry> FindEntries(const std::string& mask)
{
    auto parts = Normalize(mask);
    if (!parts || parts->empty())
        return {};
    const std::string pattern = parts->back();
    parts->pop_back();
    const auto real = ResolveFolders(*parts);
    if (!real)
        return {};
    const Listing* listing = GetListing(Join(*real));
    if (!listing)
        return {};
    std::vector<DirEntry> out;
    for (const auto& [key, entries] : listing->byName)
        for (const Entry& entry : entries)
            if (entry.kind != Kind::Other && MatchesMask(entry.name, pattern))
                out.push_back({entry.name, entry.kind == Kind::Folder});
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

namespace {

bool MatchesPlain(const std::string& name, const std::string& pattern)
{
    // Backtracking, case-insensitive match. Example: "a*c" against "abbc": the '*' is recorded at
    // p = 1 with starN = 1, and each mismatch of 'b' against 'c' retries with starN 2 and then 3,
    // until 'c' matches the last character.
    size_t n = 0, p = 0;
    size_t starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || LowerChar(pattern[p]) == LowerChar(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string::npos) {
            // Let the last '*' swallow one more character and try again from there.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing '*'s match an empty rest, so "abc*" accepts "abc".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool MatchesMask(const std::string& name, const std::string& pattern)
{
    if (MatchesPlain(name, pattern))
        return true;
    // "name.*" also stands for "name" without any extension.
    const size_t n = pattern.size();
    // Example: "readme.*" matches "README" by retrying with "readme". A name that contains any dot
    // must match the full pattern.
    return n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' && name.find('.') == std::string::npos &&
           MatchesPlain(name, pattern.substr(0, n - 2));
}

} // namespace Platform
