#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Fixtures/TestGun.h"
#include "Game/PPlayer.h"
#include "LevelScriptTest.h"
#include "Particles/PParticleRenderObject.h"
#include "Physics/PCar.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"

// The cars of a race over the real engine on level1: the player's car kept to its top speed by its
// own script, the nitro push alike at any frame rate, every car wrecked when its damage runs out
// (stopped, silent, blown up, and a kill for whoever wrecked it), and the opponents' rocket, which
// strikes the player's car.
namespace {

// One opponent, a zil, at the level's "north" source, 20 units ahead of the player's start in the
// lane on the driver's left.
const char* const kDuel = "10.0 1 0 3 zil_130_,100 0 crow,100\nsources\nnorth gate 1 2.5 zil_130_,100\n";
// The same with the rival uaz, which keeps a super-weapon charge.
const char* const kRivalDuel = "10.0 1 0 3 uaz,100 0 crow,100\nsources\nnorth gate 1 2.5 uaz,100\n";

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
    CPLevel& Start(const char* mission = kDuel)
    {
        world.folder.Write("Data/Levels/duel.txt", mission);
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

// The accelerator held for twelve seconds: the car's script eases the throttle off at the top
// speed the car's description sends it (20), and holds the car back after a nitro push lifts it
// over. A description with another top speed gives another.
TEST_F(CarsInRaceTest, TheCarsScriptKeepsTheCarToItsDescriptionsTopSpeed)
{
    for (const float top : {20.0f, 12.0f}) {
        SCOPED_TRACE(top);
        if (top != 20.0f) {
            std::string description = world.folder.Read("Data/Descriptions/jeep.xml");
            description.replace(description.find("speed_front=\"20\""), 16, "speed_front=\"12\"");
            world.folder.Write("Data/Descriptions/jeep.xml", description);
        }
        Start();
        CPPlayer* player = Player();
        ASSERT_NE(player, nullptr);
        Eval("LockPlayers(false) SetUpdateTime(true)");
        Key("accelerate", true);
        float fastest = 0.0f;
        for (int frame = 0; frame < 12 * 30; ++frame) {
            world.Frame(1.0f / 30.0f);
            fastest = std::max(fastest, player->GetSpeed());
        }
        EXPECT_NEAR(player->GetSpeed(), top, 0.5f);
        EXPECT_LT(fastest, top + 1.5f);
        Key("nitro", true);
        Key("nitro", false);
        world.Run(2.5f, 1.0f / 30.0f);
        EXPECT_GT(player->GetSpeed(), top + 4.0f) << "the push lifts it over";
        world.Run(8.0f, 1.0f / 30.0f);
        EXPECT_NEAR(player->GetSpeed(), top, 0.5f) << "and it is held back to its top speed";
        Key("accelerate", false);
        Eval("StopLevel() DeleteLevel()");
    }
}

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

// The player's gun wrecks the opponent ahead: at 100 damage the opponent is held (its throttle no
// longer moves it), its gun falls silent, it goes up in the wreck's blast and smokes; the player's kills count it, and
// the opponent's life, the health the race display shows, follows its damage down to 0.
TEST_F(CarsInRaceTest, AWreckedCarStopsFallsSilentBlowsUpAndIsTheShootersKill)
{
    CPLevel& level = Start();
    CommitTestGun(*world.data);
    CPPlayer* player = Player();
    CPPlayer* zil = Opponent();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(zil, nullptr);
    // Any car's wreck: not an opponent's armour, which its description gives it.
    zil->FitArmour(0.0f);
    player->SetPositionRecursive(zil->GetPosition() + Vec3(-15.0f, 0.0f, 0.5f));
    player->UpdateMatrices();
    Eval("SetUpdateTime(true)");  // the cars stand held
    world.Run(1.0f);
    EXPECT_EQ(zil->GetLife(), 100.0f);
    player->SetWeaponSlot(0);
    player->SetWeapon();
    player->SetShot(true);
    zil->SetShot(true);
    bool blast = false;
    for (int frame = 0; frame < 5 * 60 && !zil->IsWrecked(); ++frame) {
        player->UpdateWeapon(CPVector3(zil->GetPosition()), CPSmartPointer<CPGameObject>(zil));
        world.Frame();
        EXPECT_NEAR(zil->GetLife(), 100.0f - zil->GetDamage(), 1e-3f);
        blast = blast || LiveShots("wreck_exp") > 0;
    }
    ASSERT_TRUE(zil->IsWrecked());
    EXPECT_TRUE(blast) << "the wreck's blast";
    EXPECT_EQ(zil->GetLife(), 0.0f);
    EXPECT_TRUE(zil->IsLocked());
    EXPECT_EQ(Eval("return GetScore()"), Results{"1"}) << "the player's kill";
    EXPECT_EQ(player->GetKills(), 1);
    player->SetShot(false);

    const float ammunition = zil->GetAmmunition(0);
    Eval("LockPlayers(false)");  // a wreck stays held whatever the scripts do
    zil->SetControls(1.0f, 0.0f);
    world.Run(2.0f);
    EXPECT_LT(zil->GetSpeed(), 1.0f);
    EXPECT_TRUE(zil->IsLocked());
    EXPECT_EQ(zil->GetAmmunition(0), ammunition) << "its gun is silent";
    CPParticleRenderObject* smoke = world.particles->FindType("smoke3car");
    ASSERT_NE(smoke, nullptr);
    EXPECT_FALSE(smoke->GetParticles().empty()) << "the wreck smokes";
    EXPECT_EQ(Eval("return GetScore()"), Results{"1"}) << "counted once";
    (void)level;
}

// The player's super weapon (the game function the car's script fires it with) beside an opponent:
// the opponents' script blows the car up in the player's car's name, armour and all, and the wreck
// counts as the player's kill, as one its guns make does.
TEST_F(CarsInRaceTest, ACarTheSuperWeaponWrecksIsThePlayersKill)
{
    Start();
    CPPlayer* player = Player();
    CPPlayer* zil = Opponent();
    ASSERT_NE(zil, nullptr);
    player->SetPositionRecursive(zil->GetPosition() + Vec3(-15.0f, 0.0f, 0.5f));
    player->UpdateMatrices();
    world.data->m_committedSetup.superWeaponCount = 1;
    world.Run(1.0f);
    EXPECT_EQ(Eval("return GetScore()"), Results{"0"});
    Eval("SmartBomb()");
    size_t blasts = 0;
    for (int frame = 0; frame < 60 && !zil->IsWrecked(); ++frame) {
        world.Frame();
        blasts = std::max(blasts, LiveShots("super_blast"));
    }
    EXPECT_GT(blasts, 0u) << "the opponents' script blew the car up";
    ASSERT_TRUE(zil->IsWrecked());
    world.Run(1.0f);
    EXPECT_EQ(player->GetKills(), 1);
    EXPECT_EQ(Eval("return GetScore()"), Results{"1"}) << "the player's kill, counted once";
    EXPECT_LT(player->GetDamage(), 100.0f);
}

// The rival's own super weapon, set off once the race has run 8 s with the player's car near,
// bursts on the player's car in the rival's name, as the player's bursts on the rivals in the
// player's: a wreck it makes is the rival's kill.
TEST_F(CarsInRaceTest, AnOpponentsSuperWeaponBurstsInItsCarsName)
{
    Start(kRivalDuel);
    CPPlayer* player = Player();
    CPPlayer* uaz = Opponent();
    ASSERT_NE(uaz, nullptr);
    ASSERT_EQ(uaz->GetModelName(), "uaz");
    player->SetPositionRecursive(uaz->GetPosition() + Vec3(-15.0f, 0.0f, 0.5f));
    player->UpdateMatrices();
    Eval("SetUpdateTime(true)");
    const CPGameObject* owner = nullptr;
    bool burst = false;
    for (int frame = 0; frame < 12 * 60 && !burst; ++frame) {
        world.Frame();
        for (const auto& shot : world.weapons->GetLiveShots())
            if (shot->GetPrototypeName() == "super_blast2") {
                burst = true;
                owner = shot->GetShooter();
            }
    }
    ASSERT_TRUE(burst) << "the rival set off no super weapon";
    EXPECT_EQ(owner, uaz);
}

// The hit that wrecks a car decides whose kill it is: a car wrecked by another AI car's shot counts
// for that car, not for the player; one wrecked with no shooter counts for nobody.
TEST_F(CarsInRaceTest, AWreckCountsForTheCarThatFiredTheLastHit)
{
    CPLevel& level = Start();
    CPPlayer* zil = Opponent();
    ASSERT_NE(zil, nullptr);
    CPGameObject* other = world.AddAICar(level, "uaz", zil->GetPosition() + Vec3(-20.0f, 0.0f, 0.0f),
                                         zil->GetRotation(), 1);
    auto* uaz = dynamic_cast<CPPlayer*>(other);
    ASSERT_NE(uaz, nullptr);
    zil->FitArmour(0.0f);
    world.Frame();
    const Vec3 at = zil->GetPosition();
    world.gameServices->DamageObject(zil, at, Vec3(1.0f, 0.0f, 0.0f), 95.0f, Player(), false);
    world.gameServices->DamageObject(zil, at, Vec3(1.0f, 0.0f, 0.0f), 10.0f, uaz, false);
    world.Frame();
    EXPECT_TRUE(zil->IsWrecked());
    EXPECT_EQ(uaz->GetKills(), 1);
    EXPECT_EQ(Player()->GetKills(), 0);
    EXPECT_EQ(Eval("return GetScore()"), Results{"0"});

    world.gameServices->DamageObject(uaz, at, Vec3(1.0f, 0.0f, 0.0f), 150.0f, nullptr, false);
    world.Frame();
    EXPECT_TRUE(uaz->IsWrecked());
    EXPECT_EQ(Eval("return GetScore()"), Results{"0"});
}

// An opponent with the rocket launcher fires at the player's car standing 25 units away: its own
// rocket (the enemies' "rocket2", which strikes the player's car) leaves clear of the opponent's car
// and its blast harms the player's car, not the opponent.
TEST_F(CarsInRaceTest, AnOpponentsRocketHurtsThePlayersCar)
{
    Eval("InitPlayer() local s = {GetCarInfo()} s[1] = 'rlauncher' SetCarInfo(unpack(s)) CommitCarSettings()");
    Start();
    CPPlayer* player = Player();
    CPPlayer* zil = Opponent();
    ASSERT_NE(zil, nullptr);
    ASSERT_EQ(zil->GetWeaponName(), "rlauncher");
    player->SetPositionRecursive(zil->GetPosition() + Vec3(25.0f, 3.5f, 0.5f));
    player->UpdateMatrices();
    world.Run(1.0f);
    zil->SetShot(true);
    size_t rockets = 0;
    for (int frame = 0; frame < 4 * 60 && player->GetDamage() == 0.0f; ++frame) {
        world.Frame();
        rockets = std::max(rockets, LiveShots("rocket2"));
        EXPECT_EQ(LiveShots("rocket1"), 0u) << "the player's own rocket passes through the player's car";
    }
    EXPECT_GT(rockets, 0u);
    EXPECT_GT(player->GetDamage(), 0.0f) << "the blast reached the player's car";
    EXPECT_EQ(zil->GetDamage(), 0.0f) << "the rocket left its own car unharmed";
}

// Every AI car's nitro push (the opponents' scripts give one with PlayerNitroAI) fades and ends as
// the player's does: the level runs that part of the per-frame update for the AI cars too. A push
// that never ended would leave the car boosted, its throttle held at 0 for the rest of the race.
TEST_F(CarsInRaceTest, AnAICarsNitroPushEnds)
{
    Start();
    CPPlayer* zil = Opponent();
    ASSERT_NE(zil, nullptr);
    Eval("LockPlayers(false)");
    world.Run(1.0f);
    zil->SetNitro(1.3f, 2.5f);
    EXPECT_TRUE(zil->IsBoosted());
    world.Run(1.0f);
    EXPECT_TRUE(zil->IsBoosted());
    EXPECT_GT(zil->GetSpeed(), 3.0f) << "pushed along";
    world.Run(2.0f);
    EXPECT_FALSE(zil->IsBoosted());
    zil->SetControls(1.0f, 0.0f);
    EXPECT_EQ(zil->GetDriveInput(), 1.0f) << "the throttle is its own again";
}

}  // namespace
