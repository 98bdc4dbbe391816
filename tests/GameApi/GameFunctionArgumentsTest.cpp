#include <set>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "GameApiFixture.h"
#include "Script/ScriptArgs.h"

// Every registered game function called with no level: with no arguments and with arguments of
// every wrong type. None may crash (the sanitizers watch); the only Lua errors are the argument
// errors of the required strings.
namespace {

// The functions whose required string argument raises the argument error, and its position.
const std::set<std::string> kRequiredString = {
    "Shot",         "GetEnemyData", "StopSpecialSound", "PlaySpecialSound3D", "IsSpecialSoundPlaying",
    "PlaySpecialSound", "FindObject", "SetCurrentWeapon", "SetCursor",
};

struct ArgumentSet {
    const char* label;
    const char* arguments;
    // Whether a required string argument is read as a string from these arguments.
    bool stringsRead;
};

const ArgumentSet kArgumentSets[] = {
    {"none", "", false},
    {"tables", "{}, {}, {}, {}, {}, {}, {}, {}", false},
    {"booleans", "true, false, true, false, true, false, true, false", false},
    {"made-up handles", "madeUp, madeUp, madeUp, madeUp, madeUp, madeUp, madeUp, madeUp", false},
    {"functions", "print, print, print, print, print, print, print, print", false},
    {"words", "'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'", true},
    {"NaN", "0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0, 0/0", true},
    {"huge", "1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300", true},
    {"huge negative", "-1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300, -1e300", true},
};

std::vector<std::string> RegisteredNames()
{
    std::set<std::string> names;
    for (const SPScriptFunction* table : {g_GameFunctions, g_GameFunctions2})
        for (; table->name; ++table)
            names.insert(table->name);
    return {names.begin(), names.end()};
}

// Calls each function with each argument set through pcall in a fresh chunk; the state's stack
// is left as found. Stderr is not captured, so a sanitizer's report stays in the test's output.
void CallEverything(lua_State* state, const std::set<std::string>& skipped = {})
{
    ScriptArgs::PushHandle(state, -0x5eed);  // ids are never negative
    lua_setglobal(state, "madeUp");
    for (const std::string& name : RegisteredNames()) {
        if (skipped.count(name))
            continue;
        for (const ArgumentSet& set : kArgumentSets) {
            const std::string code = "return pcall(" + name + (*set.arguments ? ", " : "") + set.arguments + ")";
            const int base = lua_gettop(state);
            ASSERT_EQ(luaL_loadstring(state, code.c_str()), 0) << code;
            const int called = lua_pcall(state, 0, LUA_MULTRET, 0);
            ASSERT_EQ(called, 0) << code;
            const bool ok = lua_toboolean(state, base + 1) != 0;
            const std::string message = ok || !lua_isstring(state, base + 2) ? "" : lua_tostring(state, base + 2);
            lua_settop(state, base);
            const bool errorExpected = kRequiredString.count(name) != 0 && !set.stringsRead;
            if (errorExpected)
                EXPECT_NE(message.find("string expected, got"), std::string::npos) << code << ": " << message;
            else
                EXPECT_TRUE(ok) << code << ": " << message;
        }
    }
}

class GameFunctionArgumentsTest : public ::testing::Test, public GameApiFixture {};

// Only the script host and the game data: no renderer, sound, weapons, physics or screens.
TEST_F(GameFunctionArgumentsTest, BareEngineSurvivesEveryCall)
{
    CallEverything(script->GetState());
}

class GameFunctionArgumentsWorldTest : public ::testing::Test {
protected:
    GameFunctionArgumentsWorldTest()
    {
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        EXPECT_GE(script.Load("probe"), 0);
    }
    ~GameFunctionArgumentsWorldTest() override
    {
        world.gameServices->DeleteLevel();
        GameApi::FreeScreens();
    }

    GameWorld world;
    CPLuaScript script;
};

// The engine as start-up builds it, before any InitLevel.
TEST_F(GameFunctionArgumentsWorldTest, EngineWithoutALevelSurvivesEveryCall)
{
    CallEverything(script.GetState());
    world.Run(0.1f);
}

// The same calls while level1 runs (its life-cycle functions left out, so the level stays), and
// the level keeps running afterwards.
TEST_F(GameFunctionArgumentsWorldTest, RunningLevelSurvivesEveryCall)
{
    lua_State* state = script.GetState();
    ASSERT_EQ(luaL_dostring(state, "InitLevel('level1') StartLevel()"), 0);
    ASSERT_NE(CPLevel::GetInstance(), nullptr);
    world.Run(0.5f);
    CallEverything(state, {"InitLevel", "StartLevel", "StopLevel", "DeleteLevel"});
    world.Run(0.5f);
    ASSERT_NE(CPLevel::GetInstance(), nullptr);
}

} // namespace
