#pragma once
#include <optional>
#include <string>
#include <vector>

// Game paths come from data written on a case-insensitive system: "Data\Meshes\a.rdf",
// "DATA\player.dat". Every component is matched against the real folder ignoring ASCII letter
// case ('\' and '/' both separate). Paths are always taken relative to the working folder (the
// game's folder): leading separators are ignored and a ".." that would climb out of it makes the
// path unresolvable, so names coming from scripts or data never reach outside the game.
// Folder listings are cached; a listing is re-read when its folder changes. Main thread only.
namespace Platform {

// Host path of an existing regular file (symbolic links followed), or nothing.
std::optional<std::string> FindFile(const std::string& gamePath);

// Host path to create or replace a file at: existing folders, and an existing file of the same
// name, keep their real letter case; missing components are used as given. Empty when the path
// leaves the game's folder or names no file.
std::string WritePath(const std::string& gamePath);

// The host path WritePath gives, to name the file rather than write it: the folder's cached
// listing is kept (WritePath drops it, as the file is about to change).
std::string SpelledPath(const std::string& gamePath);

struct DirEntry {
    std::string name;
    bool folder = false;
};

// Entries of the folder named by the mask's leading components whose names match its last
// component: '*' any run of characters, '?' any one character, letter case ignored, and a
// pattern ending in ".*" also matches names without a dot ("*.*" matches everything).
// Only regular files and folders are listed, never "." or "..", sorted by name.
std::vector<DirEntry> FindEntries(const std::string& mask);

// True when name matches the wildcard pattern as FindEntries matches it.
bool MatchesMask(const std::string& name, const std::string& pattern);

} // namespace Platform
