/*
 * Turns a fixed-function render state into GLSL 3.30 programs, and wraps translated shader code so
 * it runs on OpenGL. MakeShaderKey packs the state into a byte key that is hashed and compared as
 * raw memory, so one key can stand for one cached program pair. GenerateVertexShader writes the
 * vertex program; GenerateFragmentShader then reads its outputs, as listed by FixedVertexOutputs,
 * through Connect. FinishVertexShader and FinishPixelShader add a main that calls dm_main and then
 * applies the same pixel-centre, depth, alpha-test and fog handling as the generated path. The
 * helpers in the anonymous namespace only append text to strings and share no state.
 */
#include "Platform/GfxOpenGLShader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

namespace Platform {

size_t GfxShaderKeyHash::operator()(const GfxShaderKey& k) const
{
    // FNV-1a over the key's bytes; the key is a plain struct of bytes with no padding.
    const auto* p = reinterpret_cast<const uint8_t*>(&k);
    uint64_t h = 1469598103934665603ull;
    // Every byte counts, so equal keys must also match in bytes never assigned; MakeShaderKey
    // zeroes the whole key first for this reason.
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
    // Fields for features that are off, and stages after a disabled one, stay zero, so two states
    // that differ only in ignored settings give identical bytes, hash and compare.
    std::memset(&k, 0, sizeof k);
    k.screen = s.layout == GfxVertexLayout::Screen ? 1 : 0;
    if (!k.screen && s.Render(R::Lighting)) {
        k.lighting = 1;
        k.lights = static_cast<uint8_t>(lightCount);
        k.normalize = s.Render(R::NormalizeNormals) ? 1 : 0;
        // Without vertex colours every source is the material.
        const bool colours = s.Render(R::ColorVertex) != 0;
        // With vertex colours on, the low two bits of the render state pick the source; Source
        // later maps kSourceColor1 and kSourceColor2 to vertex attributes and anything else to the
        // material uniform.
        auto source = [&](R r) { return colours ? static_cast<uint8_t>(s.Render(r) & 3) : uint8_t(kSourceMaterial); };
        k.diffuseSource = source(R::DiffuseMaterialSource);
        k.specularSource = source(R::SpecularMaterialSource);
        k.ambientSource = source(R::AmbientMaterialSource);
        k.emissiveSource = source(R::EmissiveMaterialSource);
        k.localViewer = s.Render(R::LocalViewer) ? 1 : 0;
    }
    k.specular = s.Render(R::SpecularEnable) ? 1 : 0;
    if (!k.screen && s.Render(R::FogEnable)) {
        // The table fog mode wins over the vertex fog mode unless it is kFogNone; any mode above
        // kFogLinear becomes 0, which means no fog.
        const uint32_t mode = s.Render(R::FogTableMode) != kFogNone ? s.Render(R::FogTableMode) : s.Render(R::FogVertexMode);
        k.fog = static_cast<uint8_t>(mode <= kFogLinear ? mode : 0);
    }
    k.pixelFog = k.fog != 0 ? 1 : 0;
    // A zero alphaFunc means no test, so an Always comparison is left at zero and costs nothing in
    // the pixel program.
    if (s.Render(R::AlphaTestEnable) && s.Render(R::AlphaFunc) != kCompareAlways)
        k.alphaFunc = static_cast<uint8_t>(s.Render(R::AlphaFunc) & 0xF);
    k.pointSprite = s.Render(R::PointSpriteEnable) ? 1 : 0;
    k.pointScale = !k.screen && s.Render(R::PointScaleEnable) ? 1 : 0;
    // Two sets are emitted, matching the two texture stages the pixel program runs.
    k.texCoords = 2;
    for (int i = 0; i < kGfxMaxStages; ++i) {
        GfxShaderKey::TexCoord& t = k.texCoord[i];
        const uint32_t index = s.Stage(i, GfxStageState::TexCoordIndex);
        // The low 16 bits pick the source set, capped at the last stage; bits 16 to 23 pick
        // generation, capped at 4. For example 0x00030001 gives source 1 and generate 3, which
        // TexCoordOutputs turns into a reflection vector.
        t.source = static_cast<uint8_t>(std::min<uint32_t>(index & 0xFFFF, kGfxMaxStages - 1));
        t.generate = static_cast<uint8_t>(std::min<uint32_t>((index >> 16) & 0xFF, 4));
        const uint32_t flags = s.Stage(i, GfxStageState::TextureTransformFlags);
        t.count = static_cast<uint8_t>(std::min<uint32_t>(flags & 0xFF, 4));
        // A projected divide needs at least two parts, so a count of 0 or 1 never projects.
        t.projected = (flags & kTransformProjected) && t.count > 1 ? 1 : 0;
    }
    for (int i = 0; i < 2; ++i) {
        GfxShaderKey::Stage& st = k.stage[i];
        st.colorOp = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorOp));
        // An op of 0 counts as disabled too; stopping here leaves stage 1 all zero when stage 0 is
        // off.
        if (st.colorOp == kOpDisable || st.colorOp == 0) {
            st.colorOp = kOpDisable;
            break;  // later stages are not run
        }
        st.colorArg1 = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorArg1));
        st.colorArg2 = static_cast<uint8_t>(s.Stage(i, GfxStageState::ColorArg2));
        st.alphaOp = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaOp));
        st.alphaArg1 = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaArg1));
        st.alphaArg2 = static_cast<uint8_t>(s.Stage(i, GfxStageState::AlphaArg2));
        // Stores the part count, which GenerateFragmentShader uses to pick the divisor: a count of
        // 4 divides xyz by the fourth part.
        st.projected = k.texCoord[i].projected ? k.texCoord[i].count : 0;
        // 0 means nothing bound, 1 a 2D texture, 2 a cube texture.
        st.texture = bound[i] ? (cube[i] ? 2 : 1) : 0;
    }
    return k;
}

namespace {

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats with printf rules and appends the result to out in place.
void Append(std::string& out, const char* format, ...)
{
    // Measured first: a line may carry a long semantic or name, and a cut line breaks the program.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // Measuring uses up args, so the copy made above is what the real write reads; a zero or
    // negative length appends nothing.
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (length > 0) {
        const size_t at = out.size();
        // One extra byte is reserved for the terminator vsnprintf writes, then cut off by the
        // second resize.
        out.resize(at + static_cast<size_t>(length) + 1);
        vsnprintf(out.data() + at, static_cast<size_t>(length) + 1, format, again);
        out.resize(at + static_cast<size_t>(length));
    }
    va_end(again);
}

std::string VecType(int n)
{
    // One part or fewer is a float and more than four is capped, so VecType(3) is "vec3" and
    // VecType(7) is "vec4".
    return n <= 1 ? "float" : "vec" + std::to_string(std::min(n, 4));
}

std::string Arg(uint8_t arg, int stage)
{
    // The low four bits pick the source and unknown sources read zero; the flags are applied
    // alpha-replicate first, so both flags on stage 0's texture give "(vec4(1.0) - vec4(tex0.a))".
    std::string v;
    switch (arg & 0xF) {
    case kArgDiffuse: v = "f_COLOR0"; break;
    case kArgCurrent: v = "cur"; break;
    case kArgTexture: v = "tex" + std::to_string(stage); break;
    case kArgFactor: v = "u_factor"; break;
    case kArgSpecular: v = "f_COLOR1"; break;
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
    // The swizzle goes on each argument, so ".rgb" makes every operation work on three parts.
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
    // The blend ops weight arg1 by the alpha, so an alpha of 1 gives arg1 and 0 gives arg2.
    case kOpBlendDiffuseAlpha: return "mix(" + B + ", " + A + ", f_COLOR0.a)";
    case kOpBlendTextureAlpha: return "mix(" + B + ", " + A + ", " + t + ".a)";
    case kOpBlendFactorAlpha: return "mix(" + B + ", " + A + ", u_factor.a)";
    case kOpBlendTextureAlphaPremultiplied: return A + " + " + B + " * (1.0 - " + t + ".a)";
    case kOpBlendCurrentAlpha: return "mix(" + B + ", " + A + ", cur.a)";
    // An unknown op acts as select of arg1.
    default: return A;
    }
}

const char* Compare(uint8_t func)
{
    // a is the tested alpha and r the reference, both names the caller declares; equality allows
    // half of an 8-bit step either way, and Always or any unknown value passes.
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

// One value a pixel program reads: the semantic it comes from, its part count, and the macro name
// the program uses for it.
struct Wanted {
    std::string semantic;
    int components;
    std::string name;
};

// A value of `have` parts made into `want` parts: the first ones, or filled up as texture
// coordinates are (missing parts 0, the fourth 1); one value fills all.
std::string Fit(const std::string& value, int have, int want)
{
    // Shrinking keeps the first parts, e.g. four parts wanted as two give "(v).xy"; growing two to
    // four gives "vec4(v, 0.0, 1.0)" and one to three gives "vec3(v)".
    static const char* const swizzles[] = {"", ".x", ".xy", ".xyz"};
    if (have == want)
        return value;
    if (want < have)
        return "(" + value + ")" + swizzles[std::clamp(want, 1, 3)];
    if (have == 1)
        return VecType(want) + "(" + value + ")";
    std::string fill;
    for (int i = have; i < want; ++i)
        fill += i == 3 ? ", 1.0" : ", 0.0";
    return VecType(want) + "(" + value + fill + ")";
}

// Declares what a pixel stage reads from the vertex stage: one "in" per semantic the vertex
// stage writes, and each wanted name as a macro over it. A value the vertex stage does not
// write reads 0, a fog factor 1.
std::string Connect(const std::vector<GfxVarying>& provided, const std::vector<Wanted>& wanted, bool pointSprite)
{
    std::string s;
    // Several wanted names may share one semantic; the set makes sure its "in" is declared only
    // once.
    std::set<std::string> declared;
    for (const Wanted& w : wanted) {
        std::string value;
        int have = 4;
        // Subtracting 0.5 moves GL's half-pixel centres to whole numbers, and when u_target.z is
        // positive y is measured from the height in u_target.w.
        if (w.semantic == "VPOS") {
            // The pixel's position as the engine's device gives it: whole numbers, y down.
            value = "vec4(gl_FragCoord.x - 0.5, (u_target.z > 0.0 ? u_target.w - gl_FragCoord.y : gl_FragCoord.y) - 0.5, "
                    "0.0, 0.0)";
        } else if (w.semantic == "VFACE") {
            value = "(gl_FrontFacing ? 1.0 : -1.0)";
            have = 1;
        } else if (pointSprite && w.semantic.rfind("TEXCOORD", 0) == 0) {
            value = "vec4(gl_PointCoord, 0.0, 1.0)";
        } else {
            const GfxVarying* from = nullptr;
            // If the list names a semantic twice, the last entry wins.
            for (const GfxVarying& p : provided) {
                if (p.semantic == w.semantic)
                    from = &p;
            }
            if (!from) {
                value = w.semantic == "FOG" ? "1.0" : VecType(w.components) + "(0.0)";
                have = w.components;
            } else {
                if (declared.insert(from->semantic).second)
                    Append(s, "in %s v_%s;\n", VecType(from->components).c_str(), from->semantic.c_str());
                value = "v_" + from->semantic;
                have = from->components;
                // Colours reach a pixel within [0, 1].
                if (w.semantic.rfind("COLOR", 0) == 0)
                    value = "clamp(" + value + ", 0.0, 1.0)";
            }
        }
        Append(s, "#define %s (%s)\n", w.name.c_str(), Fit(value, have, w.components).c_str());
    }
    return s;
}

void TexCoordOutputs(std::string& s, const GfxShaderKey& k)
{
    // Only generate modes 1, 3 and 4 read the eye-space normal, so en is emitted just when one of
    // them is used and the key is not pre-transformed.
    bool needNormal = false;
    for (int i = 0; i < k.texCoords; ++i)
        needNormal |= k.texCoord[i].generate == 1 || k.texCoord[i].generate >= 3;
    if (needNormal && !k.screen)
        s += "  vec3 en = normalize(mat3(u_worldView) * a_normal);\n";
    for (int i = 0; i < k.texCoords; ++i) {
        const GfxShaderKey::TexCoord& t = k.texCoord[i];
        std::string value;
        // Pre-transformed vertices have no normal or eye position, so they always read a_uv
        // directly and ignore generation; source 0 reads a_uv, 1 reads a_uv2, any other reads
        // zero.
        if (k.screen || t.generate == 0) {
            const char* set = k.screen || t.source == 0 ? "a_uv" : t.source == 1 ? "a_uv2" : "vec2(0.0)";
            // Two coordinates go through a texture matrix as (u, v, 1, 0); without one a pixel
            // shader reads (u, v, 0, 1).
            value = std::string("vec4(") + set + (t.count > 0 ? ", 1.0, 0.0)" : ", 0.0, 1.0)");
        } else if (t.generate == 1) {
            // Relies on eye being declared earlier in main, so GenerateVertexShader must call this
            // after writing eye.
            value = "vec4(en, 1.0)";
        } else if (t.generate == 2) {
            value = "vec4(eye.xyz, 1.0)";
        } else {
            // Modes 3 and 4 write the output inside their own block and leave value empty, so the
            // plain assignment below is skipped for them.
            s += k.localViewer ? "  { vec3 r = reflect(normalize(eye.xyz), en);\n" : "  { vec3 r = reflect(vec3(0.0, 0.0, 1.0), en);\n";
            if (t.generate == 3) {
                Append(s, "    v_TEXCOORD%d = vec4(r, 1.0); }\n", i);
            } else {
                // The sphere map's coordinates from the reflection.
                Append(s, "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (1.0 - r.z) * (1.0 - r.z));\n"
                          "    v_TEXCOORD%d = vec4(r.x / max(m, 1e-6) + 0.5, -r.y / max(m, 1e-6) + 0.5, 0.0, 1.0); }\n", i);
            }
        }
        if (!value.empty())
            Append(s, "  v_TEXCOORD%d = %s;\n", i, value.c_str());
        // The texture matrix is applied after every kind of coordinate, generated or not.
        if (t.count > 0)
            Append(s, "  v_TEXCOORD%d = u_texMatrix[%d] * v_TEXCOORD%d;\n", i, i, i);
    }
}

} // namespace

std::vector<GfxVarying> FixedVertexOutputs(const GfxShaderKey& key)
{
    // Must name the same outputs GenerateVertexShader declares, since Connect only declares inputs
    // that appear in this list.
    std::vector<GfxVarying> out = {{"COLOR0", 4}, {"COLOR1", 4}, {"FOG", 1}};
    for (int i = 0; i < key.texCoords; ++i)
        out.push_back({"TEXCOORD" + std::to_string(i), 4});
    return out;
}

std::string GenerateVertexShader(const GfxShaderKey& k, bool remapDepth)
{
    std::string s = "#version 330 core\n";
    // Attribute locations are fixed, so the vertex data layout must bind position at 0, diffuse at
    // 2 and the first coordinates at 4 in both forms.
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
    s += "uniform vec4 u_target;\n"  // x, y: 2 / size; z: y sign of the target; w: height
         "uniform vec4 u_point;\n"   // size, smallest, largest; scale a, b, c in u_pointScale
         "out vec4 v_COLOR0;\nout vec4 v_COLOR1;\nout float v_FOG;\n";
    for (int i = 0; i < k.texCoords; ++i)
        Append(s, "out vec4 v_TEXCOORD%d;\n", i);
    bool anyMatrix = false;
    for (int i = 0; i < k.texCoords; ++i)
        anyMatrix |= k.texCoord[i].count > 0;
    // The matrix array is declared only when some set uses it, so an unused uniform array is never
    // compiled in.
    if (anyMatrix)
        Append(s, "uniform mat4 u_texMatrix[%d];\n", kGfxMaxStages);
    if (k.pointScale)
        s += "uniform vec4 u_pointScale;\n";
    if (k.lighting) {
        s += "uniform vec4 u_matDiffuse, u_matAmbient, u_matSpecular, u_matEmissive;\n"
             "uniform float u_power;\nuniform vec4 u_ambient;\n";
        // Light arrays are sized by the light count in the key, so each count builds its own
        // program; with no lights only the global ambient term remains.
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
    // With a 640-wide target u_target.x is 2/640, and pixel x 0 maps to -1 + 1/640, the centre of
    // the first pixel; multiplying by w cancels GL's later divide while keeping perspective.
    if (k.screen) {
        // Pre-transformed pixels: the engine puts pixel centres at integers, GL at halves.
        s += "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
             "  vec2 ndc = vec2((a_position.x + 0.5) * u_target.x - 1.0, 1.0 - (a_position.y + 0.5) * u_target.y);\n"
             "  gl_Position = vec4(ndc * w, a_position.z * w, w);\n"
             "  v_COLOR0 = a_diffuse;\n  v_COLOR1 = vec4(0.0);\n  v_FOG = 1.0;\n";
        TexCoordOutputs(s, k);
        s += "  gl_PointSize = clamp(u_point.x, u_point.y, u_point.z);\n";
    } else {
        s += "  vec4 eye = u_worldView * vec4(a_position, 1.0);\n"
             "  gl_Position = u_projection * eye;\n";
        TexCoordOutputs(s, k);
        if (k.lighting) {
            // Each colour input comes either from a vertex attribute or from its material uniform,
            // as chosen in MakeShaderKey.
            Append(s, "  vec4 cd = %s;\n  vec4 ca = %s;\n  vec4 cs = %s;\n  vec4 ce = %s;\n",
                   Source(k.diffuseSource, "u_matDiffuse"), Source(k.ambientSource, "u_matAmbient"),
                   Source(k.specularSource, "u_matSpecular"), Source(k.emissiveSource, "u_matEmissive"));
            s += "  vec3 n = mat3(u_worldView) * a_normal;\n";
            if (k.normalize)
                s += "  n = normalize(n);\n";
            s += "  vec3 dsum = vec3(0.0);\n  vec3 asum = vec3(0.0);\n  vec3 ssum = vec3(0.0);\n";
            if (k.lights > 0) {
                Append(s, "  for (int i = 0; i < %d; ++i) {\n", k.lights);
                // A position w above 0.5 marks a point light, attenuated by 1 / (x + y d + z d²)
                // and cut to zero beyond the range in w; otherwise the light shines along its
                // direction, negated to point at the light.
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
                    // Without a local viewer the view direction is taken as fixed along negative z
                    // instead of the real direction to each vertex.
                    s += k.localViewer ? "    vec3 h = normalize(normalize(-eye.xyz) + l);\n"
                                       : "    vec3 h = normalize(vec3(0.0, 0.0, -1.0) + l);\n";
                    s += "    if (ndl > 0.0 && u_power > 0.0)\n"
                         "      ssum += att * pow(max(dot(n, h), 0.0), u_power) * u_lightSpecular[i].rgb;\n";
                }
                s += "  }\n";
            }
            // Emissive plus ambient times global and per-light ambient plus diffuse times the
            // diffuse sum; alpha comes only from the diffuse source.
            s += "  v_COLOR0 = vec4(clamp(ce.rgb + ca.rgb * (u_ambient.rgb + asum) + cd.rgb * dsum, 0.0, 1.0), cd.a);\n"
                 "  v_COLOR1 = vec4(clamp(cs.rgb * ssum, 0.0, 1.0), 0.0);\n";
        } else {
            s += "  v_COLOR0 = a_diffuse;\n  v_COLOR1 = a_specular;\n";
        }
        // With start 10 and end 110, a depth of 60 gives (110 - 60) / 100 = 0.5 of the object
        // colour; the exponential forms use the density in u_fog.z.
        if (k.fog == kFogLinear)
            s += "  v_FOG = clamp((u_fog.y - abs(eye.z)) / max(u_fog.y - u_fog.x, 1e-6), 0.0, 1.0);\n";
        else if (k.fog == kFogExp)
            s += "  v_FOG = clamp(exp(-abs(eye.z) * u_fog.z), 0.0, 1.0);\n";
        else if (k.fog == kFogExp2)
            s += "  v_FOG = clamp(exp(-pow(abs(eye.z) * u_fog.z, 2.0)), 0.0, 1.0);\n";
        else
            s += "  v_FOG = 1.0;\n";
        // The point size falls with eye distance through the three factors in u_pointScale and is
        // then clamped to the smallest and largest sizes in u_point.y and u_point.z.
        if (k.pointScale)
            s += "  float pd = length(eye.xyz);\n"
                 "  float ps = u_pointScale.w * u_point.x * sqrt(1.0 / max(u_pointScale.x + u_pointScale.y * pd + u_pointScale.z * pd * pd, 1e-6));\n"
                 "  gl_PointSize = clamp(ps, u_point.y, u_point.z);\n";
        else
            s += "  gl_PointSize = clamp(u_point.x, u_point.y, u_point.z);\n";
    }
    if (!k.screen) {
        // Pixel centres sit on whole coordinates on the engine's device, on halves in GL, as for
        // pre-transformed pixels and shader programs.
        s += "  gl_Position.x += u_target.x * 0.5 * gl_Position.w;\n"
             "  gl_Position.y -= u_target.y * 0.5 * gl_Position.w;\n";
    }
    // Applied after the half-pixel shift so the flip covers the shifted position as well.
    s += "  gl_Position.y *= u_target.z;\n";
    // Maps depth from 0..w to -w..w: 0 becomes -w and w stays w.
    if (remapDepth)
        s += "  gl_Position.z = 2.0 * gl_Position.z - gl_Position.w;\n";
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const GfxShaderKey& k, const std::vector<GfxVarying>& inputs)
{
    std::string s = "#version 330 core\n";
    // Every name the stage code uses is defined as a macro here, so a missing vertex output still
    // compiles and reads 0, or 1 for fog.
    s += Connect(inputs,
                 {{"COLOR0", 4, "f_COLOR0"}, {"COLOR1", 4, "f_COLOR1"}, {"TEXCOORD0", 4, "f_TEXCOORD0"},
                  {"TEXCOORD1", 4, "f_TEXCOORD1"}, {"FOG", 1, "f_FOG"}},
                 k.pointSprite != 0);
    s += "uniform vec4 u_factor;\nuniform vec4 u_fogColor;\nuniform float u_alphaRef;\nuniform vec4 u_target;\n"
         "out vec4 o_color;\n";
    for (int i = 0; i < 2; ++i) {
        if (k.stage[i].texture == 1)
            Append(s, "uniform sampler2D u_texture%d;\n", i);
        else if (k.stage[i].texture == 2)
            Append(s, "uniform samplerCube u_texture%d;\n", i);
    }
    // cur starts as the diffuse colour, so the first stage's "current" argument reads it.
    s += "void main() {\n  vec4 cur = f_COLOR0;\n";
    for (int i = 0; i < 2; ++i) {
        const GfxShaderKey::Stage& st = k.stage[i];
        if (st.colorOp == kOpDisable)
            break;
        Append(s, "  vec4 tc%d = f_TEXCOORD%d;\n", i, i);
        if (st.projected > 1)
            Append(s, "  tc%d.xyz /= tc%d[%d];\n", i, i, st.projected - 1);
        // Cube maps look up three-part coordinates when they are generated or have three or more
        // parts; otherwise the two-part coordinate is spread from [0, 1] to [-1, 1] on the +z
        // face.
        const bool generated = k.texCoord[i].generate != 0 || k.texCoord[i].count >= 3;
        if (st.texture == 1)
            Append(s, "  vec4 tex%d = texture(u_texture%d, tc%d.xy);\n", i, i, i);
        else if (st.texture == 2 && generated)
            Append(s, "  vec4 tex%d = texture(u_texture%d, tc%d.xyz);\n", i, i, i);
        else if (st.texture == 2)
            Append(s, "  vec4 tex%d = texture(u_texture%d, vec3(tc%d.xy * 2.0 - 1.0, 1.0));\n", i, i, i);
        else
            Append(s, "  vec4 tex%d = vec4(1.0);\n", i);  // no texture bound: the argument reads white
        const std::string rgb = Op(st.colorOp, Arg(st.colorArg1, i), Arg(st.colorArg2, i), ".rgb", i);
        // Each stage result is clamped to [0, 1] before the next stage reads it.
        Append(s, "  vec3 rgb%d = clamp(%s, 0.0, 1.0);\n", i, rgb.c_str());
        if (st.alphaOp != kOpDisable && st.alphaOp != 0) {
            const std::string a = Op(st.alphaOp, Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), ".a", i);
            Append(s, "  float a%d = clamp(%s, 0.0, 1.0);\n", i, a.c_str());
        } else {
            // A disabled alpha op carries the previous alpha through unchanged.
            Append(s, "  float a%d = cur.a;\n", i);
        }
        Append(s, "  cur = vec4(rgb%d, a%d);\n", i, i);
    }
    // Specular is added after all stages and before the alpha test, so it never changes the tested
    // alpha.
    if (k.specular)
        s += "  cur.rgb = clamp(cur.rgb + f_COLOR1.rgb, 0.0, 1.0);\n";
    if (k.alphaFunc)
        Append(s, "  { float a = cur.a; float r = u_alphaRef; if (!(%s)) discard; }\n", Compare(k.alphaFunc));
    // f_FOG is 1 where there is no fog, leaving the colour as it is.
    if (k.pixelFog)
        s += "  cur.rgb = mix(u_fogColor.rgb, cur.rgb, f_FOG);\n";
    s += "  o_color = cur;\n}\n";
    return s;
}

std::string FinishVertexShader(const GfxShaderCode& code, bool remapDepth)
{
    // Takes the parts of the last POSITION output, or 4 if none is listed.
    int positionParts = 4;
    for (const GfxShaderVarying& v : code.outputs) {
        if (v.semantic == "POSITION")
            positionParts = v.components;
    }
    std::string s = code.glsl;
    s += "\nuniform vec4 u_target;\nuniform vec4 u_point;\nvoid main() {\n  dm_main();\n";
    // Fewer parts are filled like a point: three get w = 1, two get z = 0 and w = 1.
    if (code.position == "gl_Position" || positionParts == 4)
        Append(s, "  vec4 p = %s;\n", code.position.c_str());
    else
        Append(s, "  vec4 p = vec4(%s, %s);\n", code.position.c_str(), positionParts == 3 ? "1.0" : "0.0, 1.0");
    // Pixel centres sit on whole coordinates on the engine's device, on halves in GL.
    s += "  p.x += u_target.x * 0.5 * p.w;\n  p.y -= u_target.y * 0.5 * p.w;\n  p.y *= u_target.z;\n";
    if (remapDepth)
        s += "  p.z = 2.0 * p.z - p.w;\n";
    s += "  gl_Position = p;\n";
    if (!code.pointSize.empty())
        Append(s, "  gl_PointSize = clamp(float(%s), u_point.y, u_point.z);\n", code.pointSize.c_str());
    else
        s += "  gl_PointSize = clamp(u_point.x, u_point.y, u_point.z);\n";
    s += "}\n";
    return s;
}

std::string FinishPixelShader(const GfxShaderCode& code, const GfxShaderKey& key, const std::vector<GfxVarying>& inputs)
{
    // Each input becomes a macro named dm_in_ plus its semantic, defined by Connect in place of
    // the code's own declaration.
    std::vector<Wanted> wanted;
    for (const GfxShaderVarying& v : code.inputs)
        wanted.push_back({v.semantic, v.components, "dm_in_" + v.semantic});
    bool colour = false;
    for (const GfxShaderVarying& v : code.outputs)
        colour |= v.semantic == "COLOR0";
    // Fog is added only when the program writes COLOR0, fog is on in the key, and code.model is
    // below 3.
    const bool fog = colour && key.pixelFog && code.model < 3;
    if (fog)
        wanted.push_back({"FOG", 1, "dm_fogIn"});
    const std::string connection = "uniform vec4 u_target;\n" + Connect(inputs, wanted, key.pointSprite != 0);
    std::string s = code.glsl;
    // The connection stands where the first input was declared (or after the version line).
    size_t at = std::string::npos;
    // Each input's declaration line is removed, and the connection goes in at the earliest place
    // one was found, so the macros precede any use.
    for (const GfxShaderVarying& v : code.inputs) {
        const size_t found = s.find(v.declaration + "\n");
        if (found != std::string::npos)
            s.erase(found, v.declaration.size() + 1);
        at = std::min(at, found);
    }
    if (at == std::string::npos)
        at = s.find('\n') + 1;
    s.insert(at, connection);
    s += "\nuniform float u_alphaRef;\nuniform vec4 u_fogColor;\nvoid main() {\n  dm_main();\n";
    // Alpha test and fog run on the colour dm_main wrote, in the same order as
    // GenerateFragmentShader: test first, then fog.
    if (colour && key.alphaFunc)
        Append(s, "  { float a = dm_out_COLOR0.a; float r = u_alphaRef; if (!(%s)) discard; }\n", Compare(key.alphaFunc));
    if (fog)
        s += "  dm_out_COLOR0.rgb = mix(u_fogColor.rgb, dm_out_COLOR0.rgb, dm_fogIn);\n";
    s += "}\n";
    return s;
}

} // namespace Platform
