#include "Platform/GfxOpenGLShader.h"

#include <cstdio>
#include <cstring>

namespace Platform {

size_t GfxShaderKeyHash::operator()(const GfxShaderKey& k) const
{
    // FNV-1a over the key's bytes; the key is a plain struct with no padding holes left unset.
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof k; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
}

bool operator==(const GfxShaderKey& a, const GfxShaderKey& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

GfxShaderKey MakeShaderKey(const GfxStateBlock& s, const bool bound[2], const bool cube[2], int lightCount)
{
    using R = GfxRenderState;
    GfxShaderKey k;
    std::memset(&k, 0, sizeof k);
    k.screen = s.layout == GfxVertexLayout::Screen ? 1 : 0;
    if (!k.screen && s.Render(R::Lighting)) {
        k.lighting = 1;
        k.lights = static_cast<uint8_t>(lightCount);
        k.normalize = s.Render(R::NormalizeNormals) ? 1 : 0;
        k.diffuseSource = static_cast<uint8_t>(s.Render(R::DiffuseMaterialSource) & 3);
        k.specularSource = static_cast<uint8_t>(s.Render(R::SpecularMaterialSource) & 3);
        k.ambientSource = static_cast<uint8_t>(s.Render(R::AmbientMaterialSource) & 3);
        k.emissiveSource = static_cast<uint8_t>(s.Render(R::EmissiveMaterialSource) & 3);
    }
    k.specular = s.Render(R::SpecularEnable) ? 1 : 0;
    if (!k.screen && s.Render(R::FogEnable)) {
        const uint32_t mode = s.Render(R::FogTableMode) != kFogNone ? s.Render(R::FogTableMode) : s.Render(R::FogVertexMode);
        k.fog = static_cast<uint8_t>(mode <= kFogLinear ? mode : 0);
    }
    if (s.Render(R::AlphaTestEnable) && s.Render(R::AlphaFunc) != kCompareAlways)
        k.alphaFunc = static_cast<uint8_t>(s.Render(R::AlphaFunc) & 0xF);
    for (int i = 0; i < 2; ++i) {
        GfxShaderKey::Stage& st = k.stage[i];
        st.colorOp = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorOp));
        if (st.colorOp == kOpDisable || st.colorOp == 0) {
            st.colorOp = kOpDisable;
            break;  // later stages are not run
        }
        st.colorArg1 = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorArg1));
        st.colorArg2 = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorArg2));
        st.alphaOp = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaOp));
        st.alphaArg1 = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaArg1));
        st.alphaArg2 = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaArg2));
        st.texCoord = static_cast<uint8_t>(s.Stage(i, GfxStageState::TexCoordIndex) & 1);
        st.texture = bound[i] ? (cube[i] ? 2 : 1) : 0;
    }
    return k;
}

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

std::string Arg(uint8_t arg, int stage)
{
    std::string v;
    switch (arg & 0xF) {
    case kArgDiffuse: v = "v_diffuse"; break;
    case kArgCurrent: v = "cur"; break;
    case kArgTexture: v = "tex" + std::to_string(stage); break;
    case kArgFactor: v = "u_factor"; break;
    case kArgSpecular: v = "v_specular"; break;
    default: v = "vec4(0.0)"; break;
    }
    if (arg & kArgAlphaReplicate)
        v = "vec4(" + v + ".a)";
    if (arg & kArgComplement)
        v = "(vec4(1.0) - " + v + ")";
    return v;
}

// The expression of one texture operation on arguments a and b, reading channel swizzle sw.
std::string Op(uint8_t op, const std::string& a, const std::string& b, const std::string& sw, int stage)
{
    const std::string A = a + sw, B = b + sw;
    const std::string t = "tex" + std::to_string(stage);
    switch (op) {
    case kOpSelectArg1: return A;
    case kOpSelectArg2: return B;
    case kOpModulate: return A + " * " + B;
    case kOpModulate2x: return A + " * " + B + " * 2.0";
    case kOpModulate4x: return A + " * " + B + " * 4.0";
    case kOpAdd: return A + " + " + B;
    case kOpAddSigned: return A + " + " + B + " - 0.5";
    case kOpAddSigned2x: return "(" + A + " + " + B + " - 0.5) * 2.0";
    case kOpSubtract: return A + " - " + B;
    case kOpAddSmooth: return A + " + " + B + " - " + A + " * " + B;
    case kOpBlendDiffuseAlpha: return "mix(" + B + ", " + A + ", v_diffuse.a)";
    case kOpBlendTextureAlpha: return "mix(" + B + ", " + A + ", " + t + ".a)";
    case kOpBlendFactorAlpha: return "mix(" + B + ", " + A + ", u_factor.a)";
    case kOpBlendTextureAlphaPremultiplied: return A + " + " + B + " * (1.0 - " + t + ".a)";
    case kOpBlendCurrentAlpha: return "mix(" + B + ", " + A + ", cur.a)";
    default: return A;
    }
}

const char* Compare(uint8_t func)
{
    switch (func) {
    case kCompareNever: return "false";
    case kCompareLess: return "a < r";
    case kCompareEqual: return "abs(a - r) < 0.5 / 255.0";
    case kCompareLessEqual: return "a <= r";
    case kCompareGreater: return "a > r";
    case kCompareNotEqual: return "abs(a - r) >= 0.5 / 255.0";
    case kCompareGreaterEqual: return "a >= r";
    default: return "true";
    }
}

const char* Source(uint8_t source, const char* material)
{
    if (source == kSourceColor1)
        return "a_diffuse";
    if (source == kSourceColor2)
        return "a_specular";
    return material;
}

} // namespace

std::string GenerateVertexShader(const GfxShaderKey& k, bool remapDepth)
{
    std::string s = "#version 330 core\n";
    if (k.screen) {
        s += "layout(location = 0) in vec4 a_position;\n"
             "layout(location = 2) in vec4 a_diffuse;\n"
             "layout(location = 4) in vec2 a_uv;\n";
    } else {
        s += "layout(location = 0) in vec3 a_position;\n"
             "layout(location = 1) in vec3 a_normal;\n"
             "layout(location = 2) in vec4 a_diffuse;\n"
             "layout(location = 3) in vec4 a_specular;\n"
             "layout(location = 4) in vec2 a_uv;\n"
             "layout(location = 5) in vec2 a_uv2;\n"
             "uniform mat4 u_worldView;\nuniform mat4 u_projection;\n";
    }
    s += "uniform vec4 u_target;\n"  // x, y: 2 / size; z: y sign of the target
         "out vec4 v_diffuse;\nout vec4 v_specular;\nout vec2 v_uv0;\nout vec2 v_uv1;\nout float v_fog;\n";
    if (k.lighting) {
        s += "uniform vec4 u_matDiffuse, u_matAmbient, u_matSpecular, u_matEmissive;\n"
             "uniform float u_power;\nuniform vec4 u_ambient;\n";
        if (k.lights > 0) {
            Append(s,
                   "uniform vec4 u_lightPosition[%d];\nuniform vec4 u_lightDirection[%d];\n"
                   "uniform vec4 u_lightDiffuse[%d];\nuniform vec4 u_lightSpecular[%d];\n"
                   "uniform vec4 u_lightAmbient[%d];\nuniform vec4 u_lightAttenuation[%d];\n",
                   k.lights, k.lights, k.lights, k.lights, k.lights, k.lights);
        }
    }
    if (k.fog)
        s += "uniform vec4 u_fog;\n";  // start, end, density
    s += "void main() {\n";
    if (k.screen) {
        // Pre-transformed pixels: the engine puts pixel centres at integers, GL at halves.
        s += "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "  vec2 ndc = vec2((a_position.x + 0.5) * u_target.x - 1.0, 1.0 - (a_position.y + 0.5) * u_target.y);\n"
             "  gl_Position = vec4(ndc * w, a_position.z * w, w);\n"
             "  v_diffuse = a_diffuse;\n  v_specular = vec4(0.0);\n  v_uv0 = a_uv;\n  v_uv1 = a_uv;\n  v_fog = 1.0;\n";
    } else {
        s += "  vec4 eye = u_worldView * vec4(a_position, 1.0);\n"
             "  gl_Position = u_projection * eye;\n"
             "  v_uv0 = a_uv;\n  v_uv1 = a_uv2;\n";
        if (k.lighting) {
            Append(s, "  vec4 cd = %s;\n  vec4 ca = %s;\n  vec4 cs = %s;\n  vec4 ce = %s;\n",
                   Source(k.diffuseSource, "u_matDiffuse"), Source(k.ambientSource, "u_matAmbient"),
                   Source(k.specularSource, "u_matSpecular"), Source(k.emissiveSource, "u_matEmissive"));
            s += "  vec3 n = mat3(u_worldView) * a_normal;\n";
            if (k.normalize)
                s += "  n = normalize(n);\n";
            s += "  vec3 dsum = vec3(0.0);\n  vec3 asum = vec3(0.0);\n  vec3 ssum = vec3(0.0);\n";
            if (k.lights > 0) {
                Append(s, "  for (int i = 0; i < %d; ++i) {\n", k.lights);
                s += "    vec3 l;\n    float att = 1.0;\n"
                     "    if (u_lightPosition[i].w > 0.5) {\n"  // point light
                     "      vec3 d = u_lightPosition[i].xyz - eye.xyz;\n"
                     "      float dist = length(d);\n"
                     "      l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, -1.0);\n"
                     "      vec4 a = u_lightAttenuation[i];\n"
                     "      float den = a.x + a.y * dist + a.z * dist * dist;\n"
                     "      att = dist > a.w ? 0.0 : (den > 0.0 ? 1.0 / den : 1.0);\n"
                     "    } else {\n"
                     "      l = -normalize(u_lightDirection[i].xyz);\n"
                     "    }\n"
                     "    float ndl = max(dot(n, l), 0.0);\n"
                     "    dsum += att * ndl * u_lightDiffuse[i].rgb;\n"
                     "    asum += att * u_lightAmbient[i].rgb;\n";
                if (k.specular) {
                    s += "    vec3 h = normalize(normalize(-eye.xyz) + l);\n"
                         "    if (ndl > 0.0 && u_power > 0.0)\n"
                         "      ssum += att * pow(max(dot(n, h), 0.0), u_power) * u_lightSpecular[i].rgb;\n";
                }
                s += "  }\n";
            }
            s += "  v_diffuse = vec4(clamp(ce.rgb + ca.rgb * (u_ambient.rgb + asum) + cd.rgb * dsum, 0.0, 1.0), cd.a);\n"
                 "  v_specular = vec4(clamp(cs.rgb * ssum, 0.0, 1.0), 0.0);\n";
        } else {
            s += "  v_diffuse = a_diffuse;\n  v_specular = a_specular;\n";
        }
        if (k.fog == kFogLinear)
            s += "  v_fog = clamp((u_fog.y - abs(eye.z)) / max(u_fog.y - u_fog.x, 1e-6), 0.0, 1.0);\n";
        else if (k.fog == kFogExp)
            s += "  v_fog = clamp(exp(-abs(eye.z) * u_fog.z), 0.0, 1.0);\n";
        else if (k.fog == kFogExp2)
            s += "  v_fog = clamp(exp(-pow(abs(eye.z) * u_fog.z, 2.0)), 0.0, 1.0);\n";
        else
            s += "  v_fog = 1.0;\n";
    }
    s += "  gl_Position.y *= u_target.z;\n";
    if (remapDepth)
        s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const GfxShaderKey& k)
{
    std::string s = "#version 330 core\n"
                    "in vec4 v_diffuse;\nin vec4 v_specular;\nin vec2 v_uv0;\nin vec2 v_uv1;\nin float v_fog;\n"
                    "uniform vec4 u_factor;\nuniform vec4 u_fogColor;\nuniform float u_alphaRef;\n"
                    "out vec4 o_color;\n";
    for (int i = 0; i < 2; ++i) {
        if (k.stage[i].texture == 1)
            Append(s, "uniform sampler2D u_texture%d;\n", i);
        else if (k.stage[i].texture == 2)
            Append(s, "uniform samplerCube u_texture%d;\n", i);
    }
    s += "void main() {\n  vec4 cur = v_diffuse;\n";
    for (int i = 0; i < 2; ++i) {
        const GfxShaderKey::Stage& st = k.stage[i];
        if (st.colorOp == kOpDisable)
            break;
        const char* uv = st.texCoord ? "v_uv1" : "v_uv0";
        if (st.texture == 1)
            Append(s, "  vec4 tex%d = texture(u_texture%d, %s);\n", i, i, uv);
        else if (st.texture == 2)
            Append(s, "  vec4 tex%d = texture(u_texture%d, vec3(%s * 2.0 - 1.0, 1.0));\n", i, i, uv);
        else
            Append(s, "  vec4 tex%d = vec4(1.0);\n", i);  // no texture bound: the argument reads white
        const std::string rgb = Op(st.colorOp, Arg(st.colorArg1, i), Arg(st.colorArg2, i), ".rgb", i);
        Append(s, "  vec3 rgb%d = clamp(%s, 0.0, 1.0);\n", i, rgb.c_str());
        if (st.alphaOp != kOpDisable && st.alphaOp != 0) {
            const std::string a = Op(st.alphaOp, Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), ".a", i);
            Append(s, "  float a%d = clamp(%s, 0.0, 1.0);\n", i, a.c_str());
        } else {
            Append(s, "  float a%d = cur.a;\n", i);
        }
        Append(s, "  cur = vec4(rgb%d, a%d);\n", i, i);
    }
    if (k.specular)
        s += "  cur.rgb = clamp(cur.rgb + v_specular.rgb, 0.0, 1.0);\n";
    if (k.alphaFunc) {
        Append(s, "  { float a = cur.a; float r = u_alphaRef; if (!(%s)) discard; }\n", Compare(k.alphaFunc));
    }
    if (k.fog)
        s += "  cur.rgb = mix(u_fogColor.rgb, cur.rgb, v_fog);\n";
    s += "  o_color = cur;\n}\n";
    return s;
}

} // namespace Platform
