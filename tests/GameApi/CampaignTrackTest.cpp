#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Game/PChaseCamera.h"
#include "Game/PEnemy.h"
#include "Game/PGameData.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "Interface/PLensFlare.h"
#include "CampaignDriving.h"
#include "Render/PPerspectiveCamera.h"
#include "Weapons/PBonus.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"

// Every race of the sample campaign, whole, over the real engine, as a player who only holds the
// throttle key drives it: the race script (racing.lua) runs it, the key reaches the car's own
// script (jeep.lua) as the input task sends it, the opponents race with their own scripts. Every
// frame the player's car stays inside the corridor between the track's walls and the camera keeps
// the view the race starts in, from behind the car along the road. The race takes a minute or two;
// the throttle alone earns bronze, and the uaz that starts beside the player, the
// vehicle AI with its nitro, finishes within the gold time. On the way the player's car meets the
// shots of every opponent's gun, and the starting view shows the windmill and, where the race
// places a sun, its lens flare. Nothing is moved under the car: it takes the pick-ups and the
// checkpoints' bonuses that lie in its lane (trackside.lua), and a mine laid as it passes a crow
// kills the crow.
namespace {

// A car's centre may come this far out of the corridor: against a wall, tilted.
constexpr float kWallSlack = 0.5f;
// The camera's rules hold from the last 3.5 s of the countdown on.
constexpr int kCameraSettled = static_cast<int>(1.5f / kFrame);
// The view the race starts in (ChangeGameCamera's view 2, from behind the car).
constexpr int kStartingView = 2;
// A shot that comes this near the player's car has met it (a rocket's blast reaches 4.5 units).
constexpr float kMet = 6.0f;

// The enemy shots of each race's opponents (their models' descriptions, Data/Descriptions/uaz.xml
// and zil_130_.xml, give their guns): the uaz's gun's, the trucks' gun's, and the blast of the
// uaz's super weapon.
const std::map<int, std::vector<std::string>> kEnemyShots = {
    {1, {"trasser21", "rocket2", "super_blast2"}},
    {2, {"trasser22", "plazma_shot2", "super_blast2"}},
    {3, {"gauss2", "srocket2", "super_blast2"}},
};
class CampaignTrackTest : public CampaignDrivingTest, public ::testing::WithParamInterface<int> {
protected:
    CPPlayer* BeginRace(const std::string& setup = "") { return CampaignDrivingTest::BeginRace(GetParam(), setup); }
};

// The camera's rules for one frame of the race: the starting view, the eye 3 to 60 units from the
// car, behind it and not more than 1 below it, looking along the car's heading; while the cars stand
// on the grid, that is along the road (+x). The first rule broken, or empty.
std::string CameraFault(const CPLevel& level, const CPPlayer& car, bool onTheGrid)
{
    if (level.Chase().GetView() != kStartingView)
        return "view " + std::to_string(level.Chase().GetView());
    const CPPerspectiveCamera& view = *level.PeekCamera()->GetPerspectiveCamera();
    const Vec3 p = car.GetPosition();
    const float distance = Vec3Length(view.m_eye - p);
    if (distance < 3.0f || distance > 60.0f)
        return "the eye " + std::to_string(distance) + " from the car";
    if (view.m_eye.z < p.z - 1.0f)
        return "the eye " + std::to_string(p.z - view.m_eye.z) + " under the car";
    const Vec3 heading = car.GetHeading();
    const Vec2 ahead = Vec2Normalize(Vec2(heading.x, heading.y));
    if ((p.x - view.m_eye.x) * ahead.x + (p.y - view.m_eye.y) * ahead.y <= 0.0f)
        return "the eye not behind the car";
    const Vec3 look = view.m_target - view.m_eye;
    const Vec2 flat = Vec2Normalize(Vec2(look.x, look.y));
    const float off = std::acos(std::clamp(flat.x * ahead.x + flat.y * ahead.y, -1.0f, 1.0f)) / kDegreesToRadians;
    if (off > 5.0f)
        return "looking " + std::to_string(off) + " degrees off the car's heading";
    if (onTheGrid && flat.x < std::cos(10.0f * kDegreesToRadians))
        return "looking off the road on the grid";
    return "";
}

// Whether the point is inside the camera's view (not whether something hides it).
bool InView(const CPPerspectiveCamera& view, const Vec3& point)
{
    const Vec4 clip = Vec3Transform(point, view.m_viewProjection);
    return clip.w > 0.0f && std::fabs(clip.x / clip.w) < 1.0f && std::fabs(clip.y / clip.w) < 1.0f;
}

// The nearest any live shot of each of the names comes to the point this frame, into `nearest`.
void RecordNearestShots(const CPWeaponsSystem& weapons, const Vec3& point, std::map<std::string, float>& nearest)
{
    for (const auto& shot : weapons.GetLiveShots()) {
        const auto found = nearest.find(shot->GetPrototypeName());
        if (found == nearest.end())
            continue;
        // A beam's head and a homing rocket or a plasma bolt run along the launch position; a
        // lobbed rocket moves itself.
        const float d = std::min(Vec3Length(shot->GetLaunchPosition() - point), Vec3Length(shot->GetPosition() - point));
        found->second = std::min(found->second, d);
    }
}

// The throttle held from the start to the finish: the car stays on the track under a sane camera,
// the kill counter left by an earlier race reads 0 from the start on, the car takes at least three
// of the trackside pick-ups in its lane and every bonus a checkpoint drops, and the time earns
// bronze.
TEST_P(CampaignTrackTest, TheThrottleAloneStaysOnTheTrackTakesThePickupsInItsLaneAndEarnsBronze)
{
    const std::string race = std::to_string(GetParam());
    Config::lensflare = 1;
    CPPlayer* player = BeginRace();
    ASSERT_NE(player, nullptr);
    CPLevel& level = *CPLevel::GetInstance();
    const CPTrackSpline& track = *level.GetSpline(0);
    const float corridor = level.GetCorridorHalfWidth();
    ASSERT_GT(corridor, 0.0f) << "the track has its walls";
    CPPlayer* rival = nullptr;
    for (const auto& car : level.GetAICars()) {
        auto* vehicle = dynamic_cast<CPPlayer*>(car.Get());
        if (vehicle->GetModelName() == "uaz" && Vec3Length(vehicle->GetPosition() - player->GetPosition()) < 10.0f)
            rival = vehicle;
    }
    ASSERT_NE(rival, nullptr) << "a uaz starts beside the player's car";
    const float gold = Number("return Campaign[" + race + "].medals[1]");
    const float limit = Number("return Campaign[" + race + "].timeLimit");
    const size_t pickups = PickupsListed();

    const Results mill = Eval("return GetPosition(Trackside.props[1])");
    ASSERT_EQ(mill.size(), 3u) << "the race has its windmill";
    // The sails turn some 6 units above its foot.
    const Vec3 sails(std::stof(mill[0]), std::stof(mill[1]), std::stof(mill[2]) + 6.0f);
    std::map<std::string, float> nearest;
    for (const std::string& name : kEnemyShots.at(GetParam()))
        nearest[name] = 1e9f;

    Key("accelerate", true);
    Results outcome{"nil"};
    float playerTime = 0.0f, rivalTime = 0.0f;
    float worst = 0.0f;
    int respawns = 0, cameraFaults = 0, flareShown = 0, millShown = 0, killsAtGo = -1, killsBeforeGo = 0;
    BonusWatch bonuses;
    bonuses.Observe(*world.kernel);
    std::string firstCameraFault;
    const int frames = static_cast<int>((limit + 10.0f) / kFrame);
    // The race script steps as the game's main script steps it, once a step of the world.
    world.EachStep([&] {
        if (outcome == Results{"nil"})
            outcome = Eval("return Race.Step()");
    });
    for (int frame = 0; frame < frames && (outcome == Results{"nil"} || rivalTime == 0.0f); ++frame) {
        const bool running = outcome == Results{"nil"};
        world.Frame(kFrame);
        if (running) {
            playerTime = Number("return GetTime2()");
            respawns += player->GetRespawnBlinkTimer() > 1.0f - 1.5f * kFrame;
            worst = std::max(worst, std::fabs(Offset(track, player->GetPosition())));
            const bool onTheGrid = Eval("return Race.CountdownLeft()") != Results{"0"};
            if (killsAtGo < 0 && !onTheGrid)
                killsAtGo = world.data->m_kills;
            else if (killsAtGo < 0)
                killsBeforeGo = std::max(killsBeforeGo, world.data->m_kills);
            const std::string fault = frame < kCameraSettled ? "" : CameraFault(level, *player, onTheGrid);
            if (!fault.empty() && cameraFaults++ == 0)
                firstCameraFault = "frame " + std::to_string(frame) + ": " + fault;
            const CPLensFlare* flare = level.PeekLensFlare();
            flareShown += flare && flare->m_on;
            millShown += InView(*level.PeekCamera()->GetPerspectiveCamera(), sails);
            RecordNearestShots(*world.weapons, player->GetPosition(), nearest);
        }
        if (rivalTime == 0.0f && rival->GetPosition().x >= level.GetFinishZone().x)
            rivalTime = Number("return GetTime2()");
    }
    const size_t taken = pickups - PickupsListed();
    std::string dropped;
    size_t bonusesTaken = 0;
    for (const BonusWatch::Drop& drop : bonuses.drops) {
        dropped += (dropped.empty() ? "" : ", ") + drop.name + (drop.taken ? "" : " (missed)");
        bonusesTaken += drop.taken;
    }
    std::printf("race %s on the throttle alone: %s in %.2f s, damage %.0f; pick-ups taken %zu of %zu (%s); bonuses "
                "dropped %zu, taken %zu (%s); kills at GO %d, at the end %d; the rival: %.2f s; the flare shown in %d "
                "frames, the windmill in %d\n",
                race.c_str(), outcome.at(0).c_str(), playerTime, player->GetDamage(), taken, pickups,
                Eval("return table.concat(Trackside.taken, ', ')").at(0).c_str(), bonuses.drops.size(), bonusesTaken,
                dropped.c_str(), killsAtGo, world.data->m_kills, rivalTime, flareShown, millShown);
    EXPECT_EQ(killsBeforeGo, 0) << "the counter reads this race's kills from the countdown on";
    EXPECT_EQ(killsAtGo, 0) << "no kill of the previous race counts at GO";
    EXPECT_GE(taken, 3u) << "the pick-ups in the car's lane";
    EXPECT_EQ(bonusesTaken, bonuses.drops.size()) << "every bonus a checkpoint dropped: " << dropped;
    for (const auto& [name, distance] : nearest) {
        std::printf("  %s came within %.1f units\n", name.c_str(), distance);
        EXPECT_LE(distance, kMet) << "the player's car never met the opponents' " << name;
    }
    EXPECT_GT(millShown, 0) << "the starting view never showed the windmill";
    if (level.PeekLensFlare() != nullptr) {
        EXPECT_GT(flareShown, 0) << "the starting view never showed the sun's lens flare";
    }

    EXPECT_EQ(cameraFaults, 0) << "the first: " << firstCameraFault;
    EXPECT_EQ(respawns, 0) << "the car left the corridor";
    EXPECT_LT(worst, corridor + kWallSlack) << "the car left the corridor";
    ASSERT_EQ(outcome, Results{"'finished'"}) << "at " << player->GetPosition().x;
    EXPECT_GE(playerTime, 60.0f) << "a race lasts a minute or more";
    EXPECT_LE(playerTime, 120.0f);
    EXPECT_GT(playerTime, gold);
    EXPECT_EQ(Number("return Race.MedalFor(" + std::to_string(playerTime) + ", Campaign[" + race + "].medals)"), 2.0f)
        << "holding the throttle alone earns bronze, no better and no worse";
    ASSERT_GT(rivalTime, 0.0f) << "the rival never finished: it stands at " << rival->GetPosition().x;
    EXPECT_LE(rivalTime, gold) << "the vehicle AI, with its nitro, finishes within the gold time";
}

// A crow the car passes turns and flies after it along the road: the set-up's mine, laid behind the
// car once the crow is some way behind, lies in its way, goes off under it and kills it; the kill
// counts on the race display.
TEST_P(CampaignTrackTest, AMineLaidAfterPassingACrowKillsIt)
{
    CPPlayer* player = BeginRace(kSpikeMine);
    ASSERT_NE(player, nullptr);
    const CPLevel& level = *CPLevel::GetInstance();
    const auto liveShots = [](const std::string& name) {
        size_t count = 0;
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots())
            count += shot->GetPrototypeName() == name;
        return count;
    };
    Key("accelerate", true);
    const CPCreature* crow = nullptr;
    float laidAt = 0.0f;
    bool exploded = false;
    Results outcome{"nil"};
    world.EachStep([&] {
        if (outcome == Results{"nil"})
            outcome = Eval("return Race.Step()");
    });
    for (int frame = 0; frame < static_cast<int>(60.0f / kFrame) && outcome == Results{"nil"}; ++frame) {
        world.Frame(kFrame);
        exploded = exploded || (crow && liveShots("mine_exp") > 0);
        if (crow && !crow->IsTarget())
            break;
        for (const auto& creature : level.GetCreatures()) {
            const float behind = player->GetPosition().x - creature->GetObject()->GetPosition().x;
            if (!crow && creature->IsTarget() && creature->GetObject()->GetName() == "crow" && behind > kMineBehindCrow) {
                crow = creature.get();
                laidAt = player->GetPosition().x;
                Key("mine", true);
                Key("mine", false);
            }
        }
    }
    ASSERT_NE(crow, nullptr) << "the car passed no crow within a minute";
    EXPECT_TRUE(exploded) << "the crow set the mine off";
    EXPECT_FALSE(crow->IsTarget()) << "the mine laid at " << laidAt << " killed the crow, now at "
                                   << crow->GetObject()->GetPosition().x;
    EXPECT_EQ(world.data->m_kills, 1) << "this race's one kill";
}
// Race 1 as a player who holds the fire key from the start with the gun a new profile starts with:
// the gun turns onto the uaz racing beside the car and hits it, and the uaz is not wrecked in the
// race's first 20 seconds (it races on).
class RaceOneRivalTest : public CampaignTrackTest {};

TEST_F(RaceOneRivalTest, TheStartingGunAloneDoesNotWreckTheRivalInTwentySeconds)
{
    const CPPlayer* player = CampaignDrivingTest::BeginRace(1);
    ASSERT_NE(player, nullptr);
    CPLevel& level = *CPLevel::GetInstance();
    const CPPlayer* rival = nullptr;
    for (const auto& car : level.GetAICars()) {
        const auto* vehicle = dynamic_cast<const CPPlayer*>(car.Get());
        if (vehicle->GetModelName() == "uaz")
            rival = vehicle;
    }
    ASSERT_NE(rival, nullptr);
    const float fullLife = rival->GetLife();
    Key("accelerate", true);
    bool firing = false;
    Results outcome{"nil"};
    world.EachStep([&] {
        if (outcome == Results{"nil"})
            outcome = Eval("return Race.Step()");
    });
    for (int frame = 0; frame < 60 * 30 && Number("return GetTime2()") < 20.0f; ++frame) {
        world.Frame(kFrame);
        ASSERT_EQ(outcome, Results{"nil"});
        if (!firing && Eval("return Race.CountdownLeft()") == Results{"0"}) {
            Key("fire", true);
            firing = true;
        }
    }
    std::printf("race 1, the fire key held: the rival's life %.1f of %.1f after %.1f s\n", rival->GetLife(), fullLife,
                Number("return GetTime2()"));
    EXPECT_LT(rival->GetLife(), fullLife) << "the gun hit the rival";
    EXPECT_LT(rival->GetDamage(), 100.0f) << "the rival was wrecked";
    EXPECT_GT(rival->GetPosition().x, player->GetPosition().x - 100.0f) << "the rival races on";
}

INSTANTIATE_TEST_SUITE_P(Races, CampaignTrackTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& race) { return "Race" + std::to_string(race.param); });

}  // namespace
