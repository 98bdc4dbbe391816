/*
 * Builds one grid mesh, writes it into a temporary game folder both as loose files and inside a
 * packed archive, and times two paths over each copy: reading and parsing the mesh file, and
 * loading the whole render object from its description. Folder() builds that folder once, on first
 * use, and every benchmark shares it. Each run reports bytes processed as the mesh text's size per
 * iteration.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "Core/PFile.h"
#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Formats/MeshWriter.h"
#include "Formats/PackWriter.h"
#include "Render/PMeshFile.h"
#include "Render/PRenderObjectLoader.h"

namespace {

// 159 x 159 cells: 50,562 triangles over 25,600 vertices in one node.
constexpr int kCells = 159;

// One game folder holding the same mesh loose and inside an archive, for the whole run.
struct BenchFolder {
    BenchFolder()
    {
        SPMeshNode grid = GridNode("terrain", kCells, 500.0f);
        // Each triangle takes three indices, so the count is the index list's length over three.
        triangles = grid.indices.size() / 3;
        mesh = ToText(MeshWriter::MeshFile(EPMeshFormat::P3d, {grid}));
        folder.Write("Data/Meshes/loose.p3d", mesh);
        folder.Write("Data/Meshes/loose.rdf", RdfWriter("loose.p3d").Text());
        PackWriter pack;
        pack.Add("Data\\Meshes\\packed.p3d", mesh);
        pack.Add("Data\\Meshes\\packed.rdf", RdfWriter("packed.p3d").Text());
        pack.Save("Data/game1.dat");
        MountArchives();
        // An installed game's folders were last changed long ago, so their listings stay cached.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const char* f : {".", "Data", "Data/Meshes"})
            std::filesystem::last_write_time(folder.Path() / f, past);
    }
    TempDataFolder folder;
    std::string mesh;
    size_t triangles = 0;
};

BenchFolder& Folder()
{
    // A function-local static: built on the first call, which comes before the timing loop, so the
    // setup is never timed.
    static BenchFolder folder;
    return folder;
}

// The file read and parsed into node records.
void ReadMesh(benchmark::State& state, const char* path)
{
    BenchFolder& f = Folder();
    for (auto _ : state) {
        CPFile file(path, false);
        SPMeshFile mesh;
        std::string error;
        if (file.Load() < 0 ||
            !ReadMeshFile(file.GetData(), file.GetSize(), EPMeshFormat::P3d, 0xffffffffu, mesh, error)) {
            state.SkipWithError("read failed");
            // Stops the loop, but the counters below are still written for the iterations that
            // ran.
            break;
        }
        // Keeps the parsed nodes observable so the parse cannot be optimised away.
        benchmark::DoNotOptimize(mesh.nodes.data());
    }
    // Throughput is counted against the mesh's text size, the same for loose and archived reads.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.mesh.size()));
    state.counters["triangles"] = static_cast<double>(f.triangles);
}

// The whole object: description, mesh file and the game-object tree (no renderer running).
void LoadObject(benchmark::State& state, const char* name)
{
    BenchFolder& f = Folder();
    CPRenderObjectLoader loader;
    for (auto _ : state) {
        CPSmartPointer<CPGameObject> root = loader.LoadRenderObject(name, 20);
        if (!root.IsValid()) {
            state.SkipWithError("load failed");
            break;
        }
        CPGameObject* tree = root.Get();
        // The smart pointer is cleared before the tree is deleted, so it no longer refers to the
        // tree when DeleteObjectTree frees it.
        root = nullptr;
        DeleteObjectTree(tree);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.mesh.size()));
}

void BM_ReadMeshLoose(benchmark::State& state) { ReadMesh(state, "Data\\Meshes\\loose.p3d"); }
void BM_ReadMeshArchived(benchmark::State& state) { ReadMesh(state, "Data\\Meshes\\packed.p3d"); }
void BM_LoadObjectLoose(benchmark::State& state) { LoadObject(state, "loose.rdf"); }
void BM_LoadObjectArchived(benchmark::State& state) { LoadObject(state, "packed.rdf"); }

}  // namespace

BENCHMARK(BM_ReadMeshLoose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMeshArchived)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjectLoose)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadObjectArchived)->Unit(benchmark::kMillisecond);
