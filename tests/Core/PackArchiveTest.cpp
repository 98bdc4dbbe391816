/*
 * Tests pack archives: the byte scrambling used on their contents, which files in the data folder
 * mount as numbered archives, and how CPFile resolves a path through loose files and mounted
 * archives. Each test builds its archives with PackWriter inside a TempDataFolder, calls
 * MountArchives, and then reads through LoadText the same way the game's loaders do. The order
 * that matters is to write the files first, mount them, and only then load. A corrupt archive
 * stays in the mounted list with no entries, so lookups fall through to the other archives and to
 * loose files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Core/PFile.h"
#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Formats/PackWriter.h"

namespace {

// Loads a game file the way every loader does; "<fail>" when Load fails.
std::string LoadText(const std::string& path)
{
    CPFile file(path, false);
    // A negative result means failure; a short read is checked directly in the last test.
    if (file.Load() < 0)
        return "<fail>";
    // The loaded bytes are taken as text exactly as they are, with no terminator assumed.
    return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize());
}

void Pack(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files)
{
    PackWriter pack;
    for (const auto& [path, contents] : files)
        pack.Add(path, contents);
    pack.Save(archive);
}

// Gives the numbers of the mounted archives in list order, which the tests expect to be ascending.
std::vector<int32_t> Numbers()
{
    std::vector<int32_t> numbers;
    for (const SPPackArchive& a : MountedArchives())
        numbers.push_back(a.number);
    return numbers;
}

} // namespace

TEST(Scramble, RoundTripsAndRestartsTheTableEveryBlock)
{
    // Two full table lengths plus 7 bytes, so the check below covers the table repeating twice and
    // part of a third time.
    std::vector<uint8_t> zeros(2 * kScrambleTableSize + 7, 0);
    std::vector<uint8_t> table = zeros;
    ScrambleBuffer(table); // scrambling zeros shows the table itself
    for (size_t i = kScrambleTableSize; i < table.size(); ++i)
        ASSERT_EQ(table[i], table[i % kScrambleTableSize]) << i;
    // This rules out a constant table, for which the repeat check would pass trivially.
    EXPECT_NE(std::vector<uint8_t>(table.begin(), table.begin() + 16), std::vector<uint8_t>(16, table[0]));

    std::vector<uint8_t> bytes(table.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> block = bytes;
    ScrambleBuffer(block);
    EXPECT_NE(block, bytes);
    UnscrambleBuffer(block);
    EXPECT_EQ(block, bytes);
}

TEST(Scramble, AddsTheStoredFilesTable)
{
    // The bytes stored archives and records files hold: the table's start, its last bytes before
    // it starts again, and a text scrambled. The fixtures scramble with the engine's own code, so
    // these pin it.
    std::vector<uint8_t> zeros(kScrambleTableSize + 2, 0);
    // The length is one table plus 2 bytes, so the last 7 bytes are the table's final 5 followed
    // by its first 2 again.
    ScrambleBuffer(zeros);
    EXPECT_EQ(std::vector<uint8_t>(zeros.begin(), zeros.begin() + 8),
              (std::vector<uint8_t>{0xdd, 0x9f, 0xbd, 0xd1, 0xe0, 0x28, 0x93, 0x99}));
    EXPECT_EQ(std::vector<uint8_t>(zeros.end() - 7, zeros.end()),
              (std::vector<uint8_t>{0x9f, 0xec, 0x7a, 0xf4, 0x5e, 0xdd, 0x9f}));
    std::vector<uint8_t> text{'s', 'c', 'o', 'r', 'e', 's'};
    ScrambleBuffer(text);
    EXPECT_EQ(text, (std::vector<uint8_t>{0x50, 0x02, 0x2c, 0x43, 0x45, 0x9b}));
}

TEST(PackArchive, MountsOnlyGameNumberDatByItsNumber)
{
    TempDataFolder folder;
    // With no data folder, mounting still returns 0 and mounts nothing.
    EXPECT_EQ(MountArchives(), 0); // no data folder at all
    EXPECT_TRUE(MountedArchives().empty());

    // Only lowercase "game<digits>.dat" names mount, and "game.dat" counts as number 0; the names
    // with capitals, the other extension and the other base name are ignored.
    for (const char* name : {"game12.dat", "game.dat", "game3.dat", "Game1.dat", "game1.DAT", "games.txt"})
        Pack(std::string("Data/") + name, {{"Data\\x.txt", name}});
    // A folder whose name matches the pattern is skipped, not mounted.
    std::filesystem::create_directories(folder.Path() / "Data/game5.dat");
    EXPECT_EQ(MountArchives(), 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{0, 3, 12}));
    // Stored paths use backslashes even though the archive was written through a forward-slash
    // path.
    EXPECT_EQ(MountedArchives()[2].path, "Data\\game12.dat");
    // The same path exists in all three archives, and number 0 serves it.
    EXPECT_EQ(LoadText("data\\x.txt"), "game.dat");
}

TEST(PackArchive, FindsFilesWhateverTheLetterCaseAndALooseFileWins)
{
    TempDataFolder folder;
    Pack("data/game1.dat", {{"Data\\Textures\\Rock.TGA", "rock"}, {"Data\\Levels\\level1.lvl", "archived"}});
    // The loose file differs from the archived entry only in letter case, and it is still the one
    // served.
    folder.Write("data/Levels/LEVEL1.lvl", "loose");
    ASSERT_EQ(MountArchives(), 0);
    EXPECT_EQ(LoadText("Data\\Textures\\Rock.TGA"), "rock");
    EXPECT_EQ(LoadText("DATA\\TEXTURES\\ROCK.tga"), "rock");
    EXPECT_EQ(LoadText("data/textures/rock.tga"), "rock");
    EXPECT_EQ(LoadText("Data\\Levels\\level1.lvl"), "loose");
    // A folder inside an archive is not a loadable file.
    EXPECT_EQ(LoadText("Data\\Textures"), "<fail>");
    EXPECT_EQ(LoadText("Data\\Textures\\Sand.tga"), "<fail>");
}

TEST(PackArchive, LowerNumberServesAPathHeldTwiceAndLaterEntryWinsWithinOne)
{
    TempDataFolder folder;
    Pack("Data/game10.dat", {{"Data\\a.txt", "ten"}, {"Data\\only10.txt", "only"}});
    Pack("Data/game2.dat", {{"Data\\a.txt", "two, first"}, {"Data\\A.TXT", "two, later"}});
    ASSERT_EQ(MountArchives(), 0);
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{2, 10}));
    // game2 wins over game10 because it has the lower number, and within game2 the later of two
    // entries that differ only in case wins.
    EXPECT_EQ(LoadText("data\\a.txt"), "two, later");
    EXPECT_EQ(LoadText("data\\only10.txt"), "only");
}

TEST(PackArchive, CorruptArchiveIsDroppedWholeAndTheOthersServe)
{
    const std::string deep = "Data" + [] {
        // Builds kMaxPackDepth+1 nested folders, one more than allowed.
        std::string s;
        for (int i = 0; i < kMaxPackDepth + 1; ++i)
            s += "\\d";
        return s;
    }() + "\\f.txt";
    using Bytes = std::vector<uint8_t>;
    const struct {
        const char* name;
        std::function<void(PackWriter&)> corrupt;
        // `corrupt` changes the writer before Build, and `cut` changes the built bytes.
        std::function<void(Bytes&)> cut;
    } cases[] = {
        {"wrong magic", [](PackWriter& p) { p.SetMagic(0x12345678); }, nullptr},
        {"empty file", nullptr, [](Bytes& b) { b.clear(); }},
        {"header cut short", nullptr, [](Bytes& b) { b.resize(6); }},
        {"directory length beyond the file", [](PackWriter& p) { p.SetDirectoryLength(0x7fffffff); }, nullptr},
        {"directory shorter than its entries", [](PackWriter& p) { p.SetDirectoryLength(30); }, nullptr},
        {"name length beyond the directory", [](PackWriter& p) { p.Patch(1, PackField::NameLength, 0xfffffff0u); },
         nullptr},
        {"child count beyond the directory", [](PackWriter& p) { p.Patch(0, PackField::ChildCount, 0x40000000u); },
         nullptr},
        {"file offset beyond the file", [](PackWriter& p) { p.Patch(2, PackField::Offset, 1000000); }, nullptr},
        {"file size beyond the file", [](PackWriter& p) { p.Patch(1, PackField::Size, 0xffffffffu); }, nullptr},
        {"data area cut short", nullptr, [](Bytes& b) { b.resize(b.size() - 3); }},
        {"folders nested too deep", [&](PackWriter& p) { p.Add(deep, "deep"); }, nullptr},
        {"path too long", [](PackWriter& p) { p.Add("Data\\" + std::string(kMaxPackPathLength, 'n'), "x"); },
         nullptr},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh folder, so no archive from an earlier case stays mounted.
        TempDataFolder folder;
        PackWriter bad;
        bad.Add("Data\\first.txt", "bad one");
        bad.Add("Data\\shared.txt", "bad shared");
        if (c.corrupt)
            c.corrupt(bad);
        Bytes bytes = bad.Build();
        if (c.cut)
            c.cut(bytes);
        folder.Write("Data/game1.dat", std::string(bytes.begin(), bytes.end()));
        Pack("Data/game2.dat", {{"Data\\shared.txt", "good shared"}});
        folder.Write("Data/loose.txt", "loose");

        // The failure is reported, yet game1 stays listed with no entries; its own file fails
        // while game2 and the loose file are still served.
        EXPECT_EQ(MountArchives(), E_FAIL_RESULT) << c.name;
        ASSERT_EQ(Numbers(), (std::vector<int32_t>{1, 2})) << c.name;
        EXPECT_TRUE(MountedArchives()[0].entries.empty()) << c.name;
        EXPECT_EQ(LoadText("data\\first.txt"), "<fail>") << c.name;
        EXPECT_EQ(LoadText("data\\shared.txt"), "good shared") << c.name;
        EXPECT_EQ(LoadText("data\\loose.txt"), "loose") << c.name;
    }
}

TEST(PackArchive, ArchiveGoneOrShortenedAfterMounting)
{
    TempDataFolder folder;
    Pack("Data/game1.dat", {{"Data\\a.txt", "from one"}});
    Pack("Data/game2.dat", {{"Data\\a.txt", "from two"}, {"Data\\b.txt", "0123456789"}});
    ASSERT_EQ(MountArchives(), 0);

    // game1 is deleted after mounting, so the shared path falls back to game2.
    std::filesystem::remove(folder.Path() / "Data/game1.dat");
    EXPECT_EQ(LoadText("data\\a.txt"), "from two");

    const auto two = folder.Path() / "Data/game2.dat";
    // Cutting 4 bytes from game2 leaves 6 of b.txt's 10 bytes, so Load fails but still hands back
    // "012345".
    std::filesystem::resize_file(two, std::filesystem::file_size(two) - 4);
    CPFile file("data\\b.txt", false);
    EXPECT_EQ(file.Load(), E_FAIL_RESULT);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), "012345");
}
