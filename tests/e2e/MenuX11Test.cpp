#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "GameProcess.h"

namespace {

using namespace std::chrono_literals;

// Where the menu's picture goes: DM_SCREENSHOT_DIR, or screenshots/ under the test's folder.
std::string ScreenshotDir()
{
    const char* dir = std::getenv("DM_SCREENSHOT_DIR");
    const std::string path = dir && *dir ? dir : "screenshots";
    std::filesystem::create_directories(path);
    return std::filesystem::absolute(path).string();
}

// A copy of the sample data, started without the launcher.
class SampleGameFolder : public GameRunFolder {
public:
    SampleGameFolder()
    {
        std::filesystem::copy(DM_SOURCE_DIR "/data", Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        std::string settings = Read("config.cfg");
        const size_t at = settings.find("startmenu = 1");
        if (at != std::string::npos)
            settings.replace(at, 13, "startmenu = 0");
        Write("config.cfg", settings);
    }
};

// Runs the shell actions as the player, outside the program; their exit code.
int Play(const std::string& actions)
{
    const char* argv[] = {"sh", "-c", actions.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The player name stored in a save-slot file: the second length-prefixed string.
std::string StoredPlayerName(const std::string& bytes)
{
    auto length = [&bytes](size_t at) -> size_t {
        if (at + 4 > bytes.size())
            return std::string::npos;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        return value;
    };
    const size_t profile = length(0);
    if (profile == std::string::npos)
        return "<unreadable>";
    const size_t player = length(4 + profile);
    if (player == std::string::npos || 8 + profile + player > bytes.size())
        return "<unreadable>";
    return bytes.substr(8 + profile, player);
}

} // namespace

// The sample game's menu, driven through the X server: the game's own cursor follows relative
// motion, so the pointer first parks in the window's corner (the cursor clamps at 0, 0), then
// moves onto the start button, whose click reaches the screen's script, which saves a new player
// under the name field's text. Typing erases the field's "Player" and types a name.
TEST(MenuX11, TypingFillsTheNameFieldAndTheStartButtonReachesTheScript)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const std::string saved = (folder.Path() / "Data/saves/save0.sav").string();

    // Until the first frames have put the menu up, clicks and keys go nowhere: the first click is
    // repeated until the script has saved the field's initial text; then the typing and a click.
    const std::string clickStart = "click_start() { for i in $(seq 40); do "
                                   "xdotool mousemove --window $id 0 0; sleep 0.2; "
                                   "xdotool mousemove --window $id 512 420; sleep 0.2; "
                                   "xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.5; "
                                   "[ -s '" + saved + "' ] && return 0; done; return 1; }; ";
    const int played = Play(
        clickStart +
        "for i in $(seq 225); do id=$(xdotool search --name '^Dravenmoor$' | head -n1); [ -n \"$id\" ] && break; "
        "sleep 0.2; done; [ -n \"$id\" ] || exit 1; "
        "xdotool windowfocus --sync $id; xdotool mousemove --window $id 600 500; "
        "click_start || exit 2; cp '" + saved + "' first.sav; rm '" + saved + "'; "
        "xdotool key --delay 60 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace; "
        "xdotool type --delay 80 bob; sleep 1; "
        "xwd -silent -id $id | xwdtopnm 2>/dev/null | pnmtopng > '" + shots + "/menu.png'; "
        "click_start || exit 3");
    EXPECT_EQ(played, 0) << "1: no window, 2: no click reached the script, 3: not after typing";

    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_EQ(StoredPlayerName(folder.Read("first.sav")), "Player");
    EXPECT_EQ(StoredPlayerName(folder.Read("Data/saves/save0.sav")), "BOB") << "letters are upper-cased";
    EXPECT_EQ(folder.Read("stderr.txt").find("is not a live"), std::string::npos) << folder.Read("stderr.txt");
}
