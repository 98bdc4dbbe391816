#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Fixtures/TestGun.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "LevelScriptTest.h"

// The opponents of the sample campaign on level1, over the real engine: the first mission's car
// entry becomes an AI car driven along the track by the vehicle AI, its creature entry stays a
// creature, the AI car's gun fires at the player's car through its model's action-listener script,
// and a level loaded again leaves nothing of the earlier one's opponents.
namespace {

constexpr float kRoadReach = 10.0f;  // the corridor between level1's banks
constexpr float kLane = 3.5f;        // how far beside the centre line level1's sources stand
// Seconds an AI car from the north gate drives down level1's start straight before its bend.
constexpr int kOnTheRoad = 2;
// A mission of one opponent car (at the "north" source) and one creature (at "south").
const char* const kOneOfEach = "10.0 1 0 3 zil_130_,100 0 crow,100\nsources\nnorth gate 1 2.5 zil_130_,100\n"
                               "south nest 1 3.0 crow,100\n";

// Distance in x and y from the spline's ring of centre lines.
float DistanceFromSpline(const CPTrackSpline& spline, const Vec3& p)
{
    float best = 1e9f;
    const SPSplineLine* line = spline.GetHead();
    do {
        const Vec3 a = line->centre;
        const Vec3 b = line->ahead->centre;
        const float abx = b.x - a.x, aby = b.y - a.y;
        const float length2 = abx * abx + aby * aby;
        const float t = length2 > 0.0f ? std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / length2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(p.x - (a.x + abx * t), p.y - (a.y + aby * t)));
        line = line->ahead;
    } while (line && line != spline.GetHead());
    return best;
}

class OpponentsTest : public LevelScriptTest {
protected:
    // Level1 with a mission (one car and one creature unless given) and the campaign's car, started
    // as the race script starts them.
    CPLevel& StartMission1(const std::string& mission = "one_of_each.txt")
    {
        world.folder.Write("Data/Levels/one_of_each.txt", kOneOfEach);
        Eval("SetPlayerName('car') InitLevel('level1') LoadMissionInfo('" + mission + "') StartLevel()");
        CPLevel* level = CPLevel::GetInstance();
        EXPECT_NE(level, nullptr);
        return *level;
    }

    // The controllers of the vehicle AI that drive a car.
    std::vector<CPGameObject*> DrivenCars() const
    {
        std::vector<CPGameObject*> cars;
        for (int32_t i = 0; i < world.ai->GetVehicleCount(); ++i) {
            if (CPGameObject* car = world.ai->GetVehicle(i)->PeekCar())
                cars.push_back(car);
        }
        return cars;
    }

    static CPPlayer* Opponent(const CPLevel& level)
    {
        return level.GetAICars().empty() ? nullptr : dynamic_cast<CPPlayer*>(level.GetAICars()[0].Get());
    }
};

// The north source's "zil_130_" is a car, the south source's "crow" a creature.
TEST_F(OpponentsTest, TheCarEntryDrivesAlongTheTrackAndTheCreatureEntryStaysACreature)
{
    CPLevel& level = StartMission1();
    ASSERT_EQ(level.GetAICars().size(), 1u);
    CPPlayer* car = Opponent(level);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetModelName(), "zil_130_");
    EXPECT_EQ(car->GetType(), CPPlayer::kFactionOne);
    EXPECT_EQ(level.GetCreatures().size(), 1u);
    EXPECT_EQ(DrivenCars(), std::vector<CPGameObject*>{car});

    const CPTrackSpline& spline = *level.GetSpline(0);
    const Vec3 start = car->GetPosition();
    EXPECT_NEAR(DistanceFromSpline(spline, start), kLane, 0.5f) << "placed on the road, in the source's lane";
    float worst = 0.0f;
    for (int frame = 0; frame < kOnTheRoad * 60; ++frame) {
        world.Frame();
        worst = std::max(worst, DistanceFromSpline(spline, car->GetPosition()));
    }
    EXPECT_LT(worst, kRoadReach) << "the car left the road";
    EXPECT_GT(car->GetPosition().x - start.x, 20.0f) << "the car did not drive along +x";

    // The game functions on AI cars see it: its damage, its side, the radar, the nearest car of
    // its side, its health bar.
    EXPECT_EQ(Eval("return GetAICount(), GetAIDamage('zil_130'), IsLightLeft(), IsDarkLeft(), IsPlayerDead('zil_130')"),
              (Results{"1", "0", "1", "0", "false"}));
    EXPECT_EQ(Eval("local n, t = GetAIPositions() return n, #t"), (Results{"3", "3"}));
    const Results nearest = Eval("local x, y, z, car, d = GetNearestQuorrelPlayer(GetPlayerPosition()) "
                                 "local cx = GetPosition(car) return x == cx, d > 0");
    EXPECT_EQ(nearest, (Results{"true", "true"}));
    const Results bar = Eval("local x, y, z, car = GetNearestQuorrelPlayer(GetPlayerPosition()) "
                             "return GetHelthBarCoord(car)");
    ASSERT_EQ(bar.size(), 3u);
    EXPECT_NEAR(std::stof(bar[2]), 47.0f, 0.01f) << "the full health bar of an undamaged car";
}

// The race's start: every car stands locked for the countdown, then goes as the race clock starts.
// The player's car follows the opponent down the start straight; the opponent's script holds the
// trigger as the car comes within its reach and the gun the level aims at the player's car (the
// plasma gun of the second mission) hits it.
TEST_F(OpponentsTest, AnOpponentFiresAtThePlayersCarAndDamagesIt)
{
    ASSERT_TRUE(world.scripts->LoadScriptList());
    CommitTestGun(*world.data);
    // The opponent alone: no creature's blow may pass for its shots.
    world.folder.Write("Data/Levels/duel.txt", "10.0 1 0 3 zil_130_,100 0 crow,100\nsources\nnorth gate 1 2.5 zil_130_,100\n");
    Eval("SetCurrentMission(2)");

    CPLevel& level = StartMission1("duel.txt");
    ASSERT_TRUE(level.GetCreatures().empty());
    CPPlayer* opponent = Opponent(level);
    ASSERT_NE(opponent, nullptr);
    ASSERT_NE(opponent->GetWeaponModel(), nullptr) << "its gun is mounted";
    auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
    ASSERT_NE(player, nullptr);
    const Vec3 behind = opponent->GetPosition() - Vec3(20.0f, 0.0f, 0.0f);
    player->SetPositionRecursive(Vec3(behind.x, behind.y, behind.z + 0.5f));
    player->UpdateMatrices();

    Eval("LockPlayers(true)");
    world.Run(5.2f);
    Eval("LockPlayers(false) ClearLevelTimers() SetUpdateTime(true)");
    player->SetControls(1.0f, 0.0f);
    for (int frame = 0; frame < 4 * 60 && player->GetDamage() == 0.0f; ++frame)
        world.Frame();
    EXPECT_GT(player->GetDamage(), 0.0f) << "the opponent at " << opponent->GetPosition().x << " never hit the car at "
                                         << player->GetPosition().x;
    EXPECT_LT(opponent->GetAmmunition(0), 1.0f);
    EXPECT_EQ(opponent->GetDamage(), 0.0f) << "its own shots spared it";
}

// Each race arms its opponents from their models' own descriptions (Data/Descriptions/uaz.xml and
// zil_130_.xml), whatever the player fitted and whether their scripts run or not: each model
// carries a gun of its own in each mission and armour. The level turns the gun onto the player's car, and
// the gun's enemy shots (tracers, rockets, plasma bolts, homing rockets, gauss beams) damage it.
// The cars stand locked; the opponent's trigger is held for it.
TEST_F(OpponentsTest, EachRaceArmsItsOpponentsWithGunsOfTheirOwnThatHitThePlayer)
{
    CommitTestGun(*world.data);
    const struct {
        const char* model;
        int mission;
        const char* gun;
    } cases[] = {{"uaz", 1, "mgun"},         {"zil_130_", 1, "rlauncher"}, {"uaz", 2, "hmgun"},
                 {"zil_130_", 2, "plasma"},   {"uaz", 3, "gauss"},          {"zil_130_", 3, "ssrlauncher"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " in race " + std::to_string(c.mission));
        world.folder.Write("Data/Levels/duel.txt", std::string("10.0 1 0 3 x,100 0 crow,100\nsources\nnorth gate 1 2.5 ") +
                                                      c.model + ",100\n");
        Eval("SetCurrentMission(" + std::to_string(c.mission) + ")");
        CPLevel& level = StartMission1("duel.txt");
        Eval("LockPlayers(true)");
        CPPlayer* opponent = Opponent(level);
        ASSERT_NE(opponent, nullptr);
        EXPECT_EQ(opponent->GetWeaponName(), c.gun);
        ASSERT_NE(opponent->GetWeaponModel(), nullptr);
        EXPECT_TRUE(opponent->GetWeaponModel()->IsVisible());
        float armour = 0.0f, maximum = 0.0f;
        ASSERT_TRUE(opponent->GetArmour(armour, maximum));
        EXPECT_GT(armour, 0.0f);
        EXPECT_EQ(opponent->GetLife(), 100.0f + armour);
        auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
        ASSERT_NE(player, nullptr);
        const Vec3 behind = opponent->GetPosition() - Vec3(15.0f, 0.0f, 0.0f);
        player->SetPositionRecursive(Vec3(behind.x, behind.y, behind.z + 0.5f));
        player->UpdateMatrices();
        world.Run(1.0f);
        opponent->SetShot(true);
        for (int frame = 0; frame < 3 * 60 && player->GetDamage() == 0.0f; ++frame)
            world.Frame();
        EXPECT_LT(opponent->GetAmmunition(0), 1.0f);
        EXPECT_GT(player->GetDamage(), 0.0f);
        EXPECT_EQ(opponent->GetDamage(), 0.0f) << "its own shots spared it";
        Eval("StopLevel() DeleteLevel()");
    }
}

// A model whose description's entry is unusable arms nothing it cannot: a gun the weapons table
// lacks leaves the set-up's, an armour that is no number leaves none, each fault one line on
// stderr naming the file; a model whose description has no entry carries the set-up's gun and no
// armour.
TEST_F(OpponentsTest, ADescriptionsUnusableOpponentEntryLeavesTheSetUpsGun)
{
    CommitTestGun(*world.data);
    for (const char* model : {"zil_130_", "uaz"}) {
        const std::string file = std::string("Data/Descriptions/") + model + ".xml";
        const std::string description = world.folder.Read(file);
        const size_t entry = description.find("<opponent");
        ASSERT_NE(entry, std::string::npos) << file;
        world.folder.Write(file, description.substr(0, entry) +
                                     (model == std::string("uaz") ? ""
                                                                  : "<opponent armour=\"0.5x\">"
                                                                    "<gun mission=\"1\" name=\"nonesuch\"/></opponent>\n"));
    }
    world.folder.Write("Data/Levels/pair.txt", "10.0 1 0 3 x,100 0 crow,100\nsources\nnorth gate 1 2.5 zil_130_,100\n"
                                               "south nest 1 3.0 uaz,100\n");
    Eval("SetCurrentMission(1)");
    testing::internal::CaptureStderr();
    CPLevel& level = StartMission1("pair.txt");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(level.GetAICars().size(), 2u);
    for (const auto& car : level.GetAICars()) {
        const auto* opponent = dynamic_cast<const CPPlayer*>(car.Get());
        SCOPED_TRACE(opponent->GetModelName());
        EXPECT_EQ(opponent->GetWeaponName(), "mgun") << "the set-up's gun";
        float armour = 0.0f, maximum = 0.0f;
        EXPECT_FALSE(opponent->GetArmour(armour, maximum));
        EXPECT_EQ(opponent->GetLife(), 100.0f);
    }
    for (const char* fault : {"Data/Descriptions/zil_130_.xml: the opponent \"zil_130_\" has the armour \"0.5x\"",
                              "Data/Descriptions/zil_130_.xml: the opponent \"zil_130_\" is to carry \"nonesuch\""})
        EXPECT_NE(said.find(std::string("Dravenmoor: ") + fault), std::string::npos) << said;
}

// InitLevel over a running level, and a stopped and deleted level: the earlier level's opponent
// is freed, and nothing of it is left in the level or with the vehicle AI's controllers.
TEST_F(OpponentsTest, ALevelLoadedAgainHasNoOpponentsLeftOver)
{
    const CPGameObject* first = Opponent(StartMission1());
    ASSERT_NE(first, nullptr);
    // By id: the second level's opponent may well be built at the first one's address.
    const int64_t firstId = first->GetId();
    world.Run(1.0f);
    CPLevel& again = StartMission1();
    world.Frame();
    IPMMObject::FlushDeleteList();
    EXPECT_EQ(IPMMObject::FindLive(firstId), nullptr) << "the first level's opponent outlived it";
    ASSERT_EQ(again.GetAICars().size(), 1u);
    const int64_t secondId = Opponent(again)->GetId();
    EXPECT_EQ(DrivenCars(), std::vector<CPGameObject*>{Opponent(again)});
    world.Run(1.0f);
    Eval("StopLevel()");
    EXPECT_TRUE(again.GetAICars().empty());
    EXPECT_TRUE(DrivenCars().empty());
    Eval("DeleteLevel()");
    world.Frame();
    IPMMObject::FlushDeleteList();
    EXPECT_EQ(IPMMObject::FindLive(secondId), nullptr) << "the opponent outlived its level";
}

}  // namespace
