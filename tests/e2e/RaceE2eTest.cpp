#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "GameProcess.h"

using namespace std::chrono_literals;

// The sample data with the sample race script in the place of the main script: the game's script
// makes level1, starts it, runs it for 300 frames, stops and deletes it, and the game ends cleanly
// afterwards.
TEST(GameE2e, SampleRaceRunsLevel1)
{
    GameRunFolder folder;
    std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    folder.Write("config.cfg", "startmenu = 0\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
    folder.Write("Data/Scripts/main.lua", folder.Read("Data/Scripts/race.lua"));
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const bool ran = WaitForSaid(folder, "race: level1 stopped and deleted", 300s);
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    ASSERT_TRUE(ran) << folder.Read("stderr.txt");
    const std::string said = folder.Read("stderr.txt");
    EXPECT_NE(said.find("race: level1 started"), std::string::npos);
    EXPECT_EQ(said.find("InitLevel:"), std::string::npos) << said;
    EXPECT_EQ(said.find("StartLevel:"), std::string::npos) << said;
}
