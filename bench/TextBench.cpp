/*
 * Times the two text readers over the same 100,000 generated lines. The tokenizer gets one line at
 * a time and is split at commas, while the line reader walks all lines joined by CRLF in one
 * buffer. Each timed pass counts every token or line, and throughput is reported per table line.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"

namespace {
constexpr int kLines = 100000;

// Lines shaped like the game's tables: names, numbers and a quoted field holding the separator.
std::vector<std::string> TableLines()
{
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.push_back("rocket" + std::to_string(i) + ", 12.5, -3, 0.25, \"trail, smoke\", 400, " +
                        std::to_string(i % 97) + ", explosion_big");
    return lines;
}

void BM_Tokenize100kLines(benchmark::State& state)
{
    const std::vector<std::string> lines = TableLines();
    // Declared outside the loops so one string is refilled for every token of every pass.
    std::string token;
    for (auto _ : state) {
        size_t tokens = 0;
        for (const std::string& line : lines) {
            CPTokenizer tokenizer(line, ",", true);
            while (tokenizer.GetNextToken(token))
                ++tokens;
        }
        // Keeps the count alive so the tokenizing loop cannot be dropped as unused work.
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_Tokenize100kLines)->Unit(benchmark::kMillisecond);

void BM_ReadLines100k(benchmark::State& state)
{
    std::string text;
    for (const std::string& line : TableLines())
        text += line + "\r\n";
    std::string line;
    for (auto _ : state) {
        // The buffer is built once before timing, but a new reader is needed each pass because
        // reading consumes its position.
        CPTextReader reader(text.data(), static_cast<int>(text.size()));
        int count = 0;
        while (reader.ReadLine(line))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ReadLines100k)->Unit(benchmark::kMillisecond);
} // namespace
