#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "GameProcess.h"
#include "RaceDriver.h"

// Race 1 in the real program with the display's pace off (vsync = 0) at 640x480, the menus left
// out: a main script of the test's own begins it through the race script and holds the throttle
// from the start, as a player who only holds the throttle. The main loop goes round as fast as the
// machine lets it, and the world steps by its own time: the race takes its usual time and the car
// takes the pick-ups in its lane. The game's log (DM_LOG) says how many frames it drew each second.
namespace {

using namespace std::chrono_literals;

// The frames the renderer drew and the milliseconds they took, summed over its reports
// ("render: D frames drawn, U not drawn in M ms; ...").
struct Drawn {
    long frames = 0;
    long milliseconds = 0;
};

Drawn DrawnFrames(const std::string& log)
{
    Drawn drawn;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        long frames = 0, undrawn = 0, ms = 0;
        if (std::sscanf(line.c_str(), "render: %ld frames drawn, %ld not drawn in %ld ms", &frames, &undrawn, &ms) == 3) {
            drawn.frames += frames;
            drawn.milliseconds += ms;
        }
    }
    return drawn;
}

} // namespace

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
    const Drawn drawn = DrawnFrames(log);
    std::printf("%s\nthe renderer drew %ld frames in %.1f s: %.1f frames a second\n", result.c_str(), drawn.frames,
                drawn.milliseconds / 1000.0, drawn.milliseconds > 0 ? drawn.frames * 1000.0 / drawn.milliseconds : 0.0);
    ASSERT_NE(result.find("race 1 finished in "), std::string::npos) << result;
    const float time = std::strtof(result.c_str() + result.find(" in ") + 4, nullptr);
    EXPECT_GE(time, 69.0f) << result;
    EXPECT_LE(time, 73.0f) << result;
    EXPECT_NE(result.find(": 6 pick-ups taken"), std::string::npos) << result;
    EXPECT_GT(drawn.frames, 0) << "the renderer reported no frame";
}
