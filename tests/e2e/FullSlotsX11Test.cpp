#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "Fixtures/Bytes.h"
#include "GameProcess.h"

// A new profile made through the real program's menus while all six save slots hold profiles, as
// a player makes it: the New profile screen names the profile it would replace (the one saved
// under the name typed, else the oldest) and asks; Esc keeps every slot as it was, and only a yes
// replaces, and only that profile's slot.
namespace {

using namespace std::chrono_literals;

std::string Text(const std::string& text) { return Int(static_cast<int32_t>(text.size())) + text; }

struct Day {
    uint16_t month;
    uint16_t day;
};

// A slot of the profile `name` with the car audi_tt, saved on that day of 2026 at noon, its races
// passed and no result.
std::string Slot(const std::string& name, Day saved, int32_t races)
{
    std::string bytes = Text(name) + Text("audi_tt");
    for (const uint16_t field : {uint16_t{2026}, saved.month, uint16_t{1}, saved.day, uint16_t{12}, uint16_t{0},
                                 uint16_t{0}, uint16_t{0}})
        bytes += std::string{static_cast<char>(field & 0xff), static_cast<char>(field >> 8)};
    bytes += Int(races);
    for (int level = 0; level < 15; ++level)
        bytes += Int(0) + Int(4);
    return bytes;
}

std::string SlotFile(int slot) { return "Data/saves/save" + std::to_string(slot) + ".sav"; }

// The profile name a slot file starts with (its length a byte, as every name here is short).
std::string ProfileIn(const std::string& slot)
{
    return slot.size() < 4 ? std::string() : slot.substr(4, static_cast<uint8_t>(slot[0]));
}

} // namespace

// The six slots are written before the run; BOB's (slot 1, at race 2) was saved last, so Continue
// plays it, and DAN's (slot 3, 25 January) longest ago: a later day of an earlier month than EVE's
// 10 February. The seventh profile is first made under the name of the profile just played, BOB:
// the screen names BOB's slot, a held Enter does not answer, and Esc takes it back; then GUS,
// asked about too, replaces DAN's slot on the yes; then BOB again, while GUS is played, replaces
// BOB's slot on the yes, so that one BOB is left, which Continue plays from race 1. The play runs
// at 640x480, the smallest screen.
TEST(FullSlotsX11, ANewProfileNamesTheProfileItWouldReplaceAndReplacesItOnlyOnYes)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    folder.SetConfig("startmenu", "0");
    folder.SetConfig("screenWidth", "640");
    folder.SetConfig("screenHeight", "480");
    folder.SetConfig("fullScreen", "0");
    const std::string names[6] = {"ANN", "BOB", "CAT", "DAN", "EVE", "FIN"};
    const Day days[6] = {{3, 2}, {3, 5}, {2, 20}, {1, 25}, {2, 10}, {2, 28}};
    std::string written[6];
    for (int slot = 0; slot < 6; ++slot) {
        written[slot] = Slot(names[slot], days[slot], slot == 1 ? 2 : 1);
        folder.Write(SlotFile(slot), written[slot]);
    }
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);

    // `new_profile NAME` opens New profile from the title and types the name; `to_title` goes from
    // the garage back to the title. The first Enter that asks is held for a second and a half, long
    // enough to repeat: its repeats must not answer. The yes is the screen's OK button, focused with
    // Down.
    const std::string play =
        PlayHelpers(shots) +
        "new_profile() { step Down 'focus continue' && step Down 'focus new' && step Return 'screen profile' && "
        "xdotool type --delay 100 \"$1\" && sleep 0.5; }; "
        "to_title() { step Up 'focus menu' && step Return 'screen title'; }; "
        "game_window; seen 'continue offered for BOB' 1 || exit 3; sleep 0.5; "
        "step Down 'focus continue' || exit 4; step Return 'profile BOB loaded, race 2' || exit 4; "
        "seen 'screen shop' 1 || exit 4; to_title || exit 5; "
        "new_profile bob || exit 6; xdotool keydown Return; sleep 1.5; xdotool keyup Return; "
        "seen 'name in use: replace BOB in slot 1?' 1 || exit 6; sleep 1; shot question; "
        "step Escape 'screen title' || exit 7; cp -r Data/saves kept || exit 7; "
        "new_profile gus || exit 8; press Return; seen 'all slots in use: replace DAN in slot 3?' 1 || exit 8; "
        "step Down 'focus ok' || exit 9; step Return 'profile GUS made over DAN in slot 3' || exit 9; "
        "seen 'screen shop' 2 || exit 9; to_title || exit 10; "
        "new_profile bob || exit 11; press Return; seen 'name in use: replace BOB in slot 1?' 2 || exit 11; "
        "step Down 'focus ok' || exit 12; step Return 'profile BOB made over BOB in slot 1' || exit 12; "
        "seen 'screen shop' 3 || exit 12; to_title || exit 13; "
        "step Down 'focus continue' || exit 14; step Return 'profile BOB loaded, race 1' || exit 14; "
        "seen 'screen shop' 4 || exit 14; to_title || exit 15; "
        "step Down 'focus continue' || exit 16; step Down 'focus new' || exit 16; step Down 'focus load' || exit 16; "
        "step Return 'screen load' || exit 16; step Escape 'screen title' || exit 16; "
        "step Up 'focus quit' || exit 17; step Return 'menu: quit' || exit 17";
    EXPECT_EQ(Play(play), 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(log.find("profile BOB made"), log.rfind("profile BOB made")) << "BOB is made once, on the yes\n" << log;
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(folder.Read("kept/save" + std::to_string(slot) + ".sav"), written[slot])
            << "Esc kept slot " << slot << " byte for byte";
    std::set<std::string> held;
    for (int slot = 0; slot < 6; ++slot) {
        const std::string bytes = folder.Read(SlotFile(slot));
        held.insert(ProfileIn(bytes));
        if (slot != 1 && slot != 3) {
            EXPECT_EQ(bytes, written[slot]) << "the yeses left slot " << slot;
        }
    }
    EXPECT_EQ(ProfileIn(folder.Read(SlotFile(3))), "GUS") << "the new profile took DAN's slot";
    EXPECT_EQ(ProfileIn(folder.Read(SlotFile(1))), "BOB");
    EXPECT_NE(folder.Read(SlotFile(1)), written[1]) << "the new BOB took the old one's slot";
    EXPECT_EQ(held.size(), 6u) << "no two slots hold one name";
    EXPECT_NE(log.find("menu: slots: ANN, BOB, CAT, GUS, EVE, FIN\n"), std::string::npos) << log;

    // The question stands on the screen at 640x480: ink along its line under the name field, past
    // where a short text would end.
    const Screenshot question(shots + "/question.png");
    ASSERT_TRUE(question.Valid());
    const LayoutPlace line = FindInLayout(folder.Read("Data/Interface/profile640.int"), "question");
    ASSERT_GT(line.x, 0);
    int inked = 0;
    for (int x = line.x; x < line.x + 300; ++x)
        for (int y = line.y; y < line.y + 14; ++y)
            inked += question.Brightness(x, y) > 150 ? 1 : 0;
    EXPECT_GT(inked, 200) << "the question shows";
}

// The game finds a slot file whatever the letter case of its name, and so does every reader of it:
// here slot 2's file is spelled SAVE2.SAV (save2.sav is gone) and holds CAT, saved after every
// other slot. The title offers CAT to continue, not BOB, saved before it, and Continue loads CAT
// from that file; nothing is written.
TEST(FullSlotsX11, ContinueOffersTheSlotSavedLastWhateverTheCaseOfItsName)
{
    SampleGameFolder folder;
    folder.SetConfig("startmenu", "0");
    folder.SetConfig("fullScreen", "0");
    const std::string names[6] = {"ANN", "BOB", "CAT", "DAN", "EVE", "FIN"};
    const Day days[6] = {{3, 2}, {3, 5}, {3, 9}, {1, 25}, {2, 10}, {2, 28}};
    std::string written[6];
    for (int slot = 0; slot < 6; ++slot) {
        written[slot] = Slot(names[slot], days[slot], slot == 2 ? 2 : 1);
        folder.Write(slot == 2 ? "Data/saves/SAVE2.SAV" : SlotFile(slot), written[slot]);
    }
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);

    const std::string play =
        PlayHelpers(ScreenshotDir()) +
        "game_window; seen 'continue offered for ' 1 || exit 3; grep -q 'continue offered for CAT' stderr.txt || exit 3; "
        "sleep 0.5; step Down 'focus continue' || exit 4; step Return 'profile CAT loaded, race 2' || exit 4; "
        "seen 'screen shop' 1 || exit 4; step Up 'focus menu' && step Return 'screen title' || exit 5; "
        "step Up 'focus quit' || exit 6; step Return 'menu: quit' || exit 6";
    EXPECT_EQ(Play(play), 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string log = folder.Read("stderr.txt");
    EXPECT_EQ(log.find("menu: continue offered for BOB"), std::string::npos) << log;
    EXPECT_FALSE(folder.Exists(SlotFile(2)));
    for (int slot = 0; slot < 6; ++slot)
        EXPECT_EQ(folder.Read(slot == 2 ? "Data/saves/SAVE2.SAV" : SlotFile(slot)), written[slot]) << slot;
}
