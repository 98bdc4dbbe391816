#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GameProcess.h"
#include "RaceDriver.h"
#include "RenderReport.h"

// Race 1 in the real program with the display's pace off (vsync = 0) at 640x480, the menus left
// out: a main script of the test's own begins it through the race script and holds the throttle
// from the start, as a player who only holds the throttle. The main loop goes round as fast as the
// machine lets it, and the world steps by its own time: the race takes its usual time and the car
// takes the pick-ups in its lane. The game's log (DM_LOG) says each second how many pictures it
// drew, how many differ from the one before and how many show the world at a new blend between its
// steps: while the race runs, each of those differs (a picture shown as the last step left the
// world would be alike the one before it until the next step).
using namespace std::chrono_literals;

TEST(UnpacedRaceE2e, RaceOneOnTheThrottleAloneTakesItsUsualTimeWithTheDisplaysPaceOff)
{
    SampleGameFolder folder;
    folder.SetConfig("startmenu", "0");
    folder.SetConfig("screenWidth", "640");
    folder.SetConfig("screenHeight", "480");
    folder.SetConfig("vsync", "0");
    folder.Write("Data/Scripts/main.lua", RaceDriverScript(1));
    const pid_t game = folder.Start({"DM_LOG=1"});
    ASSERT_GT(game, 0);
    // The race reports each second of race time: the wait lasts as long as the game goes on.
    const int played = Play(PlayHelpers(ScreenshotDir()) + "awaited 'drive: done' 1");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0);
    const std::string log = folder.Read("stderr.txt");
    ASSERT_EQ(played, 0) << log;
    ASSERT_NE(log.find("render: the main loop is not paced (vsync off)"), std::string::npos) << log;

    const size_t end = log.find("race: race 1 ");
    ASSERT_NE(end, std::string::npos) << log;
    const std::string result = log.substr(end, log.find('\n', end) - end);
    const DrawnPictures race = SumRenderReports(RaceStretch(log));
    const double seconds = race.milliseconds / 1000.0;
    std::printf("%s\nwhile the race ran the renderer drew %ld pictures in %.1f s: %.1f a second, %.1f a second "
                "differing from the one before\n",
                result.c_str(), race.frames, seconds, seconds > 0 ? race.frames / seconds : 0.0,
                seconds > 0 ? race.differing / seconds : 0.0);
    ASSERT_NE(result.find("race 1 finished in "), std::string::npos) << result;
    const float time = std::strtof(result.c_str() + result.find(" in ") + 4, nullptr);
    EXPECT_GE(time, 69.0f) << result;
    EXPECT_LE(time, 73.0f) << result;
    EXPECT_NE(result.find(": 6 pick-ups taken"), std::string::npos) << result;
    ASSERT_GT(race.frames, 0) << "the renderer reported no picture while the race ran\n" << log;
    EXPECT_GT(race.newBlend, 0);
    EXPECT_EQ(race.alike, 0) << "each picture at a new blend shows the world moved on";
}
