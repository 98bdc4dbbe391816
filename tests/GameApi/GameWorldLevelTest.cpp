/*
 * Runs the game's script functions on the sample level "level1" over a real engine world, with the
 * extra weapon and blast from kTestGun. Each test loads the level from Lua through Eval and steps
 * the world with world.Run or world.Frame. It then checks either the strings the script returns or
 * the engine objects read directly. The fixture names the player's car "car" before any level is
 * built. Player() must run after each InitLevel, because it binds that level's player to the Lua
 * global "player" that later calls name. The tests cover the level's life cycle, track queries,
 * cameras and effects, damage, weapon slots, and bad arguments.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "LevelScriptTest.h"
#include "Game/PPlayer.h"
#include "GameApi/GameFunctions.h"
#include "GameApi/GameWorld.h"
#include "Physics/PCar.h"
#include "Render/PPerspectiveCamera.h"
#include "Script/EngineFunctions.h"
#include "Script/ScriptArgs.h"

// The game functions on the sample level over the real engine: a script inits, starts, drives,
// fights, reads and stops "level1", twice.
namespace {

using Results = std::vector<std::string>;

// A player's tracer (200 units a second, 7 damage, sparks where it strikes) and a blast of radius
// 2 (reach 3) and damage factor 3, so a car 1 unit from its centre takes 6.
const char* const kTestGun = "testgun trasser player;200;7;0.5;t.dds;t.fx;103;sparks4;4;none\n"
                             "testboom s_explosion particle.tga;;label;1;2;3;4;4;10;2;3;0.5;1;1,0.5,0.25;"
                             "fire1;2;smoke1;1;spot;none\n";

// Formats an engine value the way script results are compared, with %.10g for up to ten
// significant digits: 1.25 gives "1.25" and 60 gives "60", with no trailing zeros.
std::string Num(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.10g", static_cast<double>(value));
    return text;
}

class GameWorldLevelTest : public LevelScriptTest {
protected:
    // The player name is set here, before any test calls InitLevel, so every level the tests build
    // sees it.
    GameWorldLevelTest() : LevelScriptTest(kTestGun)
    {
        world.data->m_playerName = "car";
    }
    // Parses the script's first returned value as a float; at() throws when the script returned
    // nothing, so the test fails instead of reading past the end.
    float Number(const std::string& code) { return std::stof(Eval(code).at(0)); }
    // Pushes the object as a script handle and stores it under a Lua global, so later Eval strings
    // can name it.
    void SetGlobal(const char* name, const IPMMObject* object)
    {
        ScriptArgs::PushObject(script->GetState(), object);
        lua_setglobal(script->GetState(), name);
    }

    // The level's player, named "player" in the script.
    CPPlayer* Player()
    {
        // With no current level, or a level player that is not a CPPlayer, player is null; the
        // global is still set, so a stale "player" from an earlier level is overwritten.
        CPLevel* level = CPLevel::GetInstance();
        auto* player = level ? dynamic_cast<CPPlayer*>(level->GetPlayer()) : nullptr;
        SetGlobal("player", player);
        return player;
    }
};

TEST_F(GameWorldLevelTest, ScriptRunsTheSampleLevelTwice)
{
    // The second pass proves a deleted level can be built again; it relies on the first pass
    // ending with DeleteLevel.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Eval("InitLevel('level1') StartLevel() SetUpdateTime(true)"), Results{});
        CPPlayer* player = Player();
        ASSERT_NE(player, nullptr);
        // One second of simulated time passes before the race is read as started.
        world.Run(1.0f);
        EXPECT_EQ(Eval("return IsRaceStarted()"), Results{"true"});
        const Vec3 start = player->GetPosition();
        EXPECT_EQ(Eval("return GetPlayerPosition()"),
                  (Results{Num(start.x), Num(start.y), Num(start.z)}));
        // The second argument is the drive input and the third the steering, as the bad-argument
        // test confirms through GetDriveInput and GetSteeringInput; full drive with no steering
        // must move the car more than a unit in two seconds.
        EXPECT_EQ(Eval("SetCarParams(player, 1, 0)"), Results{});
        world.Run(2.0f);
        EXPECT_GT(Number("return GetObjectSpeed(player)"), 1.0f);
        EXPECT_GT(Number("return GetPlayerSpeed()"), 1.0f);
        EXPECT_GT(Vec3Length(player->GetPosition() - start), 1.0f);
        EXPECT_EQ(Eval("return GetPlayerDamage()"), Results{"0"});
        // An enemy's tracer (1.5 damage) fired after the moving car from behind, along its heading.
        const Vec3 forward = GameApi::ForwardAxis(*player);
        // The start point lies 15 units behind the car on its own forward axis, so a tracer flying
        // along that axis catches the car from behind.
        const Vec3 from = player->GetPosition() - forward * 15.0f;
        char call[200];
        std::snprintf(call, sizeof(call), "DirectionalExplosion('trasser21', %g, %g, %g, %g, %g, %g)", from.x, from.y,
                      from.z, forward.x, forward.y, forward.z);
        EXPECT_EQ(Eval(call), Results{});
        world.Run(0.25f);
        EXPECT_EQ(Eval("return GetPlayerDamage()"), Results{"1.5"});
        // The direction is a unit vector to within 1e-4.
        EXPECT_NEAR(Number("local x, y, z = GetPlayerDirection() return math.sqrt(x*x + y*y + z*z)"), 1.0f, 1e-4f);
        EXPECT_GT(Number("local t = GetTime2() return t"), 0.0f);
        // StopLevel ends the race but keeps the level, so IsRaceStarted still answers "false";
        // after DeleteLevel it returns nothing and the instance is null, which the next pass
        // needs.
        EXPECT_EQ(Eval("StopLevel() return IsRaceStarted()"), Results{"false"});
        EXPECT_EQ(Eval("DeleteLevel() return IsRaceStarted()"), Results{});
        EXPECT_EQ(CPLevel::GetInstance(), nullptr);
    }
}

TEST_F(GameWorldLevelTest, SplineQueriesReadTheLevelsTrack)
{
    ASSERT_EQ(Eval("InitLevel('level1') StartLevel()"), Results{});
    Player();
    // The first point of the sample track file.
    EXPECT_EQ(Eval("return GetSplineLinePoint(1)"), (Results{"-1430", "40", "0"}));
    // The index is 1-based, and an index below the first, such as -3, reads the first point.
    EXPECT_EQ(Eval("return GetSplineLinePoint(-3)"), (Results{"-1430", "40", "0"}));
    const Results second = Eval("return GetSplineLinePoint(2)");
    EXPECT_NE(second, (Results{"-1430", "40", "0"}));
    // A point one unit off the first spline point gives four values; the centre's third value is
    // 0.5, not the spline point's 0, and the fourth value is not checked.
    const Results near = Eval("return GetClosestLineCenter(-1431, 41, 0, 0)");
    ASSERT_EQ(near.size(), 4u);
    EXPECT_EQ(Results(near.begin(), near.begin() + 3), (Results{"-1430", "40", "0.5"}));
    // One line on (k = -1) from the first line is the second.
    const Results next = Eval("return GetClosestLineCenter(-1431, 41, 0, -1)");
    ASSERT_EQ(next.size(), 4u);
    // Only the x and y of the centre one line on are compared with the second spline point.
    EXPECT_EQ(Results(next.begin(), next.begin() + 2), Results(second.begin(), second.begin() + 2));
    // A point far off the track returns no values at all.
    EXPECT_EQ(Eval("return GetClosestLineCenter(5000, 5000, 0, 0)"), Results{});
    // The second returned value is an angle in radians within [0, 2π).
    const float angle = Number("local heading, a = GetPlayerSplineAngle(true) return a");
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 6.2831855f);
}

TEST_F(GameWorldLevelTest, CamerasViewsAndEffects)
{
    ASSERT_EQ(Eval("InitLevel('level1') StartLevel()"), Results{});
    Player();
    world.Run(0.5f);
    // Three calls give 1, 2, then 0, so the camera index cycles through three cameras and wraps
    // after the last.
    EXPECT_EQ(Eval("return ChangeGameCamera(), ChangeGameCamera(), ChangeGameCamera()"), (Results{"1", "2", "0"}));
    EXPECT_EQ(Eval("SetCameraPlayer(true) return GetCameraPlayer()"), Results{"1"});
    EXPECT_EQ(Eval("SetCameraZAngle(1.25) return GetCameraZAngle()"), Results{"1.25"});
    const SPCameraPresets& presets = CPLevel::GetInstance()->Chase().GetPresets();
    // The two field-of-view getters report the chase camera's main and second presets.
    EXPECT_EQ(Eval("return GetFov1(), GetFov2()"), (Results{Num(presets.main.fov), Num(presets.second.fov)}));
    // Of the six positions returned, the last three are the point SetCameraPos set.
    const Results positions = Eval("SetCameraPos(1, 2, 3) return GetCameraPositions()");
    ASSERT_EQ(positions.size(), 6u);
    EXPECT_EQ(Results(positions.begin() + 3, positions.end()), (Results{"1", "2", "3"}));
    EXPECT_EQ(Eval("SetFOV(60)"), Results{});
    const CPLevel* level = CPLevel::GetInstance();
    // SetFOV keeps degrees on the level's camera and radians on its perspective camera: 60 ×
    // 0.017453292 ≈ 1.0472.
    EXPECT_EQ(level->PeekCamera()->m_fov, 60.0f);
    EXPECT_NEAR(level->PeekCamera()->GetPerspectiveCamera()->m_fov, 60.0f * 0.017453292f, 1e-6f);
    // A non-zero motion blur turns the screen effect on, and zero turns it off again.
    EXPECT_EQ(Eval("SetMotionBlur(0.5)"), Results{});
    EXPECT_TRUE(world.render->GetScreenEffects().motionBlurEnabled);
    EXPECT_EQ(Eval("SetMotionBlur(0)"), Results{});
    EXPECT_FALSE(world.render->GetScreenEffects().motionBlurEnabled);
    EXPECT_EQ(Eval("return CheckVisible(player)"), Results{"true"});
    EXPECT_EQ(Eval("SetLensFlare(1, 2, 3)"), Results{});
    // The frame after SetLensFlare must run without error; nothing more about the flare is read.
    world.Run(0.1f);
}

// A script's shot aimed at an AI car, an explosion beside it and a blast at a point of its own frame
// each raise the damage the scripts read; once the level stops, shots are refused.
TEST_F(GameWorldLevelTest, ShotsAndExplosionsDamageAnAICar)
{
    ASSERT_EQ(Eval("InitLevel('level1') StartLevel()"), Results{});
    CPPlayer* player = Player();
    CPLevel& level = *CPLevel::GetInstance();
    // The AI car starts 20 units along y and 0.5 up from the player, with the player's rotation.
    CPGameObject* car = world.AddAICar(level, "car", player->GetPosition() + Vec3(0.0f, 20.0f, 0.5f),
                                       player->GetRotation(), 0);
    SetGlobal("ai", car);
    world.Run(1.0f);
    EXPECT_EQ(Eval("return GetAICount()"), Results{"1"});
    // A fresh AI car reads as 0 damage and 100 life.
    EXPECT_EQ(Eval("return GetAIDamage('kamaz')"), (Results{"0", "100"})) << "its damage and its life";

    char call[200];
    Vec3 target = car->GetPosition();
    // The tracer starts 30 units before the car on -x and flies along +x; at 200 units a second it
    // arrives in about 0.15 s, inside the half second run. Its 7 damage gives 7 and 93 life.
    std::snprintf(call, sizeof(call), "DirectionalExplosion('testgun', %g, %g, %g, 1, 0, 0)", target.x - 30.0f,
                  target.y, target.z);
    EXPECT_EQ(Eval(call), Results{});
    world.Run(0.5f);
    EXPECT_EQ(Eval("return GetAIDamage('kamaz')"), (Results{"7", "93"}));

    target = car->GetPosition();
    // The blast centre is 1 unit from the car, where the test blast does 6, so the damage must
    // land between 7 and 13.
    std::snprintf(call, sizeof(call), "Explosion('testboom', %g, %g, %g)", target.x + 1.0f, target.y, target.z);
    EXPECT_EQ(Eval(call), Results{});
    world.Frame();
    const float afterExplosion = Number("return GetAIDamage('kamaz')");
    EXPECT_GT(afterExplosion, 7.0f);
    EXPECT_LE(afterExplosion, 7.0f + 6.0f + 1e-3f);

    // Shot aims at a point in the AI car's own frame; with offset 0, 0, 0 that is the car itself,
    // so its damage must rise again.
    EXPECT_EQ(Eval("Shot('testboom', ai, 0, 0, 0)"), Results{});
    world.Frame();
    EXPECT_GT(Number("return GetAIDamage('kamaz')"), afterExplosion);

    world.Run(0.5f);
    EXPECT_EQ(Eval("StopLevel() Shot('testgun', ai, 0, 0, 0)"), Results{});
    // After StopLevel the shot is refused, so no live shot exists.
    EXPECT_TRUE(world.weapons->GetLiveShots().empty());
}
// The player's weapon slots from a script: the next and previous filled slot, the model mounted
// for it, and the trigger that fires it through the aim.
TEST_F(GameWorldLevelTest, ScriptPicksAndFiresThePlayersWeapon)
{
    // Slots 0 and 2 are filled and slot 1 is left empty. From slot 0, next skips the empty slot to
    // reach 2, next again wraps to 0, and previous wraps back to 2.
    world.data->LoadShop();
    world.data->m_committedSetup.weapon1 = "lgun";
    world.data->m_committedSetup.weapon3 = "mgun";
    ASSERT_EQ(Eval("InitLevel('level1') StartLevel()"), Results{});
    CPPlayer* player = Player();
    world.Run(0.5f);
    player->SetWeaponSlot(0);
    const struct {
        const char* call;
        int32_t slot;
        const char* weapon;
    } steps[] = {
        {"SetNextWeapon(player)", 2, "mgun"},
        {"SetNextWeapon(player)", 0, "lgun"},
        {"SetPrevWeapon(player)", 2, "mgun"},
    };
    for (const auto& step : steps) {
        EXPECT_EQ(Eval(step.call), Results{});
        EXPECT_EQ(player->GetWeaponSlot(), step.slot) << step.call;
        EXPECT_EQ(player->GetWeaponName(), step.weapon) << step.call;
    }
    // The mounted model is the player's child object named after the weapon in the current slot.
    EXPECT_EQ(player->GetWeaponModel(), player->FindObject("mgun").Get());

    // Aimed ahead of the car, the held trigger fires and spends ammunition; released, it stops.
    const Vec3 ahead = player->GetPosition() + GameApi::ForwardAxis(*player) * 30.0f;
    char aim[160];
    std::snprintf(aim, sizeof(aim), "SetWeaponPos(%g, %g, %g, nil)", ahead.x, ahead.y, ahead.z);
    // The aim is set again before every frame while the trigger is held. After 30 frames, slot 2's
    // ammunition must be below its full value of 1 and shots must be live.
    EXPECT_EQ(Eval("SetShot(player, true)"), Results{});
    EXPECT_TRUE(player->GetTrigger());
    for (int frame = 0; frame < 30; ++frame) {
        Eval(aim);
        world.Frame();
    }
    EXPECT_LT(player->GetAmmunition(2), 1.0f);
    EXPECT_FALSE(world.weapons->GetLiveShots().empty());
    EXPECT_EQ(Eval("SetShot(player, false)"), Results{});
    const float left = player->GetAmmunition(2);
    for (int frame = 0; frame < 10; ++frame) {
        Eval(aim);
        world.Frame();
    }
    // Once the trigger is released, ten more frames spend no ammunition.
    EXPECT_EQ(player->GetAmmunition(2), left);
}

// Scripts on a running level get the documented result, never a crash: handles of a deleted
// level's vehicles give "nothing" and a line, numbers saturate, required strings are enforced.
TEST_F(GameWorldLevelTest, BadArgumentsOnARunningLevel)
{
    ASSERT_EQ(Eval("InitLevel('level1') StartLevel()"), Results{});
    CPPlayer* first = Player();
    CPGameObject* car = world.AddAICar(*CPLevel::GetInstance(), "car", first->GetPosition() + Vec3(0.0f, 20.0f, 0.5f),
                                       first->GetRotation(), 0);
    SetGlobal("stale", car);
    // oldPlayer keeps the first level's player handle, and stale keeps its AI car. After
    // DeleteLevel, neither names anything live in the rebuilt level.
    EXPECT_EQ(Eval("oldPlayer = player DeleteLevel() InitLevel('level1') StartLevel()"), Results{});
    Player();
    world.Run(0.5f);
    const struct {
        const char* call;
        Results expected;
        bool line;  // a line on stderr for a handle that names nothing live
    } cases[] = {
        {"return GetPlayerSpeedAI(stale)", {"0"}, true},
        {"return GetHelthBarCoord(oldPlayer)", {"-100", "-100", "0"}, true},
        {"return GetObjectSpeed(oldPlayer)", {"0"}, true},
        {"return GetPosition(stale)", {"0", "0", "0"}, true},
        {"SetCarParams(oldPlayer, 1, 0) Spawn(stale) SetShot(oldPlayer, true)", {}, true},
        {"return IsInGloom(stale), CheckVisible(stale)", {"false", "false"}, true},
        {"SetCameraZAngle(0/0) return GetCameraZAngle()", {"0"}, false},
        {"SetCameraZAngle(-1e300) return GetCameraZAngle()", {"-3.402823466e+38"}, false},
        {"SetCarParams(player, 1e300, 0/0) return GetObjectSpeed(madeUp)", {"0"}, true},
        {"return #{GetSplineLinePoint(1e300)}, #{GetClosestLineCenter(-101, 41, 0, -1e300)}", {"3", "4"}, false},
        {"return GetNearestSelvanePlayer(0/0, 1e300, -1e300) == nil", {"true"}, false},
    };
    ScriptArgs::PushHandle(script->GetState(), -0x5eed);  // ids are never negative
    lua_setglobal(script->GetState(), "madeUp");
    // Standard error is captured separately for each case, so each "is not a live" line is matched
    // to the call that caused it.
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Eval(c.call), c.expected) << c.call;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("is not a live") != std::string::npos, c.line) << c.call << ": " << said;
    }
    CPPlayer* player = Player();
    EXPECT_EQ(player->GetDriveInput(), 3.402823466e+38f);
    EXPECT_EQ(player->GetSteeringInput(), 0.0f);
    world.Run(0.5f);
    EXPECT_NE(CPLevel::GetInstance(), nullptr);

    lua_State* state = script->GetState();
    // These calls raise Lua errors for a missing string argument instead of writing a line.
    // luaL_dostring returns non-zero and leaves the message on the stack, which is popped to keep
    // the stack balanced.
    for (const char* call : {"FindObject(player)", "SetCurrentWeapon(player)", "Shot(nil, player, 0, 0, 0)"}) {
        EXPECT_NE(luaL_dostring(state, call), 0) << call;
        const std::string error = lua_tostring(state, -1);
        lua_pop(state, 1);
        EXPECT_NE(error.find("string expected, got"), std::string::npos) << call << ": " << error;
    }
}
} // namespace
