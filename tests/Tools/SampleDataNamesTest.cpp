#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Game/PCarCatalogue.h"

// Every data file the game's code asks for by a fixed name is in the sample data. The names are
// read from the code itself (its string literals, comments left out), so a name added to the code
// is checked without touching this test.
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The text of every string literal in a source file, escapes undone, comments skipped.
std::vector<std::pair<int, std::string>> Literals(const std::string& source)
{
    std::vector<std::pair<int, std::string>> found;
    int line = 1;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            ++line;
        } else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            const size_t end = source.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? source.size() : end + 2;
            line += static_cast<int>(std::count(source.begin() + static_cast<std::ptrdiff_t>(i),
                                                source.begin() + static_cast<std::ptrdiff_t>(stop), '\n'));
            i = stop - 1;
        } else if (c == '\'') {
            // A character literal, possibly '"'.
            i = std::min(source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2)), source.size() - 1);
        } else if (c == '"') {
            std::string text;
            for (++i; i < source.size() && source[i] != '"' && source[i] != '\n'; ++i) {
                if (source[i] == '\\' && i + 1 < source.size())
                    ++i;
                text += source[i];
            }
            found.emplace_back(line, text);
        }
    }
    return found;
}

// Where the game looks for a bare file name of each kind.
const std::map<std::string, std::string>& FolderOfKind()
{
    static const std::map<std::string, std::string> folders = {
        {"fx", "data/effects/"},  {"tga", "data/textures/"}, {"dds", "data/textures/"},     {"wav", "data/sounds/"},
        {"ogg", "data/music/"},   {"rdf", "data/meshes/"},   {"msh", "data/meshes/"},       {"p3d", "data/meshes/"},
        {"lua", "data/scripts/"}, {"int", "data/interface/"}, {"fnt", "data/fonts/"},       {"xml", "data/descriptions/"},
        {"cfg", ""},
    };
    return folders;
}

// A literal's piece that names a data file ("super.fx", "Data\\weapons.dat", "morvik.wav" of
// "morvik.wav,3d"), as a lower-case path under the data folder; empty when it names none. Pieces
// starting with ".", "_" or a folder separator are suffixes the code adds to a name from the data
// ("_main.wav", "\\color.dds").
std::string DataPath(const std::string& piece)
{
    if (piece.empty() || piece[0] == '.' || piece[0] == '_' || piece[0] == '\\' || piece[0] == '/')
        return {};
    for (char c : piece)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '\\' && c != '/')
            return {};
    const size_t dot = piece.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string path = Lower(piece);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::string kind = path.substr(dot + 1);
    if (path.find('/') != std::string::npos)
        return kind == "fx" || kind == "dat" || kind == "txt" || FolderOfKind().count(kind) ? path : std::string();
    const auto folder = FolderOfKind().find(kind);
    return folder == FolderOfKind().end() ? std::string() : folder->second + path;
}

struct Asked {
    std::string path;
    std::string where;
};

std::vector<Asked> NamesTheCodeAsksFor()
{
    std::vector<Asked> asked;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(DM_SOURCE_DIR) / "src")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const auto& [line, literal] : Literals(text.str())) {
            std::string piece;
            std::istringstream pieces(literal);
            while (std::getline(pieces, piece, ',')) {
                const std::string path = DataPath(piece);
                if (!path.empty())
                    asked.push_back({path, fs::relative(entry.path(), DM_SOURCE_DIR).string() + ":" + std::to_string(line)});
            }
        }
    }
    return asked;
}

// Particle types the code asks for by a fixed name: the name given to a particle request
// ("smoke.name = \"smoke3car\";" where smoke is an SPParticleSpawn).
std::vector<Asked> ParticleTypesTheCodeAsksFor()
{
    std::vector<Asked> asked;
    const std::regex declared(R"(SPParticleSpawn\s+(\w+)\s*[;{=(])");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(DM_SOURCE_DIR) / "src")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        std::set<std::string> requests;
        for (auto it = std::sregex_iterator(source.begin(), source.end(), declared); it != std::sregex_iterator(); ++it)
            requests.insert((*it)[1]);
        for (const std::string& request : requests) {
            const std::regex named("\\b" + request + R"re(\.name\s*=\s*"([^"]+)")re");
            for (auto it = std::sregex_iterator(source.begin(), source.end(), named); it != std::sregex_iterator(); ++it)
                asked.push_back({(*it)[1], fs::relative(entry.path(), DM_SOURCE_DIR).string()});
        }
    }
    return asked;
}

// The particle types of the sample tables: the first word of each line that is not a comment.
std::set<std::string> SampleParticleTypes()
{
    std::set<std::string> types;
    for (const char* table : {"particles.dat", "spots.dat"}) {
        std::ifstream in(fs::path(DM_SOURCE_DIR) / "data" / "Data" / table, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string name;
            if (words >> name && name.compare(0, 2, "//") != 0)
                types.insert(name);
        }
    }
    return types;
}

std::string ReadSample(const std::string& relative)
{
    std::ifstream in(fs::path(DM_SOURCE_DIR) / "data" / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The player's car model in the sample campaign: racing.lua's Race.car.
std::string CampaignPlayerModel()
{
    const std::string racing = ReadSample("Data/Scripts/racing.lua");
    std::smatch player;
    return std::regex_search(racing, player, std::regex(R"re(Race\.car\s*=\s*'([^']+)')re")) ? player[1].str()
                                                                                             : std::string();
}

// The opponents' car models: the cars among the missions' sources' enemies.
std::set<std::string> CampaignOpponentModels()
{
    std::set<std::string> models;
    for (const char* mission : {"Data/Levels/mission1.txt", "Data/Levels/mission2.txt", "Data/Levels/mission3.txt"}) {
        const std::string text = ReadSample(mission);
        const size_t sources = text.find("\nsources");
        const std::string tail = sources == std::string::npos ? std::string() : text.substr(sources);
        const std::regex enemy(R"re(([A-Za-z0-9_]+),[0-9]+)re");
        for (auto it = std::sregex_iterator(tail.begin(), tail.end(), enemy); it != std::sregex_iterator(); ++it) {
            if (FindCarEntry((*it)[1].str()))
                models.insert((*it)[1]);
        }
    }
    return models;
}

// Names the code makes by joining a car's model or "traffic" with a fixed suffix: the cars' sounds.
// The player's car loads only its engine; the others all six.
std::vector<Asked> JoinedNames()
{
    std::vector<Asked> asked;
    const char* const suffixes[] = {"_main.wav", "_c.wav", "_d.wav", "_d_unlimited.wav", "_over.wav", "_zadniy.wav"};
    for (const char* suffix : suffixes)
        asked.push_back({std::string("data/sounds/traffic") + suffix, "src/Physics/PCar.cpp (traffic cars)"});
    const std::string player = CampaignPlayerModel();
    const std::set<std::string> opponents = CampaignOpponentModels();
    EXPECT_EQ(player, "audi_tt") << "the player's car is found";
    EXPECT_TRUE(opponents.count("uaz") && opponents.count("zil_130_"))
        << "the opponents' cars are found: " << ::testing::PrintToString(opponents);
    asked.push_back({"data/sounds/" + player + "_main.wav", "src/Physics/PCar.cpp (the player's car)"});
    for (const std::string& model : opponents) {
        for (const char* suffix : suffixes)
            asked.push_back({"data/sounds/" + model + suffix, "src/Physics/PCar.cpp (the opponent's car " + model + ")"});
    }
    return asked;
}

std::set<std::string> SampleFiles()
{
    std::set<std::string> files;
    const fs::path root = fs::path(DM_SOURCE_DIR) / "data";
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(Lower(fs::relative(entry.path(), root).generic_string()));
    return files;
}

} // namespace

TEST(SampleDataNames, LiteralsAreReadWithoutCommentsAndEscapes)
{
    const auto found = Literals("a(\"Data\\\\x.fx\"); // \"gone.fx\"\n/* \"gone.tga\"\n */ b('\"', \"y.wav,3d\");\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (std::pair<int, std::string>{1, "Data\\x.fx"}));
    EXPECT_EQ(found[1], (std::pair<int, std::string>{3, "y.wav,3d"}));
    EXPECT_EQ(DataPath("Data\\x.fx"), "data/x.fx");
    EXPECT_EQ(DataPath("Glow.TGA"), "data/textures/glow.tga");
    EXPECT_EQ(DataPath("_main.wav"), "");
    EXPECT_EQ(DataPath("\\color.dds"), "");
    EXPECT_EQ(DataPath("skyscape%d.txt"), "");
    EXPECT_EQ(DataPath("3d"), "");
}

TEST(SampleDataNames, EveryFileTheCodeAsksForIsInTheSampleData)
{
    // Written by the game on its first run rather than shipped.
    const std::set<std::string> madeByTheGame = {"data/scores.dat"};
    const std::set<std::string> files = SampleFiles();
    std::vector<Asked> asked = NamesTheCodeAsksFor();
    // The walk must see the names it is meant to see; a change in how the code is read that
    // found nothing would pass without this.
    for (const char* known : {"data/effects/bloom.fx", "data/sounds/morvik.wav", "data/weapons.dat"})
        EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [&](const Asked& a) { return a.path == known; })) << known;
    for (const Asked& a : JoinedNames())
        asked.push_back(a);
    for (const Asked& a : asked) {
        if (!madeByTheGame.count(a.path)) {
            EXPECT_TRUE(files.count(a.path)) << a.where << " asks for " << a.path << ", missing from data/";
        }
    }

    // The particle types it asks for by name are types of the sample particle tables.
    const std::set<std::string> types = SampleParticleTypes();
    const std::vector<Asked> particles = ParticleTypesTheCodeAsksFor();
    for (const char* known : {"smoke3car", "firethrower", "gilze", "wall", "iskra3"})
        EXPECT_TRUE(std::any_of(particles.begin(), particles.end(), [&](const Asked& a) { return a.path == known; })) << known;
    for (const Asked& a : particles)
        EXPECT_TRUE(types.count(a.path)) << a.where << " asks for the particle type " << a.path << ", missing from data/";
}

// The sample data's own tables, descriptions and sky files name files of the sample data too:
// every one of those is there.
TEST(SampleDataNames, EveryFileTheSampleTablesNameIsThere)
{
    const std::set<std::string> files = SampleFiles();
    const fs::path root = fs::path(DM_SOURCE_DIR) / "data" / "Data";
    int tables = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = Lower(entry.path().extension().string());
        const bool cloudText = ext == ".txt" && entry.path().parent_path().filename() == "Clouds";
        if (!entry.is_regular_file() || !(ext == ".dat" || ext == ".rdf" || ext == ".xml" || ext == ".int" || cloudText))
            continue;
        ++tables;
        std::ifstream in(entry.path(), std::ios::binary);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.find_first_not_of(" \t") != std::string::npos && line.compare(line.find_first_not_of(" \t"), 2, "//") == 0)
                continue;
            std::string piece;
            for (char c : line + "\n") {
                if (std::string(",; \t=\"<>\r\n").find(c) == std::string::npos) {
                    piece += c;
                    continue;
                }
                const std::string path = DataPath(piece);
                if (!path.empty()) {
                    EXPECT_TRUE(files.count(path))
                        << fs::relative(entry.path(), DM_SOURCE_DIR).string() << ":" << number << " names " << path
                        << ", missing from data/";
                }
                piece.clear();
            }
        }
    }
    EXPECT_GT(tables, 10);
}
