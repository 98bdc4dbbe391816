#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CampaignDriving.h"

// The garage's upgrades over the sample campaign's races, whole, as CampaignTrackTest runs them: the
// race script begins each for a new profile whose set-up the garage has changed, and the car holds
// the throttle from the countdown to the finish. Every engine the garage sells finishes unwrecked,
// and a dearer one sooner on a track it has to itself; and a car played as a player plays it (the
// fire key held, nitro whenever it is ready, the super weapon with an opponent near, a mine laid
// past each crow) with the upgrades that the prizes of the races before buy finishes too. Race 3's
// rival, as fast as the car without an engine, falls in behind a faster one and fires its gauss gun
// at it through the whole race.
namespace {

// A set-up for the race: Lua that changes the new profile's set-up (the start's gun, mines and one
// super-weapon charge), before the race commits it.
struct CarSetup {
    const char* name;
    const char* lua;
};

const CarSetup kNoEngine{"no engine", ""};
const CarSetup kTuned{"Tuned", "s[7] = 'engine1'"};
const CarSetup kTurbo{"Turbo", "s[7] = 'engine2'"};
const CarSetup kRacing{"Racing", "s[7] = 'engine3'"};

void PrintTo(const CarSetup& setup, std::ostream* out) { *out << setup.name; }

// Who races the car: the race's opponents and creatures as its mission sends them, or nobody.
enum class Field { kWholeRace, kAlone };

class RaceUpgradesTest : public UnseenCampaignTest {
protected:
    // A mission of no checkpoints and no enemy sources: the car races alone, past the race's
    // pick-ups and zones (which stand where they stand in the whole race), with no opponent,
    // creature or dropped bonus on the road, each of which the seed moves.
    RaceUpgradesTest() { world.folder.Write("Data/Levels/alone.txt", "sources\n"); }

    // Race `race` for a new profile with the set-up, the throttle held throughout, and the played
    // hands besides when played; until the race script says the race is over, or its time limit
    // and a margin have passed. The race is then taken down, with nothing scored or saved.
    RaceRun Run(int race, const CarSetup& setup, bool played, Field field = Field::kWholeRace)
    {
        PlayedHands hands;
        const std::function<void(CPPlayer&, float)> play = [&](CPPlayer& car, float t) { Play(hands, car, t); };
        const std::string mission =
            field == Field::kAlone ? "Campaign[" + std::to_string(race) + "].mission = 'alone.txt' " : "";
        const RaceRun run =
            Drive(race, kFrame, {"accelerate"}, played ? play : nullptr, {},
                  mission + "local s = {GetCarInfo()} " + std::string(setup.lua) + " SetCarInfo(unpack(s))");
        std::printf("race %d, %s%s%s: %s in %.2f s, damage %.1f\n", race, setup.name, played ? ", played" : "",
                    field == Field::kAlone ? ", alone" : "", run.outcome.c_str(), run.time, run.damage);
        EndRace();
        return run;
    }
};

// The engines a race runs with on the throttle alone, cheapest first.
struct EngineCase {
    int race;
    std::vector<CarSetup> engines;
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << "race " << c.race; }

// The race finished, the car unwrecked.
void ExpectFinished(const RaceRun& run)
{
    EXPECT_EQ(run.outcome, "'finished'") << "at " << run.time << " s, x " << run.x << ", damage " << run.damage;
    EXPECT_LT(run.damage, 100.0f);
}

class EnginesTest : public RaceUpgradesTest, public ::testing::WithParamInterface<EngineCase> {};

// In the whole race each engine finishes, unwrecked, whatever the opponents and the creatures do
// where the seed sends them.
TEST_P(EnginesTest, EachEngineFinishesTheWholeRaceOnTheThrottleAloneUnwrecked)
{
    const EngineCase& c = GetParam();
    for (const CarSetup& engine : c.engines) {
        SCOPED_TRACE(engine.name);
        ExpectFinished(Run(c.race, engine, false));
    }
}

// On the race's track alone each dearer engine finishes sooner than the one before it, in the
// same time whatever the seed. In the whole race a faster car meets the opponents at other places,
// and one of them may stand in its lane there: a rival uaz that its own shot's blast had nudged
// into the car's lane cost the Racing engine some 2.5 s in race 3, which put it behind the Turbo
// engine.
TEST_P(EnginesTest, ADearerEngineFinishesSoonerAloneOnTheTrack)
{
    const EngineCase& c = GetParam();
    std::vector<RaceRun> runs;
    for (const CarSetup& engine : c.engines)
        runs.push_back(Run(c.race, engine, false, Field::kAlone));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(c.engines[i].name);
        ExpectFinished(runs[i]);
        if (i > 0) {
            EXPECT_LT(runs[i].time, runs[i - 1].time) << "than with " << c.engines[i - 1].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Races, EnginesTest,
                         ::testing::Values(EngineCase{3, {kNoEngine, kTuned, kTurbo, kRacing}},
                                           EngineCase{1, {kNoEngine, kRacing}}, EngineCase{2, {kNoEngine, kRacing}}),
                         [](const ::testing::TestParamInfo<EngineCase>& race) {
                             return "Race" + std::to_string(race.param.race);
                         });

class PlayedTest : public RaceUpgradesTest, public ::testing::WithParamInterface<CarSetup> {};

// Race 3 played with what the first two races' prizes buy in the garage. A new profile has no
// money; bronze in races 1 and 2 pays 1200 and 1800, and the crows' bounties a few tens more, for
// the Turbo engine (3000), the dearest engine that money pays for, or the Tuned engine with steel
// armour (2500) or with a super-weapon charge (2300), the start's charge having gone in race 1;
// gold in both pays 7000, for the Racing engine with steel armour (6000).
TEST_P(PlayedTest, RaceThreePlayedWithWhatTheFirstTwoPrizesBuyFinishes)
{
    ExpectFinished(Run(3, GetParam(), true));
}

INSTANTIATE_TEST_SUITE_P(Prizes, PlayedTest,
                         ::testing::Values(CarSetup{"Turbo", "s[7] = 'engine2' s[9] = '' s[10] = 0"},
                                           CarSetup{"Tuned, steel armour",
                                                    "s[7] = 'engine1' s[8] = 'steel' s[9] = '' s[10] = 0"},
                                           CarSetup{"Tuned, a super-weapon charge", "s[7] = 'engine1'"},
                                           CarSetup{"Racing, steel armour",
                                                    "s[7] = 'engine3' s[8] = 'steel' s[9] = '' s[10] = 0"}),
                         [](const ::testing::TestParamInfo<CarSetup>& setup) {
                             std::string name;
                             for (const char* c = setup.param.name; *c; ++c) {
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             }
                             return name;
                         });

}  // namespace
