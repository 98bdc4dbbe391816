#include <gtest/gtest.h>

#include <cstdlib>

// Tests for TestRunCheck's run of ctest over this program, which is never registered itself: each
// suite passes, skips or fails as its name says.
TEST(Passing, One) {}
TEST(Passing, Two) {}

TEST(Skipping, Passes) {}
TEST(Skipping, Skips) { GTEST_SKIP() << "skipped on purpose"; }

TEST(FailingBesideASkip, Skips) { GTEST_SKIP() << "skipped on purpose"; }
TEST(FailingBesideASkip, Fails) { ADD_FAILURE() << "failed on purpose"; }

// Run alone: a skip, and a skip whose process then ends in error, as a leak found at exit ends it.
TEST(Alone, Skips) { GTEST_SKIP() << "skipped on purpose"; }
TEST(Alone, SkipsThenEndsInError)
{
    std::atexit([] { std::_Exit(3); });
    GTEST_SKIP() << "skipped on purpose, the process ends in error";
}
