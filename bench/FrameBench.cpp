#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Figures.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/GfxRecorder.h"
#include "Platform/Window.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"

using namespace Platform;

// Every allocation of the program is counted, so the benchmark can show a batched frame makes none.
namespace {
std::atomic<uint64_t> g_allocations{0};

void* CountedAlloc(size_t bytes)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(bytes ? bytes : 1))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t bytes)
{
    return CountedAlloc(bytes);
}
void* operator new[](size_t bytes)
{
    return CountedAlloc(bytes);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

namespace {

// The recording device copies every vertex drawn into records dropped after each frame, tens of
// megabytes. By default the C library gives such memory back to the kernel at the free and takes
// it again, zeroed page by page, at the next frame's draws; those faults would flush the caches
// the timed batching and copies use. The records are the benchmark's work, not the engine's.
[[maybe_unused]] const bool kFreedMemoryKept =
    mallopt(M_MMAP_THRESHOLD, 32 << 20) != 0 && mallopt(M_TRIM_THRESHOLD, 1 << 30) != 0;

constexpr int kObjects = 10000;
constexpr int kVertices = 100;
constexpr int kMaterials = 50;
// 1,000,000 vertices a frame need 17 slots of 65,536; the main block's ring of 4 holds a
// quarter of that, so the benchmark batches into a block of its own with room for all.
constexpr int kSlots = 20;

// The batching is held to a bare copy of the bytes it writes, measured in the same frames: from
// one buffer to another (ratio), and from the meshes' own arrays where they lie (ratio_src).
[[maybe_unused]] const bool kTargets[] = {
    bench::Target("BM_FrameRecorder/moving:0/iterations:12", "ratio", "batching / bare copy, recording device, still", 1.5),
    bench::Target("BM_FrameRecorder/moving:1/iterations:12", "ratio", "batching / bare copy, recording device, moving", 1.5),
    bench::Target("BM_FrameGl/moving:0/persistent:1", "ratio", "batching / bare copy, GL offscreen, still", 1.5),
    bench::Target("BM_FrameGl/moving:1/persistent:1", "ratio", "batching / bare copy, GL offscreen, moving", 1.5),
    bench::Target("BM_FrameRecorder/moving:0/iterations:12", "ratio_src", "batching / copy from the meshes, recording, still", 1.5),
    bench::Target("BM_FrameRecorder/moving:1/iterations:12", "ratio_src", "batching / copy from the meshes, recording, moving", 1.5),
    bench::Target("BM_FrameGl/moving:0/persistent:1", "ratio_src", "batching / copy from the meshes, GL, still", 1.5),
    bench::Target("BM_FrameGl/moving:1/persistent:1", "ratio_src", "batching / copy from the meshes, GL, moving", 1.5),
    bench::Target("BM_FrameRecorder/moving:1/iterations:12", "draws", "draws per frame: one per material bucket", kMaterials),
    bench::Target("BM_FrameGl/moving:1/persistent:1", "draws", "draws per frame: one per material bucket", kMaterials),
    bench::Target("BM_FrameRecorder/moving:1/iterations:12", "allocs", "allocations per batched frame", 0),
    bench::Target("BM_FrameGl/moving:1/persistent:1", "allocs", "allocations per batched frame", 0),
    bench::Target("BM_FrameGl/moving:1/persistent:1", "waits", "GL buffer locks per frame that waited for the GPU", 0),
    bench::Target("BM_FrameGl/moving:1/persistent:0", "ratio", "batching / bare copy, GL offscreen, moving, mapped per lock", 1.5),
    bench::Target("BM_FrameLevelScene/gl:0/iterations:12", "ratio_moving", "level-like scene, recording: batching / bare copy of what moves", 1.5),
    bench::Target("BM_FrameLevelScene/gl:1", "ratio_moving", "level-like scene, GL: batching / bare copy of what moves", 1.5),
};
// The level-like scene: of the 10,000 meshes this many stand still (a level's scenery), the
// rest move every frame.
constexpr int kStillObjects = 9000;

// 10,000 meshes of 100 vertices (98 triangles) in 50 materials, drawn a frame at a time.
struct Scene {
    TempDataFolder folder;
    std::unique_ptr<CPRender> render;
    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPRenderBlock> block;
    std::vector<CPGameObject*> objects;
    // The same objects as a level's tree hands them over.
    std::vector<CPSmartPointer<CPGameObject>> handedAll;
    std::vector<CPRenderObject*> meshes;
    // The bare copies the batching is compared with: as many bytes from one buffer to another,
    // and the same bytes from where they lie (each mesh's arrays, in the order of the buckets).
    std::vector<uint8_t> copyFrom, copyTo;
    struct Source {
        const void* data;
        size_t bytes;
    };
    std::vector<Source> sources;

    // still: how many of the meshes (the first ones) are still scenery, flagged static.
    bool Start(CPRender::DeviceFactory factory, int size, int still = 0)
    {
        Config::screenWidth = Config::screenHeight = size;
        Config::fullScreen = 0;
        folder.Write("Data/Effects/one.fx", "technique T { pass P0 { Lighting = false; FogEnable = false; } }");
        render = std::make_unique<CPRender>(std::move(factory));
        if (!render->Start())
            return false;
        materials = std::make_unique<CPMaterialManager>();
        block = std::make_unique<CPRenderBlock>();
        if (!block->CreateVertexBuffer(false, kSlots, 0, 0))
            return false;
        std::vector<SPVertex> v(kVertices);
        std::vector<uint16_t> idx;
        for (int k = 0; k < kVertices; ++k)
            v[static_cast<size_t>(k)] = SPVertex{static_cast<float>(k % 10), static_cast<float>(k / 10), 5.0f, 0, 0, -1,
                                                 0xFFFFFFFFu, 0, 0, 0, 0, 0};
        for (int k = 0; k + 2 < kVertices; ++k)
            idx.insert(idx.end(), {uint16_t(k), uint16_t(k + 1), uint16_t(k + 2)});
        for (int i = 0; i < kObjects; ++i) {
            auto* object = new CPGameObject("mesh");
            auto* mesh = new CPRenderObject(object);
            mesh->SetGeometry(v, idx);
            mesh->SetMaterial(materials->GetMaterial(1, "one.fx", {"t" + std::to_string(i % kMaterials) + ".tga"}));
            object->SetVisualType(CPGameObject::kVisualMesh);
            object->SetVisual(mesh);
            object->SetStatic(i < still);
            object->UpdateMatrices();
            objects.push_back(object);
            handedAll.emplace_back(object);
            meshes.push_back(mesh);
        }
        const size_t bytes = static_cast<size_t>(kObjects) * (v.size() * sizeof(SPVertex) + idx.size() * 2);
        copyFrom.assign(bytes, 1);
        copyTo.assign(bytes, 2);
        for (int m = 0; m < kMaterials; ++m) {
            for (size_t i = static_cast<size_t>(m); i < meshes.size(); i += kMaterials) {
                sources.push_back({meshes[i]->GetVertices().data(), meshes[i]->GetVertices().size() * sizeof(SPVertex)});
                sources.push_back({meshes[i]->GetIndices().data(), meshes[i]->GetIndices().size() * 2});
            }
        }
        return true;
    }
    ~Scene()
    {
        handedAll.clear();
        block.reset();
        render.reset();
        for (CPGameObject* o : objects)
            delete o;
        for (CPRenderObject* m : meshes)
            delete m;
        materials.reset();
    }

    struct Timing {
        double batchMs = 0.0;
        double addMs = 0.0, buildMs = 0.0, clearMs = 0.0;  // the batching's parts
        double copyMs = 0.0;
        double sourcesMs = 0.0;
        size_t bytes = 0;
        uint64_t allocations = 0;
    };
    // One frame: the meshes move (the game's work, not timed), then the adds, Prepare, Build and
    // Clear (the batching, timed), the draw and present, then the two bare copies of the bytes
    // the batching wrote (timed).
    // handed: the meshes handed to the batching (every one when null).
    Timing Frame(bool moving, const std::vector<CPSmartPointer<CPGameObject>>* handed = nullptr)
    {
        auto now = bench::ThreadNanoseconds;
        Timing t;
        const std::vector<CPSmartPointer<CPGameObject>>& adds = handed ? *handed : handedAll;
        if (moving) {
            for (const CPSmartPointer<CPGameObject>& o : adds) {
                if (!o->IsStatic())
                    o->SetMatricesValid(true);
            }
        }
        const uint64_t allocations = g_allocations.load(std::memory_order_relaxed);
        const int64_t t0 = now();
        block->AddGameObjects(adds);
        const int64_t added = now();
        block->Prepare();
        // The renderer's part: the picture the kernel published, handed to what draws.
        block->Build(SPPicture{g_FrameCount, g_StepBlend});
        const int64_t t1 = now();

        t.allocations = g_allocations.load(std::memory_order_relaxed) - allocations;
        for (const CPIVBlock* bucket : block->GetFrameBuckets())
            t.bytes += static_cast<size_t>(bucket->GetVertexCount()) * sizeof(SPVertex) +
                       static_cast<size_t>(bucket->GetIndexCount()) * 2;
        ++g_FrameCount;
        render->Update();
        const uint64_t beforeClear = g_allocations.load(std::memory_order_relaxed);
        const int64_t t2 = now();
        block->Clear();
        const int64_t t3 = now();
        t.allocations += g_allocations.load(std::memory_order_relaxed) - beforeClear;
        std::memcpy(copyTo.data(), copyFrom.data(), std::min(t.bytes, copyTo.size()));
        benchmark::ClobberMemory();
        const int64_t t4 = now();
        uint8_t* to = copyTo.data();
        for (const Source& source : sources) {
            std::memcpy(to, source.data, source.bytes);
            to += source.bytes;
        }
        benchmark::ClobberMemory();
        const int64_t t5 = now();
        auto ms = [](int64_t ns) { return static_cast<double>(ns) / 1e6; };
        t.batchMs = ms((t1 - t0) + (t3 - t2));
        t.addMs = ms(added - t0);
        t.buildMs = ms(t1 - added);
        t.clearMs = ms(t3 - t2);
        t.copyMs = ms(t4 - t3);
        t.sourcesMs = ms(t5 - t4);
        return t;
    }
};

void Run(benchmark::State& state, Scene& scene, const std::function<size_t()>& drawsThisFrame,
         const std::function<void()>& afterFrame)
{
    const bool moving = state.range(0) != 0;
    // Buckets, lists and buffer storages are made by the first frames, until the ring has gone
    // round once (a frame takes at least one slot); the figures are the steady ones.
    for (int i = 0; i < kSlots; ++i) {
        scene.Frame(moving);
        afterFrame();
    }
    double batchMs = 0.0, copyMs = 0.0, sourcesMs = 0.0, bytes = 0.0, allocations = 0.0;
    double addMs = 0.0, buildMs = 0.0, clearMs = 0.0;
    size_t draws = 0;
    for (auto _ : state) {
        const Scene::Timing t = scene.Frame(moving);
        batchMs += t.batchMs;
        addMs += t.addMs;
        buildMs += t.buildMs;
        clearMs += t.clearMs;
        copyMs += t.copyMs;
        sourcesMs += t.sourcesMs;
        bytes += static_cast<double>(t.bytes);
        allocations += static_cast<double>(t.allocations);
        draws = drawsThisFrame();
        afterFrame();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["batch_ms"] = batchMs / frames;
    state.counters["add_ms"] = addMs / frames;
    state.counters["build_ms"] = buildMs / frames;
    state.counters["clear_ms"] = clearMs / frames;
    state.counters["copy_ms"] = copyMs / frames;
    state.counters["sources_ms"] = sourcesMs / frames;
    state.counters["ratio"] = copyMs > 0.0 ? batchMs / copyMs : 0.0;
    state.counters["ratio_src"] = sourcesMs > 0.0 ? batchMs / sourcesMs : 0.0;
    state.counters["MB"] = bytes / frames / 1e6;
    state.counters["allocs"] = allocations / frames;
    state.counters["draws"] = static_cast<double>(draws);
}

// The bytes of the meshes that move: their vertices and indices.
double MovingBytes(const Scene& scene)
{
    double bytes = 0.0;
    for (size_t i = 0; i < scene.objects.size(); ++i) {
        if (!scene.objects[i]->IsStatic())
            bytes += static_cast<double>(scene.meshes[i]->GetVertices().size() * sizeof(SPVertex) +
                                         scene.meshes[i]->GetIndices().size() * 2);
    }
    return bytes;
}

// A level-like frame: 9,000 still meshes (scenery) and 1,000 moving ones; the still ones baked
// into the renderer's static blocks as a level's load bakes them, the others handed to the
// batching every frame as the level hands over what it sees (its tree keeps the baked ones
// back). The batching against a bare copy of the bytes of the moving meshes, copied in the same
// frames from one buffer to another.
// With betweenSteps, each frame is a picture between two steps of the world: the moving meshes
// moved in the last step (the game's work, not timed) and the picture shows them half way there,
// each copied through the blend of its last two placements.
void RunLevelScene(benchmark::State& state, Scene& scene, const std::function<void()>& afterFrame,
                   bool betweenSteps = false)
{
    std::vector<CPGameObject*> still;
    for (CPGameObject* object : scene.objects) {
        if (object->IsStatic())
            still.push_back(object);
    }
    scene.render->BakeStaticObjects(still);
    std::vector<CPSmartPointer<CPGameObject>> handed;
    for (CPGameObject* object : scene.objects) {
        if (!CPRender::IsWhollyBaked(*object))
            handed.emplace_back(object);
    }
    const size_t moving = static_cast<size_t>(MovingBytes(scene));
    std::vector<uint8_t> from(moving, 1), to(moving, 2);
    const float blend = g_StepBlend;
    const auto frame = [&] {
        if (betweenSteps) {
            g_StepBlend = 1.0f;
            for (const CPSmartPointer<CPGameObject>& o : handed) {
                if (!o->IsStatic()) {
                    o->SetPositionRecursive(o->GetPosition() + Vec3(0.01f, 0.0f, 0.0f));
                    o->UpdateMatrices();
                }
            }
            g_StepBlend = 0.5f;
        }
        const Scene::Timing t = scene.Frame(true, &handed);
        g_StepBlend = blend;
        return t;
    };
    for (int i = 0; i < kSlots; ++i) {
        frame();
        afterFrame();
    }
    double batchMs = 0.0, copyMs = 0.0, addMs = 0.0, buildMs = 0.0, clearMs = 0.0;
    for (auto _ : state) {
        const Scene::Timing t = frame();
        batchMs += t.batchMs;
        addMs += t.addMs;
        buildMs += t.buildMs;
        clearMs += t.clearMs;
        afterFrame();
        const int64_t t0 = bench::ThreadNanoseconds();
        std::memcpy(to.data(), from.data(), moving);
        benchmark::ClobberMemory();
        copyMs += static_cast<double>(bench::ThreadNanoseconds() - t0) / 1e6;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["batch_ms"] = batchMs / frames;
    state.counters["add_ms"] = addMs / frames;
    state.counters["build_ms"] = buildMs / frames;
    state.counters["clear_ms"] = clearMs / frames;
    state.counters["copy_moving_ms"] = copyMs / frames;
    state.counters["moving_MB"] = static_cast<double>(moving) / 1e6;
    state.counters["ratio_moving"] = copyMs > 0.0 ? batchMs / copyMs : 0.0;
    state.counters["static_blocks"] = static_cast<double>(scene.render->GetStaticBlocks().size());
    scene.render->ClearStaticObjects();
}

// The window GL draws into on SDL's offscreen driver, one for every benchmark; null (the
// benchmark skipped) when there is none.
WindowHandle OffscreenWindow(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    static WindowHandle window = InitVideo(&error) ? CreateMainWindow("frame bench", 256, 256, true, &error) : nullptr;
    if (!window)
        state.SkipWithError(error.empty() ? "no window" : error.c_str());
    return window;
}

// A recording device that keeps nothing but the records: its pattern fill of discarded buffers
// is a testing aid, not work of the engine.
std::function<std::unique_ptr<GfxDevice>()> QuietRecorder(GfxRecorder*& recorder)
{
    return [&recorder] {
        auto device = std::make_unique<GfxRecorder>();
        device->SetDiscardPattern(false);
        recorder = device.get();
        return std::unique_ptr<GfxDevice>(std::move(device));
    };
}

// Argument gl: 0 the recording device, 1 GL on SDL's offscreen driver.
void LevelScene(benchmark::State& state, bool betweenSteps)
{
    const bool gl = state.range(0) != 0;
    GfxRecorder* recorder = nullptr;
    Scene scene;
    bool started = false;
    if (gl) {
        WindowHandle window = OffscreenWindow(state);
        if (!window)
            return;
        started = scene.Start([window] { return std::unique_ptr<GfxDevice>(CreateGfxOpenGL(window)); }, 256,
                              kStillObjects);
    } else {
        started = scene.Start(QuietRecorder(recorder), 1024, kStillObjects);
    }
    if (!started) {
        state.SkipWithError("renderer did not start");
        return;
    }
    RunLevelScene(
        state, scene,
        [&] {
            if (recorder)
                recorder->ClearRecords();
        },
        betweenSteps);
}

void BM_FrameLevelScene(benchmark::State& state) { LevelScene(state, false); }
// The same scene in a picture between two steps of the world, its moving meshes drawn blended.
void BM_FrameLevelSceneBetweenSteps(benchmark::State& state) { LevelScene(state, true); }

// Recording device: the frame (not the batching) includes the recorder copying every drawn vertex.
void BM_FrameRecorder(benchmark::State& state)
{
    GfxRecorder* recorder = nullptr;
    Scene scene;
    if (!scene.Start(QuietRecorder(recorder), 1024)) {
        state.SkipWithError("renderer did not start");
        return;
    }
    Run(state, scene, [&] { return recorder->Count(GfxCall::DrawIndexedPrimitive); },
        [&] { recorder->ClearRecords(); });
}

// GL on SDL's offscreen driver (llvmpipe here); the second argument 0 turns the persistent
// mapping off, so the path that maps at every lock is measured in the same run.
void BM_FrameGl(benchmark::State& state)
{
    GfxOpenGLOptions options;
    options.persistentBuffers = state.range(1) != 0;
    WindowHandle window = OffscreenWindow(state);
    if (!window)
        return;
    GfxOpenGLDevice* gl = nullptr;
    Scene scene;
    if (!scene.Start([&gl, &options, window] {
            auto device = CreateGfxOpenGL(window, options);
            gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        }, 256)) {
        state.SkipWithError("renderer did not start");
        return;
    }
    gl->ResetStats();
    uint64_t waits = 0, storages = 0;
    Run(state, scene, [&] { return static_cast<size_t>(gl->GetStats().draws); },
        [&] {
            waits += gl->GetStats().bufferWaits;
            storages += gl->GetStats().bufferStorages;
            gl->ResetStats();
        });
    state.counters["waits"] = static_cast<double>(waits) / static_cast<double>(state.iterations() + kSlots);
    state.counters["extra_storages"] = static_cast<double>(storages);
    state.counters["persistent"] = gl->PersistentBuffers() ? 1.0 : 0.0;
}

} // namespace

// The recording device copies every drawn vertex, so its frames are long: a fixed count of them.
BENCHMARK(BM_FrameRecorder)->ArgName("moving")->Arg(0)->Arg(1)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameGl)->ArgNames({"moving", "persistent"})->Args({0, 1})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLevelScene)->ArgName("gl")->Arg(0)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLevelScene)->ArgName("gl")->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLevelSceneBetweenSteps)->ArgName("gl")->Arg(0)->Iterations(12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameLevelSceneBetweenSteps)->ArgName("gl")->Arg(1)->Unit(benchmark::kMillisecond);
