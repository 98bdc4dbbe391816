#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "Core/Geometry.h"
#include "Core/PTaskManager.h"
#include "Fixtures/GameWorld.h"
#include "Fixtures/TestGun.h"
#include "Game/PCamera.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "Particles/PParticleRenderObject.h"
#include "Physics/PPhysicData.h"
#include "Render/Bloom.h"
#include "Render/PPerspectiveCamera.h"
#include "Weapons/PShot.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kStartX = -1430.0f;  // where level1's road starts

// The machine gun's tracer: 200 units a second, sparks where it strikes; and a money bonus that
// waits 30 seconds on the road.
const char* const kExtraShots = "trasser11 trasser player;200;7;0.5;t.dds;t.fx;103;sparks4;4;none\n"
                                "bonus_money bonus bonus_fast;none;none;sparks4;30;money;none\n";

// The sample level "level1" as the game runs it: the engine's tasks over a copy of the sample data,
// the level loaded with the sample car and started, the race running. The road runs along +x at
// y = 40 from x = kStartX between banks 10 units either side of it, flat for 270 units with the
// tunnel over kStartX + 60..120 and the first dust zone over kStartX + 130..190; the player starts
// 10 units along it, facing +x.
class PlayerOnLevel : public ::testing::Test {
protected:
    PlayerOnLevel() : world(kExtraShots) {}
    ~PlayerOnLevel() override
    {
        world.data->m_bonuses.clear();
        for (CPGameObject* bonus : m_bonuses)
            DeleteObjectTree(bonus);
        world.gameServices->DeleteLevel();
    }
    void SetUp() override
    {
        level = world.LoadLevel("level1", "car");
        ASSERT_NE(level, nullptr) << world.lastError;
        ASSERT_TRUE(level->Start());
        level->Race().SetRunning(true);
        player = dynamic_cast<CPPlayer*>(level->GetPlayer());
        ASSERT_NE(player, nullptr);
        world.Run(2.0f); // dropped onto the road
    }

    Vec3 Position() const { return player->GetPosition(); }
    float ForwardSpeed() const { return Vec3Dot(player->GetCarVelocity(), player->GetHeading()); }
    float RoofAngle() const
    {
        const Vec3 up = Vec3TransformNormal(Vec3(0.0f, 0.0f, 1.0f), MatRotationQuat(player->GetRotation()));
        return SafeAcos(Vec3Normalize(up).z);
    }
    // The x-y distance from a point to the nearest line of the level's track.
    float DistanceFromTrack(const Vec3& at) const
    {
        float best = 1e12f;
        const CPTrackSpline* track = level->GetSpline(0);
        SPSplineLine* line = track->GetHead();
        for (size_t i = 0; i < track->GetLineCount(); ++i, line = line->ahead)
            DistanceSquared2D(at, *line, &best);
        return std::sqrt(best);
    }
    // A bonus as the scripts place one through the game data's list: a box named `name`, with a
    // node `marker` in its tree when given.
    CPGameObject* AddBonus(const std::string& name, const char* marker, const Vec3& at)
    {
        auto* bonus = new CPGameObject(name);
        bonus->SetBoundingBox(CPBoundingBox(Vec3(), Vec3(2.0f, 2.0f, 2.0f)));
        if (marker)
            bonus->AddChild(new CPGameObject(marker));
        bonus->SetShadowBoundsRecursive(false);
        bonus->SetPositionRecursive(at);
        bonus->UpdateMatrices();
        m_bonuses.push_back(bonus);
        world.data->m_bonuses.push_back({CPSmartPointer<IPMMObject>(bonus), 0});
        return bonus;
    }
    // The car standing still at `at`, turned by `rotation`.
    void Stand(const Vec3& at, const Quat& rotation)
    {
        player->SetPositionRecursive(at);
        player->SetRotationRecursive(rotation);
        player->UpdateMatrices();
        if (auto* data = dynamic_cast<CPPhysicData*>(player->GetPhysicData().Get()); data && data->GetRigidBody()) {
            data->GetRigidBody()->SetVelocity(Vec3());
            data->GetRigidBody()->SetAngularMomentum(Vec3());
        }
    }
    static Quat Facing(float heading) { return QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), heading + kPi / 2.0f); }

    GameWorld world;
    CPLevel* level = nullptr;
    CPPlayer* player = nullptr;

private:
    std::vector<CPGameObject*> m_bonuses;
};

TEST_F(PlayerOnLevel, TheCarDrivesThroughTheTunnelUnderTheCamera)
{
    EXPECT_EQ(player->GetName(), "PLAYER");
    EXPECT_EQ(level->GetFollowedCar(), player);
    const Vec3 start = Position();
    EXPECT_GT(start.z, -0.5f);
    EXPECT_NEAR(start.y, 40.0f, 2.0f);

    // Held throttle: forward along the straight and out of the tunnel's far end, on the
    // road all the way. Simulated time runs at twice the frame clock: 4 s of frames take the
    // car some 125 units.
    player->SetControls(1.0f, 0.0f);
    for (int step = 0; step < 16; ++step) {
        world.Run(0.25f);
        EXPECT_LT(DistanceFromTrack(Position()), 6.0f) << "after " << (step + 1) * 0.25f << " s";
    }
    EXPECT_GT(Position().x, kStartX + 120.0f);
    EXPECT_GT(ForwardSpeed(), 20.0f);

    // The chase camera looks at the car and stands a few units from it.
    const CPSmartPointer<CPPerspectiveCamera> camera = level->PeekCamera()->GetPerspectiveCamera();
    EXPECT_LT(Vec3Length(camera->m_target - Position()), 12.0f);
    EXPECT_LT(Vec3Length(camera->m_eye - Position()), 30.0f);
    // The speed blur is fed the car's speed: 0.04 per unit per second.
    ASSERT_NE(world.render->GetBloom(), nullptr);
    EXPECT_NEAR(world.render->GetBloom()->CurrentSpeedRatio(),
                std::min(Vec3Length(player->GetCarVelocity()) * 0.04f, 1.0f), 1e-5f);
    EXPECT_GT(world.render->GetBloom()->CurrentSpeedRatio(), 0.2f);

}

// The game's brake is the throttle held backwards (the "brake" key of the car's script): after two
// seconds of throttle the car stands again within the straight.
TEST_F(PlayerOnLevel, TheBrakeStopsTheCarOnTheStraight)
{
    player->SetControls(1.0f, 0.0f);
    world.Run(2.0f);
    EXPECT_GT(ForwardSpeed(), 10.0f);
    player->SetControls(-1.0f, 0.0f);
    int frames = 0;
    while (ForwardSpeed() > 0.3f && frames < 4 * 60) {
        world.Frame();
        ++frames;
    }
    EXPECT_LT(frames, 4 * 60);
    player->SetControls(0.0f, 0.0f);
    world.Run(1.0f);
    EXPECT_LT(std::fabs(ForwardSpeed()), 1.0f);
    EXPECT_LT(DistanceFromTrack(Position()), 6.0f);
    EXPECT_LT(Position().x, kStartX + 200.0f);
}

TEST_F(PlayerOnLevel, ACarOnItsRoofIsRightedAfterThreeSeconds)
{
    // On its roof on the north straight, short of the tunnel.
    player->SetPositionRecursive(Vec3(kStartX + 30.0f, 40.0f, 2.0f));
    player->SetRotationRecursive(QuatMultiply(QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), kPi), Facing(0.0f)));
    player->UpdateMatrices();
    world.Run(2.9f);
    EXPECT_GT(RoofAngle(), 2.3561945f);
    EXPECT_GT(player->GetFlipTimer(), 2.0f);
    world.Run(4.0f);
    EXPECT_LT(RoofAngle(), 0.5f);
    EXPECT_EQ(player->GetFlipTimer(), 0.0f);
    EXPECT_LT(DistanceFromTrack(Position()), 6.0f);
}

// A car beyond the banks or under the world has left the track: the level puts it back at once, on
// its wheels on the road at the nearest track line and facing along it, as the camera turns to.
TEST_F(PlayerOnLevel, ACarOffTheTrackIsPutBackOnTheRoad)
{
    const struct {
        const char* where;
        Vec3 at;
    } strays[] = {
        {"on its roof in the field beyond the bank", Vec3(kStartX + 100.0f, 20.0f, 1.0f)},
        {"on its roof on the bank's top", Vec3(kStartX + 200.0f, 29.0f, 4.0f)},
        {"under the world", Vec3(kStartX + 300.0f, 40.0f, -3.0f)},
    };
    for (const auto& stray : strays) {
        SCOPED_TRACE(stray.where);
        player->SetPositionRecursive(stray.at);
        player->SetRotationRecursive(QuatMultiply(QuatRotationAxis(Vec3(1.0f, 0.0f, 0.0f), kPi), Facing(kPi)));
        player->UpdateMatrices();
        world.Frame();
        EXPECT_GT(player->GetRespawnBlinkTimer(), 0.9f);
        EXPECT_NEAR(Position().x, stray.at.x, 5.0f);
        EXPECT_NEAR(Position().y, 40.0f, 4.5f) << "in a lane of the road";
        EXPECT_NEAR(player->GetHeading().x, 1.0f, 0.05f);
        EXPECT_NEAR(level->PeekCamera()->m_yaw, 0.0f, 0.05f);
        world.Run(2.0f);
        EXPECT_LT(DistanceFromTrack(Position()), 6.0f);
        EXPECT_GT(Position().z, 0.0f);
        EXPECT_LT(RoofAngle(), 0.3f);
    }
    // Upright on the road nothing happens.
    const Vec3 settled = Position();
    player->Spawn(false);
    EXPECT_EQ(Position(), settled);

    // An AI car, thrown over the bank, is put back as well, in its lane on the road.
    auto* car = dynamic_cast<CPPlayer*>(
        world.AddAICar(*level, "car", Vec3(kStartX + 400.0f, 40.0f - 3.5f, 1.0f), Facing(0.0f), 0));
    ASSERT_NE(car, nullptr);
    world.Run(1.0f);
    car->SetPositionRecursive(Vec3(kStartX + 420.0f, 40.0f - 25.0f, 2.0f));
    car->UpdateMatrices();
    world.Frame();
    EXPECT_GT(car->GetRespawnBlinkTimer(), 0.9f);
    EXPECT_NEAR(car->GetPosition().y, 40.0f - 4.0f, 0.5f) << "the near lane, kept on the road";
    EXPECT_NEAR(car->GetPosition().x, kStartX + 420.0f, 5.0f);
}

// Standing at the start: the repair box is taken once, the gloom portal lasts its 15 seconds.
TEST_F(PlayerOnLevel, RepairIsTakenOnceAndTheGloomLastsItsTime)
{
    player->SetDamage(50.0f);
    AddBonus("bonus_remont", nullptr, Position());
    world.Frame();
    EXPECT_EQ(player->GetDamage(), 30.0f);
    EXPECT_TRUE(world.data->m_bonuses.empty());
    world.Run(0.5f);
    EXPECT_EQ(player->GetDamage(), 30.0f);

    // In the gloom blue sparks stream off the car's edges every frame, and stop with it.
    CPParticleRenderObject* sparks = world.particles->FindType("iskra3blue");
    ASSERT_NE(sparks, nullptr);
    AddBonus("portal", "portal_a", Position());
    world.Frame();
    EXPECT_TRUE(world.data->m_bonuses.empty());
    EXPECT_TRUE(player->IsInGloom());
    EXPECT_TRUE(player->IsGloomView());
    EXPECT_TRUE(world.render->GetScreenEffects().motionBlurEnabled);
    world.Frame();
    EXPECT_GE(sparks->GetParticles().size(), 60u);
    // The gloom's clock is the frame time's sum: its middle runs in tenths of a second.
    world.Run(14.0f, 0.1f);
    EXPECT_TRUE(player->IsInGloom());
    world.Run(1.5f);
    EXPECT_FALSE(player->IsInGloom());
    EXPECT_FALSE(player->IsGloomView());
    EXPECT_FALSE(world.render->GetScreenEffects().motionBlurEnabled);
    world.Run(1.0f);
    EXPECT_TRUE(sparks->GetParticles().empty());
}

// Driving down the start straight over three boxes the scripts placed on the road: the slow
// pick-up, the speed pick-up and a money bonus of the weapons system, each taken once.
TEST_F(PlayerOnLevel, PickupsOnTheRoadAreTakenOnceAsTheCarDrivesOverThem)
{
    AddBonus("bonus", "glow2", Vec3(kStartX + 40.0f, 40.0f, Position().z));
    AddBonus("bonus", "glow3", Vec3(kStartX + 60.0f, 40.0f, Position().z));
    const Vec3 coin(kStartX + 80.0f, 40.0f, Position().z);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    world.weapons->CreateShot("bonus_money", &coin, &up, 0.0f, nullptr, nullptr);
    const float money = world.data->m_money;

    player->SetControls(1.0f, 0.0f);
    bool slowed = false;
    float speedBefore = 0.0f;
    float speedAfter = 0.0f;
    for (int frame = 0; frame < 5 * 60 && Position().x < kStartX + 90.0f; ++frame) {
        const size_t left = world.data->m_bonuses.size();
        const float speed = ForwardSpeed();
        world.Frame();
        slowed = slowed || player->IsSlowed();
        if (left == 1 && world.data->m_bonuses.empty()) {
            speedBefore = speed;
            speedAfter = ForwardSpeed();
        }
    }
    EXPECT_TRUE(world.data->m_bonuses.empty());
    EXPECT_TRUE(slowed);
    // The speed pick-up holds the throttle at 0 and pushes the car on instead.
    EXPECT_TRUE(player->IsBoosted());
    EXPECT_GT(speedAfter, speedBefore);
    EXPECT_LT(DistanceFromTrack(Position()), 6.0f);
    world.Run(1.0f);
    EXPECT_EQ(world.data->m_money, money + 100.0f);
}

// The impulses the level's update gives the car, step by step: the change of its momentum over
// that task alone, in which the zones act (no script runs here, and the physics steps apart).
class LevelImpulses : public IPTaskObserver {
public:
    struct Step {
        double total; // g_TotalTime in the step
        float up;     // the impulse's z
    };

    LevelImpulses(const IPTask* level, PhysRigidBody& body) : m_level(level), m_body(body) {}
    void BeforeUpdate(const IPTask* task) override
    {
        if (task == m_level)
            m_before = m_body.GetVelocity();
    }
    void AfterUpdate(const IPTask* task) override
    {
        if (task == m_level)
            steps.push_back({g_TotalTime, (m_body.GetVelocity().z - m_before.z) * m_body.GetMass()});
    }
    // The impulse's z over the steps within `seconds` of the game's time from `from`.
    float UpWithin(double from, double seconds) const
    {
        float sum = 0.0f;
        for (const Step& step : steps)
            sum += step.total - from <= seconds + 1e-4 ? step.up : 0.0f;
        return sum;
    }

    std::vector<Step> steps;

private:
    const IPTask* m_level;
    PhysRigidBody& m_body;
    Vec3 m_before;
};

// The lift zone lifts, and the push zone's series of pushes pushes, as much over the game's time
// at the slow-motion bonus's half speed and at a quarter as at normal speed: a step's push is its
// share of one at normal speed, and the push zone's series lasts a sixth of a second of the game's
// time (ten steps at normal speed), then waits its second. (Whole pushes every step lifted twice as
// much a second at half speed, and a series landed whole in a twelfth of a second.) The car stands
// in the zone, put back after every frame of the world's single step; its push's upward part does
// not depend on its speed.
TEST_F(PlayerOnLevel, AZonePushesAsMuchOverTheGameTimeAtAnyTimeScale)
{
    auto* data = dynamic_cast<CPPhysicData*>(player->GetPhysicData().Get());
    ASSERT_TRUE(data && data->GetRigidBody());
    PhysRigidBody& body = *data->GetRigidBody();
    const float mass = body.GetMass();
    const Vec3 at = Position();
    const Quat rotation = player->GetRotation();
    const auto hold = [&] { Stand(at, rotation); };
    const struct {
        const char* zone;
        int32_t type;
        // The upward impulse, per unit of mass, the zone gives over a twelfth of a second of the
        // game's time and over a second.
        float twelfth;
        float second;
    } zones[] = {{"v_bii", CPPlayer::kFactionOne, 1.5f * 5.0f, 1.5f * 60.0f},
                 {"sphera", CPPlayer::kFactionTwo, 2.0f * 5.0f, 2.0f * 10.0f}};
    for (const auto& zone : zones) {
        for (const float scale : {1.0f, 0.5f, 0.25f}) {
            SCOPED_TRACE(std::string(zone.zone) + " at the time scale " + std::to_string(scale));
            player->SetType(zone.type);
            g_TimeScale = scale;
            // Past the last series' second.
            world.Run(1.5f / scale);
            hold();
            AddBonus("zone", zone.zone, at);
            LevelImpulses impulses(level->GetUpdater(), body);
            world.kernel->SetTaskObserver(&impulses);
            const double from = world.kernel->GetWorldTime();
            while (world.kernel->GetWorldTime() - from < 1.0 - 1e-4) {
                world.Frame();
                hold();
            }
            world.kernel->SetTaskObserver(nullptr);
            world.data->m_bonuses.clear();
            EXPECT_NEAR(impulses.UpWithin(from, 1.0 / 12.0), zone.twelfth * mass, 0.01f * zone.twelfth * mass);
            EXPECT_NEAR(impulses.UpWithin(from, 1.0), zone.second * mass, 0.01f * zone.second * mass);
        }
    }
    g_TimeScale = 1.0f;
}

// Beside the zones' pushes: the wheels' dust and the gloom's sparks are as thick over the game's
// time at the slow-motion bonus's half speed and at a quarter as at normal speed, each step giving
// its share of a step's at normal speed. (Given whole every step, half speed raised twice as much
// a second.) The dust is the rear wheels' as the car drives off from standing inside the dust zone,
// the same drive in the game's time at any scale; the sparks stream off the car standing in the
// gloom. Counted: the particles of each kind born over that much of the game's time.
TEST_F(PlayerOnLevel, TheDustAndTheGloomsSparksAreAsThickOverTheGameTimeAtAnyTimeScale)
{
    const Vec3 start = Position();
    const Quat rotation = player->GetRotation();
    const struct {
        const char* what;
        const char* type;
        double seconds;
        std::function<void()> begin;
    } kinds[] = {
        {"the wheels' dust", "pil2", 2.0,
         [&] {
             Stand(Vec3(kStartX + 132.0f, start.y, start.z), rotation);
             player->SetControls(1.0f, 0.0f);
         }},
        {"the gloom's sparks", "iskra3blue", 1.0,
         [&] {
             player->SetControls(0.0f, 0.0f);
             Stand(start, rotation);
             AddBonus("portal", "portal_a", Position());
             world.Frame();
             EXPECT_TRUE(player->IsInGloom());
         }},
    };
    for (const auto& kind : kinds) {
        const CPParticleRenderObject* particles = world.particles->FindType(kind.type);
        ASSERT_NE(particles, nullptr) << kind.type;
        std::optional<size_t> atNormalSpeed;
        for (const float scale : {1.0f, 0.5f, 0.25f}) {
            SCOPED_TRACE(std::string(kind.what) + " at the time scale " + std::to_string(scale));
            g_TimeScale = scale;
            kind.begin();
            size_t born = 0;
            const double from = world.kernel->GetWorldTime();
            while (world.kernel->GetWorldTime() - from < kind.seconds - 1e-4) {
                world.Frame();
                for (const SPParticle& particle : particles->GetParticles())
                    born += particle.placed.GetLandedStep() == g_FrameCount;
            }
            if (!atNormalSpeed)
                atNormalSpeed = born;
            std::printf("%s at the time scale %.2f: %zu born over %.0f s of the game's time\n", kind.what, scale, born,
                        kind.seconds);
            EXPECT_GT(born, 10u);
            EXPECT_NEAR(static_cast<float>(born), static_cast<float>(*atNormalSpeed), 0.15f * *atNormalSpeed + 2.0f);
        }
    }
    g_TimeScale = 1.0f;
}

// The level's first dust zone spans 130 to 190 along the road: the wheels raise "pil2" dust only
// while the car drives inside it.
TEST_F(PlayerOnLevel, TheWheelsRaiseDustInsideTheDustZoneOnly)
{
    ASSERT_FALSE(level->GetDustZones().empty());
    ASSERT_EQ(level->GetDustZones()[0].x, kStartX + 130.0f);
    CPParticleRenderObject* dust = world.particles->FindType("pil2");
    ASSERT_NE(dust, nullptr);
    player->SetControls(1.0f, 0.0f);
    bool dustBefore = false;
    bool dustInside = false;
    for (int frame = 0; frame < 6 * 60 && Position().x < kStartX + 160.0f; ++frame) {
        world.Frame();
        if (Position().x < kStartX + 125.0f)
            dustBefore = dustBefore || dust->IsLive();
        else if (Position().x > kStartX + 135.0f)
            dustInside = dustInside || !dust->GetParticles().empty();
    }
    EXPECT_FALSE(dustBefore);
    EXPECT_TRUE(dustInside);
}

TEST_F(PlayerOnLevel, TheMountedGunFiresAtItsRateAndDamagesAnAICar)
{
    // An AI car stands 25 units ahead on the straight, locked in place.
    CPGameObject* target = world.AddAICar(*level, "car", Position() + Vec3(25.0f, 0.0f, 0.0f), Facing(0.0f), 0);
    ASSERT_NE(AsVehicle(target), nullptr);
    auto* car = dynamic_cast<CPPlayer*>(target);
    ASSERT_NE(car, nullptr) << "an AI car is a player vehicle";
    car->Lock(true); // it stands, whatever its controller wants
    world.Run(1.0f);
    ASSERT_EQ(car->GetDamage(), 0.0f);

    CommitTestGun(*world.data);
    player->SetWeaponSlot(0);
    player->SetWeapon();
    ASSERT_NE(player->GetWeaponModel(), nullptr);
    player->SetShot(true);
    size_t launched = 0;
    for (int frame = 0; frame < 120; ++frame) {
        const size_t before = world.weapons->GetLiveShots().size();
        player->UpdateWeapon(CPVector3(target->GetPosition()), CPSmartPointer<CPGameObject>(target));
        launched += world.weapons->GetLiveShots().size() - before;
        world.Frame();
    }
    EXPECT_EQ(launched, 10u);
    EXPECT_NEAR(player->GetAmmunition(0), 0.9f, 1e-4f);
    world.Run(0.5f);
    // Every tracer strikes the standing car and adds the gun's 7 to its damage.
    EXPECT_EQ(car->GetDamage(), 70.0f);
}

} // namespace
