#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "Game/PPlayer.h"
#include "LevelScriptTest.h"
#include "Platform/System.h"
#include "Weapons/PRocketShot.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"

// The player's gun in the running game, over the real engine on level1: the keys reach the car's
// own script (jeep.lua) as the input task sends them, and the script holds the trigger, aims and
// steps the weapon slots; the tracers fly through the real weapons system and strike the car they
// reach through the level's ray tests.
namespace {

// What the car has taken: the armour it lost and its damage (an opponent's armour takes the hits
// before its damage does).
float Taken(const CPPlayer& car)
{
    float armour = 0.0f, maximum = 0.0f;
    return car.GetDamage() + (car.GetArmour(armour, maximum) ? maximum - armour : 0.0f);
}

class PlayerFireTest : public LevelScriptTest {
protected:
    // A key of Actions.cfg pressed or released, as the input task reports it.
    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }

    // The scripts, the shop, and a mission of one opponent of the model at the north gate
    // (Data/Levels/duel.txt).
    void Arena(const std::string& opponent = "zil_130_")
    {
        EXPECT_TRUE(world.scripts->LoadScriptList());
        world.data->LoadShop();
        world.folder.Write("Data/Levels/duel.txt", "10.0 1 0 3 " + opponent + ",100 0 crow,100\nsources\nnorth gate 1 2.5 " +
                                                       opponent + ",100\n");
    }

    // level1 started with the mission and the car (a Lua expression of its model) as the player of
    // the first side, the cars locked; as the race script starts a race.
    CPLevel* Launch(const std::string& car, const std::string& mission = "duel.txt")
    {
        Eval("SetPlayerName(" + car + ") SetPlayerType(true) InitLevel('level1') LoadMissionInfo('" + mission +
             "') StartLevel() LockPlayers(true)");
        // The level seeds its random numbers from the clock; the flames' and pellets' spread
        // then differs run to run, and now and then every flame of a burst misses.
        Platform::SeedRand(1);
        return CPLevel::GetInstance();
    }

    // The race's start as the race script makes it, with the new profile's set-up (and a light gun
    // bought into the third slot) and one opponent car, the first mission's "zil_130_"; the cars
    // stay locked and the race's clock has not started. Only the player's shots fly.
    CPLevel& StartDuel()
    {
        Arena();
        EXPECT_EQ(Eval("InitPlayer() local w1, w2 = GetCarInfo() return w1, w2"), (Results{"'mgun'", "''"}))
            << "a new profile starts with the gun the sample car carries";
        Eval("local s = {GetCarInfo()} s[3] = 'lgun' SetCarInfo(unpack(s)) CommitCarSettings()");
        CPLevel* level = Launch("'car'");
        EXPECT_NE(level, nullptr);
        HoldOpponentsFire(*level);
        return *level;
    }

    // The opponents' guns kept silent (no weapon slot holds the trigger), whatever their scripts do
    // once the race's clock runs: the player's car takes no shot of theirs.
    static void HoldOpponentsFire(const CPLevel& level)
    {
        for (const auto& car : level.GetAICars())
            dynamic_cast<CPPlayer*>(car.Get())->SetWeaponSlot(-1);
    }

    CPPlayer* Player(const CPLevel& level) const { return dynamic_cast<CPPlayer*>(level.GetPlayer()); }
    static CPPlayer* Opponent(const CPLevel& level)
    {
        return level.GetAICars().empty() ? nullptr : dynamic_cast<CPPlayer*>(level.GetAICars()[0].Get());
    }

    // The player's car moved onto the road `dx` along x from the opponent, facing +x as it starts.
    void PlaceFromOpponent(CPPlayer& player, const CPPlayer& opponent, float dx)
    {
        const Vec3 at = opponent.GetPosition() + Vec3(dx, 0.0f, 0.5f);
        player.SetPositionRecursive(at);
        player.UpdateMatrices();
    }
};

// The fire key through jeep.lua: once the race runs the trigger holds while the key is down, the
// gun turns onto the opponent ahead and its tracers damage it; released, the gun stops. The player's car is the
// human player of the first faction, which the aim looks for opponents against.
TEST_F(PlayerFireTest, TheFireKeyShootsTheOpponentAhead)
{
    CPLevel& level = StartDuel();
    CPPlayer* player = Player(level);
    CPPlayer* opponent = Opponent(level);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(player->GetType(), CPPlayer::kHuman | CPPlayer::kFactionTwo);
    PlaceFromOpponent(*player, *opponent, -25.0f);
    world.Run(1.0f);
    ASSERT_EQ(player->GetWeaponModel(), player->FindObject("mgun").Get()) << "the script mounts the first slot's gun";
    ASSERT_EQ(Taken(*opponent), 0.0f);

    // Before the start the gun stays quiet; the race's clock starting lets it fire.
    Key("fire", true);
    world.Run(0.5f);
    EXPECT_FALSE(player->GetTrigger());
    EXPECT_EQ(player->GetAmmunition(0), 1.0f);
    Eval("SetUpdateTime(true)");
    world.Run(1.5f);
    EXPECT_TRUE(player->GetTrigger());
    EXPECT_LT(player->GetAmmunition(0), 1.0f) << "the held key fires";
    EXPECT_GT(Taken(*opponent), 0.0f) << "the tracers reach the opponent 25 units ahead";
    EXPECT_EQ(player->GetDamage(), 0.0f);

    Key("fire", false);
    world.Frame();
    const float left = player->GetAmmunition(0);
    const float damage = Taken(*opponent);
    world.Run(1.0f);
    EXPECT_FALSE(player->GetTrigger());
    EXPECT_EQ(player->GetAmmunition(0), left) << "released, the gun stops";
    EXPECT_EQ(Taken(*opponent), damage);

    // With the opponent behind, the gun keeps firing ahead along the car: the opponent is spared.
    PlaceFromOpponent(*player, *opponent, 25.0f);
    world.Frame();
    Key("fire", true);
    world.Run(1.0f);
    Key("fire", false);
    world.Frame();
    EXPECT_LT(player->GetAmmunition(0), left);
    EXPECT_EQ(Taken(*opponent), damage);
}

// The race's first frame holds the level's load (about 1.9 s). The fire key held once the race
// runs fires a new profile's machine gun at its rate, 8 a second, from the first shot on: not once
// a frame until that long frame's time is spent.
TEST_F(PlayerFireTest, TheFirstSecondOfFireAfterTheLoadKeepsTheGunsRate)
{
    CPLevel& level = StartDuel();
    CPPlayer* player = Player(level);
    CPPlayer* opponent = Opponent(level);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(opponent, nullptr);
    PlaceFromOpponent(*player, *opponent, -25.0f);
    world.Frame(1.9f);
    world.Run(1.0f);
    Eval("SetUpdateTime(true)");
    Key("fire", true);
    int shots = 0;
    int inFramesRunning = 0;
    bool last = false;
    for (int frame = 0; frame < 60; ++frame) {
        const float before = player->GetAmmunition(0);
        world.Frame();
        const bool fired = player->GetAmmunition(0) < before;
        shots += fired ? 1 : 0;
        inFramesRunning += fired && last ? 1 : 0;
        last = fired;
    }
    Key("fire", false);
    EXPECT_EQ(shots, 8) << "the first second of the held key";
    EXPECT_EQ(inFramesRunning, 0);
}

// "next_weapon" and "prev_weapon" step over the empty second slot to the light gun and back.
TEST_F(PlayerFireTest, TheWeaponKeysStepTheSlots)
{
    CPLevel& level = StartDuel();
    CPPlayer* player = Player(level);
    ASSERT_NE(player, nullptr);
    world.Frame();
    const struct {
        const char* key;
        int32_t slot;
        const char* weapon;
    } steps[] = {{"next_weapon", 2, "lgun"}, {"next_weapon", 0, "mgun"}, {"prev_weapon", 2, "lgun"},
                 {"prev_weapon", 0, "mgun"}};
    for (const auto& step : steps) {
        Key(step.key, true);
        Key(step.key, false);
        world.Frame();
        EXPECT_EQ(player->GetWeaponSlot(), step.slot) << step.key;
        EXPECT_EQ(player->GetWeaponName(), step.weapon) << step.key;
    }
    EXPECT_EQ(player->GetWeaponModel(), player->FindObject("mgun").Get());
}

// Every gun the shop sells, fitted in the first slot of the race's car, mounts on the car (shown,
// the car's other guns hidden) and its shots fly from the held fire key: the machine and light
// guns' tracers, the heavy machine gun's, the shotgun's six pellets a shot, the rocket launcher's
// rockets, the homing launcher's rockets, the plasma gun's charge and bolt, the gauss beam and
// the flame thrower's flames (particles, not shots), and they damage the opponent ahead. The
// locked opponent does not fire, so every shot of the gun's kind is the player's.
TEST_F(PlayerFireTest, EveryGunOfTheShopMountsAndFires)
{
    Arena();
    // What each kind of gun launches, and how far ahead its opponent stands: the shotgun's
    // pellets fly lowered (their direction's z is -0.2) and strike the road before an opponent 25
    // units away, and the flames reach a few units.
    struct Kind {
        const char* shot;
        size_t perShot;
        float distance;
    };
    const std::map<EWeaponKind, Kind> kinds = {
        {EWeaponKind::Gun, {"trasser11", 1, 25.0f}},
        {EWeaponKind::TwinGun, {"trasser11", 1, 25.0f}},
        {EWeaponKind::HeavyGun, {"trasser12", 1, 25.0f}},
        {EWeaponKind::SmallRockets, {"srocket1", 1, 25.0f}},
        {EWeaponKind::Rockets, {"rocket1", 1, 25.0f}},
        {EWeaponKind::Plasma, {"plazma_shot1", 1, 25.0f}},
        {EWeaponKind::Shotgun, {"trasser13", 6, 7.0f}},
        {EWeaponKind::Gauss, {"gauss1", 1, 25.0f}},
        {EWeaponKind::FlameThrower, {nullptr, 0, 5.0f}},
    };
    const auto& sold = world.data->m_weapons.items;
    ASSERT_GE(sold.size(), 10u);
    for (const auto& [weapon, record] : sold) {
        SCOPED_TRACE(weapon);
        const EWeaponKind kindOf = CPPlayer::WeaponKindOf(weapon);
        ASSERT_EQ(kinds.count(kindOf), 1u) << "the shop sells a gun of no kind that fires";
        const Kind& gun = kinds.at(kindOf);
        Eval("InitPlayer() local s = {GetCarInfo()} s[1] = '" + weapon + "' SetCarInfo(unpack(s)) CommitCarSettings()");
        CPLevel* level = Launch("'audi_tt'");
        ASSERT_NE(level, nullptr);
        HoldOpponentsFire(*level);
        CPPlayer* player = Player(*level);
        CPPlayer* opponent = Opponent(*level);
        ASSERT_NE(player, nullptr);
        ASSERT_NE(opponent, nullptr);
        PlaceFromOpponent(*player, *opponent, -gun.distance);
        world.Run(1.0f);
        CPGameObject* model = player->FindObject(weapon).Get();
        ASSERT_NE(model, nullptr) << "the car carries the gun";
        EXPECT_EQ(player->GetWeaponModel(), model);
        EXPECT_TRUE(model->IsVisible());
        EXPECT_NE(player->FindObject("flare_" + weapon).Get(), nullptr) << "the gun has its muzzle flares";
        for (const auto& other : sold) {
            if (other.first != weapon) {
                EXPECT_FALSE(player->FindObject(other.first)->IsVisible()) << other.first << " is not mounted";
            }
        }

        Eval("SetUpdateTime(true)");
        Key("fire", true);
        size_t most = 0;
        const CPWeaponsSystem& weapons = *CPWeaponsSystem::GetInstance();
        // Long enough for a rocket's arc.
        for (int frame = 0; frame < 150; ++frame) {
            world.Frame();
            size_t flying = 0;
            for (const auto& shot : weapons.GetLiveShots())
                flying += gun.shot != nullptr && shot->GetPrototypeName() == gun.shot;
            most = std::max(most, flying);
        }
        Key("fire", false);
        world.Frame();
        EXPECT_LT(player->GetAmmunition(0), 1.0f) << "the held key fires";
        if (gun.shot != nullptr) {
            EXPECT_GE(most, gun.perShot) << gun.shot << " flies";
        }
        EXPECT_GT(Taken(*opponent), 0.0f) << "the shots reach the opponent " << gun.distance << " units ahead";
        EXPECT_EQ(player->GetDamage(), 0.0f);
        Eval("StopLevel() DeleteLevel()");
    }
}

// The homing launcher's rocket leaves straight ahead of the car (the opponent stands 23 degrees
// off the car's heading across the road, outside the gun's aim but inside the rocket's 90-degree
// wedge), takes the opponent as its target, turns onto it and strikes it.
TEST_F(PlayerFireTest, AHomingRocketTurnsOntoAnOpponentOffItsAxis)
{
    Arena();
    Eval("InitPlayer() local s = {GetCarInfo()} s[1] = 'ssrlauncher' SetCarInfo(unpack(s)) CommitCarSettings()");
    CPLevel* level = Launch("'audi_tt'");
    ASSERT_NE(level, nullptr);
    CPPlayer* player = Player(*level);
    CPPlayer* opponent = Opponent(*level);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(opponent, nullptr);
    const Vec3 at = opponent->GetPosition() + Vec3(-22.0f, -9.5f, 0.5f);
    player->SetPositionRecursive(at);
    player->UpdateMatrices();
    world.Run(1.0f);
    ASSERT_EQ(player->GetWeaponName(), "ssrlauncher");

    Eval("SetUpdateTime(true)");
    Key("fire", true);
    world.Frame();
    Key("fire", false);
    const CPSRocketShot* rocket = nullptr;
    bool targeted = false;
    float turned = 0.0f;
    for (int frame = 0; frame < 120 && Taken(*opponent) == 0.0f; ++frame) {
        world.Frame();
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots()) {
            if (shot->GetPrototypeName() == "srocket1" && (rocket == nullptr || rocket == shot.Get()))
                rocket = dynamic_cast<const CPSRocketShot*>(shot.Get());
        }
        if (rocket != nullptr) {
            targeted = targeted || rocket->GetTarget() == opponent;
            turned = std::max(turned, rocket->GetLaunchDirection().y);
        }
    }
    ASSERT_NE(rocket, nullptr) << "the launcher fires";
    EXPECT_TRUE(targeted) << "the rocket takes the opponent in its wedge as its target";
    EXPECT_GT(turned, 0.4f) << "the rocket turns towards the opponent's side";
    EXPECT_GT(Taken(*opponent), 0.0f) << "the rocket strikes the opponent";
}

// The mine key lays the set-up's mine on the road behind the car; the opponent following in the
// car's lane drives over it and leaves it armed: only creatures set a mine off. A mine laid before
// the race's clock starts, or with none left, is not laid.
TEST_F(PlayerFireTest, AMineLaidBehindTheCarIsNotSetOffByTheOpponentThatDrivesOverIt)
{
    CPLevel& level = StartDuel();
    Eval("local s = {GetCarInfo()} s[11] = 'spike' SetCarInfo(unpack(s)) CommitCarSettings()");
    CPPlayer* player = Player(level);
    CPPlayer* opponent = Opponent(level);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(opponent, nullptr);
    // The car's script reads its mines when it gets its car: hand it the car again.
    world.scripts->SendCommandByName("jeep", "add_object", player->GetHandleText());
    PlaceFromOpponent(*player, *opponent, 30.0f);
    world.Run(1.0f);
    const auto mines = [] {
        size_t count = 0;
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots())
            count += shot->GetPrototypeName() == "spike";
        return count;
    };
    Key("mine", true);
    Key("mine", false);
    world.Frame();
    EXPECT_EQ(mines(), 0u) << "no mine before the start";

    Eval("LockPlayers(false) LockPlayer(true) SetUpdateTime(true)");
    Key("mine", true);
    Key("mine", false);
    world.Frame();
    ASSERT_EQ(mines(), 1u) << "the key lays one mine";
    const CPShot* mine = nullptr;
    for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots())
        if (shot->GetPrototypeName() == "spike")
            mine = shot.Get();
    EXPECT_LT(mine->GetPosition().x, player->GetPosition().x - 2.0f) << "behind the car";
    EXPECT_NEAR(mine->GetPosition().y, player->GetPosition().y, 0.5f) << "in its lane";

    const float laidAt = mine->GetPosition().x;
    bool exploded = false;
    for (int frame = 0; frame < 8 * 60 && opponent->GetPosition().x < laidAt + 3.0f; ++frame) {
        world.Frame();
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots())
            exploded = exploded || shot->GetPrototypeName() == "mine_exp";
    }
    ASSERT_GE(opponent->GetPosition().x, laidAt + 3.0f) << "the opponent drove over the mine";
    EXPECT_FALSE(exploded) << "a car does not set a mine off";
    EXPECT_EQ(mines(), 1u);
    EXPECT_EQ(Taken(*opponent), 0.0f);
    EXPECT_EQ(player->GetDamage(), 0.0f);

    // The spike mine is laid four times a race (the opponent held far away meanwhile).
    Eval("LockPlayers(true)");
    opponent->SetPositionRecursive(player->GetPosition() + Vec3(-200.0f, 0.0f, 0.0f));
    opponent->UpdateMatrices();
    world.Frame();
    for (int i = 0; i < 5; ++i) {
        Key("mine", true);
        Key("mine", false);
        world.Frame();
    }
    EXPECT_EQ(mines(), 4u) << "the first mine still lies armed";
}

// The super weapon's key spends a charge: the screen flashes, and the opponents' scripts blow up
// each of their cars within reach of the player's car; a car out of reach is spared, and without a
// charge left the key does nothing.
TEST_F(PlayerFireTest, TheSuperWeaponsFlashDamagesTheCarsInRange)
{
    Arena();
    world.folder.Write("Data/Levels/two.txt", "10.0 1 0 3 zil_130_,100 0 crow,100\nsources\n"
                                              "north gate 1 2.5 zil_130_,100\nsouth gate 1 2.5 uaz,100\n");
    Eval("InitPlayer() local s = {GetCarInfo()} s[9] = 'shockwave' s[10] = 1 SetCarInfo(unpack(s)) CommitCarSettings()");
    CPLevel* level = Launch("'audi_tt'", "two.txt");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetAICars().size(), 2u);
    CPPlayer* player = Player(*level);
    auto* near = dynamic_cast<CPPlayer*>(level->GetAICars()[0].Get());
    auto* far = dynamic_cast<CPPlayer*>(level->GetAICars()[1].Get());
    ASSERT_NE(player, nullptr);
    if (std::fabs(far->GetPosition().x - near->GetPosition().x) < 100.0f)
        GTEST_SKIP() << "the level's sources stand too close together";
    PlaceFromOpponent(*player, *near, -20.0f);
    world.Run(1.0f);
    Eval("SetUpdateTime(true)");
    Key("super", true);
    Key("super", false);
    bool flashed = false;
    for (int frame = 0; frame < 60; ++frame) {
        world.Frame();
        for (const auto& shot : CPWeaponsSystem::GetInstance()->GetLiveShots())
            flashed = flashed || shot->GetPrototypeName() == "super";
    }
    EXPECT_TRUE(flashed) << "the flash is launched";
    EXPECT_EQ(world.data->m_committedSetup.superWeaponCount, 0);
    EXPECT_TRUE(near->IsWrecked()) << "the car 20 units away is blown up, armour and all";
    EXPECT_EQ(Taken(*far), 0.0f) << "the car far away is spared";
    EXPECT_EQ(player->GetDamage(), 0.0f);

    const float damage = Taken(*near);
    Key("super", true);
    Key("super", false);
    world.Run(1.0f);
    EXPECT_EQ(Taken(*near), damage) << "no charge left";
}

// The nitro key pushes the standing car forward along the road once the race runs, by some eight
// units a second, fading over two and a half seconds. Pressed while the car stands held for the
// countdown, it spends nothing on the held car and the push comes at GO; a second press before the
// push is ready again gives nothing more.
TEST_F(PlayerFireTest, TheNitroKeyPushesTheCarForward)
{
    CPLevel& level = StartDuel();
    CPPlayer* player = Player(level);
    ASSERT_NE(player, nullptr);
    Key("nitro", true);
    Key("nitro", false);
    world.Run(0.5f);
    EXPECT_LT(std::fabs(player->GetCarVelocity().x), 1.0f);
    EXPECT_FALSE(player->IsBoosted()) << "no push spent on the held car";
    const float startX = player->GetPosition().x;
    Eval("LockPlayers(false) SetUpdateTime(true)");
    world.Run(1.0f);
    EXPECT_GT(player->GetCarVelocity().x, 5.0f) << "the push pressed for during the countdown comes at GO";
    Key("nitro", true);
    Key("nitro", false);
    world.Run(1.0f);
    const float speed = player->GetCarVelocity().x;
    EXPECT_GT(speed, 5.0f);
    EXPECT_LT(speed, 10.0f) << "one push, not two";
    EXPECT_GT(player->GetPosition().x, startX + 5.0f);
}

// The car's script keeps it to its top speed times the fitted engine's factor: each engine of the
// shop takes the car faster than the one before, and none is held to the car's own 20 units a
// second.
TEST_F(PlayerFireTest, TheFittedEngineSetsTheTopSpeed)
{
    Arena();
    float last = 0.0f;
    for (const char* engine : {"", "engine1", "engine2", "engine3"}) {
        Eval(std::string("InitPlayer() local s = {GetCarInfo()} s[7] = '") + engine +
             "' SetCarInfo(unpack(s)) CommitCarSettings()");
        const float factor = *engine ? std::stof(Eval(std::string("return (select(3, GetEngineInfo('") + engine + "')))").at(0)) : 1.0f;
        CPLevel* level = Launch("'car'");
        ASSERT_NE(level, nullptr);
        Eval("LockPlayers(false) SetUpdateTime(true)");
        Key("accelerate", true);
        world.Run(7.0f);
        float top = 0.0f;
        for (int frame = 0; frame < 30; ++frame) {
            world.Frame();
            top = std::max(top, std::stof(Eval("return GetPlayerSpeed()").at(0)));
        }
        Key("accelerate", false);
        world.Frame();
        EXPECT_NEAR(top, 20.0f * factor, 0.4f) << (*engine ? engine : "no engine");
        EXPECT_GT(top, last + 0.5f) << engine << " is faster than the engine before";
        last = top;
        Eval("StopLevel() DeleteLevel()");
    }
}

// The race's car, of the first faction by its kind and by its model, meets a "uaz" opponent: once
// the race's clock runs, the uaz's script fires its gun at the car ahead of it within reach.
TEST_F(PlayerFireTest, AUazFiresAtTheRacesCarAheadOfIt)
{
    Arena("uaz");
    Eval("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') InitPlayer()");
    CPLevel* level = Launch("Race.car");
    ASSERT_NE(level, nullptr);
    CPPlayer* player = Player(*level);
    CPPlayer* uaz = Opponent(*level);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(uaz, nullptr);
    EXPECT_EQ(uaz->GetModelName(), "uaz");
    EXPECT_EQ(player->GetModelName(), "audi_tt");
    EXPECT_EQ(player->GetType(), CPPlayer::kHuman | CPPlayer::kFactionTwo);
    ASSERT_NE(uaz->GetWeaponModel(), nullptr) << "its gun is mounted";
    PlaceFromOpponent(*player, *uaz, 8.0f);

    world.Run(5.2f);
    Eval("LockPlayers(false) ClearLevelTimers() SetUpdateTime(true)");
    player->SetControls(1.0f, 0.0f);
    for (int frame = 0; frame < 4 * 60 && player->GetDamage() == 0.0f; ++frame)
        world.Frame();
    EXPECT_GT(player->GetDamage(), 0.0f) << "the uaz at " << uaz->GetPosition().x << " never hit the car at "
                                         << player->GetPosition().x;
    EXPECT_LT(uaz->GetAmmunition(0), 1.0f);
}

} // namespace
