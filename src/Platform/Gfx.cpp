/*
 * Computes the sizes and counts that the device and renderer derive from the Gfx.h enumerations:
 * bits per pixel, bytes per surface level, vertices per draw and vertex strides. It converts
 * floats to and from the raw bits that float-valued states are stored as, and builds the default
 * state block a device starts from. The functions share no state; Defaults uses GfxFloatBits for
 * its float states.
 */
#include "Platform/Gfx.h"

#include <cstring>

namespace Platform {

// Depth formats (D16, D24S8), compressed formats and Unknown fall through to 0.
int GfxFormatBits(GfxFormat format)
{
    switch (format) {
    case GfxFormat::A8R8G8B8:
    case GfxFormat::X8R8G8B8:
    case GfxFormat::R32F:
        return 32;
    case GfxFormat::R5G6B5:
    case GfxFormat::X1R5G5B5:
    case GfxFormat::A1R5G5B5:
    case GfxFormat::A4R4G4B4:
    case GfxFormat::A8L8:
        return 16;
    case GfxFormat::L8:
    case GfxFormat::A8:
        return 8;
    default:
        return 0;
    }
}

bool GfxFormatIsCompressed(GfxFormat format)
{
    return format == GfxFormat::Dxt1 || format == GfxFormat::Dxt3 || format == GfxFormat::Dxt5;
}

uint32_t GfxLevelBytes(GfxFormat format, uint32_t width, uint32_t height)
{
    if (GfxFormatIsCompressed(format)) {
        // Partial 4x4 blocks count as whole ones: a 5 x 3 Dxt1 level has 2 * 1 = 2 blocks, so 16
        // bytes.
        const uint32_t blocks = ((width + 3) / 4) * ((height + 3) / 4);
        // Dxt1 stores 8 bytes per block; Dxt3 and Dxt5 store 16.
        return blocks * (format == GfxFormat::Dxt1 ? 8u : 16u);
    }
    // Formats with 0 bits per pixel give 0 bytes. For example, 640 x 480 A8R8G8B8 gives 640 * 480
    // * 4 = 1228800.
    return width * height * static_cast<uint32_t>(GfxFormatBits(format) / 8);
}

uint32_t GfxPrimitiveVertices(GfxPrimitive type, uint32_t count)
{
    // Handled first because the strip and fan formulas would give 1 or 2 vertices for no
    // primitives.
    if (count == 0)
        return 0;
    switch (type) {
    case GfxPrimitive::PointList: return count;
    case GfxPrimitive::LineList: return count * 2;
    case GfxPrimitive::LineStrip: return count + 1;
    case GfxPrimitive::TriangleList: return count * 3;
    case GfxPrimitive::TriangleStrip:
    // For example, 10 strip triangles read 10 + 2 = 12 vertices.
    case GfxPrimitive::TriangleFan: return count + 2;
    }
    // Only values outside the enumeration reach this.
    return 0;
}

uint32_t GfxVertexStride(GfxVertexLayout layout)
{
    // Every layout other than Scene gets Screen's stride; both values match the static_asserts on
    // the vertex structs.
    return layout == GfxVertexLayout::Scene ? 48u : 28u;
}

uint32_t GfxFloatBits(float f)
{
    uint32_t bits;
    // Copies the bit pattern instead of casting pointers, which avoids strict-aliasing trouble;
    // 1.0f gives 0x3F800000.
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float GfxBitsFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

GfxStateBlock GfxStateBlock::Defaults()
{
    using R = GfxRenderState;
    // Starts from zero-filled arrays, so any state not set below stays 0, such as AlphaBlendEnable
    // and StencilEnable (off).
    GfxStateBlock s;
    s.Render(R::DepthEnable) = 1;
    s.Render(R::DepthWrite) = 1;
    s.Render(R::DepthFunc) = kCompareLessEqual;
    s.Render(R::FillMode) = kFillSolid;
    s.Render(R::CullMode) = kCullCounterClockwise;
    s.Render(R::Lighting) = 1;
    s.Render(R::SrcBlend) = kBlendOne;
    s.Render(R::DestBlend) = kBlendZero;
    s.Render(R::BlendOp) = kBlendOpAdd;
    s.Render(R::AlphaFunc) = kCompareAlways;
    s.Render(R::FogVertexMode) = kFogNone;
    s.Render(R::FogTableMode) = kFogNone;
    // Float-valued states hold raw bits; GfxBitsFloat reads them back.
    s.Render(R::FogStart) = GfxFloatBits(0.0f);
    s.Render(R::FogEnd) = GfxFloatBits(1.0f);
    s.Render(R::FogDensity) = GfxFloatBits(1.0f);
    s.Render(R::TextureFactor) = 0xFFFFFFFFu;
    s.Render(R::Clipping) = 1;
    s.Render(R::MultisampleAntialias) = 1;
    // 0xF is all four kWrite bits: red, green, blue and alpha.
    s.Render(R::ColorWriteEnable) = 0xF;
    s.Render(R::DiffuseMaterialSource) = kSourceColor1;
    s.Render(R::SpecularMaterialSource) = kSourceColor2;
    s.Render(R::AmbientMaterialSource) = kSourceMaterial;
    s.Render(R::EmissiveMaterialSource) = kSourceMaterial;
    for (R r : {R::StencilFail, R::StencilDepthFail, R::StencilPass, R::CcwStencilFail, R::CcwStencilDepthFail,
                R::CcwStencilPass})
        s.Render(r) = kStencilKeep;
    s.Render(R::StencilFunc) = kCompareAlways;
    s.Render(R::CcwStencilFunc) = kCompareAlways;
    s.Render(R::StencilMask) = 0xFFFFFFFFu;
    s.Render(R::StencilWriteMask) = 0xFFFFFFFFu;
    s.Render(R::PointSize) = GfxFloatBits(1.0f);
    s.Render(R::PointSizeMin) = GfxFloatBits(1.0f);
    s.Render(R::PointSizeMax) = GfxFloatBits(64.0f);
    s.Render(R::PointScaleA) = GfxFloatBits(1.0f);
    s.Render(R::PointScaleB) = GfxFloatBits(0.0f);
    s.Render(R::PointScaleC) = GfxFloatBits(0.0f);
    s.Render(R::ColorVertex) = 1;
    s.Render(R::LocalViewer) = 1;
    for (int i = 0; i < kGfxMaxStages; ++i) {
        // Only stage 0 is active, modulating its texture by the current colour; the later stages
        // start disabled.
        s.Stage(i, GfxStageState::ColorOp) = i == 0 ? kOpModulate : kOpDisable;
        s.Stage(i, GfxStageState::ColorArg1) = kArgTexture;
        s.Stage(i, GfxStageState::ColorArg2) = kArgCurrent;
        s.Stage(i, GfxStageState::AlphaOp) = i == 0 ? kOpSelectArg1 : kOpDisable;
        s.Stage(i, GfxStageState::AlphaArg1) = kArgTexture;
        s.Stage(i, GfxStageState::AlphaArg2) = kArgCurrent;
        // Each stage reads the coordinate set with its own index.
        s.Stage(i, GfxStageState::TexCoordIndex) = static_cast<uint32_t>(i);
    }
    for (int i = 0; i < kGfxMaxSamplers; ++i) {
        s.Sampler(i, GfxSamplerState::AddressU) = kAddressWrap;
        s.Sampler(i, GfxSamplerState::AddressV) = kAddressWrap;
        s.Sampler(i, GfxSamplerState::AddressW) = kAddressWrap;
        s.Sampler(i, GfxSamplerState::MagFilter) = kFilterPoint;
        s.Sampler(i, GfxSamplerState::MinFilter) = kFilterPoint;
        s.Sampler(i, GfxSamplerState::MipFilter) = kFilterNone;
        s.Sampler(i, GfxSamplerState::MaxAnisotropy) = 1;
    }
    // Identity matrices leave vertices unchanged; zero-filled matrices would send every vertex to
    // the origin.
    for (Mat4& m : s.transform)
        m = MatIdentity();
    // A light enabled before it is set shines white along +z.
    for (GfxLight& l : s.lights)
        l.diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    return s;
}

} // namespace Platform
