#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// Every named sound that the game's code and the sample scripts play is in the sample
// Data\Sounds\Sounds.dat: a name it lacks plays nothing, silently. The names are read from the
// code and the scripts themselves (the calls that take a sound's name, the super weapon's line of
// weapons.dat), as the data-file test reads file names, so a name added there is checked too.
namespace {

namespace fs = std::filesystem;

struct Asked {
    std::string name;
    std::string where;
};

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without its line comments ("//" in the code, "--" in the scripts) that do not sit in
// a string.
std::string WithoutComments(const std::string& text, const std::string& marker)
{
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find(marker);
        if (at != std::string::npos && std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at), '"') % 2 == 0)
            line.resize(at);
        out += line + "\n";
    }
    return out;
}

void Collect(const std::string& text, const std::regex& call, const std::string& where, std::vector<Asked>& asked)
{
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        for (size_t group = 1; group < it->size(); ++group) {
            if ((*it)[group].matched)
                asked.push_back({(*it)[group], where});
        }
    }
}

// The code's calls that play or fetch a named sound with a fixed name, among them a choice of two
// ("PlayNamedSound(slot == before ? \"undo_weapon\" : \"change_weapon\")"), and the pick-ups'
// sounds (the third argument of TakePickup).
std::vector<Asked> NamesTheCodeAsksFor()
{
    const std::regex calls(R"re(\b(?:PlaySound|PlayNamedSound|GetNamedSound)\(\s*(?:[^()"\[;]*\?\s*)?"([^"]+)"(?:\s*:\s*"([^"]+)")?)re");
    const std::regex pickups(R"re(\bTakePickup\(\s*\w+,\s*"[^"]*",\s*"([^"]+)")re");
    std::vector<Asked> asked;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(DM_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
            continue;
        const std::string code = WithoutComments(Read(entry.path()), "//");
        const std::string where = fs::relative(entry.path(), DM_SOURCE_DIR).string();
        Collect(code, calls, where, asked);
        Collect(code, pickups, where, asked);
    }
    return asked;
}

// The sample scripts' sound functions, whose first argument is the sound's name.
std::vector<Asked> NamesTheScriptsAskFor()
{
    const std::regex calls(
        R"re(\b(?:PlaySpecialSound3D|PlaySpecialSound|StopSpecialSound|IsSpecialSoundPlaying|UpdateSoundPosition)\(\s*['"]([^'"]+)['"])re");
    std::vector<Asked> asked;
    for (const auto& entry : fs::directory_iterator(fs::path(DM_SOURCE_DIR) / "data" / "Data" / "Scripts")) {
        if (entry.path().extension() == ".lua")
            Collect(WithoutComments(Read(entry.path()), "--"), calls, fs::relative(entry.path(), DM_SOURCE_DIR).string(),
                    asked);
    }
    return asked;
}

// The flash sound that a "super" line of weapons.dat names (its first group).
std::vector<Asked> NamesTheWeaponsAskFor()
{
    const std::regex super(R"re(^\s*\S+\s+super\s+([^;\s]+))re");
    std::vector<Asked> asked;
    std::istringstream lines(WithoutComments(Read(fs::path(DM_SOURCE_DIR) / "data" / "Data" / "weapons.dat"), "//"));
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, super))
            asked.push_back({match[1], "data/Data/weapons.dat"});
    }
    return asked;
}

// The names of the sample Sounds.dat: the first field of each line, before its ";".
std::set<std::string> SampleSoundNames()
{
    std::set<std::string> names;
    std::istringstream lines(WithoutComments(Read(fs::path(DM_SOURCE_DIR) / "data" / "Data" / "Sounds" / "Sounds.dat"), "//"));
    std::string line;
    while (std::getline(lines, line)) {
        std::string name = line.substr(0, line.find(';'));
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t\r") + 1);
        if (!name.empty())
            names.insert(name);
    }
    return names;
}

bool Holds(const std::vector<Asked>& asked, const std::string& name)
{
    return std::any_of(asked.begin(), asked.end(), [&](const Asked& a) { return a.name == name; });
}

} // namespace

TEST(SoundNames, EverySoundTheGameAndTheScriptsPlayIsNamedInSoundsDat)
{
    const std::vector<Asked> code = NamesTheCodeAsksFor();
    const std::vector<Asked> scripts = NamesTheScriptsAskFor();
    const std::vector<Asked> weapons = NamesTheWeaponsAskFor();
    // The walk must see what it is meant to see: a change in how the code is read that found
    // nothing would pass without this.
    for (const char* known : {"bonus_fast", "chik", "enter_sumrak", "undo_weapon", "change_weapon"})
        EXPECT_TRUE(Holds(code, known)) << known;
    EXPECT_FALSE(Holds(code, "hit1")) << "a map's key is no sound's name";
    EXPECT_TRUE(Holds(scripts, "click"));
    EXPECT_TRUE(Holds(weapons, "super_flash"));

    const std::set<std::string> named = SampleSoundNames();
    for (const auto* list : {&code, &scripts, &weapons}) {
        for (const Asked& a : *list)
            EXPECT_TRUE(named.count(a.name)) << a.where << " plays the sound \"" << a.name << "\", missing from Sounds.dat";
    }
}
