#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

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

} // namespace

TEST(CampaignX11, ANewProfileRacesAndASecondRunOffersToContinue)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);

    const int played = Play(
        PlayHelpers(shots) + kStartGame + "game_window; seen 'screen title' 1 || exit 3; sleep 1; shot menu; "
        // New profile: the first button, then the name typed and Enter.
        "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
        "xdotool type --delay 100 ace; sleep 0.5; step Return 'profile ACE made' || exit 5; "
        "seen 'screen shop' 1 || exit 5; sleep 1; shot shop; "
        // The race from the garage's first button; the throttle once the cars are let go.
        "step Down 'focus start' || exit 6; step Return 'race 1 started' || exit 6; seen 'race time 1' 1 || exit 7; "
        // Once the cars are let go, fire (Left Ctrl) held with the throttle at the opponent that
        // starts ahead.
        "xdotool keydown Up; xdotool keydown Control_L; sleep 1.5; shot fire; xdotool keyup Control_L; "
        "xdotool keyup Up; seen 'car: trigger released' 1 || exit 7; seen 'race time 2' 1 || exit 7; "
        "step Escape 'race given up' || exit 8; seen 'screen title' 2 || exit 8; sleep 1; "
        // Continue (the second button now), the race to its finish, the results.
        "step Down 'focus new' || exit 9; step Down 'focus continue' || exit 9; "
        "step Return 'profile ACE loaded' || exit 9; seen 'screen shop' 2 || exit 9; sleep 1; "
        "step Down 'focus start' || exit 10; step Return 'race 1 started' || exit 10; sleep 6; "
        "xdotool keydown Up; sleep 1.2; shot race; seen 'race 1 finished' 1; r=$?; xdotool keyup Up; [ $r -eq 0 ] || exit 11; "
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
    // The car's script reports the trigger let go: its gun was turned onto the opponent, and
    // the shots damaged it.
    const std::string fired = "car: trigger released, aimed at zil_130_, its damage ";
    const size_t report = log.find(fired);
    ASSERT_NE(report, std::string::npos) << log;
    EXPECT_GT(std::stoi(log.substr(report + fired.size())), 0) << log;

    // What the run wrote: the settings, the bindings it read, the profile's slot and the records.
    EXPECT_NE(folder.Read("config.cfg").find("screenWidth = 1024"), std::string::npos);
    EXPECT_EQ(folder.Read("Actions.cfg").find("accelerate;Accelerate;Up;false"), 0u) << folder.Read("Actions.cfg");
    const std::string slot = folder.Read("Data/saves/save0.sav");
    ASSERT_GE(slot.size(), 155u);
    EXPECT_EQ(slot.substr(0, 7), std::string("\x03\0\0\0ACE", 7)) << "the profile's name";
    // The player name the slot keeps is the race's car model, "audi_tt".
    EXPECT_EQ(slot.substr(7, 11), std::string("\x07\0\0\0audi_tt", 11)) << "the player's name";
    EXPECT_EQ(static_cast<uint8_t>(slot[4 + 3 + 4 + 7 + 16]), 2u) << "races passed: the next race is the second";
    EXPECT_EQ(folder.Read("Data/scores.dat").size(), 6u * 7u * 20u + 3u);

    // A second run (the launcher answered by its setting this time) offers to continue.
    const pid_t again = folder.Start({"DM_LAUNCHER_ANSWER=1000"});
    ASSERT_GT(again, 0);
    const int second = Play(PlayHelpers(shots) + "game_window; seen 'continue offered for ACE' 1 || exit 3; sleep 1; "
                                             "step Up 'focus quit' || exit 4; step Return 'menu: quit' || exit 4");
    EXPECT_EQ(second, 0) << folder.Read("stderr.txt");
    EXPECT_EQ(WaitForExit(again, 60s), 0) << folder.Read("stderr.txt");
}
