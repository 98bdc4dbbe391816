#include "Render/EffectReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

using namespace Platform;

namespace {

using Token = SPEffectToken;
using ExprPtr = std::shared_ptr<const SPEffectExpr>;

struct ReadError {
    uint16_t file;
    int line;
    std::string what;
};

[[noreturn]] void Fail(const Token& at, const std::string& what)
{
    throw ReadError{at.file, at.line, what};
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// State names, values and the format's keywords are not case-sensitive.
bool Same(const std::string& a, const char* b)
{
    return Lower(a) == Lower(b);
}

// ---------------------------------------------------------------- state vocabulary

enum class Values {
    Bool, Int, Float, Color, Compare, Blend, BlendOp, Cull, Fill, Fog, Source, TexOp, Arg, Address, Filter,
    TexTransform, StencilOp, ColorWrite, TexCoord, LightType, Vector, Matrix
};

struct StateName {
    const char* name;
    EffectStateKind kind;
    uint32_t id;
    Values values;
};

#define RS(n, id, v) {n, EffectStateKind::Render, static_cast<uint32_t>(GfxRenderState::id), Values::v}
#define TS(n, id, v) {n, EffectStateKind::Stage, static_cast<uint32_t>(GfxStageState::id), Values::v}
#define SS(n, id, v) {n, EffectStateKind::Sampler, static_cast<uint32_t>(GfxSamplerState::id), Values::v}
#define LS(n, id, v) {n, EffectStateKind::Light, static_cast<uint32_t>(EffectLightField::id), Values::v}
#define MS(n, id, v) {n, EffectStateKind::Material, static_cast<uint32_t>(EffectMaterialField::id), Values::v}
#define XS(n, id) {n, EffectStateKind::Transform, static_cast<uint32_t>(GfxTransform::id), Values::Matrix}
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

struct ValueName {
    Values values;
    const char* name;
    uint32_t value;
};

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
    const size_t underscore = key.rfind('_');
    if (key.rfind("d3d", 0) == 0 && underscore != std::string::npos)
        key = key.substr(underscore + 1);
    if (key == "true" || key == "false") {
        *out = key == "true" ? 1 : 0;
        return values != Values::Vector && values != Values::Matrix;
    }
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
    auto byte = [](double f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0, 1.0) * 255.0)); };
    return GfxArgb(c.size() > 3 ? byte(c[3]) : 255u, byte(c[0]), byte(c[1]), byte(c[2]));
}

// A number for an integer state: whole values within 32 bits pass as they are, the rest saturate.
uint32_t ToState(double v)
{
    if (!(v == v))
        return 0;
    if (v < 0.0)
        return v >= -2147483648.0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : 0x80000000u;
    return v >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(v);
}

// Shader profile "vs_2_0", "ps_2_a"... as major * 256 + minor; the letter profiles count as minor 1.
uint32_t ProfileVersion(const std::string& profile)
{
    const std::string p = Lower(profile);
    if (p.size() != 6 || p[2] != '_' || p[4] != '_' || !std::isdigit(static_cast<unsigned char>(p[3])))
        return 0;
    const uint32_t major = static_cast<uint32_t>(p[3] - '0');
    if (major < 1 || major > 3)
        return 0;
    const uint32_t minor = std::isdigit(static_cast<unsigned char>(p[5])) ? static_cast<uint32_t>(p[5] - '0') : 1u;
    return major * 256 + minor;
}

// ---------------------------------------------------------------- expressions

int64_t ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

double Apply(SPEffectExpr::Op op, double a, double b)
{
    using O = SPEffectExpr;
    const int64_t ia = ToInt(a), ib = ToInt(b);
    switch (op) {
    case O::Add: return a + b;
    case O::Sub: return a - b;
    case O::Mul: return a * b;
    case O::Div: return a / b;
    case O::Mod: return b != 0.0 ? std::fmod(a, b) : 0.0;
    case O::Shl: return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(ia) << (ib & 63)));
    case O::Shr: return static_cast<double>(ia >> (ib & 63));
    case O::Less: return a < b;
    case O::Greater: return a > b;
    case O::LessEqual: return a <= b;
    case O::GreaterEqual: return a >= b;
    case O::Equal: return a == b;
    case O::NotEqual: return a != b;
    case O::BitAnd: return static_cast<double>(ia & ib);
    case O::BitOr: return static_cast<double>(ia | ib);
    case O::BitXor: return static_cast<double>(ia ^ ib);
    case O::And: return a != 0.0 && b != 0.0;
    case O::Or: return a != 0.0 || b != 0.0;
    default: return 0.0;
    }
}

// Component k of a value, a single value standing for every component.
double At(const std::vector<double>& v, size_t k)
{
    return v.empty() ? 0.0 : v[v.size() == 1 ? 0 : std::min(k, v.size() - 1)];
}

double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        sum += At(a, k) * At(b, k);
    return sum;
}

double UnaryIntrinsic(const std::string& f, double x)
{
    static const std::map<std::string, double (*)(double)> functions = {
        {"abs", [](double v) { return std::fabs(v); }},   {"acos", [](double v) { return std::acos(v); }},
        {"asin", [](double v) { return std::asin(v); }},  {"atan", [](double v) { return std::atan(v); }},
        {"ceil", [](double v) { return std::ceil(v); }},  {"cos", [](double v) { return std::cos(v); }},
        {"cosh", [](double v) { return std::cosh(v); }},  {"degrees", [](double v) { return v * 57.29577951308232; }},
        {"exp", [](double v) { return std::exp(v); }},    {"exp2", [](double v) { return std::exp2(v); }},
        {"floor", [](double v) { return std::floor(v); }}, {"frac", [](double v) { return v - std::floor(v); }},
        {"log", [](double v) { return std::log(v); }},    {"log10", [](double v) { return std::log10(v); }},
        {"log2", [](double v) { return std::log2(v); }},  {"radians", [](double v) { return v * 0.017453292519943295; }},
        {"round", [](double v) { return std::round(v); }}, {"rsqrt", [](double v) { return 1.0 / std::sqrt(v); }},
        {"saturate", [](double v) { return std::clamp(v, 0.0, 1.0); }},
        {"sign", [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }},
        {"sin", [](double v) { return std::sin(v); }},    {"sinh", [](double v) { return std::sinh(v); }},
        {"sqrt", [](double v) { return std::sqrt(v); }},  {"tan", [](double v) { return std::tan(v); }},
        {"tanh", [](double v) { return std::tanh(v); }},  {"trunc", [](double v) { return std::trunc(v); }},
    };
    auto it = functions.find(f);
    return it == functions.end() ? 0.0 : it->second(x);
}

double ComponentIntrinsic(const std::string& f, double a, double b, double c)
{
    if (f == "atan2") return std::atan2(a, b);
    if (f == "fmod") return b != 0.0 ? std::fmod(a, b) : 0.0;
    if (f == "max") return std::max(a, b);
    if (f == "min") return std::min(a, b);
    if (f == "pow") return std::pow(a, b);
    if (f == "step") return b >= a ? 1.0 : 0.0;
    if (f == "clamp") return std::min(std::max(a, b), c);
    if (f == "lerp") return a + (b - a) * c;
    if (f == "smoothstep") {
        const double t = b != a ? std::clamp((c - a) / (b - a), 0.0, 1.0) : (c >= b ? 1.0 : 0.0);
        return t * t * (3.0 - 2.0 * t);
    }
    return UnaryIntrinsic(f, a);
}

// HLSL's intrinsics on constant values, component by component where they work so.
std::vector<double> CallIntrinsic(const std::string& f, const std::vector<std::vector<double>>& a)
{
    if (f == "dot")
        return {Dot(a[0], a[1])};
    if (f == "length")
        return {std::sqrt(Dot(a[0], a[0]))};
    if (f == "distance") {
        std::vector<double> d(std::max(a[0].size(), a[1].size()));
        for (size_t k = 0; k < d.size(); ++k)
            d[k] = At(a[0], k) - At(a[1], k);
        return {std::sqrt(Dot(d, d))};
    }
    if (f == "normalize") {
        // As the math layer does: a zero vector stays zero.
        const double length = std::sqrt(Dot(a[0], a[0]));
        std::vector<double> v = a[0];
        for (double& x : v)
            x = length > 0.0 ? x / length : 0.0;
        return v;
    }
    if (f == "cross")
        return {At(a[0], 1) * At(a[1], 2) - At(a[0], 2) * At(a[1], 1), At(a[0], 2) * At(a[1], 0) - At(a[0], 0) * At(a[1], 2),
                At(a[0], 0) * At(a[1], 1) - At(a[0], 1) * At(a[1], 0)};
    size_t n = 0;
    for (const std::vector<double>& v : a)
        n = std::max(n, v.size());
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        out[k] = ComponentIntrinsic(f, At(a[0], k), a.size() > 1 ? At(a[1], k) : 0.0, a.size() > 2 ? At(a[2], k) : 0.0);
    return out;
}

bool HasParameters(const SPEffectExpr& e)
{
    if (e.op == SPEffectExpr::Param)
        return true;
    for (const ExprPtr& a : e.args) {
        if (HasParameters(*a))
            return true;
    }
    return false;
}

ExprPtr MakeConst(std::vector<double> v)
{
    auto e = std::make_shared<SPEffectExpr>();
    e->op = SPEffectExpr::Const;
    e->value = std::move(v);
    return e;
}

// ---------------------------------------------------------------- shader code writer

// Writes the shader code for the compiler, one origin per line so errors map back.
class HlslWriter {
public:
    HlslWriter(std::string& text, std::vector<SPEffectDesc::Origin>& lines) : m_text(text), m_lines(lines) {}

    void Write(const Token& t)
    {
        At(t.file, t.line);
        if (t.spaceBefore && !m_lineEmpty)
            m_text += ' ';
        if (t.kind == Token::String) {
            m_text += '"' + t.text + '"';
        } else if (t.kind == Token::Ident && IsOneVector(t.text)) {
            // A one-component vector is its scalar to the compiler, which cannot add a float1 into
            // one component ("v.y += float1(h)").
            m_text += t.text.substr(0, t.text.size() - 1);
        } else {
            m_text += t.text;
        }
        m_lineEmpty = false;
    }
    static bool IsOneVector(const std::string& word)
    {
        return word == "float1" || word == "half1" || word == "double1" || word == "int1" || word == "uint1" ||
               word == "bool1" || word == "dword1";
    }
    void Write(const std::string& text, uint16_t file, int line)
    {
        At(file, line);
        if (!m_lineEmpty)
            m_text += ' ';
        m_text += text;
        m_lineEmpty = false;
    }
    void Finish()
    {
        if (!m_lineEmpty)
            m_text += '\n';
    }
    // Ends the line, so what follows (a function) has lines of its own.
    void Break()
    {
        if (m_lineEmpty)
            return;
        m_text += '\n';
        m_lines.push_back(m_lines.back());
        m_lineEmpty = true;
    }
    // The number of the line written next (1-based).
    int NextLine() const { return m_lines.empty() ? 1 : static_cast<int>(m_lines.size()) + (m_lineEmpty ? 0 : 1); }
    int LastLine() const { return static_cast<int>(m_lines.size()); }

private:
    void At(uint16_t file, int line)
    {
        if (m_lines.empty() || (!m_lineEmpty && (m_lines.back().file != file || m_lines.back().line != line))) {
            if (!m_lines.empty())
                m_text += '\n';
            m_lines.push_back({file, line});
            m_lineEmpty = true;
        } else if (m_lineEmpty) {
            m_lines.back() = {file, line};
        }
    }

    std::string& m_text;
    std::vector<SPEffectDesc::Origin>& m_lines;
    bool m_lineEmpty = true;
};

// ---------------------------------------------------------------- shader code rewrites

// Two forms the effect compiler read and glslang's HLSL front end does not, rewritten into calls
// of small functions written before the code that uses them:
// - "(float[4])v", a vector cast to an array: "dm_cast_float_4(v)";
// - "float4(a, b) = f(x);", a constructor assigned to: "dm_split_float4(f(x), a, b);", with one
//   overload per way the vector's components can fall to the targets.
class ShaderRewriter {
public:
    // Helpers the rewritten code needs that were not written before, as HLSL text.
    std::vector<std::string> helpers;

    std::vector<Token> Rewrite(const std::vector<Token>& in)
    {
        return Splits(Casts(in));
    }

private:
    static bool IsPunct(const std::vector<Token>& t, size_t i, const char* p)
    {
        return i < t.size() && t[i].kind == Token::Punct && t[i].text == p;
    }
    static bool IsScalar(const std::string& w)
    {
        return w == "float" || w == "half" || w == "double" || w == "int" || w == "uint" || w == "bool" || w == "dword";
    }
    // "float3" -> ("float", 3); 0 when the word is no vector type.
    static int VectorSize(const std::string& w, std::string* scalar)
    {
        if (w.size() < 2 || w.back() < '1' || w.back() > '4' || !IsScalar(w.substr(0, w.size() - 1)))
            return 0;
        *scalar = w.substr(0, w.size() - 1);
        return w.back() - '0';
    }
    // The index past a balanced group opened at i; t.size() when it is not closed.
    static size_t GroupEnd(const std::vector<Token>& t, size_t i)
    {
        const std::string open = t[i].text, close = open == "(" ? ")" : open == "[" ? "]" : "}";
        int depth = 0;
        for (size_t k = i; k < t.size(); ++k) {
            if (IsPunct(t, k, open.c_str()))
                ++depth;
            else if (IsPunct(t, k, close.c_str()) && --depth == 0)
                return k + 1;
        }
        return t.size();
    }
    // The index past the unary expression starting at i; i when there is none.
    static size_t OperandEnd(const std::vector<Token>& t, size_t i)
    {
        size_t k = i;
        while (IsPunct(t, k, "-") || IsPunct(t, k, "+") || IsPunct(t, k, "!") || IsPunct(t, k, "~"))
            ++k;
        if (IsPunct(t, k, "("))
            k = GroupEnd(t, k);
        else if (k < t.size() && (t[k].kind == Token::Ident || t[k].kind == Token::Number))
            k = IsPunct(t, k + 1, "(") && t[k].kind == Token::Ident ? GroupEnd(t, k + 1) : k + 1;
        else
            return i;
        while (k < t.size()) {
            if (IsPunct(t, k, ".") && k + 1 < t.size() && t[k + 1].kind == Token::Ident)
                k += 2;
            else if (IsPunct(t, k, "["))
                k = GroupEnd(t, k);
            else
                break;
        }
        return k > t.size() ? t.size() : k;
    }
    static Token Made(const Token& at, Token::Kind kind, const std::string& text, bool space = false)
    {
        Token t = at;
        t.kind = kind;
        t.text = text;
        t.spaceBefore = space;
        return t;
    }
    static void Append(std::vector<Token>& out, const std::vector<Token>& in, size_t from, size_t to, bool space)
    {
        for (size_t k = from; k < to; ++k) {
            out.push_back(in[k]);
            if (k == from)
                out.back().spaceBefore = space;
        }
    }
    void Need(const std::string& name, const std::string& text)
    {
        if (m_written.insert(name).second)
            helpers.push_back(text);
    }

    std::vector<Token> Casts(const std::vector<Token>& in)
    {
        std::vector<Token> out;
        for (size_t i = 0; i < in.size(); ++i) {
            const bool cast = IsPunct(in, i, "(") && i + 5 < in.size() && in[i + 1].kind == Token::Ident &&
                              IsScalar(in[i + 1].text) && IsPunct(in, i + 2, "[") && in[i + 3].kind == Token::Number &&
                              IsPunct(in, i + 4, "]") && IsPunct(in, i + 5, ")");
            const int n = cast ? static_cast<int>(in[i + 3].number) : 0;
            const size_t end = cast ? OperandEnd(in, i + 6) : i;
            if (!cast || n < 1 || n > 4 || in[i + 3].number != n || end == i + 6) {
                out.push_back(in[i]);
                continue;
            }
            const std::string& scalar = in[i + 1].text;
            const std::string name = "dm_cast_" + scalar + "_" + std::to_string(n);
            const std::string array = "dm_array_" + scalar + "_" + std::to_string(n);
            std::string values;
            for (int k = 0; k < n; ++k)
                values += std::string(k ? ", " : "") + (n == 1 ? "v" : std::string("v.") + "xyzw"[k]);
            Need(name, "typedef " + scalar + " " + array + "[" + std::to_string(n) + "]; " + array + " " + name + "(" +
                           scalar + (n == 1 ? "" : std::to_string(n)) + " v) { " + array + " a = {" + values +
                           "}; return a; }");
            out.push_back(Made(in[i], Token::Ident, name, in[i].spaceBefore));
            out.push_back(Made(in[i], Token::Punct, "("));
            Append(out, in, i + 6, end, false);
            out.push_back(Made(in[end - 1], Token::Punct, ")"));
            i = end - 1;
        }
        return out;
    }

    // Every way to cut n components into `parts` pieces of 1 to 4.
    static void Cuts(int n, int parts, std::vector<int>& cut, std::vector<std::vector<int>>& all)
    {
        if (parts == 0) {
            if (n == 0)
                all.push_back(cut);
            return;
        }
        for (int size = 1; size <= std::min(n, 4); ++size) {
            cut.push_back(size);
            Cuts(n - size, parts - 1, cut, all);
            cut.pop_back();
        }
    }

    void NeedSplits(const std::string& scalar, int n, int parts)
    {
        const std::string name = "dm_split_" + scalar + std::to_string(n);
        std::vector<std::vector<int>> all;
        std::vector<int> cut;
        Cuts(n, parts, cut, all);
        for (const std::vector<int>& sizes : all) {
            std::string key = name, params, body;
            int from = 0;
            for (size_t k = 0; k < sizes.size(); ++k) {
                key += "_" + std::to_string(sizes[k]);
                params += ", out " + scalar + (sizes[k] > 1 ? std::to_string(sizes[k]) : "") + " a" + std::to_string(k);
                body += "a" + std::to_string(k) + " = v." + std::string("xyzw").substr(static_cast<size_t>(from), static_cast<size_t>(sizes[k])) + "; ";
                from += sizes[k];
            }
            Need(key, "void " + name + "(" + scalar + std::to_string(n) + " v" + params + ") { " + body + "}");
        }
    }

    std::vector<Token> Splits(const std::vector<Token>& in)
    {
        std::vector<Token> out;
        for (size_t i = 0; i < in.size(); ++i) {
            std::string scalar;
            const int n = in[i].kind == Token::Ident ? VectorSize(in[i].text, &scalar) : 0;
            const bool statementStart = out.empty() || IsPunct(out, out.size() - 1, ";") ||
                                        IsPunct(out, out.size() - 1, "{") || IsPunct(out, out.size() - 1, "}") ||
                                        (out.back().kind == Token::Ident && out.back().text == "else");
            if (n < 2 || !statementStart || !IsPunct(in, i + 1, "(")) {
                out.push_back(in[i]);
                continue;
            }
            const size_t close = GroupEnd(in, i + 1);  // past ')'
            const bool assigned = IsPunct(in, close, "=") && !(IsPunct(in, close + 1, "=") && !in[close + 1].spaceBefore);
            size_t end = close + 1;
            for (int depth = 0; assigned && end < in.size() && !(depth == 0 && IsPunct(in, end, ";")); ++end) {
                if (IsPunct(in, end, "(") || IsPunct(in, end, "[") || IsPunct(in, end, "{"))
                    ++depth;
                else if (IsPunct(in, end, ")") || IsPunct(in, end, "]") || IsPunct(in, end, "}"))
                    --depth;
            }
            if (!assigned || close >= in.size() || end >= in.size()) {
                out.push_back(in[i]);
                continue;
            }
            // The targets, cut at the commas between the parentheses.
            std::vector<std::vector<Token>> targets(1);
            for (size_t k = i + 2, depth = 0; k + 1 < close; ++k) {
                if (IsPunct(in, k, "(") || IsPunct(in, k, "["))
                    ++depth;
                else if ((IsPunct(in, k, ")") || IsPunct(in, k, "]")) && depth > 0)
                    --depth;
                if (depth == 0 && IsPunct(in, k, ",")) {
                    targets.emplace_back();
                    continue;
                }
                targets.back().push_back(in[k]);
            }
            if (targets.size() > static_cast<size_t>(n)) {
                out.push_back(in[i]);
                continue;
            }
            NeedSplits(scalar, n, static_cast<int>(targets.size()));
            out.push_back(Made(in[i], Token::Ident, "dm_split_" + in[i].text, in[i].spaceBefore));
            out.push_back(Made(in[i], Token::Punct, "("));
            Append(out, in, close + 1, end, false);
            for (const std::vector<Token>& target : targets) {
                out.push_back(Made(in[i], Token::Punct, ","));
                Append(out, target, 0, target.size(), true);
            }
            out.push_back(Made(in[i], Token::Punct, ")"));
            out.push_back(in[end]);
            i = end;
        }
        return out;
    }

    std::set<std::string> m_written;
};

// ---------------------------------------------------------------- parser

class Parser {
public:
    Parser(const std::vector<Token>& tokens, SPEffectDesc& out)
        : m_t(tokens), m_out(out), m_hlsl(out.hlsl, out.hlslLines)
    {
    }

    void Run()
    {
        while (!AtEnd()) {
            if (Accept(";"))
                continue;
            const Token& t = Peek();
            if (t.kind == Token::Ident && Same(t.text, "technique"))
                ReadTechnique();
            else if (t.kind == Token::Ident && (t.text == "struct" || t.text == "typedef" || t.text == "cbuffer")) {
                if (t.text == "struct")
                    RecordStruct();
                CopyDeclaration();
            }
            else
                ReadDeclaration();
        }
        m_hlsl.Finish();
        m_out.hasShaderCode = !m_out.shaders.empty();
    }

private:
    // ------------------------------------------------------------ token cursor

    const Token& Peek(size_t k = 0) const { return m_t[std::min(m_pos + k, m_t.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == Token::End; }
    const Token& Next()
    {
        const Token& t = Peek();
        if (m_pos < m_t.size() - 1)
            ++m_pos;
        return t;
    }
    bool IsPunct(const char* p, size_t k = 0) const { return Peek(k).kind == Token::Punct && Peek(k).text == p; }
    bool IsIdent(const char* word, size_t k = 0) const
    {
        return Peek(k).kind == Token::Ident && Same(Peek(k).text, word);
    }
    bool Accept(const char* p)
    {
        if (!IsPunct(p))
            return false;
        Next();
        return true;
    }
    void Expect(const char* p, const char* where)
    {
        if (!Accept(p))
            Fail(Peek(), std::string("expected '") + p + "' " + where + Found());
    }
    std::string Found() const
    {
        return AtEnd() ? ", found the end of the file" : ", found '" + Peek().text + "'";
    }
    std::string ExpectIdent(const char* what)
    {
        if (Peek().kind != Token::Ident)
            Fail(Peek(), std::string("expected ") + what + Found());
        return Next().text;
    }
    // Two one-character operators written together ("<=", "&&") read as one.
    bool IsOp(const char* op) const
    {
        const size_t n = std::strlen(op);
        for (size_t k = 0; k < n; ++k) {
            const Token& t = Peek(k);
            if (t.kind != Token::Punct || t.text[0] != op[k] || (k > 0 && t.spaceBefore))
                return false;
        }
        if (n == 1) {
            const Token& next = Peek(1);
            if (next.kind == Token::Punct && !next.spaceBefore) {
                const char c = next.text[0], o = op[0];
                if ((o == '<' && (c == '<' || c == '=')) || (o == '>' && (c == '>' || c == '=')) ||
                    (o == '&' && c == '&') || (o == '|' && c == '|') || ((o == '=' || o == '!') && c == '='))
                    return false;
            }
        }
        return true;
    }
    bool AcceptOp(const char* op)
    {
        if (!IsOp(op))
            return false;
        m_pos += std::strlen(op);
        return true;
    }

    // Skips a balanced group opened by the current token ("{", "(" or "["), writing it to the
    // shader code when asked.
    void SkipGroup(bool write = false)
    {
        const Token& first = Peek();
        const std::string open = first.text;
        const std::string close = open == "{" ? "}" : open == "(" ? ")" : "]";
        int depth = 0;
        do {
            if (AtEnd())
                Fail(first, "'" + open + "' is not closed");
            const Token& t = Next();
            if (write)
                m_hlsl.Write(t);
            if (t.kind == Token::Punct && t.text == open)
                ++depth;
            else if (t.kind == Token::Punct && t.text == close)
                --depth;
        } while (depth > 0);
    }
    // Skips to the ';' that ends a statement, over nested groups.
    void SkipStatement(bool write = false)
    {
        const Token& first = Peek();
        while (!IsPunct(";")) {
            if (AtEnd())
                Fail(first, "statement has no ';'");
            if (IsPunct("{") || IsPunct("(") || IsPunct("["))
                SkipGroup(write);
            else if (IsPunct("}"))
                Fail(Peek(), "unexpected '}'");
            else if (write)
                m_hlsl.Write(Next());
            else
                Next();
        }
        const Token& semicolon = Next();
        if (write)
            m_hlsl.Write(semicolon);
    }
    void SkipAnnotations()
    {
        if (!IsPunct("<"))
            return;
        const Token& open = Next();
        while (!IsPunct(">")) {
            if (AtEnd())
                Fail(open, "annotation is not closed");
            if (IsPunct("{"))
                SkipGroup();
            else
                Next();
        }
        Next();
    }

    // ------------------------------------------------------------ expressions

    // Reads a name in an expression: a state's value name, a static constant or a parameter.
    using NameResolver = std::function<ExprPtr(const Token& name)>;

    ExprPtr Expression(const NameResolver& names) { return Conditional(names); }

    ExprPtr Node(SPEffectExpr::Op op, std::vector<ExprPtr> args)
    {
        auto e = std::make_shared<SPEffectExpr>();
        e->op = op;
        e->args = std::move(args);
        if (!HasParameters(*e))
            return MakeConst(EvaluateEffectExpr(*e, {}));
        return e;
    }

    // Nesting is bounded, so no text can run the reader out of stack.
    struct Nest {
        explicit Nest(Parser& p) : m_parser(p)
        {
            if (++m_parser.m_depth > kExpressionDepth)
                Fail(m_parser.Peek(), "the value nests too deeply");
        }
        ~Nest() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    ExprPtr Conditional(const NameResolver& names)
    {
        const Nest nest(*this);
        ExprPtr c = Binary(0, names);
        if (!AcceptOp("?"))
            return c;
        ExprPtr a = Conditional(names);
        if (!AcceptOp(":"))
            Fail(Peek(), "'?' without ':'" + Found());
        ExprPtr b = Conditional(names);
        return Node(SPEffectExpr::Select, {c, a, b});
    }

    ExprPtr Binary(int level, const NameResolver& names)
    {
        using O = SPEffectExpr;
        struct Level {
            const char* op;
            O::Op code;
        };
        static const std::vector<std::vector<Level>> levels = {
            {{"||", O::Or}},
            {{"&&", O::And}},
            {{"|", O::BitOr}},
            {{"^", O::BitXor}},
            {{"&", O::BitAnd}},
            {{"==", O::Equal}, {"!=", O::NotEqual}},
            {{"<=", O::LessEqual}, {">=", O::GreaterEqual}, {"<", O::Less}, {">", O::Greater}},
            {{"<<", O::Shl}, {">>", O::Shr}},
            {{"+", O::Add}, {"-", O::Sub}},
            {{"*", O::Mul}, {"/", O::Div}, {"%", O::Mod}},
        };
        if (level >= static_cast<int>(levels.size()))
            return Unary(names);
        ExprPtr v = Binary(level + 1, names);
        for (bool more = true; more;) {
            more = false;
            for (const Level& l : levels[static_cast<size_t>(level)]) {
                // A '>' may close the "<name>" form around the expression.
                if (m_angleDepth > 0 && l.code == O::Greater)
                    continue;
                if (AcceptOp(l.op)) {
                    v = Node(l.code, {v, Binary(level + 1, names)});
                    more = true;
                    break;
                }
            }
        }
        return v;
    }

    ExprPtr Unary(const NameResolver& names)
    {
        const Nest nest(*this);
        using O = SPEffectExpr;
        if (AcceptOp("-"))
            return Node(O::Neg, {Unary(names)});
        if (AcceptOp("+"))
            return Unary(names);
        if (AcceptOp("!"))
            return Node(O::Not, {Unary(names)});
        if (AcceptOp("~"))
            return Node(O::BitNot, {Unary(names)});
        return Postfix(Primary(names), names);
    }

    ExprPtr Postfix(ExprPtr base, const NameResolver& names)
    {
        while (IsPunct("[") || (IsPunct(".") && Peek(1).kind == Token::Ident)) {
            if (Accept(".")) {
                base = Member(base, Next());
                continue;
            }
            Next();
            // The element's size is the value's, not the index's.
            const int stride = m_lastStride;
            const std::string structure = m_lastStruct;
            ExprPtr index = Expression(names);
            Expect("]", "after an index");
            m_lastStride = stride;
            m_lastStruct = structure;
            auto e = std::make_shared<SPEffectExpr>();
            e->op = SPEffectExpr::Index;
            e->stride = stride;
            e->args = {base, index};
            base = HasParameters(*e) ? ExprPtr(e) : MakeConst(EvaluateEffectExpr(*e, {}));
        }
        return base;
    }

    ExprPtr Primary(const NameResolver& names)
    {
        const Token& t = Peek();
        m_lastStride = 1;
        m_lastStruct.clear();
        if (t.kind == Token::Number) {
            Next();
            return MakeConst({t.number});
        }
        if (IsPunct("(")) {
            Next();
            // A cast such as "(float)x" changes nothing here.
            if (Peek().kind == Token::Ident && IsPunct(")", 1) && IsTypeName(Peek().text)) {
                Next();
                Next();
                return Unary(names);
            }
            const int saved = m_angleDepth;
            m_angleDepth = 0;
            const Token& open = m_t[m_pos - 1];
            ExprPtr e = Expression(names);
            // "(1, 1)" is the comma operator: the last value, as the effect compiler took it.
            if (IsPunct(",")) {
                while (Accept(","))
                    e = Expression(names);
                m_out.warnings.push_back("line " + std::to_string(open.line) +
                                         ": a list in parentheses takes its last value");
            }
            m_angleDepth = saved;
            Expect(")", "to close '('");
            return e;
        }
        if (IsPunct("{")) {
            // An initialiser list: its values one after the other.
            const Token& open = Next();
            std::vector<ExprPtr> parts;
            while (!Accept("}")) {
                if (AtEnd())
                    Fail(open, "'{' is not closed");
                parts.push_back(Expression(names));
                if (!Accept(",") && !IsPunct("}"))
                    Fail(Peek(), "expected ',' or '}' in a list" + Found());
            }
            return Node(SPEffectExpr::Construct, std::move(parts));
        }
        if (t.kind == Token::Ident) {
            // A constructor such as float4(1, 0, 0, 1).
            if (IsTypeName(t.text) && IsPunct("(", 1))
                return Node(SPEffectExpr::Construct, Arguments(names, "constructor"));
            if (IsPunct("(", 1) && IsIntrinsic(t.text))
                return Intrinsic(names);
            Next();
            if (ExprPtr e = names ? names(t) : nullptr)
                return e;
            if (Same(t.text, "true") || Same(t.text, "false"))
                return MakeConst({Same(t.text, "true") ? 1.0 : 0.0});
            if (Same(t.text, "null"))
                return MakeConst({0.0});
            if (auto c = m_consts.find(t.text); c != m_consts.end()) {
                m_lastStride = c->second.stride;
                return MakeConst(c->second.values);
            }
            Fail(t, "unknown name '" + t.text + "'");
        }
        Fail(t, "expected a value" + Found());
    }

    // ".xyz", ".rgba": a swizzle; otherwise a member of the structure the value holds.
    ExprPtr Member(const ExprPtr& base, const Token& name)
    {
        auto e = std::make_shared<SPEffectExpr>();
        e->op = SPEffectExpr::Pick;
        e->args = {base};
        const std::string s = name.text;
        auto structure = m_structs.find(m_lastStruct);
        if (structure != m_structs.end()) {
            const StructMember* m = nullptr;
            for (const StructMember& x : structure->second.members) {
                if (x.name == s)
                    m = &x;
            }
            if (!m)
                Fail(name, "'" + m_lastStruct + "' has no member '" + s + "'");
            for (int k = 0; k < m->size; ++k)
                e->picks.push_back(m->offset + k);
            m_lastStride = m->size;
            m_lastStruct = m->structure;
        } else {
            const std::string xyzw = "xyzw", rgba = "rgba";
            const bool colour = !s.empty() && rgba.find(s[0]) != std::string::npos;
            const std::string& set = colour ? rgba : xyzw;
            if (s.size() > 4)
                Fail(name, "bad swizzle '." + s + "'");
            for (char c : s) {
                const size_t k = set.find(c);
                if (k == std::string::npos)
                    Fail(name, "bad swizzle '." + s + "'");
                e->picks.push_back(static_cast<int>(k));
            }
            m_lastStride = static_cast<int>(s.size());
        }
        return HasParameters(*e) ? ExprPtr(e) : MakeConst(EvaluateEffectExpr(*e, {}));
    }

    static int IntrinsicArity(const std::string& name)
    {
        static const std::map<std::string, int> arity = {
            {"abs", 1}, {"acos", 1}, {"asin", 1}, {"atan", 1}, {"ceil", 1}, {"cos", 1}, {"cosh", 1},
            {"degrees", 1}, {"exp", 1}, {"exp2", 1}, {"floor", 1}, {"frac", 1}, {"length", 1}, {"log", 1},
            {"log10", 1}, {"log2", 1}, {"normalize", 1}, {"radians", 1}, {"round", 1}, {"rsqrt", 1},
            {"saturate", 1}, {"sign", 1}, {"sin", 1}, {"sinh", 1}, {"sqrt", 1}, {"tan", 1}, {"tanh", 1},
            {"trunc", 1}, {"atan2", 2}, {"cross", 2}, {"distance", 2}, {"dot", 2}, {"fmod", 2}, {"max", 2},
            {"min", 2}, {"pow", 2}, {"step", 2}, {"clamp", 3}, {"lerp", 3}, {"smoothstep", 3}};
        auto it = arity.find(name);
        return it == arity.end() ? 0 : it->second;
    }
    static bool IsIntrinsic(const std::string& name) { return IntrinsicArity(name) > 0; }

    // "name(a, b...)": the values between the parentheses.
    std::vector<ExprPtr> Arguments(const NameResolver& names, const std::string& what)
    {
        const Token& name = Next();
        Next();
        std::vector<ExprPtr> args;
        while (!Accept(")")) {
            if (AtEnd())
                Fail(name, what + " '" + name.text + "' is not closed");
            args.push_back(Expression(names));
            if (!Accept(",") && !IsPunct(")"))
                Fail(Peek(), "expected ',' or ')' in a " + what + Found());
        }
        return args;
    }

    // An intrinsic function of values: worked out now when they are constants.
    ExprPtr Intrinsic(const NameResolver& names)
    {
        const Token& name = Peek();
        std::vector<ExprPtr> args = Arguments(names, "call");
        const int arity = IntrinsicArity(name.text);
        if (static_cast<int>(args.size()) != arity)
            Fail(name, "'" + name.text + "' takes " + std::to_string(arity) + " argument" + (arity > 1 ? "s" : ""));
        auto e = std::make_shared<SPEffectExpr>();
        e->op = SPEffectExpr::Call;
        e->name = name.text;
        e->args = std::move(args);
        m_lastStride = 1;
        m_lastStruct.clear();
        return HasParameters(*e) ? ExprPtr(e) : MakeConst(EvaluateEffectExpr(*e, {}));
    }

    static bool IsTypeName(const std::string& word)
    {
        static const char* const scalars[] = {"float", "half", "double", "int", "uint", "dword", "bool"};
        for (const char* s : scalars) {
            if (word.rfind(s, 0) == 0) {
                const std::string dims = word.substr(std::strlen(s));
                if (dims.empty() || (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4') ||
                    (dims.size() == 3 && dims[0] >= '1' && dims[0] <= '4' && dims[1] == 'x' && dims[2] >= '1' &&
                     dims[2] <= '4'))
                    return true;
            }
        }
        return word == "vector" || word == "matrix";
    }

    // A name in a parameter's initial value, an array size or a compile argument: constants only.
    std::vector<double> ConstantValue(const char* what)
    {
        const Token& at = Peek();
        ExprPtr e = Expression([this, what](const Token& t) -> ExprPtr {
            if (Parameter(t.text) && !m_consts.count(t.text))
                Fail(t, std::string(what) + " must be a constant");
            return nullptr;
        });
        if (e->op != SPEffectExpr::Const)
            Fail(at, std::string(what) + " must be a constant");
        return e->value;
    }

    // ------------------------------------------------------------ declarations

    struct Modifiers {
        bool isStatic = false;
        bool shared = false;
        bool isConst = false;
    };

    Modifiers ReadModifiers()
    {
        Modifiers m;
        static const char* const words[] = {"shared", "static", "uniform", "const", "extern", "volatile",
                                            "row_major", "column_major", "inline", "precise"};
        for (bool more = true; more;) {
            more = false;
            for (const char* w : words) {
                if (Peek().kind == Token::Ident && Peek().text == w) {
                    m.shared |= Peek().text == "shared";
                    m.isStatic |= Peek().text == "static";
                    m.isConst |= Peek().text == "const";
                    Next();
                    more = true;
                }
            }
        }
        return m;
    }

    // Reads a type into p; false (and nothing read) for a type this format does not know (a
    // structure, "void").
    bool ReadType(SPEffectParameter& p)
    {
        if (Peek().kind != Token::Ident)
            return false;
        const std::string type = Peek().text;
        const std::string low = Lower(type);
        p.rows = p.columns = 1;
        if (low.rfind("texture", 0) == 0) {
            p.type = EffectType::Texture;
        } else if (low.rfind("sampler", 0) == 0 && low != "sampler_state") {
            p.type = EffectType::Sampler;
        } else if (type == "string") {
            p.type = EffectType::String;
        } else if (low == "vertexshader") {
            p.type = EffectType::VertexShader;
        } else if (low == "pixelshader") {
            p.type = EffectType::PixelShader;
        } else if ((type == "vector" || type == "matrix") && IsPunct("<", 1)) {
            // vector<float, 3>, matrix<float, 4, 3>
            Next();
            Next();
            SPEffectParameter base;
            if (Peek().kind != Token::Ident || Peek().text == "vector" || Peek().text == "matrix" ||
                !ReadType(base) || base.rows != 1 || base.columns != 1)
                Fail(Peek(), "bad element type of '" + type + "'");
            p.type = base.type;
            Expect(",", "in a vector or matrix type");
            const int first = static_cast<int>(ExpectDimension());
            int second = 0;
            if (type == "matrix") {
                Expect(",", "in a matrix type");
                second = static_cast<int>(ExpectDimension());
                p.rows = first;
                p.columns = second;
            } else {
                p.columns = first;
            }
            Expect(">", "to close the type");
            return true;
        } else if (type == "vector") {
            p.type = EffectType::Float;
            p.columns = 4;
        } else if (type == "matrix") {
            p.type = EffectType::Float;
            p.rows = p.columns = 4;
        } else {
            static const char* const scalars[] = {"float", "half", "double", "int", "uint", "dword", "bool"};
            const char* base = nullptr;
            for (const char* s : scalars) {
                if (type.rfind(s, 0) == 0)
                    base = s;
            }
            if (!base || !IsTypeName(type))
                return false;
            const std::string dims = type.substr(std::strlen(base));
            if (dims.size() == 1) {
                p.columns = dims[0] - '0';
            } else if (dims.size() == 3) {
                p.rows = dims[0] - '0';
                p.columns = dims[2] - '0';
            }
            const std::string b = base;
            p.type = b == "bool" ? EffectType::Bool : (b == "int" || b == "uint" || b == "dword") ? EffectType::Int : EffectType::Float;
        }
        Next();
        return true;
    }

    double ExpectDimension()
    {
        const Token& at = Peek();
        if (at.kind != Token::Number || at.number < 1 || at.number > 4 || at.number != std::floor(at.number))
            Fail(at, "a vector or matrix has 1 to 4 rows and columns" + Found());
        Next();
        return at.number;
    }

    // struct, typedef, cbuffer: shader code only.
    void CopyDeclaration()
    {
        const Token& first = Peek();
        while (!IsPunct(";")) {
            if (AtEnd())
                Fail(first, "declaration is not finished");
            if (IsPunct("{") || IsPunct("(") || IsPunct("["))
                SkipGroup(true);
            else
                m_hlsl.Write(Next());
            // A cbuffer ends with its block.
            if (first.text == "cbuffer" && m_pos > 0 && m_t[m_pos - 1].text == "}" && !IsPunct(";"))
                return;
        }
        m_hlsl.Write(Next());
    }

    void ReadDeclaration()
    {
        const size_t start = m_pos;
        const Token& first = Peek();
        const Modifiers mods = ReadModifiers();
        const size_t typeStart = m_pos;
        SPEffectParameter type;
        type.line = first.line;
        bool known = ReadType(type);
        // A parameter of a structure type holds its members' values one after the other.
        std::string structure;
        if (!known && !mods.isStatic && Peek().kind == Token::Ident && m_structs.count(Peek().text) &&
            Peek(1).kind == Token::Ident && !IsPunct("(", 2)) {
            structure = Next().text;
            type.type = EffectType::Float;
            type.columns = m_structs[structure].size;
            known = true;
        }
        const size_t typeEnd = known ? m_pos : m_pos + 1;
        if (!known) {
            if (Peek().kind != Token::Ident)
                Fail(Peek(), "expected a declaration" + Found());
            Next();  // a structure type, "void"...
        }
        if (Peek().kind == Token::Ident && IsPunct("(", 1)) {
            ReadFunction(start);
            return;
        }
        if (mods.isStatic || !known) {
            // Shader code: a constant of the code, or a variable of a structure type.
            if (!known)
                m_out.ignored.push_back("line " + std::to_string(first.line) + ": " + m_t[typeStart].text + " " +
                                        Peek().text);
            ReadStatic(start, type, known);
            return;
        }
        bool more = true;
        while (more) {
            SPEffectParameter p = type;
            p.shared = mods.shared;
            p.line = Peek().line;
            p.name = ExpectIdent("a name");
            std::string samplerRegister;
            ReadDeclaratorTail(p, &samplerRegister);
            for (const SPEffectParameter& other : m_out.parameters) {
                if (other.name == p.name)
                    Fail(m_t[m_pos - 1], "parameter '" + p.name + "' is declared twice");
            }
            // Every parameter gets its values' room: an effect may ask for only so much.
            m_values += static_cast<size_t>(p.Size());
            if (m_values > kValueLimit)
                Fail(m_t[m_pos - 1], "the parameters hold more than " + std::to_string(kValueLimit) + " values");
            if (p.type == EffectType::Sampler && samplerRegister.size() >= 2 && samplerRegister[0] == 's' &&
                samplerRegister.size() <= 3 &&
                std::all_of(samplerRegister.begin() + 1, samplerRegister.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
                p.samplerRegister = std::atoi(samplerRegister.c_str() + 1);
            WriteUniform(p, typeStart, typeEnd);
            if (!structure.empty())
                m_structOf[p.name] = structure;
            m_out.parameters.push_back(std::move(p));
            more = Accept(",");
            if (!more)
                Expect(";", "after a parameter");
        }
    }

    // The rest of one declarator: array size, semantics and registers, annotations, initial value.
    void ReadDeclaratorTail(SPEffectParameter& p, std::string* samplerRegister)
    {
        bool unsized = false;
        if (IsPunct("[")) {
            const Token& open = Next();
            if (IsPunct("]")) {
                unsized = true;
            } else {
                const std::vector<double> n = ConstantValue("an array size");
                if (n.size() != 1 || n[0] < 1 || n[0] > 65536 || n[0] != std::floor(n[0]))
                    Fail(open, "bad size of array '" + p.name + "'");
                p.elements = static_cast<int>(n[0]);
            }
            Expect("]", "after an array size");
            if (IsPunct("["))
                Fail(Peek(), "arrays of arrays are not supported ('" + p.name + "')");
        }
        while (Accept(":")) {
            if (IsIdent("register") || IsIdent("packoffset")) {
                const bool reg = IsIdent("register");
                Next();
                if (!IsPunct("("))
                    Fail(Peek(), "expected '(' after register" + Found());
                // register(s0) or register(ps_2_0, s0): the last name is the register.
                const size_t from = m_pos;
                SkipGroup();
                if (reg && m_pos >= from + 3 && m_t[m_pos - 2].kind == Token::Ident)
                    *samplerRegister = Lower(m_t[m_pos - 2].text);
                continue;
            }
            p.semantic = ExpectIdent("a semantic");
        }
        SkipAnnotations();
        if (Accept("=")) {
            if (p.type == EffectType::Sampler)
                ReadSamplerValue(p);
            else if (p.type == EffectType::VertexShader || p.type == EffectType::PixelShader)
                ReadShaderVariable(p);
            else
                ReadInitialValue(p, unsized);
        }
        if (unsized) {
            const int element = p.rows * p.columns;
            if (p.values.empty() || p.values.size() % static_cast<size_t>(element) != 0)
                Fail(m_t[m_pos - 1], "array '" + p.name + "' has no size and no values to count");
            p.elements = static_cast<int>(p.values.size() / static_cast<size_t>(element));
        }
        if (p.type == EffectType::VertexShader || p.type == EffectType::PixelShader)
            p.shaders.resize(static_cast<size_t>(std::max(p.elements, 1)), -1);
    }

    // The parameter as the shader code sees it: a uniform, or nothing for what only the effect
    // uses (textures, strings, shader variables).
    void WriteUniform(const SPEffectParameter& p, size_t typeStart, size_t typeEnd)
    {
        if (p.type == EffectType::Texture || p.type == EffectType::String || p.type == EffectType::VertexShader ||
            p.type == EffectType::PixelShader)
            return;
        const Token& at = m_t[typeStart];
        for (size_t k = typeStart; k < typeEnd; ++k) {
            Token t = m_t[k];
            t.file = at.file;
            t.line = p.line;
            m_hlsl.Write(t);
        }
        std::string decl = p.name;
        if (p.elements > 0)
            decl += "[" + std::to_string(p.elements) + "]";
        m_hlsl.Write(decl + ";", at.file, p.line);
    }

    void ReadStatic(size_t start, const SPEffectParameter& type, bool known)
    {
        // Written as it stands; the values of simple constants are kept for array sizes and values.
        size_t end = m_pos;
        {
            const size_t save = m_pos;
            SkipStatement();
            end = m_pos;
            m_pos = save;
        }
        if (known) {
            while (true) {
                if (Peek().kind != Token::Ident)
                    break;
                SPEffectParameter c = type;
                c.name = Next().text;
                std::string unused;
                try {
                    ReadDeclaratorTail(c, &unused);
                } catch (const ReadError&) {
                    break;  // not a constant this reader can use: the compiler reads it
                }
                if (!c.values.empty() && static_cast<int>(c.values.size()) == c.Size()) {
                    Const k;
                    k.values.assign(c.values.begin(), c.values.end());
                    k.stride = c.rows * c.columns;
                    m_consts[c.name] = std::move(k);
                }
                if (!Accept(","))
                    break;
            }
        }
        for (m_pos = start; m_pos < end;)
            m_hlsl.Write(Next());
    }

    void ReadFunction(size_t start)
    {
        const std::string name = Peek().text;
        Next();
        // Parameters: those declared "uniform" take the values "compile" gives.
        SPEffectFunction f;
        {
            const Token& open = Next();
            int depth = 1;
            std::vector<const Token*> param;
            auto finish = [&] {
                bool uniform = false;
                const Token* last = nullptr;
                for (const Token* t : param) {
                    if (t->kind == Token::Ident && t->text == "uniform")
                        uniform = true;
                    if (t->kind == Token::Punct && (t->text == ":" || t->text == "=" || t->text == "["))
                        break;
                    if (t->kind == Token::Ident)
                        last = t;
                }
                if (uniform && last)
                    f.uniformParams.push_back(last->text);
                param.clear();
            };
            while (depth > 0) {
                if (AtEnd())
                    Fail(open, "parameters of function '" + name + "' are not closed");
                const Token& t = Next();
                if (t.kind == Token::Punct && (t.text == "(" || t.text == "[" || t.text == "{"))
                    ++depth;
                else if (t.kind == Token::Punct && (t.text == ")" || t.text == "]" || t.text == "}"))
                    --depth;
                if (depth == 1 && t.kind == Token::Punct && t.text == ",")
                    finish();
                else if (depth > 0)
                    param.push_back(&t);
            }
            finish();
        }
        while (!IsPunct("{") && !IsPunct(";")) {
            if (AtEnd())
                Fail(m_t[start], "function '" + name + "' has no body");
            Next();
        }
        if (IsPunct("{"))
            SkipGroup();
        else
            Next();
        const size_t end = m_pos;
        m_out.functions.emplace(name, std::move(f));
        // Functions are shader code; "inline" means nothing to the compiler.
        SPEffectDesc::FunctionCode code;
        code.name = name;
        std::vector<Token> tokens;
        for (m_pos = start; m_pos < end;) {
            const Token& t = Next();
            if (!(t.kind == Token::Ident && t.text == "inline"))
                tokens.push_back(t);
        }
        tokens = m_rewriter.Rewrite(tokens);
        m_hlsl.Break();
        for (const std::string& helper : m_rewriter.helpers)
            m_hlsl.Write(helper, m_t[start].file, m_t[start].line);
        m_rewriter.helpers.clear();
        m_hlsl.Break();
        code.firstLine = m_hlsl.NextLine();
        for (const Token& t : tokens) {
            m_hlsl.Write(t);
            if (t.kind == Token::Ident && t.text != name &&
                std::find(code.names.begin(), code.names.end(), t.text) == code.names.end())
                code.names.push_back(t.text);
        }
        code.lastLine = m_hlsl.LastLine();
        m_hlsl.Break();
        m_out.functionCode.push_back(std::move(code));
    }

    void ReadSamplerValue(SPEffectParameter& p)
    {
        if (!IsIdent("sampler_state"))
            Fail(Peek(), "a sampler takes a sampler_state block" + Found());
        Next();
        const Token& open = Peek();
        Expect("{", "after sampler_state");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(open, "sampler_state of '" + p.name + "' is not closed");
            if (Accept(";"))
                continue;
            ReadAssignment(p.samplerStates, true);
        }
    }

    // unsized: an array whose size the values give.
    void ReadInitialValue(SPEffectParameter& p, bool unsized)
    {
        const Token& at = Peek();
        if (p.type == EffectType::String) {
            if (at.kind != Token::String)
                Fail(at, "string '" + p.name + "' takes a string value" + Found());
            p.text = Next().text;
            return;
        }
        if (p.type == EffectType::Texture) {
            SkipValue();  // a texture's value is set by the program
            return;
        }
        const std::vector<double> v = ConstantValue("a parameter's value");
        p.values.assign(v.begin(), v.end());
        if (unsized)
            return;
        const size_t size = static_cast<size_t>(p.Size());
        // One value stands for every part of a vector or matrix.
        if (p.values.size() == 1 && size > 1 && p.elements == 0)
            p.values.assign(size, p.values[0]);
        if (p.values.size() != size)
            Fail(at, "'" + p.name + "' has " + std::to_string(p.values.size()) + " values for " + std::to_string(size) +
                         " places");
    }

    // Skips a value up to the ',' or ';' that ends it.
    void SkipValue()
    {
        const Token& first = Peek();
        while (!IsPunct(";") && !IsPunct(",")) {
            if (AtEnd())
                Fail(first, "value has no ';'");
            if (IsPunct("{") || IsPunct("("))
                SkipGroup();
            else
                Next();
        }
    }

    // "VertexShader vs = compile vs_2_0 f();" or a list of them for an array.
    void ReadShaderVariable(SPEffectParameter& p)
    {
        const bool pixel = p.type == EffectType::PixelShader;
        if (IsPunct("{")) {
            const Token& open = Next();
            while (!Accept("}")) {
                if (AtEnd())
                    Fail(open, "'{' is not closed");
                p.shaders.push_back(ReadShaderValue(pixel));
                if (!Accept(",") && !IsPunct("}"))
                    Fail(Peek(), "expected ',' or '}' in a list of shaders" + Found());
            }
            if (p.elements > 0 && static_cast<int>(p.shaders.size()) != p.elements)
                Fail(open, "'" + p.name + "' has " + std::to_string(p.shaders.size()) + " shaders for " +
                               std::to_string(p.elements) + " places");
            p.elements = std::max(p.elements, static_cast<int>(p.shaders.size()));
            return;
        }
        p.shaders.push_back(ReadShaderValue(pixel));
    }

    // One shader value: "compile <profile> f(args)", "NULL" or 0, or "asm { }" (refused).
    int ReadShaderValue(bool pixel)
    {
        const Token& at = Peek();
        if (IsIdent("null") || (at.kind == Token::Number && at.number == 0)) {
            Next();
            return -1;
        }
        if (IsIdent("asm")) {
            Fail(at, "assembly shaders (asm { ... }) are not supported; write the shader in HLSL");
        }
        if (!IsIdent("compile"))
            Fail(at, "expected a shader" + Found());
        Next();
        SPEffectShader s;
        s.pixel = pixel;
        s.line = at.line;
        s.file = at.file;
        s.profile = ExpectIdent("a shader profile");
        s.version = ProfileVersion(s.profile);
        const std::string low = Lower(s.profile);
        if (s.version == 0 || low.rfind(pixel ? "ps_" : "vs_", 0) != 0)
            Fail(at, "unknown " + std::string(pixel ? "pixel" : "vertex") + " shader profile '" + s.profile + "'");
        s.entry = ExpectIdent("a function name");
        if (Accept("(")) {
            while (!Accept(")")) {
                if (AtEnd())
                    Fail(at, "arguments of '" + s.entry + "' are not closed");
                s.args.push_back(CompileArgument());
                if (!Accept(",") && !IsPunct(")"))
                    Fail(Peek(), "expected ',' or ')' after an argument" + Found());
            }
        }
        m_out.shaders.push_back(std::move(s));
        return static_cast<int>(m_out.shaders.size()) - 1;
    }

    // ------------------------------------------------------------ techniques

    void ReadTechnique()
    {
        const Token& at = Next();
        SPEffectTechnique t;
        if (Peek().kind == Token::Ident)
            t.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a technique");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(at, "technique '" + t.name + "' is not closed");
            if (Accept(";"))
                continue;
            if (!IsIdent("pass"))
                Fail(Peek(), "expected a pass" + Found());
            t.passes.push_back(ReadPass());
        }
        m_out.techniques.push_back(std::move(t));
    }

    SPEffectPass ReadPass()
    {
        const Token& at = Next();
        SPEffectPass pass;
        if (Peek().kind == Token::Ident)
            pass.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a pass");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(at, "pass '" + pass.name + "' is not closed");
            if (Accept(";"))
                continue;
            ReadAssignment(pass.states, false);
        }
        return pass;
    }

    // "<name>", "(name)" or a plain name followed by ';': a value read from a parameter.
    bool ReadReference(std::string* name)
    {
        if ((IsPunct("<") || IsPunct("(")) && Peek(1).kind == Token::Ident &&
            (IsPunct(IsPunct("<") ? ">" : ")", 2))) {
            Next();
            *name = Next().text;
            Next();
            return true;
        }
        return false;
    }

    const SPEffectParameter* Parameter(const std::string& name) const { return m_out.FindParameter(name); }

    void ReadAssignment(std::vector<SPEffectState>& states, bool inSamplerBlock)
    {
        SPEffectState s;
        const Token& at = Peek();
        s.line = at.line;
        s.file = at.file;
        const std::string name = ExpectIdent("a state name");
        if (Accept("[")) {
            const std::vector<double> index = ConstantValue("a state's index");
            if (index.size() != 1 || index[0] < 0 || index[0] > 255 || index[0] != std::floor(index[0]))
                Fail(at, "bad index of '" + name + "'");
            s.index = static_cast<int>(index[0]);
            Expect("]", "after an index");
        }
        Expect("=", "after a state name");

        const std::string low = Lower(name);
        if (!inSamplerBlock && (low == "vertexshader" || low == "pixelshader")) {
            s.kind = low == "vertexshader" ? EffectStateKind::VertexShader : EffectStateKind::PixelShader;
            ReadShaderState(s);
            Expect(";", "after a shader");
            states.push_back(std::move(s));
            return;
        }
        if (low == "texture" || (!inSamplerBlock && low == "sampler")) {
            s.kind = low == "texture" ? EffectStateKind::Texture : EffectStateKind::SamplerBlock;
            if (s.index >= kGfxMaxSamplers)
                Fail(at, "index " + std::to_string(s.index) + " of '" + name + "' is out of range");
            if (!ReadReference(&s.parameter)) {
                if (IsIdent("null") || (Peek().kind == Token::Number && Peek().number == 0))
                    Next();
                else if (Peek().kind == Token::Ident)
                    s.parameter = Next().text;
                else
                    Fail(at, "'" + name + "' takes a parameter name" + Found());
            }
            if (!s.parameter.empty())
                CheckReference(s, at, low == "texture" ? EffectType::Texture : EffectType::Sampler);
            Expect(";", "after a state");
            states.push_back(std::move(s));
            return;
        }
        const StateName* known = FindState(name);
        if (!known || (inSamplerBlock && known->kind != EffectStateKind::Sampler) ||
            (known->kind == EffectStateKind::Transform && known->id == static_cast<uint32_t>(GfxTransform::World) &&
             s.index != 0)) {
            // Blended world matrices and states this device does not have.
            m_out.ignored.push_back("line " + std::to_string(s.line) + ": " + name);
            SkipStatement();
            return;
        }
        s.kind = known->kind;
        s.state = known->id;
        const int limit = s.kind == EffectStateKind::Stage     ? kGfxMaxStages
                          : s.kind == EffectStateKind::Sampler ? kGfxMaxSamplers
                          : s.kind == EffectStateKind::Light || s.kind == EffectStateKind::LightEnable ? kGfxMaxLights
                          : s.kind == EffectStateKind::Transform ? 8
                                                                 : 1;
        if (s.index >= limit)
            Fail(at, "index " + std::to_string(s.index) + " of '" + name + "' is out of range");
        if (s.kind == EffectStateKind::Transform && s.state == static_cast<uint32_t>(GfxTransform::Texture0))
            s.state += static_cast<uint32_t>(s.index);
        ReadStateValue(s, *known, name);
        Expect(";", "after a state");
        states.push_back(std::move(s));
    }

    void CheckReference(const SPEffectState& s, const Token& at, EffectType type) const
    {
        const SPEffectParameter* p = Parameter(s.parameter);
        if (!p || p->type != type)
            Fail(at, "'" + s.parameter + "' is not a " + (type == EffectType::Texture ? "texture" : "sampler") +
                         " parameter");
    }

    void ReadStateValue(SPEffectState& s, const StateName& state, const std::string& name)
    {
        const Token& at = Peek();
        ExprPtr value;
        const Values values = state.values;
        NameResolver names = [this, values, &name](const Token& t) -> ExprPtr {
            uint32_t v = 0;
            // Inside "<...>" a name is a parameter first.
            if ((m_angleDepth == 0 || !Parameter(t.text)) && FindValue(values, t.text, &v))
                return MakeConst({static_cast<double>(v)});
            if (const SPEffectParameter* p = Parameter(t.text)) {
                auto e = std::make_shared<SPEffectExpr>();
                e->op = SPEffectExpr::Param;
                e->name = t.text;
                m_lastStride = p->rows * p->columns;
                m_lastStruct = StructOf(p->name);
                return e;
            }
            if (!m_consts.count(t.text) && !Same(t.text, "true") && !Same(t.text, "false") && !Same(t.text, "null"))
                Fail(t, "unknown value '" + t.text + "' for '" + name + "'");
            return nullptr;
        };
        // "<value>": a parameter, a static constant, an element, member or swizzle of one.
        if (Accept("<")) {
            ++m_angleDepth;
            value = Expression(names);
            --m_angleDepth;
            Expect(">", "to close '<'");
        } else {
            value = Expression(names);
        }
        if (value->op == SPEffectExpr::Param) {
            s.parameter = value->name;
            return;
        }
        if (value->op != SPEffectExpr::Const) {
            s.expr = value;
            return;
        }
        const std::vector<double>& v = value->value;
        if (v.empty())
            Fail(at, "'" + name + "' has no value");
        switch (values) {
        case Values::Float:
            s.value = GfxFloatBits(static_cast<float>(v[0]));
            // Light and material fields are numbers, not device states.
            if (s.kind == EffectStateKind::Light || s.kind == EffectStateKind::Material)
                s.values.assign(1, static_cast<float>(v[0]));
            break;
        case Values::Color:
            s.value = v.size() >= 3 ? PackColor(v) : ToState(v[0]);
            break;
        case Values::Vector:
        case Values::Matrix:
            s.values.assign(v.begin(), v.end());
            // One value fills the matrix: "TextureTransform[0] = 0" is the zero matrix.
            if (values == Values::Matrix && v.size() == 1)
                s.values.assign(16, static_cast<float>(v[0]));
            if (values == Values::Matrix && s.values.size() != 16)
                Fail(at, "'" + name + "' takes a 4 x 4 matrix");
            break;
        default:
            if (v.size() != 1)
                Fail(at, "'" + name + "' takes one value");
            if (v[0] != std::floor(v[0]) || v[0] < -2147483648.0 || v[0] > 4294967295.0)
                Fail(at, "'" + name + "' takes a whole number");
            s.value = ToState(v[0]);
            break;
        }
    }

    // The value of a VertexShader or PixelShader state.
    void ReadShaderState(SPEffectState& s)
    {
        const bool pixel = s.kind == EffectStateKind::PixelShader;
        const Token& at = Peek();
        if (IsIdent("compile") || IsIdent("asm") || IsIdent("null") || at.kind == Token::Number) {
            s.shader = ReadShaderValue(pixel);
            return;
        }
        // A shader variable: "<vs>", "(vs)", "vs", and an element: "(vs[i])", "vs[1]".
        const char* close = Accept("<") ? ">" : Accept("(") ? ")" : nullptr;
        if (close && std::strcmp(close, ">") == 0)
            ++m_angleDepth;
        const Token& nameToken = Peek();
        const std::string variable = ExpectIdent("a shader");
        const SPEffectParameter* p = Parameter(variable);
        const EffectType want = pixel ? EffectType::PixelShader : EffectType::VertexShader;
        if (!p || p->type != want)
            Fail(nameToken, "'" + variable + "' is not a " + (pixel ? "pixel" : "vertex") + " shader variable");
        ExprPtr index = MakeConst({0.0});
        if (Accept("[")) {
            index = Expression([this](const Token& t) -> ExprPtr {
                if (Parameter(t.text)) {
                    auto e = std::make_shared<SPEffectExpr>();
                    e->op = SPEffectExpr::Param;
                    e->name = t.text;
                    return e;
                }
                return nullptr;
            });
            Expect("]", "after an index");
        }
        if (close) {
            if (std::strcmp(close, ">") == 0)
                --m_angleDepth;
            Expect(close, "to close the shader");
        }
        if (index->op == SPEffectExpr::Const) {
            const double n = index->value.empty() ? 0.0 : index->value[0];
            if (n < 0 || n >= static_cast<double>(p->shaders.size()) || n != std::floor(n))
                Fail(at, "element " + std::to_string(static_cast<long long>(n)) + " of '" + variable + "' is out of range");
            s.shader = p->shaders[static_cast<size_t>(n)];
            return;
        }
        s.parameter = variable;
        s.expr = index;
    }

    struct Const {
        std::vector<double> values;
        int stride = 1;
    };
    struct StructMember {
        std::string name;
        int offset = 0, size = 0;  // in values
        std::string structure;     // a member that is itself a structure: its type
    };
    struct StructInfo {
        std::vector<StructMember> members;
        int size = 0;
    };

    std::string StructOf(const std::string& parameter) const
    {
        auto it = m_structOf.find(parameter);
        return it == m_structOf.end() ? std::string() : it->second;
    }

    // A compiled shader's argument: a constant, or a parameter's initial value.
    std::vector<double> CompileArgument()
    {
        const Token& at = Peek();
        ExprPtr e = Expression([this](const Token& t) -> ExprPtr {
            const SPEffectParameter* p = Parameter(t.text);
            if (!p || m_consts.count(t.text))
                return nullptr;
            if (p->type != EffectType::Float && p->type != EffectType::Int && p->type != EffectType::Bool)
                Fail(t, "an argument of a compiled shader must be a constant");
            std::vector<double> v(p->values.begin(), p->values.end());
            v.resize(static_cast<size_t>(p->Size()), 0.0);
            m_lastStride = p->rows * p->columns;
            m_lastStruct = StructOf(p->name);
            return MakeConst(std::move(v));
        });
        if (e->op != SPEffectExpr::Const)
            Fail(at, "an argument of a compiled shader must be a constant");
        return e->value;
    }

    // "struct Name { members };": its layout, for parameters of the type. A structure with a
    // member this reader does not know stays shader code only.
    void RecordStruct()
    {
        const size_t save = m_pos;
        try {
            Next();  // struct
            const std::string name = ExpectIdent("a structure name");
            Expect("{", "to open a structure");
            StructInfo info;
            while (!Accept("}")) {
                ReadModifiers();
                while (IsIdent("linear") || IsIdent("centroid") || IsIdent("nointerpolation") || IsIdent("noperspective"))
                    Next();
                SPEffectParameter type;
                std::string inner;
                if (Peek().kind == Token::Ident && m_structs.count(Peek().text)) {
                    inner = Next().text;
                    type.columns = m_structs[inner].size;
                } else if (!ReadType(type) || type.type == EffectType::Texture || type.type == EffectType::Sampler ||
                           type.type == EffectType::String || type.type == EffectType::VertexShader ||
                           type.type == EffectType::PixelShader) {
                    throw ReadError{};
                }
                do {
                    SPEffectParameter m = type;
                    m.name = ExpectIdent("a member name");
                    std::string unused;
                    ReadDeclaratorTail(m, &unused);
                    info.members.push_back({m.name, info.size, m.Size(), inner});
                    info.size += m.Size();
                } while (Accept(","));
                Expect(";", "after a member");
            }
            if (info.size > 0)
                m_structs[name] = std::move(info);
        } catch (const ReadError&) {
        }
        m_pos = save;
    }

    const std::vector<Token>& m_t;
    size_t m_pos = 0;
    SPEffectDesc& m_out;
    HlslWriter m_hlsl;
    std::map<std::string, Const> m_consts;
    ShaderRewriter m_rewriter;
    std::map<std::string, StructInfo> m_structs;
    std::map<std::string, std::string> m_structOf;  // structure parameters' types
    std::string m_lastStruct;  // the structure type of the value just read, if it is one
    int m_angleDepth = 0;
    int m_lastStride = 1;
    int m_depth = 0;
    size_t m_values = 0;
    static constexpr int kExpressionDepth = 200;
    static constexpr size_t kValueLimit = 1u << 20;
};

} // namespace

std::vector<double> EvaluateEffectExpr(const SPEffectExpr& e, const EffectValueLookup& lookup)
{
    using O = SPEffectExpr;
    switch (e.op) {
    case O::Const:
        return e.value;
    case O::Param: {
        const std::vector<float>* v = lookup ? lookup(e.name) : nullptr;
        if (!v || v->empty())
            return {0.0};
        return std::vector<double>(v->begin(), v->end());
    }
    case O::Index: {
        const std::vector<double> base = EvaluateEffectExpr(*e.args[0], lookup);
        const std::vector<double> at = EvaluateEffectExpr(*e.args[1], lookup);
        const int64_t i = at.empty() ? 0 : ToInt(at[0]);
        const size_t stride = static_cast<size_t>(std::max(e.stride, 1));
        if (i < 0 || static_cast<uint64_t>(i) >= base.size() / stride)
            return std::vector<double>(stride, 0.0);
        return std::vector<double>(base.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) * stride),
                                   base.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(i) + 1) * stride));
    }
    case O::Construct: {
        std::vector<double> out;
        for (const auto& a : e.args) {
            const std::vector<double> v = EvaluateEffectExpr(*a, lookup);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    case O::Neg:
    case O::Not:
    case O::BitNot: {
        std::vector<double> v = EvaluateEffectExpr(*e.args[0], lookup);
        for (double& x : v)
            x = e.op == O::Neg ? -x : e.op == O::Not ? (x == 0.0 ? 1.0 : 0.0) : static_cast<double>(~ToInt(x));
        return v;
    }
    case O::Pick: {
        const std::vector<double> base = EvaluateEffectExpr(*e.args[0], lookup);
        std::vector<double> out;
        for (int k : e.picks)
            out.push_back(k >= 0 && static_cast<size_t>(k) < base.size() ? base[static_cast<size_t>(k)] : 0.0);
        return out;
    }
    case O::Call: {
        std::vector<std::vector<double>> args;
        for (const auto& a : e.args)
            args.push_back(EvaluateEffectExpr(*a, lookup));
        args.resize(std::max<size_t>(args.size(), 3), {0.0});
        return CallIntrinsic(e.name, args);
    }
    case O::Select: {
        const std::vector<double> c = EvaluateEffectExpr(*e.args[0], lookup);
        return EvaluateEffectExpr(*e.args[!c.empty() && c[0] != 0.0 ? 1 : 2], lookup);
    }
    default: {
        const std::vector<double> a = EvaluateEffectExpr(*e.args[0], lookup);
        const std::vector<double> b = EvaluateEffectExpr(*e.args[1], lookup);
        const size_t n = std::max(a.size(), b.size());
        std::vector<double> out(n, 0.0);
        for (size_t k = 0; k < n; ++k) {
            const double x = a.empty() ? 0.0 : a[a.size() == 1 ? 0 : std::min(k, a.size() - 1)];
            const double y = b.empty() ? 0.0 : b[b.size() == 1 ? 0 : std::min(k, b.size() - 1)];
            out[k] = Apply(e.op, x, y);
        }
        return out;
    }
    }
}

const SPEffectParameter* SPEffectDesc::FindParameter(const std::string& name) const
{
    const int i = FindParameterIndex(name);
    return i < 0 ? nullptr : &parameters[static_cast<size_t>(i)];
}

int SPEffectDesc::FindParameterIndex(const std::string& name) const
{
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::string SPEffectDesc::HlslLocation(int hlslLine) const
{
    if (hlslLine < 1 || static_cast<size_t>(hlslLine) > hlslLines.size())
        return "line ?";
    const Origin& o = hlslLines[static_cast<size_t>(hlslLine - 1)];
    return Location(o.file, o.line);
}

std::vector<std::string> SPEffectDesc::Reached(const std::string& entry) const
{
    std::vector<std::string> reached = {entry};
    for (size_t i = 0; i < reached.size(); ++i) {
        for (const FunctionCode& f : functionCode) {
            if (f.name != reached[i])
                continue;
            for (const std::string& n : f.names) {
                const bool isFunction = std::any_of(functionCode.begin(), functionCode.end(),
                                                    [&](const FunctionCode& g) { return g.name == n; });
                if (isFunction && std::find(reached.begin(), reached.end(), n) == reached.end())
                    reached.push_back(n);
            }
        }
    }
    return reached;
}

std::string SPEffectDesc::ShaderCode(const std::string& entry, std::vector<Origin>* lines) const
{
    const std::vector<std::string> reached = Reached(entry);
    std::vector<bool> left(hlslLines.size() + 2, false);
    for (const FunctionCode& f : functionCode) {
        if (std::find(reached.begin(), reached.end(), f.name) != reached.end())
            continue;
        for (int l = std::max(f.firstLine, 1); l <= f.lastLine && static_cast<size_t>(l) < left.size(); ++l)
            left[static_cast<size_t>(l)] = true;
    }
    std::string code;
    lines->clear();
    size_t at = 0;
    for (size_t line = 1; at < hlsl.size(); ++line) {
        size_t end = hlsl.find('\n', at);
        end = end == std::string::npos ? hlsl.size() : end + 1;
        if (line >= left.size() || !left[line]) {
            code.append(hlsl, at, end - at);
            lines->push_back(line <= hlslLines.size() ? hlslLines[line - 1] : Origin{0, 0});
        }
        at = end;
    }
    return code;
}

std::string SPEffectDesc::Location(uint16_t file, int line) const
{
    const std::string where = "line " + std::to_string(line);
    return file == 0 || file >= files.size() ? where : files[file] + " " + where;
}

bool ReadEffect(const char* data, size_t size, SPEffectDesc* out, std::string* error,
                const EffectIncludeReader& include)
{
    *out = SPEffectDesc{};
    SPEffectSource source;
    if (!PreprocessEffect(data, size, include, &source, error))
        return false;
    out->files = source.files;
    try {
        for (const Token& t : source.tokens) {
            if (t.kind == Token::Other)
                Fail(t, t.text == "\"" ? "string is not closed" : "unexpected character '" + t.text + "'");
            // Only a directive may hold '#': one a macro made would start a directive when the
            // shader compiler reads the code again.
            if (t.kind == Token::Punct && t.text == "#")
                Fail(t, "'#' outside a directive");
        }
        Parser parser(source.tokens, *out);
        parser.Run();
    } catch (const ReadError& e) {
        if (error)
            *error = EffectLocation(source, e.file, e.line) + ": " + e.what;
        *out = SPEffectDesc{};
        return false;
    }
    return true;
}

bool CPEffectPool::Add(const SPEffectDesc& desc, std::string* error)
{
    // Check every shared parameter first, so a refused effect leaves the pool as it was.
    for (const SPEffectParameter& p : desc.parameters) {
        if (!p.shared)
            continue;
        auto it = m_shared.find(p.name);
        if (it != m_shared.end() && (it->second.type != p.type || it->second.rows != p.rows ||
                                     it->second.columns != p.columns || it->second.elements != p.elements)) {
            if (error)
                *error = "line " + std::to_string(p.line) + ": shared parameter '" + p.name +
                         "' differs from the one already in the pool";
            return false;
        }
    }
    for (const SPEffectParameter& p : desc.parameters) {
        if (!p.shared || m_shared.count(p.name))
            continue;
        Entry e{p.type, p.rows, p.columns, p.elements, p.values};
        e.values.resize(static_cast<size_t>(p.Size()), 0.0f);
        m_shared.emplace(p.name, std::move(e));
    }
    return true;
}

std::vector<float>* CPEffectPool::Find(const std::string& name)
{
    auto it = m_shared.find(name);
    return it == m_shared.end() ? nullptr : &it->second.values;
}
