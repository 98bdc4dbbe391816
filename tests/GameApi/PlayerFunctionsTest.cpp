/*
 * Tests the script functions that drive a player's vehicle. A fixture attaches a car to a CPPlayer
 * and exposes the player to Lua as the global car. Each test then evaluates script text and reads
 * the vehicle's and the car's inputs back. The last test runs the sample jeep script through the
 * script manager, sending it key commands by category and updating it after each one.
 */
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "GameApiFixture.h"
#include "Game/PPlayer.h"
#include "Physics/PCar.h"
#include "Script/ScriptArgs.h"

namespace {

// The driving keys' path: a script hands its car's throttle, steering and brake to the vehicle.
class PlayerFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    PlayerFunctionsTest()
    {
        vehicle->SetCar(car);
        ScriptArgs::PushObject(script->GetState(), vehicle.get());
        lua_setglobal(script->GetState(), "car");
    }
    // This body runs before the members are destroyed; ownedCar, declared last, deletes the car
    // before vehicle goes, so the car is detached while it still exists.
    ~PlayerFunctionsTest() override { vehicle->SetCar(nullptr); }

    std::unique_ptr<CPPlayer> vehicle = std::make_unique<CPPlayer>();
    // Owned by ownedCar below; the raw pointer lets tests reach the car directly.
    CPCar* car = new CPCar(vehicle.get());
    std::unique_ptr<CPCar> ownedCar{car};
};

TEST_F(PlayerFunctionsTest, SetCarParamsDrivesTheCarUnlessLocked)
{
    Eval("SetCarParams(car, 1, -0.5)");
    EXPECT_EQ(vehicle->GetDriveInput(), 1.0f);
    EXPECT_EQ(car->GetSteering(), -0.5f);
    vehicle->Lock(true);
    Eval("SetCarParams(car, -1, 0.25)");
    EXPECT_EQ(vehicle->GetDriveInput(), 1.0f);
    vehicle->Lock(false);
    vehicle->SetBoost(true);
    // A string throttle and a NaN steering value are expected to leave both inputs at zero.
    Eval("SetCarParams(car, '1', 0/0)");
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
    EXPECT_EQ(vehicle->GetSteeringInput(), 0.0f);
}

TEST_F(PlayerFunctionsTest, SetBrakeReachesTheCarAndBadHandlesDoNothing)
{
    car->SetNitro(50.0f);
    Eval("SetBrake(car, true)");
    EXPECT_EQ(car->GetBoost(), 1.0f);
    testing::internal::CaptureStderr();
    // Neither call is expected to return a value; the first must report its bad argument on
    // stderr, and the vehicle's input stays zero.
    EXPECT_TRUE(Eval("SetCarParams(globalObject, 1, 1) SetBrake(StringToPointer('-4096'), true)").empty());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("SetCarParams: argument 1"), std::string::npos) << said;
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
}

TEST_F(PlayerFunctionsTest, GetPlayerNameOfAVehicleIsItsCarModel)
{
    vehicle->SetModelName("uaz");
    data.m_playerName = "Ann";
    // With no argument it falls back to the game data's player name; nil and a non-vehicle object
    // give an empty string.
    EXPECT_EQ(Eval("return GetPlayerName(car), GetPlayerName(), GetPlayerName(nil), GetPlayerName(globalObject)"),
              (std::vector<std::string>{"'uaz'", "'Ann'", "''", "''"}));
}

} // namespace

namespace {

std::string ReadSample(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    // Reads the whole file as bytes; a file that fails to open yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample game's car script as the keyboard reaches it: the input task's "key_action" commands
// to the category "action_listener", the vehicle's handle from its activation.
TEST_F(PlayerFunctionsTest, TheSampleCarScriptDrivesWithTheBoundKeys)
{
    folder.Write("Data/Scripts/jeep.lua", ReadSample("Data/Scripts/jeep.lua"));
    folder.Write("Data/Scripts/road.lua", ReadSample("Data/Scripts/road.lua"));
    folder.Write("Data/Scripts/lane.lua", ReadSample("Data/Scripts/lane.lua"));
    LoadScriptList("jeep t_object action_listener\r\n");
    CPSmartPointer<CPLuaScript> jeep;
    manager.GetScript("jeep", jeep);
    ASSERT_TRUE(jeep.IsValid());
    // Updating after each command lets the script act on it before the next expectation.
    const auto send = [&](const char* command, const std::string& params) {
        manager.SendCommandByCategory("action_listener", command, params);
        jeep->Update();
    };
    jeep->Update();
    send("key_action", "accelerate,1"); // before the car: nothing to drive
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
    send("add_object", vehicle->GetHandleText());
    // The accelerate key sent before the car arrived is still held, so adding the car drives it at
    // once.
    EXPECT_EQ(vehicle->GetDriveInput(), 1.0f);
    send("key_action", "left,1");
    EXPECT_EQ(vehicle->GetSteeringInput(), -1.0f);
    send("key_action", "brake,1");
    EXPECT_EQ(vehicle->GetDriveInput(), 0.0f);
    // The brake alone, standing: reverse, at the description's reverse throttle (jeep.xml's 0.5).
    send("key_action", "accelerate,0");
    EXPECT_EQ(vehicle->GetDriveInput(), -0.5f);
    send("key_action", "left,0");
    EXPECT_EQ(vehicle->GetSteeringInput(), 0.0f);
    EXPECT_FALSE(jeep->IsFinished());
}

} // namespace
