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

// The super weapon as the shop sells it ("Blows up every opponent near the car") in the real
// program: a main script of the test's own begins race 1 through the race script with two
// charges, holds the throttle alone (no gun fired) and sends the car's script the super weapon's
// key 1.5 s after GO, beside the rival uaz, and again once the first truck is ahead within 40
// units. It reports each press with the nearest opponent, each kill the race display counts, and
// the state of the uaz and of the player's car.
namespace {

using namespace std::chrono_literals;

const char* const kDriver = R"lua(
local function Press(action)
    Key(action, true)
    Key(action, false)
end
-- The nearest opponent's car that is not wrecked: its model, how far it is and whether it is ahead.
local function Nearest()
    local x, y, z = GetPlayerPosition()
    local tx, _, _, car, distance = GetNearestQuorrelPlayer(x, y, z)
    if car == nil then
        return nil, 0, false
    end
    return GetPlayerName(car), distance, tx > x
end
-- After GO, each frame: the presses and the kills they make; the race is given up at its second
-- kill or 5 s after the second press.
local supers, kills, pressedAt = 0, 0, nil
local function EachFrame()
    if Race.CountdownLeft() == 0 then
        local t = GetTime2()
        local model, distance, ahead = Nearest()
        if (supers == 0 and t >= 1.5) or (supers == 1 and kills == 1 and ahead and distance <= 40) then
            Press('super')
            supers = supers + 1
            pressedAt = t
            Say(string.format('super weapon %d at %.2f s, beside %s %.1f units away', supers, t, model or 'none',
                              distance))
        end
        if GetScore() > kills then
            kills = GetScore()
            Say(string.format('kills %d at %.2f s: the uaz damage %d, the car damage %d', kills, t,
                              GetAIDamage('uaz_469'), GetPlayerDamage()))
        end
        if supers == 2 and (kills == 2 or t > pressedAt + 5) then
            return 'given up'
        end
    end
end
)lua";

class SuperWeaponFolder : public SampleGameFolder {
public:
    SuperWeaponFolder()
    {
        SetConfig("startmenu", "0");
        SetConfig("screenWidth", "640");
        SetConfig("screenHeight", "480");
        Write("Data/Scripts/main.lua", RaceDriverScript(1, {.setup = "{ [10] = 2 }", .definitions = kDriver,
                                                        .eachFrame = "EachFrame"}));
    }
};

// The first line of the log that starts with the text; empty when none does.
std::string LineStarting(const std::string& log, const std::string& text)
{
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(text, 0) == 0)
            return line;
    return std::string();
}

// The number that follows the text in the line; -1 without one.
float After(const std::string& line, const std::string& text)
{
    const size_t at = line.find(text);
    return at == std::string::npos ? -1.0f : std::strtof(line.c_str() + at + text.size(), nullptr);
}

} // namespace

// Each press wrecks the opponent it was fired beside within 5 s of race time, and each wreck is
// the player's kill; the player's car beside the uaz takes nothing. The picture: the uaz wrecked,
// at 4 s of race time, once the flash is over.
TEST(SuperWeaponX11, EachOpponentWithinItsReachIsWreckedAndIsThePlayersKill)
{
    const std::string shots = ScreenshotDir();
    SuperWeaponFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(PlayHelpers(shots) + "game=" + std::to_string(game) + "; game_window; " +
                            // The level loads and the countdown runs first, which a loaded machine slows:
                            // each wait lasts as long as the game goes on reporting.
                            "awaited 'drive: kills 1 \\|drive: done' 1 || exit 3; "
                            "awaited 'drive: race time 4\\|drive: done' 1 || exit 3; shot super_uaz_wrecked; "
                            "awaited 'drive: done' 1 || exit 4");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    const std::string log = folder.Read("stderr.txt");
    ASSERT_EQ(played, 0) << "3: the race did not run, 4: never done\n" << log;

    const std::string first = LineStarting(log, "drive: super weapon 1 ");
    const std::string second = LineStarting(log, "drive: super weapon 2 ");
    const std::string uaz = LineStarting(log, "drive: kills 1 ");
    const std::string truck = LineStarting(log, "drive: kills 2 ");
    std::printf("%s\n%s\n%s\n%s\n", first.c_str(), uaz.c_str(), second.c_str(), truck.c_str());
    ASSERT_NE(first.find("beside uaz "), std::string::npos) << log;
    EXPECT_LT(After(first, "beside uaz "), 10.0f) << first;
    ASSERT_FALSE(uaz.empty()) << "the uaz was not wrecked\n" << log;
    EXPECT_LE(After(uaz, " at "), After(first, " at ") + 5.0f) << log;
    EXPECT_EQ(After(uaz, "the uaz damage "), 100.0f) << uaz;
    EXPECT_EQ(After(uaz, "the car damage "), 0.0f) << "the blast beside the car left it whole\n" << uaz;
    ASSERT_NE(second.find("beside zil_130_ "), std::string::npos) << log;
    ASSERT_FALSE(truck.empty()) << "the truck was not wrecked\n" << log;
    EXPECT_LE(After(truck, " at "), After(second, " at ") + 5.0f) << log;
    EXPECT_NE(LineStarting(log, "race: race 1 given up").find("kills 2"), std::string::npos) << log;
}
