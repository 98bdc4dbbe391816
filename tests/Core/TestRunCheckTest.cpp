#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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
