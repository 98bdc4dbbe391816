#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"
#include "Render/PEffect.h"
#include "Render/PRender.h"

using namespace Platform;

namespace {

// A warm-up frame (every program variant is built there), then the timed frames, and the
// device's work per frame as counters.
template <class Frame>
void RunFrames(benchmark::State& state, GfxOpenGLDevice& device, Frame& frame)
{
    frame();
    device.ResetStats();
    for (auto _ : state)
        frame();
    const GfxOpenGLStats s = device.GetStats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["programSwitches/frame"] = static_cast<double>(s.programSwitches) / frames;
    state.counters["programsBuilt"] = static_cast<double>(s.programsBuilt);
    state.counters["glCalls/frame"] = static_cast<double>(s.glCalls) / frames;
    state.counters["draws/frame"] = static_cast<double>(s.draws) / frames;
}

} // namespace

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
    RunFrames(state, *device, frame);
    vb.reset();
    device.reset();
    QuitVideo();
}
BENCHMARK(BM_GfxBatches)->Unit(benchmark::kMicrosecond);

namespace {

// A renderer on the offscreen GL window, in a data folder holding the sample effects.
class EffectBench {
public:
    bool Open(std::string* error)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!InitVideo(error))
            return false;
        m_window = CreateMainWindow("bench", 256, 256, true, error);
        if (!m_window)
            return false;
        Config::screenWidth = Config::screenHeight = 256;
        Config::fullScreen = 0;
        Config::bloom = Config::blur = 0;
        for (const auto& entry : std::filesystem::directory_iterator(DM_SOURCE_DIR "/data/Data/Effects")) {
            std::ifstream in(entry.path(), std::ios::binary);
            m_folder.Write("Data/Effects/" + entry.path().filename().string(),
                           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            m_samples.push_back(entry.path().filename().string());
        }
        m_render = std::make_unique<CPRender>([this]() {
            auto device = CreateGfxOpenGL(m_window);
            m_gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        });
        if (!m_render->Start()) {
            *error = "no GL device";
            return false;
        }
        return true;
    }
    ~EffectBench()
    {
        m_render.reset();
        if (m_window)
            QuitVideo();
    }
    GfxOpenGLDevice* Device() const { return m_gl; }
    const std::vector<std::string>& Samples() const { return m_samples; }
    void Write(const std::string& file, const std::string& text) { m_folder.Write("Data/Effects/" + file, text); }

private:
    TempDataFolder m_folder;
    WindowHandle m_window = nullptr;
    std::unique_ptr<CPRender> m_render;
    GfxOpenGLDevice* m_gl = nullptr;
    std::vector<std::string> m_samples;
};

// A shader effect of the kind a level's materials use: a vertex shader with its matrix and a
// pixel shader with a texture and shared values.
const char* const kShaderEffect = R"(
shared float4 g_vLightColor;
shared float4 g_vAmbient;
float4x4 g_mWorldViewProjection;
float4 Tint = {1, 1, 1, 1};
texture tex0;
sampler2D Picture = sampler_state { Texture = <tex0>; MinFilter = Linear; MagFilter = Linear; };
struct VsOut { float4 position : POSITION; float2 uv : TEXCOORD0; float4 colour : COLOR0; };
VsOut Transform(float3 position : POSITION, float2 uv : TEXCOORD0, float4 colour : COLOR0)
{
    VsOut o;
    o.position = mul(float4(position, 1), g_mWorldViewProjection);
    o.uv = uv;
    o.colour = colour * Tint;
    return o;
}
float4 Shade(float2 uv : TEXCOORD0, float4 colour : COLOR0) : COLOR
{
    return tex2D(Picture, uv) * colour * (g_vAmbient + g_vLightColor);
}
technique T { pass P { VertexShader = compile vs_2_0 Transform(); PixelShader = compile ps_2_0 Shade(); } }
)";

} // namespace

// One frame of 2,000 one-triangle batches drawn through two shader effects (one with both stages
// compiled, the sample lit material with the generated vertex stage), 1,000 each, a parameter
// changed before every batch and the fog and alpha test toggled between them, as the frame walks
// a layer: Begin once per effect, a pass per batch. Reports CPU time per frame and, per frame,
// the program switches and GL calls, and the programs built after the first frame (none).
static void BM_GfxShaderEffectBatches(benchmark::State& state)
{
    constexpr int kBatches = 2000;
    EffectBench bench;
    std::string error;
    if (!bench.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GfxOpenGLDevice* device = bench.Device();
    bench.Write("shader.fx", kShaderEffect);
    CPEffectManager effects;
    CPSmartPointer<CPEffect> shader = effects.GetEffect("shader.fx,shared");
    CPSmartPointer<CPEffect> lit = effects.GetEffect("lit.fx,shared");
    if (!shader->GetError().empty() || !lit->GetError().empty()) {
        state.SkipWithError((shader->GetError() + lit->GetError()).c_str());
        return;
    }
    std::unique_ptr<GfxVertexBuffer> vb;
    device->CreateVertexBuffer(kBatches * 3 * sizeof(GfxSceneVertex), kUsageWriteOnly, &vb);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    auto* v = static_cast<GfxSceneVertex*>(data);
    for (int i = 0; i < kBatches * 3; ++i)
        v[i] = {static_cast<float>(i % 3) - 1.0f, static_cast<float>((i / 3) % 7) * 0.1f, 5.0f, 0, 0, -1,
                0xFFFFFFFFu, 0, static_cast<float>(i % 3) * 0.5f, 0.5f, 0, 0};
    vb->Unlock();
    device->SetStreamSource(vb.get(), 0);
    device->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.0f, 1.0f, 0.1f, 100.0f));
    const Mat4 viewProjection = MatMultiply(MatLookAtLH(Vec3(0, 0, -1), Vec3(0, 0, 5), Vec3(0, 1, 0)),
                                            MatPerspectiveFovLH(1.0f, 1.0f, 0.1f, 100.0f));
    const CPEffect::Handle matrix = shader->GetParameterByName("g_mWorldViewProjection");
    const CPEffect::Handle tint = shader->GetParameterByName("Tint");
    const CPEffect::Handle shininess = lit->GetParameterByName("Shininess");

    using R = GfxRenderState;
    auto frame = [&] {
        device->Clear(kClearTarget | kClearDepth, 0, 1.0f, 0);
        device->BeginScene();
        shader->SetVector("g_vLightColor", Vec4(0.8f, 0.8f, 0.7f, 1.0f));
        shader->SetVector("g_vAmbient", Vec4(0.2f, 0.2f, 0.25f, 1.0f));
        for (CPEffect* effect : {shader.Get(), lit.Get()}) {
            const int passes = effect->Begin();
            for (int i = effect == shader.Get() ? 0 : 1; i < kBatches; i += 2) {
                const float x = static_cast<float>(i % 10) * 0.01f;
                device->SetRenderState(R::FogEnable, (i / 2) % 3 == 0);
                device->SetRenderState(R::AlphaTestEnable, (i / 2) % 3 == 1);
                device->SetTransform(GfxTransform::World, MatTranslation(x, 0, 0));
                if (effect == shader.Get()) {
                    shader->SetMatrix(matrix, MatMultiply(MatTranslation(x, 0, 0), viewProjection));
                    shader->SetVector(tint, Vec4(1.0f, x, 1.0f, 1.0f));
                } else {
                    lit->SetFloat(shininess, 16.0f + x);
                }
                for (int p = 0; p < passes; ++p) {
                    if (!effect->BeginPass(p))
                        continue;
                    device->SetVertexLayout(GfxVertexLayout::Scene);
                    device->DrawPrimitive(GfxPrimitive::TriangleList, static_cast<uint32_t>(i) * 3, 1);
                    effect->EndPass();
                }
            }
            effect->End();
        }
        device->EndScene();
        device->Present();
    };
    RunFrames(state, *device, frame);
    vb.reset();
}
BENCHMARK(BM_GfxShaderEffectBatches)->Unit(benchmark::kMicrosecond);

// Loading every sample effect as start-up does: read, preprocessed, compiled and linked for the
// device, on a fresh effect cache each time; the first load of the process is reported apart.
// Compiled shader code is kept for the run, so after the first load (the first repetition's
// firstLoadMs) the loads show what an effect costs when its text was compiled before.
static void BM_LoadSampleEffects(benchmark::State& state)
{
    EffectBench bench;
    std::string error;
    if (!bench.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto loadAll = [&] {
        CPEffectManager effects;
        for (const std::string& file : bench.Samples()) {
            CPSmartPointer<CPEffect> e = effects.GetEffect(file);
            if (!e->GetError().empty())
                state.SkipWithError(e->GetError().c_str());
        }
    };
    // The first load in the process also builds the compiler's tables, as the game's start-up does.
    const auto start = std::chrono::steady_clock::now();
    loadAll();
    const double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state)
        loadAll();
    state.counters["effects"] = static_cast<double>(bench.Samples().size());
    state.counters["firstLoadMs"] = first;
}
BENCHMARK(BM_LoadSampleEffects)->Unit(benchmark::kMillisecond);
