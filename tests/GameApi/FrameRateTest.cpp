#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CampaignDriving.h"
#include "Core/PConfigManager.h"

// The sample campaign's races at the frame rates players' machines give them: a slow machine's ten
// frames a second, the usual 30 and 60, a fast display's 144 and a machine with the display's pace
// off at 240. The world steps by its own fixed step whatever the frame rate, so each race plays
// alike: the same seed gives the throttle alone the same pick-ups, the same hold in the stop zone,
// the same time within a frame or two and the same medal, and the played hands (CampaignDriving.h)
// beat it at every rate. These races cost the frames of the fast rates on top of the world's
// steps: they run in the players' build only (label "long").
namespace {

// The first rate is the one the others are held to.
constexpr float kRates[] = {30.0f, 10.0f, 60.0f, 144.0f, 240.0f};
// How far a race's time on the throttle alone may come from its time at the first rate: a key's
// press lands on a frame, and the frames of different rates fall at different points of a step.
constexpr float kTimeSlack = 1.5f;
// The stop zone holds the car four seconds; a frame's sample of the hold may add a tenth.
constexpr float kStopHold = 4.0f;

class FrameRateTest : public UnseenCampaignTest, public ::testing::WithParamInterface<int> {
protected:
    struct Row {
        float rate;
        RaceRun alone;
        float held;
        std::string medal;
        RaceRun played;
    };

    std::string Medal(int race, float time)
    {
        return Eval("return Race.medalNames[Race.MedalFor(" + std::to_string(time) + ", Campaign[" +
                    std::to_string(race) + "].medals)]")
            .at(0);
    }

    // Race `race` at `rate` frames a second on the throttle alone, then played, with the same seed.
    Row RunAt(int race, float rate, int32_t seed)
    {
        Row row{rate, {}, 0.0f, "", {}};
        const float frame = 1.0f / rate;
        Config::seed = seed;
        float last = 0.0f;
        row.alone = Drive(race, frame, {"accelerate"}, [&](CPPlayer& car, float t) {
            // Locked while the race runs and the car is whole, the stop zone holds it: for the race
            // clock's time (a slow motion's frames count less).
            if (t >= 0.0f && car.IsLocked() && car.GetDamage() < 100.0f)
                row.held += t - last;
            last = std::max(t, 0.0f);
        });
        row.medal = Medal(race, row.alone.time);
        EndRace();
        Config::seed = seed;
        PlayedHands hands;
        row.played = Drive(race, frame, {"accelerate"}, [&](CPPlayer& car, float t) { Play(hands, car, t); });
        EndRace();
        std::printf("race %d at %3.0f frames a second: the throttle alone %s in %.2f s (%s), pick-ups %zu of %zu, held "
                    "%.2f s in the stop zone; played %s in %.2f s, pick-ups %zu of %zu\n",
                    race, rate, row.alone.outcome.c_str(), row.alone.time, row.medal.c_str(), row.alone.taken,
                    row.alone.pickups, row.held, row.played.outcome.c_str(), row.played.time, row.played.taken,
                    row.played.pickups);
        std::fflush(stdout);
        return row;
    }
};

TEST_P(FrameRateTest, EachRacePlaysAlikeAtEveryFrameRate)
{
    const int race = GetParam();
    const int32_t seed = Config::seed;
    std::vector<Row> rows;
    for (const float rate : kRates)
        rows.push_back(RunAt(race, rate, seed));
    const Row& first = rows.front();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(row.rate)) + " frames a second");
        ASSERT_EQ(row.alone.outcome, "'finished'");
        EXPECT_EQ(row.alone.taken, row.alone.pickups) << "every pick-up in the car's lane";
        EXPECT_NEAR(row.held, kStopHold, 0.15f) << "the stop zone's hold";
        EXPECT_NEAR(row.alone.time, first.alone.time, kTimeSlack);
        EXPECT_EQ(row.medal, first.medal);
        ASSERT_EQ(row.played.outcome, "'finished'");
        EXPECT_GE(row.played.taken + 1, row.played.pickups) << "at least all the pick-ups but one";
        EXPECT_LT(row.played.time, row.alone.time) << "played, the race is faster than on the throttle alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Races, FrameRateTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& param) { return "Race" + std::to_string(param.param); });

} // namespace
