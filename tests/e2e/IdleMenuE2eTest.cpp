#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "GameProcess.h"

namespace {

using namespace std::chrono_literals;

// The CPU time the process has used so far, its threads' included, in seconds; -1 when it is gone.
double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12)
            ticks += std::stoll(field);
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

// The real game on the sample data, started as a player starts it (the launcher off), waits on
// its title menu: nothing there changes, so it draws nothing new and keeps to the display's pace,
// and over ten seconds it takes at most a tenth of one core.
TEST(IdleMenuE2e, TheTitleMenuLeavesTheProcessorAlone)
{
    GameRunFolder folder;
    std::filesystem::copy(DM_SOURCE_DIR "/data", folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    folder.Write("config.cfg", folder.Read("config.cfg") + "startmenu = 0\r\n");
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    bool shown = false;
    for (auto end = std::chrono::steady_clock::now() + 120s; !shown && std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms))
        shown = folder.Read("stderr.txt").find("menu: screen title") != std::string::npos;
    ASSERT_TRUE(shown) << folder.Read("stderr.txt");
    // Its first frames draw the menu; then it waits.
    std::this_thread::sleep_for(2s);
    const double before = ProcessCpuSeconds(game);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10s);
    const double used = ProcessCpuSeconds(game) - before;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_GE(before, 0.0);
    std::printf("the title menu took %.1f%% of one core\n", 100.0 * used / seconds);
    EXPECT_LE(used, 0.1 * seconds) << "CPU seconds over " << seconds << " s on the title menu";
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
}
