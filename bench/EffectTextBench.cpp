#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "Figures.h"
#include "Fixtures/EffectTexts.h"
#include "Render/EffectPreprocessor.h"
#include "ShaderCompiler/FlatInitialisers.h"

// What reading an effect's text and rewriting its shader code cost when the text is made to cost
// much: a token that went through a long chain of macros copied by nested doublings, a chain too
// long to read, tables made by macros nested four deep, tokens made only to be dropped, and array
// sizes that never end. Each reports the thread's time for one reading and
// the most heap it held at once (every allocation of this program goes through the counting
// operator new below).

namespace {

size_t g_held = 0;
size_t g_peak = 0;

void* Counted(size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
    g_held += malloc_usable_size(p);
    g_peak = std::max(g_peak, g_held);
    return p;
}

void Uncounted(void* p)
{
    if (p)
        g_held -= malloc_usable_size(p);
    std::free(p);
}

} // namespace

void* operator new(size_t bytes)
{
    return Counted(bytes);
}
void* operator new[](size_t bytes)
{
    return Counted(bytes);
}
void operator delete(void* p) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p) noexcept
{
    Uncounted(p);
}
void operator delete(void* p, size_t) noexcept
{
    Uncounted(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Uncounted(p);
}

namespace {

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_EffectChainDoubled/chain:150", "ms", "a 150-macro chain through 16 doublings (2.5 KB)", 100.0),
    bench::Target("BM_EffectChainDoubled/chain:150", "peak_MB", "the heap it holds at most", 50.0),
    bench::Target("BM_EffectChainRefused/chain:49000", "ms", "a chain of 49,000 macros, refused", 1000.0),
    bench::Target("BM_EffectTables/tables:27", "ms", "27 tables of 64 rows through macros four deep (256,041 tokens)",
                  500.0),
    bench::Target("BM_EffectTables/tables:27", "peak_MB", "the heap it holds at most", 40.0),
    bench::Target("BM_EffectTokensMadeRefused", "ms", "2 Mi tokens made and dropped, refused", 500.0),
    bench::Target("BM_EffectTokensMadeRefused", "peak_MB", "the heap it holds at most", 10.0),
    bench::Target("BM_FlatInitialisersUnendedSizes/kb:320", "ms", "320 KB of \"float2 a[a[a[...\"", 1000.0),
};

double MB(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Reads the text once an iteration; the counters are the time of one reading and the most heap
// one held beyond what was held before it.
void Read(benchmark::State& state, const std::string& text, bool ok)
{
    double ms = 0.0;
    size_t peak = 0;
    SPEffectHideCost cost;
    for (auto _ : state) {
        SPEffectSource source;
        std::string error;
        const size_t before = g_held;
        g_peak = g_held;
        const int64_t start = bench::ThreadNanoseconds();
        const bool read = PreprocessEffect(text.data(), text.size(), {}, &source, &error, &cost);
        ms += static_cast<double>(bench::ThreadNanoseconds() - start) / 1e6;
        peak = std::max(peak, g_peak - before);
        if (read != ok)
            state.SkipWithError(("read " + std::to_string(read) + ": " + error).c_str());
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = MB(peak);
    state.counters["hide_steps"] = static_cast<double>(cost.steps);
    state.counters["hide_entries"] = static_cast<double>(cost.entries);
    state.counters["text_KB"] = static_cast<double>(text.size()) / 1024.0;
}

} // namespace

// The chain's last macro through sixteen nested "D(a) a a": 65,536 copies of a token whose hide
// set holds the whole chain.
static void BM_EffectChainDoubled(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::string text = Chain(n) + "#define D(a) a a\n";
    for (int i = 0; i < 16; ++i)
        text += "D(";
    text += "M" + std::to_string(n - 1) + std::string(16, ')') + "\n";
    Read(state, text, true);
}
BENCHMARK(BM_EffectChainDoubled)->ArgName("chain")->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond);

static void BM_EffectChainRefused(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Read(state, Chain(n) + "M" + std::to_string(n - 1) + "\n", false);
}
BENCHMARK(BM_EffectChainRefused)->ArgName("chain")->Arg(49000)->Unit(benchmark::kMillisecond);

static void BM_EffectTables(benchmark::State& state)
{
    Read(state, RingTables(static_cast<int>(state.range(0))), true);
}
BENCHMARK(BM_EffectTables)->ArgName("tables")->Arg(9)->Arg(27)->Unit(benchmark::kMillisecond);

// A macro of a thousand tokens handed to one that drops it, until the tokens made reach their
// bound: the most work a text can ask for in tokens the effect never holds.
static void BM_EffectTokensMadeRefused(benchmark::State& state)
{
    std::string text = "#define B";
    for (int i = 0; i < 1000; ++i)
        text += " x";
    text += "\n#define DROP(x)\n#define USE(x) DROP(x)\n";
    for (size_t i = 0; i < kEffectTokensMade / 2000 + 1; ++i)
        text += "USE(B)\n";
    Read(state, text, false);
}
BENCHMARK(BM_EffectTokensMadeRefused)->Unit(benchmark::kMillisecond);

static void BM_FlatInitialisersUnendedSizes(benchmark::State& state)
{
    std::string text = "float2 ";
    while (text.size() < static_cast<size_t>(state.range(0)) * 1024)
        text += "a[";
    double ms = 0.0;
    size_t looked = 0;
    for (auto _ : state) {
        const int64_t start = bench::ThreadNanoseconds();
        benchmark::DoNotOptimize(GroupFlatInitialisers(text, &looked));
        ms += static_cast<double>(bench::ThreadNanoseconds() - start) / 1e6;
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["tokens_looked"] = static_cast<double>(looked);
}
BENCHMARK(BM_FlatInitialisersUnendedSizes)->ArgName("kb")->Arg(320)->Unit(benchmark::kMillisecond);
