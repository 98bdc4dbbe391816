#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/PackArchive.h"
#include "Fixtures/GameWorld.h"
#include "LevelScriptTest.h"
#include "Game/PPlayer.h"
#include "GameApi/GameFunctions.h"
#include "Physics/PPhysicData.h"
#include "Render/PRender.h"
#include "Script/EngineFunctions.h"

// The campaign's own race script (Data/Scripts/racing.lua) runs the first race of the sample
// campaign over the real engine, with the player's car driven by the vehicle AI over its last
// stretch to the finish; then the results, the medal, the money, the record table and the scores
// file are checked; the other two races' finishes enter their record tables. (CampaignTrackTest
// runs the races whole.)
namespace {

using Results = std::vector<std::string>;

void PutInt(std::vector<uint8_t>& out, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

class CampaignRaceTest : public LevelScriptTest {
protected:
    // A controller of the vehicle AI that drives no opponent takes the level's player car, from
    // the track line nearest to it.
    void DriveThePlayerByAI()
    {
        CPLevel* level = CPLevel::GetInstance();
        ASSERT_NE(level, nullptr);
        CPGameObject* player = level->GetPlayer();
        ASSERT_NE(player, nullptr);
        int32_t controller = 0;
        while (controller < 5 && world.ai->GetVehicle(controller)->PeekCar() != nullptr)
            ++controller;
        ASSERT_LT(controller, 5) << "no controller of the first list is free";
        world.ai->GetVehicle(controller)->SetCar(player);
        CPTrackSpline* track = level->GetSpline(0);
        ASSERT_NE(track, nullptr);
        world.ai->SetVehicleTrackLine(controller, 0, track->NearestLine(player->GetPosition()));
    }
    // Race `index` begun; once its countdown is over the player's car is put on the road `stretch`
    // units before the finish, where the vehicle AI takes it over the line. In frames of 1/30 s
    // until the race script says the race is over; the outcome and the frames it took.
    std::pair<Results, int> DriveRaceFrom(int index, float stretch)
    {
        const std::string race = std::to_string(index);
        EXPECT_EQ(Eval("SetProfileName('ACE') InitPlayer() SetMoney(100) return Race.Begin(" + race + ")"), Results{"true"});
        CPLevel* level = CPLevel::GetInstance();
        EXPECT_FALSE(level->GetAICars().empty()) << "the race has its opponents on the track";
        Results outcome{"nil"};
        // The race script steps as the game's main script steps it, once a step of the world.
        world.EachStep([&] {
            if (outcome == Results{"nil"})
                outcome = Eval("return Race.Step()");
        });
        int frame = 0;
        for (; frame < 30 * 30 && outcome == Results{"nil"} && Eval("return IsRaceStarted()") != Results{"true"}; ++frame)
            world.Frame(1.0f / 30.0f);
        CPGameObject* player = level->GetPlayer();
        player->SetPositionRecursive(Vec3(level->GetFinishZone().x - stretch, player->GetPosition().y, 2.0f));
        player->UpdateMatrices();
        dynamic_cast<CPPhysicData*>(player->GetPhysicData().Get())->SetPosition(player->GetPosition());
        DriveThePlayerByAI();
        const float limit = std::stof(Eval("return Campaign[" + race + "].timeLimit").at(0));
        for (; frame < static_cast<int>(limit * 30.0f) && outcome == Results{"nil"}; ++frame)
            world.Frame(1.0f / 30.0f);
        world.StopSteps();
        return {outcome, frame};
    }
};

// The first race to its results: its last stretch driven by the vehicle AI.
TEST_F(CampaignRaceTest, TheAIDrivesThePlayerThroughTheFirstRaceToItsResults)
{
    ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua')"), Results{});
    const auto [outcome, frames] = DriveRaceFrom(1, 300.0f);
    ASSERT_EQ(outcome, Results{"'finished'"}) << "after " << frames << " frames, the car at "
                                            << Eval("return GetPlayerPosition()").at(0);

    const Results result = Eval("local r = Race.Finish('finished') "
                                "return r.outcome, r.time, r.medal, r.prize, r.money, tostring(r.record), "
                                "r.records[1][1], r.records[1][2], r.records[2][1], #r.records");
    ASSERT_EQ(result.size(), 10u);
    const float time = std::stof(result[1]);
    std::printf("race 1 driven by the AI: %.2f s\n", time);
    const Results expected = Eval("local t = " + result[1] + " local m = Race.MedalFor(t, Campaign[1].medals) "
                                  "return m, Campaign[1].prize[m == 4 and 4 or m + 1]");
    EXPECT_EQ(result[0], "'finished'");
    EXPECT_GT(time, 1.0f);
    EXPECT_LE(time, static_cast<float>(frames) / 30.0f + 0.01f);
    EXPECT_EQ(result[2], expected.at(0)) << "the medal of the finishing time";
    EXPECT_EQ(result[3], expected.at(1)) << "the prize of that medal";
    EXPECT_EQ(std::stof(result[4]), 100.0f + std::stof(expected.at(1))) << "the prize is added to the money";
    EXPECT_EQ(result[5], "'true'") << "the first time enters the empty table";

    // The record's time as the table shows it: minutes, seconds, hundredths of the finishing time.
    const int whole = static_cast<int>(time);
    const int minutes = whole / 60, seconds = whole % 60;
    const int hundredths = static_cast<int>((time - static_cast<float>(whole)) * 100.0f);
    char shown[32];
    std::snprintf(shown, sizeof(shown), "%02d:%02d:%02d", minutes, seconds, hundredths);
    EXPECT_EQ(result[6], "'ACE'");
    EXPECT_EQ(result[7], "'" + std::string(shown) + "'");
    EXPECT_EQ(result[8], "''") << "the other rows stay empty";
    EXPECT_EQ(result[9], "7");

    // No level is left; the progress moved on to the second race and was saved with the result.
    EXPECT_EQ(CPLevel::GetInstance(), nullptr);
    EXPECT_EQ(Eval("return GetNumRacesPassed(), GetCurrentMission(), Race.Next()"), (Results{"2", "2", "2"}));
    EXPECT_EQ(Eval("local t, m = GetLevelMedalTime(0) return m"), Results{expected.at(0)});
    EXPECT_EQ(Eval("local n, t = GetSaves() return t[1]"), Results{"'ACE'"});

    // Data/scores.dat read back: six tables of seven rows, table 1's first row the new record.
    std::vector<uint8_t> want;
    for (int32_t table = 0; table < 6; ++table) {
        for (int row = 0; row < 7; ++row) {
            const bool mine = table == 0 && row == 0;
            PutInt(want, table);
            const std::string name = mine ? "ACE" : "";
            PutInt(want, static_cast<int32_t>(name.size()));
            want.insert(want.end(), name.begin(), name.end());
            PutInt(want, mine ? minutes : 999);
            PutInt(want, mine ? seconds : 0);
            PutInt(want, mine ? hundredths : 0);
        }
    }
    const std::string stored = world.folder.Read("Data/scores.dat");
    std::vector<uint8_t> got(stored.begin(), stored.end());
    UnscrambleBuffer(got);
    EXPECT_EQ(got, want);

    // A loaded profile gets its money back from the prizes its results hold.
    EXPECT_EQ(Eval("return Race.MoneyFromResults()"), Results{expected.at(1)});
}

// The campaign's other races to their results, each's last stretch driven by the vehicle AI: race
// 2's table is headed by a faster time, so its finish enters the table but is no new record; race
// 3's empty table makes its finish one.
TEST_F(CampaignRaceTest, TheOtherRacesEnterTheirTimesInTheirTables)
{
    ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') return #Campaign"), Results{"3"});
    ASSERT_TRUE(world.data->CheckPlayerRecords(2, SPRecordEntry{"ZED", 0, 5, 0}));
    for (int race = 2; race <= 3; ++race) {
        SCOPED_TRACE(race);
        const auto [outcome, frames] = DriveRaceFrom(race, 300.0f);
        ASSERT_EQ(outcome, Results{"'finished'"}) << "after " << frames << " frames, the car at "
                                                << Eval("return GetPlayerPosition()").at(0);
        const float time = std::stof(Eval("return GetTime2()").at(0));
        std::printf("race %d, its last stretch driven by the AI: %.2f s\n", race, time);
        EXPECT_GT(time, 5.0f) << "behind the table's best";
        const Results result = Eval("local r = Race.Finish('finished') return tostring(r.record), r.records[1][1], "
                                    "r.records[2][1]");
        if (race == 2)
            EXPECT_EQ(result, (Results{"'false'", "'ZED'", "'ACE'"})) << "entered behind the best: no new record";
        else
            EXPECT_EQ(result, (Results{"'true'", "'ACE'", "''"})) << "the first time of a table is its best";
    }
}

// The race's picture comes up from black over the countdown's first second; a wrecked car's
// showing goes down to black over its last second; the results are shown at full brightness.
TEST_F(CampaignRaceTest, TheRaceFadesInFromBlackAndAWreckFadesOut)
{
    ASSERT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua')"), Results{});
    ASSERT_EQ(Eval("SetProfileName('ACE') InitPlayer() return Race.Begin(1)"), Results{"true"});
    CPRender* render = GetRender();
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->GetFade(), 0.0f) << "the loaded race starts black";
    Results outcome{"nil"};
    world.EachStep([&] {
        if (outcome == Results{"nil"})
            outcome = Eval("return Race.Step()");
    });
    auto frames = [&](int count) {
        for (int i = 0; i < count && outcome == Results{"nil"}; ++i)
            world.Frame(1.0f / 30.0f);
        return outcome;
    };
    frames(15);
    EXPECT_NEAR(render->GetFade(), 0.5f, 0.05f) << "half a second into the countdown";
    frames(20);
    EXPECT_EQ(render->GetFade(), 1.0f);
    frames(5 * 30);
    ASSERT_EQ(Eval("return Race.CountdownLeft()"), Results{"0"}) << "the race runs";

    CPLevel* level = CPLevel::GetInstance();
    CPPlayer* car = level->FindCar(level->GetPlayer());
    ASSERT_NE(car, nullptr);
    car->SetDamage(100.0f);
    frames(2 * 30);
    EXPECT_EQ(render->GetFade(), 1.0f) << "the wreck is shown burning";
    frames(15);
    EXPECT_NEAR(render->GetFade(), 0.5f, 0.05f) << "half a second before the wreck's showing ends";
    ASSERT_EQ(frames(30), Results{"'wrecked'"});
    EXPECT_EQ(render->GetFade(), 0.0f);
    EXPECT_EQ(Eval("return Race.Finish('wrecked').outcome"), Results{"'wrecked'"});
    EXPECT_EQ(render->GetFade(), 1.0f) << "the results are not shown black";
}

} // namespace
