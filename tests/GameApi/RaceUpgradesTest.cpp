#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Game/PEnemy.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "LevelScriptTest.h"

// The garage's upgrades over the sample campaign's races, whole, as CampaignTrackTest runs them: the
// race script begins each for a new profile whose set-up the garage has changed, and the car holds
// the throttle from the countdown to the finish. Every engine the garage sells finishes, and a
// dearer one sooner; and a car played as a player plays it (the fire key held, nitro whenever it
// is ready, the super weapon with an opponent near, a mine laid past each crow) with the upgrades
// that the prizes of the races before buy finishes too. Race 3's rival, as fast as the car without
// an engine, falls in behind a faster one and fires its gauss gun at it through the whole race.
namespace {

constexpr float kFrame = 1.0f / 30.0f;
// How far behind the car a crow it passed is when the mine is laid (as in CampaignTrackTest).
constexpr float kMineBehindCrow = 15.0f;
// How near an opponent's car is when the super weapon is set off.
constexpr float kSuperReach = 30.0f;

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

struct Outcome {
    std::string end;
    float time;
    float damage;
    float x;
};

// A player's hands beyond the throttle, from GO: the fire key held, nitro pressed twice a second
// (the car's script pushes when a push is ready), the super weapon set off while the set-up has a
// charge and an opponent's car is near, and a mine laid once each crow is some way behind.
class Player {
public:
    explicit Player(std::function<void(const std::string&, bool)> key) : m_key(std::move(key)) {}

    void Frame(const CPLevel& level, const CPPlayer& car, int frame, int charges)
    {
        if (!m_firing) {
            m_key("fire", true);
            m_firing = true;
        }
        if (frame % 15 == 0)
            Press("nitro");
        const Vec3 at = car.GetPosition();
        for (const auto& other : level.GetAICars()) {
            const auto* opponent = dynamic_cast<const CPPlayer*>(other.Get());
            if (charges > 0 && opponent && opponent->GetDamage() < 100.0f &&
                Vec3Length(opponent->GetPosition() - at) < kSuperReach) {
                Press("super");
                break;
            }
        }
        for (const auto& creature : level.GetCreatures()) {
            if (creature->IsTarget() && creature->GetObject()->GetName() == "crow" &&
                at.x - creature->GetObject()->GetPosition().x > kMineBehindCrow &&
                std::find(m_mined.begin(), m_mined.end(), creature.get()) == m_mined.end()) {
                m_mined.push_back(creature.get());
                Press("mine");
            }
        }
    }

private:
    void Press(const std::string& action)
    {
        m_key(action, true);
        m_key(action, false);
    }

    std::function<void(const std::string&, bool)> m_key;
    bool m_firing = false;
    std::vector<const CPCreature*> m_mined;
};

class RaceUpgradesTest : public LevelScriptTest {
protected:
    void SetUp() override
    {
        // Nothing here looks at the picture, and a race runs the same without it in less than half
        // the time: the renderer rests.
        world.kernel->SuspendTask(world.render);
        ASSERT_TRUE(world.scripts->LoadScriptList());
        world.data->LoadShop();
        ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua')"), Results{});
    }
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }
    float Number(const std::string& code) { return std::stof(Eval(code).at(0)); }

    // Race `race` for a new profile with the set-up, the throttle held throughout, and a player's
    // other keys when played; until the race script says the race is over, or its time limit and a
    // margin have passed. The level is then taken down as the race script's scoring does, with
    // nothing scored or saved.
    Outcome Run(int race, const CarSetup& setup, bool played)
    {
        EXPECT_EQ(Eval("SetProfileName('ACE') InitPlayer() local s = {GetCarInfo()} " + std::string(setup.lua) +
                       " SetCarInfo(unpack(s)) return Race.Begin(" + std::to_string(race) + ")"),
                  Results{"true"});
        CPLevel* level = CPLevel::GetInstance();
        const auto* car = level ? dynamic_cast<const CPPlayer*>(level->GetPlayer()) : nullptr;
        if (!car) {
            ADD_FAILURE() << "race " << race << " has no player's car";
            return {"none", 0.0f, 0.0f, 0.0f};
        }
        Player player([this](const std::string& action, bool down) { Key(action, down); });
        Key("accelerate", true);
        Results end{"nil"};
        const int frames = static_cast<int>((Number("return Race.data.timeLimit") + 15.0f) / kFrame);
        for (int frame = 0; frame < frames && end == Results{"nil"}; ++frame) {
            world.Frame(kFrame);
            end = Eval("return Race.Step()");
            if (played && Eval("return Race.CountdownLeft()") == Results{"0"})
                player.Frame(*level, *car, frame, static_cast<int>(Number("return select(10, GetRealCarInfo())")));
        }
        const Outcome outcome{end.at(0), Number("return GetTime2()"), car->GetDamage(), car->GetPosition().x};
        std::printf("race %d, %s%s: %s in %.2f s, damage %.1f\n", race, setup.name, played ? ", played" : "",
                    outcome.end.c_str(), outcome.time, outcome.damage);
        Eval("SetUpdateTime(false) Trackside.End() StopLevel() DeleteLevel() SetLevelStarted(false)");
        return outcome;
    }
};

// The engines a race runs with on the throttle alone, cheapest first.
struct EngineCase {
    int race;
    std::vector<CarSetup> engines;
};

void PrintTo(const EngineCase& c, std::ostream* out) { *out << "race " << c.race; }

class EnginesTest : public RaceUpgradesTest, public ::testing::WithParamInterface<EngineCase> {};

// Each engine finishes the race, unwrecked, and each dearer one sooner than the one before it.
TEST_P(EnginesTest, EachEngineFinishesOnTheThrottleAloneAndADearerOneSooner)
{
    const EngineCase& c = GetParam();
    std::vector<Outcome> runs;
    for (const CarSetup& engine : c.engines)
        runs.push_back(Run(c.race, engine, false));
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(c.engines[i].name);
        EXPECT_EQ(runs[i].end, "'finished'") << "at " << runs[i].time << " s, x " << runs[i].x << ", damage "
                                             << runs[i].damage;
        EXPECT_LT(runs[i].damage, 100.0f);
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
    const Outcome run = Run(3, GetParam(), true);
    EXPECT_EQ(run.end, "'finished'") << "at " << run.time << " s, x " << run.x << ", damage " << run.damage;
    EXPECT_LT(run.damage, 100.0f);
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
