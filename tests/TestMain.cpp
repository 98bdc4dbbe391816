#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The main of every test program. ctest runs a program with --dm_skipped_status=N and reports the
// status N as skipped (cmake/TestGroups.cmake): when the tests run all passed or skipped themselves
// and at least one skipped, the program exits with N. A failure, a crash or a leak found at exit
// still fails, whatever skipped beside it. Run by hand, without the flag, a skip passes as in gtest.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    constexpr const char* kFlag = "--dm_skipped_status=";
    int skippedStatus = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0)
            skippedStatus = std::atoi(argv[i] + std::strlen(kFlag));
    const int result = RUN_ALL_TESTS();
    if (result == 0 && skippedStatus != 0 && testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return skippedStatus;
    return result;
}
