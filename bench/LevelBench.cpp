#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "DynamicSky/PDynamicSky.h"
#include "Figures.h"
#include "Fixtures/GameWorld.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"
#include "Script/PLuaScript.h"
#include "TaskProfiler.h"

// The sample level "level1" in the game's engine over the recording device: how long the level
// takes to load, and full game frames of a race: 1, 4, 8 or 16 cars (the player's among them)
// racing from the start line along the road, driven by the game's AI (a car beyond the AI's ten
// controllers has a controller of the benchmark's own), creatures at the mission's enemy sources, the sky, bloom,
// bursts of sparks and the heads-up display a race script keeps up to date and draws every frame.
// A frame is split into the physics step and everything else the engine does, that again by
// subsystem (AI, level update with the creatures, weapons, particles, scripts with the display,
// batching, sky, draws), in this thread's CPU time; passed is the share of the cars past the
// level's first checkpoint by the end of the timed frames. The same race of 8 cars again on GL
// at 1024 x 768, its frames drawn in turn with and without bloom and speed blur, each to its last
// pixel, in the CPU time of the whole process (the driver rasterises on threads of its own).

namespace {

using Clock = std::chrono::steady_clock;

// Timed frames of a race: 15 s of game time, in which every car reaches the first checkpoint.
constexpr int kRaceFrames = 900;
constexpr int kGlFramePairs = 60;

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_LoadSampleLevel/iterations:10", "load_ms", "loading level1", 300.0),
    bench::Target("BM_GameFrame/cars:8/iterations:900", "engine_ms", "engine CPU per frame outside the physics step", 1.0),
    bench::Target("BM_GameFrame/cars:1/iterations:900", "passed", "share of the cars past the first checkpoint", 1.0, false),
    bench::Target("BM_GameFrame/cars:4/iterations:900", "passed", "share of the cars past the first checkpoint", 1.0, false),
    bench::Target("BM_GameFrame/cars:8/iterations:900", "passed", "share of the cars past the first checkpoint", 1.0, false),
    bench::Target("BM_GameFrame/cars:16/iterations:900", "passed", "share of the cars past the first checkpoint", 1.0, false),
    bench::Target("BM_GameFrameGl1024/iterations:1", "post_share", "bloom and speed blur / the race frame without them", 0.30),
};

// The race's display: the clock, the score, the car's state, drawn every frame, as a race
// script does it.
const char* const kHudLayout = "hud\nhud.tga,64,64\nlight,off,0,0,1,1,1,1\n"
                               "window\nslot1 100,50,8,8,0,0,8,8\nwindow\nslot2 200,50,8,8,0,0,8,8\n"
                               "window\nslot3 300,50,8,8,0,0,8,8\nwindow\nkrest 0,0,8,8,0,0,8,8\n"
                               "text\ntime f,10,10,none\ntext\nscore f,10,30,none\ntext\nlife f,10,50,none\n";
const char* const kHudScript = "hud = CreateInterface('hud', 1)\n"
                               "ActivateInterface(hud)\n"
                               "ClearLevelTimers()\n"
                               "SetUpdateTime(true)\n"
                               "local score = 0\n"
                               "while true do\n"
                               "    score = score + 1\n"
                               "    UpdateTime(hud)\n"
                               "    UpdateScore(hud, score)\n"
                               "    UpdateGameInterface(hud)\n"
                               "    UpdateInterface(hud)\n"
                               "    Update()\n"
                               "end\n";

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The rotation that points a car (its local -y) along the heading, in radians from +x.
Quat Facing(float heading) { return QuatRotationAxis(Vec3(0.0f, 0.0f, 1.0f), heading + 3.14159265f / 2.0f); }

void BM_LoadSampleLevel(benchmark::State& state)
{
    GameWorld world;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        CPLevel* level = world.LoadLevel("level1", "car");
        total += Milliseconds(Clock::now() - start);
        if (!level) {
            state.SkipWithError(world.lastError.c_str());
            return;
        }
        state.PauseTiming();
        world.gameServices->DeleteLevel();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMillisecond)->Iterations(10);

// The benchmark's mission: creatures at the level's enemy source points beyond the start grid,
// a crow and a bat in turn; the cars are the benchmark's own. The grid's sources stand in the
// cars' lanes among their rows (the game's missions start an opponent's car there, never a
// creature): a creature's body held there would throw the car it overlaps off the road.
void WriteMission(GameWorld& world, const CPLevel& level, float clearTo)
{
    static const char* const kEnemies[] = {"crow", "bat"};
    std::string mission = "10.0 1 0 3 crow,100 0 crow,100\nsources\n";
    size_t next = 0;
    for (const auto& point : level.GetSourcePoints()) {
        if (point.second.x < clearTo)
            continue;
        mission.append(point.first).append(" src").append(std::to_string(next)).append(" 1 2.0 ");
        mission.append(kEnemies[next % 2]).append(",100\n");
        ++next;
    }
    world.folder.Write("Data/Levels/bench_mission.txt", mission);
    world.data->LoadMissionInfo("bench_mission.txt", &level.GetSourcePoints());
}

// The race the frame benchmarks time: level1 started with the mission's creatures, the cars on
// the start line (three abreast in the road's lanes, rows 9 units apart from the player's start
// on, facing +x, the way the road runs), the level's sky, bloom, and the display's script. False
// (with the reason in the state) when it failed.
class BenchRace {
public:
    static constexpr int kControllers = 10;
    // How far along from the player's start the grid's rows (16 cars: 6 rows 9 apart) and their
    // room to get going reach: no creature starts there.
    static constexpr float kStartClear = 100.0f;

    bool Start(GameWorld& world, benchmark::State& state, int cars)
    {
        m_world = &world;
        // The level's sky, as the program's start-up provides it.
        world.render->SetSkyFactory(&CreateDynamicSky);
        level = world.LoadLevel("level1", "car");
        if (!level) {
            state.SkipWithError(("level1 did not load: " + world.lastError).c_str());
            return false;
        }
        if (!level->GetPlayer()) {
            state.SkipWithError("level1 has no player's car");
            return false;
        }
        m_start = level->GetPlayer()->GetPosition();
        WriteMission(world, *level, m_start.x + kStartClear);
        if (!level->Start()) {
            state.SkipWithError("level1 did not start");
            return false;
        }
        m_cars.push_back(level->GetPlayer());
        world.DriveByAI(*level, level->GetPlayer(), 0);
        // The level's lanes (the opponents' lie 3.5 beside the middle one): a car set further out
        // clips the crates on the road's edges and drifts onto the shoulder, where it crawls.
        // Rows 9 apart put the sixth (16 cars) just short of the tunnel's mouth at 60 along.
        static constexpr float kAbreast[3] = {0.0f, -3.5f, 3.5f};
        static constexpr float kRowGap = 9.0f;
        for (int i = 1; i < cars; ++i) {
            const Vec3 at = m_start + Vec3(kRowGap * static_cast<float>(i / 3), kAbreast[i % 3], 0.0f);
            m_cars.push_back(world.AddAICar(*level, "car", at, Facing(0.0f), i < kControllers ? i : -1));
            if (i >= kControllers) {
                m_extraDrivers.push_back(std::make_unique<AI_Vehicle>());
                GameWorld::DriveBy(*m_extraDrivers.back(), *level, m_cars.back());
            }
        }
        if (!AddDisplay(world, state))
            return false;
        m_bloom = Config::bloom;
        Config::bloom = 1;
        // The cars settle onto their wheels. From then on the frames step the physics themselves.
        world.Run(1.0f);
        world.kernel->SuspendTask(world.physics);
        return true;
    }

    // The frames: the physics step timed on its own (the kernel runs every other task of the
    // frame), a burst of sparks at one of the cars every tenth frame, as a shot striking it
    // makes. afterFrame runs outside the timing.
    template <class AfterFrame>
    void Run(benchmark::State& state, AfterFrame afterFrame)
    {
        GameWorld& world = *m_world;
        bench::TaskProfiler profiler;
        profiler.Attach(*world.kernel, world.render);
        int64_t engine = 0, physics = 0;
        double wall = 0.0;
        for (auto _ : state) {
            const auto wallStart = Clock::now();
            const int64_t start = bench::ThreadNanoseconds();
            const int64_t stepped = Frame(start);
            const int64_t end = bench::ThreadNanoseconds();
            wall += Milliseconds(Clock::now() - wallStart);
            physics += stepped - start;
            engine += end - stepped;
            afterFrame();
        }
        profiler.Detach();
        const double frames = static_cast<double>(state.iterations());
        profiler.Report(state, engine, frames);
        state.counters["physics_ms"] = static_cast<double>(physics) / frames / 1e6;
        state.counters["wall_ms"] = wall / frames;
        ReportRace(state);
    }

    // One frame; the clock's reading after the physics step.
    int64_t Frame(int64_t now = 0)
    {
        GameWorld& world = *m_world;
        if (++m_frame % 10 == 0) {
            const Vec3 at = m_cars[static_cast<size_t>(m_frame / 10) % m_cars.size()]->GetPosition() + Vec3(0, 0, 1);
            const Vec3 up(0.0f, 0.0f, 1.0f);
            world.weapons->CreateShot("sparks4", &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
        }
        // The cars beyond the AI task's controllers have controllers of the benchmark's own,
        // updated every frame: updated one a frame, they got going far slower than the cars
        // behind them in their lanes, which ran into them and were knocked off the road.
        for (const std::unique_ptr<AI_Vehicle>& driver : m_extraDrivers)
            driver->Update();
        g_DeltaTime = 1.0f / 60.0f;
        g_TotalTime += g_DeltaTime;
        ++g_FrameCount;
        world.physics->Update();
        const int64_t stepped = now ? bench::ThreadNanoseconds() : 0;
        world.kernel->RunPass();
        return stepped;
    }

    void ReportRace(benchmark::State& state) const
    {
        state.counters["cars"] = static_cast<double>(m_cars.size());
        state.counters["creatures"] = static_cast<double>(level->GetCreatures().size());
        state.counters["passed"] = PassedShare();
        state.counters["lead_x"] = LeadX() - m_start.x;
        state.counters["last_x"] = LastX() - m_start.x;
        state.counters["resident_MB"] = bench::ResidentMegabytes();
    }

    // The share of the cars beyond the first checkpoint along +x, on the road's level.
    double PassedShare() const
    {
        if (level->GetCheckpoints().empty() || m_cars.empty())
            return 0.0;
        const Vec3 gate = level->GetCheckpoints().front().object->GetPosition();
        int passed = 0;
        for (const CPGameObject* car : m_cars) {
            const Vec3 at = car->GetPosition();
            if (at.x > gate.x && at.z > gate.z - 20.0f)
                ++passed;
        }
        return static_cast<double>(passed) / static_cast<double>(m_cars.size());
    }
    float LeadX() const
    {
        float x = -1e9f;
        for (const CPGameObject* car : m_cars)
            x = std::max(x, car->GetPosition().x);
        return x;
    }
    // The hindmost car: a car short of the checkpoint shows how far short it stopped.
    float LastX() const
    {
        float x = 1e9f;
        for (const CPGameObject* car : m_cars)
            x = std::min(x, car->GetPosition().x);
        return x;
    }

    ~BenchRace()
    {
        if (!m_world)
            return;
        m_world->kernel->ResumeTask(m_world->physics);
        Config::bloom = m_bloom;
        if (m_hud)
            m_world->kernel->Forget(m_hud.get());
        GameApi::FreeScreens();
    }

    CPLevel* level = nullptr;

private:
    // The display's script and a font of its own.
    bool AddDisplay(GameWorld& world, benchmark::State& state)
    {
        world.folder.Write("Data/Interface/hud" + std::to_string(Config::screenWidth) + ".int", kHudLayout);
        world.folder.Write("Data/Scripts/hud.lua", kHudScript);
        auto font = std::make_unique<SPFont>();
        font->cellHeight = 10.0f;
        for (int c = 0; c < 256; ++c)
            font->advance[c] = 8.0f;
        m_fonts.AddFont("f", std::move(font));
        m_hud = std::make_unique<CPLuaScript>();
        if (m_hud->Load("hud") < 0) {
            state.SkipWithError("the display's script did not load");
            return false;
        }
        m_hud->SetPriority(20);
        world.kernel->AddTask(m_hud.get());
        return true;
    }

    GameWorld* m_world = nullptr;
    CPFontManager m_fonts;
    std::unique_ptr<CPLuaScript> m_hud;
    std::vector<CPGameObject*> m_cars;
    std::vector<std::unique_ptr<AI_Vehicle>> m_extraDrivers;
    Vec3 m_start;
    int m_frame = 0;
    int32_t m_bloom = 0;
};

void BM_GameFrame(benchmark::State& state)
{
    GameWorld world;
    BenchRace race;
    if (!race.Start(world, state, static_cast<int>(state.range(0))))
        return;
    // The recording device keeps every call; what it keeps is not the engine's work.
    race.Run(state, [&] { world.recorder->ClearRecords(); });
}
BENCHMARK(BM_GameFrame)->ArgName("cars")->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(kRaceFrames);

// The race of 8 cars on the GL device over SDL's offscreen driver (llvmpipe here) at 1024 x 768:
// frames in turn with bloom and speed blur on and off, each read back to its last pixel, so the
// whole process's CPU time of a frame (the engine's and the rasteriser threads') is the frame's
// cost. post_share is what the post-processing adds to the frame without it.
void BM_GameFrameGl1024(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!Platform::InitVideo(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Platform::WindowHandle window = Platform::CreateMainWindow("level bench", 1024, 768, true, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        Platform::QuitVideo();
        return;
    }
    {
        Platform::GfxOpenGLDevice* gl = nullptr;
        GameWorld world("", [window, &gl] {
            auto device = Platform::CreateGfxOpenGL(window);
            gl = device.get();
            return std::unique_ptr<Platform::GfxDevice>(std::move(device));
        }, 1024, 768);
        BenchRace race;
        const int32_t blur = Config::blur;
        if (race.Start(world, state, 8)) {
            std::vector<uint32_t> pixel;
            int64_t cpu[2] = {0, 0};
            double wall[2] = {0.0, 0.0};
            for (auto _ : state) {
                for (int i = 0; i < 2 * kGlFramePairs; ++i) {
                    const int on = i % 2;
                    Config::bloom = Config::blur = on;
                    const auto wallStart = Clock::now();
                    const int64_t start = bench::ProcessNanoseconds();
                    race.Frame();
                    gl->ReadPixels(0, 0, 1, 1, &pixel);
                    cpu[on] += bench::ProcessNanoseconds() - start;
                    wall[on] += Milliseconds(Clock::now() - wallStart);
                }
            }
            const double frames = static_cast<double>(state.iterations()) * kGlFramePairs;
            const double off = static_cast<double>(cpu[0]) / frames / 1e6;
            const double on = static_cast<double>(cpu[1]) / frames / 1e6;
            state.counters["frame_ms"] = off;
            state.counters["frame_post_ms"] = on;
            state.counters["post_share"] = off > 0.0 ? (on - off) / off : 0.0;
            state.counters["fps"] = wall[0] > 0.0 ? 1000.0 * frames / wall[0] : 0.0;
            state.counters["fps_post"] = wall[1] > 0.0 ? 1000.0 * frames / wall[1] : 0.0;
            race.ReportRace(state);
        }
        Config::blur = blur;
    }
    Platform::QuitVideo();
}
BENCHMARK(BM_GameFrameGl1024)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
