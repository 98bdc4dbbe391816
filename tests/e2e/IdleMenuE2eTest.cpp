#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GameProcess.h"

namespace {

using namespace std::chrono_literals;

// The test's race: it finishes two seconds after the start, with a car blown up beside the
// player's, whose burning debris still flies as the level stops.
const char* const kShortRaceWithDebris = R"(
local step = Race.Step
function Race.Step()
    local outcome = step()
    if outcome == nil and Race.started and GetTime2() >= 2 then
        local x, y, z = GetPlayerPosition()
        Explosion('wreck_exp', x, y + 5, z)
        return 'finished'
    end
    return outcome
end
)";

// One of the renderer's once-a-second reports in the log.
struct FrameReport {
    int drawn = 0;
    int undrawn = 0;
    int milliseconds = 0;
    std::string line;
};

// The reports written after the given offset of the log.
std::vector<FrameReport> ReportsAfter(const std::string& log, size_t offset)
{
    std::vector<FrameReport> reports;
    std::istringstream lines(log.substr(std::min(offset, log.size())));
    for (std::string line; std::getline(lines, line);) {
        FrameReport r;
        if (std::sscanf(line.c_str(), "render: %d frames drawn, %d not drawn in %d ms", &r.drawn, &r.undrawn,
                        &r.milliseconds) == 3) {
            r.line = line;
            reports.push_back(r);
        }
    }
    return reports;
}

std::string Lines(const std::vector<FrameReport>& reports)
{
    std::string text;
    for (const FrameReport& r : reports)
        text += r.line + "\n";
    return text;
}

} // namespace

// The real game on the sample data, played with the keyboard as a player plays it (the pointer
// inside the window): a new profile, a race to its finish, the results and the garage, back to
// the title menu. There nothing changes, so the game draws no frame, and its main loop keeps to
// the display's pace rather than spinning. What it draws, and why, is read from the renderer's
// reports in its log (DM_LOG=1): frames drawn and passed over each second, whatever the
// machine's load makes of the seconds.
TEST(IdleMenuE2e, AfterARaceTheMenusDrawNothingWhileNothingChanges)
{
    const std::string shots = ScreenshotDir();
    SampleGameFolder folder;
    folder.SetConfig("startmenu", "0");
    folder.Write("Data/Scripts/racing.lua", folder.Read("Data/Scripts/racing.lua") + kShortRaceWithDebris);
    const pid_t game = folder.Start({"DM_LOG=1"});
    ASSERT_GT(game, 0);
    const int played = Play(
        PlayHelpers(shots) + "game_window; seen 'screen title' 1 || exit 3; sleep 0.5; "
        "step Down 'focus new' || exit 4; step Return 'screen profile' || exit 4; "
        "xdotool type --delay 100 ace; sleep 0.5; step Return 'profile ACE made' || exit 5; "
        "seen 'screen shop' 1 || exit 5; sleep 0.5; "
        "step Down 'focus start' || exit 6; race_start 1 || exit 6; "
        // The level loads and counts down: a loaded machine takes its time.
        "for i in $(seq 600); do grep -q 'screen results' stderr.txt && break; sleep 0.2; done; "
        "seen 'screen results' 1 || exit 7; sleep 0.5; "
        "step Down 'focus continue' || exit 8; step Return 'screen shop' || exit 8; sleep 0.5; "
        "step Up 'focus menu' || exit 9; step Return 'screen title' || exit 9; sleep 0.5; shot idle-title");
    const std::string playedLog = folder.Read("stderr.txt");
    EXPECT_EQ(played, 0) << "see the exit codes in the play; the game said:\n" << playedLog;
    EXPECT_NE(playedLog.find("menu: race 1 finished"), std::string::npos) << playedLog;

    int pace = 0;
    const size_t paceAt = playedLog.find("render: the main loop keeps to ");
    if (paceAt != std::string::npos)
        pace = std::atoi(playedLog.c_str() + paceAt + std::strlen("render: the main loop keeps to "));
    EXPECT_GT(pace, 0) << "the sample's settings keep the loop to the display\n" << playedLog;

    // The title's first frames draw it; from the first second without a frame drawn, every
    // second is without one.
    const size_t title = playedLog.rfind("menu: screen title");
    constexpr size_t kQuietSeconds = 5;
    std::vector<FrameReport> reports;
    size_t quietFrom = 0;
    bool quiet = false;
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(200ms)) {
        reports = ReportsAfter(folder.Read("stderr.txt"), title);
        for (quietFrom = 0; quietFrom < reports.size() && reports[quietFrom].drawn > 0; ++quietFrom) {
        }
        quiet = quietFrom < reports.size();
        if (quiet && reports.size() - quietFrom > kQuietSeconds)
            break;
    }
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    ASSERT_TRUE(quiet) << "the title menu drew frames every second:\n" << Lines(reports);
    ASSERT_GT(reports.size() - quietFrom, kQuietSeconds) << Lines(reports);
    for (size_t i = quietFrom; i < reports.size(); ++i) {
        const FrameReport& r = reports[i];
        EXPECT_EQ(r.drawn, 0) << "a frame drawn while nothing changed:\n" << Lines(reports);
        // A loaded machine makes fewer passes, never more.
        EXPECT_LE(r.drawn + r.undrawn, pace * r.milliseconds * 3 / 2000 + 2) << "passes beyond the display's pace\n"
                                                                               << Lines(reports);
    }
}
