#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Core/PConfigManager.h"
#include "Fixtures/GameWorld.h"
#include "Game/PLevel.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PRenderObject.h"
#include "Script/EngineFunctions.h"

// The sample race display over the real engine: the menu script's activation of the screen starts
// gamemenu.lua (the script its layout names), which then draws the display over a running level.
namespace {

using Platform::GfxCall;
using Platform::GfxRecord;

// True when the draw's vertices hold a vertex at (x, y).
bool DrawsVertexAt(const GfxRecord& draw, float x, float y)
{
    for (size_t at = 0; at + sizeof(SPVertex) <= draw.vertices.size(); at += sizeof(SPVertex)) {
        SPVertex v;
        std::memcpy(&v, draw.vertices.data() + at, sizeof(v));
        if (v.x == x && v.y == y)
            return true;
    }
    return false;
}

TEST(RaceDisplayScript, TheActivatedScreenStartsItsScriptWhichDrawsItOverTheLevel)
{
    GameWorld world;
    world.scripts->AddFunctionTable(g_EngineFunctions);
    world.scripts->AddFunctionTable(g_GameFunctions);
    world.scripts->AddFunctionTable(g_GameFunctions2);
    Config::screenWidth = 1024;  // the sample layouts are for 1024 wide; the world puts it back
    Config::screenHeight = 768;
    CPFontManager fonts;
    fonts.LoadFonts();
    ASSERT_TRUE(world.scripts->LoadScriptList());
    world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
    CPLuaScript probe;
    ASSERT_GE(probe.Load("probe"), 0);
    lua_State* state = probe.GetState();
    ASSERT_EQ(luaL_dostring(state, "InitLevel('level1') StartLevel() SetUpdateTime(true)"), 0);
    // As main.lua does at its start.
    ASSERT_EQ(luaL_dostring(state, "hud = CreateInterface('hud', 0) SilentActivateInterface(hud)"), 0);
    lua_getglobal(state, "hud");
    auto* hud = static_cast<CPInterface*>(static_cast<IPMMObject*>(lua_touserdata(state, -1)));
    lua_pop(state, 1);
    ASSERT_NE(hud, nullptr);
    world.scripts->SendCommandByName("gamemenu", "race_on", "Test race");
    world.Run(0.25f);

    // The label "Time", laid out by the script, is among the frame's draws, after the level's.
    world.recorder->ClearRecords();
    world.Frame();
    const auto* label = static_cast<const CPRenderObject*>(hud->m_texts.at("l_time").object->GetVisual().Get());
    ASSERT_FALSE(label->GetVertices().empty()) << "the script laid the label out";
    const SPVertex corner = label->GetVertices()[0];
    const auto& records = world.recorder->Records();
    size_t firstDraw = records.size();
    size_t labelDraw = records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].call != GfxCall::DrawIndexedPrimitive)
            continue;
        firstDraw = std::min(firstDraw, i);
        if (DrawsVertexAt(records[i], corner.x, corner.y))
            labelDraw = i;
    }
    ASSERT_LT(labelDraw, records.size()) << "the race display was not drawn";
    EXPECT_GT(labelDraw, firstDraw) << "the level's own draws come first";
    luaL_dostring(state, "DeleteLevel()");
    GameApi::FreeScreens();
}

} // namespace
