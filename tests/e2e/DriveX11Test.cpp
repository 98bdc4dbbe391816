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
        // Each frame the car's position goes to position.txt, for the test to read; written aside
        // and renamed, so a copy taken at any moment holds a whole line.
        Write("Data/Scripts/main.lua", "SetPlayerName('car')\n"
                                       "InitLevel('level1')\n"
                                       "StartLevel()\n"
                                       "while true do\n"
                                       "    local x, y, z = GetPlayerPosition()\n"
                                       "    local out = io.open('position.tmp', 'w')\n"
                                       "    if out then\n"
                                       "        out:write(string.format('%.3f %.3f %.3f\\n', x, y, z))\n"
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
// from the start. The screenshot shows the car under the chase camera as it drives.
TEST(DriveX11, HoldingTheThrottleKeyDrivesTheCar)
{
    const std::string shots = ScreenshotDir();
    SampleLevelFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        kWindowShot +
        "for i in $(seq 225); do id=$(xdotool search --name '^Dravenmoor$' | head -n1); [ -n \"$id\" ] && break; "
        "sleep 0.2; done; [ -n \"$id\" ] || exit 1; "
        "for i in $(seq 100); do [ -s position.txt ] && break; sleep 0.2; done; [ -s position.txt ] || exit 2; "
        "xdotool windowfocus --sync $id; xdotool mousemove --window $id 600 500; sleep 4; "
        "cp position.txt before.txt; sleep 1; cp position.txt still.txt; "
        "xdotool keydown Up; sleep 1.2; "
        "windowshot $id '" + shots + "/drive.png'; "
        "xdotool keyup Up; cp position.txt after.txt");
    EXPECT_EQ(played, 0) << "1: no window, 2: the level's script never ran";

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
