#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "Game/PPlayer.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Game/PCamera.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderObject.h"
#include "Script/PLuaScript.h"
#include "Script/ScriptArgs.h"

// The race's screen functions over the sample level as the game's scripts run it: the heads-up
// display follows the race clock and the player's car, and the pick into the scene goes through
// the level camera.
namespace {

const char* const kHud = "hud\nhud.tga,64,64\nlight,off,0,0,1,1,1,1\n"
                         "window\nslot1 100,50,8,8,0,0,8,8\nwindow\nslot2 200,50,8,8,0,0,8,8\n"
                         "window\nslot3 300,50,8,8,0,0,8,8\nwindow\nkrest 0,0,8,8,0,0,8,8\n"
                         "text\ntime f,10,10,none\ntext\nscore f,10,30,none\ntext\nlife f,10,50,none\n";

class RaceDisplayTest : public ::testing::Test {
protected:
    RaceDisplayTest()
    {
        world.data->m_playerName = "car";
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        world.folder.Write("Data/Interface/hud800.int", kHud);
        // Every character advances by its own code, so a text's quads spell it.
        auto font = std::make_unique<SPFont>();
        font->cellHeight = 10.0f;
        for (int c = 0; c < 256; ++c)
            font->advance[c] = static_cast<float>(c);
        fonts.AddFont("f", std::move(font));
        script = std::make_unique<CPLuaScript>();
        EXPECT_GE(script->Load("probe"), 0);
    }
    ~RaceDisplayTest() override
    {
        Lua("DeleteLevel()");
        GameApi::FreeScreens();
    }

    std::vector<std::string> Lua(const std::string& code)
    {
        lua_State* state = script->GetState();
        const int base = lua_gettop(state);
        std::vector<std::string> out;
        if (luaL_dostring(state, code.c_str()) != 0) {
            ADD_FAILURE() << lua_tostring(state, -1);
        } else {
            for (int i = base + 1; i <= lua_gettop(state); ++i)
                out.push_back(lua_type(state, i) == LUA_TBOOLEAN ? (lua_toboolean(state, i) ? "true" : "false")
                                                                : lua_isnil(state, i) ? "nil"
                                                                                      : "value");
        }
        lua_settop(state, base);
        return out;
    }
    double Number(const std::string& expression)
    {
        lua_State* state = script->GetState();
        EXPECT_EQ(luaL_dostring(state, ("return " + expression).c_str()), 0);
        const double value = lua_tonumber(state, -1);
        lua_settop(state, 0);
        return value;
    }
    // Starts the sample race and makes the display screen, as the race script does.
    void StartRace(const std::string& extra = "")
    {
        Lua("InitLevel('level1') StartLevel() " + extra + " hud = CreateInterface('hud', 1)");
        lua_State* state = script->GetState();
        lua_getglobal(state, "hud");
        hud = ScriptArgs::ToObject<CPInterface>(state, -1, "screen");
        lua_pop(state, 1);
        ASSERT_NE(hud, nullptr);
    }
    std::string Text(const std::string& element) const
    {
        const auto* render = static_cast<const CPRenderObject*>(hud->m_texts.at(element).object->GetVisual().Get());
        const std::vector<SPVertex>& quads = render->GetVertices();
        std::string text;
        for (size_t i = 0; i + 3 < quads.size(); i += 4)
            text += static_cast<char>(static_cast<int>(quads[i + 1].x - quads[i].x + 0.5f));
        return text;
    }

    GameWorld world;
    CPFontManager fonts;
    std::unique_ptr<CPLuaScript> script;
    CPInterface* hud = nullptr;
};

TEST_F(RaceDisplayTest, TimeAndScoreChangeAsTheRaceRuns)
{
    StartRace("ClearLevelTimers() SetUpdateTime(true)");
    ASSERT_NE(CPLevel::GetInstance(), nullptr);
    auto* player = dynamic_cast<CPPlayer*>(CPLevel::GetInstance()->GetPlayer());
    ASSERT_NE(player, nullptr);

    std::vector<std::string> times;
    for (int second = 0; second < 3; ++second) {
        Lua("UpdateTime(hud) UpdateScore(hud, " + std::to_string(second * 150) + ")");
        times.push_back(Text("time"));
        EXPECT_EQ(Text("score"), std::string("00") + (second == 0 ? "000" : second == 1 ? "150" : "300"));
        world.Run(1.1f);
    }
    EXPECT_EQ(times, (std::vector<std::string>{"00:00", "00:01", "00:02"}));

    player->SetDamage(58.0f);
    Lua("UpdateGameInterface(hud)");
    EXPECT_EQ(Text("life"), "042");
    // The sample car is none of the panel's six models: the AI records alone decide the order.
    EXPECT_EQ(Number("#SetPlayersPanel()"), 6.0);
}

TEST_F(RaceDisplayTest, PickThroughTheMiddleOfTheViewReachesTheGroundAhead)
{
    StartRace();
    world.Run(0.5f);
    const CPLevel* level = CPLevel::GetInstance();
    ASSERT_NE(level, nullptr);
    Lua("hit, object, gx, gy, zero = CrossInterfaceRay(0.5, 0.5)");
    EXPECT_EQ(Number("zero"), 0.0);
    // The chase camera looks down at the car: the ray through the middle of the view, from the eye
    // towards what the camera looks at, meets the ground plane where the function says.
    const CPSmartPointer<CPPerspectiveCamera> camera = level->PeekCamera()->GetPerspectiveCamera();
    ASSERT_TRUE(camera.IsValid());
    const Vec3 eye = camera->m_eye;
    const Vec3 look = Vec3Normalize(camera->m_target - eye);
    ASSERT_LT(look.z, 0.0f);
    EXPECT_NEAR(Number("gx"), eye.x - look.x * eye.z / look.z, 0.05);
    EXPECT_NEAR(Number("gy"), eye.y - look.y * eye.z / look.z, 0.05);
    // Whatever the ray meets, the flag and the object agree.
    EXPECT_EQ(Lua("return type(hit) == 'boolean' and hit == (object ~= nil)")[0], "true");
}

} // namespace
