/*
 * Tests the player's vehicle on a flat road against the real simulator, weapons system and game
 * services. The fixture writes the sample car files, a script list and one weapon line into a
 * temporary data folder, loads the car, builds the vehicle and registers it with the physics. Each
 * test places or drives the car through fixed 1/60 s frames and checks its position, speed, roof
 * angle, timers, pick-ups and gun. TearDown frees objects in a fixed order, then restores the
 * global weight divisor and frame time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "../Physics/TestRoad.h"
#include "Core/FrameGlobals.h"
#include "Core/Geometry.h"
#include "Core/PConfigManager.h"
#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Fixtures/TestGun.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/PScriptManager.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"

namespace {


// Reads the whole sample file in binary from the source tree's data folder; a file that cannot be
// opened yields an empty string.
std::string ReadSample(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR) + "/data/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sample car, built as the level builds the player's vehicle, on a flat road over the real
// simulator, with the real weapons system and the game's services; frames of 1/60 s run the
// physics, then the vehicle's own update, as the level's frame does.
class PlayerOnRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The weight divisor is a global setting, so it is saved here and restored in TearDown to
        // keep other tests unaffected.
        m_savedWeightDiv = Config::weight_div;
        Config::weight_div = 10;
        MountArchives();
        for (const char* file : {"Data/Meshes/car.p3d", "Data/Meshes/car.rdf", "Data/Descriptions/jeep.xml"})
            folder.Write(file, ReadSample(file));
        folder.Write("Data/Scripts/list.dat", "main t_system main\r\ngamemenu t_system\r\n");
        folder.Write("Data/weapons.dat", "trasser11 trasser player;100;7;0.5;t.dds;t.fx;103;none;4;none\n");
        // A failed ASSERT ends SetUp early, but gtest still runs TearDown, which is why TearDown
        // checks `vehicle` for null.
        ASSERT_TRUE(weapons.Start());
        SPLoaderServices loaderServices;
        // The loader calls this hook to build each object's physics body from its meshes; the
        // returned smart pointer takes the new CPPhysicData.
        loaderServices.createPhysicData = [](CPGameObject& owner, const SPMeshGeometry& body,
                                             const std::vector<SPMeshGeometry>& geometries) {
            auto* made = new CPPhysicData(&owner);
            FillPhysicData(*made, body, geometries);
            return CPSmartPointer<IPPhysicData>(made);
        };
        loader.SetServices(loaderServices);
        // The road's mesh, with an identity transform, becomes the collision grid before the
        // simulator is initialised.
        physics.BuildCollisionGrid(road.positions, road.indices, MatIdentity());
        physics.Init();
        services.Install();
        model = loader.LoadRenderObject("car.rdf", 20);
        ASSERT_TRUE(model.IsValid());
        // `held` keeps the smart pointer alive, while `vehicle` is a raw CPPlayer view of the same
        // object for the tests' calls.
        held = CreateVehicle(model, "car");
        vehicle = static_cast<CPPlayer*>(held.Get());
        // Heading 0 turns the nose to +x; the car starts 1.5 units up, and the tests first run two
        // seconds so it drops onto the road.
        Place(Vec3(0.0f, 0.0f, 1.5f), Facing(0.0f));
        physics.EnableObject(held);
        physics.AddObject(held, true, 1);
        physics.CreateCar(held, 1);
        ASSERT_NE(vehicle->GetCarObject(), nullptr);
        level.Race().SetRunning(true);
    }
    // Order matters: the bonus list drops its pointers before the objects are freed, and the car
    // and physics body are detached from the vehicle and deleted before the simulator is cleared
    // and the tree is freed.
    void TearDown() override
    {
        data.m_bonuses.clear();
        for (CPGameObject* bonus : bonuses)
            DeleteObjectTree(bonus);
        weapons.Clear();
        if (vehicle) {
            IPCar* car = vehicle->GetCar().Get();
            vehicle->SetCar(nullptr);
            delete car;
            IPPhysicData* body = vehicle->GetPhysicData().Get();
            vehicle->SetPhysicData(nullptr);
            delete body;
        }
        physics.Clear();
        held = nullptr;
        if (vehicle)
            DeleteObjectTree(vehicle);
        if (model.IsValid()) {
            CPGameObject* tree = model.Get();
            model = nullptr;
            DeleteObjectTree(tree);
        }
        Config::weight_div = m_savedWeightDiv;
        // Only the frame time is reset; g_TotalTime and g_FrameCount keep accumulating across
        // tests.
        g_DeltaTime = 0.0f;
    }

    // The car's nose (its -y) along the heading.
    static Quat Facing(float heading) { return QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), heading + kPi / 2.0f); }
    void Place(const Vec3& at, const Quat& rotation)
    {
        vehicle->SetPositionRecursive(at);
        vehicle->SetRotationRecursive(rotation);
        vehicle->UpdateMatrices();
    }
    // Each frame runs the weapons first, then the physics, then the vehicle's update, always with
    // a 1/60 s step.
    void Frame()
    {
        g_DeltaTime = 1.0f / 60.0f;
        g_TotalTime += g_DeltaTime;
        ++g_FrameCount;
        weapons.Update();
        physics.Update();
        vehicle->Update();
    }
    void Run(float seconds)
    {
        // The frame count is rounded: 1.5 s gives 90 frames and 2.9 s gives 174.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i)
            Frame();
    }
    Vec3 Position() const { return vehicle->GetPosition(); }
    // The velocity projected on the heading, so the value is negative while the car rolls
    // backwards.
    float ForwardSpeed() const { return Vec3Dot(vehicle->GetCarVelocity(), vehicle->GetHeading()); }
    // The angle between the car's roof and the sky.
    float RoofAngle() const
    {
        // The car's local up axis in world space: an angle of 0 means upright and pi means on its
        // roof.
        const Vec3 up = Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), MatRotationQuat(vehicle->GetRotation()));
        return SafeAcos(Vec3Normalize(up).z);
    }
    // The box goes into two lists: the game data's bonus list, from which a pick-up removes it,
    // and `bonuses`, so TearDown still frees it after it is taken.
    CPGameObject* AddBonus(const std::string& name, const char* marker, const Vec3& at)
    {
        auto* bonus = new CPGameObject(name);
        bonus->SetBoundingBox(CPBoundingBox(Vec3(), Vec3(1.5f, 1.5f, 1.5f)));
        if (marker)
            bonus->AddChild(new CPGameObject(marker));
        bonus->SetShadowBoundsRecursive(false);
        bonus->SetPositionRecursive(at);
        bonus->UpdateMatrices();
        bonuses.push_back(bonus);
        data.m_bonuses.push_back({CPSmartPointer<IPMMObject>(bonus), 0});
        return bonus;
    }

    TempDataFolder folder;
    CPScriptManager scripts;
    CPGameData data;
    CPWeaponsSystem weapons;
    CPPhysics physics;
    CPGameServices services;
    CPLevel& level = services.NewLevel();
    CPRenderObjectLoader loader;
    TestRoad road;
    CPSmartPointer<CPGameObject> model;
    CPSmartPointer<CPGameObject> held;
    CPPlayer* vehicle = nullptr;
    std::vector<CPGameObject*> bonuses;
    int32_t m_savedWeightDiv = 0;
};

TEST_F(PlayerOnRoad, HeldThrottleDrivesForwardAndTheBrakeStops)
{
    Run(2.0f);
    const Vec3 start = Position();
    EXPECT_GT(start.z, 0.0f);
    // The road ends 160 units ahead: a second and a half of throttle covers about 40 of them.
    vehicle->SetControls(1.0f, 0.0f);
    Run(1.5f);
    EXPECT_GT(Position().x, start.x + 5.0f);
    EXPECT_NEAR(Position().y, start.y, 1.5f);
    EXPECT_GT(ForwardSpeed(), 2.0f);

    // Braking: the throttle held backwards until the car stands.
    vehicle->SetControls(-1.0f, 0.0f);
    int frames = 0;
    // The brake loop is capped at 240 frames (four seconds), so a car that never slows fails the
    // check below instead of hanging the test.
    while (ForwardSpeed() > 0.3f && frames < 4 * 60) {
        Frame();
        ++frames;
    }
    EXPECT_LT(frames, 4 * 60);
    EXPECT_GT(Position().z, 0.0f); // still on the road
    vehicle->SetControls(0.0f, 0.0f);
    Run(1.0f);
    EXPECT_LT(std::fabs(ForwardSpeed()), 1.0f);
}

TEST_F(PlayerOnRoad, ACarOnItsRoofIsRightedAfterThreeSeconds)
{
    // A half turn about x puts the car on its roof, 20 units along the road.
    Place(Vec3(20.0f, 0.0f, 2.0f), QuatMultiply(QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), kPi), Facing(0.0f)));
    Run(2.9f);
    // More than 3π/4 (135°) means the car is still upside down, shortly before the three-second
    // flip timer runs out.
    EXPECT_GT(RoofAngle(), 2.3561945f);
    EXPECT_GT(vehicle->GetFlipTimer(), 2.0f);
    Run(4.0f);
    EXPECT_LT(RoofAngle(), 0.5f);
    EXPECT_EQ(vehicle->GetFlipTimer(), 0.0f);
}

// Under the world and on its roof: respawned upright above the level's start (the level has no
// track here), where it lands on its wheels and stays.
TEST_F(PlayerOnRoad, ACarUnderTheWorldRespawnsUprightOnTheRoad)
{
    level.SetPlayerStart(Vec3(30.0f, 5.0f, 0.0f));
    Place(Vec3(10.0f, 0.0f, -3.0f), QuatMultiply(QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), kPi), Facing(0.0f)));
    Run(0.5f);
    EXPECT_LT(Position().z, -3.0f);
    vehicle->Spawn(false);
    // A forced spawn moves the car to the level's start and sets the blink timer to exactly 1.
    EXPECT_EQ(vehicle->GetRespawnBlinkTimer(), 1.0f);
    EXPECT_NEAR(Position().x, 30.0f, 1e-4f);
    EXPECT_NEAR(Position().y, 5.0f, 1e-4f);
    Run(2.0f);
    EXPECT_GT(Position().z, 0.0f);
    EXPECT_NEAR(Position().x, 30.0f, 1.0f);
    EXPECT_LT(RoofAngle(), 0.2f);
    // After two seconds the blink timer has run below zero.
    EXPECT_LT(vehicle->GetRespawnBlinkTimer(), 0.0f);
    // Standing on the road, upright: a call without force leaves it where it is.
    const Vec3 settled = Position();
    vehicle->Spawn(false);
    EXPECT_EQ(Position(), settled);
}

TEST_F(PlayerOnRoad, RepairAndSpeedPickupsAreTakenOnceAndAct)
{
    Run(2.0f);
    vehicle->SetDamage(50.0f);
    AddBonus("bonus_remont", nullptr, Position());
    Frame();
    // The repair takes 20 off the damage, 50 to 30, and the unchanged value after half a second
    // shows it is not applied again.
    EXPECT_EQ(vehicle->GetDamage(), 30.0f);
    EXPECT_TRUE(data.m_bonuses.empty());
    Run(0.5f);
    EXPECT_EQ(vehicle->GetDamage(), 30.0f);

    // The speed pick-up: a push ahead that fades over 2.5 s, the boost held until the lock ends.
    AddBonus("bonus", "glow3", Position());
    Frame();
    EXPECT_TRUE(data.m_bonuses.empty());
    EXPECT_TRUE(vehicle->IsBoosted());
    Run(1.0f);
    EXPECT_GT(ForwardSpeed(), 3.0f);
    Run(2.0f);
    EXPECT_FALSE(vehicle->IsBoosted());
    EXPECT_FALSE(vehicle->IsBoostLocked());
}

TEST_F(PlayerOnRoad, TheBeeZoneLiftsOnlyTheSideItNamesWhileInside)
{
    Run(2.0f);
    const float rest = Position().z;
    // Faction two must not be lifted and faction one must; the same zone box is reused for both.
    for (const auto& [type, lifted] : {std::pair{CPPlayer::kFactionTwo, false}, std::pair{CPPlayer::kFactionOne, true}}) {
        vehicle->SetType(type);
        AddBonus("zone", "v_bii", Position());
        float highest = Position().z;
        for (int frame = 0; frame < 60; ++frame) {
            Frame();
            highest = std::max(highest, Position().z);
        }
        EXPECT_EQ(highest > rest + 1.0f, lifted) << "type " << type;
        // The zone is not consumed by staying inside it, so it is cleared by hand; the four
        // seconds that follow let the car settle before the next type.
        EXPECT_EQ(data.m_bonuses.size(), 1u);
        data.m_bonuses.clear();
        Run(4.0f);
    }
}

TEST_F(PlayerOnRoad, TheMountedGunFiresAtItsRateThroughTheWeaponsSystem)
{
    Run(1.0f);
    CommitTestGun(data);
    vehicle->SetWeaponSlot(0);
    vehicle->SetWeapon();
    ASSERT_NE(vehicle->GetWeaponModel(), nullptr);
    vehicle->SetShot(true);
    size_t launched = 0;
    // The loop covers 120 frames, two seconds, aiming 30 units ahead along the heading.
    for (int frame = 0; frame < 120; ++frame) {
        const size_t before = weapons.GetLiveShots().size();
        vehicle->UpdateWeapon(CPVector3(Position() + vehicle->GetHeading() * 30.0f), CPSmartPointer<CPGameObject>());
        // Shots are counted before the frame runs, so tracers that expire or hit during the frame
        // still count as launched.
        launched += weapons.GetLiveShots().size() - before;
        Frame();
    }
    // Two seconds at five a second; each tracer costs a hundredth of the ammunition.
    EXPECT_EQ(launched, 10u);
    // Ten tracers at a hundredth each leave 1.0 − 0.1 = 0.9.
    EXPECT_NEAR(vehicle->GetAmmunition(0), 0.9f, 1e-4f);
    ASSERT_FALSE(weapons.GetLiveShots().empty());
    EXPECT_EQ(weapons.GetLiveShots().front()->GetPrototypeName(), "trasser11");
}

} // namespace
