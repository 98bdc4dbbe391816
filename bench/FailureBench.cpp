#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Core/PLog.h"
#include "Figures.h"
#include "Fixtures/TempDir.h"
#include "Platform/FileSystem.h"

namespace {

[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_MissingFilesReported/files:3000/failures:300", "ms",
                  "300 failures naming missing files of a folder of 3,000 (none cost nothing)", 50.0),
};

// Sends stderr to nowhere while it lives: the failures' lines are not what is timed.
class QuietStderr {
public:
    QuietStderr() : m_saved(dup(2))
    {
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, 2);
        close(nowhere);
    }
    ~QuietStderr()
    {
        dup2(m_saved, 2);
        close(m_saved);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int m_saved;
};

} // namespace

// Failures that each name a file missing from one crowded folder, as a level whose textures are
// gone reports them: each iteration starts with the folder's listing not yet read, as the first
// failure in a folder finds it. The counter is the game thread's time for all of them.
static void BM_MissingFilesReported(benchmark::State& state)
{
    const int files = static_cast<int>(state.range(0));
    const int failures = static_cast<int>(state.range(1));
    TempDataFolder folder;
    for (int i = 0; i < files; ++i)
        folder.Write("Data/Textures/texture" + std::to_string(i) + ".tga", "");
    // An installed game's folders were last changed long ago, so their listings stay cached.
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char* f : {".", "Data", "Data/Textures"})
        std::filesystem::last_write_time(folder.Path() / f, past);

    const QuietStderr quiet;
    double ms = 0.0;
    for (auto _ : state) {
        // Drops the folder's cached listing, as a file about to be written does.
        Platform::WritePath("Data\\Textures\\texture0.tga");
        const int64_t start = bench::ThreadNanoseconds();
        for (int i = 0; i < failures; ++i)
            ReportFailure(FileDoesNotLoad("DATA\\TEXTURES\\absent" + std::to_string(i) + ".tga") +
                          "; error.tga stands in");
        ms += static_cast<double>(bench::ThreadNanoseconds() - start) / 1e6;
    }
    state.counters["ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MissingFilesReported)
    ->ArgNames({"files", "failures"})
    ->Args({3000, 0})
    ->Args({3000, 300})
    ->Unit(benchmark::kMillisecond);
