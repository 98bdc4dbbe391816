#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Core/PackArchive.h"
#include "GameProcess.h"

// The sample campaign played through the real program under the X server, with the keyboard as
// a player would: the launcher's Start Game, a new profile typed in, the first race started from
// the garage, the throttle and the fire key held, Esc back to the title menu; the race again to
// its finish, the results, the title menu and Quit. A second run offers to continue the profile.
// The screens are photographed as they come (menu, shop, race firing, race, results) into
// DM_SCREENSHOT_DIR or screenshots/.
namespace {

using namespace std::chrono_literals;

// The launcher, found in the server's window tree by its title, answers Enter with Start Game.
const char* const kStartGame =
    "for i in $(seq 300); do l=$(xwininfo -root -tree | awk '/\"Demo\": / {print $1; exit}'); "
    "[ -n \"$l\" ] && break; sleep 0.2; done; [ -n \"$l\" ] || exit 2; sleep 1; n=0; "
    "while xwininfo -id \"$l\" >/dev/null 2>&1 && [ $n -lt 40 ]; do "
    "xdotool windowfocus $l key Return >/dev/null 2>&1; sleep 0.5; n=$((n+1)); done; ";

// The x positions the race reports once a second of race time ("race time T speed S at X Y").
std::vector<float> RacePositions(const std::string& log)
{
    std::vector<float> xs;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" at ");
        if (line.rfind("menu: race time", 0) == 0 && at != std::string::npos)
            xs.push_back(std::stof(line.substr(at + 4)));
    }
    return xs;
}

// Waits for race 1 to be finished on the throttle held: the race takes a minute or more of race
// time, which a loaded machine stretches, so the wait lasts as long as the race goes on reporting.
const std::string kRaceOneFinished = "awaited 'race 1 finished' 1; ";

// The campaign tests' own plays, beside the shared ones. `race_seconds N` waits for N more of the
// race's once-a-second reports: a key held over two of them is held over at least one frame however
// slow the frames come. On the title menu: `new_profile` makes the profile ACE and opens its garage,
// `continue_profile [NAME]` takes Continue (the first button, once a profile is saved) to the garage
// of NAME (ACE unless given), `quit` takes Quit (the last).
std::string CampaignPlays(const std::string& shots)
{
    return PlayHelpers(shots) +
           "race_seconds() { c=$(grep -c 'race time' stderr.txt); for i in $(seq 300); do "
           "[ \"$(grep -c 'race time' stderr.txt)\" -ge $((c+$1)) ] && return 0; sleep 0.2; done; return 1; }; "
           "new_profile() { step Down 'focus new' && step Return 'screen profile' && "
           "xdotool type --delay 100 ace && sleep 0.5 && step Return 'profile ACE made' && seen 'screen shop' 1; }; "
           "continue_profile() { step Down 'focus continue' && "
           "step Return \"profile ${1:-ACE} loaded\"; }; "
           "quit() { step Up 'focus quit' && step Return 'menu: quit'; }; ";
}

std::string Le32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

std::string Le32(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return Le32(bits);
}

std::string Text32(const std::string& text) { return Le32(static_cast<uint32_t>(text.size())) + text; }

// A save slot as the game wrote it before slots kept the money and the set-up: the profile (ACE
// unless named) with the car audi_tt, its races passed and gold in the first `golds` races, saved
// on the day given (year, month, day; 15 January 2026 unless given).
std::string OlderSlot(uint32_t racesPassed, int golds, const std::string& profile = "ACE",
                      std::array<uint16_t, 3> day = {2026, 1, 15})
{
    std::string bytes = Text32(profile) + Text32("audi_tt");
    for (uint16_t field : {day[0], day[1], uint16_t{4}, day[2], uint16_t{12}, uint16_t{0}, uint16_t{0}, uint16_t{0}})
        bytes += std::string{static_cast<char>(field & 0xff), static_cast<char>(field >> 8)};
    bytes += Le32(racesPassed);
    for (int level = 0; level < 15; ++level)
        bytes += level < golds ? Le32(9.5f) + Le32(0u) : Le32(0.0f) + Le32(4u);
    return bytes;
}

// Data\scores.dat with ZED's 00:05:00 heading race 1's table and the other rows empty, scrambled.
std::string ScoresWithZed()
{
    std::string plain;
    for (uint32_t table = 0; table < 6; ++table)
        for (int row = 0; row < 7; ++row)
            plain += table == 0 && row == 0 ? Le32(table) + Text32("ZED") + Le32(0u) + Le32(5u) + Le32(0u)
                                            : Le32(table) + Text32("") + Le32(999u) + Le32(0u) + Le32(0u);
    std::vector<uint8_t> bytes(plain.begin(), plain.end());
    ScrambleBuffer(bytes);
    return std::string(bytes.begin(), bytes.end());
}

// One run of the game in the folder, played to its end: the game's error output.
std::string PlayedRun(const GameRunFolder& folder, const std::string& play,
                      const std::vector<std::string>& environment = {})
{
    const pid_t game = folder.Start(environment);
    EXPECT_GT(game, 0);
    if (game <= 0)
        return std::string();
    EXPECT_EQ(Play(play), 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    return folder.Read("stderr.txt");
}

// The game's error output from the last line holding the text on; empty when none holds it.
std::string LastSaid(const std::string& log, const std::string& text)
{
    const size_t at = log.rfind(text);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

} // namespace

TEST(CampaignX11, ANewProfileRacesAndASecondRunOffersToContinue)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);

    const int played = Play(
        CampaignPlays(shots) + kStartGame + "game_window; seen 'screen title' 1 || exit 3; sleep 1; shot menu; "
        // New profile: the first button, then the name typed and Enter.
        "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
        "xdotool type --delay 100 ace; sleep 0.5; step Return 'profile ACE made' || exit 5; "
        "seen 'screen shop' 1 || exit 5; sleep 1; shot shop; "
        // The race from the garage's first button; the throttle once the cars are let go.
        "step Down 'focus start' || exit 6; race_start 1 || exit 6; awaited 'race time 1' 1 || exit 7; "
        // Once the cars are let go, fire (Left Ctrl) held with the throttle at the opponent that
        // starts ahead.
        "xdotool keydown Up; xdotool keydown Control_L; race_seconds 2 || exit 7; shot fire; xdotool keyup Control_L; "
        "xdotool keyup Up; seen 'car: trigger released' 1 || exit 7; seen 'race time 2' 1 || exit 7; "
        "step Escape 'race given up' || exit 8; seen 'screen title' 2 || exit 8; sleep 1; "
        // Continue (the first button now), the race to its finish, the results.
        "step Down 'focus continue' || exit 9; "
        "step Return 'profile ACE loaded' || exit 9; seen 'screen shop' 2 || exit 9; sleep 1; "
        "step Down 'focus start' || exit 10; race_start 1 || exit 10; sleep 6; "
        "xdotool keydown Up; sleep 1.2; shot race; " + kRaceOneFinished + "r=$?; xdotool keyup Up; [ $r -eq 0 ] || exit 11; "
        "seen 'screen results' 1 || exit 11; sleep 1; shot results; "
        // Back to the garage, to the title menu by its last button, and Quit, the title's last.
        "step Down 'focus continue' || exit 12; step Return 'screen shop' || exit 12; sleep 0.5; "
        "step Up 'focus menu' || exit 13; step Return 'screen title' || exit 13; sleep 0.5; "
        "step Up 'focus quit' || exit 14; step Return 'menu: quit' || exit 14");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string log = folder.Read("stderr.txt");
    const std::vector<float> xs = RacePositions(log);
    ASSERT_FALSE(xs.empty()) << log;
    EXPECT_GT(xs.back(), xs.front() + 5.0f) << "the held throttle moved the car along the track\n" << log;
    EXPECT_NE(log.find("race 1 finished"), std::string::npos);
    EXPECT_EQ(log.find("is not a live"), std::string::npos) << log;
    // The car's script reports the trigger let go: its gun was turned onto an opponent (the one
    // beside it or the one ahead), and the shots took some of its life, which its armour (its
    // description's) adds to the 100 its damage leaves and which takes the hits first.
    const std::string aimed = "car: trigger released (mgun), aimed at ";
    const size_t report = log.find(aimed);
    ASSERT_NE(report, std::string::npos) << log;
    const std::string life = ", its life ";
    const size_t at = log.find(life, report);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string model = log.substr(report + aimed.size(), at - report - aimed.size());
    const std::string description = folder.Read("Data/Descriptions/" + model + ".xml");
    const size_t armour = description.find(" armour=\"");
    ASSERT_NE(armour, std::string::npos) << model;
    const int full = 100 + std::stoi(description.substr(armour + 9));
    EXPECT_LT(std::stoi(log.substr(at + life.size())), full) << log;

    // What the run wrote: the settings, the bindings it read, the profile's slot and the records.
    EXPECT_NE(folder.Read("config.cfg").find("screenWidth = 1024"), std::string::npos);
    EXPECT_EQ(folder.Read("Actions.cfg").find("accelerate;Accelerate;Up;false"), 0u) << folder.Read("Actions.cfg");
    const std::string slot = folder.Read("Data/saves/save0.sav");
    ASSERT_GE(slot.size(), 155u);
    EXPECT_EQ(slot.substr(0, 7), std::string("\x03\0\0\0ACE", 7)) << "the profile's name";
    // The player name the slot keeps is the race's car model, "audi_tt"; the garage follows its
    // zero byte.
    const size_t player = static_cast<uint8_t>(slot[7]);
    ASSERT_EQ(slot.size(), 148u + 3u + player);
    EXPECT_EQ(slot.substr(11, 14), std::string("audi_tt\0garage", 14)) << "the player's name";
    EXPECT_EQ(static_cast<uint8_t>(slot[4 + 3 + 4 + player + 16]), 2u) << "races passed: the next race is the second";
    EXPECT_EQ(folder.Read("Data/scores.dat").size(), 6u * 7u * 20u + 3u);

    // A second run (the launcher answered by its setting this time) offers to continue.
    const pid_t again = folder.Start({"DM_LAUNCHER_ANSWER=1000"});
    ASSERT_GT(again, 0);
    const int second = Play(PlayHelpers(shots) + "game_window; seen 'continue offered for ACE' 1 || exit 3; sleep 1; "
                                             "step Up 'focus quit' || exit 4; step Return 'menu: quit' || exit 4");
    EXPECT_EQ(second, 0) << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(again, 60s), 0) << folder.Read("stderr.txt");
}

// The options screen rebinds Fire to F5: the screen shows it, Actions.cfg holds it, and in the race
// F5 fires while Left Ctrl, its old key, no longer does. (A letter would do as well, but one held
// over slow test frames repeats as typed characters, which the window hands over one a frame, and
// Esc would wait behind them.)
TEST(CampaignX11, AKeyReboundOnTheOptionsScreenIsShownSavedAndFires)
{
    SampleGameFolder folder;
    const std::string log = PlayedRun(
        folder,
        CampaignPlays(ScreenshotDir()) + kStartGame + "game_window; seen 'screen title' 1 || exit 3; sleep 1; "
        // Options: the fourth button from the bottom.
        "step Up 'focus quit' || exit 4; step Up 'focus records' || exit 4; step Up 'focus options' || exit 4; "
        "step Return 'screen options' || exit 4; seen 'binding Accelerate: Up' 1 || exit 4; "
        // Next action (the third button from the bottom) four times: Brake, Steer left, Steer right, Fire.
        "step Up 'focus back' || exit 5; step Up 'focus key_assign' || exit 5; step Up 'focus key_next' || exit 5; "
        "step Return 'binding Brake' || exit 5; step Return 'binding Steer left' || exit 5; "
        "step Return 'binding Steer right' || exit 5; step Return 'binding Fire: LCtrl' || exit 5; "
        // Press a new key, then F.
        "step Down 'focus key_assign' || exit 6; step Return 'binding Fire: LCtrl' || exit 6; "
        "step F5 'binding Fire: F5' || exit 6; sleep 1; shot options-rebound; "
        // Back to the title, a new profile, its first race.
        "step Down 'focus back' || exit 7; step Return 'screen title' || exit 7; sleep 0.5; "
        "new_profile || exit 8; sleep 1; "
        "step Down 'focus start' || exit 9; race_start 1 || exit 9; awaited 'race time 1' 1 || exit 9; "
        // Left Ctrl held fires nothing now; F5 held does.
        "xdotool keydown Control_L; race_seconds 2; xdotool keyup Control_L; race_seconds 1; "
        "[ \"$(grep -c 'car: trigger released' stderr.txt)\" -eq 0 ] || exit 10; "
        "xdotool keydown Up; xdotool keydown F5; race_seconds 2; shot fire-rebound; "
        "xdotool keyup F5; xdotool keyup Up; "
        "seen 'car: trigger released' 1 || exit 11; "
        "step Escape 'race given up' || exit 12; seen 'screen title' 3 || exit 12; sleep 0.5; quit || exit 13");
    EXPECT_NE(log.find("menu: key F5 for Fire"), std::string::npos) << log;
    const std::string bindings = folder.Read("Actions.cfg");
    EXPECT_NE(bindings.find("\nfire;Fire;F5;false\r\n"), std::string::npos) << bindings;
    EXPECT_EQ(bindings.find("LCtrl"), std::string::npos) << "no action keeps the old key\n" << bindings;
    EXPECT_NE(bindings.find("accelerate;Accelerate;Up;false\r\n"), std::string::npos) << bindings;
}

// The records a run saves are there at the next start: a run finishes race 1 behind ZED's record
// read from the scores file (so its time is no new record), and the next run's Records screen lists
// both times.
TEST(CampaignX11, RecordsOutliveTheRunAndOnlyANewBestIsANewRecord)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    folder.Write("Data/scores.dat", ScoresWithZed());
    const std::string first = PlayedRun(
        folder, CampaignPlays(shots) + kStartGame + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; "
        "new_profile || exit 4; sleep 0.5; "
        "step Down 'focus start' || exit 5; race_start 1 || exit 5; sleep 6; "
        "xdotool keydown Up; " + kRaceOneFinished + "r=$?; xdotool keyup Up; [ $r -eq 0 ] || exit 6; "
        "seen 'screen results' 1 || exit 6; sleep 1; shot results-behind-record; "
        "step Down 'focus continue' || exit 7; step Return 'screen shop' || exit 7; sleep 0.5; "
        "step Up 'focus menu' || exit 7; step Return 'screen title' || exit 7; sleep 0.5; quit || exit 8");
    EXPECT_NE(first.find("menu: results: no new record"), std::string::npos) << first;
    const std::string finished = LastSaid(first, "records of Moor run: ");
    EXPECT_EQ(finished.find("records of Moor run: 1. ZED 00:05:00, 2. ACE 01:"), 0u) << first;

    // The next run lists both times on its Records screen.
    const std::string next = PlayedRun(
        folder,
        CampaignPlays(shots) + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; "
        "step Up 'focus quit' || exit 4; step Up 'focus records' || exit 4; "
        "step Return 'screen records' || exit 4; sleep 1; shot records-next-run; "
        "step Down 'focus next' || exit 5; step Down 'focus back' || exit 5; "
        "step Return 'screen title' || exit 5; sleep 0.5; quit || exit 6",
        {"DM_LAUNCHER_ANSWER=1000"});
    EXPECT_EQ(LastSaid(next, "records of Moor run: "), finished) << next;
}

// Lit cells of the race display's ammunition bar (17 cells, 10 pixels apart, from 20 pixels in and 72
// up from the bottom of the 1024 x 768 window: hud1024.int) in a photograph of a race.
int AmmunitionCellsLit(const std::string& path)
{
    const Screenshot shot(path);
    int lit = 0;
    for (int cell = 0; cell < 17; ++cell)
        lit += shot.Brightness(24 + 10 * cell, shot.image.height - 65) > 150;
    return lit;
}

// A profile saved before slots kept the garage comes back with its prizes (three golds: 13,000) in the
// last race. In the garage the player shows the guns on sale in turn and buys the rocket launcher
// onto the empty second mount, the plasma gun onto the third and the gauss gun onto the first, where
// the machine gun is taken back for half its price. In the race each of the three fires as the
// weapon keys step to it: the car's script names the weapon whose trigger was let go, and the race
// display's ammunition bar shows the shots spent. Continue, in this run and the next, finds the
// money and the set-up as they were left.
TEST(CampaignX11, TheGarageFitsTheGunsChosenOnTheirMountsAndEachFiresInTheRace)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    folder.Write("Data/saves/save0.sav", OlderSlot(4, 3));
    const std::string setUp = "mounts 1  Gauss gun, 2  Rocket launcher, 3  Plasma gun; Mine  Spike mine; Armour  -; "
                              "Engine  -; Super  1 of 3";
    // `show_gun NAME` presses the gun row (focused) until it shows the gun; `buy_gun NAME MOUNT` buys it
    // there from the gun row, and comes back to it.
    const std::string guns =
        "show_gun() { for t in $(seq 12); do grep 'offers: gun' stderr.txt | tail -n1 | grep -q \"offers: gun $1 \" "
        "&& return 0; step Return 'offers: gun' || return 1; done; return 1; }; "
        "buy_gun() { show_gun $1 && step Down 'focus mount' && step Down 'focus buy_weapon' && "
        "step Return \"bought $1 onto mount $2\" && step Up 'focus mount' && step Up 'focus gun'; }; "
        "fire() { xdotool keydown Control_L; race_seconds 2; shot fire-$1; xdotool keyup Control_L; "
        "seen \"car: trigger released ($1)\" 1; }; ";
    const std::string log = PlayedRun(
        folder, CampaignPlays(shots) + guns + kStartGame + "game_window; seen 'continue offered for ACE' 1 || exit 3; "
        "sleep 0.5; continue_profile || exit 4; seen 'screen shop' 1 || exit 4; sleep 0.5; shot garage-before; "
        "step Down 'focus start' || exit 5; step Down 'focus gun' || exit 5; "
        "buy_gun rlauncher 2 || exit 5; buy_gun plasma 3 || exit 6; buy_gun gauss 1 || exit 7; sleep 1; shot garage-guns; "
        // The race, the throttle held once the cars are let go; the gauss gun is the first mount's.
        "step Up 'focus start' || exit 8; race_start 3 || exit 8; awaited 'race time 1' 1 || exit 8; "
        "xdotool keydown Up; fire gauss || exit 9; press e; fire rlauncher || exit 10; press e; fire plasma || exit 11; "
        "xdotool keyup Up; step Escape 'race given up' || exit 12; seen 'screen title' 2 || exit 12; sleep 0.5; "
        // Continue finds the garage as it was left.
        "continue_profile || exit 13; seen 'screen shop' 2 || exit 13; sleep 0.5; "
        "step Up 'focus menu' || exit 14; step Return 'screen title' || exit 14; sleep 0.5; quit || exit 14");
    EXPECT_NE(log.find("menu: garage: money 13000; mounts 1  Machine gun, 2  -, 3  -; "), std::string::npos)
        << "the prizes of three golds, and the machine gun by its name\n" << log;
    EXPECT_NE(log.find("menu: offers: gun rlauncher on 2 for 2600;"), std::string::npos) << log;
    EXPECT_NE(log.find("menu: offers: gun gauss on 1 for 4150;"), std::string::npos)
        << "the gauss gun's 4500 less the machine gun's 350\n" << log;
    for (const char* gun : {"gauss", "rlauncher", "plasma"}) {
        const int lit = AmmunitionCellsLit(shots + "/fire-" + gun + ".png");
        EXPECT_GT(lit, 0) << gun;
        EXPECT_LT(lit, 17) << gun << ": its shots spent ammunition";
    }
    EXPECT_NE(log.find("menu: garage: money 3050; " + setUp), std::string::npos) << "bought\n" << log;
    // What the race paid (a crow the guns hit pays its bounty) stays with the profile given up.
    const std::string loaded = log.substr(log.rfind("profile ACE loaded"));
    const size_t at = loaded.find("menu: garage: money ");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string kept = loaded.substr(at + 6, loaded.find('\n', at) - at - 6);
    EXPECT_NE(kept.find("; " + setUp), std::string::npos) << kept;
    EXPECT_GE(std::stol(kept.substr(std::string("garage: money ").size())), 3050) << kept;

    // The next run's Continue finds the same garage.
    const std::string next = PlayedRun(
        folder,
        CampaignPlays(shots) + "game_window; seen 'continue offered for ACE' 1 || exit 3; sleep 0.5; "
        "continue_profile || exit 4; seen 'screen shop' 1 || exit 4; sleep 1; shot garage-next-run; "
        "step Up 'focus menu' || exit 5; step Return 'screen title' || exit 5; sleep 0.5; quit || exit 6",
        {"DM_LAUNCHER_ANSWER=1000"});
    EXPECT_NE(next.find("menu: " + kept), std::string::npos) << next;
}

// Continue offers the profile saved last, whatever its slot: BOB, saved after ACE, in the second
// slot; once ACE is loaded from the load screen and buys a super-weapon charge (which saves it),
// Continue offers ACE.
TEST(CampaignX11, ContinueLoadsTheProfilePlayedLast)
{
    SampleGameFolder folder;
    folder.Write("Data/saves/save0.sav", OlderSlot(2, 1, "ACE", {2026, 1, 15}));
    folder.Write("Data/saves/save1.sav", OlderSlot(3, 2, "BOB", {2026, 2, 10}));
    const std::string log = PlayedRun(
        folder, CampaignPlays(ScreenshotDir()) + kStartGame + "game_window; seen 'screen title' 1 || exit 3; "
        "sleep 0.5; continue_profile BOB || exit 4; seen 'screen shop' 1 || exit 4; sleep 0.5; "
        "step Up 'focus menu' || exit 5; step Return 'screen title' || exit 5; sleep 0.5; "
        "step Down 'focus continue' || exit 6; step Down 'focus new' || exit 6; step Down 'focus load' || exit 6; "
        "step Return 'screen load' || exit 6; step Down 'focus slot1' || exit 6; step Return 'profile ACE loaded' || exit 6; "
        "seen 'screen shop' 2 || exit 7; step Up 'focus menu' || exit 7; step Up 'focus buy_super' || exit 7; "
        "step Return 'bought shockwave' || exit 7; step Down 'focus menu' || exit 8; step Return 'screen title' || exit 8; "
        "sleep 0.5; quit || exit 9");
    const size_t first = log.find("menu: continue offered for ");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.substr(first, log.find('\n', first) - first), "menu: continue offered for BOB") << log;
    EXPECT_NE(log.find("menu: profile BOB loaded, race 3"), std::string::npos) << log;
    EXPECT_EQ(LastSaid(log, "menu: continue offered for "), "menu: continue offered for ACE") << log;
}
