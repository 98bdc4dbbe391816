#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "Fixtures/TempDir.h"

// A check of the test run itself, not of the engine: a failure must fail scripts/test even when the
// test would pass if it were run again. With DM_FAIL_ONCE_CHECK naming a file that does not exist
// yet, this test makes the file and fails; while the file exists it passes, as it does whenever
// the variable is unset (every ordinary run).
TEST(TestRunCheck, FailsOnceWhenAsked)
{
    const char* marker = std::getenv("DM_FAIL_ONCE_CHECK");
    if (!marker || !*marker || std::filesystem::exists(marker))
        return;
    std::ofstream(marker) << "failed once\n";
    ADD_FAILURE() << "DM_FAIL_ONCE_CHECK is set: this test fails once, on purpose (marker " << marker << ")";
}

// The sample program's tests registered as the build registers a unit program's (a process per
// suite, the suite Alone a process per test) and run by ctest: each entry's outcome as ctest reports
// it. A skip shows as skipped, in a suite's process too; a failure beside a skip, or a process that
// ends in error after its test skipped (as one whose leaks are found at exit), still fails.
TEST(TestRunCheck, ASkippedTestShowsAsSkippedAndAFailureBesideItStillFails)
{
    TempDataFolder folder;
    const std::string dir = folder.Path().string();
    folder.Write("CTestTestfile.cmake", "include([==[" DM_TEST_GROUPS_SCRIPT "]==])\n"
                                        "dm_register_tests(EXECUTABLE [==[" DM_TEST_RUN_SAMPLE "]==] EXECUTOR [==[]==]"
                                        " WORKING_DIR [==[" + dir + "]==] GROUP suite CTEST_FILE [==[" + dir +
                                        "/tests.cmake]==] PROPERTIES [===[]===] ALONE [==[Alone.*]==])\n"
                                        "include([==[" + dir + "/tests.cmake]==])\n");
    FILE* run = popen("\"" DM_CTEST_COMMAND "\" 2>&1", "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, run)) > 0;)
        output.append(buffer, n);
    const int status = pclose(run);
    EXPECT_NE(status, 0) << "a failed entry fails the run";

    // "1/5 Test #1: Passing.* .......   Passed    0.01 sec", "***Skipped", "***Failed"...
    std::map<std::string, std::string> outcomes;
    const std::regex line(R"(Test +#[0-9]+: (\S+) \.*[ *]*(\w+))");
    std::istringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (std::regex_search(text, match, line))
            outcomes[match[1]] = match[2];
    }
    const std::map<std::string, std::string> expected = {
        {"Passing.*", "Passed"},
        {"Skipping.*", "Skipped"},
        {"FailingBesideASkip.*", "Failed"},
        {"Alone.Skips", "Skipped"},
        {"Alone.SkipsThenEndsInError", "Failed"},
    };
    // ctest's own lines shown indented: scripts/test reads unindented ones as the outer run's.
    std::string shown;
    std::istringstream again(output);
    for (std::string text; std::getline(again, text);)
        shown += "  ctest| " + text + "\n";
    EXPECT_EQ(outcomes, expected) << shown;
}
