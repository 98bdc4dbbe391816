#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GameProcess.h"
#include "RaceDriver.h"

// Race 1 in the real program, seeded, on the throttle alone, three ways at once: at the display's
// pace (vsync on); unpaced (vsync off) with its clock stopped for three seconds and its time scale
// at 0 for three more mid-race; and unpaced on one processor beside two busy loops. The world steps
// by its own clock and draws its random numbers in its steps alone, so the three end alike: the
// same race time, money, super-weapon charges and kills. A main script that stops the global timer
// goes on, reads a frame time of 0 while it stands and the step's once it starts it again.
namespace {

using namespace std::chrono_literals;

// What the driver says when the race is over, before it is scored.
constexpr const char* kEnd =
    "Say(string.format('end: time %.2f, money %.2f, charges %d, kills %d', GetTime2(), GetMoney(), "
    "select(10, GetRealCarInfo()) or 0, GetScore()))";

// Before the race: ten frames, the clock stopped for five, started again, and what they read.
constexpr const char* kClockStopped = R"lua(
for i = 1, 10 do Frame() end
StopGlobalTimer()
local stood, still = GetFullTime(), 0
for i = 1, 5 do
    Frame()
    if GetDeltaTime() == 0 and GetFullTime() == stood then
        still = still + 1
    end
end
StartGlobalTimer()
Frame()
Say(string.format('clock: %d of 5 frames stood still, then a frame of %.4f s', still, GetDeltaTime()))
)lua";

// Mid-race: the clock stopped at 20 s of race time for 180 steps (three seconds at the step's
// pace), then the time scale at 0 from 60 s for as long. The race's clock stands meanwhile. (The
// slow-motion pick-up, taken near 30 s, sets the time scale itself each step while it lasts.)
constexpr const char* kPauses = R"lua(
local phase, steps, stoodAt = 0, 0, 0
local function Pauses()
    local t = GetTime2()
    if (phase == 0 and t >= 20) or (phase == 2 and t >= 60) then
        if phase == 0 then StopGlobalTimer() else SetTemp(0) end
        phase, steps, stoodAt = phase + 1, 0, t
    elseif phase == 1 or phase == 3 then
        steps = steps + 1
        -- A time scale set in a step takes from the next: the step it was set in had its time.
        if steps == 1 then
            stoodAt = t
        end
        if t ~= stoodAt then
            Say(string.format('pause %d: the race clock moved to %.3f', phase, t))
        end
        if steps == 180 then
            if phase == 1 then StartGlobalTimer() else SetTemp(1) end
            Say(string.format('pause %d over at %.2f s', phase, t))
            phase = phase + 1
        end
    end
    return nil
end
)lua";

struct Way {
    const char* name;
    const char* vsync;
    bool pauses;
    bool loaded;
};

// Spawns a process pinned to the processors of `cpus`, or unpinned: a child inherits its parent
// thread's mask.
pid_t SpawnOn(const cpu_set_t* cpus, const std::function<pid_t()>& spawn)
{
    cpu_set_t saved;
    sched_getaffinity(0, sizeof(saved), &saved);
    if (cpus)
        sched_setaffinity(0, sizeof(*cpus), cpus);
    const pid_t pid = spawn();
    sched_setaffinity(0, sizeof(saved), &saved);
    return pid;
}

std::string Line(const std::string& log, const std::string& start)
{
    const size_t at = log.find(start);
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

} // namespace

TEST(SeededRaceE2e, RaceOneEndsAlikePacedUnpacedPausedAndOnALoadedProcessor)
{
    const Way runs[] = {{"paced", "1", false, false}, {"unpaced, paused", "0", true, false},
                        {"on a loaded processor", "0", false, true}};
    cpu_set_t first;
    CPU_ZERO(&first);
    CPU_SET(0, &first);
    std::vector<std::unique_ptr<SampleGameFolder>> folders;
    std::vector<pid_t> games, loops;
    for (const Way& run : runs) {
        auto folder = std::make_unique<SampleGameFolder>();
        folder->SetConfig("startmenu", "0");
        folder->SetConfig("screenWidth", "640");
        folder->SetConfig("screenHeight", "480");
        folder->SetConfig("vsync", run.vsync);
        folder->SetConfig("seed", "11");
        RaceDriverOptions options;
        options.definitions = std::string(kClockStopped) + (run.pauses ? kPauses : "");
        options.eachFrame = run.pauses ? "Pauses" : "";
        options.afterRace = kEnd;
        folder->Write("Data/Scripts/main.lua", RaceDriverScript(1, options));
        const SampleGameFolder& in = *folder;
        games.push_back(SpawnOn(run.loaded ? &first : nullptr, [&in] { return in.Start(); }));
        ASSERT_GT(games.back(), 0) << run.name;
        folders.push_back(std::move(folder));
    }
    for (int i = 0; i < 2; ++i) {
        loops.push_back(SpawnOn(&first, [] {
            const char* argv[] = {"sh", "-c", "while :; do :; done", nullptr};
            pid_t pid = -1;
            return posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) == 0 ? pid : -1;
        }));
    }
    // Each race reports each second of race time: the waits last as long as the games go on.
    std::vector<int> played;
    for (const auto& folder : folders)
        played.push_back(Play("cd '" + folder->Path().string() + "' && " + PlayHelpers(ScreenshotDir()) +
                              "awaited 'drive: done' 1"));
    for (const pid_t loop : loops) {
        kill(loop, SIGKILL);
        waitpid(loop, nullptr, 0);
    }
    std::vector<std::string> ends;
    for (size_t i = 0; i < folders.size(); ++i) {
        SCOPED_TRACE(runs[i].name);
        kill(games[i], SIGTERM);
        EXPECT_EQ(WaitForExit(games[i], 60s), 0);
        const std::string log = folders[i]->Read("stderr.txt");
        ASSERT_EQ(played[i], 0) << log;
        const std::string clock = Line(log, "drive: clock: ");
        std::printf("%s: %s\n", runs[i].name, clock.c_str());
        EXPECT_EQ(clock, "drive: clock: 5 of 5 frames stood still, then a frame of 0.0167 s") << log;
        if (runs[i].pauses) {
            EXPECT_EQ(log.find("the race clock moved"), std::string::npos) << log;
            EXPECT_NE(log.find("drive: pause 1 over at "), std::string::npos) << log;
            EXPECT_NE(log.find("drive: pause 3 over at "), std::string::npos) << log;
        }
        ends.push_back(Line(log, "drive: end: "));
        std::printf("%s: %s; %s\n", runs[i].name, ends.back().c_str(), Line(log, "race: race 1 ").c_str());
        ASSERT_FALSE(ends.back().empty()) << log;
    }
    const float time = std::strtof(ends[0].c_str() + ends[0].find("time ") + 5, nullptr);
    EXPECT_GE(time, 69.0f) << ends[0];
    EXPECT_LE(time, 73.0f) << ends[0];
    EXPECT_EQ(ends[1], ends[0]) << runs[1].name;
    EXPECT_EQ(ends[2], ends[0]) << runs[2].name;
}
