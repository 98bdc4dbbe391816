#include <benchmark/benchmark.h>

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
// takes to load, and one full game frame with 8 AI cars on its road, creatures at the mission's
// enemy sources, the sky, bloom and bursts of sparks, and the heads-up display a race script keeps
// up to date and draws every frame, split into the physics step and everything else the engine
// does in the frame, that again by subsystem (AI, level update with the creatures, weapons,
// particles, scripts with the display, batching, sky, draws), in this thread's CPU time; and the
// resident memory after the race. The same frame again on GL offscreen for reference.

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAICars = 8;

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_LoadSampleLevel/iterations:10", "load_ms", "loading level1", 300.0),
    bench::Target("BM_GameFrame8Cars/iterations:600", "engine_ms", "engine CPU per frame outside the physics step", 1.0),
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
        delete level;
        state.ResumeTiming();
    }
    state.counters["load_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LoadSampleLevel)->Unit(benchmark::kMillisecond)->Iterations(10);

// The benchmark's mission: at the level's enemy source points in turn a crow, a bat and an
// opponent car (a mission entry whose model is a car becomes an AI car the level drives).
void WriteMission(GameWorld& world, const CPLevel& level)
{
    static const char* const kEnemies[] = {"crow", "bat", "zil_130_"};
    std::string mission = "10.0 1 0 3 crow,100 0 crow,100\nsources\n";
    size_t next = 0;
    for (const auto& point : level.GetSourcePoints()) {
        mission.append(point.first).append(" src").append(std::to_string(next)).append(" 1 2.0 ");
        mission.append(kEnemies[next % 3]).append(",100\n");
        ++next;
    }
    world.folder.Write("Data/Levels/bench_mission.txt", mission);
    world.data->LoadMissionInfo("bench_mission.txt", &level.GetSourcePoints());
}

// The race the frame benchmarks time: level1 started with the mission's creatures and opponent,
// AI cars added up to eight (beside and behind the player's start, facing +x, the way the cars
// drive), the level's sky, bloom, and the display's script. False (with the reason in the state)
// when it failed.
class BenchRace {
public:
    bool Start(GameWorld& world, benchmark::State& state)
    {
        m_world = &world;
        // The level's sky, as the program's start-up provides it.
        world.render->SetSkyFactory(&CreateDynamicSky);
        level = world.LoadLevel("level1", "car");
        if (!level) {
            state.SkipWithError(("level1 did not load: " + world.lastError).c_str());
            return false;
        }
        WriteMission(world, *level);
        if (!level->Start()) {
            state.SkipWithError("level1 did not start");
            return false;
        }
        const Vec3 start = level->GetPlayer()->GetPosition();
        for (int i = static_cast<int>(level->GetAICars().size()); i < kAICars; ++i) {
            const Vec3 at = start + Vec3(-10.0f - 12.0f * static_cast<float>(i / 2), i % 2 ? 4.0f : -4.0f, 0.5f);
            world.AddAICar(*level, "car", at, Facing(0.0f), i);
        }
        // The display's script and a font of its own.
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
        m_bloom = Config::bloom;
        Config::bloom = 1;
        world.Run(1.0f);
        return true;
    }

    // The frames: the physics step timed on its own (the kernel runs every other task of the
    // frame), a burst of sparks at one of the cars every tenth frame, as a shot striking it
    // makes. afterFrame runs outside the timing.
    template <class AfterFrame>
    void Run(benchmark::State& state, AfterFrame afterFrame)
    {
        GameWorld& world = *m_world;
        world.kernel->SuspendTask(world.physics);
        bench::TaskProfiler profiler;
        profiler.Attach(*world.kernel, world.render);
        int64_t engine = 0, physics = 0;
        double wall = 0.0;
        int frame = 0;
        for (auto _ : state) {
            if (++frame % 10 == 0) {
                const auto& cars = level->GetAICars();
                const Vec3 at = cars[static_cast<size_t>(frame / 10) % cars.size()]->GetPosition() + Vec3(0, 0, 1);
                const Vec3 up(0.0f, 0.0f, 1.0f);
                world.weapons->CreateShot("sparks4", &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
            }
            g_DeltaTime = 1.0f / 60.0f;
            const auto wallStart = Clock::now();
            const int64_t start = bench::ThreadNanoseconds();
            world.physics->Update();
            const int64_t stepped = bench::ThreadNanoseconds();
            world.kernel->RunPass();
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
        state.counters["ai_cars"] = static_cast<double>(level->GetAICars().size());
        state.counters["creatures"] = static_cast<double>(level->GetCreatures().size());
        state.counters["resident_MB"] = bench::ResidentMegabytes();
        world.kernel->ResumeTask(world.physics);
    }

    ~BenchRace()
    {
        if (!m_world)
            return;
        Config::bloom = m_bloom;
        if (m_hud)
            m_world->kernel->Forget(m_hud.get());
        GameApi::FreeScreens();
    }

    CPLevel* level = nullptr;

private:
    GameWorld* m_world = nullptr;
    CPFontManager m_fonts;
    std::unique_ptr<CPLuaScript> m_hud;
    int32_t m_bloom = 0;
};

void BM_GameFrame8Cars(benchmark::State& state)
{
    GameWorld world;
    BenchRace race;
    if (!race.Start(world, state))
        return;
    // The recording device keeps every call; what it keeps is not the engine's work.
    race.Run(state, [&] { world.recorder->ClearRecords(); });
}
BENCHMARK(BM_GameFrame8Cars)->Unit(benchmark::kMillisecond)->Iterations(600);

// The same frame on the GL device over SDL's offscreen driver (llvmpipe here), for reference: the
// engine's CPU time on this thread, and the wall time the driver's rasteriser threads add.
void BM_GameFrame8CarsGl(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!Platform::InitVideo(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    Platform::WindowHandle window = Platform::CreateMainWindow("level bench", 800, 600, true, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        Platform::QuitVideo();
        return;
    }
    {
        GameWorld world("", [window] {
            return std::unique_ptr<Platform::GfxDevice>(Platform::CreateGfxOpenGL(window));
        });
        BenchRace race;
        if (race.Start(world, state))
            race.Run(state, [] {});
    }
    Platform::QuitVideo();
}
BENCHMARK(BM_GameFrame8CarsGl)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
