#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/GameWorld.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Platform/Image.h"
#include "Render/PRenderObject.h"
#include "Script/ScriptArgs.h"

// The sample race display over the real engine: the menu script's activation of the screen starts
// gamemenu.lua (the script its layout names), which then draws the display over a running level.
namespace {

using Platform::GfxCall;
using Platform::GfxRecord;

// The sheet's size, as the layouts give it.
constexpr float kSheetWidth = 256.0f;
constexpr float kSheetHeight = 256.0f;

std::vector<SPVertex> VerticesOf(const GfxRecord& draw)
{
    std::vector<SPVertex> out(draw.vertices.size() / sizeof(SPVertex));
    if (!out.empty())
        std::memcpy(out.data(), draw.vertices.data(), out.size() * sizeof(SPVertex));
    return out;
}

// True when the draw's vertices hold a vertex at (x, y).
bool DrawsVertexAt(const GfxRecord& draw, float x, float y)
{
    for (const SPVertex& v : VerticesOf(draw))
        if (v.x == x && v.y == y)
            return true;
    return false;
}

class RaceDisplayScript : public ::testing::Test {
protected:
    void SetUp() override
    {
        Config::screenWidth = 1024;  // the sample layouts are for 1024 wide; the world puts it back
        Config::screenHeight = 768;
        fonts.LoadFonts();
        world.data->LoadShop();  // as the application does at start-up
        ASSERT_TRUE(world.scripts->LoadScriptList());
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        ASSERT_GE(probe.Load("probe"), 0);
        state = probe.GetState();
    }

    void TearDown() override
    {
        if (state)
            luaL_dostring(state, "DeleteLevel()");
        GameApi::FreeScreens();
    }

    void Lua(const char* code) { ASSERT_EQ(luaL_dostring(state, code), 0) << lua_tostring(state, -1); }

    // The race as Race.Begin starts it, then the display.
    void StartRace()
    {
        ASSERT_NO_FATAL_FAILURE(Lua("InitLevel('level1') StartLevel() SetUpdateTime(true)"));
        ASSERT_NO_FATAL_FAILURE(ShowDisplay());
        world.Run(0.25f);
    }

    // The display as main.lua makes it over the running level, told that the race is on.
    void ShowDisplay()
    {
        ASSERT_NO_FATAL_FAILURE(Lua("hud = CreateInterface('hud', 0) SilentActivateInterface(hud)"));
        lua_getglobal(state, "hud");
        hud = ScriptArgs::ToObject<CPInterface>(state, -1, "screen");
        lua_pop(state, 1);
        ASSERT_NE(hud, nullptr);
        player = dynamic_cast<CPPlayer*>(CPLevel::GetInstance()->GetPlayer());
        ASSERT_NE(player, nullptr);
        world.scripts->SendCommandByName("gamemenu", "race_on", "Test race");
    }

    // The text an element shows, read back from the places of its glyphs in the font's picture
    // (spaces left out).
    std::string TextOf(const std::string& element) const
    {
        const SPFont* font = fonts.GetFont("sans");
        const auto* render = static_cast<const CPRenderObject*>(hud->m_texts.at(element).object->GetVisual().Get());
        std::string text;
        const std::vector<SPVertex>& quads = render->GetVertices();
        for (size_t i = 0; font && i + 3 < quads.size(); i += 4)
            for (int c = '!'; c < 192; ++c)
                if (font->glyphs[c].left == quads[i].u && font->glyphs[c].top == quads[i].v) {
                    text += static_cast<char>(c);
                    break;
                }
        return text;
    }

    void Key(const std::string& action, bool down)
    {
        world.scripts->SendCommandByCategory("action_listener", "key_action", action + (down ? ",1" : ",0"));
    }

    bool Visible(const std::string& name) const
    {
        const CPWindow* element = hud->FindElement(name);
        return element && element->IsVisible();
    }

    // How many of the cells base1, base2, ... are shown; -1 when they are not the first ones.
    int LitCells(const char* base, int cells) const
    {
        int lit = 0;
        for (int i = 1; i <= cells; ++i) {
            if (!Visible(base + std::to_string(i)))
                continue;
            if (lit != i - 1)
                return -1;
            ++lit;
        }
        return lit;
    }

    // The quads of the next frame whose top-left corner takes the sheet's pixel (u, v).
    int QuadsDrawnFrom(float u, float v)
    {
        world.recorder->ClearRecords();
        world.Frame();
        int count = 0;
        for (const GfxRecord& record : world.recorder->Records())
            if (record.call == GfxCall::DrawIndexedPrimitive)
                for (const SPVertex& vertex : VerticesOf(record))
                    count += vertex.u == u / kSheetWidth && vertex.v == v / kSheetHeight;
        return count;
    }

    GameWorld world;
    CPFontManager fonts;
    CPLuaScript probe;
    lua_State* state = nullptr;
    CPInterface* hud = nullptr;
    CPPlayer* player = nullptr;
};

TEST_F(RaceDisplayScript, TheActivatedScreenStartsItsScriptWhichDrawsItOverTheLevel)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());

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
}

// Two guns fitted, the first in use: its icon stands on the first slot's frame and is drawn from
// the gun's part of the picture, the second gun's dimmed icon on the second frame, the empty third
// slot shows its frame; the fitted armour and engine show.
TEST_F(RaceDisplayScript, FittedGunsStandOnTheirSlotsFrames)
{
    ASSERT_NO_FATAL_FAILURE(Lua("SetCarInfo('lgun', 'mgun', '', 'repair', '', '', 'engine1', 'steel', 'shockwave', 2, '') CommitCarSettings()"));
    ASSERT_NO_FATAL_FAILURE(StartRace());
    ASSERT_EQ(player->GetWeaponSlot(), 0);

    const CPWindow* slot1 = hud->FindElement("slot1");
    const CPWindow* slot2 = hud->FindElement("slot2");
    const CPWindow* gun = hud->FindElement("lgun");
    const CPWindow* second = hud->FindElement("mgun_off");
    ASSERT_TRUE(slot1 && slot2 && gun && second);
    EXPECT_TRUE(gun->IsVisible());
    EXPECT_EQ(gun->GetX(), slot1->GetX());
    EXPECT_EQ(gun->GetY(), slot1->GetY());
    EXPECT_TRUE(second->IsVisible());
    EXPECT_EQ(second->GetX(), slot2->GetX());
    EXPECT_EQ(second->GetY(), slot2->GetY());
    EXPECT_FALSE(Visible("lgun_off"));
    EXPECT_FALSE(Visible("mgun"));
    EXPECT_FALSE(Visible("slot1")) << "a filled slot's frame stays hidden";
    EXPECT_TRUE(Visible("slot3"));
    for (const char* shown : {"steel", "engine1", "repair", "noequipment2", "super1", "super2", "nosuper3", "no_mina"})
        EXPECT_TRUE(Visible(shown)) << shown;
    for (const char* hidden : {"krest", "titan", "noequipment1", "super3", "mines"})
        EXPECT_FALSE(Visible(hidden)) << hidden;

    // The frame draws the gun's picture (the sheet's lgun at 0,18) with its corner on the frame's.
    world.recorder->ClearRecords();
    world.Frame();
    bool drawn = false;
    for (const GfxRecord& record : world.recorder->Records())
        if (record.call == GfxCall::DrawIndexedPrimitive)
            for (const SPVertex& v : VerticesOf(record))
                drawn = drawn || (v.x == slot1->GetX() && v.y == slot1->GetY() && v.u == 0.0f && v.v == 18.0f / kSheetHeight);
    EXPECT_TRUE(drawn) << "the gun's icon is among the frame's quads at the first slot";
}

// The ammunition bar lights the active slot's level times 17 cells, half up; the overheat gauge
// the engine's temperature times 12, every frame.
TEST_F(RaceDisplayScript, GaugesFollowTheAmmunitionAndTheEngineTemperature)
{
    ASSERT_NO_FATAL_FAILURE(Lua("SetCarInfo('lgun', '', '', '', '', '', '', '', '', 0, '') CommitCarSettings()"));
    ASSERT_NO_FATAL_FAILURE(StartRace());
    const struct {
        float level;
        int cells;
    } ammunition[] = {{0.5f, 9}, {0.02f, 0}, {1.0f, 17}, {0.3f, 5}};
    for (const auto& c : ammunition) {
        player->SetAmmunition(0, c.level);
        world.scripts->SendCommandByName("gamemenu", "update_game_interface", "");
        world.Frame();
        EXPECT_EQ(LitCells("bullet", 17), c.cells) << "ammunition " << c.level;
        EXPECT_EQ(QuadsDrawnFrom(66.0f, 1.0f), c.cells) << "ammunition " << c.level << ": the round's cells drawn";
    }

    const struct {
        float temperature;
        int cells;
    } heat[] = {{0.5f, 6}, {0.96f, 12}, {0.0f, 0}, {1.5f, 12}, {0.2f, 2}};
    for (const auto& c : heat) {
        player->SetEngineTemperature(c.temperature);
        world.Frame();
        EXPECT_EQ(LitCells("overheat", 12), c.cells) << "temperature " << c.temperature;
        const int drawn = QuadsDrawnFrom(76.0f, 1.0f) + QuadsDrawnFrom(86.0f, 1.0f) + QuadsDrawnFrom(96.0f, 1.0f);
        EXPECT_EQ(drawn, c.cells) << "temperature " << c.temperature << ": its cool, warm and hot cells drawn";
    }
}

// Every item the shop can fit has its icon (a weapon also its dimmed one), and every window of the
// display shows a drawn part of the screens' picture.
TEST_F(RaceDisplayScript, EveryItemTheShopFitsHasItsIconDrawnInThePicture)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    std::vector<std::string> names;
    for (const auto& [name, item] : world.data->m_weapons.order) {
        names.push_back(name);
        names.push_back(name + "_off");
    }
    for (const auto& [name, item] : world.data->m_armour.order)
        names.push_back(name);
    for (const auto& [name, item] : world.data->m_engines.order)
        names.push_back(name);
    for (const auto& [name, item] : world.data->m_equipment.order) {
        names.push_back(name);
        names.push_back(name + "2");
    }
    ASSERT_GT(names.size(), 8u);
    for (const std::string& name : names)
        EXPECT_NE(hud->FindElement(name), nullptr) << "the display has no icon for " << name;

    const std::string bytes = world.folder.Read("Data/Textures/screens.tga");
    Platform::Image sheet;
    ASSERT_GE(Platform::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &sheet), 0);
    ASSERT_EQ(sheet.width, static_cast<int>(kSheetWidth));
    ASSERT_EQ(sheet.height, static_cast<int>(kSheetHeight));
    for (const auto& [name, element] : hud->m_elements) {
        const SPVertex* quad = element->GetVertices();
        const int u0 = static_cast<int>(quad[0].u * kSheetWidth), v0 = static_cast<int>(quad[0].v * kSheetHeight);
        const int u1 = static_cast<int>(quad[2].u * kSheetWidth), v1 = static_cast<int>(quad[2].v * kSheetHeight);
        ASSERT_TRUE(u0 >= 0 && v0 >= 0 && u1 <= sheet.width && v1 <= sheet.height && u0 < u1 && v0 < v1) << name;
        int inked = 0;
        for (int y = v0; y < v1; ++y)
            for (int x = u0; x < u1; ++x)
                inked += sheet.levels[0].bytes[static_cast<size_t>(4 * (y * sheet.width + x) + 3)] != 0;
        EXPECT_GT(inked, 0) << name << " shows a clear part of the picture";
    }
}

} // namespace

// The race script's countdown on the display, over the real race start: while the cars stand
// locked the display shows nothing, then 3, 2 and 1 a second each, then GO! as the cars are let
// go, for a second and a half. The long frame that loaded the level takes nothing off the
// countdown but the tenth of a second of an ordinary frame.
TEST_F(RaceDisplayScript, TheStartCountsDownThreeTwoOneGo)
{
    ASSERT_NO_FATAL_FAILURE(Lua("dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') "
                                "assert(Race.Begin(1))"));
    ASSERT_NO_FATAL_FAILURE(ShowDisplay());

    const char* const figures[] = {"count3", "count2", "count1", "count_go"};
    // The figure shown (or "") each tenth of a second, and whether the cars were let go then.
    std::vector<std::string> shown;
    std::vector<bool> driving;
    world.Frame(3.0f);  // the long frame after the load
    for (int tenth = 0; tenth < 80; ++tenth) {
        ASSERT_NO_FATAL_FAILURE(Lua("Race.Step()"));
        world.Frame(0.1f);
        std::string figure;
        for (const char* name : figures)
            if (Visible(name))
                figure += name;
        shown.push_back(figure);
        driving.push_back(!player->IsLocked());
    }
    const auto first = [&](const std::string& figure) {
        return static_cast<int>(std::find(shown.begin(), shown.end(), figure) - shown.begin());
    };
    const auto count = [&](const std::string& figure) {
        return static_cast<int>(std::count(shown.begin(), shown.end(), figure));
    };
    // A tenth of a second either way: the frame times add up in floating point.
    EXPECT_NEAR(first("count3"), 19, 1) << "3 with three seconds left of five";
    EXPECT_NEAR(first("count2"), 29, 1);
    EXPECT_NEAR(first("count1"), 39, 1);
    EXPECT_NEAR(first("count_go"), 49, 1);
    for (const char* figure : {"count3", "count2", "count1"})
        EXPECT_NEAR(count(figure), 10, 1) << figure;
    EXPECT_NEAR(count("count_go"), 15, 1);
    EXPECT_EQ(count("") + count("count3") + count("count2") + count("count1") + count("count_go"), 80)
        << "one figure at a time";
    const int go = first("count_go");
    ASSERT_LT(go, 80);
    EXPECT_FALSE(driving[static_cast<size_t>(go - 1)]) << "the cars stand until GO!";
    EXPECT_TRUE(driving[static_cast<size_t>(go)]);

    // A figure is drawn large from its part of the screens' picture.
    world.scripts->SendCommandByName("gamemenu", "countdown", "3");
    world.Frame();
    EXPECT_EQ(QuadsDrawnFrom(132.0f, 98.0f), 1) << "count3 stands at 132, 98 of screens.tga";
}

// What the display says of the car in a race started by the race script: while the car stands held
// for the countdown its speed reads 0, even pushed; the mines left to lay count down from the four
// of the fitted mine as the mine key lays them, under the mine's icon, and the crossed-out mine
// shows once none is left; the fitted steel armour adds its 25 to the life.
TEST_F(RaceDisplayScript, TheDisplayShowsTheHeldCarStillTheMinesLeftAndTheArmourInTheLife)
{
    ASSERT_NO_FATAL_FAILURE(Lua("SetCarInfo('mgun', '', '', '', '', '', '', 'steel', '', 0, 'spike') "
                                "dofile('Data/Scripts/campaign.lua') dofile('Data/Scripts/racing.lua') "
                                "assert(Race.Begin(1))"));
    ASSERT_NO_FATAL_FAILURE(ShowDisplay());
    world.Frame(3.0f);
    world.Frame(0.1f);
    EXPECT_EQ(TextOf("life"), "125");
    EXPECT_EQ(TextOf("mines"), "4");
    EXPECT_TRUE(Visible("mines"));
    EXPECT_FALSE(Visible("no_mina"));

    ASSERT_NO_FATAL_FAILURE(Lua("PlayerApplyImpulse(8 * GetPlayerMass(), 0, 0)"));
    world.Frame(0.1f);
    ASSERT_NO_FATAL_FAILURE(Lua("assert(GetPlayerSpeed() > 2)"));
    EXPECT_EQ(TextOf("speed"), "0km/h") << "the held car's speed";

    for (int tenth = 0; tenth < 80 && !Visible("count_go"); ++tenth) {
        ASSERT_NO_FATAL_FAILURE(Lua("Race.Step()"));
        world.Frame(0.1f);
    }
    ASSERT_TRUE(Visible("count_go"));
    Key("accelerate", true);
    for (int mines = 3; mines >= 0; --mines) {
        Key("mine", true);
        Key("mine", false);
        world.Frame(0.1f);
        EXPECT_EQ(TextOf("mines"), std::to_string(mines));
        EXPECT_EQ(Visible("mines"), mines > 0) << mines << " left";
        EXPECT_EQ(Visible("no_mina"), mines == 0) << mines << " left";
    }
    world.Run(1.0f, 0.1f);
    const std::string speed = TextOf("speed");
    EXPECT_NE(speed, "0km/h") << "let go, the car's speed shows";
    EXPECT_EQ(speed.substr(speed.size() - 4), "km/h");
    EXPECT_EQ(TextOf("life"), "125");
}

// The life the display shows follows every hit the car takes, the fitted armour taking the first:
// a car with life left never reads 0, and the hit that wrecks it leaves 000.
TEST_F(RaceDisplayScript, TheLifeShownFollowsEveryHitAndReadsZeroOnTheWreck)
{
    ASSERT_NO_FATAL_FAILURE(StartRace());
    player->FitArmour(25.0f);
    const struct {
        float hit;
        const char* life;
    } hits[] = {{20.0f, "105"}, {40.5f, "064"}, {64.0f, "001"}, {0.5f, "000"}};
    for (const auto& h : hits) {
        world.gameServices->DamageObject(player, player->GetPosition(), Vec3(1.0f, 0.0f, 0.0f), h.hit, nullptr, false);
        world.Frame(0.1f);
        EXPECT_EQ(TextOf("life"), h.life) << "after a hit of " << h.hit;
        EXPECT_EQ(player->IsWrecked(), std::string(h.life) == "000") << "after a hit of " << h.hit;
    }
}

// The machine gun fired until its rounds run out: the display says so, its icon dimmed as an
// unused gun's and "empty" beside the bar, whose cells are all dark. The second gun, stepped to
// with rounds in it, lights and fires, and the word goes; stepped back to, the dry gun says empty
// again. (The car's script sends the update when it steps, as here.)
TEST_F(RaceDisplayScript, AnEmptyGunSaysItIsEmpty)
{
    // The sample car, which carries every gun.
    ASSERT_NO_FATAL_FAILURE(Lua("SetPlayerName('audi_tt') "
                                "SetCarInfo('mgun', 'lgun', '', '', '', '', '', '', '', 0, '') CommitCarSettings()"));
    ASSERT_NO_FATAL_FAILURE(StartRace());
    // The gun of the first slot, mounted as the car's script mounts it.
    player->SetWeaponSlot(0);
    player->SetWeapon();
    ASSERT_EQ(player->GetWeaponName(), "mgun");
    EXPECT_TRUE(Visible("mgun"));
    EXPECT_EQ(TextOf("ammo"), "");
    const auto fire = [this](int slot) {
        const float before = player->GetAmmunition(slot);
        player->SetShot(true);
        for (int frame = 0; frame < 30 && !player->IsOutOfAmmunition(); ++frame) {
            player->UpdateWeapon(CPVector3(player->GetPosition() + Vec3(10.0f, 0.0f, 0.0f)), nullptr);
            world.Frame();
        }
        player->SetShot(false);
        world.Frame();
        return player->GetAmmunition(slot) < before;
    };
    const auto step = [this](bool next) {
        if (next)
            player->SelectNextWeapon();
        else
            player->SelectPrevWeapon();
        world.scripts->SendCommandByName("gamemenu", "update_game_interface", "");
        world.Frame();
    };
    // One and a half of the machine gun's 150 rounds an ammunition unit.
    player->SetAmmunition(0, 1.5f / 150.0f);
    EXPECT_TRUE(fire(0));
    EXPECT_TRUE(player->IsOutOfAmmunition());
    EXPECT_FALSE(Visible("mgun"));
    EXPECT_TRUE(Visible("mgun_off"));
    EXPECT_EQ(TextOf("ammo"), "empty");
    EXPECT_EQ(LitCells("bullet", 17), 0);

    step(true);
    ASSERT_EQ(player->GetWeaponSlot(), 1);
    EXPECT_TRUE(Visible("lgun"));
    EXPECT_TRUE(Visible("mgun_off"));
    EXPECT_EQ(TextOf("ammo"), "");
    EXPECT_TRUE(fire(1)) << "the loaded gun fires";

    step(false);
    ASSERT_EQ(player->GetWeaponSlot(), 0);
    EXPECT_TRUE(Visible("mgun_off"));
    EXPECT_TRUE(Visible("lgun_off"));
    EXPECT_EQ(TextOf("ammo"), "empty");
}

// The gloom pick-up taken: the message line says what the gloom does, which is to blur the view.
TEST_F(RaceDisplayScript, TheGloomsMessageSaysWhatTheGloomDoes)
{
    // A human player's car, whose pick-ups the race's messages tell of.
    ASSERT_NO_FATAL_FAILURE(Lua("SetPlayerName('audi_tt') SetPlayerType(true)"));
    ASSERT_NO_FATAL_FAILURE(StartRace());
    // The race's messages' screen, whose script starts on the next frame.
    ASSERT_NO_FATAL_FAILURE(Lua("SilentActivateInterface(CreateInterface('messages', 0))"));
    world.Frame();
    ASSERT_NO_FATAL_FAILURE(Lua("gloom = LoadRenderObject('pickup_gloom.rdf', 20) AddBonus(gloom, 0)"));
    lua_getglobal(state, "gloom");
    auto* gloom = ScriptArgs::ToObject<CPGameObject>(state, -1, "object");
    lua_pop(state, 1);
    ASSERT_NE(gloom, nullptr);
    // Where the car stands: it takes the pick-up on its next frame.
    const Vec3 shift = player->GetVisualBounds().centre - gloom->GetVisualBounds().centre;
    gloom->SetPositionRecursive(gloom->GetPosition() + shift);
    gloom->UpdateMatrices();
    world.Run(0.25f);
    EXPECT_TRUE(player->IsGloomView());
    EXPECT_TRUE(world.render->GetScreenEffects().motionBlurEnabled) << "the view blurs";
    EXPECT_EQ(TextOf("message"), "Intothegloom:theviewblurs");
}
