#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"
#include "Figures.h"

namespace {
class TrivialTask : public IPTask {
public:
    void Update() override { ++m_updates; }
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "TrivialTask"; }

private:
    int m_updates = 0;
};
} // namespace

// One main-loop pass over 1000 trivial tasks; time per task = time / 1000 (or 1 / items_per_second).
static void BM_KernelPass(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<TrivialTask>> tasks;
    CPTaskManager kernel;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(std::make_unique<TrivialTask>());
        tasks.back()->SetPriority(i % 17);
        kernel.AddTask(tasks.back().get());
    }
    for (auto _ : state)
        kernel.RunPass();
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_KernelPass)->Arg(1000);

namespace {
[[maybe_unused]] const bool kTimerTargets[] = {
    bench::Target("BM_GlobalTimerUpdate", "update_us", "the frame timer's reading, per frame", 1.0),
};
} // namespace

// The frame timer's work each frame, with the platform's clocks: what every frame pays before
// anything else runs, in wall time (a thread moved to another processor waits for it).
static void BM_GlobalTimerUpdate(benchmark::State& state)
{
    CPGlobalTimer timer;
    timer.Start();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        timer.Update();
    const double updates = static_cast<double>(state.iterations());
    state.counters["update_us"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / updates;
    timer.Stop();
}
BENCHMARK(BM_GlobalTimerUpdate);
