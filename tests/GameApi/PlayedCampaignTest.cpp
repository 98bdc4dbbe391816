#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "CampaignDriving.h"
#include "Core/PConfigManager.h"

// The sample campaign's races as a player plays them, over the real engine and scripts: the keys
// reach the car's own script (jeep.lua) as the input task sends them. The car does not steer on
// the ground; its script holds it in the lane where the races put the pick-ups (trackside.lua),
// whatever pushes it, and its nitro push adds to the throttle at any speed.
namespace {

class PlayedCarTest : public UnseenCampaignTest {
protected:
    // Where the car in race 1 is (x, along the road) and how fast it goes, every frame from GO on,
    // the throttle held from the start and the nitro pressed once its speed first reaches
    // `nitroAt` (none when negative), up to 3 s after its speed first reaches `until`.
    struct Sample {
        float t;
        float x;
        float speed;
    };
    std::vector<Sample> Trace(float nitroAt, float until)
    {
        std::vector<Sample> trace;
        float end = 1e9f;
        Drive(1, kFrame, {"accelerate"}, [&](CPPlayer& player, float t) {
            if (t < 0.0f)
                return;
            const float speed = Number("return GetPlayerSpeed()");
            if (nitroAt >= 0.0f && speed >= nitroAt) {
                Press("nitro");
                nitroAt = -1.0f;
            }
            if (end > 1e8f && speed >= until)
                end = t + 3.0f;
            trace.push_back({t, player.GetPosition().x, speed});
        }, [&] { return !trace.empty() && trace.back().t >= end; });
        EndRace();
        return trace;
    }
    // How far the car of the trace went in the 3 s after its speed first reached `speed`.
    static float DistanceFrom(const std::vector<Sample>& trace, float speed)
    {
        const auto from = std::find_if(trace.begin(), trace.end(), [&](const Sample& s) { return s.speed >= speed; });
        if (from == trace.end())
            return 0.0f;
        const auto to = std::find_if(from, trace.end(), [&](const Sample& s) { return s.t >= from->t + 3.0f; });
        return to == trace.end() ? 0.0f : to->x - from->x;
    }
};

// A player who plays: the throttle held and the played hands (CampaignDriving.h: the nitro whenever
// a push is ready, the fire key held from GO, the super weapon 1.5 s after GO with the rival beside
// the car, a mine laid behind each crow the car passes). Its pick-ups, its bonuses and its time beside the car on the throttle alone
// (CampaignTrackTest, which holds that it earns bronze and no better), for two seeds of the race's
// chances each.
class PlayedCampaignTest : public PlayedCarTest, public ::testing::WithParamInterface<std::tuple<int, int>> {};

// How far a push may take the car across the road before it is back in its lane (units; a pick-up
// reaches some 0.6 across it).
constexpr float kLaneSlack = 1.5f;

TEST_P(PlayedCampaignTest, APlayedCarKeepsItsLaneTakesItsPickupsAndBeatsTheThrottle)
{
    const auto [race, seed] = GetParam();
    Config::seed = seed;
    PlayedHands hands;
    const RaceRun run =
        Drive(race, kFrame, {"accelerate"}, [&](CPPlayer& player, float t) { Play(hands, player, t); });
    const std::string medals = "Campaign[" + std::to_string(race) + "].medals";
    const float silver = Number("return " + medals + "[2]");
    std::printf("race %d played (seed %d): %s in %.2f s, medal %s; pick-ups %zu of %zu (%s); bonuses %zu of %zu (%s); "
                "kills %d; mines laid %zu; the super weapon with an opponent %.1f units away; at most %.2f units off "
                "its lane\n",
                race, seed, run.outcome.c_str(), run.time,
                Eval("return Race.medalNames[Race.MedalFor(" + std::to_string(run.time) + ", " + medals + ")]").at(0).c_str(),
                run.taken, run.pickups, Eval("return table.concat(Trackside.taken, ', ')").at(0).c_str(),
                run.bonuses.Taken(), run.bonuses.drops.size(), run.bonuses.Names().c_str(), run.kills,
                hands.mined.size(), hands.superWith, run.offLane);
    EXPECT_GE(hands.superWith, 0.0f) << "the super weapon was set off";
    EXPECT_LE(hands.superWith, PlayedHands::kOpponentNear) << "the super weapon was set off with an opponent near";
    EXPECT_FALSE(hands.mined.empty()) << "a mine was laid behind a crow";
    ASSERT_EQ(run.outcome, "'finished'");
    EXPECT_LE(run.offLane, kLaneSlack) << "the car keeps its lane";
    EXPECT_GE(run.taken, run.pickups - 1) << "the pick-ups in the car's lane";
    EXPECT_EQ(run.bonuses.drops.size(), static_cast<size_t>(Number("return GetCheckPointsCount()")))
        << "each checkpoint dropped its bonus";
    EXPECT_EQ(run.bonuses.Taken(), run.bonuses.drops.size()) << "every bonus a checkpoint dropped: " << run.bonuses.Names();
    EXPECT_LE(run.time, silver) << "faster than the throttle alone, which earns bronze and no better";
}

INSTANTIATE_TEST_SUITE_P(Races, PlayedCampaignTest,
                         ::testing::Combine(::testing::Values(1, 2, 3), ::testing::Values(11, 977)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& param) {
                             return "Race" + std::to_string(std::get<0>(param.param)) + "Seed" +
                                    std::to_string(std::get<1>(param.param));
                         });

// Nitro pressed standing at GO, at 10 units a second and at the top speed carries the car further
// over the next 3 s than the throttle alone, which the push does not rest.
TEST_F(PlayedCarTest, NitroPressedAtAnySpeedCarriesTheCarFurtherThanTheThrottle)
{
    const struct {
        const char* when;
        float speed;
    } cases[] = {{"standing at GO", 0.0f}, {"at 10 units a second", 10.0f}, {"at the top speed", 19.8f}};
    const std::vector<Sample> alone = Trace(-1.0f, cases[2].speed);
    for (const auto& moment : cases) {
        const float throttle = DistanceFrom(alone, moment.speed);
        const float nitro = DistanceFrom(Trace(moment.speed, moment.speed), moment.speed);
        std::printf("nitro pressed %s: %.1f units in 3 s, the throttle alone %.1f\n", moment.when, nitro, throttle);
        EXPECT_GT(throttle, 0.0f) << moment.when;
        EXPECT_GT(nitro, throttle) << "nitro pressed " << moment.when;
    }
}

// Left or Right held on the ground: the car does not steer there, and the keys cost nothing. At 60
// frames a second the engine's air pitch read Left when the stop zone's hold lifted the car's back
// wheels, and the car drove on nose down and off its lane: it missed the speed pick-up and lost
// bronze (75.3 s, 70.8 s without the key).
TEST_F(PlayedCarTest, SteeringHeldOnTheGroundCostsNothing)
{
    const RaceRun left = Drive(1, 1.0f / 60.0f, {"accelerate", "left"});
    std::printf("race 1 at 60 frames a second with Left held: %s in %.2f s, pick-ups %zu of %zu, at most %.2f units off "
                "its lane\n",
                left.outcome.c_str(), left.time, left.taken, left.pickups, left.offLane);
    ASSERT_EQ(left.outcome, "'finished'");
    EXPECT_LE(left.offLane, kLaneSlack);
    EXPECT_EQ(left.taken, left.pickups);
    EXPECT_LE(left.time, Number("return Campaign[1].medals[3]")) << "the throttle alone's bronze";
}

} // namespace
