/*
 * Measures reading one whole 1 MiB file through CPFile, once lying loose in the game folder and
 * once packed in an archive, and reports bytes read per second. The folder, the archive and the
 * mount are built once, on the first benchmark's first call, and kept for the whole run.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "Core/PFile.h"
#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Formats/PackWriter.h"

namespace {

constexpr size_t kFileSize = 1 << 20;

// One game folder with the same 1 MiB file loose and inside an archive, for the whole run.
struct BenchFolder {
    BenchFolder()
    {
        // A fixed seed gives the file the same contents on every run.
        std::mt19937 random(7);
        std::string bytes(kFileSize, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        folder.Write("Data/Loose/big.bin", bytes);
        PackWriter pack;
        pack.Add("Data\\Packed\\small.txt", "small");
        pack.Add("Data\\Packed\\big.bin", bytes);
        pack.Save("Data/game1.dat");
        MountArchives();
        // An installed game's folders were last changed long ago, so their listings stay cached.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const char* f : {".", "Data", "Data/Loose"})
            std::filesystem::last_write_time(folder.Path() / f, past);
    }
    // Members are constructed before the constructor's body runs, so the folder exists when the
    // body writes into it.
    TempDataFolder folder;
};

BenchFolder& Folder()
{
    // Built on the first call only; both benchmarks share it.
    static BenchFolder folder;
    return folder;
}

void ReadWhole(benchmark::State& state, const char* path)
{
    // Called before the timed loop, so building the folder never counts in an iteration.
    Folder();
    for (auto _ : state) {
        CPFile file(path, false);
        if (file.Load() < 0) {
            state.SkipWithError("load failed");
            // The library requires leaving the loop after SkipWithError.
            break;
        }
        benchmark::DoNotOptimize(file.GetData());
    }
    // 500 iterations, for instance, count 500 × 1,048,576 = 524,288,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_ReadLooseFile(benchmark::State& state) { ReadWhole(state, "Data\\Loose\\big.bin"); }
void BM_ReadArchivedFile(benchmark::State& state) { ReadWhole(state, "Data\\Packed\\big.bin"); }

} // namespace

BENCHMARK(BM_ReadLooseFile);
BENCHMARK(BM_ReadArchivedFile);
