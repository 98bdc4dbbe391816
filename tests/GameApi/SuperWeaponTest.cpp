#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CampaignDriving.h"

// The super weapon as the shop sells it, "Blows up every opponent near the car", in race 1 of the
// sample campaign over the real engine and scripts: the car's own script fires it at the key, the
// opponents' scripts burst a blast on each of their cars near the player's car.
namespace {

class SuperWeaponTest : public UnseenCampaignTest {
protected:
    // Where an opponent stood when the super weapon went off, and when it was wrecked. The car
    // goes with the race.
    struct Shot {
        const CPPlayer* target = nullptr;
        std::string model;
        float at = -1.0f;
        float distance = 0.0f;
        float wreckedAt = -1.0f;
    };

    static const CPPlayer* NearestLiving(const CPLevel& level, const CPPlayer& car, const std::string& model,
                                         float& distance)
    {
        const CPPlayer* nearest = nullptr;
        distance = 1e9f;
        for (const auto& other : level.GetAICars()) {
            const auto* opponent = dynamic_cast<const CPPlayer*>(other.Get());
            const float d = opponent ? Vec3Length(opponent->GetPosition() - car.GetPosition()) : 1e9f;
            if (opponent && !opponent->IsWrecked() && opponent->GetModelName() == model && d < distance) {
                nearest = opponent;
                distance = d;
            }
        }
        return nearest;
    }
};

// Race 1 on the throttle alone with two charges, the fire key never pressed: the super weapon set
// off 1.5 s after GO beside the rival uaz (armour 700), then again once the first truck (armour
// 200) is ahead within 40 units. Each is wrecked within 5 s, each wreck is the player's kill, and
// the player's car beside the uaz takes nothing of the blast.
TEST_F(SuperWeaponTest, EachOpponentWithinItsReachIsWreckedAndIsThePlayersKill)
{
    const std::string twoCharges = "local s = {GetCarInfo()} s[10] = 2 SetCarInfo(unpack(s)) CommitCarSettings()";
    Shot rival;
    Shot truck;
    float lifeBefore = -1.0f;
    float lifeAfter = -1.0f;
    float ammunition = -1.0f;
    const RaceRun run = Drive(1, kFrame, {"accelerate"}, [&](CPPlayer& player, float t) {
        if (t < 0.0f)
            return;
        const CPLevel& level = *CPLevel::GetInstance();
        for (Shot* shot : {&rival, &truck})
            if (shot->target && shot->wreckedAt < 0.0f && shot->target->IsWrecked())
                shot->wreckedAt = t;
        if (rival.wreckedAt >= 0.0f && lifeAfter < 0.0f)
            lifeAfter = player.GetLife();
        float d = 0.0f;
        if (rival.at < 0.0f && t >= 1.5f) {
            rival.target = NearestLiving(level, player, "uaz", rival.distance);
            rival.model = "uaz";
            lifeBefore = player.GetLife();
            rival.at = t;
            Press("super");
        } else if (rival.at >= 0.0f && truck.at < 0.0f) {
            const CPPlayer* ahead = NearestLiving(level, player, "zil_130_", d);
            if (ahead && d <= 40.0f && ahead->GetPosition().x > player.GetPosition().x) {
                truck = {ahead, "zil_130_", t, d};
                Press("super");
            }
        }
        ammunition = player.GetAmmunition(0);
    }, [&] { return truck.at >= 0.0f && (truck.wreckedAt >= 0.0f || Number("return GetTime2()") > truck.at + 5.0f); },
                              twoCharges);
    EndRace();
    std::printf("super weapon: the uaz %.2f units away at %.2f s, wrecked at %.2f s; the truck %.2f units away at "
                "%.2f s, wrecked at %.2f s; kills %d\n",
                rival.distance, rival.at, rival.wreckedAt, truck.distance, truck.at, truck.wreckedAt, run.kills);
    ASSERT_NE(rival.target, nullptr);
    EXPECT_LT(rival.distance, 10.0f) << "the rival stands beside the car";
    ASSERT_NE(truck.target, nullptr) << "no truck came within reach";
    for (const Shot* shot : {&rival, &truck}) {
        SCOPED_TRACE(shot->model);
        EXPECT_GE(shot->wreckedAt, shot->at);
        EXPECT_LE(shot->wreckedAt, shot->at + 5.0f);
    }
    EXPECT_EQ(run.kills, 2) << "both wrecks are the player's kills";
    EXPECT_EQ(lifeAfter, lifeBefore) << "the blast beside the car leaves it whole";
    EXPECT_EQ(ammunition, 1.0f) << "no gun fired";
}

} // namespace
