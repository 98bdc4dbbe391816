#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "GameProcess.h"

namespace {

using namespace std::chrono_literals;

// Lines end in CR LF because Actions.cfg is compared byte for byte after the run, so the game must
// write back exactly this text.
const std::string kBindings = "fire;Fire;LCtrl;false\r\nslot;Weapon 5;5;true\r\n";

// A game folder whose "main" script marks that the main loop runs.
class GameFolder : public GameRunFolder {
public:
    // With withBindings false, Actions.cfg is never created; the missing-bindings test depends on
    // that absence.
    explicit GameFolder(int startmenu, bool withBindings = true)
    {
        Write("config.cfg", "startmenu = " + std::to_string(startmenu) + "\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
        if (withBindings)
            Write("Actions.cfg", kBindings);
        Write("Data/Scripts/list.dat", "main t_system main\n");
        Write("Data/Scripts/main.lua", "local marker = io.open('running.txt', 'w')\n"
                                       "marker:write('frame') marker:close()\n"
                                       "while true do Update() end\n");
    }
};

} // namespace

TEST(GameE2e, TerminatedGameSavesItsSettingsAndBindings)
{
    GameFolder folder(0);
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    // The SIGTERM is sent only once running.txt exists, so it reaches the main loop rather than
    // start-up.
    ASSERT_TRUE(folder.WaitFor("running.txt", 60s)) << folder.Read("stderr.txt");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string settings = folder.Read("config.cfg");
    std::istringstream lines(settings);
    std::string line;
    int count = 0;
    // Lines are split on '\n' alone, so each must keep its trailing '\r' to match the pattern; 34
    // lines are expected.
    while (std::getline(lines, line, '\n')) {
        EXPECT_TRUE(std::regex_match(line, std::regex("[A-Za-z_]+ = -?[0-9.e+-]+\r"))) << line;
        ++count;
    }
    EXPECT_EQ(count, 34) << "every setting is written back";
    EXPECT_NE(settings.find("startmenu = 0\r\n"), std::string::npos);
    EXPECT_NE(settings.find("screenWidth = 320\r\n"), std::string::npos);
    EXPECT_EQ(folder.Read("Actions.cfg"), kBindings) << "the bindings read are written back unchanged";

    ASSERT_TRUE(folder.WaitFor("opened.txt", 10s));
    EXPECT_EQ(folder.Read("opened.txt"), "https://dravenmoor.example/statistics\n");
}

TEST(GameE2e, MissingBindingsEndTheRunWithoutWritingAnEmptyFile)
{
    GameFolder folder(0, false);
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_FALSE(folder.Exists("running.txt")) << "the main loop never starts without bindings";
    EXPECT_FALSE(folder.Exists("Actions.cfg"));
    EXPECT_NE(folder.Read("stderr.txt").find("Actions.cfg"), std::string::npos) << "the missing file is named";
    EXPECT_NE(folder.Read("config.cfg").find("startmenu = 0\r\n"), std::string::npos) << "settings still saved";
}

TEST(GameE2e, LauncherExitEndsTheRunWithNothingSaved)
{
    GameFolder folder(1);
    // The settings are taken before the start so the test can show the run left config.cfg
    // untouched.
    const std::string settings = folder.Read("config.cfg");
    const pid_t game = folder.Start({"DM_LAUNCHER_ANSWER=1002"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_FALSE(folder.Exists("running.txt"));
    EXPECT_EQ(folder.Read("config.cfg"), settings);
    EXPECT_EQ(folder.Read("Actions.cfg"), kBindings);
    ASSERT_TRUE(folder.WaitFor("opened.txt", 10s)) << "the statistics page opens after every run";
}

// The running game reads the sample catalogue at start-up: the scripts list and price its items and
// the automatic purchase buys the dearest preset the money pays for, and nothing when it pays for none.
TEST(GameE2e, TheShopSellsTheSampleCatalogue)
{
    GameFolder folder(0);
    for (const char* file : {"Data/shop.txt", "Data/strings.txt"}) {
        // Binary mode copies the sample files unchanged, line endings included.
        std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        folder.Write(file, text.str());
    }
    // With 250 nothing is bought, so GetMoney stays at 250. With 2100 the 2050 preset is bought,
    // leaving 50. The result is written to a .part file and renamed, so WaitFor never sees a
    // half-written file.
    folder.Write("Data/Scripts/main.lua",
                 "local count, names = GetWeaponNames()\n"
                 "local text, price = GetWeaponInfo(names[1])\n"
                 "SetMoney(250) AutoSetting()\n"
                 "local poor = GetMoney()\n"
                 "SetMoney(2100) AutoSetting()\n"
                 "local w1, w2, w3, e1, e2, b, e, armour = GetCarInfo()\n"
                 "local out = io.open('shop-result.part', 'w')\n"
                 "out:write(table.concat({count, names[1], text, price, poor, w1, armour, GetMoney()}, '|'))\n"
                 "out:close() os.rename('shop-result.part', 'shop-result.txt')\n"
                 "while true do Update() end\n");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    ASSERT_TRUE(folder.WaitFor("shop-result.txt", 60s)) << folder.Read("stderr.txt");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    // 2100 pays for the second preset (machine gun, repair kit, steel: 2050), not the third.
    EXPECT_EQ(folder.Read("shop-result.txt"), "4|lgun|Light gun|400|250|mgun|steel|50");
}
