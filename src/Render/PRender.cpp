/*
 * Owns the graphics device and the frame-wide state around it. Start creates the device through
 * the factory and picks formats and display modes. It then sets fixed states, loads the shadow
 * material and bloom effects, draws the first loading screen and builds screen-sized targets.
 * ResetDevice and Stop release device-bound resources before the device is reset or dropped.
 * Static level meshes are baked into extra render blocks, and mesh buffers are cached by
 * lower-cased name.
 */
#include "Render/PRender.h"

#include "Render/Bloom.h"

#include <algorithm>
#include <cctype>

#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Image.h"
#include "Platform/System.h"
#include "Platform/Window.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"

using namespace Platform;

// The constructor sets it; the destructor clears it only when it still points to this renderer.
CPRender* CPRender::s_instance = nullptr;
// It is set at the end of Start and cleared by Stop and by the destructor only when it still names
// this renderer's device.
GfxDevice* g_pSharedDevice = nullptr;
// It is written only when a full-screen device is created.
bool g_bDxt5Supported = false;

namespace {

constexpr int kScreenLayer = 195;

std::unique_ptr<GfxDevice> OpenGlDevice()
{
    // Without a task manager or a window there is nothing to draw into; the null device then makes
    // Start fail.
    void* window = CPTaskManager::GetInstance() ? CPTaskManager::GetInstance()->GetWindow() : nullptr;
    if (!window)
        return nullptr;
    return CreateGfxOpenGL(window);
}

// In full screen, only these four sizes enter the display-mode list.
bool IsListedSize(int w, int h)
{
    return (w == 640 && h == 480) || (w == 800 && h == 600) || (w == 1024 && h == 768) || (w == 1280 && h == 1024);
}

GfxScreenVertex ScreenVertex(float x, float y, uint32_t color, float u, float v)
{
    return {x, y, 1.0f, 1.0f, color, u, v};
}

} // namespace

// The other constructor takes any factory; this one supplies one that opens an OpenGL device on
// the task manager's window.
CPRender::CPRender() : CPRender(OpenGlDevice) {}

CPRender::CPRender(DeviceFactory factory) : m_factory(std::move(factory))
{
    s_instance = this;
}

CPRender::~CPRender()
{
    // These go while m_device, a member, still exists; the device itself is destroyed only after
    // this body runs.
    ForgetDraws();
    ClearStaticObjects();
    m_layers.clear();
    ReleaseRenderTargets();
    m_bloom.reset();
    if (g_pSharedDevice == m_device.get())
        g_pSharedDevice = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
}

CPRender* GetRender() { return CPRender::GetInstance(); }

bool CPRender::Start()
{
    DebugOutput(CPLog::Instance(), 0, "CPRender::Start\n");
    // A missing factory or a null device ends Start before anything else is made.
    m_device = m_factory ? m_factory() : nullptr;
    if (!m_device)
        return false;
    if (REPORT_RESULT(CreateDevice()) < 0) {
        // On failure the device is dropped, so the renderer never holds a half-created device.
        m_device.reset();
        return false;
    }
    m_renderBlock = std::make_unique<CPRenderBlock>();
    m_renderBlock->CreateVertexBuffer(false, Config::staticScene ? 2 : 4, 0, 0);
    const GfxCaps caps = m_device->GetCaps();
    // Pixel shader 2 support decides whether the bloom effects are preloaded and how big the blur
    // target is.
    m_pixelShader20 = caps.pixelShaderMajor >= 2;
    m_maxAnisotropy = caps.maxAnisotropy;
    // This must come after the caps are read: SetTextureFiltering uses m_maxAnisotropy.
    SetDefaultStates();
    if (CPMaterialManager* materials = CPMaterialManager::GetInstance())
        m_shadowMaterial = materials->GetMaterial(16, "shad2.fx", {});
    // It shows 0 percent, so the bar has zero width.
    DrawLoadingScreen(0);
    CreateRenderTargets();
    // The two bloom effects are loaded into the effect cache, which keeps them to the end (the
    // post-process builds its own copies). No counted reference is kept: the cache and its
    // effects are gone before the renderer is.
    if (m_pixelShader20) {
        if (CPEffectManager* effects = CPEffectManager::GetInstance()) {
            effects->GetEffect("bloom.fx");
            effects->GetEffect("bloom2.fx");
        }
    }
    m_screenGrid.Build(Config::screenWidth, Config::screenHeight);
    // The bloom and speed blur run once a frame, before the first screen-space layer.
    m_bloom = std::make_unique<CPBloom>();
    m_bloom->Init(m_device.get());
    // Each time the hook runs it calls the speed blur before the bloom pass, reading m_bloom at
    // call time.
    SetBloomHook([this] {
        m_bloom->RenderSpeedBlur();
        m_bloom->Render();
    });
    // This is published at the end of Start; the earlier returns leave the shared pointer
    // unchanged.
    g_pSharedDevice = m_device.get();
    KeepToTheDisplaysPace();
    return true;
}

void CPRender::KeepToTheDisplaysPace()
{
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    void* window = kernel ? kernel->GetWindow() : nullptr;
    if (!window)
        return;
    // The main loop goes no faster than the display shows frames; unchanged frames are not
    // drawn, so a game waiting on a menu then mostly waits.
    const int rate = Platform::DisplayRefreshRate(window);
    // The interval is in counter ticks: a counter frequency of 10,000,000 and a 60 Hz display give
    // 166,666 ticks per pass; 0 with vsync off means no pacing.
    kernel->SetPassInterval(Config::vsync ? Platform::CounterFrequency() / rate : 0);
    SetSkipUnchangedFrames(true);
    if (Config::vsync)
        DebugOutput(CPLog::Instance(), 0, "render: the main loop keeps to %d passes a second\n", rate);
    else
        DebugOutput(CPLog::Instance(), 0, "render: the main loop is not paced (vsync off)\n");
}

void CPRender::ChooseFormats()
{
    // It stays Unknown when the display offers none of the three formats.
    m_format16 = GfxFormat::Unknown;
    // The 16-bit format the adapter can show; A1R5G5B5 first, as the engine always asked for.
    for (GfxFormat f : {GfxFormat::A1R5G5B5, GfxFormat::R5G6B5, GfxFormat::X1R5G5B5}) {
        if (m_device->CheckDisplayFormat(f, false)) {
            m_format16 = f;
            break;
        }
    }
    // With no 32-bit format on offer, m_format32 keeps the 16-bit result, which may be Unknown.
    m_format32 = m_format16;
    for (GfxFormat f : {GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8}) {
        if (m_device->CheckDisplayFormat(f, false)) {
            m_format32 = f;
            break;
        }
    }
}

int32_t CPRender::CreateDevice()
{
    m_params = GfxPresentParams{};
    m_params.depthFormat = GfxFormat::D16;
    // With the display's refresh: a frame drawn faster than the display shows it is never seen.
    m_params.swapInterval = Config::vsync ? 1 : 0;
    m_params.width = Config::screenWidth;
    m_params.height = Config::screenHeight;
    // Windowed mode uses a fixed back buffer and 16-bit format with no checks and no DXT5 test, so
    // g_bDxt5Supported keeps its old value.
    if (!Config::fullScreen) {
        m_params.windowed = true;
        m_params.backBufferFormat = GfxFormat::A8R8G8B8;
        m_format16 = GfxFormat::R5G6B5;
        EnumerateDisplayModes();
        return REPORT_RESULT(m_device->Create(m_params));
    }
    m_params.windowed = false;
    ChooseFormats();
    EnumerateDisplayModes();
    // DXT5 is checked only against the chosen 32-bit format.
    g_bDxt5Supported = m_format32 != GfxFormat::Unknown && m_device->CheckTextureFormat(m_format32, GfxFormat::Dxt5);
    m_params.windowed = false;
    m_params.discardDepth = true;
    // screenBPP 16 picks the 16-bit format and any other value the 32-bit one. With screenBPP 16
    // and only X8R8G8B8 on offer, Unknown results, and the next step falls back to 32 bits.
    GfxFormat format = Config::screenBPP == 16 ? m_format16 : m_format32;
    if (format == GfxFormat::Unknown && Config::screenBPP == 16 && m_format32 != GfxFormat::Unknown) {
        ReportFailure("the display offers no 16-bit full-screen format; the game runs in 32 bits");
        format = m_format32;
    }
    if (format == GfxFormat::Unknown) {
        ReportFailure("the display offers no full-screen format this game can use; the game cannot start");
        return REPORT_RESULT(kResultUnsupportedFormat);
    }
    m_params.backBufferFormat = format;
    const int32_t result = REPORT_RESULT(m_device->Create(m_params));
    if (result < 0)
        return result;
    // Multisampling is turned off only on the full-screen device.
    m_device->SetRenderState(GfxRenderState::MultisampleAntialias, 0);
    return kResultOk;
}

void CPRender::EnumerateDisplayModes()
{
    m_displayModes.clear();
    if (m_params.windowed) {
        // The single windowed entry is tagged with the 16-bit format, so it reports as 16 bits.
        m_displayModes.push_back({Config::screenWidth, Config::screenHeight, m_format16});
    } else {
        for (GfxFormat f : {m_format16, m_format32}) {
            if (f == GfxFormat::Unknown)
                continue;
            for (const GfxDisplayMode& m : m_device->GetDisplayModes(f)) {
                // Modes already in the list, by GfxDisplayMode equality, are skipped. When
                // m_format32 fell back to the 16-bit format, the loop visits that format twice and
                // keeps one copy of each mode.
                if (IsListedSize(m.width, m.height) &&
                    std::find(m_displayModes.begin(), m_displayModes.end(), m) == m_displayModes.end())
                    m_displayModes.push_back(m);
            }
        }
    }
    std::vector<SPDisplayModeEntry> entries;
    for (const GfxDisplayMode& m : m_displayModes)
        entries.push_back({m.width, m.height, m.format == m_format16 ? 16 : 32});
    ReportDisplayModes(entries);
}

void CPRender::SetDefaultStates()
{
    using R = GfxRenderState;
    using S = GfxStageState;
    GfxDevice* d = m_device.get();
    // Looking down -z at the origin; the up vector must not lie along the line of sight.
    d->SetTransform(GfxTransform::View, MatLookAtLH(Vec3(0.0f, 0.0f, 14.5f), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)));
    d->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f));
    d->SetRenderState(R::SpecularEnable, 0);
    d->SetRenderState(R::Lighting, 1);
    d->SetRenderState(R::AlphaBlendEnable, 0);
    d->SetRenderState(R::DepthEnable, 1);
    d->SetRenderState(R::DepthWrite, 1);
    // The blend factors are set even while blending is off, so turning AlphaBlendEnable on later
    // gives standard alpha blending.
    d->SetRenderState(R::SrcBlend, kBlendSrcAlpha);
    d->SetRenderState(R::DestBlend, kBlendInvSrcAlpha);
    SetTextureFiltering();
    d->SetStageState(0, S::ColorOp, kOpModulate);
    d->SetStageState(0, S::ColorArg1, kArgTexture);
    d->SetStageState(0, S::ColorArg2, kArgDiffuse);
    d->SetSamplerState(0, GfxSamplerState::AddressU, kAddressWrap);
    d->SetSamplerState(0, GfxSamplerState::AddressV, kAddressWrap);
    // Stage 0 modulates the texture by the diffuse colour with its alpha stage off. Stage 1 gets
    // clamped addressing but stays disabled, and stage 2 is off.
    d->SetStageState(0, S::AlphaOp, kOpDisable);
    d->SetStageState(0, S::AlphaArg1, kArgTexture);
    d->SetStageState(0, S::AlphaArg2, kArgDiffuse);
    d->SetRenderState(R::DepthFunc, kCompareLessEqual);
    d->SetRenderState(R::DitherEnable, 0);
    d->SetRenderState(R::Clipping, 1);
    d->SetRenderState(R::CullMode, kCullCounterClockwise);
    d->SetRenderState(R::Ambient, m_ambientColor);
    d->SetVertexLayout(GfxVertexLayout::Scene);
    d->SetStageState(1, S::ColorOp, kOpDisable);
    d->SetStageState(1, S::AlphaOp, kOpDisable);
    d->SetStageState(1, S::ColorArg1, kArgTexture);
    d->SetStageState(1, S::ColorArg2, kArgCurrent);
    d->SetStageState(1, S::AlphaArg1, kArgTexture);
    d->SetStageState(1, S::AlphaArg2, kArgCurrent);
    d->SetSamplerState(1, GfxSamplerState::AddressU, kAddressClamp);
    d->SetSamplerState(1, GfxSamplerState::AddressV, kAddressClamp);
    d->SetStageState(2, S::ColorOp, kOpDisable);
    d->SetStageState(2, S::AlphaOp, kOpDisable);
    GfxMaterial material;
    material.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    material.specular = {0.3f, 0.3f, 0.3f, 1.0f};
    material.power = 10.0f;
    d->SetMaterial(material);
    // Diffuse, specular and ambient all come from the material above, not from vertex colours.
    d->SetRenderState(R::DiffuseMaterialSource, kSourceMaterial);
    d->SetRenderState(R::SpecularMaterialSource, kSourceMaterial);
    d->SetRenderState(R::AmbientMaterialSource, kSourceMaterial);
    d->SetRenderState(R::FogEnable, 1);
    // Fog is linear per vertex from 50 to 692 units, so the density value plays no part.
    d->SetRenderState(R::FogVertexMode, kFogLinear);
    d->SetRenderState(R::FogDensity, GfxFloatBits(0.0f));
    d->SetRenderState(R::FogStart, GfxFloatBits(50.0f));
    d->SetRenderState(R::FogEnd, GfxFloatBits(692.0f));
    d->SetRenderState(R::FogColor, m_fogColor);
    // Each set-up makes a new screen camera; the renderer owns it, so the one it replaces goes.
    auto camera = std::make_unique<CPBaseCamera>();
    // Screen-camera x runs from 0 to width and y from height at the bottom to 0 at the top, so
    // layer positions are pixels with y growing downward.
    const Mat4 ortho = MatOrthoOffCenterLH(0.0f, static_cast<float>(Config::screenWidth), static_cast<float>(Config::screenHeight),
                                           0.0f, 0.0f, 1.0f);
    camera->SetMatrix(&ortho);
    // The layer receives the new camera before it is moved into m_screenCamera, so the old camera
    // is freed only after the layer has stopped pointing at it.
    SetLayerCamera(kScreenLayer, camera.get());
    m_screenCamera = std::move(camera);
}

void CPRender::SetTextureFiltering()
{
    using S = GfxSamplerState;
    for (int i = 0; i < 2; ++i) {
        // Any positive aniso setting turns on anisotropic filtering at the maximum the device
        // reported, for both stages.
        if (Config::aniso > 0.0f) {
            m_device->SetSamplerState(i, S::MinFilter, kFilterAnisotropic);
            m_device->SetSamplerState(i, S::MagFilter, kFilterAnisotropic);
            m_device->SetSamplerState(i, S::MipFilter, kFilterLinear);
            m_device->SetSamplerState(i, S::MaxAnisotropy, static_cast<uint32_t>(m_maxAnisotropy));
        } else {
            m_device->SetSamplerState(i, S::MinFilter, kFilterLinear);
            m_device->SetSamplerState(i, S::MagFilter, kFilterLinear);
            m_device->SetSamplerState(i, S::MipFilter, kFilterLinear);
        }
    }
}

bool CPRender::CreateRenderTargets()
{
    if (!m_device)
        return false;
    // Every target takes its size and format from the current back buffer.
    GfxSurface* back = m_device->GetRenderTarget();
    if (!back)
        return false;
    // A failure returns false at once and leaves the targets made so far; ReleaseRenderTargets
    // drops them all later.
    if (REPORT_RESULT(m_device->CreateTexture(back->GetWidth(), back->GetHeight(), 1, kUsageRenderTarget,
                                              back->GetFormat(), &m_screenTexture)) < 0)
        return false;
    if (REPORT_RESULT(m_device->CreateVertexBuffer(1400, kUsageWriteOnly | kUsageDynamic, &m_screenQuad)) < 0)
        return false;
    if (Config::bloom || Config::blur) {
        if (REPORT_RESULT(m_device->CreateTexture(128, 128, 1, kUsageRenderTarget, back->GetFormat(), &m_smallTarget)) < 0)
            return false;
        // Without pixel shader 2 the blur target is 512 by 512; with it, 256 by 192.
        const int w = m_pixelShader20 ? 256 : 512, h = m_pixelShader20 ? 192 : 512;
        if (REPORT_RESULT(m_device->CreateTexture(w, h, 1, kUsageRenderTarget, back->GetFormat(), &m_blurTarget)) < 0)
            return false;
        // The grid buffers exist only with blur on, and the small and blur targets only with bloom
        // or blur.
        if (Config::blur) {
            if (REPORT_RESULT(m_device->CreateVertexBuffer(1400, kUsageWriteOnly | kUsageDynamic, &m_gridVertices)) < 0 ||
                REPORT_RESULT(m_device->CreateIndexBuffer(1000, kUsageWriteOnly | kUsageDynamic, &m_gridIndices)) < 0)
                return false;
        }
    }
    return true;
}

void CPRender::ReleaseRenderTargets()
{
    m_screenTexture.reset();
    m_screenQuad.reset();
    m_smallTarget.reset();
    m_blurTarget.reset();
    m_gridVertices.reset();
    m_gridIndices.reset();
}

void CPRender::LoadLoadingTexture(const char* path, std::unique_ptr<GfxTexture>* texture)
{
    // A texture that is already loaded is kept.
    if (*texture)
        return;
    CPFile file(path, false);
    int32_t result = file.Load();
    Image image;
    if (result >= 0) {
        std::vector<uint8_t> bytes(file.GetSize());
        // The whole file is read into memory before decoding; a failed load or decode skips
        // texture creation.
        file.Read(bytes.data(), static_cast<int>(bytes.size()));
        result = DecodeImage(bytes.data(), bytes.size(), &image);
    }
    if (result >= 0)
        result = m_device->CreateTextureFromImage(image, 0, texture);
    // A failure leaves the texture empty, so the next call tries again.
    REPORT_RESULT(result);
}

void CPRender::DrawLoadingScreen(int percent)
{
    // No drawing happens while a reset is pending, because the device's buffers are released then.
    if (!m_device || m_needsReset)
        return;
    m_pictureShown = false;
    using R = GfxRenderState;
    GfxDevice* d = m_device.get();
    LoadLoadingTexture("data\\textures\\publisher.tga", &m_loadingPicture);
    LoadLoadingTexture("data\\textures\\load.tga", &m_loadingBar);

    // The states this screen changes go back afterwards, so the frames after it draw with
    // depth test, lighting, fog and culling as set up.
    const GfxStateBlock saved = d->GetStates();
    // The stage 0 texture is saved outside the state block and restored after Present.
    GfxTexture* savedTexture = d->GetTexture(0);

    d->Clear(kClearTarget | kClearDepth, GfxArgb(255, 0, 0, 0), 1.0f, 0);
    d->BeginScene();
    d->SetTransform(GfxTransform::World, MatIdentity());
    d->SetTransform(GfxTransform::Projection, MatIdentity());
    d->SetTransform(GfxTransform::View, MatIdentity());
    d->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    d->SetStageState(0, GfxStageState::ColorArg1, kArgTexture);
    d->SetRenderState(R::DepthWrite, 0);
    d->SetRenderState(R::DepthEnable, 0);
    d->SetRenderState(R::Lighting, 0);
    d->SetRenderState(R::CullMode, kCullNone);
    d->SetRenderState(R::AlphaBlendEnable, 0);
    d->SetRenderState(R::FogEnable, 0);
    d->SetVertexLayout(GfxVertexLayout::Screen);

    // Quads are offset by half a pixel so texels land on pixels; an 800-wide screen spans -0.5 to
    // 799.5.
    const float w = static_cast<float>(Config::screenWidth) - 0.5f, h = static_cast<float>(Config::screenHeight) - 0.5f;
    const uint32_t white = 0xFFFFFFFFu;
    // v stops at 0.75, so the bottom quarter of the picture texture is not shown.
    const GfxScreenVertex picture[4] = {ScreenVertex(-0.5f, -0.5f, white, 0.0f, 0.0f),
                                        ScreenVertex(w, -0.5f, white, 1.0f, 0.0f),
                                        ScreenVertex(-0.5f, h, white, 0.0f, 0.75f),
                                        ScreenVertex(w, h, white, 1.0f, 0.75f)};
    d->SetTexture(0, m_loadingPicture.get());
    d->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, picture);

    // The bar grows 10.24 pixels per percent, in a fixed band from y 758 to 768: 50 gives a right
    // edge at 512 and 100 at 1024.
    const float right = static_cast<float>(percent) * 10.24f;
    const GfxScreenVertex bar[4] = {ScreenVertex(0.0f, 758.0f, white, 0.0f, 0.0f),
                                    ScreenVertex(right, 758.0f, white, 1.0f, 0.0f),
                                    ScreenVertex(0.0f, 768.0f, white, 0.0f, 1.0f),
                                    ScreenVertex(right, 768.0f, white, 1.0f, 1.0f)};
    d->SetTexture(0, m_loadingBar.get());
    d->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, bar);
    d->EndScene();
    d->Present();

    d->SetTexture(0, savedTexture);
    // All transforms come back from the saved block, followed by exactly the stage and render
    // states this screen changed.
    for (int t = 0; t < static_cast<int>(GfxTransform::Count); ++t)
        d->SetTransform(static_cast<GfxTransform>(t), saved.transform[static_cast<size_t>(t)]);
    d->SetStageState(0, GfxStageState::ColorOp, saved.Stage(0, GfxStageState::ColorOp));
    d->SetStageState(0, GfxStageState::ColorArg1, saved.Stage(0, GfxStageState::ColorArg1));
    for (R state : {R::DepthWrite, R::DepthEnable, R::Lighting, R::CullMode, R::AlphaBlendEnable, R::FogEnable})
        d->SetRenderState(state, saved.Render(state));
    d->SetVertexLayout(saved.layout);
}

void CPRender::ResetDevice()
{
    ReleaseRenderTargets();
    NotifyDeviceLost();
    // This runs even with no device, so the render block is emptied either way.
    if (m_renderBlock)
        m_renderBlock->Clear();
    if (!m_device)
        return;
    // Until a reset succeeds the frame must not touch the buffers the listeners released.
    m_needsReset = true;
    m_pictureShown = false;
    // If the reset fails, m_needsReset stays true and the light count is zeroed; a later call to
    // ResetDevice can try again.
    if (REPORT_RESULT(m_device->Reset(m_params)) < 0) {
        if (m_renderBlock)
            m_renderBlock->Clear();
        m_lightCount = 0;
        return;
    }
    m_needsReset = false;
    // After a successful reset, the listeners rebuild first, then the default states and screen
    // camera are set again and the targets recreated.
    NotifyDeviceReset();
    SetDefaultStates();
    CreateRenderTargets();
}

void CPRender::Stop()
{
    // The shared pointer is cleared before the device goes, so outside code is not left holding a
    // destroyed device.
    if (g_pSharedDevice == m_device.get())
        g_pSharedDevice = nullptr;
    ReleaseRenderTargets();
    if (m_bloom)
        m_bloom->OnLostDevice();
    m_loadingPicture.reset();
    m_loadingBar.reset();
    m_device.reset();
    if (m_shadowMaterial.IsValid())
        m_shadowMaterial->Deleting();
    m_shadowMaterial = nullptr;
}

namespace {

// The meshes of a still object and its visible subtree that a static block can draw: meshes
// (batched, or drawn from their own buffers) whose vertices never change after the level placed
// them.
void CollectStillMeshes(CPGameObject& object, std::vector<IPRenderable*>& out)
{
    // The return comes before the child loop, so an invisible object or one with several levels of
    // detail skips its whole subtree.
    if (!object.IsVisible() || object.GetLods().size() > 1)
        return;
    if (object.GetVisualType() == CPGameObject::kVisualMesh) {
        auto* mesh = dynamic_cast<CPRenderObject*>(object.GetVisual().Get());
        // A mesh counts as changing when it is not a CPRenderObject, or when its modifier switch
        // is on and it has modifiers. Only unchanging meshes that have vertices and a valid
        // material are taken.
        const bool changes = !mesh || (mesh->GetModifierSwitch() && !mesh->GetModifiers().empty());
        if (!changes && mesh->GetVertexCount() > 0 && mesh->GetMaterial().IsValid())
            out.push_back(mesh);
    }
    for (const CPSmartPointer<CPGameObject>& child : object.GetChildren())
        CollectStillMeshes(*child, out);
}

} // namespace

void CPRender::BakeStaticObjects(const std::vector<CPGameObject*>& objects)
{
    // Any earlier bake is undone first, so calling this twice never bakes a mesh twice.
    ClearStaticObjects();
    std::vector<IPRenderable*> meshes;
    for (CPGameObject* object : objects) {
        if (object)
            CollectStillMeshes(*object, meshes);
    }
    // Each pass fills a new static block. The loop ends when no meshes are left, when a block gets
    // no buffer, or when Bake takes nothing.
    while (!meshes.empty()) {
        auto block = std::make_unique<CPRenderBlock>();
        if (!block->CreateVertexBuffer(true, 1, 0, 0))
            break;
        // With 10 meshes, a block that takes 6 marks them baked, and the erase_if below leaves 4
        // for the next block.
        const int taken = block->Bake(meshes);
        if (taken <= 0)
            break;  // a mesh too big for any block stays with the main one
        m_staticBlocks.push_back(std::move(block));
        // Bake takes them grouped by material: the ones left are those not marked baked.
        std::erase_if(meshes, [](const IPRenderable* mesh) { return mesh->IsBaked(); });
    }
}

// The result is true only when every mesh in the subtree is baked and no node has any other visual
// type. A mesh visual that is not an IPRenderable does not block the result.
bool CPRender::IsWhollyBaked(const CPGameObject& object)
{
    switch (object.GetVisualType()) {
    case CPGameObject::kVisualNone:
        break;
    case CPGameObject::kVisualMesh: {
        const auto* mesh = dynamic_cast<const IPRenderable*>(object.GetVisual().Get());
        if (mesh && !mesh->IsBaked())
            return false;
        break;
    }
    default:
        return false;  // lights, sprites, particles, animations: the frame hands them over
    }
    for (const CPSmartPointer<CPGameObject>& child : object.GetChildren()) {
        if (!IsWhollyBaked(*child))
            return false;
    }
    return true;
}

void CPRender::ClearStaticObjects()
{
    // Each block is unbaked before it is destroyed.
    for (auto& block : m_staticBlocks)
        block->Unbake();
    m_staticBlocks.clear();
}

SPMeshBuffers* CPRender::GetMeshBuffers(const std::string& name, const SPVertex* vertices, const uint16_t* indices,
                                        int vertexCount, int indexCount)
{
    std::string key = name;
    // Keys are lower-cased, so "Car.X" and "car.x" share one entry.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = m_meshBuffers.find(key);
    // On a hit, the cached buffers are returned and the data passed in is ignored.
    if (it != m_meshBuffers.end())
        return it->second.get();
    auto entry = std::make_unique<SPMeshBuffers>();
    // A null pointer or a non-positive count leaves that list empty. The triangle count is the
    // index count divided by 3, so 100 indices give 33.
    if (vertices && vertexCount > 0)
        entry->vertices.assign(vertices, vertices + vertexCount);
    if (indices && indexCount > 0)
        entry->indices.assign(indices, indices + indexCount);
    entry->vertexCount = static_cast<int>(entry->vertices.size());
    entry->triangleCount = static_cast<int>(entry->indices.size() / 3);
    // Upload receives the current device, which is null before Start.
    entry->Upload(m_device.get());
    // The map holds unique_ptrs, so returned pointers stay valid as more names are added.
    return m_meshBuffers.emplace(key, std::move(entry)).first->second.get();
}

