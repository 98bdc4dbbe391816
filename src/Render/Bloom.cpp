#include "Render/Bloom.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
std::array<GfxScreenVertex, 4> ScreenQuad(float right, float bottom)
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
    : m_smallQuad(ScreenQuad(kTargetWidth - 0.5f, kTargetHeight - 0.5f)), m_fullQuad(ScreenQuad(1023.5f, 767.5f))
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
    ReadTuning();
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
    m_fullQuad = ScreenQuad(m_backBuffer->GetWidth() - 0.5f, m_backBuffer->GetHeight() - 0.5f);
    const GfxFormat format = m_backBuffer->GetFormat();
    if (!MakeTarget(kTargetWidth, kTargetHeight, format, &m_targetA, &m_surfaceA) ||
        !MakeTarget(kTargetWidth, kTargetHeight, format, &m_targetB, &m_surfaceB) ||
        !MakeTarget(kTargetWidth, kTargetHeight, format, &m_targetC, &m_surfaceC) ||
        !MakeTarget(kTargetWidth, kTargetHeight, format, &m_targetD, &m_surfaceD)) {
        ReleaseTargets();
        return;
    }
    device->SetRenderTarget(m_backBuffer);
}

bool CPBloom::MakeTarget(int width, int height, GfxFormat format, std::unique_ptr<GfxTexture>* texture,
                         GfxSurface** surface)
{
    if (REPORT_RESULT(m_device->CreateTexture(width, height, 1, kUsageRenderTarget, format, texture)) < 0)
        return false;
    *surface = (*texture)->GetSurface(0);
    // A new target's contents are undefined; a black one adds nothing should a pass not draw.
    m_device->SetRenderTarget(*surface);
    m_device->Clear(kClearTarget, 0xff000000u, 1.0f, 0);
    return true;
}

void CPBloom::ReleaseTargets()
{
    m_surfaceA = m_surfaceB = m_surfaceC = m_surfaceD = nullptr;
    m_targetA.reset();
    m_targetB.reset();
    m_targetC.reset();
    m_targetD.reset();
    m_blurAlpha = 0.0f;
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

void CPBloom::ReadTuning()
{
    m_tuning = BlurTuning{};
    if (!m_speedBlurEffect)
        return;
    auto read = [this](const char* name, float* value) {
        const std::vector<float>* v = m_speedBlurEffect->GetValue(name);
        if (v && !v->empty() && std::isfinite((*v)[0]))
            *value = std::clamp((*v)[0], 0.0f, 1.0f);
    };
    read("Start", &m_tuning.start);
    read("Share", &m_tuning.share);
    read("Inner", &m_tuning.inner);
}

float CPBloom::BlurShare(float ratio) const
{
    // A start at full speed would divide by nothing: the smear then shows at full speed only.
    const float span = 1.0f - m_tuning.start;
    const float over = span > 0.0f ? (ratio - m_tuning.start) / span : (ratio >= 1.0f ? 1.0f : 0.0f);
    return m_tuning.share * std::clamp(over, 0.0f, 1.0f);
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
    // The targets have one level: no mip filter, which lets the rasteriser sample them the
    // cheaper way.
    for (int i = 0; i < 2; ++i) {
        d->SetSamplerState(i, GfxSamplerState::MinFilter, kFilterLinear);
        d->SetSamplerState(i, GfxSamplerState::MagFilter, kFilterLinear);
        d->SetSamplerState(i, GfxSamplerState::MipFilter, kFilterNone);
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

void CPBloom::DrawQuad(const Quad& quad)
{
    m_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad.data());
}

void CPBloom::RunEffect(CPEffect& effect, const std::vector<CPEffect::Handle>& handles, GfxTexture* source,
                        const Quad& quad)
{
    const int passes = effect.Begin();
    for (CPEffect::Handle handle : handles)
        effect.SetTexture(handle, source);
    RunPasses(effect, passes, quad);
    effect.End();
}

void CPBloom::RunPasses(CPEffect& effect, int passes, const Quad& quad)
{
    for (int pass = 0; pass < passes; ++pass) {
        if (effect.BeginPass(pass)) {
            DrawQuad(quad);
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

void CPBloom::SmearPass(float ratio)
{
    CPEffect& effect = *m_speedBlurEffect;
    m_device->SetRenderTarget(m_surfaceB);
    const int passes = effect.Begin();
    effect.SetTexture(m_blurHandles[0], m_targetA.get());
    effect.SetTexture(m_blurHandles[1], m_secondTexture);
    effect.SetFloat(m_blurHandles[2], ratio);
    effect.SetInt(m_blurHandles[3], 1);
    RunPasses(effect, passes, m_smallQuad);
    effect.End();
}

void CPBloom::GlowPasses()
{
    // The bright pass reads the copy in A into the quarter-size C, the glow reads C into D: a
    // texture is never read while it is drawn into.
    m_device->SetRenderTarget(m_surfaceC);
    RunEffect(*m_bloomEffect, m_bloomHandles, m_targetA.get(), m_smallQuad);
    m_device->SetRenderTarget(m_surfaceD);
    RunEffect(*m_glowEffect, m_glowHandles, m_targetC.get(), m_smallQuad);
}

void CPBloom::RenderSpeedBlur()
{
    m_blurAlpha = 0.0f;
    if (!m_enabled || !Config::blur || !m_device || !m_speedBlurEffect || !m_targetA || !m_targetB || !m_backBuffer)
        return;
    const float ratio = CurrentSpeedRatio();
    m_speedBlurEffect->SetFloat(m_blurHandles[2], ratio);
    // The blur goes over the frame by this much, which is nothing until the car goes fast: the
    // frame would stay as it is, so nothing is drawn at all.
    const float alpha = BlurShare(ratio);
    if (!(alpha > 0.0f))
        return;
    BeginPostProcess();
    m_device->CopySurface(m_backBuffer, nullptr, m_surfaceA, nullptr);
    // The smear is drawn at the copy's size; the composite lays it over the frame from its edges
    // in, where the smear is long, and keeps the frame's own pixels further in, where the car
    // and the road ahead are.
    SmearPass(ratio);
    m_device->SetDepthStencil(m_depthSurface);
    m_device->SetRenderTarget(m_backBuffer);
    m_blurAlpha = alpha;
    EndPostProcess();
}

std::vector<GfxScreenVertex> CPBloom::BlurMesh(int width, int height, float share) const
{
    // 8 x 8 cells over the target, two triangles each; each vertex takes the smear by how far it
    // lies from the centre: none within the inner share of the way to the edges' middles, all of
    // the share from those middles out.
    constexpr int kCells = 8;
    const float inner = std::min(m_tuning.inner, 0.99f);
    auto vertex = [&](int column, int row) {
        const float u = static_cast<float>(column) / kCells, v = static_cast<float>(row) / kCells;
        const float x = u * static_cast<float>(width) - 0.5f, y = v * static_cast<float>(height) - 0.5f;
        const float out = 2.0f * std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f));
        const float reach = std::clamp((out - inner) / (1.0f - inner), 0.0f, 1.0f);
        const uint32_t alpha = static_cast<uint32_t>(std::lround(255.0f * share * reach));
        return GfxScreenVertex{x, y, 1.0f, 1.0f, (alpha << 24) | 0x00ffffffu, u, v};
    };
    std::vector<GfxScreenVertex> mesh;
    for (int row = 0; row < kCells; ++row) {
        for (int column = 0; column < kCells; ++column) {
            for (auto [c, r] : {std::pair{column, row}, {column + 1, row}, {column, row + 1}, {column, row + 1},
                                {column + 1, row}, {column + 1, row + 1}})
                mesh.push_back(vertex(c, r));
        }
    }
    return mesh;
}

void CPBloom::CompositeBlur(bool withGlow)
{
    using S = GfxStageState;
    GfxDevice* d = m_device;
    const GfxStateBlock saved = d->GetStates();
    GfxTexture* savedTexture = d->GetTexture(1);
    // smear x its share (+ glow), with the share as alpha: drawn with (one, 1 - alpha) the frame
    // becomes the smear blended over it by its share, with the glow added on top.
    d->SetTexture(0, m_targetB.get());
    d->SetStageState(0, S::ColorOp, kOpModulate);
    d->SetStageState(0, S::ColorArg1, kArgTexture);
    d->SetStageState(0, S::ColorArg2, kArgDiffuse | kArgAlphaReplicate);
    d->SetStageState(0, S::AlphaOp, kOpSelectArg1);
    d->SetStageState(0, S::AlphaArg1, kArgDiffuse);
    if (withGlow) {
        d->SetTexture(1, m_targetD.get());
        d->SetStageState(1, S::ColorOp, kOpAdd);
        d->SetStageState(1, S::ColorArg1, kArgTexture);
        d->SetStageState(1, S::ColorArg2, kArgCurrent);
        d->SetStageState(1, S::AlphaOp, kOpSelectArg1);
        d->SetStageState(1, S::AlphaArg1, kArgCurrent);
        d->SetStageState(1, S::TexCoordIndex, 0);
        d->SetSamplerState(1, GfxSamplerState::AddressU, kAddressClamp);
        d->SetSamplerState(1, GfxSamplerState::AddressV, kAddressClamp);
    }
    if (withGlow) {
        // Both made into one quarter-size picture first (C is free once the glow is drawn),
        // which the screen then reads once a pixel instead of twice.
        d->SetRenderTarget(m_surfaceC);
        d->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
        const std::vector<GfxScreenVertex> mesh = BlurMesh(kTargetWidth, kTargetHeight, m_blurAlpha);
        d->DrawPrimitiveFrom(GfxPrimitive::TriangleList, static_cast<uint32_t>(mesh.size() / 3), mesh.data());
        d->SetTexture(1, nullptr);
        d->SetStageState(1, S::ColorOp, kOpDisable);
        d->SetStageState(0, S::ColorOp, kOpSelectArg1);
        d->SetStageState(0, S::AlphaOp, kOpSelectArg1);
        d->SetStageState(0, S::AlphaArg1, kArgTexture);
        d->SetTexture(0, m_targetC.get());
        d->SetRenderTarget(m_backBuffer);
    }
    d->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    d->SetRenderState(GfxRenderState::SrcBlend, kBlendOne);
    d->SetRenderState(GfxRenderState::DestBlend, kBlendInvSrcAlpha);
    if (withGlow) {
        DrawOverScreen(m_surfaceC, kColourAndAlpha);
    } else {
        const std::vector<GfxScreenVertex> mesh =
            BlurMesh(m_backBuffer->GetWidth(), m_backBuffer->GetHeight(), m_blurAlpha);
        d->DrawPrimitiveFrom(GfxPrimitive::TriangleList, static_cast<uint32_t>(mesh.size() / 3), mesh.data());
    }
    for (S state : {S::ColorOp, S::ColorArg1, S::ColorArg2, S::AlphaOp, S::AlphaArg1, S::AlphaArg2, S::TexCoordIndex}) {
        d->SetStageState(0, state, saved.Stage(0, state));
        d->SetStageState(1, state, saved.Stage(1, state));
    }
    d->SetSamplerState(1, GfxSamplerState::AddressU, saved.Sampler(1, GfxSamplerState::AddressU));
    d->SetSamplerState(1, GfxSamplerState::AddressV, saved.Sampler(1, GfxSamplerState::AddressV));
    d->SetTexture(1, savedTexture);
    d->SetRenderState(GfxRenderState::SrcBlend, saved.Render(GfxRenderState::SrcBlend));
    d->SetRenderState(GfxRenderState::DestBlend, saved.Render(GfxRenderState::DestBlend));
}

void CPBloom::Render()
{
    const bool blurred = m_blurAlpha > 0.0f;
    // Without both effects the composite would add the unprocessed frame onto itself; the
    // blur, when there is one, still goes over the frame.
    if (!m_enabled || !m_device || !m_bloomEffect || !m_glowEffect || !m_targetA || !m_targetC || !m_backBuffer) {
        if (blurred && m_device && m_backBuffer) {
            BeginPostProcess();
            CompositeBlur(false);
            EndPostProcess();
        }
        m_blurAlpha = 0.0f;
        return;
    }
    BeginPostProcess();
    // The speed blur's copy of the frame serves the bloom too.
    if (!blurred)
        m_device->CopySurface(m_backBuffer, nullptr, m_surfaceA, nullptr);
    GlowPasses();

    m_device->SetDepthStencil(m_depthSurface);
    m_device->SetRenderTarget(m_backBuffer);
    if (blurred) {
        // One pass over the screen for both.
        CompositeBlur(true);
    } else {
        m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
        m_device->SetRenderState(GfxRenderState::SrcBlend, kBlendOne);
        m_device->SetRenderState(GfxRenderState::DestBlend, kBlendOne);
        m_device->SetTexture(0, m_targetD.get());
        DrawOverScreen(m_surfaceD, kColour);
    }
    m_blurAlpha = 0.0f;
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 0);
    m_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    m_device->SetRenderState(GfxRenderState::SrcBlend, kBlendSrcAlpha);
    m_device->SetRenderState(GfxRenderState::DestBlend, kBlendInvSrcAlpha);
    EndPostProcess();
}

namespace {

// Sets every render, stage and sampler state back to what saved holds where they differ, and the
// transforms and the vertex layout.
void RestoreStates(GfxDevice& d, const GfxStateBlock& saved)
{
    const GfxStateBlock now = d.GetStates();
    for (size_t r = 0; r < saved.render.size(); ++r) {
        if (now.render[r] != saved.render[r])
            d.SetRenderState(static_cast<GfxRenderState>(r), saved.render[r]);
    }
    for (int i = 0; i < kGfxMaxStages; ++i) {
        for (size_t s = 0; s < saved.stage[static_cast<size_t>(i)].size(); ++s) {
            if (now.stage[static_cast<size_t>(i)][s] != saved.stage[static_cast<size_t>(i)][s])
                d.SetStageState(i, static_cast<GfxStageState>(s), saved.stage[static_cast<size_t>(i)][s]);
        }
    }
    for (int i = 0; i < kGfxMaxSamplers; ++i) {
        for (size_t s = 0; s < saved.sampler[static_cast<size_t>(i)].size(); ++s) {
            if (now.sampler[static_cast<size_t>(i)][s] != saved.sampler[static_cast<size_t>(i)][s])
                d.SetSamplerState(i, static_cast<GfxSamplerState>(s), saved.sampler[static_cast<size_t>(i)][s]);
        }
    }
    for (size_t t = 0; t < saved.transform.size(); ++t)
        d.SetTransform(static_cast<GfxTransform>(t), saved.transform[t]);
    d.SetVertexLayout(saved.layout);
}

}  // namespace

void CPBloom::ReadyPasses()
{
    if (!m_enabled || !m_device || !m_targetA || !m_backBuffer)
        return;
    GfxDevice* d = m_device;
    // Between frames: the passes go in a scene of their own, and every state, texture and
    // target they change goes back, as the next frame starts from what the last one left.
    const GfxStateBlock saved = d->GetStates();
    GfxSurface* target = d->GetRenderTarget();
    GfxSurface* depth = d->GetDepthStencil();
    GfxTexture* textures[2] = {d->GetTexture(0), d->GetTexture(1)};
    if (d->BeginScene() < 0)
        return;
    BeginPostProcess();
    d->CopySurface(m_backBuffer, nullptr, m_surfaceA, nullptr);
    if (m_bloomEffect && m_glowEffect && m_targetC && m_targetD)
        GlowPasses();
    if (Config::blur && m_speedBlurEffect && m_targetB)
        SmearPass(0.0f);
    EndPostProcess();
    d->EndScene();
    RestoreStates(*d, saved);
    d->SetTexture(0, textures[0]);
    d->SetTexture(1, textures[1]);
    d->SetDepthStencil(depth);
    d->SetRenderTarget(target);
}

std::vector<uint8_t> CPBloom::CoveredTiles(const std::vector<uint32_t>& argb, int width, int height, uint32_t bits)
{
    std::vector<uint8_t> tiles(static_cast<size_t>(kTileColumns * kTileRows), 1);
    if (width != kTargetWidth || height != kTargetHeight || argb.size() != static_cast<size_t>(width * height))
        return tiles;
    std::fill(tiles.begin(), tiles.end(), 0);
    // A texel marks its own tile and, on a tile's edge, the neighbour whose pixels blend it in.
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = argb.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            if ((row[x] & bits) == 0)
                continue;
            const int x0 = std::max(0, (x - 1) / kTileTexels), x1 = std::min(kTileColumns - 1, (x + 1) / kTileTexels);
            const int y0 = std::max(0, (y - 1) / kTileTexels), y1 = std::min(kTileRows - 1, (y + 1) / kTileTexels);
            for (int j = y0; j <= y1; ++j)
                for (int i = x0; i <= x1; ++i)
                    tiles[static_cast<size_t>(j * kTileColumns + i)] = 1;
        }
    }
    return tiles;
}

void CPBloom::TileMesh(const std::vector<uint8_t>& tiles)
{
    // Edges at the tiles' borders on the full-screen quad, which maps x = -0.5 to u = 0 and
    // x = width - 0.5 to u = 1: the tiles draw the very pixels the quad would, with its texels.
    const float width = static_cast<float>(m_backBuffer->GetWidth());
    const float height = static_cast<float>(m_backBuffer->GetHeight());
    auto corner = [&](int column, int row) {
        const float u = static_cast<float>(column) / kTileColumns, v = static_cast<float>(row) / kTileRows;
        return GfxScreenVertex{u * width - 0.5f, v * height - 0.5f, 1.0f, 1.0f, kWhite, u, v};
    };
    m_tileMesh.clear();
    for (int row = 0; row < kTileRows; ++row) {
        for (int column = 0; column < kTileColumns;) {
            if (!tiles[static_cast<size_t>(row * kTileColumns + column)]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < kTileColumns && tiles[static_cast<size_t>(row * kTileColumns + end)])
                ++end;
            const GfxScreenVertex a = corner(column, row), b = corner(end, row), c = corner(column, row + 1),
                                  d = corner(end, row + 1);
            m_tileMesh.insert(m_tileMesh.end(), {a, b, c, c, b, d});
            column = end;
        }
    }
}

void CPBloom::DrawOverScreen(GfxSurface* picture, uint32_t bits)
{
    // On a software rasteriser the read waits only for the small passes, and every pixel left out
    // of the screen pass is work saved. A graphics processor draws the whole screen for little,
    // but the read would hold this processor until it has drawn the frame so far.
    if (!m_device->GetCaps().cpuRaster || m_device->ReadSurface(picture, &m_readBack) < 0) {
        DrawQuad(m_fullQuad);
        return;
    }
    TileMesh(CoveredTiles(m_readBack, picture->GetWidth(), picture->GetHeight(), bits));
    if (!m_tileMesh.empty())
        m_device->DrawPrimitiveFrom(GfxPrimitive::TriangleList, static_cast<uint32_t>(m_tileMesh.size() / 3),
                                    m_tileMesh.data());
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
