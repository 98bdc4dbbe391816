#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Dialogs.h"

namespace {

// Where the dialogs' pictures go: DM_SCREENSHOT_DIR, or screenshots/ under the test's folder.
std::string ScreenshotDir()
{
    const char* dir = std::getenv("DM_SCREENSHOT_DIR");
    const std::string path = dir && *dir ? dir : "screenshots";
    std::filesystem::create_directories(path);
    return std::filesystem::absolute(path).string();
}

// Plays the user from outside the program, as the X server sees it: waits for the window with
// that title, photographs it into <shot>.png, then runs the given xdotool actions on it. A
// process, not a thread: the message box may fork, which a second thread could deadlock.
pid_t ActOnWindow(const std::string& title, const std::string& shot, const std::string& actions)
{
    // The window's title is matched in the server's window tree (the title is stored as UTF-8,
    // which name searches of some tools skip).
    const std::string script = "for i in $(seq 100); do id=$(xwininfo -root -tree | awk '/\"" + title +
                               "\": / {print $1; exit}'); [ -n \"$id\" ] && break; sleep 0.2; done; "
                               "[ -n \"$id\" ] || exit 1; sleep 1; "
                               "xwd -silent -id \"$id\" | xwdtopnm 2>/dev/null | pnmtopng > '" +
                               ScreenshotDir() + "/" + shot + ".png'; "
                               // Repeats an action until the window is gone: a key sent while the
                               // window is still settling may be lost.
                               "until_closed() { n=0; while xwininfo -id \"$id\" >/dev/null 2>&1 && [ $n -lt 40 ]; "
                               "do \"$@\" >/dev/null 2>&1; sleep 0.5; n=$((n+1)); done; "
                               "! xwininfo -id \"$id\" >/dev/null 2>&1; }; " +
                               actions;
    const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
    pid_t pid = -1;
    posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ);
    return pid;
}

int HelperResult(pid_t helper)
{
    int status = 0;
    if (helper <= 0 || waitpid(helper, &status, 0) != helper)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(DialogX11, LauncherClosedWithEscapeAnswersExit)
{
    unsetenv("DM_LAUNCHER_ANSWER");
    const pid_t user = ActOnWindow("Demo", "launcher", "until_closed xdotool windowfocus $id key Escape");
    EXPECT_EQ(Platform::ShowLauncher(), Platform::kLauncherExit);
    EXPECT_EQ(HelperResult(user), 0);
}

TEST(DialogX11, OptionsDialogReportsCheckBoxClickThenOkOnEnter)
{
    Platform::OptionsDialogState state;
    state.mode.items = {"640x480x16", "800x600x16"};
    state.mode.selected = 1;
    state.frequency.items = {"11025", "22050", "44100"};
    state.frequency.selected = 1;
    state.bitrate.items = {"8", "16"};
    state.bitrate.selected = 0;
    for (int id : {Platform::kBlurCheck, Platform::kBloomCheck, Platform::kLensFlareCheck, Platform::kDustCheck,
                   Platform::kWheelCheck, Platform::kWeatherCheck, Platform::kContrastCheck, Platform::kShadowsCheck})
        state.checks[id] = true;
    state.particles = {0, 25, 25, {}};
    state.distance = {100, 600, 200, {150, 200, 250, 300, 350, 400, 450, 500, 550}};

    // Bloom's box sits at (123, 40) dialog units; a unit is 1.5 x 1.625 pixels.
    const pid_t user = ActOnWindow("Options", "options",
                                        "xdotool windowfocus $id; sleep 0.5; xdotool mousemove --window $id 190 71; "
                                        "sleep 0.5; xdotool click 1; sleep 0.5; "
                                        "until_closed xdotool windowfocus $id key Return");
    std::vector<int> commands;
    const int result = Platform::RunOptionsDialog(state, [&commands](int command) {
        commands.push_back(command);
        return command == Platform::kOptionsOk || command == Platform::kOptionsCancel ? command : 0;
    });
    EXPECT_EQ(HelperResult(user), 0);
    EXPECT_EQ(result, Platform::kOptionsOk);
    EXPECT_EQ(commands, (std::vector<int>{Platform::kBloomCheck, Platform::kOptionsOk}));
    EXPECT_FALSE(state.checks[Platform::kBloomCheck]);
    EXPECT_TRUE(state.checks[Platform::kBlurCheck]);
}
