#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "LevelScriptTest.h"
#include "Render/PPerspectiveCamera.h"

// Every race of the sample campaign, whole, over the real engine, as a player who only holds the
// throttle key drives it: the race script (racing.lua) runs it, the key reaches the car's own
// script (jeep.lua) as the input task sends it, the opponents race with their own scripts. Every
// frame the player's car stays inside the corridor between the track's walls and the chase camera
// keeps a sane view of it. The race takes a minute or two; the throttle alone earns no better than
// bronze, and the uaz that starts beside the player, the vehicle AI with its nitro, finishes within
// the gold time.
namespace {

// A car's centre may come this far out of the corridor: against a wall, tilted.
constexpr float kWallSlack = 0.5f;
constexpr float kFrame = 1.0f / 30.0f;
// The chase camera starts at the car as the level loads and eases out to its distance within the
// first second: the camera's rules hold from the last 3.5 s of the countdown on.
constexpr int kCameraSettled = static_cast<int>(1.5f / kFrame);

class CampaignTrackTest : public LevelScriptTest, public ::testing::WithParamInterface<int> {
protected:
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }
    float Number(const std::string& code) { return std::stof(Eval(code).at(0)); }
};

// How far the point lies beside the road's nearest track line, and the side the line's offsets
// grow towards.
float Offset(const CPTrackSpline& track, const Vec3& p, Vec3* side = nullptr)
{
    const SPSplineLine* line = track.NearestLine(p);
    if (side)
        *side = Vec3(std::sin(line->direction), -std::cos(line->direction), 0.0f);
    return SideOffset(*line, p);
}

// The camera's rules for one frame of the race: the eye 3 to 60 units from the car, not more than
// 1 below it, looking level or down; `side` is where the eye stands across the track from the car
// (the sign it keeps; 0 while the eye is nearly in line with it). The first rule broken, or empty.
std::string CameraFault(const CPLevel& level, const CPPlayer& car, const CPTrackSpline& track, float& side)
{
    const CPPerspectiveCamera& view = *level.PeekCamera()->GetPerspectiveCamera();
    const Vec3 p = car.GetPosition();
    const float distance = Vec3Length(view.m_eye - p);
    if (distance < 3.0f || distance > 60.0f)
        return "the eye " + std::to_string(distance) + " from the car";
    if (view.m_eye.z < p.z - 1.0f)
        return "the eye " + std::to_string(p.z - view.m_eye.z) + " under the car";
    if (Vec3Normalize(view.m_target - view.m_eye).z > 0.01f)
        return "looking up";
    Vec3 across;
    Offset(track, p, &across);
    const float now = Vec3Dot(view.m_eye - p, across);
    if (std::fabs(now) < 0.5f)
        return "";
    if (side == 0.0f)
        side = now;
    return now * side > 0.0f ? "" : "the eye crossed to the track's other side";
}

TEST_P(CampaignTrackTest, TheThrottleAloneStaysOnTheTrackAndEarnsNoBetterThanBronze)
{
    const std::string race = std::to_string(GetParam());
    ASSERT_TRUE(world.scripts->LoadScriptList());
    world.data->LoadShop();
    ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') SetProfileName('ACE') "
                   "InitPlayer() return Race.Begin(" + race + ")"),
              Results{"true"});
    CPLevel& level = *CPLevel::GetInstance();
    const CPTrackSpline& track = *level.GetSpline(0);
    auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
    ASSERT_NE(player, nullptr);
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

    Key("accelerate", true);
    Results outcome{"nil"};
    float playerTime = 0.0f, rivalTime = 0.0f;
    float worst = 0.0f, side = 0.0f;
    int respawns = 0, cameraFaults = 0;
    std::string firstCameraFault;
    const int frames = static_cast<int>((limit + 10.0f) / kFrame);
    for (int frame = 0; frame < frames && (outcome == Results{"nil"} || rivalTime == 0.0f); ++frame) {
        world.Frame(kFrame);
        if (outcome == Results{"nil"}) {
            outcome = Eval("return Race.Step()");
            playerTime = Number("return GetTime2()");
            respawns += player->GetRespawnBlinkTimer() > 1.0f - 1.5f * kFrame;
            worst = std::max(worst, std::fabs(Offset(track, player->GetPosition())));
            const std::string fault = frame < kCameraSettled ? "" : CameraFault(level, *player, track, side);
            if (!fault.empty() && cameraFaults++ == 0)
                firstCameraFault = "frame " + std::to_string(frame) + ": " + fault;
        }
        if (rivalTime == 0.0f && rival->GetPosition().x >= level.GetFinishZone().x)
            rivalTime = Number("return GetTime2()");
    }
    std::printf("race %s on the throttle alone: %s in %.2f s, damage %.0f; the rival: %.2f s\n", race.c_str(),
                outcome.at(0).c_str(), playerTime, player->GetDamage(), rivalTime);

    EXPECT_EQ(cameraFaults, 0) << "the first: " << firstCameraFault;
    EXPECT_EQ(respawns, 0) << "the car left the corridor";
    EXPECT_LT(worst, corridor + kWallSlack) << "the car left the corridor";
    ASSERT_EQ(outcome, Results{"'finished'"}) << "at " << player->GetPosition().x;
    EXPECT_GE(playerTime, 60.0f) << "a race lasts a minute or more";
    EXPECT_LE(playerTime, 120.0f);
    EXPECT_GT(playerTime, gold);
    EXPECT_GE(Number("return Race.MedalFor(" + std::to_string(playerTime) + ", Campaign[" + race + "].medals)"), 2.0f)
        << "holding the throttle alone earns at most bronze";
    ASSERT_GT(rivalTime, 0.0f) << "the rival never finished: it stands at " << rival->GetPosition().x;
    EXPECT_LE(rivalTime, gold) << "the vehicle AI, with its nitro, finishes within the gold time";
}

INSTANTIATE_TEST_SUITE_P(Races, CampaignTrackTest, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& race) { return "Race" + std::to_string(race.param); });

}  // namespace
