#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"

using namespace Platform;

// One frame of 2,000 one-triangle batches with 20 state changes before each, through the GL
// device on SDL's offscreen driver. Reports CPU time per frame and, per frame, the program
// switches, the programs built and the GL calls made.
static void BM_GfxBatches(benchmark::State& state)
{
    constexpr int kBatches = 2000;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::string error;
    if (!InitVideo(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    WindowHandle window = CreateMainWindow("bench", 256, 256, true, &error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto device = CreateGfxOpenGL(window);
    GfxPresentParams params;
    params.width = params.height = 256;
    if (device->Create(params) < 0) {
        state.SkipWithError("no GL device");
        return;
    }
    std::unique_ptr<GfxVertexBuffer> vb;
    device->CreateVertexBuffer(kBatches * 3 * sizeof(GfxSceneVertex), kUsageWriteOnly, &vb);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    auto* v = static_cast<GfxSceneVertex*>(data);
    for (int i = 0; i < kBatches * 3; ++i)
        v[i] = {static_cast<float>(i % 3) - 1.0f, static_cast<float>((i / 3) % 7) * 0.1f, 5.0f, 0, 0, -1,
                0xFFFFFFFFu, 0, 0, 0, 0, 0};
    vb->Unlock();
    GfxLight light;
    light.diffuse = {1, 1, 1, 1};
    device->SetLight(0, light);
    device->EnableLight(0, true);
    device->SetStreamSource(vb.get(), 0);
    device->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.0f, 1.0f, 0.1f, 100.0f));

    using R = GfxRenderState;
    auto frame = [&] {
        device->Clear(kClearTarget | kClearDepth, 0, 1.0f, 0);
        device->BeginScene();
        for (int i = 0; i < kBatches; ++i) {
            const uint32_t odd = static_cast<uint32_t>(i & 1);
            const uint32_t third = static_cast<uint32_t>(i % 3);
            device->SetRenderState(R::Lighting, odd);
            device->SetRenderState(R::FogEnable, third == 0);
            device->SetRenderState(R::AlphaBlendEnable, odd);
            device->SetRenderState(R::SrcBlend, odd ? kBlendSrcAlpha : kBlendOne);
            device->SetRenderState(R::DestBlend, odd ? kBlendInvSrcAlpha : kBlendZero);
            device->SetRenderState(R::CullMode, odd ? kCullNone : kCullCounterClockwise);
            device->SetRenderState(R::DepthWrite, 1 - odd);
            device->SetRenderState(R::AlphaTestEnable, third == 1);
            device->SetRenderState(R::AlphaRef, 8);
            device->SetRenderState(R::TextureFactor, 0xFF000000u | static_cast<uint32_t>(i));
            device->SetRenderState(R::FogColor, 0xFF808080u);
            device->SetRenderState(R::Ambient, 0xFF202020u);
            device->SetStageState(0, GfxStageState::ColorOp, odd ? kOpModulate : kOpSelectArg1);
            device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
            device->SetStageState(0, GfxStageState::ColorArg2, kArgFactor);
            device->SetStageState(0, GfxStageState::AlphaOp, kOpSelectArg1);
            device->SetStageState(1, GfxStageState::ColorOp, kOpDisable);
            device->SetSamplerState(0, GfxSamplerState::MinFilter, kFilterLinear);
            device->SetTransform(GfxTransform::World, MatTranslation(static_cast<float>(i % 10) * 0.01f, 0, 0));
            device->SetVertexLayout(GfxVertexLayout::Scene);
            device->DrawPrimitive(GfxPrimitive::TriangleList, static_cast<uint32_t>(i) * 3, 1);
        }
        device->EndScene();
        device->Present();
    };
    frame();  // warm-up: every program variant is built here
    device->ResetStats();
    for (auto _ : state)
        frame();
    const GfxOpenGLStats s = device->GetStats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["programSwitches/frame"] = static_cast<double>(s.programSwitches) / frames;
    state.counters["programsBuilt"] = static_cast<double>(s.programsBuilt);
    state.counters["glCalls/frame"] = static_cast<double>(s.glCalls) / frames;
    state.counters["draws/frame"] = static_cast<double>(s.draws) / frames;
    vb.reset();
    device.reset();
    QuitVideo();
}
BENCHMARK(BM_GfxBatches)->Unit(benchmark::kMicrosecond);
