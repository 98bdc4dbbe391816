#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/PTaskManager.h"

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
