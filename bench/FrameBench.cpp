#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/GfxRecorder.h"
#include "Platform/Window.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"

using namespace Platform;

namespace {

constexpr int kObjects = 10000;
constexpr int kVertices = 100;
constexpr int kMaterials = 50;
// 1,000,000 vertices a frame need 17 slots of 65,536; the main block's ring of 4 holds a
// quarter of that, so the benchmark batches into a block of its own with room for all.
constexpr int kSlots = 20;

// 10,000 meshes of 100 vertices (98 triangles) in 50 materials, drawn a frame at a time.
struct Scene {
    TempDataFolder folder;
    std::unique_ptr<CPRender> render;
    std::unique_ptr<CPMaterialManager> materials;
    std::unique_ptr<CPRenderBlock> block;
    std::vector<CPGameObject*> objects;
    std::vector<CPRenderObject*> meshes;

    bool Start(CPRender::DeviceFactory factory, int size)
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
            object->UpdateMatrices();
            objects.push_back(object);
            meshes.push_back(mesh);
        }
        return true;
    }
    ~Scene()
    {
        block.reset();
        render.reset();
        for (CPGameObject* o : objects)
            delete o;
        for (CPRenderObject* m : meshes)
            delete m;
        materials.reset();
    }
    // One frame: the adds, Prepare and Build (the batching, timed) and the draw and present.
    double Frame(bool moving)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (CPGameObject* o : objects) {
            if (moving)
                o->SetMatricesValid(true);
            block->AddGameObject(o);
        }
        block->Prepare();
        block->Build();
        const auto t1 = std::chrono::steady_clock::now();
        ++g_FrameCount;
        render->Update();
        block->Clear();
        return std::chrono::duration<double, std::milli>(t1 - t0).count();
    }
};

void Run(benchmark::State& state, Scene& scene, const std::function<size_t()>& drawsThisFrame,
         const std::function<void()>& afterFrame)
{
    const bool moving = state.range(0) != 0;
    double batchMs = 0.0;
    size_t draws = 0;
    for (auto _ : state) {
        batchMs += scene.Frame(moving);
        draws = drawsThisFrame();
        afterFrame();
    }
    state.counters["batch_ms"] = benchmark::Counter(batchMs / static_cast<double>(state.iterations()));
    state.counters["draws"] = benchmark::Counter(static_cast<double>(draws));
}

// Recording device: frame time includes the recorder copying every drawn vertex.
void BM_FrameRecorder(benchmark::State& state)
{
    GfxRecorder* recorder = nullptr;
    Scene scene;
    if (!scene.Start([&recorder] {
            auto device = std::make_unique<GfxRecorder>();
            recorder = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        }, 1024)) {
        state.SkipWithError("renderer did not start");
        return;
    }
    Run(state, scene, [&] { return recorder->Count(GfxCall::DrawIndexedPrimitive); },
        [&] { recorder->ClearRecords(); });
}

// GL on SDL's offscreen driver.
void BM_FrameGl(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!InitVideo(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    static WindowHandle window = CreateMainWindow("frame bench", 256, 256, true, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    GfxOpenGLDevice* gl = nullptr;
    Scene scene;
    if (!scene.Start([&gl] {
            auto device = CreateGfxOpenGL(window);
            gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        }, 256)) {
        state.SkipWithError("renderer did not start");
        return;
    }
    gl->ResetStats();
    Run(state, scene, [&] { return static_cast<size_t>(gl->GetStats().draws); }, [&] { gl->ResetStats(); });
}

} // namespace

BENCHMARK(BM_FrameRecorder)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameGl)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
