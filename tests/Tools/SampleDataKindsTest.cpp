#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// The sample game meets every kind of shot, pick-up and zone the game has: each kind of shot the
// weapons file can hold has a prototype there, the shop sells a gun of every kind, a mine and a
// super weapon, the races place every pick-up and zone (trackside.lua, by their models' node
// names in meshes.txt), and the missions' checkpoints drop every kind of bonus.
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path Data(const std::string& file) { return fs::path(DM_SOURCE_DIR) / "data" / "Data" / file; }

std::vector<std::vector<std::string>> Lines(const std::string& text, const std::string& comment)
{
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (const size_t at = line.find(comment); at != std::string::npos)
            line.resize(at);
        std::istringstream words(line);
        std::vector<std::string> fields;
        for (std::string word; words >> word;)
            fields.push_back(word);
        if (!fields.empty())
            lines.push_back(fields);
    }
    return lines;
}

// weapons.dat: prototype name -> kind.
std::map<std::string, std::string> Prototypes()
{
    std::map<std::string, std::string> kinds;
    for (const auto& line : Lines(Read(Data("weapons.dat")), "//"))
        if (line.size() >= 2)
            kinds[line[0]] = line[1];
    return kinds;
}

// The names of a mission file's checkpoints' bonus lists ("name,weight;name,weight").
std::vector<std::string> MissionBonuses(const fs::path& file)
{
    std::string text = Read(file);
    text = std::regex_replace(text, std::regex(R"(/\*[\s\S]*?\*/)"), "");
    std::vector<std::string> names;
    for (const auto& line : Lines(text, "//")) {
        if (line[0] == "sources")
            break;
        if (line.size() < 7)
            continue;
        std::istringstream groups(line[6]);
        for (std::string group; std::getline(groups, group, ';');)
            names.push_back(group.substr(0, group.find(',')));
    }
    return names;
}

TEST(SampleDataKinds, EveryShotKindHasAPrototypeInTheWeaponsFile)
{
    // The kinds of the weapons system's factory; the lightning strike is the scripts' own
    // (StartLighting), and the flame thrower's flames are particles.
    const char* const kinds[] = {"simple", "sparks", "trasser",  "super", "gib",    "gib1",  "s_explosion",
                                 "s_explosion1", "g_explosion", "rocket", "s_rocket", "plazma", "s_plazma",
                                 "blood", "oil", "alien", "emp", "mine", "bonus", "gauss"};
    std::set<std::string> present;
    for (const auto& [name, kind] : Prototypes())
        present.insert(kind);
    for (const char* kind : kinds)
        EXPECT_TRUE(present.count(kind)) << "no prototype of the kind " << kind;
}

TEST(SampleDataKinds, TheShopSellsAGunOfEveryKindAMineAndASuperWeapon)
{
    std::map<std::string, std::set<std::string>> sold;
    for (const auto& line : Lines(Read(Data("shop.txt")), "//"))
        if (line.size() >= 2)
            sold[line[0]].insert(line[1]);
    for (const char* gun : {"lgun", "mgun", "shotgun", "rlauncher", "lgun2x", "hmgun", "firethrower", "plasma",
                            "ssrlauncher", "gauss"})
        EXPECT_TRUE(sold["weapon"].count(gun)) << gun;
    const auto prototypes = Prototypes();
    ASSERT_FALSE(sold["mine"].empty());
    for (const std::string& mine : sold["mine"])
        EXPECT_EQ(prototypes.count(mine) ? prototypes.at(mine) : "", "mine") << "the mine key lays " << mine;
    EXPECT_FALSE(sold["super"].empty());
    // What launches them from the race: the mine and super keys, and the storm's lightning.
    const std::string jeep = Read(Data("Scripts/jeep.lua"));
    EXPECT_NE(jeep.find("SmartBomb()"), std::string::npos);
    EXPECT_NE(Read(Data("Scripts/trackside.lua")).find("StartLighting("), std::string::npos);
}

TEST(SampleDataKinds, TheRacesPlaceEveryPickupAndZone)
{
    // The models trackside.lua places, and the node names of those models in meshes.txt.
    const std::string script = Read(Data("Scripts/trackside.lua"));
    std::set<std::string> placed;
    const std::regex model(R"(model = '([a-z_]+\.rdf)')");
    for (auto it = std::sregex_iterator(script.begin(), script.end(), model); it != std::sregex_iterator(); ++it)
        placed.insert((*it)[1]);
    std::set<std::string> names;
    for (const auto& line : Lines(Read(fs::path(DM_SOURCE_DIR) / "data-src" / "meshes.txt"), "//")) {
        if (line.size() < 2 || !placed.count(line[1]))
            continue;
        // marker: its root node and its glow; glow: its root "empty" and its sprite.
        for (size_t i = 2; i + 1 < line.size(); ++i)
            if (line[i] == "node" || line[i] == "glow" || line[i] == "sprite")
                names.insert(line[i + 1]);
    }
    for (const char* kind : {"bonus_remont", "glow3", "glow2", "glow6", "glow4", "portal_a", "sphera", "v_bii",
                             "light", "halo"})
        EXPECT_TRUE(names.count(kind)) << "no placed model is told by " << kind;
}

TEST(SampleDataKinds, TheMissionsDropEveryKindOfBonus)
{
    const auto prototypes = Prototypes();
    std::set<std::string> dropped;
    for (const auto& entry : fs::directory_iterator(Data("Levels"))) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("mission", 0) != 0)
            continue;
        for (const std::string& name : MissionBonuses(entry.path())) {
            EXPECT_EQ(prototypes.count(name) ? prototypes.at(name) : "", "bonus") << name << " in " << file;
            dropped.insert(name);
        }
    }
    // The kind words of the bonus prototypes the missions name.
    std::set<std::string> kinds;
    for (const auto& line : Lines(Read(Data("weapons.dat")), "//"))
        if (line.size() >= 3 && dropped.count(line[0])) {
            std::istringstream groups(line[2]);
            std::vector<std::string> g;
            for (std::string group; std::getline(groups, group, ';');)
                g.push_back(group);
            if (g.size() > 5)
                kinds.insert(g[5]);
        }
    EXPECT_EQ(kinds, (std::set<std::string>{"armor", "money", "super", "time"}));
}

} // namespace
