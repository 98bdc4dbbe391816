#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sstream>
#include <vector>

#include "GameProcess.h"
#include "Platform/Math.h"

namespace {

using namespace std::chrono_literals;

// A copy of the sample data whose main script starts the sample level with the sample car at once,
// without the launcher.
class SampleLevelFolder : public GameRunFolder {
public:
    SampleLevelFolder()
    {
        std::filesystem::copy(DM_SOURCE_DIR "/data", Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::string settings = Read("config.cfg");
        const size_t at = settings.find("startmenu = 1");
        if (at != std::string::npos)
            settings.replace(at, 13, "startmenu = 0");
        Write("config.cfg", settings);
        // Each frame the car's position and the game's time go to position.txt, for the test to
        // read; written aside and renamed, so a copy taken at any moment holds a whole line.
        Write("Data/Scripts/main.lua", "SetPlayerName('car')\n"
                                       "InitLevel('level1')\n"
                                       "StartLevel()\n"
                                       "while true do\n"
                                       "    local x, y, z = GetPlayerPosition()\n"
                                       "    local out = io.open('position.tmp', 'w')\n"
                                       "    if out then\n"
                                       "        out:write(string.format('%.3f %.3f %.3f %.3f\\n', x, y, z, GetFullTime()))\n"
                                       "        out:close()\n"
                                       "        os.rename('position.tmp', 'position.txt')\n"
                                       "    end\n"
                                       "    Update()\n"
                                       "end\n");
    }
};

// The x, y and z a position file holds; NaN when it holds none.
Vec3 ReadPosition(const std::string& text)
{
    Vec3 at(std::nanf(""), std::nanf(""), std::nanf(""));
    std::istringstream in(text);
    in >> at.x >> at.y >> at.z;
    return in ? at : Vec3(std::nanf(""), std::nanf(""), std::nanf(""));
}

} // namespace

// The sample level in the running game: the car stands on the road under the chase camera while no
// key is held; holding the throttle key (Up, bound to "accelerate") drives it along the road, +x
// from the start. The screenshot shows the car under the chase camera as it drives. The play
// waits on the game's own time, which a loaded machine stretches: four seconds for the car to
// come down onto the road and stand, one standing, then the key held for 1.3 s of the game's time
// (the key reaches the game a frame after it is pressed, and a frame is at most a tenth of a second).
TEST(DriveX11, HoldingTheThrottleKeyDrivesTheCar)
{
    const std::string shots = ScreenshotDir();
    SampleLevelFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        kWindowShot +
        // `game_time` is the game's time in position.txt; `until_time T` waits for it to reach T, and
        // gives up once the game has not moved on for a minute.
        "game_time() { awk '{ print $4 }' position.txt; }; "
        "plus() { awk -v a=\"$1\" -v b=\"$2\" 'BEGIN { print a + b }'; }; "
        "until_time() { last=; still=0; while :; do now=$(game_time); "
        "[ -n \"$now\" ] && awk -v a=\"$now\" -v b=\"$1\" 'BEGIN { exit !(a >= b) }' && return 0; "
        "if [ \"$now\" = \"$last\" ]; then still=$((still+1)); [ $still -ge 600 ] && return 1; "
        "else still=0; last=$now; fi; sleep 0.1; done; }; "
        // The window, then the level's first frame: a loaded machine can take minutes over them.
        "for i in $(seq 1500); do id=$(xdotool search --name '^Dravenmoor$' | head -n1); [ -n \"$id\" ] && break; "
        "sleep 0.2; done; [ -n \"$id\" ] || exit 1; "
        "for i in $(seq 1500); do [ -s position.txt ] && break; sleep 0.2; done; [ -s position.txt ] || exit 2; "
        "xdotool windowfocus --sync $id; xdotool mousemove --window $id 600 500; "
        "until_time 4 || exit 3; cp position.txt before.txt; "
        "until_time $(plus $(awk '{ print $4 }' before.txt) 1) || exit 3; cp position.txt still.txt; "
        "xdotool keydown Up; until_time $(plus $(game_time) 1.3) || exit 3; "
        "windowshot $id '" + shots + "/drive.png'; "
        "xdotool keyup Up; cp position.txt after.txt");
    EXPECT_EQ(played, 0) << "1: no window, 2: the level's script never ran, 3: the game stopped";

    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    const Vec3 before = ReadPosition(folder.Read("before.txt"));
    const Vec3 still = ReadPosition(folder.Read("still.txt"));
    const Vec3 after = ReadPosition(folder.Read("after.txt"));
    // On the road at the start, standing while no key is held.
    EXPECT_NEAR(before.y, 40.0f, 3.0f) << folder.Read("stderr.txt");
    EXPECT_GT(before.z, -0.6f);
    EXPECT_NEAR(still.x, before.x, 0.5f);
    // A second of throttle: down the road towards the tunnel, still on it.
    EXPECT_GT(after.x, before.x + 5.0f) << folder.Read("stderr.txt");
    EXPECT_NEAR(after.y, 40.0f, 6.0f);
    EXPECT_EQ(folder.Read("stderr.txt").find("is not a live"), std::string::npos) << folder.Read("stderr.txt");
}
