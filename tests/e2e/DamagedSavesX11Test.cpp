#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Fixtures/Bytes.h"
#include "GameProcess.h"

// Damaged save slots met through the real program's menus, as a player meets them: each is loaded
// by Continue or Load profile, the game says on stderr which slot it is and what it did with it,
// and the garage and the title menu go on answering the keys.
namespace {

using namespace std::chrono_literals;

std::string Float(float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Int(bits);
}

std::string Text(const std::string& text) { return Int(static_cast<int32_t>(text.size())) + text; }

// A slot of the profile `name` with the car audi_tt and the garage bytes behind it (none: a slot
// saved before slots kept the garage), its races passed and race 1's time and medal.
std::string Slot(const std::string& name, int32_t racesPassed, float time, int32_t medal,
                 const std::string& garage = "")
{
    std::string bytes = Text(name) + Text(garage.empty() ? "audi_tt" : std::string("audi_tt\0", 8) + garage);
    for (uint16_t field : {2026, 1, 4, 15, 12, 0, 0, 0})
        bytes += std::string{static_cast<char>(field & 0xff), static_cast<char>(field >> 8)};
    bytes += Int(racesPassed) + Float(time) + Int(medal);
    for (int level = 1; level < 15; ++level)
        bytes += Float(0.0f) + Int(4);
    return bytes;
}

// The garage behind the player name: money and the machine gun alone.
std::string Garage(float money)
{
    std::string bytes = "garage" + Float(money) + Text("mgun");
    for (int name = 1; name < 9; ++name)
        bytes += Text("");
    return bytes + Int(0) + Text("");
}

} // namespace

// Slot 0 has passed no race (Continue would run the campaign's race 0), slot 1 holds a medal that
// has no prize, slot 2 money past 2^63 (shown negative through a "%d"), slot 3 is cut short.
TEST(DamagedSavesX11, DamagedSlotsAreNamedAndTheMenusGoOn)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    folder.Write("Data/saves/save0.sav", Slot("ACE", 0, 9.5f, 0));
    folder.Write("Data/saves/save1.sav", Slot("BEE", 2, 9.5f, 7));
    folder.Write("Data/saves/save2.sav", Slot("CID", 2, 0.0f, 4, Garage(1e19f)));
    folder.Write("Data/saves/save3.sav", Slot("DOT", 2, 0.0f, 4).substr(0, 60));
    const pid_t game = folder.Start({"DM_LAUNCHER_ANSWER=1000"});
    ASSERT_GT(game, 0);

    // From the title, `load_slot N` opens Load profile and presses the Nth slot's button;
    // `to_title` leaves the garage by its last button.
    const std::string play =
        PlayHelpers(shots) +
        "load_slot() { step Down 'focus continue' && step Down 'focus new' && step Down 'focus load' && "
        "step Return 'screen load' && for i in $(seq \"$1\"); do step Down \"focus slot$i\" || return 1; done && "
        "press Return; }; "
        "to_title() { step Up 'focus menu' && step Return 'screen title'; }; "
        "game_window; seen 'continue offered for ACE' 1 || exit 3; sleep 0.5; "
        "step Down 'focus continue' || exit 4; step Return 'profile ACE loaded' || exit 4; "
        "seen 'screen shop' 1 || exit 4; sleep 1; shot damaged-continue; to_title || exit 5; "
        "load_slot 2 || exit 6; seen 'profile BEE loaded' 1 || exit 6; seen 'screen shop' 2 || exit 6; "
        "to_title || exit 7; "
        "load_slot 3 || exit 8; seen 'profile CID loaded' 1 || exit 8; seen 'screen shop' 3 || exit 8; sleep 1; "
        "shot damaged-money; to_title || exit 9; "
        "load_slot 4 || exit 10; seen 'profile in slot 3 not loaded' 1 || exit 10; "
        "step Escape 'screen title' || exit 11; sleep 0.5; "
        "step Up 'focus quit' || exit 12; step Return 'menu: quit' || exit 12";
    EXPECT_EQ(Play(play), 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string log = folder.Read("stderr.txt");
    for (const char* said : {
             "Dravenmoor: Data/saves/save0.sav: races passed 0 is below 1; taken as 1\n",
             "menu: profile ACE loaded, race 1\n",
             "menu: garage: money 3000;",
             "Dravenmoor: Data/saves/save1.sav: level 1 has the medal 7, not one of 0 to 4; its result is dropped\n",
             "menu: profile BEE loaded, race 2\n",
             "menu: garage: money 0;",
             "menu: garage: money 9999999980506447872;",
             "Dravenmoor: Data/saves/save3.sav: the file is cut short or a length in it runs past its end; "
             "nothing is loaded\n",
         })
        EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_EQ(log.find("menu: garage: money -"), std::string::npos) << log;
}
