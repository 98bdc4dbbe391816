#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "Fixtures/TrackLevel.h"
#include "Game/PEnemy.h"
#include "Game/PLevelBranch.h"
#include "Physics/PCar.h"
#include "Platform/GfxRecorder.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"

namespace {

// A player's tracer: 200 units a second, 7 damage, sparks where it strikes.
const char* const kTestGun = "testgun trasser player;200;7;0.5;t.dds;t.fx;103;sparks4;4;none\n";

// Stands on an object for its creature behaviour or its damage: records what reaches it.
class DamageRecorder : public IPEnemy {
public:
    void OnDamage(const Vec3&, const Vec3&, float amount, bool, bool) override { damage.push_back(amount); }
    void OnAnimationStopped() override {}
    void OnAnimationReport() override {}
    void SetGibs(bool) override {}
    std::vector<float> damage;
};

// The object a creature stands on: its position and a forward towards a target.
class ObjectBody : public IPEnemyBody {
public:
    ObjectBody(CPGameObject& object, const Vec3& towards) : m_object(object), m_towards(towards) {}
    CPVector3 GetForward() const override
    {
        return CPVector3(Vec3Normalize(m_towards - m_object.GetPosition()));
    }
    CPVector3 GetPosition() const override { return CPVector3(m_object.GetPosition()); }

private:
    CPGameObject& m_object;
    Vec3 m_towards;
};

CPCar* CarOf(CPGameObject* vehicle) { return dynamic_cast<CPCar*>(vehicle->GetCar().Get()); }

// The game's engine over the tests' track level.
class LevelTest : public ::testing::Test {
protected:
    LevelTest() : world(kTestGun) { TrackLevel::Write(world.folder); }
    ~LevelTest() override { delete CPLevel::GetInstance(); }

    CPLevel& Load()
    {
        CPLevel* level = world.LoadLevel(TrackLevel::kName, TrackLevel::kCar);
        EXPECT_NE(level, nullptr) << world.lastError;
        return *level;
    }
    CPLevel& Started()
    {
        CPLevel& level = Load();
        EXPECT_TRUE(level.Start());
        return level;
    }

    GameWorld world;
};

TEST_F(LevelTest, LoadBuildsWhatTheFileNames)
{
    CPLevel& level = Load();
    EXPECT_EQ(CPLevel::GetInstance(), &level);
    EXPECT_EQ(level.GetLevelNumber(), 7);
    EXPECT_EQ(level.GetExtentX(), CPLevel::kExtent);

    // The player: a vehicle with its car, dropped ten units above its start, facing +x.
    CPGameObject* player = level.GetPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(AsVehicle(player), nullptr);
    ASSERT_NE(CarOf(player), nullptr);
    EXPECT_EQ(AsVehicle(player)->GetCarModel(), TrackLevel::kCar);
    EXPECT_NEAR(player->GetPosition().z, 10.6f, 1e-4f);
    EXPECT_NEAR(AsVehicle(player)->GetHeading().x, 1.0f, 1e-4f);
    EXPECT_EQ(level.GetFollowedCar(), player);
    // Presets from the car's description; the third keeps its defaults where it names nothing.
    EXPECT_EQ(level.Chase().GetCurrent().distance, 9.0f);
    EXPECT_EQ(level.Chase().GetCurrent().angleDivisor, 40.0f);
    EXPECT_EQ(level.Chase().GetPresets().second.angleDivisor, SPCameraPreset{}.angleDivisor);

    // Checkpoints hidden, in file order; the zones; the source point; one bonus; three crates
    // parked; rocks and the tunnel in the static tree.
    ASSERT_EQ(level.GetCheckpoints().size(), 2u);
    EXPECT_EQ(level.GetCheckpoints().front().number, 1);
    EXPECT_EQ(level.GetCheckpoints().front().numberText, "1");
    EXPECT_FALSE(level.GetCheckpoints().front().object->IsVisible());
    EXPECT_EQ(level.GetFinishZone().x, 690.0f);
    EXPECT_EQ(level.GetFinishZone().y, 710.0f);
    EXPECT_TRUE(level.InDustZone(150.0f));
    EXPECT_FALSE(level.InDustZone(250.0f));
    ASSERT_EQ(level.GetSourcePoints().count("gate"), 1u);
    EXPECT_EQ(level.GetBonuses().size(), 1u);
    EXPECT_EQ(level.GetParkedProps().size(), 3u);
    EXPECT_TRUE(level.GetActiveProps().empty());
    ASSERT_NE(level.GetTree(), nullptr);
    EXPECT_EQ(level.GetTree()->GetObjects().size(), 6u) << "three rocks, the tunnel and two poles";
    EXPECT_NE(g_pTunnelBodies[0], nullptr);

    // The road's collision grid, the simulator, the terrain quad and the track spline.
    EXPECT_EQ(world.physics->GetTriangleCount(), static_cast<int32_t>(2 * (TrackLevel::CentreLine().size() - 1)));
    EXPECT_NE(world.physics->GetSimulator(), nullptr);
    const auto* terrain = dynamic_cast<CPRenderObject*>(level.GetTerrain()->GetVisual().Get());
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->GetVertices().size(), 4u);
    EXPECT_EQ(terrain->GetVertices()[2].x, 1500.0f);
    EXPECT_EQ(terrain->GetVertices()[2].z, -0.6f);
    ASSERT_NE(level.GetSpline(0), nullptr);
    EXPECT_EQ(level.GetSpline(0)->GetLineCount(), TrackLevel::SplinePoints().size());
    EXPECT_EQ(level.GetSpline(1), nullptr);
    EXPECT_EQ(level.GetLight().direction, Vec3(0.0f, 0.0f, -1.0f));
}

// The race clock, the props pass every third frame and the camera behind the player.
TEST_F(LevelTest, StartedLevelRunsEveryFrame)
{
    CPLevel& level = Started();
    EXPECT_NE(level.GetUpdater(), nullptr);
    EXPECT_TRUE(world.kernel->IsRunning(level.GetUpdater()));
    EXPECT_TRUE(world.kernel->IsRunning(world.physics));
    EXPECT_TRUE(world.kernel->IsRunning(world.ai));
    EXPECT_EQ(level.Race().GetTimeLeft(), 600.0f);

    world.Run(3.0f);
    EXPECT_NEAR(level.Race().GetTimeLeft(), 597.0f, 0.01f);
    // The car has fallen onto the road and stands on its wheels.
    CPGameObject* player = level.GetPlayer();
    EXPECT_GT(player->GetPosition().z, 0.2f);
    EXPECT_LT(player->GetPosition().z, 2.0f);
    int touching = 0;
    for (int i = 0; i < 4; ++i)
        touching += CarOf(player)->GetWheel(i).touching ? 1 : 0;
    EXPECT_EQ(touching, 4);
    // The crates within reach ahead of the player woke: simulated, drawn, activated.
    EXPECT_EQ(level.GetActiveProps().size(), 3u);
    EXPECT_TRUE(world.physics->IsSimulated(level.GetActiveProps().front().Get()));
    // The chase camera looks at the player from behind and above.
    const auto* view = dynamic_cast<const CPPerspectiveCamera*>(world.render->GetLayerCamera(16).Get());
    ASSERT_NE(view, nullptr);
    const Vec3 eye = view->m_eye;
    EXPECT_LT(Vec3Length(eye - player->GetPosition()), 20.0f);
    EXPECT_GT(eye.z, player->GetPosition().z);
}

// A controller drives each car from its track line: three cars abreast drive along +x past
// the finish, on the road all the way to where the spline ends. (Beyond it the cars, whose speed no
// script keeps here, run on to the road's end and are put back on the road.)
TEST_F(LevelTest, AICarsFollowTheSplineWithoutLeavingTheRoad)
{
    CPLevel& level = Started();
    std::vector<CPGameObject*> cars;
    // Clear of the tunnel's kerb along the centre line.
    const float lanes[3] = {-6.0f, 2.5f, 8.0f};
    for (int i = 0; i < 3; ++i) {
        const Vec3 at(-60.0f, TrackLevel::kRoadY + lanes[i], 1.5f);
        cars.push_back(world.AddAICar(level, TrackLevel::kCar, at, TrackLevel::Facing(0.0f), i));
    }
    std::vector<float> furthest(cars.size(), TrackLevel::kStart);
    float worst = 0.0f;
    for (int frame = 0; frame < 20 * 60; ++frame) {
        world.Frame();
        for (size_t i = 0; i < cars.size(); ++i) {
            const Vec3 p = cars[i]->GetPosition();
            furthest[i] = std::max(furthest[i], p.x);
            if (furthest[i] > TrackLevel::kSplineEnd)
                continue;
            ASSERT_GT(p.z, -1.0f) << "car " << i << " fell off at frame " << frame;
            worst = std::max(worst, TrackLevel::DistanceFromCentre(p));
        }
    }
    EXPECT_LT(worst, TrackLevel::kHalfWidth);
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_GT(furthest[i], level.GetFinishZone().y) << "car " << i << " passed the finish";
}

TEST_F(LevelTest, ShotAtAnAICarHitsAndDamagesIt)
{
    CPLevel& level = Started();
    CPGameObject* car = world.AddAICar(level, TrackLevel::kCar, Vec3(40.0f, TrackLevel::kRoadY, 1.0f), TrackLevel::Facing(0.0f), 0);
    DamageRecorder damage;
    car->SetEnemy(&damage);
    world.Run(1.0f);
    const Vec3 target = car->GetPosition();
    const Vec3 from = target + Vec3(-30.0f, 0.0f, 0.0f);
    const Vec3 direction(1.0f, 0.0f, 0.0f);
    world.weapons->CreateShot("testgun", &from, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    world.Run(0.5f);
    ASSERT_EQ(damage.damage.size(), 1u);
    EXPECT_EQ(damage.damage[0], 7.0f);
    car->SetEnemy(nullptr);
}

// A creature placed at the enemy source strikes the player when it comes near: the level's ray,
// 1.5 above the ground, finds the player's car by its cabin; the car is pushed and takes the
// blow's damage.
TEST_F(LevelTest, CreatureFromTheEnemySourceReachesThePlayer)
{
    CPLevel& level = Started();
    world.Run(2.0f);
    CPGameObject* player = level.GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);

    CPGameObject creature("creature");
    creature.SetPositionRecursive(level.GetSourcePoints().at("gate"));
    creature.UpdateMatrices();
    ObjectBody body(creature, player->GetPosition());
    CPEnemy enemy;
    enemy.SetServices(world.gameServices);
    enemy.m_owner = &creature;
    enemy.m_body = &body;
    enemy.m_restForward = CPVector3(1.0f, 0.0f, 0.0f);
    enemy.m_kind = "hmgun";
    enemy.m_health = 100.0f;
    enemy.m_attacks[0].reach = CPVector3(10.0f, 0.0f, 0.0f);
    enemy.m_attacks[0].push = CPVector3(0.0f, 0.0f, 1.0f);
    enemy.m_attacks[0].impulse = 2000.0f;
    enemy.m_attacks[0].damage = 15.0f;
    creature.SetEnemy(&enemy);

    const float before = player->GetPosition().z;
    enemy.SetAnimation("melee1", true, true, 3);
    enemy.OnAnimationReport();  // the blow's frame
    ASSERT_EQ(damage.damage.size(), 1u);
    EXPECT_EQ(damage.damage[0], 15.0f);
    world.Run(0.1f);
    EXPECT_GT(player->GetPosition().z, before + 0.05f) << "the blow lifts the car";
    player->SetEnemy(nullptr);
}

// The test track's two poles carry two cables each, strung pole to pole by the level's wire group:
// the level hands the renderer its wires, and each frame draws every wire as one strip of lines
// through its sagging points; a stopped level leaves none behind.
TEST_F(LevelTest, WiresBetweenThePolesAreDrawn)
{
    CPLevel& level = Started();
    CPRender* render = GetRender();
    ASSERT_NE(render, nullptr);
    ASSERT_EQ(level.GetWires().size(), 2u);
    ASSERT_EQ(render->GetWires().size(), 2u);
    const CPWire& top = render->GetWires()[0];
    ASSERT_EQ(top.m_vertices.size(), 7u) << "60 apart: both ends and five sagging points";
    EXPECT_FLOAT_EQ(top.m_vertices.front().x, TrackLevel::kWireFrom);
    EXPECT_FLOAT_EQ(top.m_vertices.front().z, 4.0f);
    EXPECT_FLOAT_EQ(top.m_vertices.back().x, TrackLevel::kWireTo);
    EXPECT_LT(top.m_vertices[3].z, 4.0f - 1.5f) << "the cable sags in the middle";
    EXPECT_EQ(top.m_vertices[3].diffuse, 0xff202020u);

    world.recorder->ClearRecords();
    world.Frame();
    std::vector<const Platform::GfxRecord*> strips;
    for (const Platform::GfxRecord& record : world.recorder->Records()) {
        if (record.call == Platform::GfxCall::DrawPrimitiveFrom &&
            record.args[0] == static_cast<uint32_t>(Platform::GfxPrimitive::LineStrip))
            strips.push_back(&record);
    }
    ASSERT_EQ(strips.size(), 2u);
    for (size_t i = 0; i < strips.size(); ++i) {
        const CPWire& wire = render->GetWires()[i];
        EXPECT_EQ(strips[i]->result, 0);
        EXPECT_EQ(strips[i]->args[1], wire.m_vertices.size() - 1);
        ASSERT_EQ(strips[i]->vertices.size(), wire.m_vertices.size() * sizeof(SPVertex));
        EXPECT_EQ(std::memcmp(strips[i]->vertices.data(), wire.m_vertices.data(), strips[i]->vertices.size()), 0);
    }

    level.Stop();
    EXPECT_TRUE(render->GetWires().empty());
}

// The tunnel's kerb runs under the car's left wheels: their rays see the tunnel's animated body,
// and no wheel rides on it.
TEST_F(LevelTest, WheelsDoNotRideTheTunnel)
{
    CPLevel& level = Started();
    CPGameObject* player = level.GetPlayer();
    // Along the kerb, the car's left side over it: local x -0.8 is world +y when facing +x.
    const float x = (TrackLevel::kKerbFrom + TrackLevel::kKerbTo) / 2.0f;
    player->SetPositionRecursive(Vec3(x, TrackLevel::kRoadY - 0.8f, 1.2f));
    player->UpdateMatrices();
    world.Run(2.0f);

    ASSERT_NE(g_pTunnelBodies[0], nullptr);
    const CPCar* car = CarOf(player);
    bool raySawTunnel = false;
    for (int i = 0; i < 4; ++i) {
        const CPCar::SPWheel& wheel = car->GetWheel(i);
        for (const PhysSensor* sensor : wheel.sensors)
            raySawTunnel = raySawTunnel || (sensor && sensor->GetDetectAnimatedBody() == g_pTunnelBodies[0]);
        if (wheel.touching) {
            EXPECT_LT(wheel.contact.z, 0.1f) << "wheel " << i << " rides on the kerb";
        }
    }
    EXPECT_TRUE(raySawTunnel);
}

TEST_F(LevelTest, FinishIsReportedOnceAndBonusesRespawn)
{
    CPLevel& level = Started();
    world.Run(0.5f);
    CPGameObject* player = level.GetPlayer();
    auto teleport = [&](const Vec3& at) {
        player->SetPositionRecursive(at);
        player->UpdateMatrices();
    };
    // The finish zone spans x 690 to 710 (only x counts).
    level.Race().SetRunning(true);
    teleport(Vec3(700.0f, TrackLevel::kRoadY, 1.0f));
    world.Frame();
    EXPECT_TRUE(level.Race().IsFinished());
    EXPECT_FALSE(level.Race().IsRunning());

    // The bonus at (-60, -66, 0): a squared distance of exactly 12 is not a pick-up, nearer is. The
    // offset (2, 2, 2) keeps every coordinate exact, so the squared distance is 12 with no rounding.
    const Vec3 bonus = level.GetBonuses().front()->GetPosition();
    teleport(bonus + Vec3(2.0f, 2.0f, 2.0f));
    world.Frame(0.0f);
    EXPECT_TRUE(level.GetBonuses().front()->IsVisible());
    teleport(bonus + Vec3(3.0f, 0.0f, 0.0f));
    world.Frame(0.0f);
    EXPECT_FALSE(level.GetBonuses().front()->IsVisible());
    EXPECT_EQ(CarOf(player)->GetNitro(), 100.0f);
    teleport(Vec3(0.0f, 0.0f, 1.0f));
    world.Run(4.9f, 0.1f);
    EXPECT_FALSE(level.GetBonuses().front()->IsVisible());
    world.Run(0.2f, 0.1f);
    EXPECT_TRUE(level.GetBonuses().front()->IsVisible());
}

// On a slow frame a fast car jumps the whole zone: passing it between two frames is reaching it;
// stopping short of it, or reaching it again, is not (once only).
TEST_F(LevelTest, FinishPassedBetweenTwoFramesIsReported)
{
    CPLevel& level = Started();
    world.Run(0.5f);
    CPGameObject* player = level.GetPlayer();
    auto jump = [&](float from, float to) {
        player->SetPositionRecursive(Vec3(from, TrackLevel::kRoadY, 1.0f));
        player->UpdateMatrices();
        world.Frame(0.0f);
        player->SetPositionRecursive(Vec3(to, TrackLevel::kRoadY, 1.0f));
        player->UpdateMatrices();
        world.Frame(0.0f);
    };
    // The finish zone spans x 690 to 710.
    jump(600.0f, 689.0f);
    EXPECT_FALSE(level.Race().IsFinished());
    jump(680.0f, 760.0f);
    EXPECT_TRUE(level.Race().IsFinished());
}

// Stop lets go of the scene and the level's tasks; the AI's controllers stay for the next race, and
// a stopped level does not start again.
TEST_F(LevelTest, StopEndsTheRaceAndKeepsTheControllers)
{
    CPLevel& level = Started();
    CPGameObject* car = world.AddAICar(level, TrackLevel::kCar, Vec3(0.0f, TrackLevel::kRoadY, 1.0f), TrackLevel::Facing(0.0f), 0);
    world.Run(0.5f);
    level.Stop();
    level.Stop();
    EXPECT_EQ(level.GetPlayer(), nullptr);
    EXPECT_EQ(world.gameServices->GetPlayer(), nullptr);
    EXPECT_TRUE(level.AreShotsBlocked());
    EXPECT_EQ(world.ai->GetVehicleCount(), 10);
    EXPECT_EQ(world.ai->GetVehicle(0)->PeekCar(), nullptr);
    EXPECT_EQ(world.physics->GetSimulator(), nullptr);
    EXPECT_EQ(g_pTunnelBodies[0], nullptr);
    world.Run(0.5f);
    EXPECT_FALSE(world.kernel->IsRunning(world.physics));
    EXPECT_FALSE(world.kernel->IsRunning(world.ai));
    EXPECT_FALSE(level.Start());
    (void)car;
}

} // namespace
