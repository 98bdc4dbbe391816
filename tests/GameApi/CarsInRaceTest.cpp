#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Fixtures/TestGun.h"
#include "Game/PPlayer.h"
#include "LevelScriptTest.h"
#include "Particles/PParticleRenderObject.h"
#include "Physics/PCar.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"

// The cars of a race over the real engine on level1: the nitro push alike at any frame rate.
namespace {

// One opponent, a zil, at the level's "north" source, 20 units ahead of the player's start in the
// lane on the driver's left.
const char* const kDuel = "10.0 1 0 3 zil_130_,100 0 crow,100\nsources\nnorth gate 1 2.5 zil_130_,100\n";

class CarsInRaceTest : public LevelScriptTest {
protected:
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }

    void SetUp() override
    {
        ASSERT_TRUE(world.scripts->LoadScriptList());
        world.data->LoadShop();
    }

    // Level1 started as the race script starts it, with the duel's opponent; the cars stand locked.
    CPLevel& Start()
    {
        world.folder.Write("Data/Levels/duel.txt", kDuel);
        Eval("SetPlayerName('audi_tt') SetPlayerType(true) InitLevel('level1') LoadMissionInfo('duel.txt') "
             "StartLevel() LockPlayers(true)");
        CPLevel* level = CPLevel::GetInstance();
        EXPECT_NE(level, nullptr);
        return *level;
    }
    CPPlayer* Player() const { return dynamic_cast<CPPlayer*>(CPLevel::GetInstance()->GetPlayer()); }
    CPPlayer* Opponent() const
    {
        const CPLevel& level = *CPLevel::GetInstance();
        return level.GetAICars().empty() ? nullptr : dynamic_cast<CPPlayer*>(level.GetAICars()[0].Get());
    }
    size_t LiveShots(const char* prototype) const
    {
        size_t count = 0;
        for (const auto& shot : world.weapons->GetLiveShots())
            count += shot->GetPrototypeName() == prototype;
        return count;
    }
};

// The nitro push fades over its time whatever the frame rate: at 30 and at 60 frames a second the
// standing car reaches the same speed.
TEST_F(CarsInRaceTest, TheNitroPushIsTheSameAtAnyFrameRate)
{
    float speeds[2] = {0.0f, 0.0f};
    const float frames[2] = {1.0f / 30.0f, 1.0f / 60.0f};
    for (int i = 0; i < 2; ++i) {
        Start();
        CPPlayer* player = Player();
        ASSERT_NE(player, nullptr);
        world.Run(2.0f, frames[i]);
        Eval("LockPlayers(false)");
        player->SetNitro(1.3f, 2.5f);
        world.Run(3.0f, frames[i]);
        EXPECT_FALSE(player->IsBoosted()) << "the push is over";
        speeds[i] = player->GetSpeed();
        Eval("StopLevel() DeleteLevel()");
    }
    EXPECT_GT(speeds[0], 5.0f);
    EXPECT_NEAR(speeds[1], speeds[0], 0.05f * speeds[0]);
}

}  // namespace
