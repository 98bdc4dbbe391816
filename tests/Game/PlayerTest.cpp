#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PackArchive.h"
#include "Fixtures/GameObjectTrees.h"
#include "Fixtures/TempDir.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Physics/PCar.h"
#include "Script/PScriptManager.h"

namespace {


SPAxisBox Box(const Vec3& centre, const Vec3& half)
{
    SPAxisBox box;
    box.centre = centre;
    box.halfSize = half;
    box.min = centre - half;
    box.max = centre + half;
    return box;
}

TEST(PlayerTables, GloomSparksPerFrameFollowTheSetting)
{
    const struct {
        int32_t setting;
        int32_t sparks;
    } cases[] = {{25, 60}, {10, 24}, {1, 2}, {0, 0}, {-5, 0}, {50, 120}};
    for (const auto& c : cases)
        EXPECT_EQ(CPPlayer::GloomSparkCount(c.setting), c.sparks) << c.setting;
}

TEST(PlayerTables, OverlapDependsOnTheBonusDivisor)
{
    // x half-sizes 1 and 1, centres 0.7 apart: 2 / 3.3 is below 0.7, every other divisor reaches it.
    const SPAxisBox bonus = Box(Vec3(0.7f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
    const SPAxisBox car = Box(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f));
    const struct {
        float k;
        bool overlap;
    } cases[] = {{0.8f, true}, {1.0f, true}, {2.0f, true}, {3.3f, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CPPlayer::BoxesOverlap(bonus, car, c.k), c.overlap) << c.k;
}

TEST(PlayerTables, WeaponKindsAimAndRocketArc)
{
    using enum EWeaponKind;
    const std::pair<const char*, EWeaponKind> kinds[] = {
        {"lgun", Gun},         {"lgun2x", TwinGun}, {"hmgun", HeavyGun},      {"ssrlauncher", SmallRockets},
        {"rlauncher", Rockets}, {"plasma", Plasma},  {"shotgun", Shotgun},     {"autoshotgun", Shotgun},
        {"gauss", Gauss},      {"firethrower", FlameThrower}, {"mgun2x", Gun}, {"laser", None}, {"", None}};
    for (const auto& [name, kind] : kinds)
        EXPECT_EQ(CPPlayer::WeaponKindOf(name), kind) << name;

    const Vec3 forward(0.0f, -1.0f, 0.0f);
    EXPECT_NEAR(CPPlayer::AimTurn(Vec3(0.0f, -5.0f, 1.0f), forward), 0.0f, 1e-6f);
    EXPECT_NEAR(CPPlayer::AimTurn(Vec3(0.0f, 5.0f, 0.0f), forward), kPi, 1e-6f);
    EXPECT_NEAR(std::fabs(CPPlayer::AimTurn(Vec3(3.0f, 0.0f, 0.0f), forward)), kPi / 2.0f, 1e-6f);

    float k = 0.0f;
    EXPECT_NEAR(CPPlayer::RocketElevation(10.0f, &k), 1.397f, 1e-3f);
    EXPECT_NEAR(k, 0.339f, 1e-3f);
    EXPECT_NEAR(CPPlayer::RocketElevation(30.0f, &k), kPi / 4.0f, 1e-6f);
    EXPECT_EQ(k, 1.0f);
}

// A vehicle over no physics: a box body, optional named nodes, the game's services, scripts that
// record what they are sent, the game data and a level that is not loaded.
class PlayerTest : public ::testing::Test {
protected:
    PlayerTest()
    {
        MountArchives();
        folder.Write("Data/Scripts/list.dat",
                     "main t_system main\r\ngamemenu t_system\r\ngame_interface t_system\r\njeep t_system\r\n");
        for (const char* name : {"main", "gamemenu", "game_interface", "jeep"})
            folder.Write(std::string("Data/Scripts/") + name + ".lua", "while true do Update() end");
        EXPECT_TRUE(scripts.LoadScriptList());
        for (const char* name : {"main", "gamemenu", "game_interface", "jeep"}) {
            CPSmartPointer<CPLuaScript> script;
            scripts.GetScript(name, script);
            script->Start();
        }
        NewVehicle();
        level.Race().SetRunning(true);
        g_DeltaTime = 1.0f / 60.0f;
    }
    ~PlayerTest() override
    {
        data.m_bonuses.clear();
        for (CPGameObject* bonus : bonuses)
            DeleteTree(bonus);
        if (car)
            vehicle->SetCar(nullptr);
        delete car;
        DeleteTree(vehicle);
        g_DeltaTime = 0.0f;
    }

    // A fresh vehicle in place of the current one (which has no car).
    void NewVehicle()
    {
        if (vehicle)
            DeleteTree(vehicle);
        vehicle = new CPPlayer();
        vehicle->SetBoundingBox(CPBoundingBox(Vec3(), Vec3(1.0f, 2.0f, 0.5f)));
        vehicle->SetShadowBoundsRecursive(false);
        Place(Vec3(0.0f, 0.0f, 1.0f), QuatIdentity());
    }
    void Place(const Vec3& position, const Quat& rotation)
    {
        vehicle->SetPositionRecursive(position);
        vehicle->SetRotationRecursive(rotation);
        vehicle->UpdateMatrices();
    }
    CPGameObject* AddNode(CPGameObject* parent, const std::string& name, const Vec3& at = Vec3())
    {
        auto* node = new CPGameObject(name);
        node->SetPositionRecursive(at);
        parent->AddChild(node);
        return node;
    }
    CPCar& GiveCar()
    {
        car = new CPCar(vehicle);
        vehicle->SetCar(car);
        return *car;
    }
    // A bonus over the vehicle: its root named `name`, holding a node `marker` when given.
    CPGameObject* AddBonus(const std::string& name, const char* marker = nullptr, const Vec3& at = Vec3())
    {
        auto* bonus = new CPGameObject(name);
        bonus->SetBoundingBox(CPBoundingBox(Vec3(), Vec3(1.0f, 1.0f, 1.0f)));
        if (marker)
            AddNode(bonus, marker);
        bonus->SetShadowBoundsRecursive(false);
        bonus->SetPositionRecursive(at + Vec3(0.0f, 0.0f, 1.0f));
        bonus->UpdateMatrices();
        bonuses.push_back(bonus);
        data.m_bonuses.push_back({CPSmartPointer<IPMMObject>(bonus), 0});
        return bonus;
    }
    std::vector<std::string> Queued(const char* name) const
    {
        CPSmartPointer<CPLuaScript> script;
        scripts.GetScript(name, script);
        std::vector<std::string> out;
        for (auto it = script->GetQueue().rbegin(); it != script->GetQueue().rend(); ++it)
            out.push_back(it->name + "(" + (it->params.empty() ? "" : it->params[0]) + ")");
        return out;
    }
    // A machine gun on the roof with its four flares, and the game data's record for it.
    void MountGun(const SPWeaponItem& record, const char* name = "mgun")
    {
        CPGameObject* gun = AddNode(vehicle, name, Vec3(0.0f, -0.2f, 1.2f));
        for (const char* suffix : {"", "_01", "_02", "_03"})
            AddNode(gun, std::string("flare_") + name + suffix, Vec3(0.0f, -0.7f, 0.0f));
        vehicle->UpdateMatrices();
        data.m_weapons.items[name] = record;
        data.m_committedSetup.weapon1 = name;
        vehicle->SetWeaponSlot(0);
        vehicle->SetWeapon();
    }
    // One frame of aiming straight ahead.
    void Aim()
    {
        ++g_FrameCount;
        vehicle->UpdateWeapon(CPVector3(20.0f, 0.0f, 1.0f), CPSmartPointer<CPGameObject>());
    }
    static SPWeaponItem Gun(int32_t projectiles, int32_t rounds, float rate)
    {
        SPWeaponItem item;
        item.projectilesPerShot = projectiles;
        item.roundsPerAmmo = rounds;
        item.fireRate = rate;
        item.damage = 7.0f;
        return item;
    }

    TempDataFolder folder;
    CPScriptManager scripts;
    CPGameData data;
    CPGameServices services;
    CPLevel& level = services.NewLevel();
    CPPlayer* vehicle = nullptr;
    CPCar* car = nullptr;
    std::vector<CPGameObject*> bonuses;
};

TEST_F(PlayerTest, IsNamedPlayerAfterTakingAModelsTree)
{
    auto* model = new CPGameObject("body");
    AddNode(model, "w0");
    CPSmartPointer<CPGameObject> made = CreateVehicle(model, "car");
    EXPECT_EQ(made->GetName(), "PLAYER");
    EXPECT_EQ(made->GetClassName(), "CPGameObject - PLAYER");
    EXPECT_TRUE(made->FindObject("w0").IsValid());
    ASSERT_NE(AsVehicle(made.Get()), nullptr);
    EXPECT_EQ(AsVehicle(made.Get())->GetCarModel(), "car");
    CPGameObject* tree = made.Get();
    made = nullptr;
    DeleteTree(tree);
    DeleteTree(model);
}

TEST_F(PlayerTest, RespawnHappensOnlyUnderTheStatedConditions)
{
    // The box is 0.5 high: a car below z = 0.5 lies low.
    const struct {
        const char* name;
        bool force;
        float z;
        bool locked;
        float block;
        float tiltDegrees;
        bool respawned;
    } cases[] = {
        {"upright and low", false, 0.3f, false, 0.0f, 10.0f, false},
        {"tilted and low", false, 0.3f, false, 0.0f, 20.0f, true},
        {"tilted, low, blocked", false, 0.3f, false, 1.0f, 20.0f, false},
        {"tilted, low, locked", false, 0.3f, true, 0.0f, 20.0f, false},
        {"tilted and high", false, 2.0f, false, 0.0f, 40.0f, false},
        {"under the world", false, -0.5f, true, 5.0f, 0.0f, true},
        {"forced", true, 3.0f, false, 0.0f, 0.0f, true},
    };
    level.SetPlayerStart(Vec3(5.0f, 6.0f, 1.0f));
    for (const auto& c : cases) {
        const Vec3 at(40.0f, 0.0f, c.z);
        Place(at, QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), c.tiltDegrees * kPi / 180.0f));
        if (c.locked)
            vehicle->Lock(true);
        vehicle->SetRespawnBlock(c.block);
        vehicle->Spawn(c.force);
        vehicle->Lock(false);
        if (!c.respawned) {
            EXPECT_EQ(vehicle->GetPosition(), at) << c.name;
            continue;
        }
        // No track spline: back to the level's start, upright, facing +x, blinking.
        EXPECT_EQ(vehicle->GetPosition(), Vec3(5.0f, 6.0f, 3.0f)) << c.name;
        EXPECT_NEAR(vehicle->GetHeading().x, 1.0f, 1e-5f) << c.name;
        const Vec3 up = Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), MatRotationQuat(vehicle->GetRotation()));
        EXPECT_NEAR(up.z, 1.0f, 1e-5f) << c.name;
        EXPECT_EQ(vehicle->GetRespawnBlinkTimer(), 1.0f) << c.name;
    }
}

TEST_F(PlayerTest, AnUprightCarIsNeverRightedWhateverTheRounding)
{
    // A quaternion a hair longer than 1: its up vector's z rounds past 1.
    Place(Vec3(0.0f, 0.0f, 1.0f), Quat(0.0f, 0.0f, 0.0f, 1.0000001f));
    for (int frame = 0; frame < 240; ++frame)
        vehicle->Update();
    EXPECT_EQ(vehicle->GetFlipTimer(), 0.0f);

    Place(Vec3(0.0f, 0.0f, 1.0f), QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), 170.0f * kPi / 180.0f));
    for (int frame = 0; frame < 120; ++frame)
        vehicle->Update();
    EXPECT_NEAR(vehicle->GetFlipTimer(), 2.0f, 1e-3f);
}

TEST_F(PlayerTest, InputsFollowTheLockAndTheBoost)
{
    CPCar& driven = GiveCar();
    vehicle->Lock(true);
    vehicle->SetControls(1.0f, 0.5f);
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
    EXPECT_EQ(vehicle->GetSteeringInput(), 0.0f);
    EXPECT_TRUE(driven.IsLocked());
    vehicle->Lock(false);
    EXPECT_FALSE(driven.IsLocked());

    vehicle->SetBoost(true);
    vehicle->SetControls(1.0f, 0.5f);
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
    EXPECT_EQ(vehicle->GetSteeringInput(), 0.5f);
    // The car has the inputs at once: an AI car gets no per-frame update to hand them over.
    EXPECT_EQ(driven.GetSteering(), 0.5f);
}

TEST_F(PlayerTest, RepairIsTakenOnceAndNeverBelowZero)
{
    vehicle->SetType(CPPlayer::kHuman | CPPlayer::kFactionOne);
    for (const auto& [before, after] : {std::pair{15.0f, 0.0f}, std::pair{50.0f, 30.0f}}) {
        vehicle->SetDamage(before);
        AddBonus("bonus_remont");
        vehicle->ProcessPickups();
        EXPECT_EQ(vehicle->GetDamage(), after);
        EXPECT_TRUE(data.m_bonuses.empty());
        vehicle->ProcessPickups();
        EXPECT_EQ(vehicle->GetDamage(), after);
    }
    EXPECT_EQ(Queued("game_interface"), (std::vector<std::string>{"show_message(remont!)", "show_message(remont!)"}));
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"update_bonus_list(repair)", "update_bonus_list(repair)"}));
}

// At a low frame rate the car goes further in a frame than a pick-up's reach along the road (0.9
// units either side here): a pick-up it passed over between two frames is taken; one it has not
// reached, or one a respawn's jump crosses, is not, and a zone acts only on a car inside it.
TEST_F(PlayerTest, APickupPassedOverBetweenTwoFramesIsTaken)
{
    vehicle->SetType(CPPlayer::kHuman | CPPlayer::kFactionOne);
    const struct {
        const char* what;
        const char* name;
        float from, to;
        bool taken;
    } cases[] = {
        {"passed over in a frame", "bonus_remont", -3.0f, 3.0f, true},
        {"passed over backwards", "bonus_remont", 3.0f, -3.0f, true},
        {"not reached", "bonus_remont", -3.0f, -1.5f, false},
        {"crossed by a jump longer than a frame's move", "bonus_remont", -20.0f, 20.0f, false},
    };
    for (const auto& c : cases) {
        data.m_bonuses.clear();
        vehicle->SetDamage(50.0f);
        Place(Vec3(0.0f, c.from, 1.0f), QuatIdentity());
        vehicle->ProcessPickups();
        AddBonus(c.name);
        Place(Vec3(0.0f, c.to, 1.0f), QuatIdentity());
        vehicle->ProcessPickups();
        EXPECT_EQ(data.m_bonuses.empty(), c.taken) << c.what;
        EXPECT_EQ(vehicle->GetDamage(), c.taken ? 30.0f : 50.0f) << c.what;
    }

    // The first test of a race has no way behind it; a stop zone passed over does not stop the car.
    data.m_bonuses.clear();
    Place(Vec3(0.0f, -8.0f, 1.0f), QuatIdentity());
    vehicle->ProcessPickups();
    level.Race().SetRunning(false);
    vehicle->ProcessPickups();
    level.Race().SetRunning(true);
    Place(Vec3(0.0f, -3.0f, 1.0f), QuatIdentity());
    AddBonus("bonus_remont", nullptr, Vec3(0.0f, -6.0f, 0.0f));
    vehicle->ProcessPickups();
    EXPECT_EQ(data.m_bonuses.size(), 1u) << "taken on the way from where the car stood in the last race";
    data.m_bonuses.clear();
    AddBonus("light");
    Place(Vec3(0.0f, 3.0f, 1.0f), QuatIdentity());
    vehicle->ProcessPickups();
    EXPECT_FALSE(vehicle->IsLocked());
}

TEST_F(PlayerTest, NothingIsTakenWhileTheRaceIsNotRunningOrByTraffic)
{
    vehicle->SetDamage(50.0f);
    AddBonus("bonus_remont");
    level.Race().SetRunning(false);
    vehicle->ProcessPickups();
    EXPECT_EQ(data.m_bonuses.size(), 1u);

    level.Race().SetRunning(true);
    vehicle->SetType(CPPlayer::kTraffic);
    vehicle->ProcessPickups();
    EXPECT_EQ(data.m_bonuses.size(), 1u);
    EXPECT_EQ(vehicle->GetDamage(), 50.0f);

    // An entry without an object stays and is skipped; so is an "empty" marker with no "v_bii".
    vehicle->SetType(0);
    data.m_bonuses.push_front({});
    AddBonus("empty");
    vehicle->ProcessPickups();
    EXPECT_EQ(data.m_bonuses.size(), 2u);
}

TEST_F(PlayerTest, AbilityPickupsStopAtTheirLimits)
{
    vehicle->SetType(CPPlayer::kHuman);
    data.m_abilityLimit = 2;
    const struct {
        const char* marker;
        int32_t before;
        int32_t after;
        bool redrawn;
    } cases[] = {{"glow6", 0, 0, false}, {"glow6", 2, 1, true}, {"glow4", 2, 2, false}, {"glow4", 1, 2, true}};
    for (const auto& c : cases) {
        vehicle->SetAbilities(c.before);
        CPSmartPointer<CPLuaScript> hud;
        scripts.GetScript("game_interface", hud);
        const size_t queued = hud->GetQueue().size();
        AddBonus("bonus", c.marker);
        vehicle->ProcessPickups();
        EXPECT_EQ(vehicle->GetAbilities(), c.after) << c.marker << " " << c.before;
        EXPECT_TRUE(data.m_bonuses.empty());
        EXPECT_EQ(hud->GetQueue().size() - queued, c.redrawn ? 2u : 1u) << c.marker << " " << c.before;
    }
}

TEST_F(PlayerTest, SpeedPickupPushesHarderForTheTruck)
{
    CPCar& driven = GiveCar();
    for (const auto& [model, force] : {std::pair{"car", 5.0f}, std::pair{"zil_130_", 24.0f}}) {
        vehicle->SetModelName(model);
        AddBonus("bonus", "glow3");
        vehicle->ProcessPickups();
        EXPECT_FLOAT_EQ(driven.GetNitroImpulseForce(), force) << model;
        EXPECT_EQ(driven.GetNitroImpulseTime(), 2.5f);
        EXPECT_TRUE(vehicle->IsBoosted());
        EXPECT_TRUE(vehicle->IsBoostLocked());
        EXPECT_EQ(vehicle->GetBoostLockTimer(), 2.0f);
    }
}

TEST_F(PlayerTest, SlowPickupOnACarWithoutRearFlaresStillSlows)
{
    AddBonus("bonus", "glow2");
    vehicle->ProcessPickups();
    EXPECT_TRUE(vehicle->IsSlowed());
    EXPECT_TRUE(data.m_bonuses.empty());
}

TEST_F(PlayerTest, ZonesActOnTheSidesTheyName)
{
    // Applied: the pushing zones block the respawn for 4 s; the light zone locks the car.
    const struct {
        const char* name;
        const char* marker;
        bool faction1;
        bool faction2;
        bool traffic;
    } zones[] = {{"zone", "sphera", false, true, true},
                 {"zone", "v_bii", true, false, true},
                 {"light", nullptr, false, true, true},
                 {"halo", nullptr, true, false, true}};
    for (const auto& zone : zones) {
        for (const auto& [type, expected] : {std::pair{9, zone.faction1}, std::pair{10, zone.faction2},
                                             std::pair{4, zone.traffic}}) {
            vehicle->Lock(false);
            vehicle->SetRespawnBlock(0.0f);
            vehicle->SetType(type);
            g_TotalTime += 5.0;
            CPGameObject* bonus = AddBonus(zone.name, zone.marker, Vec3(0.5f, 0.0f, 0.0f));
            vehicle->ProcessPickups();
            const bool applied = std::string(zone.name) == "light" ? vehicle->IsLocked()
                                                                     : vehicle->GetRespawnBlockTimer() == 4.0f;
            EXPECT_EQ(applied, expected) << zone.name << (zone.marker ? zone.marker : "") << " type " << type;
            EXPECT_EQ(data.m_bonuses.size(), 1u);
            data.m_bonuses.clear();
            (void)bonus;
        }
    }
}

TEST_F(PlayerTest, SphereZoneGivesTenPushesThenWaitsASecond)
{
    vehicle->SetType(CPPlayer::kFactionTwo);
    AddBonus("zone", "sphera", Vec3(0.5f, 0.0f, 0.0f));
    g_TotalTime = 100.0;
    for (int frame = 0; frame < 12; ++frame) {
        vehicle->ProcessPickups();
        g_TotalTime += 1.0 / 60.0;
    }
    EXPECT_EQ(vehicle->GetBounceCount(), 10);
    g_TotalTime += 1.0;
    vehicle->ProcessPickups();
    EXPECT_EQ(vehicle->GetBounceCount(), 1);
}

// A car that came to a stand inside a stop zone is let go four seconds after it entered and drives
// out; the zone stops it again only once it has left and comes back.
TEST_F(PlayerTest, AStopZoneHoldsAStandingCarForFourSecondsThenLetsItGo)
{
    vehicle->SetType(CPPlayer::kHuman | CPPlayer::kFactionTwo);
    CPGameObject* stop = AddBonus("light");
    const auto run = [&](float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 60.0f); ++frame)
            vehicle->Update();
    };
    run(3.9f);
    EXPECT_TRUE(vehicle->IsLocked()) << "standing in the zone";
    run(0.2f);
    EXPECT_FALSE(vehicle->IsLocked()) << "let go after four seconds";
    run(1.0f);
    EXPECT_FALSE(vehicle->IsLocked()) << "still inside, driving out";

    stop->SetPositionRecursive(Vec3(100.0f, 0.0f, 1.0f));
    stop->UpdateMatrices();
    run(0.1f);
    stop->SetPositionRecursive(Vec3(0.0f, 0.0f, 1.0f));
    stop->UpdateMatrices();
    run(0.1f);
    EXPECT_TRUE(vehicle->IsLocked()) << "stopped again on coming back";
}

TEST_F(PlayerTest, HaloAtTheCarsExactPositionSparksWithoutNaN)
{
    vehicle->SetType(CPPlayer::kFactionOne);
    AddBonus("halo", nullptr, Vec3(0.0f, 0.0f, 0.0f))->SetPositionRecursive(vehicle->GetPosition());
    g_TotalTime += 10.0;
    vehicle->ProcessPickups();
    EXPECT_EQ(vehicle->GetRespawnBlockTimer(), 4.0f);
}

TEST_F(PlayerTest, TheGunFiresAtItsRateAndSpendsAmmunition)
{
    MountGun(Gun(1, 10, 5.0f));
    ASSERT_NE(vehicle->GetWeaponModel(), nullptr);
    EXPECT_EQ(vehicle->GetWeaponKind(), EWeaponKind::Gun);
    EXPECT_EQ(vehicle->GetCurrentFlare(), 3);
    vehicle->SetShot(true);
    ASSERT_TRUE(vehicle->GetTrigger());

    // Flares 0, 1, 2, 3, then 0 again; a cooldown of 0.2 s after each shot.
    std::vector<int32_t> flares;
    int frames = 0;
    while (flares.size() < 5 && frames < 600) {
        const float before = vehicle->GetAmmunition(0);
        Aim();
        ++frames;
        if (vehicle->GetAmmunition(0) < before) {
            flares.push_back(vehicle->GetCurrentFlare());
            EXPECT_NEAR(vehicle->GetCooldown(), 0.2f, 1.5f / 60.0f);
        }
    }
    EXPECT_EQ(flares, (std::vector<int32_t>{0, 1, 2, 3, 0}));
    // Five shots at 5 a second take 0.8 s between the first and the last.
    EXPECT_NEAR(frames / 60.0f, 0.8f, 2.0f / 60.0f);
    EXPECT_NEAR(vehicle->GetAmmunition(0), 0.5f, 1e-5f);

    // Each shot costs 0.1: once what is left no longer covers one, the trigger is refused.
    for (int frame = 0; frame < 600 && !vehicle->IsOutOfAmmunition(); ++frame)
        Aim();
    EXPECT_TRUE(vehicle->IsOutOfAmmunition());
    EXPECT_LT(vehicle->GetAmmunition(0), 0.1f + 1e-5f);
    vehicle->SetShot(true);
    EXPECT_FALSE(vehicle->GetTrigger());
}

// The first race frame is long: it holds the level's load (about 1.9 s). Whether the trigger is
// held through it or pulled after it, the gun then fires at its rate from the first shot, never
// in two frames running, rather than once a frame until the long frame's time is spent; over a
// long run the rate stays the stated one, the frame time's leftovers carried from shot to shot.
TEST_F(PlayerTest, ALongFrameGivesNoBurstOfFire)
{
    for (const bool heldThroughLoad : {true, false}) {
        NewVehicle();
        // The level mounts the car's gun while it loads, before the long frame's time is known.
        g_DeltaTime = 0.0f;
        MountGun(Gun(1, 1000, 8.0f));
        const auto frame = [this](float seconds) {
            g_DeltaTime = seconds;
            const float before = vehicle->GetAmmunition(0);
            Aim();
            return vehicle->GetAmmunition(0) < before;
        };
        vehicle->SetShot(heldThroughLoad);
        int shots = frame(1.9f) ? 1 : 0;
        vehicle->SetShot(true);
        bool last = shots == 1;
        for (int i = heldThroughLoad ? 1 : 0; i < 60; ++i) {
            const bool fired = frame(1.0f / 60.0f);
            EXPECT_FALSE(fired && last) << "two shots in frames running, frame " << i << ", held " << heldThroughLoad;
            last = fired;
            shots += fired ? 1 : 0;
        }
        EXPECT_EQ(shots, 8) << "the first second of the held trigger, held through the load " << heldThroughLoad;
        int longRun = 0;
        for (int i = 0; i < 600; ++i)
            longRun += frame(1.0f / 60.0f) ? 1 : 0;
        EXPECT_NEAR(longRun, 80, 1) << "ten seconds at 8 a second";
    }
    g_DeltaTime = 1.0f / 60.0f;
}

// One shot from full ammunition: what it costs and the cooldown it leaves, from the record and the
// two factors. A factor or record that would divide by nothing never makes a shot free, nor a
// cooldown endless.
TEST_F(PlayerTest, ShotCostAndCooldownFollowTheRecordAndTheFactors)
{
    const struct {
        int32_t projectiles;
        int32_t rounds;
        float rate;
        float ammunitionFactor;
        float rateFactor;
        bool fires;
        float cost;
        float cooldown;
    } cases[] = {
        {1, 10, 5.0f, 1.0f, 1.0f, true, 0.1f, 0.2f},   {1, 10, 5.0f, 2.0f, 1.0f, true, 0.05f, 0.2f},
        {2, 10, 5.0f, 1.0f, 2.0f, true, 0.2f, 0.1f},   {1, 4, 0.5f, 1.0f, 1.0f, true, 0.25f, 2.0f},
        {1, 10, 0.0f, 1.0f, 1.0f, true, 0.1f, 0.0f},   {1, 10, 5.0f, 1.0f, 0.0f, true, 0.1f, 0.0f},
        {1, 10, 5.0f, 0.0f, 1.0f, false, 0.0f, 0.0f},  {1, -10, 5.0f, 1.0f, 1.0f, false, 0.0f, 0.0f},
        {11, 10, 5.0f, 1.0f, 1.0f, false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        NewVehicle();
        MountGun(Gun(c.projectiles, c.rounds, c.rate));
        vehicle->SetFactors(c.ammunitionFactor, c.rateFactor);
        vehicle->SetShot(true);
        Aim();
        const std::string row = std::to_string(c.projectiles) + "/" + std::to_string(c.rounds) + " at " +
                                std::to_string(c.rate) + ", factors " + std::to_string(c.ammunitionFactor) + " " +
                                std::to_string(c.rateFactor);
        EXPECT_NEAR(1.0f - vehicle->GetAmmunition(0), c.cost, 1e-5f) << row;
        EXPECT_EQ(vehicle->IsOutOfAmmunition(), !c.fires) << row;
        // A new weapon is ready from the frame's start: its first shot leaves a whole period.
        if (c.fires) {
            EXPECT_NEAR(vehicle->GetCooldown(), c.cooldown, 1e-5f) << row;
        }
    }
}

TEST_F(PlayerTest, AShotgunShotCostsItsProjectilesOnce)
{
    MountGun(Gun(6, 10, 1.0f), "shotgun");
    EXPECT_EQ(vehicle->GetWeaponKind(), EWeaponKind::Shotgun);
    vehicle->SetShot(true);
    Aim();
    EXPECT_NEAR(vehicle->GetAmmunition(0), 0.4f, 1e-5f);
}

TEST_F(PlayerTest, WeaponsThatCannotFireAreGuarded)
{
    // No record: not mounted, and the trigger fires nothing; one line on stderr says so.
    data.m_committedSetup.weapon1 = "laser";
    AddNode(vehicle, "laser");
    vehicle->SetWeaponSlot(0);
    testing::internal::CaptureStderr();
    vehicle->SetWeapon();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: the weapon \"laser\" has no record in the weapons table (Data/shop.txt): it is not "
              "mounted\n");
    EXPECT_EQ(vehicle->GetWeaponModel(), nullptr);

    // A record whose rounds per unit are 0 would make shots free (a division by zero): it never fires.
    MountGun(Gun(1, 0, 5.0f));
    vehicle->SetShot(true);
    Aim();
    EXPECT_EQ(vehicle->GetAmmunition(0), 1.0f);
    EXPECT_TRUE(vehicle->IsOutOfAmmunition());

    // A slot of -1 mounts nothing; aiming only stores the point.
    vehicle->SetWeaponSlot(-1);
    vehicle->SetWeapon();
    EXPECT_EQ(vehicle->GetWeaponModel(), nullptr);
    vehicle->UpdateWeapon(CPVector3(1.0f, 2.0f, 3.0f), CPSmartPointer<CPGameObject>());
    EXPECT_EQ(vehicle->GetAimPoint(), Vec3(1.0f, 2.0f, 3.0f));

    // Aiming at the weapon itself gives no bearing: the weapon keeps its orientation.
    MountGun(Gun(1, 10, 5.0f), "gauss");
    const Quat before = vehicle->GetWeaponModel()->GetRotation();
    const Vec3 gun = Vec3TransformCoord(vehicle->GetWeaponModel()->GetPosition(), vehicle->GetWorldMatrix());
    vehicle->UpdateWeapon(CPVector3(gun), CPSmartPointer<CPGameObject>());
    const Quat after = vehicle->GetWeaponModel()->GetRotation();
    EXPECT_TRUE(std::isfinite(after.x) && std::isfinite(after.w));
    EXPECT_EQ(after.w, before.w);
}

TEST_F(PlayerTest, WeaponSlotsStepOverEmptyNames)
{
    const struct {
        const char* names[3];
        int32_t from;
        int step;
        int32_t to;
    } cases[] = {
        {{"mgun", "", "gauss"}, 0, 1, 2},  {{"mgun", "", "gauss"}, 2, 1, 0},   {{"mgun", "", "gauss"}, 0, -1, 2},
        {{"", "mgun", ""}, 1, 1, 1},       {{"", "", ""}, 1, 1, -1},           {{"mgun", "gauss", ""}, -1, 1, 0},
        {{"mgun", "gauss", ""}, -1, -1, 1},  {{"mgun", "gauss", "lgun"}, -1, -1, 2},
    };
    for (const auto& c : cases) {
        data.m_committedSetup.weapon1 = c.names[0];
        data.m_committedSetup.weapon2 = c.names[1];
        data.m_committedSetup.weapon3 = c.names[2];
        vehicle->SetWeaponSlot(c.from);
        if (c.step > 0)
            vehicle->SelectNextWeapon();
        else
            vehicle->SelectPrevWeapon();
        EXPECT_EQ(vehicle->GetWeaponSlot(), c.to) << c.names[0] << "," << c.names[1] << "," << c.names[2] << " from "
                                                  << c.from << " step " << c.step;
    }

    // A step that stays on the only named slot still mounts its weapon: a new car has none
    // mounted until a script steps.
    CPGameObject* gun = AddNode(vehicle, "mgun");
    data.m_weapons.items["mgun"] = Gun(1, 10, 5.0f);
    data.m_committedSetup = SPCarSetup();
    data.m_committedSetup.weapon1 = "mgun";
    vehicle->SetWeaponSlot(0);
    ASSERT_EQ(vehicle->GetWeaponModel(), nullptr);
    vehicle->SelectNextWeapon();
    EXPECT_EQ(vehicle->GetWeaponSlot(), 0);
    EXPECT_EQ(vehicle->GetWeaponModel(), gun);
}

TEST_F(PlayerTest, DamageWarnsOnceLowAndReportsDeathOnce)
{
    vehicle->SetDamage(75.0f);
    EXPECT_TRUE(vehicle->Damage(10.0f));
    EXPECT_FALSE(vehicle->Damage(100.0f));
    EXPECT_FALSE(vehicle->Damage(100.0f));
    EXPECT_EQ(vehicle->GetLife(), 0.0f);
    EXPECT_TRUE(vehicle->IsDead());
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"say_critical()", "player_dead()"}));
}

// Fitted armour takes the hits before the damage does, and the life shown counts what is left of
// it; the armour bonus tops it up to what was fitted. The car is wrecked, its life 0, only once the
// armour is gone and the damage reaches 100.
TEST_F(PlayerTest, ArmourTakesTheHitsFirstAndCountsInTheLife)
{
    vehicle->FitArmour(25.0f);
    EXPECT_EQ(vehicle->GetLife(), 125.0f);
    const struct {
        float hit;
        float life;
        float damage;
    } hits[] = {{10.0f, 115.0f, 0.0f}, {30.0f, 85.0f, 15.0f}, {20.0f, 65.0f, 35.0f}};
    for (const auto& h : hits) {
        vehicle->TakeHit(Vec3(), Vec3(), h.hit, true, nullptr);
        EXPECT_EQ(vehicle->GetLife(), h.life) << "after a hit of " << h.hit;
        EXPECT_EQ(vehicle->GetDamage(), h.damage) << "after a hit of " << h.hit;
    }
    float armour = -1.0f, maximum = -1.0f;
    ASSERT_TRUE(vehicle->GetArmour(armour, maximum));
    EXPECT_EQ(armour, 0.0f);
    EXPECT_EQ(maximum, 25.0f);
    vehicle->SetArmour(maximum);
    EXPECT_EQ(vehicle->GetLife(), 90.0f);
    vehicle->TakeHit(Vec3(), Vec3(), 200.0f, true, nullptr);
    EXPECT_EQ(vehicle->GetLife(), 0.0f);
    EXPECT_EQ(vehicle->GetDamage(), 100.0f);

    // Without armour fitted there is none to top up, and the life is 100 less the damage.
    NewVehicle();
    vehicle->FitArmour(0.0f);
    EXPECT_FALSE(vehicle->GetArmour(armour, maximum));
    vehicle->TakeHit(Vec3(), Vec3(), 10.0f, true, nullptr);
    EXPECT_EQ(vehicle->GetLife(), 90.0f);
}

// The life the race display shows and the damage that wrecks the car are one count, whether the
// hits come as shots and blasts or through the game function DamagePlayer (the armour takes both
// first): the life is 0 exactly when the car is wrecked, and DamagePlayer reports the car lost
// exactly then.
TEST_F(PlayerTest, TheLifeShownIsZeroExactlyWhenTheCarIsWrecked)
{
    vehicle->SetType(CPPlayer::kHuman);
    vehicle->FitArmour(25.0f);
    const struct {
        bool gameFunction;
        float amount;
        float life;
    } steps[] = {{true, 20.0f, 105.0f}, {false, 30.0f, 75.0f}, {true, 60.0f, 15.0f},
                 {false, 14.0f, 1.0f},  {true, 1.0f, 0.0f},    {false, 5.0f, 0.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.gameFunction ? "DamagePlayer " : "a hit of ") + std::to_string(step.amount));
        bool lives = true;
        if (step.gameFunction)
            lives = vehicle->Damage(step.amount);
        else
            vehicle->TakeHit(Vec3(), Vec3(), step.amount, true, nullptr);
        vehicle->Update();
        EXPECT_EQ(vehicle->GetLife(), step.life);
        EXPECT_EQ(vehicle->IsWrecked(), step.life == 0.0f);
        if (step.gameFunction) {
            EXPECT_EQ(lives, step.life > 0.0f);
        }
    }
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"say_critical()", "player_dead()"}));
}

// An opponent's car is armed from its model's own description: the armour and the gun of the
// mission. Each fault in the entry is one line on stderr naming the file and giving the value as
// written; the car goes without what the fault spoils.
TEST_F(PlayerTest, AnOpponentEntrysFaultsAreReportedOneLineEachWithTheValueAsWritten)
{
    data.m_weapons.items["gauss"] = Gun(1, 10, 5.0f);
    const std::string where = "Dravenmoor: Data/Descriptions/uaz.xml: the opponent \"uaz\" ";
    const struct {
        const char* entry;
        float armour;
        const char* gun;
        const char* said;
    } cases[] = {
        {"<opponent armour=\"700\"><gun mission=\"1\" name=\"nonesuch\"/><gun mission=\"2\" name=\"gauss\"/>"
         "</opponent>",
         700.0f, "gauss", ""},
        {"<opponent armour=\"1000.0001\"/>", 0.0f, "", "has the armour \"1000.0001\", outside 0 to 1000: it has none"},
        {"<opponent armour=\"-0.5\"/>", 0.0f, "", "has the armour \"-0.5\", outside 0 to 1000: it has none"},
        {"<opponent armour=\"8 units\"/>", 0.0f, "", "has the armour \"8 units\", which is not a number: it has none"},
        {"<opponent armour=\"\"/>", 0.0f, "", "has the armour \"\", which is not a number: it has none"},
        {"<opponent armour=\"nan\"/>", 0.0f, "", "has the armour \"nan\", which is not a number: it has none"},
        {"<opponent><gun mission=\"2\"/></opponent>", 0.0f, "",
         "has a gun without a name for the mission 2: it is left out"},
        {"<opponent><gun mission=\"two\" name=\"gauss\"/></opponent>", 0.0f, "",
         "has a gun \"gauss\" for the mission \"two\", which is not a number: it is left out"},
        {"<opponent><gun mission=\"1e10\" name=\"gauss\"/></opponent>", 0.0f, "",
         "has a gun \"gauss\" for the mission \"1e10\", outside -1000000000 to 1000000000: it is left out"},
        {"<opponent><gun mission=\"2.5\" name=\"gauss\"/></opponent>", 0.0f, "",
         "has a gun \"gauss\" for the mission \"2.5\", which is not a whole number: it is left out"},
        {"<opponent><gun name=\"gauss\"/></opponent>", 0.0f, "", "has a gun \"gauss\" for no mission: it is left out"},
        {"<opponent><gun mission=\"2\" name=\"nonesuch\"/></opponent>", 0.0f, "",
         "is to carry \"nonesuch\", which the weapons table lacks: it keeps \"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        NewVehicle();
        AddNode(vehicle, "gauss");
        folder.Write("Data/Descriptions/uaz.xml", std::string("<physics/>") + c.entry);
        vehicle->SetDescriptionName("uaz.xml");
        ASSERT_TRUE(vehicle->LoadDescription());
        vehicle->SetModelName("uaz");
        testing::internal::CaptureStderr();
        vehicle->ArmAsOpponent(2);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), *c.said ? where + c.said + "\n" : "");
        float armour = 0.0f, maximum = 0.0f;
        vehicle->GetArmour(armour, maximum);
        EXPECT_EQ(armour, c.armour);
        EXPECT_EQ(vehicle->GetLife(), 100.0f + c.armour);
        EXPECT_EQ(vehicle->GetWeaponName(), c.gun);
    }
}

TEST_F(PlayerTest, TheHumansDefeatIsAnnouncedOnce)
{
    vehicle->SetType(CPPlayer::kHuman);
    vehicle->SetDamage(100.0f);
    for (int frame = 0; frame < 60 * 5; ++frame)
        vehicle->Update();
    EXPECT_EQ(Queued("game_interface"), (std::vector<std::string>{"show_message(proigrish!)"}));
    EXPECT_EQ(Queued("jeep"), (std::vector<std::string>{"game_over()"}));
    EXPECT_EQ(Queued("main"), (std::vector<std::string>{"defeat()"}));
}

TEST_F(PlayerTest, EngineTemperatureReportsCrossingEightTenths)
{
    vehicle->SetTemperatureRates(0.6f, 0.6f);
    vehicle->SetEngineTemperature(0.79f);
    g_DeltaTime = 1.0f / 30.0f; // 0.02 a frame
    vehicle->SetControls(1.0f, 0.0f);
    vehicle->Update(); // 0.81
    vehicle->Update(); // 0.83
    vehicle->SetControls(0.0f, 0.0f);
    vehicle->Update(); // 0.81
    vehicle->Update(); // 0.79
    EXPECT_EQ(Queued("gamemenu"), (std::vector<std::string>{"engine_temp(1)", "engine_temp(0)"}));
}

} // namespace
