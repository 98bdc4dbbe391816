#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Script/PScriptManager.h"

namespace {

constexpr int kScripts = 200;

// 200 scripts from a list.dat, all in the category "all", each looping on Update.
struct ScriptSet {
    ScriptSet() : manager(m_manager.emplace())
    {
        std::string list;
        for (int i = 0; i < kScripts; ++i) {
            const std::string name = std::string("s").append(std::to_string(i));
            list += name + " t_system all\n";
            folder.Write("Data/Scripts/" + name + ".lua", "while true do Update() end");
        }
        folder.Write("Data/Scripts/list.dat", list);
        manager.LoadScriptList();
        for (const auto& script : manager.GetScripts())
            script->Start();
    }

    // The engine never deletes list.dat scripts; the benchmark frees them after the shutdown step.
    ~ScriptSet()
    {
        std::vector<CPLuaScript*> made;
        for (const auto& script : manager.GetScripts())
            made.push_back(script.Get());
        m_manager.reset();
        for (CPLuaScript* script : made)
            delete script;
    }

    TempDataFolder folder;

private:
    std::optional<CPScriptManager> m_manager;

public:
    CPScriptManager& manager;
};

} // namespace

// One frame of 200 script tasks; the time per resume is 1 / items_per_second.
static void BM_ResumeScripts(benchmark::State& state)
{
    ScriptSet set;
    for (auto _ : state)
        for (const auto& script : set.manager.GetScripts())
            script->Update();
    state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_ResumeScripts);

// One category command delivered to 200 scripts; the queues are drained outside the timing.
static void BM_SendCommandByCategory(benchmark::State& state)
{
    ScriptSet set;
    for (auto _ : state) {
        set.manager.SendCommandByCategory("all", "key_action", "fire,1");
        state.PauseTiming();
        for (const auto& script : set.manager.GetScripts())
            while (script->SetNextCommand()) {
            }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_SendCommandByCategory);
