#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "App/PApplication.h"
#include "Core/FrameGlobals.h"
#include "Core/IPTask.h"
#include "Core/PTaskManager.h"
#include "Game/PLevel.h"
#include "Figures.h"
#include "Fixtures/TempDir.h"
#include "Platform/EventPump.h"
#include "Platform/ShaderCompiler.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Render/PRender.h"
#include "TaskProfiler.h"
#include "e2e/RaceDriver.h"
#include "e2e/RenderReport.h"

// The sample game run as the program runs it, over a copy of the sample data: from the start of
// the application's run to its first presented frame (archives, settings, scripts, the GL device
// on SDL's offscreen driver, sound, fonts, then the kernel's first pass), then a few seconds of
// frames timed by subsystem, and the resident memory at the end. The process's own loading before
// main is not in it. Run once on the sample menu and once with the sample race as the main script:
// the race's resident memory is taken after its level was stopped and deleted, and its peak is
// the process's highest so far (the race runs after the menu, so the peak is the race's or above).
// The GL driver keeps its compiled shaders in a cache on disk: the first run after the effects or
// the driver change compiles them all (a first start), the runs after it find them (every start
// after); MESA_SHADER_CACHE_DISABLE=true times first starts only. The game's own cache of
// translated shaders is kept from run to run the same way.
// A third run starts the campaign's first race from a garage screen as the menu does, and times
// the pass in which the race starts: from the end of the garage's last frame to the end of the
// race's first (the key press that starts it comes at most a frame earlier).
// Last, the game program itself, started as a player starts it (settings with the launcher off),
// on SDL's offscreen driver: from its start to the first frame of the title menu presented, the
// process's CPU time by then (its threads included), and then the share of one core it takes
// while it waits on the unchanging title menu. And race 1 on the throttle with the display's pace
// off: the pictures a second and the race's time (DM_BENCH_GAME runs another build's program).

namespace {

// Frames timed after the first: the menu's, and enough for the sample race (its script loads
// level1, runs it 300 frames, stops and deletes it) to end with frames to spare.
constexpr int kMenuFrames = 300;
constexpr int kRaceFrames = 450;

// Frames the race-start run times after the race's first.
constexpr int kRaceStartFrames = 120;

// The effects' shaders the game's compiler leaves in the cache in the game's folder, kept from one
// run to the next as a player's folder keeps them: only the first run compiles them (a first
// start), the runs after find them (every start after).
class KeptShaders {
public:
    KeptShaders()
        : m_path(std::filesystem::temp_directory_path() / ("dravenmoor-bench-shaders-" + std::to_string(getpid())))
    {
    }
    ~KeptShaders()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    KeptShaders(const KeptShaders&) = delete;
    KeptShaders& operator=(const KeptShaders&) = delete;

    // A copy of the sample data in the folder, with the shaders kept so far.
    void CopySampleData(const TempDataFolder& folder) const
    {
        constexpr auto deep =
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(), deep);
        if (std::filesystem::exists(m_path))
            std::filesystem::copy(m_path, folder.Path() / Platform::kShaderCacheFolder, deep);
    }
    // Keeps what the run in the folder added to the cache.
    void Keep(const TempDataFolder& folder) const
    {
        const std::filesystem::path cache = folder.Path() / Platform::kShaderCacheFolder;
        if (std::filesystem::exists(cache))
            std::filesystem::copy(cache, m_path,
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
    }

private:
    std::filesystem::path m_path;
};

const KeptShaders& Shaders()
{
    static const KeptShaders shaders;
    return shaders;
}

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_SampleGame/race:0/iterations:1", "first_frame_ms", "start of the run to the first frame presented", 500.0),
    bench::Target("BM_SampleGame/race:2/iterations:1", "race_start_ms", "from the garage's last frame to the race's first", 300.0),
    bench::Target("BM_GameProgram/iterations:1", "first_frame_ms", "program start to the title menu's first frame", 500.0),
    bench::Target("BM_GameProgram/iterations:1", "idle_core_percent", "share of one core on the unchanging title menu", 10.0),
};

// The race-start run's main script: a garage screen for a second of frames, then the campaign's
// first race begun as the menu's Start the race does, its display told, and the race run on.
const char* const kRaceStartScript = R"(dofile('Data/Scripts/campaign.lua')
dofile('Data/Scripts/racing.lua')
SilentActivateInterface(CreateInterface('hud', 0))
local shop = CreateInterface('shop', 0)
ActivateInterface(shop)
for frame = 1, 60 do
    UpdateInterface(shop)
    Update()
end
DeactivateInterface(shop)
CommitCarSettings()
if Race.Begin(1) then
    SendCommandByName('gamemenu', 'race_on', Campaign[1].name)
end
while true do
    Race.Step()
    Update()
end
)";

// Runs after the renderer (priorities ascend), so each of its updates ends a frame: it times the
// frames from the first on, with the profiler attached, and closes the game after framesToTime.
class FrameClockTask : public IPTask {
public:
    int64_t firstFrame = 0;  // counter ticks
    int64_t framesNs = 0;    // this thread's CPU time over the timed frames
    int frames = 0;
    int framesToTime = kMenuFrames;
    bench::TaskProfiler profiler;

    // The pass in which a level appeared: from the end of the pass before to the end of its own.
    int64_t raceStart = 0;  // counter ticks
    int64_t raceStartNs = 0;  // this thread's CPU time over that pass
    bool timeRaceStart = false;

    FrameClockTask() { SetPriority(10001); }
    void Update() override
    {
        const int64_t passEnd = Platform::QueryCounter();
        if (timeRaceStart && raceStart == 0 && CPLevel::GetInstance()) {
            raceStart = passEnd - m_lastPassEnd;
            raceStartNs = bench::ThreadNanoseconds() - m_last;
            frames = 0;
            framesNs = 0;
        }
        m_lastPassEnd = passEnd;
        const int64_t now = bench::ThreadNanoseconds();
        if (firstFrame == 0) {
            firstFrame = Platform::QueryCounter();
            profiler.Attach(*CPTaskManager::GetInstance(), GetRender());
        } else {
            framesNs += now - m_last;
            ++frames;
        }
        m_last = bench::ThreadNanoseconds();
        if (frames == framesToTime && (!timeRaceStart || raceStart != 0)) {
            profiler.Detach();
            // The same close a window's close button asks for: the normal shutdown follows.
            Platform::RequestClose();
        }
    }
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "FrameClockTask"; }

private:
    int64_t m_last = 0;
    int64_t m_lastPassEnd = 0;
};

class TimedApplication : public CPApplication {
public:
    // Dropped by the kernel at shutdown, never deleted by it.
    ~TimedApplication() override { delete clock; }

    FrameClockTask* clock = new FrameClockTask();
    double residentMB = 0.0;
    // When each start-up step began, and this thread's CPU time then.
    int64_t stepAt[kStartUpSteps + 1] = {};
    int64_t stepCpu[kStartUpSteps + 1] = {};

protected:
    void OnStep(Phase phase, int step) override
    {
        // The main loop has ended; nothing is released yet.
        if (phase == Phase::ShutDown && step == 1)
            residentMB = bench::ResidentMegabytes();
        if (phase != Phase::StartUp)
            return;
        stepAt[step] = Platform::QueryCounter();
        stepCpu[step] = bench::ThreadNanoseconds();
        // The last step before the main loop starts.
        if (step == kStartUpSteps)
            AddTask(clock);
    }
};

// Argument race: 0 runs the sample menu, 1 the sample race script in its place, 2 the race
// started from a garage screen.
void BM_SampleGame(benchmark::State& state)
{
    const bool race = state.range(0) != 0;
    const bool raceStart = state.range(0) == 2;
    double raceStartMs = 0.0, raceStartCpuMs = 0.0;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // No sound card on the machines that run this; OpenAL's null driver stands in.
    setenv("ALSOFT_DRIVERS", "null", 0);
    double total = 0.0, cpu = 0.0, device = 0.0, loop = 0.0, resident = 0.0;
    int64_t framesNs = 0;
    int frames = 0;
    // Wall time from each start-up step to the next, summed over the runs.
    double stepMs[CPApplication::kStartUpSteps + 1] = {};
    bench::TaskProfiler profiler;
    auto ms = [](int64_t ticks) { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(Platform::CounterFrequency()); };
    for (auto _ : state) {
        state.PauseTiming();
        TempDataFolder folder;
        Shaders().CopySampleData(folder);
        // The launcher waits for a person; the run starts where its Start Game button leads.
        folder.Write("config.cfg", folder.Read("config.cfg") + "startmenu = 0\r\n");
        if (raceStart)
            folder.Write("Data/Scripts/main.lua", kRaceStartScript);
        else if (race)
            folder.Write("Data/Scripts/main.lua", folder.Read("Data/Scripts/race.lua"));
        g_AppActive = 1;
        state.ResumeTiming();

        const int64_t start = Platform::QueryCounter();
        const int64_t startCpu = bench::ThreadNanoseconds();
        auto* application = new TimedApplication();
        application->clock->framesToTime = raceStart ? kRaceStartFrames : race ? kRaceFrames : kMenuFrames;
        application->clock->timeRaceStart = raceStart;
        application->Run();
        const TimedApplication& run = *application;

        state.PauseTiming();
        const FrameClockTask& clock = *run.clock;
        if (clock.firstFrame == 0 || clock.frames < clock.framesToTime) {
            state.SkipWithError("the run ended before its frames were timed");
            delete application;
            break;
        }
        total += ms(clock.firstFrame - start);
        raceStartMs += ms(clock.raceStart);
        raceStartCpuMs += static_cast<double>(clock.raceStartNs) / 1e6;
        // To the main loop's start, on this thread: the device's own threads are not in it.
        cpu += static_cast<double>(run.stepCpu[CPApplication::kStartUpSteps] - startCpu) / 1e6;
        // Opening the window and the renderer's device, and the first pass of the main loop.
        device += ms(run.stepAt[19] - run.stepAt[16]);
        loop += ms(clock.firstFrame - run.stepAt[CPApplication::kStartUpSteps]);
        resident += run.residentMB;
        for (int step = 1; step < CPApplication::kStartUpSteps; ++step) {
            if (run.stepAt[step] && run.stepAt[step + 1])
                stepMs[step] += ms(run.stepAt[step + 1] - run.stepAt[step]);
        }
        framesNs += clock.framesNs;
        frames += clock.frames;
        for (size_t p = 0; p < profiler.ns.size(); ++p)
            profiler.ns[p] += clock.profiler.ns[p];
        profiler.phases.batching += clock.profiler.phases.batching;
        profiler.phases.sky += clock.profiler.phases.sky;
        delete application;
        Platform::QuitVideo();
        Shaders().Keep(folder);
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = total / runs;
    if (raceStart) {
        state.counters["race_start_ms"] = raceStartMs / runs;
        state.counters["race_start_cpu_ms"] = raceStartCpuMs / runs;
    }
    state.counters["startup_cpu_ms"] = cpu / runs;
    state.counters["window_device_ms"] = device / runs;
    state.counters["first_pass_ms"] = loop / runs;
    state.counters["resident_MB"] = resident / runs;
    state.counters["peak_resident_MB"] = bench::PeakResidentMegabytes();
    state.counters["frame_ms"] = static_cast<double>(framesNs) / static_cast<double>(frames) / 1e6;
    profiler.Report(state, framesNs, static_cast<double>(frames));
    // The steps that take a noticeable part of the start, by number: 16 the window, 18 the
    // renderer's start (GL device, buffers, loading screen, effects), 22 sound, 30 particles,
    // 33 weapons, 39 fonts.
    for (int step : {16, 18, 22, 30, 33, 39})
        state.counters["step" + std::to_string(step) + "_ms"] = stepMs[step] / runs;
}

} // namespace

// One run of the game per repetition: scripts/bench repeats it.
BENCHMARK(BM_SampleGame)->ArgName("race")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

#if defined(DM_GAME)
namespace {

using namespace std::chrono_literals;

// The CPU time the process has used, its threads' included, from /proc; -1 once it is gone.
int64_t ProcessCpuNanoseconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i == 12)
            utime = std::stoll(field);
        if (i == 13)
            stime = std::stoll(field);
    }
    return (utime + stime) * 1000000000LL / sysconf(_SC_CLK_TCK);
}

// The game program in a copy of the sample data, started with the probe; -1 when it did not start.
// DM_BENCH_GAME names another build's program to run in its place, so that two builds are timed
// side by side on one machine.
pid_t StartGame(const TempDataFolder& folder, const std::vector<std::string>& settings)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.push_back(*e);
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    environment.push_back("ALSOFT_DRIVERS=null");
    environment.insert(environment.end(), settings.begin(), settings.end());
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, 2, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* other = std::getenv("DM_BENCH_GAME");
    std::string program = other && *other ? other : DM_GAME;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void StopGame(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(50ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The game program, as a player starts it: from the start to the title menu's first frame, the
// process's CPU time by then, and the share of one core it takes over 5 s on the title menu once
// it has stood there a second.
void BM_GameProgram(benchmark::State& state)
{
    double firstFrame = 0.0, cpuBefore = 0.0, idle = 0.0;
    for (auto _ : state) {
        TempDataFolder folder;
        Shaders().CopySampleData(folder);
        folder.Write("config.cfg", folder.Read("config.cfg") + "startmenu = 0\r\n");
        const std::string probe = (folder.Path() / "first-frame.txt").string();
        const int64_t start = Platform::QueryCounter();
        const pid_t game =
            StartGame(folder, {std::string("LD_PRELOAD=") + DM_FIRST_FRAME_PROBE, "DM_FIRST_FRAME_FILE=" + probe});
        if (game < 0) {
            state.SkipWithError("the game program did not start");
            return;
        }
        long long shownAt = 0, cpuAt = 0;
        for (int i = 0; i < 600 && !folder.Exists("first-frame.txt"); ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(50ms);
        std::istringstream(folder.Read("first-frame.txt")) >> shownAt >> cpuAt;
        if (shownAt == 0) {
            StopGame(game);
            state.SkipWithError(("no title menu: " + folder.Read("stderr.txt")).c_str());
            return;
        }
        firstFrame += static_cast<double>(shownAt - start) / 1e6;
        cpuBefore += static_cast<double>(cpuAt) / 1e6;
        std::this_thread::sleep_for(1s);
        const int64_t cpu0 = ProcessCpuNanoseconds(game);
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(5s);
        const int64_t cpu1 = ProcessCpuNanoseconds(game);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        idle += 100.0 * static_cast<double>(cpu1 - cpu0) / 1e9 / wall;
        StopGame(game);
        Shaders().Keep(folder);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = firstFrame / runs;
    state.counters["cpu_before_first_frame_ms"] = cpuBefore / runs;
    state.counters["idle_core_percent"] = idle / runs;
}

// Race 1 on the throttle alone in the game program with the display's pace off (vsync 0) at
// 640x480, as the unpaced race's end-to-end test plays it: the pictures the renderer drew a second
// while the race ran, those of them that differ from the one before, and the race's time, which
// must not depend on how fast the pictures come.
void BM_UnpacedRace(benchmark::State& state)
{
    double pictures = 0.0, differing = 0.0, raceTime = 0.0;
    for (auto _ : state) {
        TempDataFolder folder;
        Shaders().CopySampleData(folder);
        folder.Write("config.cfg", folder.Read("config.cfg") +
                                       "startmenu = 0\r\nscreenWidth = 640\r\nscreenHeight = 480\r\nvsync = 0\r\n");
        folder.Write("Data/Scripts/main.lua", RaceDriverScript(1));
        const pid_t game = StartGame(folder, {"DM_LOG=1"});
        if (game < 0) {
            state.SkipWithError("the game program did not start");
            return;
        }
        // The race says each second of its time and "drive: done" at its end; a race stands still
        // for no more than a minute, so a log that grows no more for one is a game that stopped.
        std::string log;
        size_t seen = 0;
        for (auto lastGrowth = std::chrono::steady_clock::now();
             log.find("drive: done") == std::string::npos &&
             std::chrono::steady_clock::now() - lastGrowth < std::chrono::minutes(1);) {
            std::this_thread::sleep_for(200ms);
            log = folder.Read("stderr.txt");
            if (log.size() != seen) {
                seen = log.size();
                lastGrowth = std::chrono::steady_clock::now();
            }
        }
        StopGame(game);
        const size_t end = log.find("race: race 1 finished in ");
        const DrawnPictures race = SumRenderReports(RaceStretch(log));
        if (end == std::string::npos || race.milliseconds == 0) {
            state.SkipWithError(("race 1 did not finish: " + log.substr(log.size() > 2000 ? log.size() - 2000 : 0)).c_str());
            return;
        }
        const double seconds = static_cast<double>(race.milliseconds) / 1000.0;
        pictures += static_cast<double>(race.frames) / seconds;
        differing += static_cast<double>(race.differing) / seconds;
        raceTime += std::strtod(log.c_str() + end + std::strlen("race: race 1 finished in "), nullptr);
        Shaders().Keep(folder);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["pictures_per_s"] = pictures / runs;
    state.counters["differing_per_s"] = differing / runs;
    state.counters["race_time_s"] = raceTime / runs;
}

} // namespace

BENCHMARK(BM_GameProgram)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnpacedRace)->Iterations(1)->Unit(benchmark::kMillisecond);
#endif
