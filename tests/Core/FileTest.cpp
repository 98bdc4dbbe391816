/*
 * Tests CPFile and CPFileWriter. CPFile loads a whole file into memory and reads typed values from
 * it with a cursor. CPFileWriter builds bytes in memory and writes them on Save. Paths use
 * backslashes and are matched in the game folder in any letter case. The second constructor
 * argument turns on scrambling, which is applied on load and on save. Each test runs in a fresh
 * temporary game folder with MountArchives called first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "Core/PFile.h"
#include "Core/PackArchive.h"
#include "Fixtures/Bytes.h"
#include "Fixtures/TempDir.h"

namespace {

// Every test starts in an empty game folder with no archives mounted.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override { MountArchives(); }
    TempDataFolder folder;
};

} // namespace

TEST_F(FileTest, ReadsTypedValuesInOrder)
{
    // An int, a float, a string stored as a four-byte length then its bytes, and three trailing
    // bytes: 4 + 4 + 4 + 2 + 3 = 17.
    folder.Write("Data/Values.bin", Int(0x01020304) + std::string("\x00\x00\xc0\x3f", 4) + Int(2) + "hi" + "xyz");
    // The path differs from the stored name in separators and letter case and still loads.
    CPFile file("DATA\\values.BIN", false);
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(file.GetSize(), 17u);
    EXPECT_EQ(file.ReadInt(), 0x01020304);
    EXPECT_EQ(file.ReadFloat(), 1.5f);
    EXPECT_EQ(file.ReadString(), "hi");
    EXPECT_FALSE(file.IsAtEnd());
    char rest[3];
    // Read returns 0 when all requested bytes were available.
    EXPECT_EQ(file.Read(rest, 3), 0);
    EXPECT_EQ(std::string(rest, 3), "xyz");
    EXPECT_TRUE(file.IsAtEnd());
}

TEST_F(FileTest, ReadStringEndsAtAnInnerNulButPassesAllItsBytes)
{
    folder.Write("s.bin", Int(5) + std::string("ab\0cd", 5) + Int(7));
    CPFile file("s.bin", false);
    ASSERT_EQ(file.Load(), 0);
    // The length prefix says 5, so the cursor passes all five bytes though the string stops at the
    // NUL, and the next int reads 7.
    EXPECT_EQ(file.ReadString(), "ab");
    EXPECT_EQ(file.ReadInt(), 7);
    EXPECT_TRUE(file.IsAtEnd());
}

TEST_F(FileTest, EmptyFileLoadsWithNoData)
{
    folder.Write("empty.txt", "");
    CPFile file("empty.txt", false);
    EXPECT_EQ(file.Load(), 0);
    EXPECT_EQ(file.GetSize(), 0u);
    // An empty file has no data buffer, and reads give zero values and an empty string.
    EXPECT_EQ(file.GetData(), nullptr);
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_EQ(file.ReadInt(), 0);
    EXPECT_EQ(file.ReadString(), "");
}

TEST_F(FileTest, ReadsPastTheEndStayInsideTheData)
{
    // Sanitizers watch these reads: nothing outside the loaded bytes may be touched. Missing
    // bytes read as zeros and the cursor stops at the end.
    const struct {
        const char* name;
        std::string bytes;
        bool readString; // else ReadInt
        std::string value;
        std::string left; // what an 8-byte Read then still finds
    } cases[] = {
        {"int over two bytes", "\x01\x02", false, "513", ""},
        {"string longer than the file", Int(1000) + "abc", true, "abc", ""},
        {"string of negative length", Int(-5) + "abc", true, "", "abc"},
        {"string length cut short", "\x05\x00", true, "", ""},
    };
    // The two bytes 01 02, read as an int, give 1 + 2*256 = 513, with the missing high bytes read
    // as zero. A length of 1000 with three bytes left returns those three. A negative length
    // returns nothing and leaves the cursor after the prefix, so abc remains. A prefix cut at two
    // bytes returns nothing.
    for (const auto& c : cases) {
        folder.Write("short.bin", c.bytes);
        CPFile file("short.bin", false);
        ASSERT_EQ(file.Load(), 0) << c.name;
        EXPECT_EQ(c.readString ? file.ReadString() : std::to_string(file.ReadInt()), c.value) << c.name;
        char block[8];
        std::memset(block, 'x', sizeof(block));
        // An 8-byte Read with too few bytes fails, copies what is left, zero-fills the rest of the
        // block and leaves the cursor at the end.
        EXPECT_EQ(file.Read(block, 8), E_FAIL_RESULT) << c.name;
        EXPECT_EQ(std::string(block, 8), c.left + std::string(8 - c.left.size(), '\0')) << c.name;
        EXPECT_TRUE(file.IsAtEnd()) << c.name;
    }
}

TEST_F(FileTest, MissingFilesAndFoldersFailToLoad)
{
    std::filesystem::create_directories(folder.Path() / "Data/Levels");
    // Folders fail to load like missing files do, and the size stays 0.
    for (const char* path : {"Data\\missing.dat", "Data\\Levels", "Data"}) {
        CPFile file(path, false);
        EXPECT_EQ(file.Load(), E_FAIL_RESULT) << path;
        EXPECT_EQ(file.GetSize(), 0u) << path;
    }
}

TEST_F(FileTest, ScrambledLooseFileIsUnscrambledOnLoad)
{
    const std::string plain = "records table";
    folder.Write("Data/scores.dat", Scrambled(plain));
    // true asks for unscrambling, so the loaded bytes must equal the plain text.
    CPFile file("Data\\scores.dat", true);
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), file.GetSize()), plain);

    // Bytes as a stored file holds them, not made by the scrambler under test.
    folder.Write("Data/known.dat", std::string("\x50\x02\x2c\x43\x45\x9b", 6));
    CPFile known("Data\\known.dat", true);
    ASSERT_EQ(known.Load(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(known.GetData()), known.GetSize()), "scores");
}

TEST_F(FileTest, WriterLaysOutIntsStringsAndBlocks)
{
    CPFileWriter writer("out.bin", false);
    writer.WriteInt(-2);
    writer.WriteString("");
    writer.WriteString("ab");
    const float f = 1.5f;
    writer.Write(&f, 4);
    ASSERT_EQ(writer.Save(), 0);
    // An empty string is written as a zero length with no bytes, and the float's four bytes are
    // copied as they are.
    EXPECT_EQ(folder.Read("out.bin"), Int(-2) + Int(0) + Int(2) + "ab" + std::string("\x00\x00\xc0\x3f", 4));
}

TEST_F(FileTest, ScrambledWriterSavesTheSameFileEachTime)
{
    // The writer is made before its folder exists; only Save needs the folder.
    CPFileWriter writer("Data\\scores.dat", true);
    std::filesystem::create_directories(folder.Path() / "Data");
    writer.WriteString("Ann");
    writer.WriteInt(42);
    const std::string plain = Int(3) + "Ann" + Int(42);
    ASSERT_EQ(writer.Save(), 0);
    // After two saves the file still holds exactly Scrambled(plain).
    ASSERT_EQ(writer.Save(), 0);
    EXPECT_EQ(folder.Read("Data/scores.dat"), Scrambled(plain));
    // Reading it back through a differently cased path gives the original values.
    CPFile file("data\\SCORES.dat", true);
    ASSERT_EQ(file.Load(), 0);
    EXPECT_EQ(file.ReadString(), "Ann");
    EXPECT_EQ(file.ReadInt(), 42);
}

TEST_F(FileTest, WriterCreatesTheFileInAnExistingFolderOfOtherCase)
{
    std::filesystem::create_directories(folder.Path() / "Data/Saves");
    // Each path part is matched to an existing folder in any case, so no new DATA folder is
    // created.
    CPFileWriter writer("DATA\\saves\\save0.sav", false);
    writer.WriteInt(1);
    ASSERT_EQ(writer.Save(), 0);
    EXPECT_TRUE(folder.Exists("Data/Saves/save0.sav"));
    EXPECT_FALSE(folder.Exists("DATA"));
}

TEST_F(FileTest, WriterFailsWhereNoFileCanBeCreated)
{
    // A missing folder, a path leading out of the game folder and an empty path all fail, and
    // nothing is written outside.
    for (const char* path : {"Missing\\file.txt", "..\\outside.txt", ""}) {
        CPFileWriter writer(path, false);
        writer.WriteInt(1);
        EXPECT_EQ(writer.Save(), E_FAIL_RESULT) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path().parent_path() / "outside.txt"));
}
