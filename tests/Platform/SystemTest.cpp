#include <gtest/gtest.h>

#include "Platform/System.h"

TEST(SystemRand, FollowsTheClassicSequence)
{
    // First values of the classic generator for seeds 1 and 0.
    Platform::SeedRand(1);
    EXPECT_EQ(Platform::Rand(), 41);
    EXPECT_EQ(Platform::Rand(), 18467);
    EXPECT_EQ(Platform::Rand(), 6334);
    Platform::SeedRand(0);
    EXPECT_EQ(Platform::Rand(), 38);
    for (int i = 0; i < 1000; ++i) {
        const int r = Platform::Rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, Platform::kRandMax);
    }
}

// The looks' stream is the same generator with a state of its own: drawing it, however often,
// leaves the world's sequence where it was.
TEST(SystemRand, TheLooksStreamKeepsAStateOfItsOwn)
{
    Platform::SeedRand(1);
    Platform::SeedVisualRand(1);
    EXPECT_EQ(Platform::VisualRand(), 41);
    for (int i = 0; i < 1000; ++i)
        Platform::VisualRand();
    EXPECT_EQ(Platform::Rand(), 41);
    EXPECT_EQ(Platform::Rand(), 18467);
    Platform::SeedVisualRand(0);
    EXPECT_EQ(Platform::VisualRand(), 38);
    EXPECT_EQ(Platform::Rand(), 6334);
}

TEST(SystemClock, CounterIsMonotonic)
{
    const int64_t a = Platform::QueryCounter();
    const int64_t b = Platform::QueryCounter();
    EXPECT_LE(a, b);
    EXPECT_GT(Platform::CounterFrequency(), 0);
}
