#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures/TempDir.h"

namespace {

using namespace std::chrono_literals;

const std::string kBindings = "fire;Fire;LCtrl;false\r\nslot;Weapon 5;5;true\r\n";

// A game folder whose "main" script marks that the main loop runs, and a stand-in for the
// desktop's web-address opener that writes down what it was given.
class GameFolder : public TempDataFolder {
public:
    explicit GameFolder(int startmenu, bool withBindings = true)
    {
        Write("config.cfg", "startmenu = " + std::to_string(startmenu) + "\r\nscreenWidth = 320\r\nscreenHeight = 240\r\n");
        if (withBindings)
            Write("Actions.cfg", kBindings);
        Write("Data/Scripts/list.dat", "main t_system main\n");
        Write("Data/Scripts/main.lua", "local marker = io.open('running.txt', 'w')\n"
                                       "marker:write('frame') marker:close()\n"
                                       "while true do Update() end\n");
        Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > opened.txt\n");
        std::filesystem::permissions(Path() / "bin/xdg-open", std::filesystem::perms::owner_all);
    }

    // Starts the game in this folder, its error output into stderr.txt.
    pid_t Start(const std::vector<std::string>& extraEnvironment = {}) const
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "PATH=", 5) == 0)
                environment.push_back("PATH=" + (Path() / "bin").string() + ":" + (*e + 5));
            else
                environment.push_back(*e);
        }
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char program[] = DM_GAME;
        char* argv[] = {program, nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, DM_GAME, &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : -1;
    }

    bool WaitFor(const std::string& file, std::chrono::seconds limit) const
    {
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms))
            if (Exists(file))
                return true;
        return false;
    }
};

// The exit code, or -1 when the program did not end in time (it is killed then).
int WaitForExit(pid_t pid, std::chrono::seconds limit)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(50ms)) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace

TEST(GameE2e, TerminatedGameSavesItsSettingsAndBindings)
{
    GameFolder folder(0);
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    ASSERT_TRUE(folder.WaitFor("running.txt", 60s)) << folder.Read("stderr.txt");
    kill(game, SIGTERM);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");

    const std::string settings = folder.Read("config.cfg");
    std::istringstream lines(settings);
    std::string line;
    int count = 0;
    while (std::getline(lines, line, '\n')) {
        EXPECT_TRUE(std::regex_match(line, std::regex("[A-Za-z_]+ = -?[0-9.e+-]+\r"))) << line;
        ++count;
    }
    EXPECT_EQ(count, 32) << "every setting is written back";
    EXPECT_NE(settings.find("startmenu = 0\r\n"), std::string::npos);
    EXPECT_NE(settings.find("screenWidth = 320\r\n"), std::string::npos);
    EXPECT_EQ(folder.Read("Actions.cfg"), kBindings) << "the bindings read are written back unchanged";

    ASSERT_TRUE(folder.WaitFor("opened.txt", 10s));
    EXPECT_EQ(folder.Read("opened.txt"), "https://dravenmoor.example/statistics\n");
}

TEST(GameE2e, MissingBindingsEndTheRunWithoutWritingAnEmptyFile)
{
    GameFolder folder(0, false);
    const pid_t game = folder.Start();
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_FALSE(folder.Exists("running.txt")) << "the main loop never starts without bindings";
    EXPECT_FALSE(folder.Exists("Actions.cfg"));
    EXPECT_NE(folder.Read("stderr.txt").find("Actions.cfg"), std::string::npos) << "the missing file is named";
    EXPECT_NE(folder.Read("config.cfg").find("startmenu = 0\r\n"), std::string::npos) << "settings still saved";
}

TEST(GameE2e, LauncherExitEndsTheRunWithNothingSaved)
{
    GameFolder folder(1);
    const std::string settings = folder.Read("config.cfg");
    const pid_t game = folder.Start({"DM_LAUNCHER_ANSWER=1002"});
    ASSERT_GT(game, 0);
    EXPECT_EQ(WaitForExit(game, 60s), 0) << folder.Read("stderr.txt");
    EXPECT_FALSE(folder.Exists("running.txt"));
    EXPECT_EQ(folder.Read("config.cfg"), settings);
    EXPECT_EQ(folder.Read("Actions.cfg"), kBindings);
    ASSERT_TRUE(folder.WaitFor("opened.txt", 10s)) << "the statistics page opens after every run";
}
