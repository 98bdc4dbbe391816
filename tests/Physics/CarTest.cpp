/*
 * Checks a car built by CarRig against what its description and controls should produce. The tests
 * cover how description values are read, defaulted and clamped, and how many rays each wheel gets
 * and where they point. They also check which sounds the car creates, which script commands the
 * player's car sends, and how brake, nitro and drive input show on its lights and forces. Each
 * test builds its own rig, so the recorded lists start empty; scoped blocks end one rig before the
 * next is built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "CarRig.h"

using namespace PhysicsTest;

namespace {

TEST(CarParams, DescriptionValuesReplaceTheDefaults)
{
    // Every element is given, so each field must show the XML value rather than a default.
    CarRig rig(R"(<physics debug="true">
  <geometry><wheels count="3.9" x="0.25" y="0.4" length="1.2" radius="0.45" front_min_radius="0.1"
     back_min_radius="0.2" width="0.3" fixed="max"/></geometry>
  <params>
    <wheels spring1="120" spring2="130" damping="90"/>
    <speed max_front_speed="40" max_rear_speed="12"/>
    <friction front="90" back="200" slide="0.7"/>
    <acceleration front="300" back="150" brake="70"/>
    <inertion yaw="0.3" pitch="0.2"/>
  </params>
</physics>
<render><shadow name="jeep_shadow.tga"/></render>)");
    const SPCarParams& p = rig.car->GetParams();
    // The count "3.9" is read as 3.
    EXPECT_EQ(p.count, 3);
    EXPECT_FLOAT_EQ(p.x, 0.25f);
    EXPECT_FLOAT_EQ(p.y, 0.4f);
    EXPECT_FLOAT_EQ(p.length, 1.2f);
    EXPECT_FLOAT_EQ(p.radius, 0.45f);
    EXPECT_FLOAT_EQ(p.frontMinRadius, 0.1f);
    EXPECT_FLOAT_EQ(p.backMinRadius, 0.2f);
    EXPECT_FLOAT_EQ(p.width, 0.3f);
    EXPECT_EQ(p.fixed, "max");
    EXPECT_TRUE(p.debug);
    EXPECT_EQ(Vec3(p.spring1, p.spring2, p.damping), Vec3(120, 130, 90));
    EXPECT_EQ(Vec3(p.maxFrontSpeed, p.maxRearSpeed, 0), Vec3(40, 12, 0));
    EXPECT_FLOAT_EQ(p.frictionSlide, 0.7f);
    EXPECT_EQ(Vec3(p.accelFront, p.accelBack, p.brake), Vec3(300, 150, 70));
    EXPECT_FLOAT_EQ(p.inertionPitch, 0.2f);
    EXPECT_EQ(rig.car->GetShadowName(), "jeep_shadow.tga");
    // This XML gives no angle.
    EXPECT_TRUE(rig.services.commands.empty());  // no "angle": nothing for the scripts
}

TEST(CarParams, MissingElementsKeepTheDefaults)
{
    // The unparsable spring1 and every absent element leave the defaults listed below.
    CarRig rig("<physics><params><wheels spring1=\"oops\"/></params></physics>");
    const SPCarParams& p = rig.car->GetParams();
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(Vec3(p.x, p.y, p.length), Vec3(0, 0.2f, 1.5f));
    EXPECT_EQ(Vec3(p.spring1, p.spring2, p.damping), Vec3(140, 150, 150));
    EXPECT_EQ(Vec3(p.accelFront, p.accelBack, p.brake), Vec3(100, 100, 100));
    EXPECT_EQ(Vec3(p.frictionFront, p.frictionBack, p.frictionSlide), Vec3(100, 240, 0.5f));
    EXPECT_EQ(Vec3(p.inertionYaw, p.inertionPitch, p.radius), Vec3(0, 0.1f, 0.5f));
    EXPECT_FALSE(p.debug);
}

TEST(CarParams, TheSampleCarDescriptionLoads)
{
    // Reads the shipped jeep description from the source tree; the ASSERT stops the test if that
    // file cannot be opened.
    std::ifstream file(std::string(DM_SOURCE_DIR) + "/data/Data/Descriptions/jeep.xml");
    ASSERT_TRUE(file) << "sample car description";
    std::stringstream text;
    text << file.rdbuf();
    CarRig rig(text.str());
    EXPECT_EQ(rig.car->GetParams().count, 4);
    EXPECT_GT(rig.car->GetParams().accelFront, 0.0f);
}

TEST(CarParams, ThePlayersCarSendsItsScriptParametersOnlyWhenAnAngleIsGiven)
{
    const std::string xml = R"(<physics><params><speed angle="35"/>
  <acceleration accel_front="1.5" accel_back="0.75" speed_front="20" speed_back="8"/></params></physics>
<camera fov_div="2"/>)";
    {
        // As player the car sends two commands with values printed to two decimals: the angle 35
        // leads the first and the two accelerations close it; the second carries the two speeds.
        CarRig player(xml, true);
        EXPECT_EQ(player.services.commands,
                  (std::vector<std::string>{"jeep set_car_params 35.00,2.00,1.50,0.75", "jeep set_car_params2 20.00,8.00"}));
    }
    {
        // The same XML without the player flag sends nothing.
        CarRig other(xml, false);
        EXPECT_TRUE(other.services.commands.empty());
    }
}

TEST(CarParams, WheelCountsStayWithinTheEightSlots)
{
    struct Case {
        const char* count;
        int expected;
    } cases[] = {{"12", 8}, {"-3", 0}, {"2", 2}};
    for (const Case& c : cases) {
        CarRig rig(std::string("<physics><geometry><wheels count=\"") + c.count + "\"/></geometry></physics>");
        EXPECT_EQ(rig.car->GetWheelCount(), c.expected) << c.count;
    }
}

TEST(CarInit, EachWheelGetsAHalfCircleOfNineRaysUnderIt)
{
    CarRig rig("<physics><geometry><wheels x=\"0.1\" y=\"0.3\"/></geometry></physics>");
    // 4 wheels times 9 rays gives 36 sensors.
    ASSERT_EQ(rig.body.sensors.size(), 36u);
    const CPCar::SPWheel& wheel = rig.car->GetWheel(1);
    EXPECT_NEAR(wheel.sensorOrigin.x, 1.1f * 0.8f - 0.1f, 1e-6f);
    EXPECT_EQ(wheel.sensorOrigin.y, -1.3f);
    EXPECT_EQ(wheel.sensorOrigin.z, 0.3f);
    // The rays are 1.5 long in the y-z plane, fanned over a half circle from -y (index 0) through
    // straight down (index 4) to +y (index 8); index 2 and index 6 lie at 45 degrees, each
    // component 1.5 * sqrt(0.5), about 1.06.
    const float s = 1.5f * std::sqrt(0.5f);
    struct Case {
        int index;
        Vec3 line;
    } rays[] = {{0, Vec3(0, -1.5f, 0)}, {2, Vec3(0, -s, -s)}, {4, Vec3(0, 0, -1.5f)}, {6, Vec3(0, s, -s)},
                {8, Vec3(0, 1.5f, 0)}};
    for (const Case& c : rays) {
        const FakeSensor& sensor = rig.Sensor(1, c.index);
        EXPECT_EQ(sensor.pos, wheel.sensorOrigin);
        EXPECT_NEAR(sensor.line.x, c.line.x, 1e-5f) << c.index;
        EXPECT_NEAR(sensor.line.y, c.line.y, 1e-5f) << c.index;
        EXPECT_NEAR(sensor.line.z, c.line.z, 1e-5f) << c.index;
    }
    // Init registers the car itself as the body's controller callback.
    EXPECT_EQ(rig.body.controllerCallback, rig.car.get());
    EXPECT_TRUE(rig.Child("stoplights")->IsVisible());
    EXPECT_FALSE(rig.Child("stoplights2")->IsVisible());
    EXPECT_TRUE(rig.Child("backlights")->IsVisible());
    EXPECT_FALSE(rig.Child("backlights2")->IsVisible());
}

TEST(CarInit, TwoWheelsOrAMissingWheelGetNoRaysForTheRest)
{
    {
        CarRig rig("<physics><geometry><wheels count=\"2\"/></geometry></physics>");
        // 2 wheels times 9 rays gives 18.
        EXPECT_EQ(rig.body.sensors.size(), 18u);
    }
    CarRig rig(CarRig::kDefaultXml, true, {"w0", "w1", "w2"});
    // With no w3 object only three wheels get rays: 3 times 9 gives 27.
    EXPECT_EQ(rig.body.sensors.size(), 27u);
    EXPECT_EQ(rig.car->GetWheel(3).sensors[0], nullptr);
    rig.Face(0);
    rig.Ground({0, 1, 2});
    rig.Step();
    // The wheel without rays steps without a contact.
    EXPECT_FALSE(rig.car->GetWheel(3).touching);
    EXPECT_TRUE(rig.car->GetWheel(2).touching);
}

TEST(CarInit, ASensorPoolRunningOutLeavesWheelsWithoutRays)
{
    CarRig rig;  // the pool is full after the first car's rays
    FakeRigidBody small;
    // The second car's body has room for 10 rays, so wheel 0 takes 9 and wheel 1 only its first.
    small.sensorLimit = 10;
    CPCar second(rig.vehicle.get());
    rig.data->SetRigidBody(&small);
    second.Init(nullptr, false);
    EXPECT_EQ(small.sensors.size(), 10u);
    EXPECT_EQ(second.GetWheel(1).sensors[1], nullptr);
    rig.data->SetRigidBody(&rig.body);
    // The step must run with wheels that hold null ray slots.
    second.OnControllerStep(small.controller.get(), CPPhysics::kStep);
}

TEST(CarSounds, PlayerAndOtherCarsGetTheirSoundSets)
{
    CarRig player;
    // The player's car gets three 2D sounds.
    EXPECT_EQ(player.services.created,
              (std::vector<std::string>{"jeep_main.wav 2d", "cheer.wav 2d", "nitro.wav 2d"}));
    CarRig other(CarRig::kDefaultXml, false);
    // Any other car gets eight sounds, created as new 3D instances, with distance limits recorded
    // as whole numbers.
    ASSERT_EQ(other.services.created.size(), 8u);
    EXPECT_EQ(other.services.created[3], "jeep_d_unlimited.wav 3d new");
    EXPECT_EQ(other.services.created[5], "vizg.wav 3d new");
    EXPECT_EQ(other.services.distances[7], "jeep_zadniy.wav 0 200");
}

TEST(CarControls, BrakeLightsAndBoost)
{
    CarRig rig;
    // Braking swaps the lit stoplights for the second set.
    rig.car->SetBrake(true);
    EXPECT_FALSE(rig.Child("stoplights")->IsVisible());
    EXPECT_TRUE(rig.Child("stoplights2")->IsVisible());
    EXPECT_EQ(rig.car->GetBoost(), 0.0f);  // no nitro, no boost
    rig.car->SetBrake(false);
    EXPECT_TRUE(rig.Child("stoplights")->IsVisible());
    rig.car->SetNitro(20);
    rig.car->SetBrake(true);
    // With nitro set, braking gives a boost of 1.
    EXPECT_EQ(rig.car->GetBoost(), 1.0f);
}

TEST(CarControls, ReverseLightsShowOnlyWhileRollingBackwards)
{
    CarRig rig;
    rig.Face(0);
    rig.car->SetControls(-1.0f, 0.5f);
    // Full reverse uses the back acceleration: -1 * 80 gives -80.
    EXPECT_EQ(rig.car->GetDriveForce(), -80.0f);
    EXPECT_EQ(rig.car->GetSteering(), 0.5f);
    // Reverse input alone lights no reverse lights while the car stands still.
    EXPECT_FALSE(rig.Child("backlights2")->IsVisible());
    // Face(0) put the nose along +x.
    rig.body.velocity = Vec3(-2, 0, 0);  // the nose is +x, so this is backwards
    rig.car->SetControls(-1.0f, 0.0f);
    EXPECT_TRUE(rig.Child("backlights2")->IsVisible());
    EXPECT_FALSE(rig.Child("backlights")->IsVisible());
    rig.car->SetControls(0.5f, 0.0f);
    // Forward input uses the front acceleration: 0.5 * 200 gives 100.
    EXPECT_EQ(rig.car->GetDriveForce(), 100.0f);
    EXPECT_TRUE(rig.Child("backlights")->IsVisible());

    // Once the body is gone the car reads as standing still.
    rig.data->SetRigidBody(nullptr);
    // Without a body SetControls must still return.
    rig.car->SetControls(-1.0f, 0.0f);
    rig.data->SetRigidBody(&rig.body);
}

} // namespace
