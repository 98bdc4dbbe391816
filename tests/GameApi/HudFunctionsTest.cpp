/*
 * Checks the heads-up display functions against a screen built from a generated layout. SetUp sets
 * the configured screen width to 1024 and registers a font whose advance equals each character's
 * code. It then writes the layout to hud1024.int, creates the screen from a script, and registers
 * three weapon items. TearDown frees the script-made screens and restores the width. The tests
 * drive the display through script calls or GameApi::ShowRaceStatus and ShowRaceClock. They read
 * it back as visible names (Shown, ShownOf, Lit) and as text decoded from quad widths (Text).
 */
#include <memory>

#include "Core/PConfigManager.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/RaceDisplay.h"
#include "GameApiFixture.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Render/PRenderObject.h"
#include "Script/ScriptArgs.h"

namespace {

using Results = std::vector<std::string>;

// Every named element of the heads-up display, each a small window at its own place, and the
// text elements; the three slot frames sit apart so that a moved icon shows where it went.
std::string HudLayout()
{
    // Each window line gives a name and eight numbers. The named icons all start at 500,500, while
    // the bullet and overheat cells start at 0,0.
    std::string layout = "hud\nhud.tga,256,256\nlight,off,0,0,1,1,1,1\n";
    const char* names[] = {"krest", "steel", "steelfibre", "titan", "energy", "engine1", "engine2", "engine3",
                           "analyzer", "repair", "laser", "analyzer2", "repair2", "laser2", "noequipment1",
                           "noequipment2", "lgun", "mgun", "gauss", "lgun_off", "mgun_off", "gauss_off", "contact",
                           "timer", "no_mina", "mines", "nosuper1", "nosuper2", "nosuper3", "super1", "super2",
                           "super3"};
    for (const char* name : names)
        layout += std::string("window\n") + name + " 500,500,8,8,0,0,8,8\n";
    // Seventeen bullet cells and twelve overheat cells, the counts that Lit checks.
    for (int i = 1; i <= 17; ++i)
        layout += "window\nbullet" + std::to_string(i) + " 0,0,8,8,0,0,8,8\n";
    for (int i = 1; i <= 12; ++i)
        layout += "window\noverheat" + std::to_string(i) + " 0,0,8,8,0,0,8,8\n";
    // Slot k's first number is 100·k (100, 200, 300), so each slot frame sits at a different
    // place.
    for (int k = 1; k <= 3; ++k)
        layout += "window\nslot" + std::to_string(k) + " " + std::to_string(100 * k) + ",50,8,8,0,0,8,8\n";
    // Text elements use font "f", the one SetUp registers.
    for (const char* text : {"life", "mines", "time", "kills", "score"})
        layout += std::string("text\n") + text + " f,10,10,none\n";
    return layout + "window\ncursor 0,0,16,16,0,0,16,16\n";
}

// The heads-up display is a screen the scripts create; the test reads the screen back. The font
// gives every character an advance equal to its code, so a text's quads spell the text.
class HudFunctionsTest : public ::testing::Test, public GameApiFixture {
protected:
    void SetUp() override
    {
        // Config::screenWidth is global, so its old value is kept for TearDown to restore.
        m_savedWidth = Config::screenWidth;
        Config::screenWidth = 1024;
        auto font = std::make_unique<SPFont>();
        font->cellHeight = 10.0f;
        // Each character is as wide as its code, so '0' is 48 units wide, and Text can recover
        // every character from its quad's width.
        for (int c = 0; c < 256; ++c)
            font->advance[c] = static_cast<float>(c);
        fonts.AddFont("f", std::move(font));
        folder.Write("Data/Interface/hud1024.int", HudLayout());
        Eval("hud = CreateInterface('hud', 1)");
        lua_getglobal(script->GetState(), "hud");
        // ToObject gives null when the global is not a screen, which the assertion turns into a
        // failure before any test runs.
        screen = ScriptArgs::ToObject<CPInterface>(script->GetState(), -1, "screen");
        lua_pop(script->GetState(), 1);
        ASSERT_NE(screen, nullptr);
        data.m_weapons.items["lgun"] = SPWeaponItem{};
        data.m_weapons.items["mgun"] = SPWeaponItem{};
        data.m_weapons.items["gauss"] = SPWeaponItem{};
    }
    void TearDown() override
    {
        // Frees the screens the script created, so each test creates its own.
        GameApi::FreeScreens();
        Config::screenWidth = m_savedWidth;
    }

    std::string Text(const std::string& element) const
    {
        const auto* render =
            static_cast<const CPRenderObject*>(screen->m_texts.at(element).object->GetVisual().Get());
        std::string text;
        const std::vector<SPVertex>& quads = render->GetVertices();
        // Each character is four vertices, and the first two x values span its advance. Adding 0.5
        // rounds the width, so a width of 48 yields '0'.
        for (size_t i = 0; i + 3 < quads.size(); i += 4)
            text += static_cast<char>(static_cast<int>(quads[i + 1].x - quads[i].x + 0.5f));
        return text;
    }
    // FindElement's result is used without a null check, so every name passed must exist in the
    // layout.
    bool Shown(const std::string& name) const { return screen->FindElement(name)->IsVisible(); }
    // The visible elements among names, joined by spaces.
    std::string ShownOf(std::initializer_list<const char*> names) const
    {
        std::string out;
        for (const char* name : names)
            if (Shown(name))
                out += (out.empty() ? "" : " ") + std::string(name);
        return out;
    }
    // Counts the visible elements base1 to baseN.
    int Lit(const char* base, int cells) const
    {
        int lit = 0;
        for (int i = 1; i <= cells; ++i)
            lit += Shown(base + std::to_string(i)) ? 1 : 0;
        return lit;
    }

    CPFontManager fonts;
    // Holds the level of the tests that make one.
    CPGameServices services;
    CPInterface* screen = nullptr;

private:
    int32_t m_savedWidth = 0;
};

TEST_F(HudFunctionsTest, FittedEquipmentIsShown)
{
    const struct {
        const char* armour;
        const char* engine;
        const char* equipment1;
        const char* equipment2;
        const char* shown;
    } cases[] = {
        {"", "", "", "", "krest noequipment1 noequipment2"},
        {"titan", "engine2", "repair", "laser", "titan engine2 repair laser2"},
        {"steel", "energy", "", "analyzer", "steel energy analyzer2 noequipment1"},
    };
    for (const auto& c : cases) {
        data.m_committedSetup.armour = c.armour;
        data.m_committedSetup.engine = c.engine;
        data.m_committedSetup.equipment1 = c.equipment1;
        data.m_committedSetup.equipment2 = c.equipment2;
        Eval("InitGameInterface(hud)");
        EXPECT_EQ(ShownOf({"krest", "steel", "steelfibre", "titan", "energy", "engine1", "engine2", "engine3",
                           "analyzer", "repair", "laser", "analyzer2", "repair2", "laser2", "noequipment1",
                           "noequipment2"}),
                  c.shown);
    }
    // Calls with no screen or a nil screen return nothing.
    EXPECT_TRUE(Eval("InitGameInterface() InitGameInterface(nil)").empty());
}

// The car's state on the display: the fills the race's update_game_interface command asks for.
TEST_F(HudFunctionsTest, RaceStatusShowsWeaponsSupersAmmunitionAndCrosshair)
{
    SPCarSetup& fitted = data.m_committedSetup;
    fitted.weapon1 = "lgun";
    fitted.weapon2 = "mgun";
    fitted.weapon3 = "gauss";
    fitted.superWeaponCount = 2;
    CPPlayer car;
    // Damage 12.1 leaves 87.9 life, which the life text shows as "087": whole units in three
    // digits.
    car.SetDamage(12.1f);
    const struct {
        int32_t slot;
        float ammunition;
        int lit;
        const char* weapons;
        const char* cursor;
    } cases[] = {
        {1, 0.5f, 9, "mgun lgun_off gauss_off", "bullet"}, // 8.5 rounds up
        {1, 0.02f, 0, "mgun lgun_off gauss_off", "bullet"},
        {2, 1.0f, 17, "gauss lgun_off mgun_off", "plazma"},
        {0, 0.25f, 4, "lgun mgun_off gauss_off", "bullet"}, // 4.25
        {-1, 1.0f, 0, "lgun_off mgun_off gauss_off", "bullet"}, // no active slot: every icon is off
    };
    for (const auto& c : cases) {
        car.SetWeaponSlot(c.slot);
        // Slot -1 has no weapon, so nothing is fitted or filled for it.
        if (c.slot >= 0) {
            car.SetWeapon();
            car.SetAmmunition(c.slot, c.ammunition);
        }
        GameApi::ShowRaceStatus(*screen, data, car);
        EXPECT_EQ(ShownOf({"lgun", "mgun", "gauss", "lgun_off", "mgun_off", "gauss_off"}), c.weapons) << c.slot;
        EXPECT_EQ(Lit("bullet", 17), c.lit) << c.ammunition;
        EXPECT_EQ(screen->m_cursorName, c.cursor) << c.slot;
    }
    // Icons move onto their slots' frames, which stay hidden.
    EXPECT_EQ(screen->FindElement("lgun_off")->GetX(), screen->FindElement("slot1")->GetX());
    EXPECT_EQ(screen->FindElement("gauss_off")->GetX(), screen->FindElement("slot3")->GetX());
    EXPECT_EQ(ShownOf({"slot1", "slot2", "slot3"}), "");
    // superWeaponCount 2 lights super1 and super2 and leaves nosuper3 for the third.
    EXPECT_EQ(ShownOf({"super1", "super2", "super3", "nosuper1", "nosuper2", "nosuper3"}), "super1 super2 nosuper3");
    EXPECT_EQ(Text("life"), "087");
    // With no mines fitted, no_mina shows and the mines text is "00".
    EXPECT_EQ(ShownOf({"no_mina", "mines", "contact", "timer"}), "no_mina");
    EXPECT_EQ(Text("mines"), "00");
    EXPECT_FALSE(screen->m_cursor.IsValid()) << "the layout's only cursor is the pointer";

    // Clearing weapon2 empties the middle slot, whose frame then shows.
    data.m_committedSetup.weapon2.clear();
    GameApi::ShowRaceStatus(*screen, data, car);
    EXPECT_EQ(ShownOf({"slot1", "slot2", "slot3"}), "slot2") << "an empty slot shows its frame";
}

TEST_F(HudFunctionsTest, ClockKillsAndScoreAreWritten)
{
    // Before NewLevel, UpdateTime writes nothing and SetPlayersPanel returns nothing.
    EXPECT_TRUE(Eval("return UpdateTime(hud)").empty());
    EXPECT_EQ(Text("time"), "") << "no level: nothing written";
    EXPECT_TRUE(Eval("return SetPlayersPanel()").empty());

    services.NewLevel();
    const struct {
        float clock;
        const char* time;
    } clocks[] = {{75.9f, "01:15"}, {5.0f, "00:05"}, {3599.99f, "59:59"}, {0.0f, "00:00"}};
    for (const auto& c : clocks) {
        data.m_raceClock = c.clock;
        Eval("UpdateTime(hud)");
        EXPECT_EQ(Text("time"), c.time) << c.clock;
    }
    // SetKills keeps 42 of 42.9, and kills and score are written as five digits: 123.7 gives
    // "00123".
    Eval("SetKills(42.9) UpdateTime(hud) UpdateScore(hud, 123.7)");
    EXPECT_EQ(data.m_kills, 42);
    EXPECT_EQ(Text("kills"), "00042");
    EXPECT_EQ(Text("score"), "00123");
    EXPECT_EQ(Lit("overheat", 12), 0) << "no car, no heat";
    // A nil screen is ignored, and a NaN score is written as zero.
    Eval("UpdateScore(nil, 5) UpdateScore(hud, 0/0)");
    EXPECT_EQ(Text("score"), "00000");

    CPPlayer car;
    const struct {
        float temperature;
        int lit;
    } heats[] = {{0.5f, 6}, {0.96f, 12}, {1.5f, 12}, {0.04f, 0}, {-1.0f, 0}};
    for (const auto& h : heats) {
        car.SetEngineTemperature(h.temperature);
        GameApi::ShowRaceClock(*screen, data, &car);
        EXPECT_EQ(Lit("overheat", 12), h.lit) << h.temperature;
    }
}

TEST_F(HudFunctionsTest, PlayersPanelOrdersTheCarsByTheirRecords)
{
    services.NewLevel();
    EXPECT_EQ(Eval1("return SetPlayersPanel()"), "{'audi_tt','uaz_469','gaz_z110','volk_t','bmw_i745','zil_130'}")
        << "fresh records all weigh -1: table order";
    // The records are keyed differently from the returned names ('bmw' orders 'bmw_i745'). Since
    // the size stays six, these keys already existed. The new order runs -3 first, then the -1
    // records in table order, then zil_130 at 0, then audi_tt, so cars sort by a weight from
    // lowest to highest.
    data.m_playersPanel["bmw"].currentRound = -3;
    data.m_playersPanel["audi_tt"].roundCount = 2;
    data.m_playersPanel["audi_tt"].currentRound = 1;
    data.m_playersPanel["zil_130_"].currentRound = 0;
    EXPECT_EQ(Eval1("return SetPlayersPanel()"), "{'bmw_i745','uaz_469','gaz_z110','volk_t','zil_130','audi_tt'}");
    EXPECT_EQ(data.m_playersPanel.size(), 6u);
}

TEST_F(HudFunctionsTest, OutsideARaceTheStatusIsLeftAlone)
{
    screen->FindElement("lgun")->SetVisible(true);
    testing::internal::CaptureStderr();
    // globalObject is not a screen, so a line is written. Outside a race the visible lgun icon
    // stays as it was.
    EXPECT_TRUE(Eval("UpdateGameInterface(hud) UpdateGameInterface(globalObject) InitWarning(50)").empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a live screen"), std::string::npos);
    EXPECT_TRUE(Shown("lgun"));
}

} // namespace
