#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "GameProcess.h"

// The menus of the real program under the X server, played with xdotool as a player would: the
// screens in a video mode other than 1024x768, the cursor under the pointer in every corner of
// the window and full screen, key taps shorter than a frame, a click after the arrow keys moved
// the focus, the focus to be seen, Esc on the sub-screens and the options' key column. The
// screens are photographed into DM_SCREENSHOT_DIR or screenshots/.
namespace {

using namespace std::chrono_literals;

// The game on the sample data, straight to the title menu, in the given mode.
class MenuFolder : public SampleGameFolder {
public:
    explicit MenuFolder(int width = 1024, int height = 768, bool fullScreen = false)
    {
        SetConfig("startmenu", "0");
        SetConfig("screenWidth", std::to_string(width));
        SetConfig("screenHeight", std::to_string(height));
        SetConfig("fullScreen", fullScreen ? "1" : "0");
        m_width = width;
    }
    LayoutPlace Place(const std::string& screen, const std::string& name) const
    {
        return FindInLayout(Read("Data/Interface/" + screen + std::to_string(m_width) + ".int"), name);
    }

private:
    int m_width = 0;
};

// Lets the play's helpers stop and resume the game.
std::string GameIs(pid_t game) { return "game=" + std::to_string(game) + "; "; }

std::string At(const LayoutPlace& place, int dx, int dy)
{
    return std::to_string(place.x + dx) + " " + std::to_string(place.y + dy);
}

// The menu's reports on the game's error output after the first one holding `from`.
std::vector<std::string> ReportsAfter(const std::string& log, const std::string& from)
{
    std::vector<std::string> lines;
    std::istringstream in(log);
    bool found = false;
    for (std::string line; std::getline(in, line);) {
        if (found && line.rfind("menu: ", 0) == 0)
            lines.push_back(line);
        found = found || line.find(from) != std::string::npos;
    }
    return lines;
}

// Where the last word of a line of text starts: the ink of the row's band [y, y + 14) from x to
// right, scanned back from its last inked column over gaps narrower than a space or two.
int LastWordStart(const Screenshot& shot, int x, int right, int y)
{
    const auto inked = [&](int column) {
        for (int row = y; row < y + 16; ++row)
            if (shot.Brightness(column, row) > 150)
                return true;
        return false;
    };
    int end = right;
    while (end > x && !inked(end))
        --end;
    int start = end;
    for (int column = end, gap = 0; column >= x && gap < 10; --column) {
        if (inked(column)) {
            start = column;
            gap = 0;
        } else {
            ++gap;
        }
    }
    return start;
}

} // namespace

// Item: a video mode other than 1024x768, as the launcher's options save it, shows the screens:
// the title menu's panel and buttons, the options reached with the keys, Back clicked where the
// 800x600 layout puts it, Quit.
TEST(MenusX11, TheScreensShowAndAnswerAt800x600)
{
    const std::string shots = ScreenshotDir();
    MenuFolder folder(800, 600);
    const LayoutPlace back = folder.Place("options", "back");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + "game_window; seen 'screen title' 1 || exit 3; sleep 1; shot title800; "
        "step Down 'focus new' || exit 4; step Down 'focus load' || exit 4; step Down 'focus options' || exit 4; "
        "step Return 'screen options' || exit 5; sleep 1; shot options800; "
        "xdotool mousemove --window $id " + At(back, 20, 10) + "; sleep 0.5; xdotool click 1; "
        "seen 'screen title' 2 || exit 6; step Up 'focus quit' || exit 7; step Return 'menu: quit' || exit 7");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    // No failure reported: every screen has its layout for 800 pixels.
    EXPECT_EQ(folder.Read("stderr.txt").find("Dravenmoor: "), std::string::npos) << folder.Read("stderr.txt");
    EXPECT_GT(back.width, 0) << "the sample data has the options screen at 800 pixels wide";

    const Screenshot title(shots + "/title800.png");
    ASSERT_TRUE(title.Valid());
    EXPECT_EQ(title.image.width, 800);
    const LayoutPlace panel = folder.Place("title", "panel"), quit = folder.Place("title", "quit");
    EXPECT_GT(title.Brightness(panel.x + 4, panel.y + 4), 8) << "the panel shows over the black";
    EXPECT_GT(title.Brightness(quit.x + 1, quit.y + 1), 50) << "the Quit button shows";
}

// Item: the cursor stands where the pointer is and reaches every corner of the window, in a window
// and full screen: a screen with a button in each corner gets a click on each corner's pixel. Its
// arrow, white edged in black, shows over a button.
TEST(MenusX11, AClickInEachCornerOfTheWindowPressesItsButton)
{
    const std::string shots = ScreenshotDir();
    for (const bool fullScreen : {false, true}) {
        const std::string mode = fullScreen ? "full" : "window";
        MenuFolder folder(1024, 768, fullScreen);
        // The corners' buttons and the cursor in the sample's own pictures, taken from its title menu.
        const std::string title = folder.Read("Data/Interface/title1024.int");
        std::vector<std::string> states;
        std::istringstream lines(title);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("new ", 0) == 0)
                states.push_back(line.substr(line.find(',', line.find(',', line.find(',', line.find(',') + 1) + 1) + 1) + 1));
        ASSERT_EQ(states.size(), 3u) << title;
        const size_t cursor = title.find("\ncursor ");
        ASSERT_NE(cursor, std::string::npos);
        // The picture's line (its name and size) as the title's layout gives it.
        const size_t picture = title.find("\nscreens.tga,") + 1;
        std::string layout = "main\n" + title.substr(picture, title.find('\n', picture) - picture) +
                             "\nlight,off,0,0,1,1,1,1\n";
        const struct {
            const char* name;
            int x, y;
        } corners[] = {{"top_left", 0, 0}, {"top_right", 984, 0}, {"bottom_left", 0, 728}, {"bottom_right", 984, 728}};
        for (const auto& c : corners) {
            layout += "button\n";
            for (const std::string& state : states)
                layout += std::string(c.name) + " " + std::to_string(c.x) + "," + std::to_string(c.y) + ",40,40," + state + "\n";
        }
        layout += "window" + title.substr(cursor, title.find('\n', cursor + 1) - cursor) + "\n";
        folder.Write("Data/Interface/corners1024.int", layout);
        folder.Write("Data/Scripts/main.lua", "local screen = CreateInterface('corners', 0)\n"
                                              "ActivateInterface(screen)\n"
                                              "io.stderr:write('menu: screen corners\\n')\n"
                                              "while true do\n"
                                              "    while SetNextCommand(globalObject) do\n"
                                              "        if GetCurrentCommand(globalObject) == 'button' then\n"
                                              "            io.stderr:write('menu: button ' .. GetCurrentParams(globalObject) .. '\\n')\n"
                                              "        end\n"
                                              "    end\n"
                                              "    UpdateInterface(screen)\n"
                                              "    Update()\n"
                                              "end\n");
        const pid_t game = folder.Start();
        ASSERT_GT(game, 0);
        std::string clicks;
        const struct {
            const char* name;
            int x, y;
        } pixels[] = {{"top_left", 0, 0}, {"top_right", 1023, 0}, {"bottom_left", 0, 767}, {"bottom_right", 1023, 767}};
        for (const auto& p : pixels)
            clicks += "xdotool mousemove --window $id " + std::to_string(p.x) + " " + std::to_string(p.y) +
                      "; sleep 0.3; paused xdotool click 1; seen 'button " + p.name + "' 1 || exit 4; ";
        const int played = Play(PlayHelpers(shots) + GameIs(game) + "game_window; seen 'screen corners' 1 || exit 3; sleep 1; " +
                                clicks + "xdotool mousemove --window $id 20 20; sleep 1; shot cursor_" + mode);
        EXPECT_EQ(played, 0) << mode << ": see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
        kill(game, SIGTERM);
        EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

        const Screenshot shot(shots + "/cursor_" + mode + ".png");
        ASSERT_TRUE(shot.Valid()) << mode;
        const std::array<int, 3> inside = shot.At(22, 26), edge = shot.At(20, 25), button = shot.At(36, 36);
        EXPECT_GT(std::min({inside[0], inside[1], inside[2]}), 200) << mode << ": the arrow is white inside";
        EXPECT_LT(std::max({edge[0], edge[1], edge[2]}), 60) << mode << ": and edged in black";
        EXPECT_LT(std::min({button[0], button[1], button[2]}), 150) << mode << ": over a button that is neither";
    }
}

// Item: a key held for 10 ms between two frames counts, once; and after the arrows moved the focus
// off the button under the pointer, a click without moving (between two frames too) presses that
// button.
TEST(MenusX11, TapsShorterThanAFrameCountAndAClickAfterTheArrowsPressesTheButtonUnderThePointer)
{
    const std::string shots = ScreenshotDir();
    MenuFolder folder;
    const LayoutPlace options = folder.Place("title", "options");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + GameIs(game) + "game_window; seen 'screen title' 1 || exit 3; sleep 1; "
        "tap Down; seen 'focus new' 1 || exit 4; sleep 0.5; tap Down; seen 'focus load' 1 || exit 4; sleep 0.5; "
        "xdotool mousemove --window $id " + At(options, 30, 10) + "; seen 'focus options' 1 || exit 5; sleep 0.5; "
        "tap Down; seen 'focus records' 1 || exit 6; sleep 0.5; tap Down; seen 'focus quit' 1 || exit 6; sleep 0.5; "
        "shot taps; paused xdotool click 1; seen 'screen options' 1 || exit 7");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(ReportsAfter(log, "screen title"),
              (std::vector<std::string>{"menu: focus new", "menu: focus load", "menu: focus options", "menu: focus records",
                                        "menu: focus quit", "menu: focus options", "menu: binding Accelerate: Up",
                                        "menu: screen options"}))
        << "each tap moved the focus once, and the click took it back to Options under the pointer and pressed it";
}

// Item: the focused button stands out from the others; Esc goes back from the load, options and
// records screens as Back does; the options screen shows the actions' keys in a column.
TEST(MenusX11, TheFocusShowsEscGoesBackAndTheKeysStandInAColumn)
{
    const std::string shots = ScreenshotDir();
    MenuFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + "game_window; seen 'screen title' 1 || exit 3; sleep 1; "
        "step Down 'focus new' || exit 4; sleep 0.5; shot focus; "
        "step Down 'focus load' || exit 4; step Down 'focus options' || exit 4; "
        "step Return 'screen options' || exit 4; sleep 1; shot options; step Escape 'screen title' || exit 5; "
        "step Down 'focus new' || exit 6; step Down 'focus load' || exit 6; step Return 'screen load' || exit 6; "
        "step Escape 'screen title' || exit 7; "
        "step Up 'focus quit' || exit 8; step Up 'focus records' || exit 8; step Return 'screen records' || exit 8; "
        "step Escape 'screen title' || exit 9; step Up 'focus quit' || exit 10; step Return 'menu: quit' || exit 10");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    // The focused button and one that is not, at their edge and inside, right of their labels.
    const Screenshot focus(shots + "/focus.png");
    ASSERT_TRUE(focus.Valid());
    const LayoutPlace focused = folder.Place("title", "new"), other = folder.Place("title", "load");
    ASSERT_GT(focused.width, 0);
    int contrast = 0;
    for (const auto& [dx, dy] : {std::pair{-2, 1}, std::pair{-8, 0}}) {
        const int x = dx, y = dy == 0 ? focused.height / 2 : dy;
        contrast = std::max(contrast, std::abs(focus.Brightness(focused.x + focused.width + x, focused.y + y) -
                                               focus.Brightness(other.x + other.width + x, other.y + y)));
    }
    EXPECT_GE(contrast, 80) << "the focused button is clearly brighter than the others";

    // The key of each action starts at one x, whatever the action's name.
    const Screenshot options(shots + "/options.png");
    ASSERT_TRUE(options.Valid());
    const LayoutPlace first = folder.Place("options", "bind1"), second = folder.Place("options", "bind2"),
                      panel = folder.Place("options", "panel");
    ASSERT_GT(second.y, first.y);
    std::vector<int> starts;
    for (int row = 0; row < 9; ++row)
        starts.push_back(LastWordStart(options, first.x, panel.x + panel.width - 4, first.y + row * (second.y - first.y)));
    const auto [low, high] = std::minmax_element(starts.begin(), starts.end());
    EXPECT_LE(*high - *low, 1) << "the keys start at x " << ::testing::PrintToString(starts);
}
