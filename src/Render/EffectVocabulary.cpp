/*
 * Resolves the names an effect uses for fixed-function states and their values into the engine's
 * numeric ids, and converts literal values into 32-bit state words. kStates pairs each state name
 * with the kind of state it sets, its id within that kind and the category of values it accepts.
 * FindState finds an entry by case-insensitive name, and FindValue resolves a value word within a
 * category through kValueNames. PackColor, ToState and ProfileVersion convert colors, numbers and
 * shader profile strings. Both tables are fixed arrays searched linearly, so the first match in
 * table order wins.
 */
#include "Render/EffectVocabulary.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace Platform;

namespace EffectFormat {

std::string Lower(std::string s)
{
    // The cast to unsigned char before std::tolower avoids undefined behavior for characters with
    // the high bit set. The lowered copy is returned.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lowers both sides before comparing, so "zenable" and "ZENABLE" both match "ZEnable".
bool Same(const std::string& a, const char* b)
{
    return Lower(a) == Lower(b);
}

// Each macro builds one StateName from the name, the kind of state, the id cast from that kind's
// own enum to uint32_t, and the value category that FindValue checks against. XS always uses the
// Matrix category.
#define RS(n, id, v) {n, EffectStateKind::Render, static_cast<uint32_t>(GfxRenderState::id), Values::v}
#define TS(n, id, v) {n, EffectStateKind::Stage, static_cast<uint32_t>(GfxStageState::id), Values::v}
#define SS(n, id, v) {n, EffectStateKind::Sampler, static_cast<uint32_t>(GfxSamplerState::id), Values::v}
#define LS(n, id, v) {n, EffectStateKind::Light, static_cast<uint32_t>(EffectLightField::id), Values::v}
#define MS(n, id, v) {n, EffectStateKind::Material, static_cast<uint32_t>(EffectMaterialField::id), Values::v}
#define XS(n, id) {n, EffectStateKind::Transform, static_cast<uint32_t>(GfxTransform::id), Values::Matrix}
// FindState returns the first case-insensitive match, so a later name that differs only in case
// would never be found. LightEnable has no field id, so it uses 0 with its own kind.
const StateName kStates[] = {
    RS("ZEnable", DepthEnable, Bool), RS("ZWriteEnable", DepthWrite, Bool), RS("ZFunc", DepthFunc, Compare),
    RS("FillMode", FillMode, Fill), RS("CullMode", CullMode, Cull), RS("Lighting", Lighting, Bool),
    RS("SpecularEnable", SpecularEnable, Bool), RS("NormalizeNormals", NormalizeNormals, Bool),
    RS("AlphaBlendEnable", AlphaBlendEnable, Bool), RS("SrcBlend", SrcBlend, Blend),
    RS("DestBlend", DestBlend, Blend), RS("BlendOp", BlendOp, BlendOp),
    RS("AlphaTestEnable", AlphaTestEnable, Bool), RS("AlphaRef", AlphaRef, Int), RS("AlphaFunc", AlphaFunc, Compare),
    RS("FogEnable", FogEnable, Bool), RS("FogVertexMode", FogVertexMode, Fog), RS("FogTableMode", FogTableMode, Fog),
    RS("FogColor", FogColor, Color), RS("FogStart", FogStart, Float), RS("FogEnd", FogEnd, Float),
    RS("FogDensity", FogDensity, Float), RS("Ambient", Ambient, Color), RS("TextureFactor", TextureFactor, Color),
    RS("DitherEnable", DitherEnable, Bool), RS("Clipping", Clipping, Bool),
    RS("MultiSampleAntialias", MultisampleAntialias, Bool), RS("ColorWriteEnable", ColorWriteEnable, ColorWrite),
    RS("DiffuseMaterialSource", DiffuseMaterialSource, Source),
    RS("SpecularMaterialSource", SpecularMaterialSource, Source),
    RS("AmbientMaterialSource", AmbientMaterialSource, Source),
    RS("EmissiveMaterialSource", EmissiveMaterialSource, Source), RS("DepthBias", DepthBias, Float),
    RS("StencilEnable", StencilEnable, Bool), RS("StencilFail", StencilFail, StencilOp),
    RS("StencilZFail", StencilDepthFail, StencilOp), RS("StencilPass", StencilPass, StencilOp),
    RS("StencilFunc", StencilFunc, Compare), RS("StencilRef", StencilRef, Int), RS("StencilMask", StencilMask, Int),
    RS("StencilWriteMask", StencilWriteMask, Int), RS("TwoSidedStencilMode", TwoSidedStencil, Bool),
    RS("Ccw_StencilFail", CcwStencilFail, StencilOp), RS("Ccw_StencilZFail", CcwStencilDepthFail, StencilOp),
    RS("Ccw_StencilPass", CcwStencilPass, StencilOp), RS("Ccw_StencilFunc", CcwStencilFunc, Compare),
    RS("PointSize", PointSize, Float), RS("PointSize_Min", PointSizeMin, Float),
    RS("PointSize_Max", PointSizeMax, Float), RS("PointSpriteEnable", PointSpriteEnable, Bool),
    RS("PointScaleEnable", PointScaleEnable, Bool), RS("PointScale_A", PointScaleA, Float),
    RS("PointScale_B", PointScaleB, Float), RS("PointScale_C", PointScaleC, Float),
    RS("ColorVertex", ColorVertex, Bool), RS("LocalViewer", LocalViewer, Bool),
    TS("ColorOp", ColorOp, TexOp), TS("ColorArg1", ColorArg1, Arg), TS("ColorArg2", ColorArg2, Arg),
    TS("AlphaOp", AlphaOp, TexOp), TS("AlphaArg1", AlphaArg1, Arg), TS("AlphaArg2", AlphaArg2, Arg),
    TS("TexCoordIndex", TexCoordIndex, TexCoord), TS("TextureTransformFlags", TextureTransformFlags, TexTransform),
    SS("AddressU", AddressU, Address), SS("AddressV", AddressV, Address), SS("AddressW", AddressW, Address),
    SS("BorderColor", BorderColor, Color), SS("MagFilter", MagFilter, Filter), SS("MinFilter", MinFilter, Filter),
    SS("MipFilter", MipFilter, Filter), SS("MipMapLodBias", MipLodBias, Float), SS("MaxMipLevel", MaxMipLevel, Int),
    SS("MaxAnisotropy", MaxAnisotropy, Int),
    LS("LightType", Type, LightType), LS("LightDiffuse", Diffuse, Vector), LS("LightSpecular", Specular, Vector),
    LS("LightAmbient", Ambient, Vector), LS("LightPosition", Position, Vector), LS("LightDirection", Direction, Vector),
    LS("LightRange", Range, Float), LS("LightFalloff", Falloff, Float), LS("LightAttenuation0", Attenuation0, Float),
    LS("LightAttenuation1", Attenuation1, Float), LS("LightAttenuation2", Attenuation2, Float),
    LS("LightTheta", Theta, Float), LS("LightPhi", Phi, Float),
    {"LightEnable", EffectStateKind::LightEnable, 0, Values::Bool},
    MS("MaterialDiffuse", Diffuse, Vector), MS("MaterialAmbient", Ambient, Vector),
    MS("MaterialSpecular", Specular, Vector), MS("MaterialEmissive", Emissive, Vector),
    MS("MaterialPower", Power, Float),
    XS("WorldTransform", World), XS("ViewTransform", View), XS("ProjectionTransform", Projection),
    XS("TextureTransform", Texture0),
};
#undef RS
#undef TS
#undef SS
#undef LS
#undef MS
#undef XS

// One accepted value word: its category, its lowercase spelling and the number it stands for.
struct ValueName {
    Values values;
    const char* name;
    uint32_t value;
};

// Spellings must be lowercase because FindValue compares its lowered key exactly. The same word
// appears in several categories with different values, such as "none" under Cull, Fog and Filter,
// or "point" under Fill, Filter and LightType, so the requested category decides which one
// applies.
const ValueName kValueNames[] = {
    {Values::Bool, "true", 1}, {Values::Bool, "false", 0}, {Values::Bool, "usew", 1},
    {Values::Compare, "never", kCompareNever}, {Values::Compare, "less", kCompareLess},
    {Values::Compare, "equal", kCompareEqual}, {Values::Compare, "lessequal", kCompareLessEqual},
    {Values::Compare, "greater", kCompareGreater}, {Values::Compare, "notequal", kCompareNotEqual},
    {Values::Compare, "greaterequal", kCompareGreaterEqual}, {Values::Compare, "always", kCompareAlways},
    {Values::Blend, "zero", kBlendZero}, {Values::Blend, "one", kBlendOne}, {Values::Blend, "srccolor", kBlendSrcColor},
    {Values::Blend, "invsrccolor", kBlendInvSrcColor}, {Values::Blend, "srcalpha", kBlendSrcAlpha},
    {Values::Blend, "invsrcalpha", kBlendInvSrcAlpha}, {Values::Blend, "destalpha", kBlendDestAlpha},
    {Values::Blend, "invdestalpha", kBlendInvDestAlpha}, {Values::Blend, "destcolor", kBlendDestColor},
    {Values::Blend, "invdestcolor", kBlendInvDestColor}, {Values::Blend, "srcalphasat", kBlendSrcAlphaSat},
    {Values::BlendOp, "add", kBlendOpAdd}, {Values::BlendOp, "subtract", kBlendOpSubtract},
    {Values::BlendOp, "revsubtract", kBlendOpRevSubtract}, {Values::BlendOp, "min", kBlendOpMin},
    {Values::BlendOp, "max", kBlendOpMax},
    {Values::Cull, "none", kCullNone}, {Values::Cull, "cw", kCullClockwise}, {Values::Cull, "ccw", kCullCounterClockwise},
    {Values::Fill, "point", kFillPoint}, {Values::Fill, "wireframe", kFillWireframe}, {Values::Fill, "solid", kFillSolid},
    {Values::Fog, "none", kFogNone}, {Values::Fog, "exp", kFogExp}, {Values::Fog, "exp2", kFogExp2},
    {Values::Fog, "linear", kFogLinear},
    {Values::Source, "material", kSourceMaterial}, {Values::Source, "color1", kSourceColor1},
    {Values::Source, "color2", kSourceColor2},
    {Values::TexOp, "disable", kOpDisable}, {Values::TexOp, "selectarg1", kOpSelectArg1},
    {Values::TexOp, "selectarg2", kOpSelectArg2}, {Values::TexOp, "modulate", kOpModulate},
    {Values::TexOp, "modulate2x", kOpModulate2x}, {Values::TexOp, "modulate4x", kOpModulate4x},
    {Values::TexOp, "add", kOpAdd}, {Values::TexOp, "addsigned", kOpAddSigned},
    {Values::TexOp, "addsigned2x", kOpAddSigned2x}, {Values::TexOp, "subtract", kOpSubtract},
    {Values::TexOp, "addsmooth", kOpAddSmooth}, {Values::TexOp, "blenddiffusealpha", kOpBlendDiffuseAlpha},
    {Values::TexOp, "blendtexturealpha", kOpBlendTextureAlpha}, {Values::TexOp, "blendfactoralpha", kOpBlendFactorAlpha},
    {Values::TexOp, "blendtexturealphapm", kOpBlendTextureAlphaPremultiplied},
    {Values::TexOp, "blendcurrentalpha", kOpBlendCurrentAlpha},
    {Values::Arg, "diffuse", kArgDiffuse}, {Values::Arg, "current", kArgCurrent}, {Values::Arg, "texture", kArgTexture},
    {Values::Arg, "tfactor", kArgFactor}, {Values::Arg, "specular", kArgSpecular}, {Values::Arg, "temp", kArgTemp},
    {Values::Arg, "complement", kArgComplement}, {Values::Arg, "alphareplicate", kArgAlphaReplicate},
    {Values::Address, "wrap", kAddressWrap}, {Values::Address, "mirror", kAddressMirror},
    {Values::Address, "clamp", kAddressClamp}, {Values::Address, "border", kAddressBorder},
    {Values::Address, "mirroronce", kAddressMirrorOnce},
    {Values::Filter, "none", kFilterNone}, {Values::Filter, "point", kFilterPoint}, {Values::Filter, "linear", kFilterLinear},
    {Values::Filter, "anisotropic", kFilterAnisotropic},
    {Values::TexTransform, "disable", 0}, {Values::TexTransform, "count1", 1}, {Values::TexTransform, "count2", 2},
    {Values::TexTransform, "count3", 3}, {Values::TexTransform, "count4", 4},
    {Values::TexTransform, "projected", kTransformProjected},
    {Values::StencilOp, "keep", kStencilKeep}, {Values::StencilOp, "zero", kStencilZero},
    {Values::StencilOp, "replace", kStencilReplace}, {Values::StencilOp, "incrsat", kStencilIncrSat},
    {Values::StencilOp, "decrsat", kStencilDecrSat}, {Values::StencilOp, "invert", kStencilInvert},
    {Values::StencilOp, "incr", kStencilIncr}, {Values::StencilOp, "decr", kStencilDecr},
    {Values::ColorWrite, "red", kWriteRed}, {Values::ColorWrite, "green", kWriteGreen},
    {Values::ColorWrite, "blue", kWriteBlue}, {Values::ColorWrite, "alpha", kWriteAlpha},
    {Values::TexCoord, "passthru", kTexCoordPassThru}, {Values::TexCoord, "cameraspacenormal", kTexCoordCameraNormal},
    {Values::TexCoord, "cameraspaceposition", kTexCoordCameraPosition},
    {Values::TexCoord, "cameraspacereflectionvector", kTexCoordCameraReflection},
    {Values::TexCoord, "spheremap", kTexCoordSphereMap},
    {Values::LightType, "point", static_cast<uint32_t>(GfxLightType::Point)},
    {Values::LightType, "spot", static_cast<uint32_t>(GfxLightType::Spot)},
    {Values::LightType, "directional", static_cast<uint32_t>(GfxLightType::Directional)},
};

// Returns a pointer into the static table, which stays valid for the whole run, or nullptr when no
// state has that name.
const StateName* FindState(const std::string& name)
{
    for (const StateName& s : kStates) {
        if (Same(name, s.name))
            return &s;
    }
    return nullptr;
}

bool FindValue(Values values, const std::string& name, uint32_t* out)
{
    // Names may carry the device's prefix ("D3DBLEND_SRCALPHA", "D3DTSS_TCI_SPHEREMAP"); only the
    // part after it counts.
    std::string key = Lower(name);
    // Only the text after the last underscore is kept, so "D3DBLEND_SRCALPHA" becomes "srcalpha"
    // and "D3DTSS_TCI_SPHEREMAP" becomes "spheremap". A name without the prefix keeps its
    // underscores, and a prefixed name with no underscore is kept whole.
    const size_t underscore = key.rfind('_');
    if (key.rfind("d3d", 0) == 0 && underscore != std::string::npos)
        key = key.substr(underscore + 1);
    // true and false map to 1 and 0 in every category except Vector and Matrix. *out is written
    // even when false is returned.
    if (key == "true" || key == "false") {
        *out = key == "true" ? 1 : 0;
        return values != Values::Vector && values != Values::Matrix;
    }
    // Otherwise the key must equal an entry in the requested category. If nothing matches, false
    // is returned and *out is left untouched.
    for (const ValueName& v : kValueNames) {
        if (v.values == values && key == v.name) {
            *out = v.value;
            return true;
        }
    }
    return false;
}

uint32_t PackColor(const std::vector<double>& c)
{
    // Each component is clamped to 0..1, scaled by 255 and rounded half away from zero, so 0.5
    // gives 128 and 1.2 gives 255. c must hold at least three components. A fourth one is alpha,
    // which otherwise is 255, and alpha is passed to GfxArgb first, ahead of c[0], c[1] and c[2].
    auto byte = [](double f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255.0)); };
    return GfxArgb(c.size() > 3 ? byte(c[3]) : 255u, byte(c[0]), byte(c[1]), byte(c[2]));
}

uint32_t ToState(double v)
{
    // NaN is the only value unequal to itself, and it maps to 0. Converting an out-of-range double
    // to an integer is undefined, which the range checks below prevent.
    if (!(v == v))
        return 0;
    // Negative values truncate toward zero and keep their two's-complement bits, so -1.0 and -1.5
    // both give 0xFFFFFFFF. Anything below the int32 range gives 0x80000000.
    if (v < 0.0)
        return v >= -2147483648.0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : 0x80000000u;
    // Non-negative values truncate, so 3.7 gives 3. Values of 4294967295 or more saturate to
    // 0xFFFFFFFF.
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

uint32_t ProfileVersion(const std::string& profile)
{
    const std::string p = Lower(profile);
    // Accepts only six-character profiles with underscores at positions 2 and 4 and a digit at
    // position 3, such as "vs_2_0". The first two characters are not checked, and any other shape
    // gives 0.
    if (p.size() != 6 || p[2] != '_' || p[4] != '_' || !std::isdigit(static_cast<unsigned char>(p[3])))
        return 0;
    const uint32_t major = static_cast<uint32_t>(p[3] - '0');
    // Only major versions 1 to 3 are accepted, so "ps_4_0" gives 0.
    if (major < 1 || major > 3)
        return 0;
    // A non-digit minor counts as 1. So "vs_2_0" gives 2 * 256 + 0 = 512, "ps_2_a" gives 513, and
    // "VS_3_0" gives 768 because the profile is lowered first.
    const uint32_t minor = std::isdigit(static_cast<unsigned char>(p[5])) ? static_cast<uint32_t>(p[5] - '0') : 1u;
    return major * 256 + minor;
}

} // namespace EffectFormat
