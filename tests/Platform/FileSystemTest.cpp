/*
 * Checks how game paths, written with backslashes in any letter case, resolve against a
 * case-sensitive host tree. Each test builds files in a TempDataFolder, then calls FindFile to
 * locate an existing file, WritePath and SpelledPath to spell a path for writing, FindEntries for
 * a wildcard listing, and MatchesMask for the wildcard rule alone. The cache tests reset folder
 * times after changes, so a folder's time alone cannot reveal that a file was added.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Fixtures/TempDir.h"
#include "Platform/FileSystem.h"

using Platform::FindEntries;
using Platform::FindFile;
using Platform::WritePath;

namespace {

// Gives a folder a modification time long past, as an installed game's folders have.
void MakeOld(const std::string& folder)
{
    // Access and modification time both set to one fixed second; ASSERT is allowed because the
    // function returns void.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

std::vector<std::string> Names(const std::vector<Platform::DirEntry>& entries)
{
    std::vector<std::string> names;
    // Folders get a trailing slash, so one comparison checks both the name and the folder flag.
    for (const auto& e : entries)
        names.push_back(e.name + (e.folder ? "/" : ""));
    return names;
}

} // namespace

TEST(FileSystemFindFile, MatchesEachComponentIgnoringCase)
{
    TempDataFolder folder;
    folder.Write("Data/Meshes/Car.rdf", "x");
    std::filesystem::create_directories(folder.Path() / "Data/Meshes/Wheel");
    // Separators may be backslash or slash, doubled or leading; '.' is dropped and '..' steps back
    // one component; folders, missing names, a path through a file and the empty path give no
    // result.
    const struct {
        const char* gamePath;
        std::optional<std::string> host;
    } cases[] = {
        {"Data\\Meshes\\Car.rdf", "Data/Meshes/Car.rdf"},
        {"data\\meshes\\car.rdf", "Data/Meshes/Car.rdf"},
        {"DATA/MESHES/CAR.RDF", "Data/Meshes/Car.rdf"},
        {"\\Data\\\\Meshes\\.\\car.rdf", "Data/Meshes/Car.rdf"},
        {"Data\\Textures\\..\\Meshes\\car.rdf", "Data/Meshes/Car.rdf"},
        {"Data\\Meshes", std::nullopt}, // a folder is not a file
        {"Data\\Meshes\\Wheel", std::nullopt},
        {"Data\\Meshes\\bus.rdf", std::nullopt},
        {"Data\\Car.rdf\\x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFile(c.gamePath), c.host) << c.gamePath;
}

TEST(FileSystemFindFile, PrefersTheExactSpellingAmongNamesDifferingInCase)
{
    TempDataFolder folder;
    folder.Write("Data/readme.txt", "lower");
    folder.Write("Data/README.txt", "upper");
    // With both spellings present an exact match wins; a spelling matching neither exactly still
    // finds one of them.
    EXPECT_EQ(FindFile("data\\readme.txt"), "Data/readme.txt");
    EXPECT_EQ(FindFile("data\\README.txt"), "Data/README.txt");
    EXPECT_TRUE(FindFile("data\\ReadMe.txt"));
}

TEST(FileSystemFindFile, NeverLeavesTheGameFolder)
{
    TempDataFolder folder;
    folder.Write("secret.txt", "s");
    folder.Write("game/Data/a.txt", "a");
    // The working directory becomes the game folder, so secret.txt one level up lies outside it.
    std::filesystem::current_path(folder.Path() / "game");
    EXPECT_EQ(FindFile("..\\secret.txt"), std::nullopt);
    EXPECT_EQ(FindFile("Data\\..\\..\\secret.txt"), std::nullopt);
    EXPECT_EQ(FindFile((folder.Path() / "secret.txt").string()), std::nullopt); // absolute: taken as relative
    EXPECT_EQ(FindFile("Data\\..\\Data\\a.txt"), "Data/a.txt");
    // Writing and listing refuse such paths too: WritePath gives an empty string and FindEntries
    // an empty list.
    EXPECT_EQ(WritePath("..\\secret.txt"), "");
    EXPECT_TRUE(FindEntries("..\\*.*").empty());
}

TEST(FileSystemCache, ShowsAFileTheGameCreatedEvenWhenTheFolderTimeDoesNotMove)
{
    TempDataFolder folder;
    folder.Write("Data/old.txt", "o");
    MakeOld("Data");
    // Looked up before the file exists, so anything remembered about Data predates it.
    ASSERT_EQ(FindFile("data\\new.txt"), std::nullopt);
    const std::string host = WritePath("DATA\\NEW.TXT");
    ASSERT_EQ(host, "Data/NEW.TXT");
    std::ofstream(host) << "n";
    MakeOld("Data"); // as a coarse file-system clock would leave it
    EXPECT_EQ(FindFile("data\\new.txt"), "Data/NEW.TXT");
}

TEST(FileSystemCache, ShowsFilesCreatedOutsideTheGame)
{
    TempDataFolder folder;
    folder.Write("Data/old.txt", "o");
    MakeOld("Data");
    ASSERT_EQ(FindFile("data\\new.txt"), std::nullopt);
    folder.Write("Data/new.txt", "n");
    EXPECT_EQ(FindFile("data\\new.txt"), "Data/new.txt");

    // A folder changed twice within one tick of the file-system clock.
    folder.Write("Fresh/a.txt", "");
    // The miss falls between two writes to a new folder within one clock tick, so the folder time
    // may not change between them.
    ASSERT_EQ(FindFile("fresh\\b.txt"), std::nullopt);
    folder.Write("Fresh/b.txt", "");
    EXPECT_EQ(FindFile("fresh\\b.txt"), "Fresh/b.txt");
}

TEST(FileSystemWritePath, KeepsTheLetterCaseOfWhatExists)
{
    TempDataFolder folder;
    folder.Write("Data/Saves/Save0.sav", "");
    std::filesystem::create_directories(folder.Path() / "Data/Saves/Old");
    // Existing components take their host spelling and new ones keep the game's: Data and Saves
    // come from disk while save1.sav is new; old matches only a folder, so it is spelled as given.
    const struct {
        const char* gamePath;
        const char* host;
    } cases[] = {
        {"DATA\\saves\\save0.sav", "Data/Saves/Save0.sav"}, // replaced, not doubled
        {"data\\SAVES\\save1.sav", "Data/Saves/save1.sav"},
        {"data\\New\\x.txt", "Data/New/x.txt"},
        {"data\\saves\\old", "Data/Saves/old"}, // a folder is never taken as the file
        {"config.cfg", "config.cfg"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WritePath(c.gamePath), c.host) << c.gamePath;
        // SpelledPath must give the same host path as WritePath in every case.
        EXPECT_EQ(Platform::SpelledPath(c.gamePath), c.host) << c.gamePath;
    }
}

TEST(FileSystemFindEntries, ListsMatchesWithTheirFolderFlag)
{
    TempDataFolder folder;
    folder.Write("Data/game1.dat", "");
    folder.Write("Data/game12.dat", "");
    folder.Write("Data/readme", "");
    folder.Write("Data/Levels/level1.lvl", "");
    // Levels comes before the lower-case names, as in byte order.
    EXPECT_EQ(Names(FindEntries("data\\*.*")),
              (std::vector<std::string>{"Levels/", "game1.dat", "game12.dat", "readme"}));
    // '?' stands for exactly one character, so game12.dat is left out.
    EXPECT_EQ(Names(FindEntries("DATA\\GAME?.DAT")), (std::vector<std::string>{"game1.dat"}));
    EXPECT_EQ(Names(FindEntries("data\\levels\\LEVEL1.LVL")), (std::vector<std::string>{"level1.lvl"}));
    EXPECT_TRUE(FindEntries("data\\levels\\level2.lvl").empty());
    EXPECT_TRUE(FindEntries("missing\\*.*").empty());
}

TEST(FileSystemMatchesMask, FollowsTheWildcardRules)
{
    // '*' takes any run including none, and '*.*' also takes names with no dot; 'abcbd' against
    // 'a*bd' needs the star to take 'bc'; an empty pattern matches nothing, yet '*' matches the
    // empty name.
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"a.txt", "*.*", true},
        {"readme", "*.*", true}, // ".*" also stands for no extension
        {"readme", "read*.*", true},
        {"readme", "*.txt", false},
        {"GAME1.DAT", "game?.dat", true},
        {"game12.dat", "game?.dat", false},
        {"game12.dat", "game*.dat", true},
        {"a.b.c", "*.c", true},
        {"abcbd", "a*bd", true},
        {"ab", "a*c", false},
        {"", "*", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform::MatchesMask(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}
