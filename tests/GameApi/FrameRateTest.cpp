#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// How a race ended, as the race script and the game data hold it.
struct RaceEnd {
    std::string outcome;
    float time = 0.0f;
    std::string money;
    std::string charges;
    int kills = 0;
};

// Race `race` of the sample campaign in an engine of its own whose world takes `seed`, begun by the
// race script for a new profile and driven on the throttle alone. The race script's step
// (Race.Step) is taken with the world's, at the main script's priority, as the game's main script
// takes it: once for each step of the world whatever the frame rate. The renderer draws every
// pass, as in the game. A race in an engine of its own, so that each starts from the same seed
// with nothing of another race left in the world.
class SteppedRace {
public:
    SteppedRace(int race, int32_t seed) : m_race(race)
    {
        MakeWorld(seed);
        world->folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        m_script = std::make_unique<CPLuaScript>();
        EXPECT_GE(m_script->Load("probe"), 0);
        EXPECT_TRUE(world->scripts->LoadScriptList());
        world->data->LoadShop();
        EXPECT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') SetProfileName('ACE') "
                       "InitPlayer() return Race.Begin(" + std::to_string(race) + ")"),
                  std::vector<std::string>{"true"});
        world->scripts->SendCommandByCategory("action_listener", "key_action", "accelerate,1");
        world->EachStep([this] {
            if (Running())
                m_outcome = Eval("return Race.Step()").at(0);
        });
    }
    ~SteppedRace()
    {
        world->StopSteps();
        Eval("SetUpdateTime(false) Trackside.End() StopLevel() DeleteLevel() SetLevelStarted(false)");
        m_script.reset();
        GameApi::FreeScreens();
    }

    bool Running() const { return m_outcome == "nil"; }
    // Passes of `frame` seconds until the race ends, or no longer than its time limit allows.
    void RunToEnd(float frame)
    {
        const float limit = std::stof(Eval("return Campaign[" + std::to_string(m_race) + "].timeLimit").at(0));
        for (int i = 0; i < static_cast<int>((limit + kPastLimit) / frame) && Running(); ++i)
            world->Frame(frame);
    }
    RaceEnd End()
    {
        RaceEnd end;
        end.outcome = m_outcome;
        end.time = std::stof(Eval("return GetTime2()").at(0));
        end.money = Eval("return GetMoney()").at(0);
        end.charges = Eval("return select(10, GetRealCarInfo())").at(0);
        end.kills = world->data->m_kills;
        return end;
    }

    std::optional<GameWorld> world;

private:
    // How far past a race's time limit it is driven (the countdown's seconds among them), for the
    // race script to say how it ended.
    static constexpr float kPastLimit = 15.0f;

    // The world made while DM_SEED holds the seed, so that it takes it and says so; the variable
    // is put back at once.
    void MakeWorld(int32_t seed)
    {
        const char* was = std::getenv("DM_SEED");
        const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
        setenv("DM_SEED", std::to_string(seed).c_str(), 1);
        world.emplace();
        if (saved)
            setenv("DM_SEED", saved->c_str(), 1);
        else
            unsetenv("DM_SEED");
    }
    std::vector<std::string> Eval(const std::string& code) const
    {
        std::string error;
        std::vector<std::string> out = EvalLua(m_script->GetState(), code, error);
        if (out == std::vector<std::string>{"error"})
            ADD_FAILURE() << code << ": " << error;
        return out;
    }

    int m_race;
    std::unique_ptr<CPLuaScript> m_script;
    std::string m_outcome = "nil";
};

// With the race script stepped with the world, as the game's main script steps it, and the
// renderer drawing (and its sky choosing the weather) every pass, a seed gives the same race at
// every frame rate, to the step: the world draws its random numbers in its steps alone, so its
// checkpoints drop the same bonuses.
TEST(SteppedFrameRate, RaceOneOnTheThrottleAloneEndsAlikeAtEveryFrameRate)
{
    const int32_t seed = GameWorld::ChooseSeed();
    std::vector<std::pair<float, RaceEnd>> ends;
    for (const float rate : {10.0f, 60.0f, 240.0f}) {
        SteppedRace race(1, seed);
        race.RunToEnd(1.0f / rate);
        const RaceEnd end = race.End();
        std::printf("race 1 at %3.0f frames a second, seed %d: %s in %.2f s, money %s, super weapon charges %s, kills "
                    "%d\n",
                    rate, seed, end.outcome.c_str(), end.time, end.money.c_str(), end.charges.c_str(), end.kills);
        std::fflush(stdout);
        ends.emplace_back(rate, end);
    }
    const RaceEnd& first = ends.front().second;
    for (const auto& [rate, end] : ends) {
        SCOPED_TRACE(std::to_string(static_cast<int>(rate)) + " frames a second");
        EXPECT_EQ(end.outcome, "'finished'");
        EXPECT_EQ(end.time, first.time);
        EXPECT_EQ(end.money, first.money);
        EXPECT_EQ(end.charges, first.charges);
        EXPECT_EQ(end.kills, first.kills);
    }
}

} // namespace
