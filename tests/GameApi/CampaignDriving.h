#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "LevelScriptTest.h"
#include "Weapons/PBonus.h"
#include "Weapons/PWeaponsSystem.h"

// What the tests that drive the sample campaign's races whole share: the race begun by the race
// script (racing.lua) as the menu script begins it, the player's keys as the input task sends them
// to the car's own script (jeep.lua), and what the race put beside the road and dropped on it.

constexpr float kFrame = 1.0f / 30.0f;
// How far behind the car a crow it passed is when the mine is laid.
constexpr float kMineBehindCrow = 15.0f;

class CampaignDrivingTest : public LevelScriptTest {
protected:
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }
    void Press(const std::string& action)
    {
        Key(action, true);
        Key(action, false);
    }
    float Number(const std::string& code) { return std::stof(Eval(code).at(0)); }
    // Race `race` begun by the race script for a new profile, after a previous race's kills;
    // `setup` (Lua) runs before it begins. The level's player car.
    CPPlayer* BeginRace(int race, const std::string& setup = "")
    {
        EXPECT_TRUE(world.scripts->LoadScriptList());
        world.data->LoadShop();
        for (int kill = 0; kill < kPreviousKills; ++kill)
            world.gameServices->AddKill();
        EXPECT_EQ(Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') SetProfileName('ACE') "
                       "InitPlayer() " + setup + " return Race.Begin(" + std::to_string(race) + ")"),
                  Results{"true"});
        CPLevel* level = CPLevel::GetInstance();
        return level ? dynamic_cast<CPPlayer*>(level->GetPlayer()) : nullptr;
    }
    bool OnTheGrid() { return Eval("return Race.CountdownLeft()") != Results{"0"}; }

    static constexpr int kPreviousKills = 3;
};

// The set-up fitted with the spike mine (Lua, for BeginRace).
inline const std::string kSpikeMine = "local s = {GetCarInfo()} s[11] = 'spike' SetCarInfo(unpack(s)) CommitCarSettings()";

// The checkpoints' bonuses of a race as they come and go: each launch of one is a drop, taken when
// it stops waiting before it leaves the weapons system's live shots.
class BonusWatch {
public:
    struct Drop {
        const CPBonus* bonus;
        std::string name;
        bool taken;
        bool gone;
    };

    void Frame()
    {
        std::vector<const CPBonus*> live;
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots()) {
            const auto* bonus = dynamic_cast<const CPBonus*>(shot.Get());
            if (!bonus)
                continue;
            live.push_back(bonus);
            Drop* drop = Current(bonus);
            if (!drop && bonus->IsWaiting())
                drops.push_back({bonus, bonus->GetPrototypeName(), false, false});
            else if (drop && !bonus->IsWaiting())
                drop->taken = true;
        }
        for (Drop& drop : drops)
            drop.gone = drop.gone || std::find(live.begin(), live.end(), drop.bonus) == live.end();
    }
    size_t Taken() const
    {
        return static_cast<size_t>(std::count_if(drops.begin(), drops.end(), [](const Drop& drop) { return drop.taken; }));
    }
    // Each drop's name, "(missed)" after one not taken.
    std::string Names() const
    {
        std::string names;
        for (const Drop& drop : drops)
            names += (names.empty() ? "" : ", ") + drop.name + (drop.taken ? "" : " (missed)");
        return names;
    }

    std::vector<Drop> drops;

private:
    // The drop of this pooled bonus that is still on the road or rewarding.
    Drop* Current(const CPBonus* bonus)
    {
        for (Drop& drop : drops)
            if (drop.bonus == bonus && !drop.gone)
                return &drop;
        return nullptr;
    }
};

// How far the point lies beside the road's nearest track line, and the side the line's offsets
// grow towards.
inline float Offset(const CPTrackSpline& track, const Vec3& p, Vec3* side = nullptr)
{
    const SPSplineLine* line = track.NearestLine(p);
    if (side)
        *side = Vec3(std::sin(line->direction), -std::cos(line->direction), 0.0f);
    return SideOffset(*line, p);
}

// The pick-ups of the bonus list (the zones stay in it).
inline size_t PickupsListed()
{
    size_t count = 0;
    for (const SPBonusEntry& entry : CPGameData::GetInstance()->m_bonuses) {
        const auto* object = dynamic_cast<const CPGameObject*>(entry.object.Get());
        count += object && object->GetName() != "zone" && object->GetName() != "light" && object->GetName() != "halo" &&
                 object->GetName() != "empty";
    }
    return count;
}
