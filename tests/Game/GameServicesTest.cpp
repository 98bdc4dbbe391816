/*
 * Checks the service object that the weapons, physics, vehicle AI and creature code call into.
 * With no level loaded every query answers false, null, zero or empty. Commands sent by name or
 * category land in the matching script's queue. Money, super charges, kills, the level-started
 * flag and mine radii are all read from or written to the game data store. Install registers the
 * object with each subsystem, and its destructor unregisters it. The fixture's constructor body
 * runs after all members exist, then writes, loads and starts two looping scripts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Game/AI_Task.h"
#include "Game/PEnemy.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Physics/PPhysics.h"
#include "Script/PScriptManager.h"
#include "Weapons/PWeaponsSystem.h"

namespace {

// The game's services with no level loaded, over a game data store and two running scripts.
class GameServicesTest : public ::testing::Test {
protected:
    GameServicesTest()
    {
        MountArchives();
        // Each line names a script, then a category; the third word on the hud line is the
        // category that SendCommandByCategory("interface") reaches.
        folder.Write("Data/Scripts/list.dat", "gamemenu t_system\r\nhud t_interface interface\r\n");
        folder.Write("Data/Scripts/gamemenu.lua", "while true do Update() end");
        folder.Write("Data/Scripts/hud.lua", "while true do Update() end");
        EXPECT_TRUE(scripts.LoadScriptList());
        for (const char* name : {"gamemenu", "hud"}) {
            CPSmartPointer<CPLuaScript> script;
            scripts.GetScript(name, script);
            // Each script is started so that it can accept queued commands.
            script->Start();
        }
    }
    std::vector<std::string> Queued(const char* name) const
    {
        CPSmartPointer<CPLuaScript> script;
        scripts.GetScript(name, script);
        std::vector<std::string> out;
        // The queue is walked backwards so the returned list reads in the order the commands were
        // sent.
        for (auto it = script->GetQueue().rbegin(); it != script->GetQueue().rend(); ++it)
            out.push_back(it->name + "(" + (it->params.empty() ? "" : it->params[0]) + ")");
        return out;
    }

    TempDataFolder folder;
    CPScriptManager scripts;
    CPGameData data;
    CPGameServices services;
};

TEST_F(GameServicesTest, WithoutLevelEveryAnswerIsNeutral)
{
    EXPECT_EQ(services.GetPlayer(), nullptr);
    EXPECT_EQ(services.GetLevelIndex(), 0);
    EXPECT_FALSE(services.InDustZone(0.0f));
    EXPECT_FALSE(services.IsTunnelBody(nullptr));
    EXPECT_EQ(services.GetSpline(0), nullptr);
    EXPECT_EQ(services.GetReferenceLine(), nullptr);
    Vec3 eye;
    EXPECT_FALSE(services.GetCameraEye(eye));
    float armour = 0.0f, maximum = 0.0f;
    EXPECT_FALSE(services.GetPlayerArmour(armour, maximum));

    SPRayHit ray;
    ray.origin = Vec3(1.0f, 2.0f, 3.0f);
    ray.direction = Vec3(0.0f, 0.0f, -1.0f);
    ray.distance = 2.0f;
    Vec3 end;
    EXPECT_FALSE(services.CrossRay(ray, end, true));
    // Even on a miss the end point is filled as origin + direction * distance: (1,2,3) + (0,0,-1)
    // * 2 = (1,2,1).
    EXPECT_EQ(end, Vec3(1.0f, 2.0f, 1.0f));
    EXPECT_FALSE(services.HitTestCars(ray));
    EXPECT_FALSE(services.CrossInterfaceRay(ray));
    EXPECT_TRUE(services.GetObjectsInSphere(Vec3(), 100.0f).empty());
}

TEST_F(GameServicesTest, CommandsReachTheScripts)
{
    // What shots, cars and creatures send: by name and by category, through the one path.
    IPWeaponsServices& shots = services;
    // Both interfaces are views of the same services object, so commands from either one take the
    // same route to the scripts.
    IPEnemyServices& creatures = services;
    shots.SendCommandByName("gamemenu", "change_money", "100.00");
    shots.SendCommandByName("gamemenu", "update_game_interface", "");
    creatures.SendCommandByCategory("interface", "say_super", "");
    EXPECT_EQ(Queued("gamemenu"), (std::vector<std::string>{"change_money(100.00)", "update_game_interface()"}));
    EXPECT_EQ(Queued("hud"), (std::vector<std::string>{"say_super()"}));
}

TEST_F(GameServicesTest, MoneyChargesAndKillsLiveInTheGameData)
{
    services.SetMoney(250.0f);
    EXPECT_EQ(data.m_money, 250.0f);
    // AddMoney returns the new total, 250 + 50 = 300.
    EXPECT_EQ(services.AddMoney(50.0f), 300.0f);
    EXPECT_EQ(services.GetMoney(), 300.0f);

    data.m_committedSetup.superWeaponCount = 2;
    EXPECT_EQ(services.GetSuperCharges(), 2);
    services.SetSuperCharges(3);
    EXPECT_EQ(data.m_committedSetup.superWeaponCount, 3);

    services.AddKill();
    services.AddKill();
    EXPECT_EQ(data.m_kills, 2);

    data.m_levelStarted = true;
    EXPECT_TRUE(services.IsLevelStarted());

    // The shop's mine table gives the trigger radius: the seventh number of the record.
    float radius = 0.0f;
    // The lookup fails until a record named mine_small exists in the mine table.
    EXPECT_FALSE(services.GetMineRadius("mine_small", radius));
    data.m_mines.items["mine_small"].value6 = 4.5f;
    EXPECT_TRUE(services.GetMineRadius("mine_small", radius));
    EXPECT_EQ(radius, 4.5f);
}

// Physics and weapons are created before Install and still see the services afterwards, so the
// registration is not tied to a particular instance. Leaving the inner block runs the destructor,
// which resets all three registrations to null.
TEST_F(GameServicesTest, InstallReachesEverySubsystemAndTheDestructorTakesItBack)
{
    CPPhysics physics;
    CPWeaponsSystem weapons;
    {
        CPGameServices installed;
        installed.Install();
        EXPECT_EQ(physics.GetServicesOrNull(), static_cast<IPPhysicsServices*>(&installed));
        EXPECT_EQ(weapons.GetServicesOrNull(), static_cast<IPWeaponsServices*>(&installed));
        EXPECT_EQ(AI_Vehicle::GetWorldOrNull(), static_cast<IPAIWorld*>(&installed));
    }
    EXPECT_EQ(physics.GetServicesOrNull(), nullptr);
    EXPECT_EQ(weapons.GetServicesOrNull(), nullptr);
    EXPECT_EQ(AI_Vehicle::GetWorldOrNull(), nullptr);
}

// A subsystem that was never given its services stops with a message naming it, instead of
// carrying on as if the game had answered.
TEST(MissingGameServices, FailLoudly)
{
    // The threadsafe style re-runs the test binary for each death test instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CPWeaponsSystem().GetServices(), "No game services are installed for the weapons system");
    EXPECT_DEATH(CPPhysics().GetServices(), "No game services are installed for the physics world");
    EXPECT_DEATH(AI_Vehicle::World(), "No game services are installed for the vehicle AI");
    EXPECT_DEATH(CPEnemy().GetServices(), "No game services are installed for a creature");
}

} // namespace
