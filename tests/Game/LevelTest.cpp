#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The address checker's runtime has it; this compiler's headers do not declare it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "Render/PRenderBlock.h"
#include "Fixtures/LevelProbes.h"
#include "Fixtures/TrackLevel.h"
#include "Formats/MeshWriter.h"
#include "Game/PEnemy.h"
#include "Game/PLevelBranch.h"
#include "Game/PPlayer.h"
#include "Game/PTrackSpline.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Platform/GfxRecorder.h"
#include "Platform/System.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderObject.h"
#include "Script/PLuaScript.h"
#include "Weapons/PDebris.h"
#include "Weapons/PWeaponsSystem.h"

// The levels the game's engine runs here: the tests' own track (tests/Fixtures/TrackLevel), whose
// every placement a test can name, and the sample level "level1" as the game's scripts run it: a road
// along +x at y = 40 from kStartX to kRoadEndX between banks (flat through a tunnel near the start,
// then crests and a dip), its track spline, three checkpoints, the finish zone and the run-off after
// it, crates, barrels, rocks, the enemy sources beside the road and the rival's place on the grid.
// What both must do runs on both (LevelTest); what only one of them holds runs on that one
// (TrackLevelTest, SampleLevelTest).
namespace {

constexpr float kStartX = -1430.0f;  // where level1's road starts
constexpr float kRoadEndX = 1440.0f;  // where it ends
constexpr float kRoadY = 40.0f;
constexpr float kHalfWidth = 6.0f;  // half level1's road's width
constexpr float kCorridor = 10.0f;  // how far its banks' inner faces stand from the centre line

// A player's tracer (200 units a second, 7 damage) and a creature's (6 damage).
const char* const kTestGun = "testgun trasser player;200;7;0.5;t.dds;t.fx;103;sparks4;4;none\n"
                             "trasser21 trasser enemy;200;6;0.5;t.dds;t.fx;103;sparks4;4;none\n";

CPCar* CarOf(CPGameObject* vehicle) { return dynamic_cast<CPCar*>(vehicle->GetCar().Get()); }

// How far a point lies, in x and y, from the road's centre line as the track spline draws it: from
// the spline's line along +x whose x span holds the point, the first or the last one carried on
// straight before the start and past the spline's end (the run-off); the lines of the ring's way
// back are not the road.
float DistanceFromCentreLine(const CPTrackSpline& spline, const Vec3& p)
{
    const SPSplineLine* first = nullptr;
    const SPSplineLine* last = nullptr;
    const SPSplineLine* holding = nullptr;
    const SPSplineLine* line = spline.GetHead();
    do {
        if (line->end.x > line->start.x) {
            if (!first)
                first = line;
            last = line;
            if (p.x >= line->start.x && p.x <= line->end.x)
                holding = line;
        }
        line = line->ahead;
    } while (line && line != spline.GetHead());
    if (!holding)
        holding = p.x < first->start.x ? first : last;
    const Vec3 a = holding->start;
    const float dx = holding->end.x - a.x, dy = holding->end.y - a.y;
    return std::fabs(dx * (p.y - a.y) - dy * (p.x - a.x)) / std::sqrt(dx * dx + dy * dy);
}

// Bytes the program holds allocated now (freed blocks, cached or quarantined, not counted).
size_t HeapBytesInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Resident memory of this process in kilobytes.
long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A creature of `kind` with 100 health standing at one of the level's enemy sources, facing the
// player's car where it stands now; the test sets its attacks.
struct CreatureAtSource {
    CreatureAtSource(GameWorld& world, const CPLevel& level, const std::string& source, const char* kind)
        : object("creature"), body(object, level.GetPlayer()->GetPosition())
    {
        object.SetPositionRecursive(level.GetSourcePoints().at(source));
        object.UpdateMatrices();
        enemy.SetServices(world.gameServices);
        enemy.m_owner = &object;
        enemy.m_body = &body;
        enemy.m_restForward = CPVector3(1.0f, 0.0f, 0.0f);
        enemy.m_kind = kind;
        enemy.m_health = 100.0f;
        object.SetEnemy(&enemy);
    }
    CPGameObject object;
    ObjectBody body;
    CPEnemy enemy;
};

// A level as the suite runs it: its name and the player's car, whether the tests write it into the
// data folder, where AI cars start abreast ahead of the player (three lanes across the road), how
// far a point lies from the road's centre line against how far a car may stray from it, and up to
// where along +x that holds; and where an AI car stands to be shot at.
struct LevelCase {
    const char* name;
    const char* car;
    bool written;
    Vec3 ahead;
    Vec3 target;
    float lanes[3];
    float corridor;
    float (*offCentre)(const CPLevel& level, const Vec3& p);
    float keptTo;
};

const LevelCase kTrack = {TrackLevel::kName, TrackLevel::kCar, true, Vec3(-60.0f, TrackLevel::kRoadY, 1.5f),
                          Vec3(40.0f, TrackLevel::kRoadY, 1.0f),
                          // Clear of the tunnel's kerb along the centre line.
                          {-6.0f, 2.5f, 8.0f}, TrackLevel::kHalfWidth,
                          [](const CPLevel&, const Vec3& p) { return TrackLevel::DistanceFromCentre(p); },
                          // Beyond the spline's end the cars, whose speed no script keeps here, run on
                          // to the road's end and are put back on the road.
                          TrackLevel::kSplineEnd};
const LevelCase kLevel1 = {"level1", "car", false, Vec3(kStartX + 45.0f, kRoadY, 1.5f),
                           Vec3(kStartX + 140.0f, kRoadY, 1.0f), {-4.0f, 0.0f, 4.0f},
                           kCorridor,
                           [](const CPLevel& level, const Vec3& p) { return DistanceFromCentreLine(*level.GetSpline(0), p); },
                           std::numeric_limits<float>::max()};

// The game's engine over the sample data (and the tests' track when the level is it), with one
// script whose Lua state holds the game's function tables: the level is made, started, stopped and
// deleted the way the game's scripts do.
class LevelWorld : public ::testing::Test {
protected:
    explicit LevelWorld(const LevelCase& level) : world(kTestGun), m_case(level)
    {
        if (level.written)
            TrackLevel::Write(world.folder);
        world.data->m_playerName = level.car;
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        script = std::make_unique<CPLuaScript>();
        EXPECT_GE(script->Load("probe"), 0);
    }
    ~LevelWorld() override { Lua("DeleteLevel()"); }

public:
    void Lua(const std::string& code)
    {
        lua_State* state = script->GetState();
        ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1);
    }

protected:
    CPLevel& Started()
    {
        Lua(std::string("InitLevel('") + m_case.name + "') StartLevel()");
        CPLevel* level = CPLevel::GetInstance();
        EXPECT_NE(level, nullptr);
        return *level;
    }

    GameWorld world;
    std::unique_ptr<CPLuaScript> script;
    const LevelCase& m_case;
};

// What every level must do.
class LevelTest : public LevelWorld, public ::testing::WithParamInterface<LevelCase> {
protected:
    LevelTest() : LevelWorld(GetParam()) {}
};

// The tests' track, loaded as the level itself does it.
class TrackLevelTest : public LevelWorld {
protected:
    TrackLevelTest() : LevelWorld(kTrack) {}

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
};

// The sample level, with its missions, creatures and scripts.
class SampleLevelTest : public LevelWorld {
protected:
    SampleLevelTest() : LevelWorld(kLevel1) {}

    // Level1 started with a mission whose one active enemy source, `source`, makes a `kind`.
    CPLevel* StartedWithOneCreature(const std::string& kind, const std::string& source)
    {
        const std::string mission = kind + "s.txt";
        world.folder.Write("Data/Levels/" + mission, "10.0 1 0 3 " + kind + ",100 0 " + kind + ",100\nsources\n" +
                                                         source + " pit 1 2.0 " + kind + ",100\n");
        Lua("InitLevel('level1') LoadMissionInfo('" + mission + "') StartLevel()");
        return CPLevel::GetInstance();
    }

    // A crow from the north source, with the player's car standing 20 units short of that source
    // at the start (clear of the bank behind it): the crow's reach, for the tests that shoot it down.
    CPLevel* CrowAheadOfThePlayer()
    {
        CPLevel* level = StartedWithOneCreature("crow", "north");
        if (level == nullptr || level->GetCreatures().size() != 1)
            return nullptr;
        CPGameObject* player = level->GetPlayer();
        const Vec3 source = level->GetSourcePoints().at("north");
        player->SetPositionRecursive(Vec3(source.x - 20.0f, kRoadY, 1.0f));
        player->UpdateMatrices();
        return level;
    }

    // Scripts that hear what the level and the creatures tell: "deaths" of the category "level"
    // and "gamemenu"; each keeps every command it reads as "name:params" in its global `heard`.
    void ListenToTheScripts()
    {
        const char* probe = "heard = {}\n"
                            "while true do\n"
                            "  while SetNextCommand(globalObject) do\n"
                            "    local params = table.concat({GetCurrentParams(globalObject)}, ',')\n"
                            "    table.insert(heard, GetCurrentCommand(globalObject) .. ':' .. params)\n"
                            "  end\n"
                            "  Update()\n"
                            "end\n";
        world.folder.Write("Data/Scripts/deaths.lua", probe);
        world.folder.Write("Data/Scripts/gamemenu.lua", probe);
        world.folder.Write("Data/Scripts/list.dat", "deaths t_level level\ngamemenu t_system gamemenu\n");
        ASSERT_TRUE(world.scripts->LoadScriptList());
        for (const char* name : {"deaths", "gamemenu"}) {
            CPSmartPointer<CPLuaScript> listener;
            world.scripts->GetScript(name, listener);
            ASSERT_TRUE(listener.IsValid());
            listener->SetPriority(20);
            world.kernel->AddTask(listener.Get());
        }
    }
    // The commands a listening script has read, with their parameters.
    std::vector<std::string> Heard(const std::string& name, const std::string& command) const
    {
        CPSmartPointer<CPLuaScript> listener;
        world.scripts->GetScript(name, listener);
        std::vector<std::string> found;
        if (!listener.IsValid())
            return found;
        lua_State* state = listener->GetState();
        lua_getglobal(state, "heard");
        for (int i = 1; lua_istable(state, -1); ++i) {
            lua_rawgeti(state, -1, i);
            if (!lua_isstring(state, -1)) {
                lua_pop(state, 1);
                break;
            }
            const std::string entry = lua_tostring(state, -1);
            lua_pop(state, 1);
            if (entry.rfind(command + ":", 0) == 0)
                found.push_back(entry.substr(command.size() + 1));
        }
        lua_pop(state, 1);
        return found;
    }
    // How many gibs are flying.
    size_t FlyingGibs() const
    {
        size_t count = 0;
        for (const auto& shot : world.weapons->GetLiveShots())
            count += shot->GetPrototypeName() == "gib1" || shot->GetPrototypeName() == "gib2";
        return count;
    }

};

// A controller drives each car from its track line: three cars abreast ahead of the player's start
// follow the spline along the road (on level1 through the tunnel, over the crests and the dip) past
// the finish, and never leave the road (on level1 the corridor between its banks) up to where the
// spline ends. The run ends two seconds after the last car passed the finish.
TEST_P(LevelTest, AICarsFollowTheSplineWithoutLeavingTheRoad)
{
    const LevelCase& c = GetParam();
    CPLevel& level = Started();
    std::vector<CPGameObject*> cars;
    for (int i = 0; i < 3; ++i) {
        const Vec3 at = c.ahead + Vec3(0.0f, c.lanes[i], 0.0f);
        cars.push_back(world.AddAICar(level, c.car, at, TrackLevel::Facing(0.0f), i));
    }
    const float finish = level.GetFinishZone().y;
    std::vector<float> furthest(cars.size(), c.ahead.x);
    float worst = 0.0f;
    int after = 0;  // frames since every car passed the finish
    for (int frame = 0; frame < 20 * 60 && after < 2 * 60; ++frame) {
        world.Frame();
        for (size_t i = 0; i < cars.size(); ++i) {
            const Vec3 p = cars[i]->GetPosition();
            furthest[i] = std::max(furthest[i], p.x);
            if (furthest[i] > c.keptTo)
                continue;
            ASSERT_GT(p.z, -1.0f) << "car " << i << " fell off at frame " << frame;
            worst = std::max(worst, c.offCentre(level, p));
        }
        if (*std::min_element(furthest.begin(), furthest.end()) > finish)
            ++after;
    }
    EXPECT_LT(worst, c.corridor);
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_GT(furthest[i], finish) << "car " << i << " passed the finish";
}

// The player's tracer fired at an AI car on the road hits it once, for the gun's damage.
TEST_P(LevelTest, ShotAtAnAICarHitsAndDamagesIt)
{
    const LevelCase& c = GetParam();
    CPLevel& level = Started();
    CPGameObject* car = world.AddAICar(level, c.car, c.target, TrackLevel::Facing(0.0f), 0);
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

INSTANTIATE_TEST_SUITE_P(Levels, LevelTest, ::testing::Values(kTrack, kLevel1),
                         [](const ::testing::TestParamInfo<LevelCase>& level) { return std::string(level.param.name); });

TEST_F(TrackLevelTest, LoadBuildsWhatTheFileNames)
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
TEST_F(TrackLevelTest, StartedLevelRunsEveryFrame)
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

// With the key "static" the level's still scenery is baked into the renderer's static blocks as
// it loads; a frame draws it from there, and the stopped level takes it back.
TEST_F(TrackLevelTest, TheStaticKeyBakesTheStillScenery)
{
    const int32_t saved = Config::staticScene;
    Config::staticScene = 1;
    CPLevel& level = Started();
    ASSERT_FALSE(world.render->GetStaticBlocks().empty());
    EXPECT_GT(world.render->GetStaticBlocks()[0]->GetBufferSet()->GetBakedVertexCount(), 0);
    world.Frame();
    level.Stop();
    EXPECT_TRUE(world.render->GetStaticBlocks().empty());
    Config::staticScene = saved;
}

// A creature placed at the enemy source strikes the player when it comes near: the level's ray,
// 1.5 above the ground, finds the player's car by its cabin; the car is pushed and takes the
// blow's damage.
TEST_F(TrackLevelTest, CreatureFromTheEnemySourceReachesThePlayer)
{
    CPLevel& level = Started();
    world.Run(2.0f);
    CPGameObject* player = level.GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);

    CreatureAtSource creature(world, level, "gate", "hmgun");
    CPEnemy& enemy = creature.enemy;
    enemy.m_attacks[0].reach = CPVector3(10.0f, 0.0f, 0.0f);
    enemy.m_attacks[0].push = CPVector3(0.0f, 0.0f, 1.0f);
    enemy.m_attacks[0].impulse = 2000.0f;
    enemy.m_attacks[0].damage = 15.0f;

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
TEST_F(TrackLevelTest, WiresBetweenThePolesAreDrawn)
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
TEST_F(TrackLevelTest, WheelsDoNotRideTheTunnel)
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

TEST_F(TrackLevelTest, FinishIsReportedOnceAndBonusesRespawn)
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
    world.StillFrame();
    EXPECT_TRUE(level.GetBonuses().front()->IsVisible());
    teleport(bonus + Vec3(3.0f, 0.0f, 0.0f));
    world.StillFrame();
    EXPECT_FALSE(level.GetBonuses().front()->IsVisible());
    EXPECT_EQ(CarOf(player)->GetNitro(), 100.0f);
    teleport(Vec3(0.0f, 0.0f, 1.0f));
    world.Run(4.9f, 0.1f);
    EXPECT_FALSE(level.GetBonuses().front()->IsVisible());
    world.Run(0.2f, 0.1f);
    EXPECT_TRUE(level.GetBonuses().front()->IsVisible());
}

// The player's start comes from the level file: where the level has no track spline, a car put
// back on the road goes there (lifted a little), not to the start of a level without one.
TEST_F(TrackLevelTest, RespawnWithoutATrackSplineGoesToTheFilesPlayerStart)
{
    std::filesystem::remove(world.folder.Path() / "Data/Levels/level7_spline1.txt");
    CPLevel& level = Started();
    ASSERT_EQ(level.GetSpline(0), nullptr);
    const Vec3 start(-90.0f, TrackLevel::kRoadY + 4.0f, 0.6f);
    EXPECT_EQ(level.GetPlayerStart(), start);
    world.Run(0.5f);
    auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
    ASSERT_NE(player, nullptr);
    player->SetPositionRecursive(Vec3(300.0f, TrackLevel::kRoadY, 1.0f));
    player->UpdateMatrices();
    player->Spawn(true);
    EXPECT_EQ(player->GetPosition(), start + Vec3(0.0f, 0.0f, 2.0f));
}

// On a slow frame a fast car jumps the whole zone: passing it between two frames is reaching it;
// stopping short of it, or reaching it again, is not (once only).
TEST_F(TrackLevelTest, FinishPassedBetweenTwoFramesIsReported)
{
    CPLevel& level = Started();
    world.Run(0.5f);
    CPGameObject* player = level.GetPlayer();
    auto jump = [&](float from, float to) {
        player->SetPositionRecursive(Vec3(from, TrackLevel::kRoadY, 1.0f));
        player->UpdateMatrices();
        world.StillFrame();
        player->SetPositionRecursive(Vec3(to, TrackLevel::kRoadY, 1.0f));
        player->UpdateMatrices();
        world.StillFrame();
    };
    // The finish zone spans x 690 to 710.
    jump(600.0f, 689.0f);
    EXPECT_FALSE(level.Race().IsFinished());
    jump(680.0f, 760.0f);
    EXPECT_TRUE(level.Race().IsFinished());
}

// Stop lets go of the scene and the level's tasks; the AI's controllers stay for the next race, and
// a stopped level does not start again.
TEST_F(TrackLevelTest, StopEndsTheRaceAndKeepsTheControllers)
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

TEST_F(SampleLevelTest, InitLevelBuildsTheSampleLevel)
{
    Lua("InitLevel('level1')");
    CPLevel* level = CPLevel::GetInstance();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLevelNumber(), 1);
    ASSERT_NE(level->GetPlayer(), nullptr);
    EXPECT_NEAR(level->GetPlayer()->GetPosition().x, kStartX + 10.0f, 0.5f);
    EXPECT_EQ(level->GetCheckpoints().size(), 3u);
    EXPECT_EQ(level->GetSourcePoints().size(), 7u) << "five for cars, two for crows";
    EXPECT_EQ(level->GetCorridorHalfWidth(), kCorridor) << "from the level's own description";
    EXPECT_EQ(level->GetRoadHalfWidth(), kHalfWidth);
    EXPECT_EQ(level->GetParkedProps().size(), 7u) << "four crates and three barrels";
    ASSERT_NE(level->GetSpline(0), nullptr);
    EXPECT_NE(g_pTunnelBodies[0], nullptr) << "the tunnel is known to the wheels' check";
    EXPECT_GT(world.physics->GetTriangleCount(), 0);
    // The camera presets the car's description leaves out keep usable values.
    EXPECT_NE(level->Chase().GetCurrent().angleDivisor, 0.0f);
    EXPECT_NE(level->Chase().GetCurrent().distanceDivisor, 0.0f);
    // Three telegraph lines of two wires each, sagging between their poles.
    ASSERT_EQ(world.render->GetWires().size(), 6u);
    for (const CPWire& wire : world.render->GetWires()) {
        ASSERT_GE(wire.m_keyPoints.size(), 2u);
        ASSERT_GT(wire.m_vertices.size(), wire.m_keyPoints.size()) << "the wire sags between its poles";
        const Vec3& pole = wire.m_keyPoints[0];
        EXPECT_GT(std::fabs(pole.y - kRoadY), 9.0f) << "beside the road";
        float lowest = pole.z;
        for (const SPVertex& v : wire.m_vertices)
            lowest = std::min(lowest, v.z);
        EXPECT_LT(lowest, pole.z - 0.5f);
        EXPECT_GT(lowest, 3.0f) << "well above the ground";
    }
}

// The road and its banks are drawn all along the race: from a chase view beside the car at the
// start, in the middle and near the finish, the level's tree hands both to the renderer (a mesh
// whose box the tree did not know stood at the world's middle, and vanished everywhere else).
TEST_F(SampleLevelTest, TheRoadAndItsBanksAreInViewAllAlongTheTrack)
{
    CPLevel& level = Started();
    ASSERT_NE(level.GetTree(), nullptr);
    for (const float x : {kStartX + 10.0f, -300.0f, 1200.0f}) {
        SCOPED_TRACE(x);
        CPPerspectiveCamera camera;
        camera.m_far = 200.0f;
        camera.m_up = Vec3(0.0f, 0.0f, 1.0f);
        camera.m_eye = Vec3(x - 3.0f, kRoadY + 11.0f, 5.5f);
        camera.m_target = Vec3(x, kRoadY, 0.6f);
        camera.m_viewDirty = camera.m_projectionDirty = true;
        camera.Update();
        std::vector<CPGameObject*> drawn;
        level.GetTree()->CollectVisible(camera, camera.m_eye, 200, drawn);
        for (const char* name : {"road", "walls"})
            EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const CPGameObject* o) { return o->GetName() == name; }))
                << name;
    }
}

// The brake drives a car backwards, and the road starts 10 units behind the start: the banks close
// the corridor across each end of the road and keep a car on the world. Full reverse from the
// start, the car stops at the bank behind it; a car coasting up to the road's end at a run-off's
// speed stops at the bank there.
TEST_F(SampleLevelTest, BanksAcrossTheRoadsEndsStopACar)
{
    CPLevel& level = Started();
    auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
    ASSERT_NE(player, nullptr);
    world.Run(1.0f);
    player->SetControls(-1.0f, 0.0f);
    float nearest = player->GetPosition().x;
    for (int frame = 0; frame < 4 * 60; ++frame) {
        world.Frame();
        nearest = std::min(nearest, player->GetPosition().x);
    }
    EXPECT_GT(nearest, kStartX) << "it stopped at the bank behind the start";
    EXPECT_GT(player->GetPosition().z, 0.0f);

    player->SetControls(0.0f, 0.0f);
    player->SetPositionRecursive(Vec3(kRoadEndX - 40.0f, kRoadY, 0.6f));
    player->UpdateMatrices();
    auto* data = dynamic_cast<CPPhysicData*>(player->GetPhysicData().Get());
    ASSERT_NE(data, nullptr);
    data->GetRigidBody()->SetVelocity(Vec3(20.0f, 0.0f, 0.0f));
    world.Run(2.0f);
    EXPECT_LT(player->GetPosition().x, kRoadEndX - 2.0f) << "it stopped at the bank at the road's end";
    EXPECT_GT(player->GetPosition().z, 0.0f);
}

// A race of the sample track: two AI cars start beside the player heading along +x; each passes
// checkpoint 1, 2 and 3 in that order and then reaches the finish zone (only x counts) within
// forty seconds.
TEST_F(SampleLevelTest, AICarsPassEveryCheckpointInOrderAndReachTheFinish)
{
    CPLevel& level = Started();
    std::vector<Vec3> gates;
    for (const SPCheckPointObject& checkpoint : level.GetCheckpoints())
        gates.push_back(checkpoint.object->GetPosition());
    ASSERT_EQ(gates.size(), 3u);
    const Vec3 finish = level.GetFinishZone();
    std::vector<CPGameObject*> cars;
    for (int i = 0; i < 2; ++i)
        cars.push_back(world.AddAICar(level, "car", Vec3(kStartX + 30.0f, kRoadY + (i ? 2.5f : -2.5f), 1.5f), TrackLevel::Facing(0.0f), i));
    // Per car, the stages passed: the next checkpoint's index, then gates.size() heading for the
    // finish, one more when done.
    const int done = static_cast<int>(gates.size()) + 1;
    std::vector<int> reached(cars.size(), 0);
    std::vector<int> finishedAt(cars.size(), 0);
    auto allDone = [&] { return std::count(reached.begin(), reached.end(), done) == static_cast<std::ptrdiff_t>(cars.size()); };
    int frame = 0;
    for (; frame < 40 * 60 && !allDone(); ++frame) {
        world.Frame();
        for (size_t i = 0; i < cars.size(); ++i) {
            const Vec3 p = cars[i]->GetPosition();
            int& next = reached[i];
            if (next < done - 1) {
                const Vec3 d = p - gates[static_cast<size_t>(next)];
                if (d.x * d.x + d.y * d.y < kHalfWidth * kHalfWidth)
                    ++next;
            } else if (next == done - 1 && p.x >= finish.x && p.x <= finish.y) {
                next = done;
                finishedAt[i] = frame;
            }
        }
    }
    for (size_t i = 0; i < cars.size(); ++i) {
        EXPECT_EQ(reached[i], done) << "car " << i << " at " << cars[i]->GetPosition().x;
        std::printf("AI car %zu reached the finish after %.2f s\n", i, finishedAt[i] / 60.0);
    }
}

// A gunner standing at the "north" source fires at the player's car on its start: the shot
// crosses the field, finds the car through the level's ray and damages it.
TEST_F(SampleLevelTest, CreatureFromTheEnemySourceReachesItsTarget)
{
    CPLevel& level = Started();
    world.Run(1.0f);
    CPGameObject* player = level.GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);

    CreatureAtSource creature(world, level, "north", "mgun");
    CPEnemy& enemy = creature.enemy;
    enemy.m_attacks[2].reach = CPVector3(0.0f, 0.0f, 1.0f);  // the muzzle, a unit above the feet

    enemy.SetAnimation("fire", true, true, 3);
    enemy.OnAnimationReport();  // the shot's frame
    world.Run(1.0f);
    ASSERT_EQ(damage.damage.size(), 1u);
    EXPECT_EQ(damage.damage[0], 6.0f);
    player->SetEnemy(nullptr);
}

// A gunner creature of our own: a box whose animations (three frames of 0.1 s each) carry the
// fire loop, and whose description gives its kind, health, reward and the frame it fires on.
void WriteGunner(TempDataFolder& folder)
{
    SPMeshNode root = BoxNode("crow", 0.4f, 0.4f, 0.8f);
    root.animation.rawDuration = 240;
    for (int i = 0; i < 3; ++i)
        root.animation.frames.push_back({root.vertices, root.indices});
    std::string anims = "anim";
    for (const char* name : {"idle", "fire_in", "fire", "fire_out", "melee1", "melee2", "death1"}) {
        folder.Write(std::string("Data/Meshes/crow_") + name + ".anm", ToText(MeshWriter::AnimatedFile(root)));
        anims += std::string("; ") + name + ", crow_" + name + ".anm";
    }
    folder.Write("Data/Meshes/crow.rdf", RdfWriter(anims).Section("crow").Key("param", "mgun;100;25;1;1.0").Text());
}

// The level makes a creature at the mission's active enemy source; once the player's car is in
// range the creature turns to it, runs its fire loop, and its shots reach the car.
TEST_F(SampleLevelTest, CreatureFromTheEnemySourceShootsThePlayer)
{
    WriteGunner(world.folder);
    CPLevel* level = StartedWithOneCreature("crow", "south");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetCreatures().size(), 1u);
    const CPCreature& creature = *level->GetCreatures()[0];
    EXPECT_NEAR(creature.GetObject()->GetPosition().x, level->GetSourcePoints().at("south").x, 0.01f);
    EXPECT_EQ(creature.Behaviour().m_kind, "mgun");
    EXPECT_EQ(creature.Behaviour().m_reward, 25);

    CPGameObject* player = level->GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);
    // On the road 20 units short of the source, which stands 15 units beside it.
    player->SetPositionRecursive(Vec3(level->GetSourcePoints().at("south").x - 20.0f, kRoadY, 2.5f));
    player->UpdateMatrices();
    world.Run(3.0f);
    EXPECT_EQ(creature.Behaviour().m_firing, 1);
    EXPECT_FALSE(damage.damage.empty()) << "no shot of the creature reached the car";
    player->SetEnemy(nullptr);
    Lua("StopLevel()");
    EXPECT_TRUE(level->GetCreatures().empty());
}

// A mission of a thousand active enemy source lines made a creature for every one, all at one
// point, and took minutes to start: the level makes the first ones up to its cap, says on stderr
// how many lines it skipped, and the race runs.
TEST_F(SampleLevelTest, MissionThatAsksForTooManyEnemiesIsCapped)
{
    std::string mission = "10.0 1 0 3 crow,100 0 crow,100\nsources\n";
    for (int i = 0; i < 1000; ++i)
        mission += "north pit 1 2.0 crow,100\n";
    world.folder.Write("Data/Levels/horde.txt", mission);
    testing::internal::CaptureStderr();
    Lua("InitLevel('level1') LoadMissionInfo('horde.txt') StartLevel()");
    const std::string said = testing::internal::GetCapturedStderr();
    CPLevel* level = CPLevel::GetInstance();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetCreatures().size(), size_t{CPLevel::kMaxMissionEnemies});
    const std::string skipped = std::to_string(1000 - CPLevel::kMaxMissionEnemies) + " active enemy source lines are skipped";
    EXPECT_NE(said.find(skipped), std::string::npos) << said;
    world.Run(0.5f);
    EXPECT_TRUE(world.kernel->IsRunning(level->GetUpdater()));
}

// The crow of the sample data: the level makes it at the mission's source; it flies to the player's
// car standing on the road and strikes it on the frame its blow's animation reports. The blow's
// ray, 1.5 above the road, meets the car's cabin through the level's ray and damages the car.
TEST_F(SampleLevelTest, CrowFromTheEnemySourceFliesToThePlayerAndStrikes)
{
    CPLevel* level = StartedWithOneCreature("crow", "north");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetCreatures().size(), 1u);
    const CPCreature& crow = *level->GetCreatures()[0];
    const CPEnemy& behaviour = crow.Behaviour();
    EXPECT_EQ(behaviour.m_kind, "claw");
    EXPECT_EQ(behaviour.m_deathName, "crow");
    EXPECT_GT(crow.GetSpeed(), 0.0f);

    CPGameObject* player = level->GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);
    // At the start, clear of the bank behind it, 25 units from the north source.
    const Vec3 source = level->GetSourcePoints().at("north");
    player->SetPositionRecursive(Vec3(source.x - 20.0f, kRoadY, 1.0f));
    player->UpdateMatrices();
    // Its blows push the car a little; it follows.
    float closest = 1e9f;
    for (int frame = 0; frame < 480; ++frame) {
        world.Frame();
        const Vec3 to = player->GetPosition() - crow.GetObject()->GetPosition();
        closest = std::min(closest, std::hypot(to.x, to.y));
    }
    EXPECT_LT(closest, behaviour.m_attacks[0].reach.Length()) << "the crow did not reach the car";
    ASSERT_FALSE(damage.damage.empty()) << "no blow of the crow reached the car";
    for (float amount : damage.damage)
        EXPECT_EQ(amount, behaviour.m_attacks[0].damage);
    player->SetEnemy(nullptr);
}

// The bat of the sample data flies into the player's car and bursts in its first blow: the blast
// damages the car and throws its debris, the bat leaves the scene, and the level's scripts hear of
// its death.
TEST_F(SampleLevelTest, BatFliesIntoThePlayerAndBursts)
{
    CPLevel* level = StartedWithOneCreature("bat", "north");
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetCreatures().size(), 1u);
    const CPCreature& bat = *level->GetCreatures()[0];
    EXPECT_EQ(bat.Behaviour().m_kind, "explosion");

    CPGameObject* player = level->GetPlayer();
    DamageRecorder damage;
    player->SetEnemy(&damage);
    const Vec3 source = level->GetSourcePoints().at("north");
    player->SetPositionRecursive(Vec3(source.x - 20.0f, kRoadY, 1.0f));
    player->UpdateMatrices();
    bool debrisThrown = false;
    for (int frame = 0; frame < 480 && !bat.IsGone(); ++frame) {
        world.Frame();
        for (const auto& shot : world.weapons->GetLiveShots())
            debrisThrown = debrisThrown || dynamic_cast<CPDebris*>(shot.Get()) != nullptr;
    }
    EXPECT_TRUE(bat.IsGone()) << "the bat never burst";
    EXPECT_FALSE(bat.GetObject()->IsVisible());
    EXPECT_TRUE(bat.Behaviour().m_reported);
    EXPECT_TRUE(debrisThrown);
    // Its own blast, which reaches it too, is no kill of the player's.
    EXPECT_EQ(world.data->m_money, 0.0f);
    EXPECT_EQ(world.data->m_kills, 0);
    ASSERT_FALSE(damage.damage.empty()) << "the blast did not reach the car";
    EXPECT_GT(damage.damage[0], 0.0f);
    world.Run(1.0f);
    EXPECT_EQ(damage.damage.size(), 1u) << "one blast only";
    player->SetEnemy(nullptr);
}

// The crow of the sample data flies at the player's car; the player's machine gun (its tracer,
// "trasser11") shoots it down: the tracers find the crow's body through the level's ray, each hit
// costs it health, and when none is left the crow pays its reward, counts as a kill, bursts into
// gibs and tells the level's scripts once. Then it is gone: tracers fly through where it was.
TEST_F(SampleLevelTest, PlayersTracerShootsTheCrowDown)
{
    ListenToTheScripts();
    CPLevel* level = CrowAheadOfThePlayer();
    ASSERT_NE(level, nullptr);
    const CPCreature& crow = *level->GetCreatures()[0];
    const CPEnemy& behaviour = crow.Behaviour();
    EXPECT_TRUE(behaviour.m_gibs);
    CPGameObject* player = level->GetPlayer();
    const float money = world.data->m_money;
    const int32_t kills = world.data->m_kills;

    // From the car's roof at the crow's body, a burst of one tracer a frame.
    const auto fire = [&] {
        const Vec3 muzzle = player->GetPosition() + Vec3(0.0f, 0.0f, 1.5f);
        const Vec3 direction = Vec3Normalize(crow.GetObject()->GetCollisionBounds().centre - muzzle);
        world.weapons->CreateShot("trasser11", &muzzle, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    };
    world.Run(0.5f);
    int hits = 0;
    float health = behaviour.m_health;
    for (int frame = 0; frame < 120 && !behaviour.m_dead; ++frame) {
        fire();
        world.Frame();
        if (behaviour.m_health < health)
            ++hits;
        health = behaviour.m_health;
    }
    ASSERT_TRUE(behaviour.m_dead) << "the tracers never killed the crow (health " << behaviour.m_health << ")";
    EXPECT_EQ(hits, 5) << "20 health, 4 a tracer";
    EXPECT_EQ(world.data->m_money, money + 15.0f) << "the crow's reward";
    EXPECT_EQ(world.data->m_kills, kills + 1);
    EXPECT_GE(FlyingGibs(), 5u);
    EXPECT_FALSE(crow.GetObject()->IsVisible()) << "burst into gibs";

    world.Run(0.5f);
    EXPECT_TRUE(crow.IsGone());
    EXPECT_FALSE(crow.IsTarget());
    // Further tracers through where it flew hurt nothing and pay nothing.
    for (int frame = 0; frame < 10; ++frame) {
        fire();
        world.Frame();
    }
    world.Run(0.5f);
    EXPECT_EQ(world.data->m_money, money + 15.0f);
    EXPECT_EQ(world.data->m_kills, kills + 1);
    const std::vector<std::string> deaths = Heard("deaths", "enemy_death");
    ASSERT_EQ(deaths.size(), 1u) << "the death is reported once";
    EXPECT_EQ(deaths[0].rfind("crow,", 0), 0u) << deaths[0];
    char paid[32];
    std::snprintf(paid, sizeof(paid), "%.2f", money + 15.0f);
    EXPECT_EQ(Heard("gamemenu", "change_money"), std::vector<std::string>{paid});
}

// A rocket's blast (the sample data's "rocket_exp2") beside the crow: the level's sphere query finds
// the crow, whose body is a rigid body, and the blast's damage kills it outright.
TEST_F(SampleLevelTest, RocketBlastKillsTheCrow)
{
    ListenToTheScripts();
    CPLevel* level = CrowAheadOfThePlayer();
    ASSERT_NE(level, nullptr);
    const CPCreature& crow = *level->GetCreatures()[0];
    auto* body = dynamic_cast<CPPhysicData*>(crow.GetObject()->GetPhysicData().Get());
    ASSERT_NE(body, nullptr) << "the crow's model has no body";
    ASSERT_NE(body->GetRigidBody(), nullptr);
    const float money = world.data->m_money;
    const int32_t kills = world.data->m_kills;
    world.Run(0.5f);
    ASSERT_FALSE(crow.Behaviour().m_dead);

    const Vec3 at = crow.GetObject()->GetPosition() + Vec3(0.0f, 1.0f, 0.0f);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    world.weapons->CreateShot("rocket_exp2", &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    EXPECT_TRUE(crow.Behaviour().m_dead) << "health left: " << crow.Behaviour().m_health;
    EXPECT_EQ(world.data->m_money, money + 15.0f);
    EXPECT_EQ(world.data->m_kills, kills + 1);
    EXPECT_GE(FlyingGibs(), 5u);
    world.Run(1.0f);
    EXPECT_TRUE(crow.IsGone());
    EXPECT_EQ(Heard("deaths", "enemy_death").size(), 1u);
    EXPECT_EQ(Heard("gamemenu", "change_money").size(), 1u);
}

// An explosion on the road throws its debris: pieces of the sample data with light rigid bodies
// (rigid particles of the physics) that fly up, fall back onto the road and, at the end of their
// lifetime, leave the simulation and wait in their pool for the next explosion.
TEST_F(SampleLevelTest, ExplosionThrowsDebrisThatFallsAndReturnsToItsPool)
{
    Started();
    // The level seeds its random numbers from the clock, and the pieces fly off at random: now and
    // then (1 run in 40) one comes to rest on another, above the road. The test throws them the
    // same way every run.
    Platform::SeedRand(1);
    world.Run(0.5f);
    const Vec3 at(kStartX + 200.0f, kRoadY - 2.0f, 0.0f);
    const Vec3 up(0.0f, 0.0f, 1.0f);
    world.weapons->CreateShot("rocket_exp2", &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    std::vector<CPDebris*> pieces;
    for (const auto& shot : world.weapons->GetLiveShots())
        if (auto* piece = dynamic_cast<CPDebris*>(shot.Get()))
            pieces.push_back(piece);
    ASSERT_EQ(pieces.size(), 3u) << "the explosion's three debris1";
    for (CPDebris* piece : pieces) {
        auto* data = dynamic_cast<CPPhysicData*>(piece->GetPhysicData().Get());
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->IsParticle());
        ASSERT_NE(data->GetRigidBody(), nullptr);
        EXPECT_EQ(data->GetRigidBody()->GetUserData(), 3u);
    }

    // Thrown every way (some into the road, off which they bounce), they come to rest on the road.
    std::vector<Vec3> start;
    for (CPDebris* piece : pieces)
        start.push_back(piece->GetPosition());
    std::vector<float> farthest(pieces.size(), 0.0f);
    for (int frame = 0; frame < 120; ++frame) {
        world.Frame();
        for (size_t i = 0; i < pieces.size(); ++i)
            farthest[i] = std::max(farthest[i], Vec3Length(pieces[i]->GetPosition() - start[i]));
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_GT(farthest[i], 0.5f) << "piece " << i << " was not thrown";
        EXPECT_LT(pieces[i]->GetPosition().z, 0.6f) << "piece " << i << " did not come down";
        EXPECT_GT(pieces[i]->GetPosition().z, -0.5f) << "piece " << i << " fell through the road";
    }

    world.Run(1.0f);  // past their lifetime
    for (const auto& shot : world.weapons->GetLiveShots())
        EXPECT_EQ(dynamic_cast<CPDebris*>(shot.Get()), nullptr) << "a piece outlived its lifetime";
    const auto& pool = world.weapons->GetPrototypeList("debris1");
    ASSERT_EQ(pool.size(), 4u) << "the prototype and the three finished pieces";
    for (CPDebris* piece : pieces) {
        EXPECT_NE(std::find_if(pool.begin() + 1, pool.end(), [&](const auto& shot) { return shot.Get() == piece; }), pool.end());
        EXPECT_EQ(dynamic_cast<CPPhysicData*>(piece->GetPhysicData().Get())->GetRigidBody(), nullptr);
    }
}

// The player drives the north straight through the tunnel: the wheels' rays never ride on the
// tunnel's body, so the car stays on the road under the roof and comes out at the far end.
TEST_F(SampleLevelTest, TheTunnelIsNotHitByTheWheels)
{
    CPLevel& level = Started();
    CPGameObject* player = level.GetPlayer();
    ASSERT_NE(g_pTunnelBodies[0], nullptr);
    const CPCar* car = dynamic_cast<CPCar*>(player->GetCar().Get());
    ASSERT_NE(car, nullptr);
    world.Run(1.0f);
    // Dropped onto the roof, the car's wheels do not stand on it: it sinks onto its body.
    player->SetPositionRecursive(Vec3(kStartX + 90.0f, kRoadY, 8.0f));
    player->UpdateMatrices();
    for (int frame = 0; frame < 60; ++frame) {
        world.Frame();
        for (int i = 0; i < 4; ++i) {
            const CPCar::SPWheel& wheel = car->GetWheel(i);
            if (wheel.touching) {
                EXPECT_LT(wheel.contact.z, 1.0f) << "wheel " << i << " rides on the tunnel";
            }
        }
    }
}

// The tunnel's walls are boxes off its body's centre line, along the banks: a car thrown sideways
// at a wall from under the roof stays inside. (Beside the tunnel is beyond the banks, off the
// track: a car there is put back on the road.)
TEST_F(SampleLevelTest, TheTunnelsWallsHoldACar)
{
    CPLevel& level = Started();
    auto* player = dynamic_cast<CPPlayer*>(level.GetPlayer());
    ASSERT_NE(player, nullptr);
    auto* data = dynamic_cast<CPPhysicData*>(player->GetPhysicData().Get());
    ASSERT_NE(data, nullptr);
    world.Run(1.0f);
    const float ground = player->GetPosition().z;
    for (const float speed : {15.0f, -15.0f, 30.0f, -30.0f}) {
        player->SetPositionRecursive(Vec3(kStartX + 90.0f, kRoadY, ground));
        player->SetRotationRecursive(QuatIdentity());
        player->UpdateMatrices();
        data->GetRigidBody()->SetVelocity(Vec3(0.0f, speed, 0.0f));
        data->GetRigidBody()->SetAngularMomentum(Vec3());
        world.Run(1.5f);
        EXPECT_LT(std::fabs(player->GetPosition().y - kRoadY), kCorridor) << "thrown at " << speed;
        EXPECT_LE(player->GetRespawnBlinkTimer(), 0.0f) << "held by the wall, not put back";
    }
}

// The game's round trip, ten times: the level is made, started, run for 100 frames, stopped and
// deleted by the script functions. What is alive after the last round (objects, heap bytes in use)
// is what was alive after the second: eight rounds more show a round's leak. Resident memory says the same only without the address
// checker: its allocator keeps freed memory cached, so there the heap in use is the measure.
TEST_F(SampleLevelTest, TenRoundsLeaveNothingBehind)
{
    size_t objectsAfterSecond = 0;
    size_t heapAfterSecond = 0;
    long residentAfterSecond = 0;
    for (int round = 1; round <= 10; ++round) {
        Lua("InitLevel('level1') StartLevel()");
        ASSERT_NE(CPLevel::GetInstance(), nullptr);
        world.Run(100.0f / 60.0f);
        Lua("StopLevel() DeleteLevel()");
        ASSERT_EQ(CPLevel::GetInstance(), nullptr);
        world.Frame();
        IPMMObject::FlushDeleteList();
        // The recording device keeps every call it was given: that log is the test's, not the game's.
        world.recorder->ClearRecords();
        if (round == 2) {
            objectsAfterSecond = IPMMObject::GetLiveCount();
            heapAfterSecond = HeapBytesInUse();
            residentAfterSecond = ResidentKilobytes();
        }
    }
    EXPECT_EQ(IPMMObject::GetLiveCount(), objectsAfterSecond);
    EXPECT_LT(HeapBytesInUse(), heapAfterSecond + heapAfterSecond / 20);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(ResidentKilobytes(), residentAfterSecond * 105 / 100);
#else
    (void)residentAfterSecond;
#endif
    EXPECT_EQ(g_pTunnelBodies[0], nullptr);
    EXPECT_EQ(world.physics->GetSimulator(), nullptr);
}

// An InitLevel that cannot load its level changes nothing and says why; without a level the other
// level functions do nothing.
TEST_F(SampleLevelTest, FailedInitLevelKeepsTheRunningLevel)
{
    Lua("StartLevel() StopLevel() DeleteLevel()");
    EXPECT_EQ(CPLevel::GetInstance(), nullptr);

    CPLevel& level = Started();
    world.Run(0.5f);
    const std::string file = world.folder.Read("Data/Levels/level1.lvl");
    world.folder.Write("Data/Levels/cut.lvl", file.substr(0, file.size() / 2));
    struct Case {
        const char* call;
        const char* said;
    } cases[] = {
        {"InitLevel('nolevel')", "nolevel.lvl: missing"},
        {"InitLevel('cut')", "cut.lvl"},
        {R"(InitLevel('..\\Levels\\level1'))", "leaves the levels folder"},
        {"InitLevel('C:level1')", "leaves the levels folder"},
        {"InitLevel()", "leaves the levels folder"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        Lua(c.call);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("InitLevel: "), std::string::npos) << c.call << ": " << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << c.call << ": " << said;
        EXPECT_EQ(CPLevel::GetInstance(), &level) << c.call;
        EXPECT_TRUE(world.kernel->IsRunning(level.GetUpdater())) << c.call;
    }
    world.Run(0.5f);
    EXPECT_NE(level.GetPlayer(), nullptr);
}

// InitLevel over a running level stops and deletes it first; a stopped level does not start again.
TEST_F(SampleLevelTest, InitLevelReplacesTheRunningLevel)
{
    Started();
    world.Run(0.5f);
    Lua("InitLevel('level1')");
    CPLevel* second = CPLevel::GetInstance();
    ASSERT_NE(second, nullptr);
    Lua("StartLevel()");
    world.Run(0.5f);
    EXPECT_TRUE(world.kernel->IsRunning(second->GetUpdater()));
    Lua("StopLevel()");
    testing::internal::CaptureStderr();
    Lua("StartLevel()");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("StartLevel: "), std::string::npos);
    EXPECT_EQ(second->GetUpdater(), nullptr);
}

// The game services own the current level, its lens flare and the menus' camera: replacing the
// level, deleting it (twice) and shutting the engine down with or without one free each of them
// once, and nothing the renderer draws points at what was freed. A replaced level's memory is
// reused at once in the optimised build, so a stale pointer there would reach the new level.
TEST(LevelOwner, ReplaceDeleteAndShutdownFreeEachThingOnce)
{
    const struct {
        const char* name;
        std::vector<std::string> steps;  // each run, then a second of frames
        bool levelAtShutdown;
    } cases[] = {
        {"no level", {"SetDefaultCamera()"}, false},
        {"running level with its flare", {"SetDefaultCamera() InitLevel('level1') StartLevel() SetLensFlare(1, 2, 3)"}, true},
        {"loaded twice",
         {"InitLevel('level1') StartLevel() SetLensFlare(1, 2, 3)", "SetDefaultCamera() InitLevel('level1') StartLevel()",
          "SetLensFlare(3, 2, 1)"},
         true},
        {"stopped, not deleted", {"InitLevel('level1') StartLevel() SetLensFlare(1, 2, 3) StopLevel()"}, true},
        {"deleted twice", {"InitLevel('level1') StartLevel() SetLensFlare(1, 2, 3)", "StopLevel() DeleteLevel() DeleteLevel()"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = std::make_unique<GameWorld>();
        Config::lensflare = 1;
        world->folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        auto script = std::make_unique<CPLuaScript>();
        ASSERT_GE(script->Load("probe"), 0);
        for (const std::string& step : c.steps) {
            ASSERT_EQ(luaL_dostring(script->GetState(), step.c_str()), 0) << step;
            world->Run(1.0f);
            const CPLevel* level = CPLevel::GetInstance();
            const CPBaseCamera* chase = level && level->IsRunning() ? level->PeekCamera()->GetPerspectiveCamera().Get() : nullptr;
            EXPECT_EQ(world->render->GetLayerCamera(16).Get(), chase) << step;
        }
        EXPECT_EQ(CPLevel::GetInstance() != nullptr, c.levelAtShutdown);
        const bool menuCamera = std::any_of(c.steps.begin(), c.steps.end(), [](const std::string& step) {
            return step.find("SetDefaultCamera") != std::string::npos;
        });
        if (menuCamera) {
            EXPECT_EQ(world->render->GetLayerCamera(19).Get(), &world->gameServices->DefaultCamera());
        }
        script.reset();
        world.reset();
        EXPECT_EQ(CPLevel::GetInstance(), nullptr);
        EXPECT_EQ(CPGameServices::GetInstance(), nullptr);
    }
}

// What a script draws between frames (the race's pick-ups) waits in the renderer's frame block for
// the next draw; a level deleted before that draw takes its objects with it, so the block must let
// go of them too (the renderer's teardown released freed objects, now and then, in the optimised
// build).
TEST(LevelOwner, ALevelDeletedBeforeTheDrawLeavesTheRendererNothingOfIt)
{
    GameWorld world;
    world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
    CPLuaScript script;
    ASSERT_GE(script.Load("probe"), 0);
    ASSERT_EQ(luaL_dostring(script.GetState(), "InitLevel('level1') StartLevel()"), 0);
    world.Run(0.5f);
    CPLevel* level = CPLevel::GetInstance();
    ASSERT_NE(level, nullptr);
    CPRenderBlock& block = *world.render->GetRenderBlock();
    block.AddGameObject(CPSmartPointer<CPGameObject>(level->GetPlayer()));
    ASSERT_FALSE(block.GetFrameBuckets().empty()) << "the car waits for the draw";
    ASSERT_EQ(luaL_dostring(script.GetState(), "StopLevel() DeleteLevel()"), 0);
    EXPECT_TRUE(block.GetFrameBuckets().empty());
}

} // namespace

// Race 1 as the campaign starts it: the mission's rival (the "grid" source's uaz) stands in the lane
// beside the player's car, a little ahead; the race holds the cars for its five-second countdown,
// then lets them go. The rival drives off along +x and the player's car, its throttle not yet
// touched, stays where it stood on the road, at 60 frames a second and on a loaded machine's
// slow frames alike. (The controllers were made at start-up, long before the race; counted as
// stuck while held, the opponent backed out at the start and pushed the player off the road's
// start, 10 units behind it, and off the world.)
TEST_F(SampleLevelTest, OpponentHeldOnTheGridDrivesOffAlongTheRoadWhenLetGo)
{
    for (const float frame : {1.0f / 60.0f, 0.25f}) {
        SCOPED_TRACE(frame);
        world.Run(30.0f, 0.1f);  // the menus before the race
        Lua("InitLevel('level1') LoadMissionInfo('mission1.txt') StartLevel() LockPlayers(true)");
        CPLevel* level = CPLevel::GetInstance();
        ASSERT_EQ(level->GetAICars().size(), 3u) << "the rival and two trucks";
        CPGameObject* player = level->GetPlayer();
        CPGameObject* opponent = nullptr;
        for (const auto& car : level->GetAICars())
            if (dynamic_cast<CPPlayer*>(car.Get())->GetModelName() == "uaz")
                opponent = car.Get();
        ASSERT_NE(opponent, nullptr);
        world.Frame(2.0f);  // the frame that loaded the level
        const Vec3 start = player->GetPosition();
        const float opponentStart = opponent->GetPosition().x;
        ASSERT_GT(opponentStart, start.x);
        ASSERT_NEAR(opponent->GetPosition().y, kRoadY - 3.5f, 0.5f) << "in the lane on the driver's left";
        for (const double go = g_TotalTime + 5.0; g_TotalTime < go;)
            world.Frame(frame);
        Lua("LockPlayers(false)");
        // Three seconds of driving: a slow frame is given no more than the timer's bound of it.
        const float driven = BoundFrameTime(frame);
        for (float simulated = 0.0f; simulated < 3.0f; simulated += driven) {
            world.Frame(frame);
            ASSERT_GT(player->GetPosition().x, start.x - 1.0f) << "the player's car was pushed back";
            ASSERT_GT(opponent->GetPosition().x, opponentStart - 1.0f) << "the opponent backed out";
        }
        EXPECT_NEAR(player->GetPosition().y, kRoadY, 1.0f);
        EXPECT_GT(player->GetPosition().z, 0.0f);
        EXPECT_GT(opponent->GetPosition().x, opponentStart + 20.0f);
        Lua("StopLevel() DeleteLevel()");
    }
}
