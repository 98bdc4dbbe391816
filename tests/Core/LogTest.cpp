#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "Core/PLog.h"
#include "Fixtures/TempDir.h"
#include "Platform/FileSystem.h"
#include "Platform/Results.h"

namespace {
class LogReports : public ::testing::Test {
protected:
    void TearDown() override { CPLog::Instance().SetEnabled(false); }

    template <class F>
    static std::string Captured(F&& report)
    {
        testing::internal::CaptureStderr();
        report();
        return testing::internal::GetCapturedStderr();
    }
};
} // namespace

// A failure's text holds whatever bytes a script string or a name in a data file gave it: a NUL
// neither cuts its line nor leaves the next failure running on in it, and no control byte reaches
// the terminal as it is. The screen keeps the line as stderr shows it.
TEST_F(LogReports, EachFailureIsOneWholeLineWithItsControlBytesShown)
{
    const char said[] = "Data/shop.txt, line 1: \"ro\0bot\"\tis\x01 no \x1b[31mtable\x7f; caf\xc3\xa9\r\n";
    const std::string text(said, sizeof(said) - 1);
    const std::string line = "Data/shop.txt, line 1: \"ro\\x00bot\" is\\x01 no \\x1b[31mtable\\x7f; caf\xc3\xa9  ";
    EXPECT_EQ(Captured([&] {
                  ReportFailure(text);
                  ReportFailure(text);
              }),
              "Dravenmoor: " + line + "\nDravenmoor: " + line + "\n");
    EXPECT_EQ(CPLog::Instance().GetKeptFailures().back(), line);
}

// The log is off by default and its reports go nowhere; a failure a player or modder must hear of
// (a script error among them) still makes one line on stderr, whatever line breaks its text holds.
TEST_F(LogReports, WithTheLogOffOnlyFailuresReachStderrOneLineEach)
{
    EXPECT_FALSE(CPLog::Instance().IsEnabled());
    int32_t result = 0;
    const std::string text = Captured([&] {
        result = REPORT_RESULT(Platform::kResultDeviceLost);
        ReportDisplayModes({{640, 480, 16}});
        DebugOutput(CPLog::Instance(), 0, "%s", "x");
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(result, Platform::kResultDeviceLost);

    EXPECT_EQ(Captured([] { ReportScriptError("main.lua:3: boom\nstack\r\n100%s"); }),
              "Dravenmoor: main.lua:3: boom stack  100%s\n");
    EXPECT_EQ(Captured([] { ReportFailure("Data\\weapons.dat does not load: not found"); }),
              "Dravenmoor: Data\\weapons.dat does not load: not found\n");
}

TEST_F(LogReports, FailedResultReportsFileLineNameAndDescription)
{
    CPLog::Instance().SetEnabled(true);
    int calls = 0;
    int line = 0;
    const auto failing = [&] { ++calls; return Platform::kResultDeviceLost; };
    const std::string text = Captured([&] { line = __LINE__; REPORT_RESULT(failing()); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(text, std::string("DXError if ") + __FILE__ + " on line " + std::to_string(line) +
                        "\nDeviceLost\n" + Platform::ResultDescription(Platform::kResultDeviceLost) + "\n");

    const std::string unknown = Captured([] { REPORT_RESULT(static_cast<int32_t>(0x80ABCDEFu)); });
    EXPECT_NE(unknown.find("\nUnknown\n"), std::string::npos);
}

TEST_F(LogReports, SuccessResultsReportNothingAndPassThrough)
{
    CPLog::Instance().SetEnabled(true);
    int32_t ok = -1;
    int32_t alsoOk = -1;
    const std::string text = Captured([&] {
        ok = REPORT_RESULT(Platform::kResultOk);
        alsoOk = REPORT_RESULT(Platform::kResultFalse);
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(ok, Platform::kResultOk);
    EXPECT_EQ(alsoOk, Platform::kResultFalse);
}

TEST_F(LogReports, ScriptErrorAndDisplayModeFormats)
{
    CPLog::Instance().SetEnabled(true);
    EXPECT_EQ(Captured([] { ReportScriptError("main.lua:3: attempt to call nil"); }),
              "\nScript Error!\nmain.lua:3: attempt to call nil\n");
    EXPECT_EQ(Captured([] { ReportScriptError("100%s"); }), "\nScript Error!\n100%s\n");
    EXPECT_EQ(Captured([] { ReportDisplayModes({{640, 480, 16}, {1024, 768, 32}}); }),
              "Display modes:\n640x480x16\n1024x768x32\n");
}

// What the screen shows of the failures: the log keeps the newest of them, each on one line and
// without the program's name, the script errors among them whether the log is on or off, and
// counts every one, so whoever shows them tells the new ones.
TEST_F(LogReports, FailuresAreKeptForTheScreenNewestLastWithTheLogOnOrOff)
{
    CPLog& log = CPLog::Instance();
    const uint64_t before = log.GetFailureCount();
    Captured([] { ReportFailure("a.rdf does not load:\nnot found"); });
    EXPECT_EQ(log.GetFailureCount(), before + 1);
    EXPECT_EQ(log.GetKeptFailures().back(), "a.rdf does not load: not found");

    log.SetEnabled(true);
    Captured([] { ReportScriptError("script \"main\": main.lua:3: boom"); });
    EXPECT_EQ(log.GetFailureCount(), before + 2);
    EXPECT_EQ(log.GetKeptFailures().back(), "script \"main\": main.lua:3: boom");

    Captured([] {
        for (size_t i = 0; i < CPLog::kKeptFailures + 3; ++i)
            ReportFailure("failure " + std::to_string(i));
    });
    EXPECT_EQ(log.GetFailureCount(), before + 2 + CPLog::kKeptFailures + 3);
    ASSERT_EQ(log.GetKeptFailures().size(), CPLog::kKeptFailures);
    EXPECT_EQ(log.GetKeptFailures().front(), "failure 3");
    EXPECT_EQ(log.GetKeptFailures().back(), "failure " + std::to_string(CPLog::kKeptFailures + 2));
}

// A failure names a file as the player finds it in the game's folder: its real folders and name
// with '/' between them, and what does not exist as written; a path whose "." or ".." parts would
// fold away, or that leaves the folder, stays as given.
TEST_F(LogReports, FilesAreNamedAsThePlayerFindsThem)
{
    TempDataFolder folder;
    folder.Write("Data/saves/save4.sav", "x");
    const struct {
        const char* given;
        const char* shown;
    } cases[] = {
        {"DATA\\Saves\\save4.sav", "Data/saves/save4.sav"},
        {"DATA\\SAVES\\save9.sav", "Data/saves/save9.sav"},
        {"Data\\Sounds\\x.wav", "Data/Sounds/x.wav"},
        {"Data\\saves\\..\\saves\\save4.sav", "Data/saves/../saves/save4.sav"},
        {"..\\config.cfg", "../config.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownPath(c.given), c.shown) << c.given;
}

// Naming files that are not there, as failures do by the hundred in one folder, keeps the folder's
// cached listing: a file added behind its back (the folder's time put back) stays unseen.
TEST_F(LogReports, NamingAMissingFileKeepsItsFoldersListing)
{
    TempDataFolder folder;
    folder.Write("Data/Textures/a.tga", "a");
    const timespec old[2] = {{978307200, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "Data/Textures", old, 0), 0);
    ASSERT_EQ(ShownPath("DATA\\TEXTURES\\A.TGA"), "Data/Textures/a.tga");
    folder.Write("Data/Textures/b.tga", "b");
    ASSERT_EQ(utimensat(AT_FDCWD, "Data/Textures", old, 0), 0);

    EXPECT_EQ(FileDoesNotLoad("data\\textures\\absent.tga"), "Data/Textures/absent.tga does not load: not found");
    EXPECT_EQ(Platform::FindFile("data\\textures\\b.tga"), std::nullopt) << "the folder was read again";
}
