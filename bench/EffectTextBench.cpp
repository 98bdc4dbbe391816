#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "Figures.h"
#include "Core/PFile.h"
#include "Fixtures/EffectTexts.h"
#include "Fixtures/TempDir.h"
#include "Render/EffectPreprocessor.h"
#include "ShaderCompiler/FlatInitialisers.h"

// What reading an effect's text and rewriting its shader code cost when the text is made to cost
// much: a token that went through a long chain of macros copied by nested doublings, a chain too
// long to read, tables made by macros nested four deep, tokens made only to be dropped, chains of
// pastes, macros of many parameters or long bodies called again and again, calls nested in
// arguments, a long token passed down calls nested in arguments, a file included again and again,
// an empty file included through a second one, and array sizes that never end. Each reports the
// thread's time for one reading, whether the text was read, and the most heap it held at once
// (every allocation of this program goes through the counting operator new below). A text of 64 KB
// or less is read or refused within a second.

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
    bench::Target("BM_EffectTables/tables:18", "ms", "18 tables of 64 rows through macros four deep (170,694 tokens)",
                  500.0),
    bench::Target("BM_EffectTables/tables:18", "peak_MB", "the heap it holds at most", 40.0),
    bench::Target("BM_EffectTokensMadeRefused", "ms", "a thousand tokens made and dropped again and again, refused",
                  500.0),
    bench::Target("BM_EffectTokensMadeRefused", "peak_MB", "the heap it holds at most", 10.0),
    bench::Target("BM_FlatInitialisersUnendedSizes/kb:320", "ms", "320 KB of \"float2 a[a[a[...\"", 1000.0),
    bench::Target("BM_EffectPasteChain/pastes:21700/calls:100", "ms", "a macro of 21,700 pastes called 100 times (65 KB)",
                  1000.0),
    bench::Target("BM_EffectPasteChain/pastes:21308/calls:800", "ms", "a macro of 21,308 pastes called 800 times (64 KB)",
                  1000.0),
    bench::Target("BM_EffectManyParameters", "ms", "a macro of 6,000 parameters naming the last 7,000 times (57 KB)",
                  1000.0),
    bench::Target("BM_EffectLongBodies/written:0", "ms", "a body of 30,000 tokens that writes nothing, called on (59 KB)",
                  1000.0),
    bench::Target("BM_EffectLongBodies/written:8", "ms", "a body of 30,000 tokens that writes 8, called on (59 KB)",
                  1000.0),
    bench::Target("BM_EffectLongBodiesInArgument", "ms", "the same calls in an argument (59 KB)", 1000.0),
    bench::Target("BM_EffectLongBodiesThenTooLong", "ms", "20,480 calls of the long body, then one too long (59 KB)",
                  1000.0),
    bench::Target("BM_EffectNestedCalls/depth:1000", "ms", "1,000 calls nested in arguments (3 KB)", 1000.0),
    bench::Target("BM_EffectIncludedAgain", "ms", "a file of 30,000 skipped tokens included on (19 KB and 60 KB)",
                  1000.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:16/depth:198/calls:20/copies:1/dropped:1", "ms",
                  "an identifier of 64 KB passed 20 times down 198 calls (1 KB)", 1000.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:16/depth:198/calls:20/copies:1/dropped:1", "peak_MB",
                  "the heap it holds at most", 100.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:16/depth:198/calls:1/copies:55/dropped:0", "ms",
                  "an identifier of 64 KB passed 55 times over down 198 calls and written (1 KB)", 1000.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:16/depth:198/calls:1/copies:55/dropped:0", "peak_MB",
                  "the heap it holds at most", 100.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:15/depth:198/calls:1/copies:115/dropped:1", "ms",
                  "an identifier of 32 KB passed 115 times over down 198 calls (1 KB)", 1000.0),
    bench::Target("BM_EffectLongTokenDownCalls/letters_log2:15/depth:198/calls:1/copies:115/dropped:1", "peak_MB",
                  "the heap it holds at most", 100.0),
    bench::Target("BM_EffectEmptyIncludedThroughASecondFile/outer:255/inner:255/folders:0", "ms",
                  "an empty file included 65,025 times through a second file, from the game's folder (6 KB)", 1000.0),
    bench::Target("BM_EffectEmptyIncludedThroughASecondFile/outer:255/inner:255/folders:100", "ms",
                  "the same, the empty file 100 folders down", 1000.0),
    bench::Target("BM_EffectEmptyIncludedThroughASecondFile/outer:255/inner:255/folders:1000", "ms",
                  "the same, the empty file 1,000 folders down", 1000.0),
};

double MB(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Reads the text once an iteration; the counters are the time of one reading, whether it was read,
// and the most heap one held beyond what was held before it. `ok`, when given, is what the reading
// must give.
void Read(benchmark::State& state, const std::string& text, std::optional<bool> ok,
          const EffectIncludeReader& include = {})
{
    double ms = 0.0;
    size_t peak = 0;
    bool read = false;
    SPEffectCost cost;
    for (auto _ : state) {
        SPEffectSource source;
        std::string error;
        const size_t before = g_held;
        g_peak = g_held;
        const int64_t start = bench::ThreadNanoseconds();
        read = PreprocessEffect(text.data(), text.size(), include, &source, &error, &cost);
        ms += static_cast<double>(bench::ThreadNanoseconds() - start) / 1e6;
        peak = std::max(peak, g_peak - before);
        if (ok && read != *ok)
            state.SkipWithError(("read " + std::to_string(read) + ": " + error).c_str());
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
    state.counters["read"] = read ? 1.0 : 0.0;
    state.counters["peak_MB"] = MB(peak);
    state.counters["steps"] = static_cast<double>(cost.steps);
    state.counters["held"] = static_cast<double>(cost.held);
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
BENCHMARK(BM_EffectTables)->ArgName("tables")->Arg(9)->Arg(18)->Unit(benchmark::kMillisecond);

// A macro of a thousand tokens handed to one that drops it, 1,049 times (two million tokens made),
// refused on the way: work a text can ask for in tokens the effect never holds.
static void BM_EffectTokensMadeRefused(benchmark::State& state)
{
    std::string text = "#define B";
    for (int i = 0; i < 1000; ++i)
        text += " x";
    text += "\n#define DROP(x)\n#define USE(x) DROP(x)\n";
    for (int i = 0; i < 1049; ++i)
        text += "USE(B)\n";
    Read(state, text, false);
}
BENCHMARK(BM_EffectTokensMadeRefused)->Unit(benchmark::kMillisecond);

static void BM_EffectPasteChain(benchmark::State& state)
{
    Read(state, PasteChain(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), std::nullopt);
}
BENCHMARK(BM_EffectPasteChain)
    ->ArgNames({"pastes", "calls"})
    ->Args({21700, 100})
    ->Args({21308, 800})
    ->Unit(benchmark::kMillisecond);

static void BM_EffectManyParameters(benchmark::State& state)
{
    Read(state, ManyParameters(6000, 7000, 16), false);
}
BENCHMARK(BM_EffectManyParameters)->Unit(benchmark::kMillisecond);

// A body that writes nothing is called until the calls are refused; one that writes eight tokens
// a call fills the effect.
static void BM_EffectLongBodies(benchmark::State& state)
{
    Read(state, LongBodies(30000, static_cast<int>(state.range(0)), 20, false), false);
}
BENCHMARK(BM_EffectLongBodies)->ArgName("written")->Arg(0)->Arg(8)->Unit(benchmark::kMillisecond);

static void BM_EffectLongBodiesInArgument(benchmark::State& state)
{
    Read(state, LongBodies(30000, 8, 20, true), false);
}
BENCHMARK(BM_EffectLongBodiesInArgument)->Unit(benchmark::kMillisecond);

// As many calls as an effect may make, then one macro's expansion too long.
static void BM_EffectLongBodiesThenTooLong(benchmark::State& state)
{
    Read(state, LongBodies(30000, 0, 12, false) + "#define D(a) a a\n" + Nested("D", 17, "x") + "\n", false);
}
BENCHMARK(BM_EffectLongBodiesThenTooLong)->Unit(benchmark::kMillisecond);

static void BM_EffectNestedCalls(benchmark::State& state)
{
    Read(state, NestedCalls(static_cast<int>(state.range(0))), false);
}
BENCHMARK(BM_EffectNestedCalls)->ArgName("depth")->Arg(1000)->Unit(benchmark::kMillisecond);

// 60 KB of tokens in a skipped block, included until the text is refused.
static void BM_EffectIncludedAgain(benchmark::State& state)
{
    const std::string file = "#if 0\n" + Repeat("x ", 30000) + "\n#endif\n";
    const EffectIncludeReader include = [&file](const std::string&, std::string* bytes) {
        *bytes = file;
        return true;
    };
    Read(state, Repeat("#include \"skipped.fxh\"\n", 1000), false, include);
}
BENCHMARK(BM_EffectIncludedAgain)->Unit(benchmark::kMillisecond);

// A long identifier passed down calls nested in arguments, each level reading it out of the
// argument it expands, to a macro that drops it or writes it.
static void BM_EffectLongTokenDownCalls(benchmark::State& state)
{
    const auto arg = [&state](int i) { return static_cast<int>(state.range(i)); };
    Read(state, LongTokenDownCalls(arg(0), arg(1), arg(2), arg(3), arg(4) != 0), std::nullopt);
}
BENCHMARK(BM_EffectLongTokenDownCalls)
    ->ArgNames({"letters_log2", "depth", "calls", "copies", "dropped"})
    ->Args({16, 198, 20, 1, 1})
    ->Args({16, 198, 1, 55, 0})
    ->Args({15, 198, 1, 115, 1})
    ->Unit(benchmark::kMillisecond);

// An empty file included `inner` times by a second file, itself included `outer` times, each
// include read from the game's folder as the effect manager reads it. The empty file lies
// `folders` folders down. The folders are new, so the game lists each folder again at each look.
static void BM_EffectEmptyIncludedThroughASecondFile(benchmark::State& state)
{
    const TempDataFolder folder;
    const std::string empty = Repeat("a/", static_cast<int>(state.range(2))) + "empty.fxh";
    folder.Write("Data/Effects/second.fxh", SecondFileOfIncludes(static_cast<int>(state.range(1)), empty));
    folder.Write("Data/Effects/" + empty, "");
    const EffectIncludeReader include = [](const std::string& name, std::string* bytes) {
        CPFile f("Data\\Effects\\" + name, false);
        if (f.Load() < 0)
            return false;
        bytes->assign(reinterpret_cast<const char*>(f.GetData()), f.GetSize());
        return true;
    };
    Read(state, IncludesThroughASecondFile(static_cast<int>(state.range(0))), std::nullopt, include);
}
BENCHMARK(BM_EffectEmptyIncludedThroughASecondFile)
    ->ArgNames({"outer", "inner", "folders"})
    ->Args({255, 255, 0})
    ->Args({255, 255, 100})
    ->Args({255, 255, 1000})
    ->Unit(benchmark::kMillisecond);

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

namespace {

[[maybe_unused]] const bool kIfTargets[] = {
    bench::Target("BM_EffectIfLines/depth:16", "ms", "64 KB of #if lines over \"a + a\" nested 16 deep, refused", 1000.0),
    bench::Target("BM_EffectIfLines/depth:16", "peak_MB", "the heap it holds at most", 100.0),
    bench::Target("BM_EffectIfLinesParenthesised", "ms", "the same, each operand in ten parentheses, refused", 1000.0),
    bench::Target("BM_EffectIfLinesParenthesised", "peak_MB", "the heap it holds at most", 100.0),
    bench::Target("BM_EffectIfLinesOfNames", "ms", "the same, of names that are no macro, refused", 1000.0),
    bench::Target("BM_EffectIfLinesOfNames", "peak_MB", "the heap it holds at most", 100.0),
};

// 64 KB of "#if <expression>" lines over `macros`: each line's expansion is evaluated and let go,
// line after line, until the budget refuses the text.
std::string IfLines(const std::string& macros, const std::string& expression)
{
    const std::string block = "#if " + expression + "\n#endif\n";
    std::string text = macros;
    while (text.size() + block.size() <= 64 * 1024)
        text += block;
    return text;
}

} // namespace

// A doubling macro nested `depth` deep: 2^(depth + 1) - 1 tokens a line.
static void BM_EffectIfLines(benchmark::State& state)
{
    Read(state, IfLines("#define D(a) a + a\n", Nested("D", static_cast<int>(state.range(0)), "1") + " == 0"), false);
}
BENCHMARK(BM_EffectIfLines)->ArgName("depth")->Arg(16)->Unit(benchmark::kMillisecond);

// The costliest #if lines found: operands that nest (the evaluation's deepest path) and names
// (each looked up as a macro), some 130,000 tokens a line.
static void BM_EffectIfLinesParenthesised(benchmark::State& state)
{
    const std::string operand = std::string(10, '(') + "1" + std::string(10, ')');
    Read(state, IfLines("#define D(a) a a\n#define P " + operand + " +\n", Nested("D", 12, "P") + " 0"), false);
}
BENCHMARK(BM_EffectIfLinesParenthesised)->Unit(benchmark::kMillisecond);

static void BM_EffectIfLinesOfNames(benchmark::State& state)
{
    Read(state, IfLines("#define D(a) a a\n#define P x +\n", Nested("D", 15, "P") + " 0"), false);
}
BENCHMARK(BM_EffectIfLinesOfNames)->Unit(benchmark::kMillisecond);
