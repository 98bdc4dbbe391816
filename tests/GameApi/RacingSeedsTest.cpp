#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CampaignDriving.h"
#include "Core/PConfigManager.h"

// Race 3 on the throttle alone with the Racing engine, the garage's fastest, over ten seeds of the
// race's chances: the car meets the push zone at its top speed, and the trucks, crows and the
// rival's gauss gun where each seed puts them. It finishes every time (with the push zone in its
// lane, 3 of 8 such runs were thrown back there until wrecked). Ten whole races: the players'
// build only (label "long").
namespace {

class RacingSeedsTest : public UnseenCampaignTest {};

TEST_F(RacingSeedsTest, RaceThreeWithTheRacingEngineOnTheThrottleAloneFinishesWithEverySeed)
{
    constexpr int kSeeds = 10;
    const int32_t first = Config::seed;
    int finished = 0;
    for (int i = 0; i < kSeeds; ++i) {
        const int32_t seed = first + i * 7919;
        Config::seed = seed;
        const RaceRun run = Drive(3, kFrame, {"accelerate"}, {}, {},
                                  "local s = {GetCarInfo()} s[7] = 'engine3' SetCarInfo(unpack(s))");
        std::printf("race 3 with the Racing engine, seed %d: %s in %.2f s, damage %.1f, x %.1f\n", seed,
                    run.outcome.c_str(), run.time, run.damage, run.x);
        EndRace();
        EXPECT_EQ(run.outcome, "'finished'") << "seed " << seed;
        finished += run.outcome == "'finished'";
    }
    std::printf("finished %d of %d\n", finished, kSeeds);
}

} // namespace
