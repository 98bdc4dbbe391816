#pragma once
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "Core/PTaskManager.h"
#include "Figures.h"
#include "Render/PRender.h"

namespace bench {

// Where the kernel's walk spends this thread's CPU time, summed by subsystem over the frames.
// Installed as the kernel's task observer; the renderer's own split (batching, sky) comes from its
// phase clock, which Attach sets to the same clock.
class TaskProfiler : public IPTaskObserver {
public:
    enum Part { kAI, kWeapons, kParticles, kScripts, kRender, kPhysics, kLevel, kOther, kParts };

    void Attach(CPTaskManager& kernel, CPRender* render)
    {
        m_kernel = &kernel;
        m_render = render;
        kernel.SetTaskObserver(this);
        if (render) {
            render->SetPhaseClock(&ThreadNanoseconds);
            render->ResetPhaseTimes();
        }
    }
    // Ends the timing; the renderer's split is kept in phases.
    void Detach()
    {
        if (m_kernel)
            m_kernel->SetTaskObserver(nullptr);
        if (m_render) {
            phases.batching += m_render->GetPhaseTimes().batching;
            phases.sky += m_render->GetPhaseTimes().sky;
            m_render->SetPhaseClock(nullptr);
        }
        m_kernel = nullptr;
        m_render = nullptr;
    }

    void BeforeUpdate(const IPTask* task) override
    {
        // Read before the update: the task may be gone once it has run.
        m_part = PartOf(*task);
        m_start = ThreadNanoseconds();
    }
    void AfterUpdate(const IPTask*) override { ns[m_part] += ThreadNanoseconds() - m_start; }

    // After Detach: adds the per-frame milliseconds of every part to the benchmark's counters: "<part>_ms", the
    // renderer's as batching_ms, sky_ms and draw_ms (the rest of its frame: the draws, the bloom,
    // the present), and engine_ms, the frame outside the physics step (frameNs: the whole frames).
    void Report(benchmark::State& state, int64_t frameNs, double frames) const
    {
        static constexpr const char* kNames[kParts] = {"ai", "weapons", "particles", "scripts",
                                                       "",   "physics", "level",     "other"};
        auto ms = [frames](int64_t value) { return static_cast<double>(value) / frames / 1e6; };
        for (int p = 0; p < kParts; ++p) {
            if (p != kRender)
                state.counters[std::string(kNames[p]) + "_ms"] = ms(ns[static_cast<size_t>(p)]);
        }
        state.counters["batching_ms"] = ms(phases.batching);
        state.counters["sky_ms"] = ms(phases.sky);
        state.counters["draw_ms"] = ms(ns[kRender] - phases.batching - phases.sky);
        state.counters["engine_ms"] = ms(frameNs - ns[kPhysics]);
    }

    std::array<int64_t, kParts> ns{};
    CPRender::SPPhaseTimes phases;

private:
    Part PartOf(const IPTask& task)
    {
        const std::type_index type(typeid(task));
        auto it = m_parts.find(type);
        if (it != m_parts.end())
            return it->second;
        static const std::unordered_map<std::string, Part> kByClass = {
            {"AI_Task", kAI},           {"CPWeaponsSystem", kWeapons}, {"CPParticlesManager", kParticles},
            {"CPLuaScript", kScripts},  {"CPRender", kRender},         {"CPPhysics", kPhysics},
            {"CPObjUpdater", kLevel},
        };
        const auto known = kByClass.find(task.GetClassName());
        return m_parts.emplace(type, known == kByClass.end() ? kOther : known->second).first->second;
    }

    CPTaskManager* m_kernel = nullptr;
    CPRender* m_render = nullptr;
    Part m_part = kOther;
    int64_t m_start = 0;
    std::unordered_map<std::type_index, Part> m_parts;
};

} // namespace bench
