#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/FailureNotice.h"
#include "Core/PLog.h"
#include "Fixtures/GameWorld.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Platform/Audio.h"
#include "Render/PRenderObject.h"
#include "Render/PTexture.h"
#include "Script/PLuaScript.h"
#include "Script/ScriptArgs.h"
#include "Sound/NSoundCache.h"

// Failures the player must know of, met in the game's engine over the sample data, reach the
// window: each is one line on stderr ("Dravenmoor: " and its words, nothing else of its own) and
// the notice at the foot of the window shows the same words. Over a race the notice stands above
// the race display's panels.
namespace {

using Platform::GfxCall;
using Platform::GfxRecord;

// The engine with the sample fonts, the script list read, a script whose Lua state holds the
// game's functions, and the failure notice in the kernel as the application adds it, on a window
// of 1024 x 768 (the sample layouts' widest).
class FailuresShown : public ::testing::Test {
protected:
    FailuresShown() : world("", {}, 1024, 768) {}

    void SetUp() override
    {
        world.data->m_playerName = "audi_tt";
        fonts.LoadFonts();
        world.data->LoadShop();
        ASSERT_TRUE(world.scripts->LoadScriptList());
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        ASSERT_GE(probe.Load("probe"), 0);
        state = probe.GetState();
        notice = std::make_unique<CPFailureNotice>([] { return true; });
        world.kernel->AddTask(notice.get());
        // What start-up and earlier tests reported is shown, and goes once the screens change.
        world.Frame();
        CPInterface screen;
        screen.ActivateSilent(450);
        world.Frame();
        screen.Deactivate();
    }

    void TearDown() override
    {
        if (state)
            luaL_dostring(state, "DeleteLevel()");
        world.kernel->KillAllTasks();
        world.kernel->RunPass();
        notice.reset();
        GameApi::FreeScreens();
    }

public:
    void Lua(const std::string& code) { ASSERT_EQ(luaL_dostring(state, code.c_str()), 0) << lua_tostring(state, -1); }

    // The game's sound cache; where no sound device opened (a machine without a sound card, and no
    // null driver asked for), one over a loopback output of the test's own.
    CNSoundCache& Sounds()
    {
        if (CNSoundCache* cache = CNSoundCache::GetInstance())
            return *cache;
        loopback = Platform::AudioOutput::OpenLoopback(44100);
        EXPECT_TRUE(loopback) << "the loopback device is not available";
        Platform::SoundDevice::Create(loopback, loopbackDevice);
        loopbackSounds = std::make_unique<CNSoundCache>(loopbackDevice.get());
        return *loopbackSounds;
    }

    // The notice's rows after a frame, joined as one text.
    std::string Shown()
    {
        world.Frame();
        std::string text;
        for (const std::string& row : notice->GetRows())
            text += (text.empty() ? "" : " ") + row;
        return text;
    }

    // The highest and lowest y of the notice's band as the last frame drew it; nothing when it
    // was not drawn.
    std::optional<std::pair<float, float>> BandDrawn() const
    {
        for (const GfxRecord& r : world.recorder->Records()) {
            if (r.call != GfxCall::DrawIndexedPrimitive || r.vertices.size() < sizeof(SPVertex))
                continue;
            std::vector<SPVertex> vertices(r.vertices.size() / sizeof(SPVertex));
            std::memcpy(vertices.data(), r.vertices.data(), vertices.size() * sizeof(SPVertex));
            if (vertices[0].diffuse != CPFailureNotice::kBandColour)
                continue;
            auto [low, high] = std::minmax_element(vertices.begin(), vertices.end(),
                                                   [](const SPVertex& a, const SPVertex& b) { return a.y < b.y; });
            return std::pair{low->y, high->y};
        }
        return std::nullopt;
    }

    GameWorld world;
    CPFontManager fonts;
    CPLuaScript probe;
    lua_State* state = nullptr;
    std::unique_ptr<CPFailureNotice> notice;
    std::shared_ptr<Platform::AudioOutput> loopback;
    std::unique_ptr<Platform::SoundDevice> loopbackDevice;
    std::unique_ptr<CNSoundCache> loopbackSounds;
};

// A slot file cut short after the profile's name.
std::string CutSlot()
{
    return std::string("\3\0\0\0ACE", 7);
}

} // namespace

// Each failure, as the game meets it: its line on stderr, one each and nothing else, and the same
// words at the foot of the window. Files are named as the player finds them in the game's folder.
TEST_F(FailuresShown, EachFailureIsOneLineOnStderrAndShownOnTheWindow)
{
    const struct Case {
        const char* what;
        std::function<void(FailuresShown&)> meet;
        std::vector<std::string> lines;
    } cases[] = {
        {"damaged records",
         [](FailuresShown& t) {
             t.world.folder.Write("Data/scores.dat", "");
             t.world.data->LoadScore();
         },
         {"Data/scores.dat is damaged (byte 0: the entry is cut short); the records start empty"}},
        {"records that cannot be written",
         [](FailuresShown& t) {
             std::filesystem::remove(t.world.folder.Path() / "Data/scores.dat");
             std::filesystem::create_directory(t.world.folder.Path() / "Data/scores.dat");
             t.world.data->SaveScore();
             std::filesystem::remove(t.world.folder.Path() / "Data/scores.dat");
         },
         {"Data/scores.dat cannot be written: the records are not saved"}},
        {"shop lines",
         [](FailuresShown& t) {
             t.world.folder.Write("Data/shop.txt", "robot r2 1\nengine e 1 1 1 1 1 d 1\nengine e 1 1 1 1 1 d 1\n");
             t.world.data->LoadShop();
         },
         {"Data/shop.txt, line 1: \"robot\" is no shop table; the line is skipped",
          "Data/shop.txt, line 3: the item \"e\" is listed twice; the line is skipped"}},
        {"a screen without its layout", [](FailuresShown& t) { t.Lua("CreateInterface('absent', 0)"); },
         {"Data/Interface/absent1024.int does not load: not found; the screen 'absent' has no layout for a screen "
          "width of 1024 and stays empty"}},
        {"a screen name outside the layouts", [](FailuresShown& t) { t.Lua("CreateInterface('../title', 0)"); },
         {"the screen name '../title' leaves Data/Interface; the screen stays empty"}},
        {"a texture that does not decode",
         [](FailuresShown& t) {
             t.world.folder.Write("Data/Textures/garbled.tga", "not a picture");
             CPTextureManager::GetInstance()->GetTexture("garbled.tga");
         },
         {"Data/Textures/garbled.tga does not load: picture not decoded: unknown image type; error.tga stands in"}},
        {"a missing texture", [](FailuresShown&) { CPTextureManager::GetInstance()->GetTexture("absent.tga"); },
         {"Data/Textures/absent.tga does not load: not found; error.tga stands in"}},
        {"a sound that does not load",
         [](FailuresShown& t) {
             t.world.folder.Write("Data/Sounds/garbled.wav", "not a sound");
             t.Sounds().GetSound("garbled.wav", false, true);
         },
         {"Data/Sounds/garbled.wav does not load: not a RIFF WAVE file; the sound stays silent"}},
        {"a level whose track does not read, and its opponent",
         [](FailuresShown& t) {
             const std::string track = t.world.folder.Read("Data/Levels/level1_spline1.txt");
             t.world.folder.Write("Data/Levels/level1_spline1.txt", "1 2\n");
             t.world.folder.Write("Data/Levels/rival.txt",
                                  "10.0 1 0 3 uaz,100 0 uaz,100\nsources\ngrid rival 1 2.5 uaz,100\n");
             t.Lua("InitLevel('level1') LoadMissionInfo('rival.txt') StartLevel()");
             t.world.folder.Write("Data/Levels/level1_spline1.txt", track);
         },
         {"Data/Levels/level1_spline1.txt: line 1 is not three numbers; the level has no track spline 1",
          "the enemy car \"uaz\" is left out: the level has no track spline"}},
        {"a mission of too many enemies",
         [](FailuresShown& t) {
             std::string mission = "10.0 1 0 3 crow,100 0 crow,100\nsources\n";
             for (int i = 0; i < CPLevel::kMaxMissionEnemies + 2; ++i)
                 mission += "heath crows 1 3.0 crow,100\n";
             t.world.folder.Write("Data/Levels/horde.txt", mission);
             t.Lua("InitLevel('level1') LoadMissionInfo('horde.txt') StartLevel()");
         },
         {"the mission asks for more than 64 enemies: 2 active enemy source lines are skipped"}},
        {"a level that does not load", [](FailuresShown& t) { t.Lua("InitLevel('absent')"); },
         {"InitLevel: Data/Levels/absent.lvl: missing or unreadable; the current level is kept"}},
        {"a stopped level started", [](FailuresShown& t) { t.Lua("InitLevel('level1') StopLevel() StartLevel()"); },
         {"StartLevel: the level was stopped; load it again with InitLevel"}},
        {"a mission name outside the levels", [](FailuresShown& t) { t.Lua("LoadMissionInfo('../shop.txt')"); },
         {"LoadMissionInfo: '../shop.txt' is not a plain file name inside its folder; refused"}},
        {"a script's name with a NUL and control bytes",
         [](FailuresShown& t) { t.Lua("LoadMissionInfo('../a\\0b\\1\\27[31m\\9.txt')"); },
         {"LoadMissionInfo: '../a\\x00b\\x01\\x1b[31m .txt' is not a plain file name inside its folder; refused"}},
        {"a damaged save slot",
         [](FailuresShown& t) {
             t.world.folder.Write("Data/saves/save4.sav", CutSlot());
             t.Lua("LoadGame('save4.sav')");
         },
         {"Data/saves/save4.sav: the file is cut short or a length in it runs past its end; nothing is loaded"}},
        {"a save that cannot be written",
         [](FailuresShown& t) {
             std::filesystem::create_directories(t.world.folder.Path() / "Data/saves/save5.sav");
             t.world.data->m_saveSlot = 5;
             t.Lua("SaveGame()");
             std::filesystem::remove(t.world.folder.Path() / "Data/saves/save5.sav");
         },
         {"Data/saves/save5.sav cannot be written: the game is not saved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        c.meet(*this);
        const std::string said = testing::internal::GetCapturedStderr();
        std::string lines, words;
        for (const std::string& line : c.lines) {
            lines += "Dravenmoor: " + line + "\n";
            words += (words.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(said, lines);
        const std::string shown = Shown();
        EXPECT_TRUE(shown.ends_with(words)) << "the newest rows: " << shown;
    }
}

// Over a race the band stands above the race display's panels at the foot of the window (the
// weapons' panel and the set-up's icons), and its rows with it; once the display is no longer
// drawn, the band goes back to the window's foot.
TEST_F(FailuresShown, OverARaceTheNoticeStandsAboveTheRaceDisplaysPanels)
{
    ASSERT_NO_FATAL_FAILURE(Lua("InitLevel('level1') StartLevel() SetUpdateTime(true)"));
    ASSERT_NO_FATAL_FAILURE(Lua("hud = CreateInterface('hud', 0) SilentActivateInterface(hud)"));
    world.scripts->SendCommandByName("gamemenu", "race_on", "Test race");
    world.Run(0.25f);
    lua_getglobal(state, "hud");
    const CPInterface* hud = ScriptArgs::ToObject<CPInterface>(state, -1, "screen");
    lua_pop(state, 1);
    ASSERT_NE(hud, nullptr);
    ASSERT_EQ(hud->GetDrawnFrame(), g_FrameCount) << "the race display is drawn";
    // The panels at the foot, as the 1024 layout places them: the weapons' from y = 648, the
    // set-up's from y = 704.
    const float panelsTop = 648.0f;

    testing::internal::CaptureStderr();
    ReportFailure("Data/Meshes/mill.rdf does not load: not found; wrong.rdf stands in");
    testing::internal::GetCapturedStderr();
    world.recorder->ClearRecords();
    world.Frame();
    const std::optional<std::pair<float, float>> band = BandDrawn();
    ASSERT_TRUE(band.has_value());
    EXPECT_EQ(band->second, panelsTop - CPFailureNotice::kPanelGap - 0.5f) << "just above the panels";
    EXPECT_EQ(band->first, panelsTop - CPFailureNotice::kPanelGap - 20.0f - 12.0f - 0.5f) << "one row of 20 pixels";
    EXPECT_EQ(notice->GetRows(),
              (std::vector<std::string>{"Data/Meshes/mill.rdf does not load: not found; wrong.rdf stands in"}));

    world.scripts->SendCommandByName("gamemenu", "race_off", "");
    world.Run(0.1f);
    world.recorder->ClearRecords();
    world.Frame();
    const std::optional<std::pair<float, float>> foot = BandDrawn();
    ASSERT_TRUE(foot.has_value());
    EXPECT_EQ(foot->second, 767.5f) << "at the window's foot";
}
