#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "Figures.h"
#include "Fixtures/GameWorld.h"

// The sample level "level1" in the game's engine over the recording device: how long the level
// takes to load, and one full game frame with 8 AI cars on its road, split into the physics step
// and everything else the engine does in the frame (AI, level update, weapons, particles and the
// renderer's frame on the recording device).

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAICars = 8;

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_LoadSampleLevel/iterations:10", "load_ms", "loading level1", 300.0),
    bench::Target("BM_GameFrame8Cars/iterations:600", "engine_ms", "engine CPU per frame outside the physics step", 1.0),
};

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
    world.Run(1.0f);
    // The physics step is timed on its own: the kernel runs every other task of the frame.
    world.kernel->SuspendTask(world.physics);
    double engine = 0.0;
    double physics = 0.0;
    for (auto _ : state) {
        g_DeltaTime = 1.0f / 60.0f;
        const auto start = Clock::now();
        world.physics->Update();
        const auto stepped = Clock::now();
        world.kernel->RunPass();
        const auto end = Clock::now();
        physics += Milliseconds(stepped - start);
        engine += Milliseconds(end - stepped);
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["engine_ms"] = engine / frames;
    state.counters["physics_ms"] = physics / frames;
}
BENCHMARK(BM_GameFrame8Cars)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
