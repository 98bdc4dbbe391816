#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Fixtures/Bytes.h"
#include "GameProcess.h"

// Failures the player meets in the real program, read off the window's picture: a menu script that
// does not load, a car script that does not load and a save slot that cannot be read each show
// their words on the screen in use, and the game can still be left with Esc or by closing it.
namespace {

using namespace std::chrono_literals;

// The sample game, straight to the title menu, its log on: the notice then reports where it
// writes each row ("notice: row N at X,Y, W wide: text"), which the pictures are checked against.
class LoggedGame : public SampleGameFolder {
public:
    LoggedGame() { SetConfig("startmenu", "0"); }
    pid_t Start() const { return GameRunFolder::Start({"DM_LOG=1"}); }
};

struct NoticeRow {
    int x = 0;
    int y = 0;
    int width = 0;
    std::string text;
};

// The rows of the notice's last layout in the log.
std::vector<NoticeRow> LastNotice(const std::string& log)
{
    std::vector<NoticeRow> rows;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        NoticeRow row;
        int number = 0;
        int consumed = 0;
        if (std::sscanf(line.c_str(), "notice: row %d at %d,%d, %d wide: %n", &number, &row.x, &row.y, &row.width,
                        &consumed) != 4 || consumed == 0)
            continue;
        if (number == 1)
            rows.clear();
        row.text = line.substr(static_cast<size_t>(consumed));
        rows.push_back(row);
    }
    return rows;
}

std::string Joined(const std::vector<NoticeRow>& rows)
{
    std::string text;
    for (const NoticeRow& row : rows)
        text += (text.empty() ? "" : " ") + row.text;
    return text;
}

size_t Words(const std::string& text)
{
    std::istringstream in(text);
    size_t words = 0;
    for (std::string word; in >> word;)
        ++words;
    return words;
}

// The runs of inked columns in a band of rows of the picture, x from `left` to `right`, where a
// gap of 5 pixels or more (a space of the sample font is 7) parts two runs: the words written there.
template <class Inked>
size_t WordsInPicture(const Screenshot& shot, int left, int right, int top, int rows, Inked inked)
{
    size_t words = 0;
    int gap = 5;
    for (int x = left; x <= right; ++x) {
        bool ink = false;
        for (int y = top; y < top + rows && !ink; ++y)
            ink = inked(shot.At(x, y));
        if (ink && gap >= 5)
            ++words;
        gap = ink ? 0 : gap + 1;
    }
    return words;
}

// The notice's light amber.
bool NoticeInk(const std::array<int, 3>& c)
{
    return std::abs(c[0] - 255) <= 40 && std::abs(c[1] - 208) <= 40 && std::abs(c[2] - 128) <= 48;
}

const char* const kLeaveHint = "The menu script does not run: Esc or closing the window ends the game.";

// Every row of the notice stands in the picture as the game says it wrote it: as many words of
// the notice's colour at its place as its text holds, over the dark band, which the row above the
// first holds whatever is under it.
void ExpectNoticeInPicture(const std::vector<NoticeRow>& rows, const std::string& picture)
{
    SCOPED_TRACE(picture);
    const Screenshot shot(picture);
    ASSERT_TRUE(shot.Valid());
    ASSERT_FALSE(rows.empty());
    for (const NoticeRow& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(WordsInPicture(shot, row.x, row.x + row.width + 1, row.y, 20, NoticeInk), Words(row.text));
        EXPECT_EQ(WordsInPicture(shot, row.x + row.width + 8, shot.image.width - 1, row.y, 20, NoticeInk), 0u)
            << "nothing written beyond the row";
    }
    int bright = 0;
    for (int x = 0; x < shot.image.width; ++x)
        bright += shot.Brightness(x, rows.front().y - 3) > 60 ? 1 : 0;
    EXPECT_EQ(bright, 0) << "the band is dark above the first row";
}

// Waits until the renderer reported a second of frames after the last line holding `text`: the
// frame of that pass is on the screen by then.
const std::string kSettled =
    "settled() { for i in $(seq 600); do awk -v a=\"$1\" 'index($0, a) { f = 1; ok = 0; next } f && /^render: / { ok = 1 } "
    "END { exit !ok }' stderr.txt && sleep 0.5 && return 0; sleep 0.2; done; echo \"never settled after $1\" >&2; "
    "return 1; }; ";

// From the title menu to race 1 at GO, through a new profile ACE and the garage; the level loads
// and counts down, which a loaded machine takes its time over while the log goes on.
const std::string kToRaceOne =
    "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
    "xdotool type --delay 100 ace; sleep 0.5; step Return 'profile ACE made' || exit 5; "
    "seen 'screen shop' 1 || exit 5; sleep 0.5; "
    "step Down 'focus start' || exit 6; race_start 1 || exit 6; "
    "awaited 'race: go in race 1' 1 || exit 7; settled 'race: go in race 1' || exit 7; ";
// Esc gives the race up, and the title menu's Quit ends the game.
const std::string kRaceToQuit = "step Escape 'screen title' || exit 8; sleep 0.5; step Up 'focus quit' || exit 9; "
                                "step Return 'menu: quit' || exit 9";

std::string Text(const std::string& text) { return Int(static_cast<int32_t>(text.size())) + text; }

std::string Float(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Int(bits);
}

// A slot of the profile `name`, driving audi_tt, saved on the day of January 2026, having passed
// one race.
std::string Slot(const std::string& name, uint16_t day)
{
    std::string bytes = Text(name) + Text("audi_tt");
    for (uint16_t field : {uint16_t{2026}, uint16_t{1}, uint16_t{0}, day, uint16_t{12}, uint16_t{0}, uint16_t{0},
                           uint16_t{0}})
        bytes += std::string{static_cast<char>(field & 0xff), static_cast<char>(field >> 8)};
    bytes += Int(2);
    for (int level = 0; level < 15; ++level)
        bytes += Float(0.0f) + Int(4);
    return bytes;
}

} // namespace

// A menu script that does not compile: the window shows why and how to leave, and Esc leaves; a
// second run is left by closing the window (the close request SIGTERM makes, as the close button's).
TEST(FailuresX11, AMenuScriptThatDoesNotLoadIsShownAndEscOrClosingEndsTheGame)
{
    const std::string shots = ScreenshotDir();
    for (const bool byEsc : {true, false}) {
        SCOPED_TRACE(byEsc ? "Esc" : "closing");
        const std::string shot = byEsc ? "no-menu-esc" : "no-menu-close";
        LoggedGame folder;
        folder.Write("Data/Scripts/main.lua", "-- the title menu\nShow('title'\n");
        const pid_t game = folder.Start();
        ASSERT_GT(game, 0);
        const int played = Play(PlayHelpers(shots) + kSettled +
                                "game_window; seen 'notice: row' 1 || exit 3; settled 'notice: row' || exit 3; "
                                "shot " + shot + "; " + (byEsc ? "press Escape" : "true"));
        EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
        if (!byEsc)
            kill(game, SIGTERM);
        EXPECT_EQ(WaitForExit(game, 120s), 0) << folder.Read("stderr.txt");

        const std::vector<NoticeRow> rows = LastNotice(folder.Read("stderr.txt"));
        ASSERT_FALSE(rows.empty()) << folder.Read("stderr.txt");
        EXPECT_EQ(Joined(rows).rfind("script \"main\": Data/Scripts/main.lua:", 0), 0u) << Joined(rows);
        EXPECT_NE(Joined(rows).find("')' expected (to close '(' at line 2) near '<eof>'"), std::string::npos) << Joined(rows);
        EXPECT_NE(Joined(rows).find(kLeaveHint), std::string::npos) << Joined(rows);
        ExpectNoticeInPicture(rows, shots + "/" + shot + ".png");
    }
}

// The car's script does not compile: the race starts with a car that cannot move, and its
// failure stands over the race, above the race display's panels at the foot of the window, which
// stay in sight; Esc gives the race up, and the title menu's Quit ends the game.
TEST(FailuresX11, ACarScriptThatDoesNotLoadIsShownOverTheRace)
{
    const std::string shots = ScreenshotDir();
    LoggedGame folder;
    folder.Write("Data/Scripts/jeep.lua", "local broken = = 1\n" + folder.Read("Data/Scripts/jeep.lua"));
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + kSettled + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; " +
        kToRaceOne + "shot broken-car; " + kRaceToQuit);
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << log;
    EXPECT_EQ(WaitForExit(game, 120s), 0) << folder.Read("stderr.txt");

    const std::vector<NoticeRow> rows = LastNotice(log);
    EXPECT_NE(Joined(rows).find("script \"jeep\": Data/Scripts/jeep.lua:1: unexpected symbol near '='"),
              std::string::npos)
        << Joined(rows);
    EXPECT_EQ(Joined(rows).find(kLeaveHint), std::string::npos) << "the menus still run";
    ExpectNoticeInPicture(rows, shots + "/broken-car.png");

    // The weapons' panel and the set-up's icons, as the display's layout for the window's width
    // places them.
    const Screenshot shot(shots + "/broken-car.png");
    ASSERT_TRUE(shot.Valid());
    const std::string display = folder.Read("Data/Interface/hud" + std::to_string(shot.image.width) + ".int");
    const LayoutPlace weapons = FindInLayout(display, "wback");
    const LayoutPlace setup = FindInLayout(display, "kback");
    ASSERT_GT(weapons.y, 0);
    ASSERT_GT(setup.y, 0);
    for (const NoticeRow& row : rows)
        EXPECT_LE(row.y + 20, std::min(weapons.y, setup.y)) << "above the panels: " << row.text;
    // The weapons' panel's labels read in the picture, light on the panel.
    const LayoutPlace ammo = FindInLayout(display, "l_ammo");
    const LayoutPlace heat = FindInLayout(display, "l_heat");
    EXPECT_EQ(WordsInPicture(shot, ammo.x, heat.x + 60, ammo.y, 16,
                             [](const std::array<int, 3>& c) { return (c[0] * 3 + c[1] * 6 + c[2]) / 10 > 150; }),
              2u)
        << "Ammo and Heat";
}

// A slot cut short after its date, saved after the sound one: Continue is offered for the sound
// slot only, Load profile marks the damaged one, and pressing it says on the screen why it does
// not load; Esc goes back, the notice goes with the screen, and Quit ends the game.
TEST(FailuresX11, AnUnreadableSlotIsMarkedNotContinuedAndPressingItSaysWhy)
{
    const std::string shots = ScreenshotDir();
    LoggedGame folder;
    folder.Write("Data/saves/save0.sav", Slot("ACE", 4));
    folder.Write("Data/saves/save1.sav", Slot("BO WIN", 20).substr(0, 4 + 6 + 4 + 7 + 16 + 2));
    const LayoutPlace slot2 = FindInLayout(folder.Read("Data/Interface/load1024.int"), "name2");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + kSettled + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; "
        "step Down 'focus continue' || exit 4; step Down 'focus new' || exit 4; step Down 'focus load' || exit 4; "
        "step Return 'screen load' || exit 4; settled 'screen load' || exit 4; shot load-damaged; "
        "step Down 'focus slot1' || exit 5; step Down 'focus slot2' || exit 5; "
        "step Return 'profile in slot 1 not loaded' || exit 6; seen 'notice: row' 1 || exit 6; "
        "settled 'notice: row' || exit 6; shot slot-said; "
        "step Escape 'screen title' || exit 7; sleep 0.5; step Up 'focus quit' || exit 8; "
        "step Return 'menu: quit' || exit 8");
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << log;
    EXPECT_EQ(WaitForExit(game, 120s), 0) << folder.Read("stderr.txt");

    EXPECT_NE(log.find("menu: continue offered for ACE\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("menu: continue offered for BO WIN"), std::string::npos) << log;
    EXPECT_NE(log.find("menu: slots: ACE, BO WIN (damaged), (free), (free), (free), (free)\n"), std::string::npos)
        << log;
    // The slot's line on the list holds the mark: three words where the name alone has two.
    const Screenshot list(shots + "/load-damaged.png");
    ASSERT_TRUE(list.Valid());
    ASSERT_GT(slot2.x, 0);
    EXPECT_EQ(WordsInPicture(list, slot2.x, slot2.x + 220, slot2.y, 16,
                             [](const std::array<int, 3>& c) { return (c[0] * 3 + c[1] * 6 + c[2]) / 10 > 150; }),
              3u);

    const std::vector<NoticeRow> rows = LastNotice(log);
    EXPECT_EQ(Joined(rows), "Data/saves/save1.sav: the file is cut short or a length in it runs past its end; "
                            "nothing is loaded");
    ExpectNoticeInPicture(rows, shots + "/slot-said.png");
}

namespace {

// The stand-in effect's flat magenta, as the screen shows it (a race's fog and glow move it a little).
bool StandInColour(const std::array<int, 3>& c)
{
    return c[0] >= 200 && c[1] <= 80 && c[2] >= 200;
}

template <class Counted>
int PixelsIn(const Screenshot& shot, int left, int top, int width, int height, Counted counted)
{
    int n = 0;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            n += counted(shot.At(x, y)) ? 1 : 0;
    return n;
}

} // namespace

// The screens' effect does not read: the title menu's panel, buttons and texts stand in the
// stand-in's flat colour where they stand, and the notice, drawn in the program's own font and
// effects, names the file at the foot of the window, readable; the menus still answer the keys.
TEST(FailuresX11, ABrokenScreensEffectShowsTheStandInAndANoticeThatReads)
{
    const std::string shots = ScreenshotDir();
    LoggedGame folder;
    folder.Write("Data/Effects/interface.fx", folder.Read("Data/Effects/interface.fx") + "technique Unclosed {\n");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(PlayHelpers(shots) + kSettled +
                            "game_window; seen 'screen title' 1 || exit 3; seen 'notice: row' 1 || exit 3; "
                            "settled 'notice: row' || exit 3; shot broken-screens; "
                            "step Up 'focus quit' || exit 4; step Return 'menu: quit' || exit 4");
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << log;
    EXPECT_EQ(WaitForExit(game, 120s), 0) << log;

    const std::vector<NoticeRow> rows = LastNotice(log);
    EXPECT_EQ(Joined(rows).rfind("effect interface.fx: line ", 0), 0u) << Joined(rows);
    ExpectNoticeInPicture(rows, shots + "/broken-screens.png");
    const Screenshot shot(shots + "/broken-screens.png");
    ASSERT_TRUE(shot.Valid());
    ASSERT_FALSE(rows.empty());
    EXPECT_GE(rows.back().y + 20, shot.image.height - 12) << "at the window's foot";

    const LayoutPlace panel =
        FindInLayout(folder.Read("Data/Interface/title" + std::to_string(shot.image.width) + ".int"), "panel");
    ASSERT_GT(panel.width, 0);
    const int inPanel = PixelsIn(shot, panel.x, panel.y, panel.width, panel.height, StandInColour);
    EXPECT_EQ(inPanel, panel.width * panel.height) << "the panel and all on it in the stand-in's colour";
    // The cursor stands at the pointer, which the play left on the window's top-left pixel.
    const int cursor = PixelsIn(shot, 0, 0, 32, 32, StandInColour);
    EXPECT_GT(cursor, 0) << "the cursor";
    EXPECT_EQ(PixelsIn(shot, 0, 0, shot.image.width, shot.image.height, StandInColour), inPanel + cursor)
        << "and nothing else";
}

// The cars' effect does not read: the race is drawn, the player's car in the stand-in's colour,
// in the middle of the view from behind it, and the notice names the file.
TEST(FailuresX11, ABrokenCarEffectDrawsTheCarInTheStandInsColour)
{
    const std::string shots = ScreenshotDir();
    LoggedGame folder;
    folder.Write("Data/Effects/lit.fx", "float4 LitPixel() : COLOR { return undefinedColour; }\n" +
                                            folder.Read("Data/Effects/lit.fx"));
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + kSettled + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; " +
        kToRaceOne + "shot broken-car-effect; " + kRaceToQuit);
    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << log;
    EXPECT_EQ(WaitForExit(game, 120s), 0) << log;

    EXPECT_NE(Joined(LastNotice(log)).find("effect lit.fx: "), std::string::npos) << Joined(LastNotice(log));
    const Screenshot shot(shots + "/broken-car-effect.png");
    ASSERT_TRUE(shot.Valid());
    const int w = shot.image.width, h = shot.image.height;
    EXPECT_GT(PixelsIn(shot, w * 3 / 8, h / 2, w / 4, h / 3, StandInColour), w * h / 200)
        << "the car, seen from behind, below the middle of the view";
}
