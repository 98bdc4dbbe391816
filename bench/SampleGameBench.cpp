#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "App/PApplication.h"
#include "Core/FrameGlobals.h"
#include "Core/IPTask.h"
#include "Core/PTaskManager.h"
#include "Figures.h"
#include "Fixtures/TempDir.h"
#include "Platform/EventPump.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Render/PRender.h"
#include "TaskProfiler.h"

// The sample game run as the program runs it, over a copy of the sample data: from the start of
// the application's run to its first presented frame (archives, settings, scripts, the GL device
// on SDL's offscreen driver, sound, fonts, then the kernel's first pass), then a few seconds of
// frames timed by subsystem, and the resident memory at the end. The process's own loading before
// main is not in it. Run once on the sample menu and once with the sample race as the main script:
// the race's resident memory is taken after its level was stopped and deleted, and its peak is
// the process's highest so far (the race runs after the menu, so the peak is the race's or above).
// The GL driver keeps its compiled shaders in a cache on disk: the first run after the effects or
// the driver change compiles them all (a first start), the runs after it find them (every start
// after); MESA_SHADER_CACHE_DISABLE=true times first starts only.

namespace {

// Frames timed after the first: the menu's, and enough for the sample race (its script loads
// level1, runs it 300 frames, stops and deletes it) to end with frames to spare.
constexpr int kMenuFrames = 300;
constexpr int kRaceFrames = 450;

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_SampleGame/race:0/iterations:1", "first_frame_ms", "start of the run to the first frame presented", 500.0),
};

// Runs after the renderer (priorities ascend), so each of its updates ends a frame: it times the
// frames from the first on, with the profiler attached, and closes the game after framesToTime.
class FrameClockTask : public IPTask {
public:
    int64_t firstFrame = 0;  // counter ticks
    int64_t framesNs = 0;    // this thread's CPU time over the timed frames
    int frames = 0;
    int framesToTime = kMenuFrames;
    bench::TaskProfiler profiler;

    FrameClockTask() { SetPriority(10001); }
    void Update() override
    {
        const int64_t now = bench::ThreadNanoseconds();
        if (firstFrame == 0) {
            firstFrame = Platform::QueryCounter();
            profiler.Attach(*CPTaskManager::GetInstance(), GetRender());
        } else {
            framesNs += now - m_last;
            ++frames;
        }
        m_last = bench::ThreadNanoseconds();
        if (frames == framesToTime) {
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

// Argument race: 0 runs the sample menu, 1 the sample race script in its place.
void BM_SampleGame(benchmark::State& state)
{
    const bool race = state.range(0) != 0;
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
        std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // The launcher waits for a person; the run starts where its Start Game button leads.
        folder.Write("config.cfg", folder.Read("config.cfg") + "startmenu = 0\r\n");
        if (race)
            folder.Write("Data/Scripts/main.lua", folder.Read("Data/Scripts/race.lua"));
        g_AppActive = 1;
        state.ResumeTiming();

        const int64_t start = Platform::QueryCounter();
        const int64_t startCpu = bench::ThreadNanoseconds();
        auto* application = new TimedApplication();
        application->clock->framesToTime = race ? kRaceFrames : kMenuFrames;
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
        state.ResumeTiming();
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_frame_ms"] = total / runs;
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
BENCHMARK(BM_SampleGame)->ArgName("race")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
