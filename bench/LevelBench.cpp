#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Core/PConfigManager.h"
#include "DynamicSky/PDynamicSky.h"
#include "Figures.h"
#include "Fixtures/GameWorld.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PFontManager.h"
#include "Script/EngineFunctions.h"
#include "Script/PLuaScript.h"
#include "TaskProfiler.h"

// The sample level "level1" in the game's engine over the recording device: how long the level
// takes to load, and one full game frame with 8 AI cars on its road, the sky, bloom and bursts of
// sparks, and the heads-up display a race script keeps up to date and draws every frame, split
// into the physics step and everything else the engine does in the frame, that again by
// subsystem (AI, level update, weapons, particles, scripts with the display, batching, sky,
// draws), in this thread's CPU time; and the resident memory after the race.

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

void BM_GameFrame8Cars(benchmark::State& state)
{
    GameWorld world;
    // The level's sky, as the program's start-up provides it.
    world.render->SetSkyFactory(&CreateDynamicSky);
    CPLevel* level = world.LoadLevel("level1", "car");
    if (!level || !level->Start()) {
        state.SkipWithError("level1 did not load");
        return;
    }
    // Two rows of four on the south straight, heading west along the spline.
    for (int i = 0; i < kAICars; ++i) {
        const Vec3 at(70.0f - 12.0f * (i / 2), -40.0f + (i % 2 ? 3.0f : -3.0f), 1.5f);
        world.AddAICar(*level, "car", at, Facing(3.14159265f), i);
    }
    // The display's script, with the game's functions and a font of its own.
    world.scripts->AddFunctionTable(g_EngineFunctions);
    world.scripts->AddFunctionTable(g_GameFunctions);
    world.scripts->AddFunctionTable(g_GameFunctions2);
    world.folder.Write("Data/Interface/hud" + std::to_string(Config::screenWidth) + ".int", kHudLayout);
    world.folder.Write("Data/Scripts/hud.lua", kHudScript);
    CPFontManager fonts;
    auto font = std::make_unique<SPFont>();
    font->cellHeight = 10.0f;
    for (int c = 0; c < 256; ++c)
        font->advance[c] = 8.0f;
    fonts.AddFont("f", std::move(font));
    auto hud = std::make_unique<CPLuaScript>();
    if (hud->Load("hud") < 0) {
        state.SkipWithError("the display's script did not load");
        return;
    }
    hud->SetPriority(20);
    world.kernel->AddTask(hud.get());
    const int32_t bloom = Config::bloom;
    Config::bloom = 1;
    world.Run(1.0f);
    // The physics step is timed on its own: the kernel runs every other task of the frame.
    world.kernel->SuspendTask(world.physics);
    bench::TaskProfiler profiler;
    profiler.Attach(*world.kernel, world.render);
    int64_t engine = 0;
    int64_t physics = 0;
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 10 == 0) {
            // A burst of sparks at one of the cars, as a shot striking it makes.
            const auto& cars = level->GetAICars();
            const Vec3 at = cars[static_cast<size_t>(frame / 10) % cars.size()]->GetPosition() + Vec3(0, 0, 1);
            const Vec3 up(0.0f, 0.0f, 1.0f);
            world.weapons->CreateShot("sparks4", &at, &up, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
        }
        g_DeltaTime = 1.0f / 60.0f;
        const int64_t start = bench::ThreadNanoseconds();
        world.physics->Update();
        const int64_t stepped = bench::ThreadNanoseconds();
        world.kernel->RunPass();
        const int64_t end = bench::ThreadNanoseconds();
        physics += stepped - start;
        engine += end - stepped;
        // The recording device keeps every call; what it keeps is not the engine's work.
        world.recorder->ClearRecords();
    }
    profiler.Detach();
    const double frames = static_cast<double>(state.iterations());
    profiler.Report(state, engine, frames);
    state.counters["physics_ms"] = static_cast<double>(physics) / frames / 1e6;
    state.counters["resident_MB"] = bench::ResidentMegabytes();
    Config::bloom = bloom;
    world.kernel->Forget(hud.get());
    GameApi::FreeScreens();
}
BENCHMARK(BM_GameFrame8Cars)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
