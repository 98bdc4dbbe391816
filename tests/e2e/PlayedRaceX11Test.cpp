#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "RaceDriver.h"

// Race 1 of the sample campaign in the real program, the menus left out, played as a player plays
// it: a main script of the test's own begins it through the race script (racing.lua), shows the race
// display, and sends the car's script the keys the input task sends for held and pressed keys: the
// throttle held, the nitro pressed whenever a push is ready, the fire key held from GO, the super
// weapon set off beside the rival 1.5 s after GO and a mine laid past the first crow. The car's
// script holds the car in its lane through all of it, so it takes the pick-ups that lie there. The
// race script reports on the error output the start, each pick-up taken and the end; the driver
// reports where the car stands across the road (its lane is y = 40) at each step.
namespace {

using namespace std::chrono_literals;

const char* const kPlayer = R"lua(
-- Past the first crow of race 1, once it has turned to follow the car (the x the car has reached).
local MINE_AT = -810
local function Press(action)
    Key(action, true)
    Key(action, false)
end
local function Where(what)
    local x, y = GetPlayerPosition()
    Say(string.format('%s at x %.1f, y %.2f, %.2f s', what, x, y, GetTime2()))
end
-- Each frame: the nitro pressed, and after GO the fire key held, the super weapon, the mine and
-- each pick-up taken.
local firing, super, settled, mine, taken = false, false, false, false, 0
local function EachFrame()
    Press('nitro')
    if Race.CountdownLeft() == 0 then
        if not firing then
            Key('fire', true)
            firing = true
        end
        if not super and GetTime2() >= 1.5 then
            Press('super')
            super = true
            Where('super weapon set off')
        end
        if super and not settled and GetTime2() >= 2.5 then
            settled = true
            Where('a second after the blast')
        end
        if not mine and GetPlayerPosition() >= MINE_AT then
            Press('mine')
            mine = true
            Where('mine laid')
        end
        if #Trackside.taken > taken then
            taken = #Trackside.taken
            Where('pick-up ' .. taken .. ' taken')
        end
    end
end
)lua";

class PlayedRaceFolder : public SampleGameFolder {
public:
    PlayedRaceFolder()
    {
        SetConfig("startmenu", "0");
        SetConfig("screenWidth", "640");
        SetConfig("screenHeight", "480");
        Write("Data/Scripts/main.lua", RaceDriverScript(1, {.definitions = kPlayer, .eachFrame = "EachFrame",
                                                        .afterRace = "Key('fire', false)"}));
    }
};

// The lines of the log that start with the text.
std::vector<std::string> LinesStarting(const std::string& log, const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(text, 0) == 0)
            lines.push_back(line);
    return lines;
}

// The y a driver's line gives ("... at x X, y Y, T s").
float YOf(const std::string& line)
{
    const size_t at = line.find(", y ");
    return at == std::string::npos ? 1e9f : std::strtof(line.c_str() + at + 4, nullptr);
}

} // namespace

// The played race to its finish: the super weapon's blast beside the rival, the nitro and the
// opponents' shots leave the car in its lane (y = 40, a pick-up reaches some 0.6 across it), and it
// takes at least five of the six pick-ups there. The pictures: a second after the blast beside the
// rival, the first pick-up taken and the fifth.
TEST(PlayedRaceX11, APlayedCarKeepsItsLaneAndTakesItsPickups)
{
    const std::string shots = ScreenshotDir();
    PlayedRaceFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(PlayHelpers(shots) + "game=" + std::to_string(game) + "; game_window; " +
                            // The level loads and the countdown runs first, which a loaded machine slows:
                            // each wait lasts as long as the game goes on reporting.
                            "awaited 'drive: a second after' 1 || exit 3; shot played_blast; "
                            "awaited 'drive: pick-up 1 taken' 1 || exit 4; shot played_pickup1; "
                            "awaited 'drive: pick-up 5 taken\\|race: race 1' 1; shot played_pickup5; "
                            "awaited 'drive: done' 1 || exit 5");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    const std::string log = folder.Read("stderr.txt");
    ASSERT_EQ(played, 0) << "3: no super weapon, 4: no pick-up, 5: never done\n" << log;

    const std::vector<std::string> end = LinesStarting(log, "race: race 1 ");
    ASSERT_EQ(end.size(), 1u) << log;
    std::printf("%s\n", end[0].c_str());
    EXPECT_NE(end[0].find("race 1 finished"), std::string::npos) << end[0];
    EXPECT_GE(LinesStarting(log, "race: took ").size(), 5u) << log;
    for (const std::string& line : LinesStarting(log, "drive: ")) {
        if (line.find(" at x ") == std::string::npos)
            continue;
        std::printf("%s\n", line.c_str());
        EXPECT_NEAR(YOf(line), 40.0f, 0.6f) << line;
    }
    EXPECT_EQ(LinesStarting(log, "drive: super weapon set off").size(), 1u) << log;
    EXPECT_EQ(LinesStarting(log, "drive: mine laid").size(), 1u) << log;
    EXPECT_EQ(log.find("is not a live"), std::string::npos) << log;
}
