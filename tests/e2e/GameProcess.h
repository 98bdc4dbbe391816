#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures/GivenSeed.h"
#include "Fixtures/TempDir.h"
#include "Platform/Image.h"

// A folder the game program runs in, with a stand-in for the desktop's web-address opener that
// writes down what it was given (into opened.txt).
class GameRunFolder : public TempDataFolder {
public:
    GameRunFolder()
    {
        Write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > opened.txt\n");
        std::filesystem::permissions(Path() / "bin/xdg-open", std::filesystem::perms::owner_all);
    }

    // Starts the game in this folder, its error output into stderr.txt. A variable of the extra
    // environment replaces one of the test's own of that name.
    pid_t Start(const std::vector<std::string>& extraEnvironment = {}) const
    {
        const auto replaced = [&](const char* variable) {
            for (const std::string& extra : extraEnvironment) {
                const size_t name = extra.find('=');
                if (name != std::string::npos && std::strncmp(variable, extra.c_str(), name + 1) == 0)
                    return true;
            }
            return false;
        };
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) {
            if (replaced(*e))
                continue;
            if (std::strncmp(*e, "PATH=", 5) == 0)
                environment.push_back("PATH=" + (Path() / "bin").string() + ":" + (*e + 5));
            else
                environment.push_back(*e);
        }
        // The software rasteriser draws on the game's own thread: the leak checker stops every
        // thread at exit, and its tracer has crashed on the rasteriser's threads winding down.
        environment.push_back("LP_NUM_THREADS=0");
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
        using namespace std::chrono_literals;
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(50ms))
            if (Exists(file))
                return true;
        return false;
    }
};

// The exit code, or -1 when the program did not end in time (it is killed then).
inline int WaitForExit(pid_t pid, std::chrono::seconds limit)
{
    using namespace std::chrono_literals;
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

// Whether the game's error output (stderr.txt of the folder) holds the text within the time.
inline bool WaitForSaid(const GameRunFolder& folder, const std::string& text, std::chrono::seconds limit)
{
    using namespace std::chrono_literals;
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(100ms)) {
        if (folder.Read("stderr.txt").find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Where the X tests' pictures go: DM_SCREENSHOT_DIR, or screenshots/ under the test's folder.
inline std::string ScreenshotDir()
{
    const char* dir = std::getenv("DM_SCREENSHOT_DIR");
    const std::string path = dir && *dir ? dir : "screenshots";
    std::filesystem::create_directories(path);
    return std::filesystem::absolute(path).string();
}

// Runs shell actions as the player, outside the program, in the test's folder; their exit code.
inline int Play(const std::string& actions)
{
    const char* argv[] = {"sh", "-c", actions.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A shell function for the plays: `windowshot ID FILE.png` photographs a window as the screen
// shows it. The game's GL window has a DirectColor visual whose colour map the X server leaves
// unset, so a picture of the window itself comes out with red and blue swapped and washed out;
// the root window reads the same pixels through its TrueColor visual, cut to the window.
inline const std::string kWindowShot =
    "windowshot() { eval \"$(xdotool getwindowgeometry --shell \"$1\")\"; "
    "xwd -silent -root | xwdtopnm 2>/dev/null | "
    "pamcut -left \"$X\" -top \"$Y\" -width \"$WIDTH\" -height \"$HEIGHT\" | pnmtopng > \"$2\"; }; ";

// Shell helpers for the plays. The menu script reports on the error output ("menu: ..."), which
// the plays wait on: `seen PATTERN N` waits until the pattern stands on N lines; `awaited PATTERN N`
// does so for as long as the game goes on saying something, and gives up only after two minutes
// in which it said nothing (a race reports each second of race time, which a loaded machine
// stretches, and a slow machine plays the game slower); `step KEY PATTERN`
// presses the key until one more line with the pattern appears; `race_start N` presses Return on
// the garage's Start until the race says it is loading, then waits as long as the load goes on;
// `press KEY` holds a key for a moment. `paused COMMAND...` runs xdotool while the game (process $game, when the play sets it) is
// stopped, so what it does lands between two of the game's frames; `tap KEY` so holds a key for
// 10 ms. `game_window` finds the game's window (into $id), focuses it and puts the pointer on its
// top-left pixel; `shot NAME` photographs it into the shots folder.
inline std::string PlayHelpers(const std::string& shots)
{
    return "seen() { for i in $(seq 300); do [ \"$(grep -c \"$1\" stderr.txt)\" -ge \"$2\" ] && return 0; "
           "sleep 0.2; done; echo \"never saw $1 ($2)\" >&2; return 1; }; "
           "awaited() { size=-1; quiet=0; while [ \"$(grep -c \"$1\" stderr.txt)\" -lt \"$2\" ]; do "
           "now=$(wc -c < stderr.txt); if [ \"$now\" = \"$size\" ]; then quiet=$((quiet+1)); else quiet=0; size=$now; fi; "
           "[ $quiet -ge 600 ] && { echo \"never saw $1 ($2); the game fell silent\" >&2; return 1; }; sleep 0.2; done; }; "
           "press() { xdotool keydown \"$1\"; sleep 0.4; xdotool keyup \"$1\"; sleep 0.3; }; "
           "paused() { kill -STOP $game; \"$@\"; sleep 0.1; kill -CONT $game; }; "
           "tap() { paused xdotool keydown \"$1\" sleep 0.01 keyup \"$1\"; }; "
           "step() { for t in 1 2 3 4 5; do c=$(grep -c \"$2\" stderr.txt); press \"$1\"; "
           "for i in $(seq 25); do [ \"$(grep -c \"$2\" stderr.txt)\" -gt \"$c\" ] && return 0; sleep 0.2; done; "
           "done; echo \"no $2 after $1\" >&2; return 1; }; "
           "race_start() { step Return \"race $1 loading\" && awaited \"race $1 started\" 1; }; "
           + kWindowShot + "shot() { windowshot $id '" + shots + "/'\"$1\".png; }; "
           "game_window() { for i in $(seq 300); do id=$(xdotool search --name '^Dravenmoor$' | head -n1); "
           "[ -n \"$id\" ] && break; sleep 0.2; done; [ -n \"$id\" ] || exit 1; "
           "xdotool windowfocus --sync $id; xdotool mousemove --window $id 0 0; sleep 0.5; }; ";
}

// A copy of the sample data to run the game in; with the launcher unless told otherwise.
class SampleGameFolder : public GameRunFolder {
public:
    // With DM_SEED set, the game takes it for its random numbers, as a world test does, and a run
    // plays again as it went (scripts/seed-sweep runs a race over many seeds so); without it, the
    // game seeds them from the clock, as the sample's settings have it.
    SampleGameFolder()
    {
        std::filesystem::copy(DM_SOURCE_DIR "/data", Path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        if (const std::optional<int32_t> seed = GivenSeed()) {
            SetConfig("seed", std::to_string(*seed));
            std::printf("[ SEED     ] DM_SEED=%d replays this run's random numbers\n", *seed);
            std::fflush(stdout);
        }
    }
    // Replaces a line of config.cfg ("key = value") with the given value.
    void SetConfig(const std::string& key, const std::string& value) const
    {
        std::string settings = Read("config.cfg");
        const size_t at = settings.find(key + " = ");
        if (at == std::string::npos) {
            settings += key + " = " + value + "\r\n";
        } else {
            const size_t end = settings.find_first_of("\r\n", at);
            settings.replace(at, end - at, key + " = " + value);
        }
        Write("config.cfg", settings);
    }
};

// A photograph a play took, as the screen showed it; empty when it cannot be read.
struct Screenshot {
    Platform::Image image;

    explicit Screenshot(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (Platform::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image) < 0)
            image = Platform::Image();
    }
    bool Valid() const { return image.width > 0 && !image.levels.empty(); }
    // R, G and B of a pixel; black outside the picture.
    std::array<int, 3> At(int x, int y) const
    {
        if (!Valid() || x < 0 || y < 0 || x >= image.width || y >= image.height)
            return {0, 0, 0};
        const uint8_t* p = &image.levels[0].bytes[static_cast<size_t>(4 * (y * image.width + x))];
        return {p[2], p[1], p[0]};
    }
    int Brightness(int x, int y) const
    {
        const std::array<int, 3> c = At(x, y);
        return (c[0] * 3 + c[1] * 6 + c[2]) / 10;
    }
};

// Where a layout places an element: x, y, width and height from its first line in the layout
// file ("name x,y,w,h,..." for windows and buttons; a text's line gives its pen as "font,x,y").
struct LayoutPlace {
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;
};

inline LayoutPlace FindInLayout(const std::string& layout, const std::string& name)
{
    std::istringstream lines(layout);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + " ", 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream list(line.substr(name.size() + 1));
        for (std::string field; std::getline(list, field, ',');)
            fields.push_back(field);
        LayoutPlace place;
        const bool text = !fields.empty() && !fields[0].empty() && !std::isdigit(static_cast<unsigned char>(fields[0][0]));
        const size_t at = text ? 1 : 0;
        if (fields.size() < at + 2)
            return place;
        place.x = std::atoi(fields[at].c_str());
        place.y = std::atoi(fields[at + 1].c_str());
        if (!text && fields.size() >= 4) {
            place.width = std::atoi(fields[2].c_str());
            place.height = std::atoi(fields[3].c_str());
        }
        return place;
    }
    return {};
}
