#include "Render/Bloom.h"

#include <algorithm>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Platform/Results.h"
#include "Render/PEffect.h"
#include "Render/PRender.h"

using namespace Platform;

namespace {

constexpr uint32_t kWhite = 0xffffffffu;

// Top right, bottom right, top left, bottom left: one two-triangle strip.
std::array<GfxScreenVertex, 4> Quad(float right, float bottom)
{
    return {{{right, -0.5f, 1.0f, 1.0f, kWhite, 1.0f, 0.0f},
             {right, bottom, 1.0f, 1.0f, kWhite, 1.0f, 1.0f},
             {-0.5f, -0.5f, 1.0f, 1.0f, kWhite, 0.0f, 0.0f},
             {-0.5f, bottom, 1.0f, 1.0f, kWhite, 0.0f, 1.0f}}};
}

} // namespace

void CPBloom::ResetListener::OnLostDevice() { m_owner->ReleaseTargets(); }

void CPBloom::ResetListener::OnResetDevice()
{
    if (m_owner->m_device)
        m_owner->OnResetDevice(m_owner->m_device);
}

CPBloom::CPBloom()
    : m_smallQuad(Quad(kTargetWidth - 0.5f, kTargetHeight - 0.5f)), m_fullQuad(Quad(1023.5f, 767.5f))
{
}

CPBloom::~CPBloom()
{
    ReleaseTargets();
}

int32_t CPBloom::LoadEffect(const std::string& file, std::unique_ptr<CPEffect>* out)
{
    out->reset();
    // The effect loader would put the plain effect in place of a missing file; here a missing
    // file must leave the pass without an effect.
    CPFile bytes("Data\\Effects\\" + file, false);
    const int32_t read = bytes.Load();
    if (read < 0)
        return read;
    auto effect = std::make_unique<CPEffect>();
    effect->Load(file);
    if (!effect->IsValid() || effect->GetTechnique() < 0)
        return REPORT_RESULT(kResultBadData);
    *out = std::move(effect);
    return kResultOk;
}

int32_t CPBloom::Init(GfxDevice* device)
{
    m_device = device;
    if (!device)
        return kResultFail;
    // Every texture parameter of the two bloom effects takes the frame's copy.
    auto textureHandles = [](const std::unique_ptr<CPEffect>& effect) {
        std::vector<CPEffect::Handle> handles;
        if (!effect)
            return handles;
        const std::vector<SPEffectParameter>& parameters = effect->GetDesc().parameters;
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].type == EffectType::Texture)
                handles.push_back(static_cast<CPEffect::Handle>(i));
        }
        return handles;
    };
    LoadEffect("bloom.fx", &m_bloomEffect);
    m_bloomHandles = textureHandles(m_bloomEffect);
    LoadEffect("bloom2.fx", &m_glowEffect);
    m_glowHandles = textureHandles(m_glowEffect);
    LoadEffect("bloomblur.fx", &m_speedBlurEffect);
    if (m_speedBlurEffect) {
        m_blurHandles = {m_speedBlurEffect->GetParameterByName("tex0"), m_speedBlurEffect->GetParameterByName("tex1"),
                         m_speedBlurEffect->GetParameterByName("SpeedRatio"),
                         m_speedBlurEffect->GetParameterByName("Forward")};
    }
    OnResetDevice(device);
    return kResultOk;
}

void CPBloom::OnResetDevice(GfxDevice* device)
{
    ReleaseTargets();
    m_device = device;
    if (!device)
        return;
    m_backBuffer = device->GetRenderTarget();
    m_depthSurface = device->GetDepthStencil();
    if (!m_backBuffer)
        return;
    m_fullQuad = Quad(m_backBuffer->GetWidth() - 0.5f, m_backBuffer->GetHeight() - 0.5f);
    const GfxFormat format = m_backBuffer->GetFormat();
    if (REPORT_RESULT(device->CreateTexture(kTargetWidth, kTargetHeight, 1, kUsageRenderTarget, format, &m_targetA)) < 0 ||
        REPORT_RESULT(device->CreateTexture(kTargetWidth, kTargetHeight, 1, kUsageRenderTarget, format, &m_targetB)) < 0) {
        ReleaseTargets();
        return;
    }
    m_surfaceA = m_targetA->GetSurface(0);
    m_surfaceB = m_targetB->GetSurface(0);
    // A new target's contents are undefined; black ones add nothing should a pass not draw.
    for (GfxSurface* surface : {m_surfaceA, m_surfaceB}) {
        device->SetRenderTarget(surface);
        device->Clear(kClearTarget, 0xff000000u, 1.0f, 0);
    }
    device->SetRenderTarget(m_backBuffer);
}

void CPBloom::ReleaseTargets()
{
    m_surfaceA = nullptr;
    m_surfaceB = nullptr;
    m_targetA.reset();
    m_targetB.reset();
    m_backBuffer = nullptr;
    m_depthSurface = nullptr;
}

void CPBloom::OnLostDevice()
{
    ReleaseTargets();
    m_bloomEffect.reset();
    m_glowEffect.reset();
    m_speedBlurEffect.reset();
    m_bloomHandles.clear();
    m_glowHandles.clear();
    m_device = nullptr;
}

float CPBloom::SpeedRatio(const Vec3* velocity)
{
    if (!velocity)
        return 0.0f;
    return std::clamp(Vec3Length(*velocity) * 0.04f, 0.0f, 1.0f);
}

void CPBloom::BeginPostProcess()
{
    using R = GfxRenderState;
    GfxDevice* d = m_device;
    d->SetStageState(0, GfxStageState::AlphaOp, kOpModulate);
    d->SetRenderState(R::DepthEnable, 0);
    d->SetRenderState(R::FogEnable, 0);
    d->SetRenderState(R::Lighting, 0);
    d->SetRenderState(R::DepthWrite, 0);
    d->SetRenderState(R::BlendOp, kBlendOpAdd);
    for (int i = 0; i < 2; ++i) {
        d->SetSamplerState(i, GfxSamplerState::MinFilter, kFilterLinear);
        d->SetSamplerState(i, GfxSamplerState::MagFilter, kFilterLinear);
        d->SetSamplerState(i, GfxSamplerState::MipFilter, kFilterLinear);
    }
    d->SetVertexLayout(GfxVertexLayout::Screen);
    d->SetSamplerState(0, GfxSamplerState::AddressU, kAddressClamp);
    d->SetSamplerState(0, GfxSamplerState::AddressV, kAddressClamp);
}

void CPBloom::EndPostProcess()
{
    using R = GfxRenderState;
    GfxDevice* d = m_device;
    d->SetSamplerState(0, GfxSamplerState::AddressU, kAddressWrap);
    d->SetSamplerState(0, GfxSamplerState::AddressV, kAddressWrap);
    d->SetRenderState(R::AlphaBlendEnable, 0);
    d->SetRenderState(R::DepthEnable, 1);
    d->SetRenderState(R::FogEnable, 1);
    d->SetRenderState(R::Lighting, 1);
    d->SetRenderState(R::DepthWrite, 1);
    d->SetStageState(0, GfxStageState::AlphaOp, kOpDisable);
    d->SetVertexLayout(GfxVertexLayout::Scene);
    if (CPRender* render = GetRender(); render && render->GetDevice() == d)
        render->SetTextureFiltering();
}

void CPBloom::DrawQuad(const std::array<GfxScreenVertex, 4>& quad)
{
    m_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad.data());
}

void CPBloom::RunEffect(CPEffect& effect, const std::vector<CPEffect::Handle>& handles, GfxTexture* source)
{
    const int passes = effect.Begin();
    for (CPEffect::Handle handle : handles)
        effect.SetTexture(handle, source);
    RunPasses(effect, passes);
    effect.End();
}

void CPBloom::RunPasses(CPEffect& effect, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        if (effect.BeginPass(pass)) {
            DrawQuad(m_smallQuad);
            effect.EndPass();
        }
    }
}

float CPBloom::CurrentSpeedRatio() const
{
    Vec3 velocity;
    const bool moving = m_velocitySource && m_velocitySource(&velocity);
    return SpeedRatio(moving ? &velocity : nullptr);
}

void CPBloom::RenderSpeedBlur()
{
    if (!m_enabled || !Config::blur || !m_device || !m_speedBlurEffect || !m_targetA || !m_targetB || !m_backBuffer)
        return;
    BeginPostProcess();
    m_device->CopySurface(m_backBuffer, nullptr, m_surfaceA, nullptr);
    m_device->SetRenderTarget(m_surfaceB);

    const float ratio = CurrentSpeedRatio();

    CPEffect& effect = *m_speedBlurEffect;
    const int passes = effect.Begin();
    effect.SetTexture(m_blurHandles[0], m_targetA.get());
    effect.SetTexture(m_blurHandles[1], m_secondTexture);
    effect.SetFloat(m_blurHandles[2], ratio);
    effect.SetInt(m_blurHandles[3], 1);
    RunPasses(effect, passes);
    effect.End();

    m_device->SetDepthStencil(m_depthSurface);
    m_device->SetRenderTarget(m_backBuffer);
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_device->SetTexture(0, m_targetB.get());
    DrawQuad(m_fullQuad);
    EndPostProcess();
}

void CPBloom::Render()
{
    // Without both effects the composite would add the unprocessed frame onto itself.
    if (!m_enabled || !m_device || !m_bloomEffect || !m_glowEffect || !m_targetA || !m_targetB || !m_backBuffer)
        return;
    BeginPostProcess();
    m_device->CopySurface(m_backBuffer, nullptr, m_surfaceA, nullptr);
    // A texture cannot be read while it is drawn into, so the two effects ping-pong A -> B -> A.
    m_device->SetRenderTarget(m_surfaceB);
    RunEffect(*m_bloomEffect, m_bloomHandles, m_targetA.get());
    m_device->SetRenderTarget(m_surfaceA);
    RunEffect(*m_glowEffect, m_glowHandles, m_targetB.get());

    m_device->SetDepthStencil(m_depthSurface);
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_device->SetRenderTarget(m_backBuffer);
    m_device->SetRenderState(GfxRenderState::SrcBlend, kBlendOne);
    m_device->SetRenderState(GfxRenderState::DestBlend, kBlendOne);
    m_device->SetTexture(0, m_targetA.get());
    DrawQuad(m_fullQuad);
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_device->SetRenderState(GfxRenderState::SrcBlend, kBlendSrcAlpha);
    m_device->SetRenderState(GfxRenderState::DestBlend, kBlendInvSrcAlpha);
    EndPostProcess();
}

void CPScreenGrid::Build(int screenWidth, int screenHeight)
{
    m_width = screenWidth;
    m_height = screenHeight;
    const int w = kColumns + 1;
    for (int i = 0; i <= kRows; ++i) {
        for (int j = 0; j <= kColumns; ++j) {
            float x = static_cast<float>(j * screenWidth) / kColumns;
            float y = static_cast<float>(i * screenHeight) / kRows;
            if (j == 0 || j == kColumns)
                x -= 0.5f;
            if (i == 0 || i == kRows)
                y -= 0.5f;
            m_vertices[i * w + j] = {x, y, 1.0f, 1.0f, kWhite, j / 4.0f, i / 4.0f};
        }
    }
    size_t n = 0;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const auto at = [&](int row, int column) { return static_cast<uint16_t>(column + w * row); };
            for (uint16_t index : {at(r, c), at(r, c + 1), at(r + 1, c), at(r + 1, c), at(r, c + 1), at(r + 1, c + 1)})
                m_indices[n++] = index;
        }
    }
    Aim(screenWidth * 0.5f, screenHeight * 0.5f);
}

void CPScreenGrid::Update(float centreOffset)
{
    Aim(m_width * 0.5f, (centreOffset + 1.0f) * m_height * 0.5f);
}

void CPScreenGrid::Aim(float cx, float cy)
{
    for (int k = 0; k < kVertexCount; ++k)
        m_directions[k] = Vec2Normalize(Vec2(m_vertices[k].x - cx, m_vertices[k].y - cy));
}
