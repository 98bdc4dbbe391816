#include "Platform/GfxOpenGL.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "Platform/GfxOpenGLShader.h"
#include "Platform/Image.h"
#include "Platform/Results.h"

namespace Platform {

namespace {

uint64_t g_glCalls = 0;
// Textures are made and changed on a unit no draw uses, so the draw units' bindings stay known.
constexpr GLenum kScratchUnit = GL_TEXTURE0 + 15;
constexpr int kUnits = kGfxMaxSamplers;  // texture units draws read
// Every GL entry point goes through this, so the benchmark can count them.
#define GL(call) (++g_glCalls, call)

class GlDevice;

// Lets a resource reach its device while both live; after the device has gone, releasing a
// resource touches no GL at all (its context went with the device).
struct Link {
    std::shared_ptr<GlDevice*> owner;
    GlDevice* Device() const { return *owner; }
};

struct FormatInfo {
    GLenum internal = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
};

bool GetFormatInfo(GfxFormat f, FormatInfo* out)
{
    FormatInfo i;
    switch (f) {
    case GfxFormat::A8R8G8B8: i = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; break;
    case GfxFormat::X8R8G8B8: i = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; i.swizzle[3] = GL_ONE; break;
    case GfxFormat::R5G6B5: i = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; break;
    case GfxFormat::A1R5G5B5: i = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; break;
    case GfxFormat::X1R5G5B5: i = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV}; i.swizzle[3] = GL_ONE; break;
    case GfxFormat::A4R4G4B4: i = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV}; break;
    case GfxFormat::L8:
        i = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        i.swizzle[1] = i.swizzle[2] = GL_RED;
        i.swizzle[3] = GL_ONE;
        break;
    case GfxFormat::A8:
        i = {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        i.swizzle[0] = i.swizzle[1] = i.swizzle[2] = GL_ZERO;
        i.swizzle[3] = GL_RED;
        break;
    case GfxFormat::A8L8:
        i = {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        i.swizzle[1] = i.swizzle[2] = GL_RED;
        i.swizzle[3] = GL_GREEN;
        break;
    case GfxFormat::R32F:
        i = {GL_R32F, GL_RED, GL_FLOAT};
        i.swizzle[1] = i.swizzle[2] = i.swizzle[3] = GL_ONE;
        break;
    case GfxFormat::Dxt1: i = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0}; i.compressed = true; break;
    case GfxFormat::Dxt3: i = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0}; i.compressed = true; break;
    case GfxFormat::Dxt5: i = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0}; i.compressed = true; break;
    default: return false;
    }
    *out = i;
    return true;
}

GLenum CompareFunc(uint32_t v)
{
    static const GLenum table[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < 9 ? table[v] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v)
{
    switch (v) {
    case kBlendZero: return GL_ZERO;
    case kBlendOne: return GL_ONE;
    case kBlendSrcColor: return GL_SRC_COLOR;
    case kBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kBlendSrcAlpha: return GL_SRC_ALPHA;
    case kBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kBlendDestAlpha: return GL_DST_ALPHA;
    case kBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kBlendDestColor: return GL_DST_COLOR;
    case kBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case kBlendSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
    }
}

GLenum BlendEquation(uint32_t v)
{
    switch (v) {
    case kBlendOpSubtract: return GL_FUNC_SUBTRACT;
    case kBlendOpRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case kBlendOpMin: return GL_MIN;
    case kBlendOpMax: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

GLenum AddressMode(uint32_t v)
{
    switch (v) {
    case kAddressMirror: return GL_MIRRORED_REPEAT;
    case kAddressClamp: return GL_CLAMP_TO_EDGE;
    case kAddressBorder: return GL_CLAMP_TO_BORDER;
    case kAddressMirrorOnce: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

GLenum PrimitiveMode(GfxPrimitive p)
{
    switch (p) {
    case GfxPrimitive::PointList: return GL_POINTS;
    case GfxPrimitive::LineList: return GL_LINES;
    case GfxPrimitive::LineStrip: return GL_LINE_STRIP;
    case GfxPrimitive::TriangleList: return GL_TRIANGLES;
    case GfxPrimitive::TriangleStrip: return GL_TRIANGLE_STRIP;
    case GfxPrimitive::TriangleFan: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

void ColorToVec4(uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

// A GL buffer written in place: a lock hands out a pointer into the buffer's own storage, so the
// data goes to the GPU without a second copy.
// - Dynamic buffers, where the driver has buffer storage, are mapped once for good (persistent,
//   coherent). A discarding lock moves on to a storage no draw still reads: the one in use when no
//   draw has read it since, else one whose fence has passed (checked without waiting), else a new
//   one. A few storages per buffer cover the frames a driver keeps in flight, so the CPU never
//   waits for the GPU; past that many it waits for the oldest, and says so in the statistics.
// - Without buffer storage a discarding lock orphans the storage and maps the fresh one.
// - Other locks map the locked range and unmap it at the unlock; the driver itself waits for
//   draws still reading that range, as the device the game was written for does for such a lock.
// Mappings allow reading, so code that adjusts what it has just written stays defined.
// What the device fences at the end of a frame: the buffers whose storage a draw read in it.
class GlFrameFenced {
public:
    virtual void FenceDrawn() = 0;

protected:
    ~GlFrameFenced() = default;
};

template <class Base>
class GlBuffer final : public Base, public GlFrameFenced {
public:
    GlBuffer(Link link, uint32_t bytes, uint32_t usage, bool persistent);
    ~GlBuffer() override;

    uint32_t GetSize() const override { return m_size; }
    uint32_t GetUsage() const override { return m_usage; }
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
    int32_t Unlock() override;
    // A dynamic buffer's first storage is made at its first use (see Ensure); until then it counts
    // as valid.
    bool IsValid() const { return m_deferred || (!m_storages.empty() && m_storages[0].name != 0); }
    // Makes the storage a deferred buffer has not made yet; false when that failed.
    bool Ensure();
    GLuint Name() const { return m_storages[m_current].name; }
    // A draw read the storage in use: it is not written again before a fence behind that draw passed.
    void MarkDrawn();
    // The frame's end: a fence behind its draws, so that by the next discarding lock (a frame or a
    // ring's turn later) the storage is usually known to be free, rather than fenced only then.
    void FenceDrawn() override;

private:
    static constexpr size_t kMaxStorages = 4;
    struct Storage {
        GLuint name = 0;
        uint8_t* mapped = nullptr;  // persistent mapping, or null
        GLsync fence = nullptr;     // behind the last draw that read it
        uint64_t fencedAt = 0;      // when that fence was set, to find the oldest
        bool drawn = false;         // read by a draw since its last fence
    };
    bool MakeStorage(Storage* storage);
    void Fence(Storage& storage);
    bool Passed(Storage& storage, bool wait);
    size_t FreeStorage();

    Link m_link;
    uint32_t m_size;
    uint32_t m_usage;
    bool m_persistent;  // dynamic and mapped for good
    std::vector<Storage> m_storages;
    size_t m_current = 0;
    uint64_t m_fences = 0;
    bool m_locked = false;
    bool m_mapped = false;  // a range is mapped until the unlock
    bool m_deferred = false;  // no storage made yet
};

using GlVertexBuffer = GlBuffer<GfxVertexBuffer>;
using GlIndexBuffer = GlBuffer<GfxIndexBuffer>;

class GlTexture;

class GlSurface final : public GfxSurface {
public:
    GlSurface(GlTexture* texture, int level, int face, int w, int h, GfxFormat f)
        : m_texture(texture), m_level(level), m_face(face), m_width(w), m_height(h), m_format(f) {}
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    GfxFormat GetFormat() const override { return m_format; }
    // The framebuffer that draws into this surface; 0 is the window's.
    GLuint Framebuffer();
    void Release();
    bool IsBackBuffer() const { return m_texture == nullptr && !m_depth; }
    void SetSize(int w, int h, GfxFormat f)
    {
        m_width = w;
        m_height = h;
        m_format = f;
    }
    void MarkDepth() { m_depth = true; }

private:
    GlTexture* m_texture;
    int m_level, m_face;
    int m_width, m_height;
    GfxFormat m_format;
    GLuint m_fbo = 0;
    GLuint m_depthBuffer = 0;
    bool m_depth = false;
};

class GlTexture final : public GfxTexture {
public:
    GlTexture(Link link, bool cube, int w, int h, int levels, uint32_t usage, GfxFormat format)
        : m_link(std::move(link)), m_cube(cube), m_width(w), m_height(h), m_levels(levels), m_usage(usage),
          m_format(format)
    {
        GL(glGenTextures(1, &m_name));
        if (usage & kUsageRenderTarget) {
            for (int face = 0; face < (cube ? 6 : 1); ++face) {
                for (int level = 0; level < levels; ++level)
                    m_surfaces.push_back(std::make_unique<GlSurface>(this, level, face, GetWidth(level),
                                                                     GetHeight(level), format));
            }
        }
    }
    ~GlTexture() override;

    bool IsCube() const override { return m_cube; }
    int GetWidth(int level) const override { return std::max(1, m_width >> std::clamp(level, 0, 30)); }
    int GetHeight(int level) const override { return std::max(1, m_height >> std::clamp(level, 0, 30)); }
    int GetLevelCount() const override { return m_levels; }
    GfxFormat GetFormat() const override { return m_format; }
    uint32_t GetUsage() const override { return m_usage; }
    int32_t SetLod(int level) override
    {
        m_lod = std::clamp(level, 0, m_levels - 1);
        if (m_link.Device()) {
            GL(glActiveTexture(kScratchUnit));
            GL(glBindTexture(Target(), m_name));
            GL(glTexParameteri(Target(), GL_TEXTURE_BASE_LEVEL, m_lod));
        }
        return kResultOk;
    }
    int GetLod() const override { return m_lod; }
    GfxSurface* GetSurface(int level, int face) override
    {
        const int faces = m_cube ? 6 : 1;
        if (m_surfaces.empty() || level < 0 || level >= m_levels || face < 0 || face >= faces)
            return nullptr;
        return m_surfaces[static_cast<size_t>(face * m_levels + level)].get();
    }
    GLenum Target() const { return m_cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    GLuint Name() const { return m_name; }
    bool HasDevice() const { return m_link.Device() != nullptr; }

private:
    Link m_link;
    bool m_cube;
    int m_width, m_height, m_levels;
    uint32_t m_usage;
    GfxFormat m_format;
    int m_lod = 0;
    GLuint m_name = 0;
    std::vector<std::unique_ptr<GlSurface>> m_surfaces;
};

GLuint GlSurface::Framebuffer()
{
    if (!m_texture || m_fbo)
        return m_fbo;
    GL(glGenFramebuffers(1, &m_fbo));
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_fbo));
    const GLenum target = m_texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_face : GL_TEXTURE_2D;
    GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_texture->Name(), m_level));
    // A target drawn with depth or stencil test needs its own depth-stencil buffer of its size.
    GL(glGenRenderbuffers(1, &m_depthBuffer));
    GL(glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer));
    GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_width, m_height));
    GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer));
    return m_fbo;
}

void GlSurface::Release()
{
    if (m_fbo)
        GL(glDeleteFramebuffers(1, &m_fbo));
    if (m_depthBuffer)
        GL(glDeleteRenderbuffers(1, &m_depthBuffer));
    m_fbo = m_depthBuffer = 0;
}

struct Program {
    GLuint name = 0;
    // Uniform locations of the device's own values, -1 when the program lacks one.
    GLint worldView, projection, target, matDiffuse, matAmbient, matSpecular, matEmissive, power, ambient;
    GLint lightPosition, lightDirection, lightDiffuse, lightSpecular, lightAmbient, lightAttenuation;
    GLint fog, factor, fogColor, alphaRef, texture[2], point, pointScale, texMatrix;
    // The uniform versions last uploaded to this program.
    uint64_t transformVersion = 0, lightVersion = 0, materialVersion = 0, miscVersion = 0, targetVersion = 0,
             textureMatrixVersion = 0;
};

// Compiles and links a program and finds the device's uniforms in it; false with the reason.
bool BuildProgram(const std::string& vs, const std::string& fs, Program* p, std::string* error)
{
    auto compile = [error](GLenum type, const std::string& text) {
        GLuint sh = GL(glCreateShader(type));
        const char* src = text.c_str();
        GL(glShaderSource(sh, 1, &src, nullptr));
        GL(glCompileShader(sh));
        GLint ok = 0;
        GL(glGetShaderiv(sh, GL_COMPILE_STATUS, &ok));
        if (!ok) {
            char log[2048] = {};
            GL(glGetShaderInfoLog(sh, sizeof log, nullptr, log));
            if (error && error->empty())
                *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "pixel") + " stage: " + log;
        }
        return sh;
    };
    *p = Program{};
    const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    p->name = GL(glCreateProgram());
    GL(glAttachShader(p->name, v));
    GL(glAttachShader(p->name, f));
    GL(glLinkProgram(p->name));
    GL(glDeleteShader(v));
    GL(glDeleteShader(f));
    GLint linked = 0;
    GL(glGetProgramiv(p->name, GL_LINK_STATUS, &linked));
    if (!linked) {
        char log[2048] = {};
        GL(glGetProgramInfoLog(p->name, sizeof log, nullptr, log));
        if (error && error->empty())
            *error = std::string("link: ") + log;
        GL(glDeleteProgram(p->name));
        p->name = 0;
        return false;
    }
    auto loc = [&](const char* n) { return GL(glGetUniformLocation(p->name, n)); };
    p->worldView = loc("u_worldView");
    p->projection = loc("u_projection");
    p->target = loc("u_target");
    p->matDiffuse = loc("u_matDiffuse");
    p->matAmbient = loc("u_matAmbient");
    p->matSpecular = loc("u_matSpecular");
    p->matEmissive = loc("u_matEmissive");
    p->power = loc("u_power");
    p->ambient = loc("u_ambient");
    p->lightPosition = loc("u_lightPosition");
    p->lightDirection = loc("u_lightDirection");
    p->lightDiffuse = loc("u_lightDiffuse");
    p->lightSpecular = loc("u_lightSpecular");
    p->lightAmbient = loc("u_lightAmbient");
    p->lightAttenuation = loc("u_lightAttenuation");
    p->fog = loc("u_fog");
    p->factor = loc("u_factor");
    p->fogColor = loc("u_fogColor");
    p->alphaRef = loc("u_alphaRef");
    p->texture[0] = loc("u_texture0");
    p->texture[1] = loc("u_texture1");
    p->point = loc("u_point");
    p->pointScale = loc("u_pointScale");
    p->texMatrix = loc("u_texMatrix");
    GL(glUseProgram(p->name));
    for (int i = 0; i < 2; ++i) {
        if (p->texture[i] >= 0)
            GL(glUniform1i(p->texture[i], i));
    }
    return true;
}

// An effect's compiled shaders. The part a compiled stage leaves to the fixed-function pipeline
// depends on the states, so the program is linked once per state key that matters to it.
class GlShaderProgram final : public GfxShaderProgram {
public:
    struct Stage {
        GLint location = -1;
        int uniform = -1;  // index into the stage's own uniform list
    };
    struct Variant {
        Program program;
        std::vector<Stage> vs, ps;  // by uniform of GetUniforms
        std::vector<uint64_t> uploaded;
    };

    GlShaderProgram(Link link, const GfxShaderCode* vertex, const GfxShaderCode* pixel, std::vector<GfxSamplerUnit> units)
        : m_link(std::move(link)), m_units(std::move(units))
    {
        if (vertex)
            m_vertex = std::make_unique<GfxShaderCode>(*vertex);
        if (pixel)
            m_pixel = std::make_unique<GfxShaderCode>(*pixel);
        for (const GfxShaderCode* code : {m_vertex.get(), m_pixel.get()}) {
            if (!code)
                continue;
            for (const GfxShaderUniform& u : code->uniforms) {
                if (std::none_of(m_uniforms.begin(), m_uniforms.end(), [&](const GfxShaderUniform& x) { return x.name == u.name; }))
                    m_uniforms.push_back(u);
            }
            for (const GfxShaderSampler& smp : code->samplers) {
                for (const GfxSamplerUnit& unit : m_units) {
                    if (unit.name == smp.name && unit.unit >= 0 && unit.unit < kUnits &&
                        std::none_of(m_samplers.begin(), m_samplers.end(), [&](const Sampler& x) { return x.name == smp.glslName; }))
                        m_samplers.push_back({smp.glslName, unit.unit, smp.cube ? GLenum(GL_TEXTURE_CUBE_MAP) : smp.volume ? GLenum(GL_TEXTURE_3D) : GLenum(GL_TEXTURE_2D)});
                }
            }
        }
        m_values.resize(m_uniforms.size());
        m_versions.assign(m_uniforms.size(), 1);
        // The largest texture coordinate set a compiled pixel shader reads from a generated vertex stage.
        if (m_pixel) {
            for (const GfxShaderVarying& v : m_pixel->inputs) {
                if (v.semantic.rfind("TEXCOORD", 0) == 0)
                    m_texCoords = std::max(m_texCoords, std::min(kGfxMaxStages, std::atoi(v.semantic.c_str() + 8) + 1));
            }
        }
    }
    ~GlShaderProgram() override;

    const std::vector<GfxShaderUniform>& GetUniforms() const override { return m_uniforms; }
    void SetUniform(int index, const float* values, size_t count) override
    {
        if (index < 0 || static_cast<size_t>(index) >= m_uniforms.size() || !values)
            return;
        const GfxShaderUniform& u = m_uniforms[static_cast<size_t>(index)];
        const size_t size = static_cast<size_t>(u.rows * u.columns * std::max(u.elements, 1));
        std::vector<float>& v = m_values[static_cast<size_t>(index)];
        count = std::min(count, size);
        if (v.size() == size && std::equal(values, values + count, v.begin()))
            return;
        v.resize(size, 0.0f);
        std::copy(values, values + count, v.begin());
        ++m_versions[static_cast<size_t>(index)];
    }

    // The program for the states of the key, linked on first use; null when it does not link.
    Variant* Get(const GfxShaderKey& stateKey, bool remapDepth, uint64_t* built, std::string* error);
    void Upload(Variant& v);
    const GfxShaderCode* Vertex() const { return m_vertex.get(); }
    const GfxShaderCode* Pixel() const { return m_pixel.get(); }

    struct Sampler {
        std::string name;
        int unit;
        GLenum target;
    };
    const std::vector<Sampler>& Samplers() const { return m_samplers; }

private:
    Link m_link;
    std::unique_ptr<GfxShaderCode> m_vertex, m_pixel;
    std::vector<GfxSamplerUnit> m_units;
    std::vector<Sampler> m_samplers;
    std::vector<GfxShaderUniform> m_uniforms;
    std::vector<std::vector<float>> m_values;
    std::vector<uint64_t> m_versions;
    int m_texCoords = 2;
    std::unordered_map<GfxShaderKey, std::unique_ptr<Variant>, GfxShaderKeyHash> m_variants;
    std::string m_failed;  // a variant that did not link is not tried again
};

GlShaderProgram::Variant* GlShaderProgram::Get(const GfxShaderKey& stateKey, bool remapDepth, uint64_t* built,
                                               std::string* error)
{
    // Only what the generated stages and the finishing code read selects the variant.
    GfxShaderKey key = stateKey;
    if (m_vertex) {
        key.screen = key.lighting = key.lights = key.normalize = key.localViewer = key.pointScale = key.fog = 0;
        key.diffuseSource = key.specularSource = key.ambientSource = key.emissiveSource = 0;
    }
    if (m_pixel) {
        std::memset(key.stage, 0, sizeof key.stage);
        key.specular = 0;
        key.texCoords = m_vertex ? 0 : static_cast<uint8_t>(m_texCoords);
    }
    for (int i = key.texCoords; i < kGfxMaxStages; ++i)
        key.texCoord[i] = {};
    auto it = m_variants.find(key);
    if (it != m_variants.end())
        return it->second.get();
    if (!m_failed.empty()) {
        if (error)
            *error = m_failed;
        return nullptr;
    }
    const std::vector<GfxVarying> vertexOutputs = [&] {
        if (!m_vertex)
            return FixedVertexOutputs(key);
        std::vector<GfxVarying> out;
        for (const GfxShaderVarying& v : m_vertex->outputs)
            out.push_back({v.semantic, v.components});
        return out;
    }();
    const std::string vs = m_vertex ? FinishVertexShader(*m_vertex, remapDepth) : GenerateVertexShader(key, remapDepth);
    const std::string fs = m_pixel ? FinishPixelShader(*m_pixel, key, vertexOutputs) : GenerateFragmentShader(key, vertexOutputs);
    auto variant = std::make_unique<Variant>();
    std::string why;
    if (!BuildProgram(vs, fs, &variant->program, &why)) {
        m_failed = why;
        if (error)
            *error = why;
        return nullptr;
    }
    ++*built;
    const GLuint name = variant->program.name;
    for (const Sampler& smp : m_samplers) {
        const GLint l = GL(glGetUniformLocation(name, smp.name.c_str()));
        if (l >= 0)
            GL(glUniform1i(l, smp.unit));
    }
    auto stage = [&](const GfxShaderCode* code, std::vector<Stage>& out) {
        out.assign(m_uniforms.size(), Stage{});
        if (!code)
            return;
        for (size_t i = 0; i < m_uniforms.size(); ++i) {
            for (size_t k = 0; k < code->uniforms.size(); ++k) {
                const GfxShaderUniform& u = code->uniforms[k];
                if (u.name != m_uniforms[i].name)
                    continue;
                out[i].uniform = static_cast<int>(k);
                out[i].location = GL(glGetUniformLocation(name, (u.glslName + (u.elements > 0 ? "[0]" : "")).c_str()));
            }
        }
    };
    stage(m_vertex.get(), variant->vs);
    stage(m_pixel.get(), variant->ps);
    variant->uploaded.assign(m_uniforms.size(), 0);
    return m_variants.emplace(key, std::move(variant)).first->second.get();
}

// Uploads one uniform of HLSL shape u from values kept row by row.
void UploadUniform(GLint location, const GfxShaderUniform& u, const std::vector<float>& values)
{
    if (location < 0 || values.empty())
        return;
    const GLsizei count = static_cast<GLsizei>(std::max(u.elements, 1));
    const size_t size = static_cast<size_t>(u.rows * u.columns) * static_cast<size_t>(count);
    if (values.size() < size)
        return;
    if (u.kind == GfxShaderUniform::Float) {
        const float* v = values.data();
        // An HLSL floatRxC is a GLSL matRxC whose columns are the HLSL rows: the rows go up as
        // GL columns, unchanged.
        if (u.rows == 1) {
            switch (u.columns) {
            case 1: GL(glUniform1fv(location, count, v)); break;
            case 2: GL(glUniform2fv(location, count, v)); break;
            case 3: GL(glUniform3fv(location, count, v)); break;
            default: GL(glUniform4fv(location, count, v)); break;
            }
            return;
        }
        const int r = u.rows, c = u.columns;
        if (r == 2 && c == 2) GL(glUniformMatrix2fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 3) GL(glUniformMatrix3fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 4) GL(glUniformMatrix4fv(location, count, GL_FALSE, v));
        else if (r == 2 && c == 3) GL(glUniformMatrix2x3fv(location, count, GL_FALSE, v));
        else if (r == 2 && c == 4) GL(glUniformMatrix2x4fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 2) GL(glUniformMatrix3x2fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 4) GL(glUniformMatrix3x4fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 2) GL(glUniformMatrix4x2fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 3) GL(glUniformMatrix4x3fv(location, count, GL_FALSE, v));
        return;
    }
    const size_t n = size;
    if (u.kind == GfxShaderUniform::Int) {
        std::vector<GLint> iv(n);
        for (size_t k = 0; k < n; ++k) {
            const float f = values[k];
            iv[k] = f >= 2147483647.0f ? 2147483647 : f <= -2147483648.0f ? (-2147483647 - 1) : f == f ? static_cast<GLint>(f) : 0;
        }
        switch (u.columns) {
        case 1: GL(glUniform1iv(location, count * u.rows, iv.data())); break;
        case 2: GL(glUniform2iv(location, count * u.rows, iv.data())); break;
        case 3: GL(glUniform3iv(location, count * u.rows, iv.data())); break;
        default: GL(glUniform4iv(location, count * u.rows, iv.data())); break;
        }
        return;
    }
    std::vector<GLuint> uv(n);
    for (size_t k = 0; k < n; ++k)
        uv[k] = values[k] != 0.0f ? 1u : 0u;
    switch (u.columns) {
    case 1: GL(glUniform1uiv(location, count * u.rows, uv.data())); break;
    case 2: GL(glUniform2uiv(location, count * u.rows, uv.data())); break;
    case 3: GL(glUniform3uiv(location, count * u.rows, uv.data())); break;
    default: GL(glUniform4uiv(location, count * u.rows, uv.data())); break;
    }
}

void GlShaderProgram::Upload(Variant& v)
{
    for (size_t i = 0; i < m_uniforms.size(); ++i) {
        if (v.uploaded[i] == m_versions[i])
            continue;
        v.uploaded[i] = m_versions[i];
        if (v.vs[i].uniform >= 0)
            UploadUniform(v.vs[i].location, m_vertex->uniforms[static_cast<size_t>(v.vs[i].uniform)], m_values[i]);
        if (v.ps[i].uniform >= 0)
            UploadUniform(v.ps[i].location, m_pixel->uniforms[static_cast<size_t>(v.ps[i].uniform)], m_values[i]);
    }
}

class GlDevice final : public GfxOpenGLDevice {
public:
    GlDevice(SDL_Window* window, const GfxOpenGLOptions& options)
        : m_window(window), m_self(std::make_shared<GlDevice*>(this)), m_state(GfxStateBlock::Defaults()),
          m_options(options)
    {
        m_backBuffer = std::make_unique<GlSurface>(nullptr, 0, 0, 0, 0, GfxFormat::A8R8G8B8);
        m_depthBuffer = std::make_unique<GlSurface>(nullptr, 0, 0, 0, 0, GfxFormat::D16);
        m_depthBuffer->MarkDepth();
    }
    ~GlDevice() override
    {
        *m_self = nullptr;
        if (m_context) {
            for (auto& [key, p] : m_programs)
                GL(glDeleteProgram(p.name));
            GL(glDeleteBuffers(2, m_scratch));
            GL(glDeleteVertexArrays(1, &m_vao));
            GL(glDeleteSamplers(kUnits, m_samplers));
            SDL_GL_DeleteContext(m_context);
        }
    }

    GfxOpenGLStats GetStats() const override
    {
        GfxOpenGLStats s = m_stats;
        s.glCalls = g_glCalls - m_glCallsAtReset;
        return s;
    }
    void ResetStats() override
    {
        m_stats = {};
        m_glCallsAtReset = g_glCalls;
    }
    int32_t ReadPixels(int x, int y, int width, int height, std::vector<uint32_t>* argb) override;

    std::vector<GfxDisplayMode> GetDisplayModes(GfxFormat format) const override;
    bool CheckDisplayFormat(GfxFormat format, bool windowed) const override;
    bool CheckTextureFormat(GfxFormat, GfxFormat texture) const override
    {
        FormatInfo info;
        return GetFormatInfo(texture, &info) && (!info.compressed || m_s3tc);
    }
    int32_t Create(const GfxPresentParams& params) override;
    GfxCaps GetCaps() const override { return m_caps; }
    int32_t CheckState() const override { return m_context ? kResultOk : kResultNoDevice; }
    int32_t Reset(const GfxPresentParams& params) override;
    int32_t Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) override;
    int32_t BeginScene() override;
    int32_t EndScene() override;
    int32_t Present() override;
    int32_t CreateVertexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxVertexBuffer>* out) override;
    int32_t CreateIndexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxIndexBuffer>* out) override;
    int32_t CreateTexture(int width, int height, int levels, uint32_t usage, GfxFormat format,
                          std::unique_ptr<GfxTexture>* out) override;
    int32_t CreateCubeTexture(int edge, int levels, uint32_t usage, GfxFormat format,
                              std::unique_ptr<GfxTexture>* out) override;
    int32_t CreateTextureFromImage(const Image& image, int maxLevels, std::unique_ptr<GfxTexture>* out) override;
    GfxSurface* GetRenderTarget() override { return m_target; }
    GfxSurface* GetDepthStencil() override { return m_depthBuffer.get(); }
    int32_t SetRenderTarget(GfxSurface* surface) override;
    int32_t SetDepthStencil(GfxSurface*) override { return m_context ? kResultOk : kResultNoDevice; }
    int32_t CopySurface(GfxSurface* src, const Rect* srcRect, GfxSurface* dst, const Rect* dstRect) override;
    int32_t SetRenderState(GfxRenderState state, uint32_t value) override
    {
        if (static_cast<size_t>(state) >= m_state.render.size())
            return kResultInvalidCall;
        if (m_state.Render(state) != value) {
            m_state.Render(state) = value;
            m_rasterDirty = true;
            ++m_miscVersion;
            if (state == GfxRenderState::Ambient)
                ++m_materialVersion;
        }
        return kResultOk;
    }
    uint32_t GetRenderState(GfxRenderState state) const override { return m_state.Render(state); }
    int32_t SetStageState(int stage, GfxStageState state, uint32_t value) override
    {
        if (stage < 0 || stage >= kGfxMaxStages || static_cast<size_t>(state) >= m_state.stage[0].size())
            return kResultInvalidCall;
        m_state.Stage(stage, state) = value;
        return kResultOk;
    }
    uint32_t GetStageState(int stage, GfxStageState state) const override
    {
        return stage >= 0 && stage < kGfxMaxStages ? m_state.Stage(stage, state) : 0;
    }
    int32_t SetSamplerState(int sampler, GfxSamplerState state, uint32_t value) override
    {
        if (sampler < 0 || sampler >= kGfxMaxSamplers || static_cast<size_t>(state) >= m_state.sampler[0].size())
            return kResultInvalidCall;
        if (m_state.Sampler(sampler, state) != value) {
            m_state.Sampler(sampler, state) = value;
            m_samplerDirty[sampler] = true;
        }
        return kResultOk;
    }
    uint32_t GetSamplerState(int sampler, GfxSamplerState state) const override
    {
        return sampler >= 0 && sampler < kGfxMaxSamplers ? m_state.Sampler(sampler, state) : 0;
    }
    int32_t SetTexture(int stage, GfxTexture* texture) override
    {
        if (stage < 0 || stage >= kGfxMaxSamplers)
            return kResultInvalidCall;
        m_textures[stage] = texture;
        return kResultOk;
    }
    GfxTexture* GetTexture(int stage) const override
    {
        return stage >= 0 && stage < kGfxMaxSamplers ? m_textures[stage] : nullptr;
    }
    int32_t SetTransform(GfxTransform which, const Mat4& m) override
    {
        if (static_cast<size_t>(which) >= m_state.transform.size())
            return kResultInvalidCall;
        m_state.transform[static_cast<size_t>(which)] = m;
        if (which >= GfxTransform::Texture0)
            ++m_textureMatrixVersion;
        else
            ++m_transformVersion;
        if (which == GfxTransform::View)
            ++m_lightVersion;  // lights go to the shader in view space
        return kResultOk;
    }
    Mat4 GetTransform(GfxTransform which) const override { return m_state.transform[static_cast<size_t>(which)]; }
    int32_t SetLight(int index, const GfxLight& light) override
    {
        if (index < 0 || index >= kGfxMaxLights)
            return kResultInvalidCall;
        m_state.lights[index] = light;
        ++m_lightVersion;
        return kResultOk;
    }
    int32_t EnableLight(int index, bool enable) override
    {
        if (index < 0 || index >= kGfxMaxLights)
            return kResultInvalidCall;
        if (m_state.lightEnabled[index] != enable) {
            m_state.lightEnabled[index] = enable;
            ++m_lightVersion;
        }
        return kResultOk;
    }
    int32_t SetMaterial(const GfxMaterial& material) override
    {
        m_state.material = material;
        ++m_materialVersion;
        return kResultOk;
    }
    const GfxStateBlock& GetStates() const override { return m_state; }
    int32_t SetVertexLayout(GfxVertexLayout layout) override
    {
        m_state.layout = layout;
        return kResultOk;
    }
    int32_t SetStreamSource(GfxVertexBuffer* buffer, uint32_t offsetBytes) override
    {
        m_stream = buffer;
        m_streamOffset = offsetBytes;
        return kResultOk;
    }
    int32_t SetIndices(GfxIndexBuffer* buffer) override
    {
        m_indices = buffer;
        return kResultOk;
    }
    int32_t DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) override;
    int32_t DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t count) override;
    int32_t DrawPrimitiveFrom(GfxPrimitive type, uint32_t count, const void* vertices) override;
    int32_t DrawIndexedPrimitiveFrom(GfxPrimitive type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                     const uint16_t* indices, const void* vertices) override;

    // Called by resources as they go, so nothing stays bound to them.
    void Forget(const void* resource)
    {
        // A freed name may come back for another texture: bind afresh after any release.
        for (Bound& b : m_bound)
            b = Bound{};
        for (GfxTexture*& t : m_textures) {
            if (t == resource)
                t = nullptr;
        }
        if (m_stream == resource)
            m_stream = nullptr;
        if (m_indices == resource)
            m_indices = nullptr;
    }
    void ForgetSurface(GfxSurface* surface)
    {
        if (m_target == surface)
            SetRenderTarget(nullptr);
    }
    bool Current() const { return m_context != nullptr; }
    void ForgetProgram(const GfxShaderProgram* program)
    {
        if (m_shader == program)
            m_shader = nullptr;
        m_program = nullptr;
    }

    int32_t CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                const std::vector<GfxSamplerUnit>& units, std::unique_ptr<GfxShaderProgram>* out,
                                std::string* error) override;
    int32_t SetShaderProgram(GfxShaderProgram* program) override
    {
        m_shader = static_cast<GlShaderProgram*>(program);
        return kResultOk;
    }
    GfxShaderProgram* GetShaderProgram() const override { return m_shader; }
    // Buffer names came or went: a freed name may come back for another buffer, so bind afresh.
    void BufferNamesChanged() { m_boundBuffer = 0xFFFFFFFF; }
    void NoteStorageMade()
    {
        ++m_stats.bufferStorages;
        BufferNamesChanged();
    }
    void NoteBufferWait() { ++m_stats.bufferWaits; }
    bool PersistentBuffers() const override { return m_persistentBuffers; }
    // A persistent buffer's storage was read by a draw this frame; the present fences it.
    void NoteDrawn(GlFrameFenced* buffer) { m_drawnThisFrame.push_back(buffer); }
    void ForgetDrawn(GlFrameFenced* buffer)
    {
        m_drawnThisFrame.erase(std::remove(m_drawnThisFrame.begin(), m_drawnThisFrame.end(), buffer),
                               m_drawnThisFrame.end());
    }

private:
    Link MakeLink() const { return Link{m_self}; }
    void ApplyDefaults();
    void ApplyRaster();
    void ApplyStencil(bool clockwiseIsFront);
    void ApplySamplers();
    void Viewport();
    GfxShaderKey CurrentKey();
    Program* UseProgram();
    Program* UseShaderProgram();
    void Use(Program* p);
    void BindTexture(int unit, GLenum target, GfxTexture* texture);
    void UploadUniforms(Program& p);
    bool PrepareDraw(GfxPrimitive type, uint32_t count);
    void BindLayout(GLuint buffer, uintptr_t offset);
    int32_t ReadRect(GLuint fbo, bool flipped, int surfaceHeight, int x, int y, int w, int h, std::vector<uint32_t>* out);

    SDL_Window* m_window;
    SDL_GLContext m_context = nullptr;
    std::shared_ptr<GlDevice*> m_self;
    GfxStateBlock m_state;
    GfxPresentParams m_params;
    GfxCaps m_caps;
    GfxOpenGLOptions m_options;
    bool m_persistentBuffers = false;
    std::vector<GlFrameFenced*> m_drawnThisFrame;
    GfxOpenGLStats m_stats;
    uint64_t m_glCallsAtReset = 0;
    bool m_clipControl = false;
    bool m_s3tc = false;
    bool m_anisotropy = false;
    bool m_inScene = false;
    std::unique_ptr<GlSurface> m_backBuffer;
    std::unique_ptr<GlSurface> m_depthBuffer;
    GlSurface* m_target = nullptr;
    std::array<GfxTexture*, kGfxMaxSamplers> m_textures{};
    GfxVertexBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0;
    GfxIndexBuffer* m_indices = nullptr;
    GLuint m_vao = 0;
    GLuint m_scratch[2] = {};  // vertices and indices drawn from caller memory
    GLuint m_samplers[kUnits] = {};
    // What each unit had bound at the last draw.
    struct Bound {
        GLuint name = 0;
        GLenum target = 0;
    };
    std::array<Bound, kUnits> m_bound{};
    std::array<bool, kUnits> m_samplerDirty{};
    GlShaderProgram* m_shader = nullptr;
    bool m_rasterDirty = true;
    std::unordered_map<GfxShaderKey, Program, GfxShaderKeyHash> m_programs;
    Program* m_program = nullptr;
    uint64_t m_transformVersion = 1, m_lightVersion = 1, m_materialVersion = 1, m_miscVersion = 1,
             m_targetVersion = 1, m_textureMatrixVersion = 1;
    int m_activeLights = 0;
    // What the GL currently has, so unchanged states cost no call.
    struct Raster {
        int depthTest = -1, depthWrite = -1, blend = -1, cull = -1, frontCw = -1, stencilTest = -1;
        GLenum depthFunc = 0, src = 0, dst = 0, equation = 0, polygon = 0;
        uint32_t colorMask = 0xFFFFFFFF;
        // Stencil function, reference, masks and operations of the front and back faces.
        std::array<uint32_t, 12> stencil{};
        bool stencilKnown = false;
        int pointOrigin = -1;
    } m_gl;
    // The layout last set up on the VAO: buffer, offset and which layout.
    GLuint m_boundBuffer = 0xFFFFFFFF;
    uintptr_t m_boundOffset = 0;
    int m_boundLayout = -1;
};

template <class Base>
GlBuffer<Base>::GlBuffer(Link link, uint32_t bytes, uint32_t usage, bool persistent)
    : m_link(std::move(link)), m_size(bytes), m_usage(usage), m_persistent(persistent && (usage & kUsageDynamic))
{
    // Room for every storage it may make, so a lagging GPU costs the frame no allocation.
    m_storages.reserve(m_persistent ? kMaxStorages : 1);
    m_storages.emplace_back();
    // A dynamic buffer's storage waits for its first lock or draw: drivers fill fresh storage
    // with zeros, and a ring of them made at start-up would hold up the first frame for slots
    // it does not use yet.
    m_deferred = (usage & kUsageDynamic) != 0;
    if (!m_deferred)
        MakeStorage(&m_storages[0]);
}

template <class Base>
bool GlBuffer<Base>::Ensure()
{
    if (!m_deferred)
        return IsValid();
    m_deferred = false;
    if (!MakeStorage(&m_storages[0]) && m_persistent) {
        // A driver that offers buffer storage but cannot map this one gets the orphaning path.
        m_persistent = false;
        MakeStorage(&m_storages[0]);
    }
    return IsValid();
}

template <class Base>
GlBuffer<Base>::~GlBuffer()
{
    GlDevice* device = m_link.Device();
    if (!device)
        return;
    device->Forget(static_cast<const Base*>(this));
    device->ForgetDrawn(this);
    for (Storage& storage : m_storages) {
        if (storage.fence)
            GL(glDeleteSync(storage.fence));
        if (storage.name)
            GL(glDeleteBuffers(1, &storage.name));
    }
    device->BufferNamesChanged();
}

template <class Base>
bool GlBuffer<Base>::MakeStorage(Storage* storage)
{
    GlDevice* device = m_link.Device();
    if (!device)
        return false;
    GL(glGenBuffers(1, &storage->name));
    // The copy target leaves the vertex array's bindings alone.
    GL(glBindBuffer(GL_COPY_WRITE_BUFFER, storage->name));
    if (m_persistent) {
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        GL(glBufferStorage(GL_COPY_WRITE_BUFFER, m_size, nullptr, flags));
        storage->mapped = static_cast<uint8_t*>(GL(glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, m_size, flags)));
        if (!storage->mapped) {
            GL(glDeleteBuffers(1, &storage->name));
            storage->name = 0;
            return false;
        }
    } else {
        GL(glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr,
                        (m_usage & kUsageDynamic) ? GL_STREAM_DRAW : GL_STATIC_DRAW));
    }
    device->NoteStorageMade();
    return true;
}

template <class Base>
void GlBuffer<Base>::Fence(Storage& storage)
{
    // A newer fence stands behind every draw the older one did.
    if (storage.fence)
        GL(glDeleteSync(storage.fence));
    storage.fence = GL(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    storage.fencedAt = ++m_fences;
    storage.drawn = false;
}

template <class Base>
void GlBuffer<Base>::MarkDrawn()
{
    Storage& current = m_storages[m_current];
    if (!current.drawn && m_persistent) {
        if (GlDevice* device = m_link.Device())
            device->NoteDrawn(this);
    }
    current.drawn = true;
}

template <class Base>
void GlBuffer<Base>::FenceDrawn()
{
    if (m_storages[m_current].drawn)
        Fence(m_storages[m_current]);
}

template <class Base>
bool GlBuffer<Base>::Passed(Storage& storage, bool wait)
{
    if (storage.drawn)
        return false;
    if (!storage.fence)
        return true;
    GLenum result = GL_TIMEOUT_EXPIRED;
    do {
        result = GL(glClientWaitSync(storage.fence, wait ? GL_SYNC_FLUSH_COMMANDS_BIT : 0,
                                     wait ? 1000000000u : 0u));
    } while (wait && result == GL_TIMEOUT_EXPIRED);
    if (result == GL_TIMEOUT_EXPIRED)
        return false;
    // Signalled, or a fence the driver cannot wait on: nothing more can be learnt from it.
    GL(glDeleteSync(storage.fence));
    storage.fence = nullptr;
    return true;
}

template <class Base>
size_t GlBuffer<Base>::FreeStorage()
{
    Storage& current = m_storages[m_current];
    if (current.drawn)
        Fence(current);
    if (Passed(current, false))
        return m_current;
    for (size_t i = 0; i < m_storages.size(); ++i) {
        if (i != m_current && Passed(m_storages[i], false))
            return i;
    }
    if (m_storages.size() < kMaxStorages) {
        Storage fresh;
        if (MakeStorage(&fresh)) {
            m_storages.push_back(fresh);
            return m_storages.size() - 1;
        }
    }
    // As many frames in flight as this buffer allows: wait for the oldest to be drawn.
    size_t oldest = m_current;
    for (size_t i = 0; i < m_storages.size(); ++i) {
        if (m_storages[i].fencedAt < m_storages[oldest].fencedAt)
            oldest = i;
    }
    if (GlDevice* device = m_link.Device())
        device->NoteBufferWait();
    Passed(m_storages[oldest], true);
    return oldest;
}

template <class Base>
int32_t GlBuffer<Base>::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags)
{
    if (data)
        *data = nullptr;
    if (size == 0 && offset < m_size)
        size = m_size - offset;
    if (m_locked || !data || size == 0 || offset > m_size || size > m_size - offset)
        return kResultInvalidCall;
    GlDevice* device = m_link.Device();
    if (!device)
        return kResultNoDevice;
    if (!Ensure())
        return kResultOutOfVideoMemory;
    const bool discard = (flags & kLockDiscard) && (m_usage & kUsageDynamic);
    if (m_persistent) {
        if (discard) {
            m_current = FreeStorage();
        } else if (!(flags & kLockNoOverwrite)) {
            // Written over in place: the draws reading it must be done first.
            Storage& current = m_storages[m_current];
            if (current.drawn)
                Fence(current);
            if (!Passed(current, false)) {
                device->NoteBufferWait();
                Passed(current, true);
            }
        }
        *data = m_storages[m_current].mapped + offset;
    } else {
        GL(glBindBuffer(GL_COPY_WRITE_BUFFER, Name()));
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT;
        if (discard)
            GL(glBufferData(GL_COPY_WRITE_BUFFER, m_size, nullptr, GL_STREAM_DRAW));  // draws keep the old storage
        else if (flags & kLockNoOverwrite)
            access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        void* mapped = GL(glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access));
        if (!mapped)
            return kResultOutOfVideoMemory;
        *data = mapped;
        m_mapped = true;
    }
    m_locked = true;
    return kResultOk;
}

template <class Base>
int32_t GlBuffer<Base>::Unlock()
{
    if (!m_locked)
        return kResultInvalidCall;
    m_locked = false;
    if (!m_mapped)
        return kResultOk;  // persistent storage: coherent, already where the GPU reads it
    m_mapped = false;
    if (!m_link.Device())
        return kResultOk;
    GL(glBindBuffer(GL_COPY_WRITE_BUFFER, Name()));
    // False when the driver lost the storage's contents meanwhile.
    return GL(glUnmapBuffer(GL_COPY_WRITE_BUFFER)) ? kResultOk : kResultFail;
}

GlShaderProgram::~GlShaderProgram()
{
    if (GlDevice* device = m_link.Device()) {
        device->ForgetProgram(this);
        for (auto& [key, v] : m_variants)
            GL(glDeleteProgram(v->program.name));
    }
}

GlTexture::~GlTexture()
{
    if (GlDevice* device = m_link.Device()) {
        for (auto& s : m_surfaces) {
            device->ForgetSurface(s.get());
            s->Release();
        }
        device->Forget(static_cast<const GfxTexture*>(this));
        GL(glDeleteTextures(1, &m_name));
    }
}

std::vector<GfxDisplayMode> GlDevice::GetDisplayModes(GfxFormat format) const
{
    std::vector<GfxDisplayMode> out;
    const int bits = GfxFormatBits(format);
    if (bits != 16 && bits != 32)
        return out;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        // Displays today scan out 24/32-bit only; a 16-bit mode is the same size drawn at 16 bits.
        GfxDisplayMode m{mode.w, mode.h, format};
        if (std::find(out.begin(), out.end(), m) == out.end())
            out.push_back(m);
    }
    return out;
}

bool GlDevice::CheckDisplayFormat(GfxFormat format, bool) const
{
    return format == GfxFormat::A8R8G8B8 || format == GfxFormat::X8R8G8B8 || format == GfxFormat::R5G6B5;
}

int32_t GlDevice::Create(const GfxPresentParams& params)
{
    if (m_context || !m_window || params.width <= 0 || params.height <= 0)
        return kResultInvalidCall;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Depth with a stencil buffer beside it: effects may use the stencil test.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    m_context = SDL_GL_CreateContext(m_window);
    if (!m_context) {
        std::fprintf(stderr, "Dravenmoor: no OpenGL 3.3 context: %s\n", SDL_GetError());
        return kResultNoDevice;
    }
    SDL_GL_MakeCurrent(m_window, m_context);
    SDL_GL_SetSwapInterval(params.swapInterval);
    if (!params.windowed)
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    m_params = params;
    m_clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    m_persistentBuffers = m_options.persistentBuffers &&
                          (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    m_anisotropy = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // Effect shaders of every model the effect files use compile and run here.
    m_caps.vertexShaderMajor = 3;
    m_caps.vertexShaderMinor = 0;
    m_caps.pixelShaderMajor = 3;
    m_caps.pixelShaderMinor = 0;
    m_caps.maxAnisotropy = 1;
    if (m_anisotropy) {
        GLfloat maxAniso = 1.0f;
        GL(glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso));
        m_caps.maxAnisotropy = std::max(1, static_cast<int>(maxAniso));
    }
    GLint maxSize = 2048;
    GL(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize));
    m_caps.maxTextureSize = maxSize;
    // GL 3.3 promises 16 units to each stage; a driver that offers fewer gets fewer samplers.
    GLint fragmentUnits = kUnits, vertexUnits = kUnits;
    GL(glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &fragmentUnits));
    GL(glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &vertexUnits));
    m_caps.maxSamplers = std::clamp(static_cast<int>(std::min(fragmentUnits, vertexUnits)), 1, kUnits);
    if (m_clipControl)
        GL(glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE));
    GL(glGenVertexArrays(1, &m_vao));
    GL(glBindVertexArray(m_vao));
    GL(glGenBuffers(2, m_scratch));
    GL(glGenSamplers(kUnits, m_samplers));
    for (int i = 0; i < m_caps.maxSamplers; ++i)
        GL(glBindSampler(static_cast<GLuint>(i), m_samplers[i]));
    // Point sizes come from the shaders (the states' size, or a vertex shader's).
    GL(glEnable(GL_PROGRAM_POINT_SIZE));
    GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    ApplyDefaults();
    return kResultOk;
}

void GlDevice::ApplyDefaults()
{
    m_state = GfxStateBlock::Defaults();
    m_textures = {};
    m_stream = nullptr;
    m_indices = nullptr;
    // The surfaces keep their identity across a reset: callers may hold them.
    m_backBuffer->SetSize(m_params.width, m_params.height, m_params.backBufferFormat);
    m_depthBuffer->SetSize(m_params.width, m_params.height, m_params.depthFormat);
    m_target = m_backBuffer.get();
    GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    Viewport();
    m_gl = Raster{};
    m_bound = {};
    m_shader = nullptr;
    m_rasterDirty = true;
    m_samplerDirty.fill(true);
    ++m_textureMatrixVersion;
    ++m_transformVersion;
    ++m_lightVersion;
    ++m_materialVersion;
    ++m_miscVersion;
    ++m_targetVersion;
}

int32_t GlDevice::Reset(const GfxPresentParams& params)
{
    if (!m_context)
        return kResultNoDevice;
    if (params.width <= 0 || params.height <= 0)
        return kResultInvalidCall;
    m_params = params;
    SDL_GL_SetSwapInterval(params.swapInterval);
    ApplyDefaults();
    m_inScene = false;
    return kResultOk;
}

void GlDevice::Viewport()
{
    GL(glViewport(0, 0, m_target->GetWidth(), m_target->GetHeight()));
}

int32_t GlDevice::Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil)
{
    if (!m_context)
        return kResultNoDevice;
    GLbitfield mask = 0;
    // A clear ignores the write masks, as the engine's device did.
    if (flags & kClearTarget) {
        float c[4];
        ColorToVec4(color, c);
        GL(glClearColor(c[0], c[1], c[2], c[3]));
        GL(glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE));
        m_gl.colorMask = 0xFFFFFFFF;
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        GL(glClearDepth(depth));
        GL(glDepthMask(GL_TRUE));
        m_gl.depthWrite = -1;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        GL(glClearStencil(static_cast<GLint>(stencil & 0xFF)));
        GL(glStencilMask(0xFF));
        m_gl.stencilKnown = false;
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask)
        GL(glClear(mask));
    m_rasterDirty = true;
    return kResultOk;
}

int32_t GlDevice::BeginScene()
{
    if (!m_context)
        return kResultNoDevice;
    if (m_inScene)
        return kResultInvalidCall;
    m_inScene = true;
    return kResultOk;
}

int32_t GlDevice::EndScene()
{
    if (!m_inScene)
        return kResultInvalidCall;
    m_inScene = false;
    return kResultOk;
}

int32_t GlDevice::Present()
{
    if (!m_context)
        return kResultNoDevice;
    for (GlFrameFenced* buffer : m_drawnThisFrame)
        buffer->FenceDrawn();
    m_drawnThisFrame.clear();
    if (m_target != m_backBuffer.get())
        GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    SDL_GL_SwapWindow(m_window);
    if (m_target != m_backBuffer.get())
        GL(glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GlSurface*>(m_target)->Framebuffer()));
    return kResultOk;
}

int32_t GlDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxVertexBuffer>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    if (!out || bytes == 0)
        return kResultInvalidCall;
    auto buffer = std::make_unique<GlVertexBuffer>(MakeLink(), bytes, usage, m_persistentBuffers);
    if (!buffer->IsValid())
        return kResultOutOfVideoMemory;
    *out = std::move(buffer);
    return kResultOk;
}

int32_t GlDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxIndexBuffer>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    if (!out || bytes == 0)
        return kResultInvalidCall;
    auto buffer = std::make_unique<GlIndexBuffer>(MakeLink(), bytes, usage, m_persistentBuffers);
    if (!buffer->IsValid())
        return kResultOutOfVideoMemory;
    *out = std::move(buffer);
    return kResultOk;
}

int32_t GlDevice::CreateTexture(int width, int height, int levels, uint32_t usage, GfxFormat format,
                                std::unique_ptr<GfxTexture>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    FormatInfo info;
    if (!out || width <= 0 || height <= 0 || levels < 0)
        return kResultInvalidCall;
    if (!GetFormatInfo(format, &info) || (info.compressed && (!m_s3tc || (usage & kUsageRenderTarget))))
        return kResultUnsupportedFormat;
    if (width > m_caps.maxTextureSize || height > m_caps.maxTextureSize)
        return kResultInvalidCall;
    const int full = FullMipChain(width, height);
    levels = levels == 0 ? full : std::min(levels, full);
    auto texture = std::make_unique<GlTexture>(MakeLink(), false, width, height, levels, usage, format);
    GL(glActiveTexture(kScratchUnit));  // leaves the drawing units as they are
    GL(glBindTexture(GL_TEXTURE_2D, texture->Name()));
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1));
    GL(glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle));
    for (int level = 0; level < levels; ++level) {
        const int w = texture->GetWidth(level), h = texture->GetHeight(level);
        if (info.compressed) {
            std::vector<uint8_t> zero(GfxLevelBytes(format, w, h), 0);
            GL(glCompressedTexImage2D(GL_TEXTURE_2D, level, info.internal, w, h, 0, static_cast<GLsizei>(zero.size()),
                                      zero.data()));
        } else {
            GL(glTexImage2D(GL_TEXTURE_2D, level, info.internal, w, h, 0, info.format, info.type, nullptr));
        }
    }
    *out = std::move(texture);
    return kResultOk;
}

int32_t GlDevice::CreateCubeTexture(int edge, int levels, uint32_t usage, GfxFormat format,
                                    std::unique_ptr<GfxTexture>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    FormatInfo info;
    if (!out || edge <= 0 || levels < 0)
        return kResultInvalidCall;
    if (!GetFormatInfo(format, &info) || info.compressed)
        return kResultUnsupportedFormat;
    const int full = FullMipChain(edge, edge);
    levels = levels == 0 ? full : std::min(levels, full);
    auto texture = std::make_unique<GlTexture>(MakeLink(), true, edge, edge, levels, usage, format);
    GL(glActiveTexture(kScratchUnit));  // leaves the drawing units as they are
    GL(glBindTexture(GL_TEXTURE_CUBE_MAP, texture->Name()));
    GL(glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, levels - 1));
    GL(glTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle));
    for (int face = 0; face < 6; ++face) {
        for (int level = 0; level < levels; ++level) {
            const int e = texture->GetWidth(level);
            GL(glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, info.internal, e, e, 0, info.format,
                            info.type, nullptr));
        }
    }
    *out = std::move(texture);
    return kResultOk;
}

int32_t GlDevice::CreateTextureFromImage(const Image& image, int maxLevels, std::unique_ptr<GfxTexture>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    const size_t expected = static_cast<size_t>(image.FaceCount()) * static_cast<size_t>(std::max(image.levelCount, 0));
    if (!out || image.width <= 0 || image.height <= 0 || image.levelCount <= 0 || image.levels.size() != expected ||
        (image.cube && image.width != image.height))
        return kResultInvalidCall;
    FormatInfo info;
    if (!CheckTextureFormat(m_params.backBufferFormat, image.format) || !GetFormatInfo(image.format, &info))
        return kResultUnsupportedFormat;
    if (image.width > m_caps.maxTextureSize || image.height > m_caps.maxTextureSize)
        return kResultInvalidCall;
    int upload = image.levelCount;
    int levels = upload;
    bool generate = false;
    if (maxLevels > 0) {
        upload = levels = std::min(upload, maxLevels);
    } else if (maxLevels == 0 && !info.compressed && upload < FullMipChain(image.width, image.height)) {
        levels = FullMipChain(image.width, image.height);
        generate = true;
    }
    auto texture = std::make_unique<GlTexture>(MakeLink(), image.cube, image.width, image.height, levels, 0,
                                               image.format);
    const GLenum target = texture->Target();
    GL(glActiveTexture(kScratchUnit));  // leaves the drawing units as they are
    GL(glBindTexture(target, texture->Name()));
    GL(glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, generate ? levels - 1 : upload - 1));
    GL(glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle));
    for (int face = 0; face < image.FaceCount(); ++face) {
        const GLenum faceTarget = image.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (int level = 0; level < upload; ++level) {
            const ImageLevel& l = image.Level(face, level);
            const uint32_t need = GfxLevelBytes(image.format, l.width, l.height);
            if (l.width <= 0 || l.height <= 0 || l.bytes.size() < need)
                return kResultBadData;
            if (info.compressed)
                GL(glCompressedTexImage2D(faceTarget, level, info.internal, l.width, l.height, 0,
                                          static_cast<GLsizei>(need), l.bytes.data()));
            else
                GL(glTexImage2D(faceTarget, level, info.internal, l.width, l.height, 0, info.format, info.type,
                                l.bytes.data()));
        }
    }
    if (generate && (image.format == GfxFormat::A8R8G8B8 || image.format == GfxFormat::X8R8G8B8)) {
        // Made here rather than by the driver: a software driver sets up its mip generation at
        // the first texture that asks, at a cost the start of the game would carry.
        ImageLevel scratch[2];
        for (int face = 0; face < image.FaceCount(); ++face) {
            const GLenum faceTarget = image.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
            // Every level below the first is made again, as the driver's generation does.
            const ImageLevel* from = &image.Level(face, 0);
            for (int level = 1; level < levels; ++level) {
                ImageLevel& next = scratch[level & 1];
                HalveLevel(*from, &next);
                GL(glTexImage2D(faceTarget, level, info.internal, next.width, next.height, 0, info.format, info.type,
                                next.bytes.data()));
                from = &next;
            }
        }
    } else if (generate) {
        GL(glGenerateMipmap(target));
    }
    *out = std::move(texture);
    return kResultOk;
}

int32_t GlDevice::SetRenderTarget(GfxSurface* surface)
{
    if (!m_context)
        return kResultNoDevice;
    GlSurface* s = surface ? static_cast<GlSurface*>(surface) : m_backBuffer.get();
    if (surface == m_depthBuffer.get())
        return kResultInvalidCall;
    m_target = s;
    GL(glBindFramebuffer(GL_FRAMEBUFFER, s->Framebuffer()));
    Viewport();
    m_rasterDirty = true;
    ++m_targetVersion;
    return kResultOk;
}

int32_t GlDevice::CopySurface(GfxSurface* src, const Rect* srcRect, GfxSurface* dst, const Rect* dstRect)
{
    if (!m_context)
        return kResultNoDevice;
    if (!src || !dst || src == m_depthBuffer.get() || dst == m_depthBuffer.get())
        return kResultInvalidCall;
    auto* s = static_cast<GlSurface*>(src);
    auto* d = static_cast<GlSurface*>(dst);
    const Rect sr = srcRect ? *srcRect : Rect{0, 0, s->GetWidth(), s->GetHeight()};
    const Rect dr = dstRect ? *dstRect : Rect{0, 0, d->GetWidth(), d->GetHeight()};
    auto valid = [](const Rect& r, const GfxSurface* x) {
        return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= x->GetWidth() &&
               r.bottom <= x->GetHeight();
    };
    if (!valid(sr, s) || !valid(dr, d))
        return kResultInvalidCall;
    // Texture surfaces keep row 0 at the top, the window's buffer at the bottom.
    auto glRect = [](const Rect& r, GlSurface* x, GLint out[4]) {
        if (x->IsBackBuffer()) {
            out[0] = r.left; out[1] = x->GetHeight() - r.bottom; out[2] = r.right; out[3] = x->GetHeight() - r.top;
        } else {
            out[0] = r.left; out[1] = r.top; out[2] = r.right; out[3] = r.bottom;
        }
    };
    GLint a[4], b[4];
    glRect(sr, s, a);
    glRect(dr, d, b);
    if (s->IsBackBuffer() != d->IsBackBuffer())
        std::swap(b[1], b[3]);
    // Fetch both first: making a target's framebuffer binds it, which would undo the read binding.
    const GLuint readBuffer = s->Framebuffer();
    const GLuint drawBuffer = d->Framebuffer();
    GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, readBuffer));
    GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawBuffer));
    GL(glBlitFramebuffer(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], GL_COLOR_BUFFER_BIT, GL_LINEAR));
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_target->Framebuffer()));
    return kResultOk;
}

int32_t GlDevice::ReadRect(GLuint fbo, bool flipped, int surfaceHeight, int x, int y, int w, int h,
                           std::vector<uint32_t>* out)
{
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
    const int glY = flipped ? surfaceHeight - y - h : y;
    GL(glReadPixels(x, glY, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data()));
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_target->Framebuffer()));
    out->resize(rows.size());
    for (int r = 0; r < h; ++r) {
        const int from = flipped ? h - 1 - r : r;
        std::copy_n(rows.begin() + static_cast<ptrdiff_t>(from) * w, w, out->begin() + static_cast<ptrdiff_t>(r) * w);
    }
    return kResultOk;
}

int32_t GlDevice::ReadPixels(int x, int y, int width, int height, std::vector<uint32_t>* argb)
{
    if (!m_context)
        return kResultNoDevice;
    if (!argb || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > m_target->GetWidth() ||
        y + height > m_target->GetHeight())
        return kResultInvalidCall;
    return ReadRect(m_target->Framebuffer(), m_target->IsBackBuffer(), m_target->GetHeight(), x, y, width, height,
                    argb);
}

void GlDevice::ApplyRaster()
{
    using R = GfxRenderState;
    const GfxStateBlock& s = m_state;
    auto toggle = [](GLenum cap, int want, int& have) {
        if (want != have) {
            if (want)
                GL(glEnable(cap));
            else
                GL(glDisable(cap));
            have = want;
        }
    };
    toggle(GL_DEPTH_TEST, s.Render(R::DepthEnable) ? 1 : 0, m_gl.depthTest);
    const int depthWrite = s.Render(R::DepthWrite) ? 1 : 0;
    if (depthWrite != m_gl.depthWrite) {
        GL(glDepthMask(depthWrite ? GL_TRUE : GL_FALSE));
        m_gl.depthWrite = depthWrite;
    }
    const GLenum depthFunc = CompareFunc(s.Render(R::DepthFunc));
    if (depthFunc != m_gl.depthFunc) {
        GL(glDepthFunc(depthFunc));
        m_gl.depthFunc = depthFunc;
    }
    toggle(GL_BLEND, s.Render(R::AlphaBlendEnable) ? 1 : 0, m_gl.blend);
    const GLenum src = BlendFactor(s.Render(R::SrcBlend)), dst = BlendFactor(s.Render(R::DestBlend));
    if (src != m_gl.src || dst != m_gl.dst) {
        GL(glBlendFunc(src, dst));
        m_gl.src = src;
        m_gl.dst = dst;
    }
    const GLenum equation = BlendEquation(s.Render(R::BlendOp));
    if (equation != m_gl.equation) {
        GL(glBlendEquation(equation));
        m_gl.equation = equation;
    }
    const uint32_t cull = s.Render(R::CullMode);
    toggle(GL_CULL_FACE, cull == kCullClockwise || cull == kCullCounterClockwise ? 1 : 0, m_gl.cull);
    // Clip space keeps its orientation in the window's buffer, so the engine's winding holds
    // there; a texture target is drawn upside down, which mirrors it.
    bool cullClockwiseInGl = cull == kCullClockwise;
    if (!m_target->IsBackBuffer())
        cullClockwiseInGl = !cullClockwiseInGl;
    const int frontCw = cullClockwiseInGl ? 0 : 1;  // front is the side not culled
    if (frontCw != m_gl.frontCw) {
        GL(glFrontFace(frontCw ? GL_CW : GL_CCW));
        if (m_gl.frontCw == -1)
            GL(glCullFace(GL_BACK));
        m_gl.frontCw = frontCw;
    }
    const uint32_t mask = s.Render(R::ColorWriteEnable);
    if (mask != m_gl.colorMask) {
        GL(glColorMask((mask & kWriteRed) != 0, (mask & kWriteGreen) != 0, (mask & kWriteBlue) != 0,
                       (mask & kWriteAlpha) != 0));
        m_gl.colorMask = mask;
    }
    // The engine's clockwise triangles are clockwise on the window and turn over in a texture target.
    ApplyStencil(m_target->IsBackBuffer() == (frontCw == 1));
    // A sprite's texture runs down the engine's screen: in a target drawn upside down, up.
    const int origin = m_target->IsBackBuffer() ? 0 : 1;
    if (origin != m_gl.pointOrigin) {
        GL(glPointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, origin ? GL_LOWER_LEFT : GL_UPPER_LEFT));
        m_gl.pointOrigin = origin;
    }
    const GLenum polygon = s.Render(R::FillMode) == kFillWireframe ? GL_LINE
                           : s.Render(R::FillMode) == kFillPoint   ? GL_POINT
                                                                   : GL_FILL;
    if (polygon != m_gl.polygon) {
        GL(glPolygonMode(GL_FRONT_AND_BACK, polygon));
        m_gl.polygon = polygon;
    }
    m_rasterDirty = false;
}

GLenum StencilOp(uint32_t v)
{
    switch (v) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

void GlDevice::ApplyStencil(bool clockwiseIsFront)
{
    using R = GfxRenderState;
    const GfxStateBlock& s = m_state;
    const int on = s.Render(R::StencilEnable) ? 1 : 0;
    if (on != m_gl.stencilTest) {
        if (on)
            GL(glEnable(GL_STENCIL_TEST));
        else
            GL(glDisable(GL_STENCIL_TEST));
        m_gl.stencilTest = on;
    }
    if (!on)
        return;
    // Clockwise triangles take the plain states; with two-sided stencil the counter-clockwise
    // ones take the Ccw states.
    const bool twoSided = s.Render(R::TwoSidedStencil) != 0;
    const std::array<uint32_t, 12> want = {
        s.Render(R::StencilFunc), s.Render(R::StencilFail), s.Render(R::StencilDepthFail), s.Render(R::StencilPass),
        twoSided ? s.Render(R::CcwStencilFunc) : s.Render(R::StencilFunc),
        twoSided ? s.Render(R::CcwStencilFail) : s.Render(R::StencilFail),
        twoSided ? s.Render(R::CcwStencilDepthFail) : s.Render(R::StencilDepthFail),
        twoSided ? s.Render(R::CcwStencilPass) : s.Render(R::StencilPass),
        s.Render(R::StencilRef) & 0xFF, s.Render(R::StencilMask) & 0xFF, s.Render(R::StencilWriteMask) & 0xFF,
        clockwiseIsFront ? 1u : 0u};
    if (m_gl.stencilKnown && want == m_gl.stencil)
        return;
    const GLenum cw = clockwiseIsFront ? GL_FRONT : GL_BACK;
    const GLenum ccw = clockwiseIsFront ? GL_BACK : GL_FRONT;
    const GLint ref = static_cast<GLint>(want[8]);
    GL(glStencilFuncSeparate(cw, CompareFunc(want[0]), ref, want[9]));
    GL(glStencilOpSeparate(cw, StencilOp(want[1]), StencilOp(want[2]), StencilOp(want[3])));
    GL(glStencilFuncSeparate(ccw, CompareFunc(want[4]), ref, want[9]));
    GL(glStencilOpSeparate(ccw, StencilOp(want[5]), StencilOp(want[6]), StencilOp(want[7])));
    GL(glStencilMask(want[10]));
    m_gl.stencil = want;
    m_gl.stencilKnown = true;
}

void GlDevice::ApplySamplers()
{
    for (int i = 0; i < kUnits; ++i) {
        if (m_samplerDirty[i]) {
            const GLuint smp = m_samplers[i];
            using S = GfxSamplerState;
            GL(glSamplerParameteri(smp, GL_TEXTURE_WRAP_S, AddressMode(m_state.Sampler(i, S::AddressU))));
            GL(glSamplerParameteri(smp, GL_TEXTURE_WRAP_T, AddressMode(m_state.Sampler(i, S::AddressV))));
            GL(glSamplerParameteri(smp, GL_TEXTURE_WRAP_R, AddressMode(m_state.Sampler(i, S::AddressW))));
            float border[4];
            ColorToVec4(m_state.Sampler(i, S::BorderColor), border);
            GL(glSamplerParameterfv(smp, GL_TEXTURE_BORDER_COLOR, border));
            const uint32_t mag = m_state.Sampler(i, S::MagFilter), min = m_state.Sampler(i, S::MinFilter),
                           mip = m_state.Sampler(i, S::MipFilter);
            GL(glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, mag == kFilterPoint || mag == kFilterNone ? GL_NEAREST : GL_LINEAR));
            const bool minLinear = !(min == kFilterPoint || min == kFilterNone);
            GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            if (mip == kFilterPoint)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip != kFilterNone)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            GL(glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter));
            GL(glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(m_state.Sampler(i, S::MipLodBias))));
            if (m_anisotropy) {
                const bool aniso = min == kFilterAnisotropic || mag == kFilterAnisotropic;
                const float level = aniso ? static_cast<float>(std::clamp<int>(
                                                static_cast<int>(m_state.Sampler(i, S::MaxAnisotropy)), 1, m_caps.maxAnisotropy))
                                          : 1.0f;
                GL(glSamplerParameterf(smp, GL_TEXTURE_MAX_ANISOTROPY_EXT, level));
            }
            m_samplerDirty[i] = false;
        }
    }
}

GfxShaderKey GlDevice::CurrentKey()
{
    bool bound[2] = {}, cube[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (m_textures[i]) {
            bound[i] = true;
            cube[i] = m_textures[i]->IsCube();
        }
    }
    int lights = 0;
    if (m_state.Render(GfxRenderState::Lighting)) {
        for (bool on : m_state.lightEnabled)
            lights += on ? 1 : 0;
    }
    m_activeLights = lights;
    return MakeShaderKey(m_state, bound, cube, lights);
}

void GlDevice::Use(Program* p)
{
    if (p != m_program) {
        GL(glUseProgram(p->name));
        m_program = p;
        ++m_stats.programSwitches;
    }
}

void GlDevice::BindTexture(int unit, GLenum target, GfxTexture* texture)
{
    auto* t = static_cast<GlTexture*>(texture);
    const Bound want{t ? t->Name() : 0u, t ? t->Target() : target};
    if (m_bound[static_cast<size_t>(unit)].name == want.name && m_bound[static_cast<size_t>(unit)].target == want.target)
        return;
    GL(glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)));
    GL(glBindTexture(want.target, want.name));
    m_bound[static_cast<size_t>(unit)] = want;
}

Program* GlDevice::UseProgram()
{
    const GfxShaderKey key = CurrentKey();
    auto it = m_programs.find(key);
    if (it == m_programs.end()) {
        Program p{};
        std::string error;
        if (!BuildProgram(GenerateVertexShader(key, !m_clipControl), GenerateFragmentShader(key, FixedVertexOutputs(key)),
                          &p, &error))
            std::fprintf(stderr, "Dravenmoor: generated shader does not build: %s\n", error.c_str());
        it = m_programs.emplace(key, p).first;
        ++m_stats.programsBuilt;
        m_program = nullptr;
    }
    Program* p = &it->second;
    if (!p->name)
        return nullptr;
    Use(p);
    // An unbound stage is never read by the generated code.
    for (int i = 0; i < 2; ++i) {
        if (m_textures[i])
            BindTexture(i, GL_TEXTURE_2D, m_textures[i]);
    }
    return p;
}

Program* GlDevice::UseShaderProgram()
{
    std::string error;
    GlShaderProgram::Variant* v = m_shader->Get(CurrentKey(), !m_clipControl, &m_stats.programsBuilt, &error);
    if (!v)
        return nullptr;  // reported when the program was made
    Use(&v->program);
    m_shader->Upload(*v);
    for (const GlShaderProgram::Sampler& smp : m_shader->Samplers())
        BindTexture(smp.unit, smp.target, m_textures[static_cast<size_t>(smp.unit)]);
    if (!m_shader->Pixel()) {
        for (int i = 0; i < 2; ++i) {
            if (m_textures[i])
                BindTexture(i, GL_TEXTURE_2D, m_textures[i]);
        }
    }
    return &v->program;
}

int32_t GlDevice::CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                      const std::vector<GfxSamplerUnit>& units, std::unique_ptr<GfxShaderProgram>* out,
                                      std::string* error)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    if (!out || (!vertex && !pixel) || (vertex && vertex->stage != GfxShaderStage::Vertex) ||
        (pixel && pixel->stage != GfxShaderStage::Pixel))
        return kResultInvalidCall;
    for (const GfxSamplerUnit& u : units) {
        if (u.unit < 0 || u.unit >= m_caps.maxSamplers) {
            if (error)
                *error = "sampler '" + u.name + "' on unit " + std::to_string(u.unit) + ": the driver offers " +
                         std::to_string(m_caps.maxSamplers) + " units";
            return kResultInvalidCall;
        }
    }
    auto program = std::make_unique<GlShaderProgram>(MakeLink(), vertex, pixel, units);
    // Linked now for the current states, so a program that cannot link is known at once.
    std::string why;
    if (!program->Get(CurrentKey(), !m_clipControl, &m_stats.programsBuilt, &why)) {
        if (error)
            *error = why;
        m_program = nullptr;
        return kResultBadData;
    }
    m_program = nullptr;
    *out = std::move(program);
    return kResultOk;
}

void GlDevice::UploadUniforms(Program& p)
{
    using R = GfxRenderState;
    auto vec4 = [](GLint l, const GfxColor& c) {
        if (l >= 0)
            GL(glUniform4f(l, c.r, c.g, c.b, c.a));
    };
    const bool targetChanged = p.targetVersion != m_targetVersion;
    if (targetChanged) {
        if (p.target >= 0)
            GL(glUniform4f(p.target, 2.0f / m_target->GetWidth(), 2.0f / m_target->GetHeight(),
                           m_target->IsBackBuffer() ? 1.0f : -1.0f, static_cast<float>(m_target->GetHeight())));
        p.targetVersion = m_targetVersion;
    }
    if (p.textureMatrixVersion != m_textureMatrixVersion) {
        if (p.texMatrix >= 0)
            GL(glUniformMatrix4fv(p.texMatrix, kGfxMaxStages, GL_FALSE,
                                  &m_state.transform[static_cast<size_t>(GfxTransform::Texture0)].m[0][0]));
        p.textureMatrixVersion = m_textureMatrixVersion;
    }
    if ((targetChanged || p.miscVersion != m_miscVersion) && (p.point >= 0 || p.pointScale >= 0)) {
        auto f = [&](R r) { return GfxBitsFloat(m_state.Render(r)); };
        if (p.point >= 0)
            GL(glUniform4f(p.point, f(R::PointSize), f(R::PointSizeMin), f(R::PointSizeMax), 0.0f));
        if (p.pointScale >= 0)
            GL(glUniform4f(p.pointScale, f(R::PointScaleA), f(R::PointScaleB), f(R::PointScaleC),
                           static_cast<float>(m_target->GetHeight())));
    }
    if (p.transformVersion != m_transformVersion) {
        if (p.worldView >= 0) {
            const Mat4 wv = MatMultiply(m_state.transform[0], m_state.transform[1]);
            // Row-major rows uploaded as GL columns: the shader's M * v is the engine's v * M.
            GL(glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]));
            GL(glUniformMatrix4fv(p.projection, 1, GL_FALSE, &m_state.transform[2].m[0][0]));
        }
        p.transformVersion = m_transformVersion;
    }
    if (p.materialVersion != m_materialVersion) {
        vec4(p.matDiffuse, m_state.material.diffuse);
        vec4(p.matAmbient, m_state.material.ambient);
        vec4(p.matSpecular, m_state.material.specular);
        vec4(p.matEmissive, m_state.material.emissive);
        if (p.power >= 0)
            GL(glUniform1f(p.power, m_state.material.power));
        if (p.ambient >= 0) {
            float a[4];
            ColorToVec4(m_state.Render(R::Ambient), a);
            GL(glUniform4fv(p.ambient, 1, a));
        }
        p.materialVersion = m_materialVersion;
    }
    if (p.lightVersion != m_lightVersion && m_activeLights > 0 && p.lightPosition >= 0) {
        float pos[kGfxMaxLights][4], dir[kGfxMaxLights][4], dif[kGfxMaxLights][4], spe[kGfxMaxLights][4],
            amb[kGfxMaxLights][4], att[kGfxMaxLights][4];
        const Mat4& view = m_state.transform[1];
        int n = 0;
        for (int i = 0; i < kGfxMaxLights && n < m_activeLights; ++i) {
            if (!m_state.lightEnabled[i])
                continue;
            const GfxLight& l = m_state.lights[i];
            const Vec3 p3 = Vec3TransformCoord(l.position, view);
            const Vec3 d3 = Vec3TransformNormal(l.direction, view);
            const bool point = l.type != GfxLightType::Directional;
            const float range = l.range > 0.0f ? l.range : 3.4e38f;
            const float rows[6][4] = {{p3.x, p3.y, p3.z, point ? 1.0f : 0.0f},
                                      {d3.x, d3.y, d3.z, 0.0f},
                                      {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a},
                                      {l.specular.r, l.specular.g, l.specular.b, l.specular.a},
                                      {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a},
                                      {l.attenuation0, l.attenuation1, l.attenuation2, range}};
            std::memcpy(pos[n], rows[0], 16);
            std::memcpy(dir[n], rows[1], 16);
            std::memcpy(dif[n], rows[2], 16);
            std::memcpy(spe[n], rows[3], 16);
            std::memcpy(amb[n], rows[4], 16);
            std::memcpy(att[n], rows[5], 16);
            ++n;
        }
        GL(glUniform4fv(p.lightPosition, n, &pos[0][0]));
        GL(glUniform4fv(p.lightDirection, n, &dir[0][0]));
        GL(glUniform4fv(p.lightDiffuse, n, &dif[0][0]));
        if (p.lightSpecular >= 0)
            GL(glUniform4fv(p.lightSpecular, n, &spe[0][0]));
        GL(glUniform4fv(p.lightAmbient, n, &amb[0][0]));
        GL(glUniform4fv(p.lightAttenuation, n, &att[0][0]));
        p.lightVersion = m_lightVersion;
    }
    if (p.miscVersion != m_miscVersion) {
        float c[4];
        if (p.factor >= 0) {
            ColorToVec4(m_state.Render(R::TextureFactor), c);
            GL(glUniform4fv(p.factor, 1, c));
        }
        if (p.fogColor >= 0) {
            ColorToVec4(m_state.Render(R::FogColor), c);
            GL(glUniform4fv(p.fogColor, 1, c));
        }
        if (p.fog >= 0)
            GL(glUniform4f(p.fog, GfxBitsFloat(m_state.Render(R::FogStart)), GfxBitsFloat(m_state.Render(R::FogEnd)),
                           GfxBitsFloat(m_state.Render(R::FogDensity)), 0.0f));
        if (p.alphaRef >= 0)
            GL(glUniform1f(p.alphaRef, static_cast<float>(m_state.Render(R::AlphaRef) & 0xFF) / 255.0f));
        p.miscVersion = m_miscVersion;
    }
}

bool GlDevice::PrepareDraw(GfxPrimitive type, uint32_t count)
{
    if (!m_context || count == 0 || GfxPrimitiveVertices(type, count) == 0)
        return false;
    if (m_rasterDirty)
        ApplyRaster();
    ApplySamplers();
    // A program that does not link draws nothing.
    Program* p = m_shader ? UseShaderProgram() : UseProgram();
    if (!p)
        return false;
    UploadUniforms(*p);
    ++m_stats.draws;
    return true;
}

void GlDevice::BindLayout(GLuint buffer, uintptr_t offset)
{
    const int layout = static_cast<int>(m_state.layout);
    if (buffer == m_boundBuffer && offset == m_boundOffset && layout == m_boundLayout)
        return;
    GL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
    auto at = [offset](uintptr_t o) { return reinterpret_cast<const void*>(offset + o); };
    if (m_state.layout == GfxVertexLayout::Scene) {
        const GLsizei stride = 48;
        for (GLuint i = 0; i < 6; ++i)
            GL(glEnableVertexAttribArray(i));
        GL(glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(0)));
        GL(glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, at(12)));
        GL(glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(24)));
        GL(glVertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(28)));
        GL(glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(32)));
        GL(glVertexAttribPointer(5, 2, GL_FLOAT, GL_FALSE, stride, at(40)));
    } else {
        const GLsizei stride = 28;
        GL(glEnableVertexAttribArray(0));
        GL(glDisableVertexAttribArray(1));
        GL(glEnableVertexAttribArray(2));
        GL(glDisableVertexAttribArray(3));
        GL(glEnableVertexAttribArray(4));
        GL(glDisableVertexAttribArray(5));
        GL(glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, at(0)));
        GL(glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(16)));
        GL(glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, at(20)));
    }
    m_boundBuffer = buffer;
    m_boundOffset = offset;
    m_boundLayout = layout;
}

int32_t GlDevice::DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count)
{
    auto* vb = static_cast<GlVertexBuffer*>(m_stream);
    const uint32_t stride = GfxVertexStride(m_state.layout);
    const uint64_t need = (static_cast<uint64_t>(startVertex) + GfxPrimitiveVertices(type, count)) * stride;
    if (!vb || m_streamOffset + need > vb->GetSize() || !vb->Ensure())
        return kResultInvalidCall;
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    BindLayout(vb->Name(), m_streamOffset);
    vb->MarkDrawn();
    GL(glDrawArrays(PrimitiveMode(type), static_cast<GLint>(startVertex),
                    static_cast<GLsizei>(GfxPrimitiveVertices(type, count))));
    return kResultOk;
}

int32_t GlDevice::DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t, uint32_t, uint32_t startIndex,
                                       uint32_t count)
{
    auto* vb = static_cast<GlVertexBuffer*>(m_stream);
    auto* ib = static_cast<GlIndexBuffer*>(m_indices);
    const uint64_t indices = GfxPrimitiveVertices(type, count);
    if (!vb || !ib || (static_cast<uint64_t>(startIndex) + indices) * 2 > ib->GetSize() || !vb->Ensure() ||
        !ib->Ensure())
        return kResultInvalidCall;
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    BindLayout(vb->Name(), m_streamOffset);
    GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Name()));
    vb->MarkDrawn();
    ib->MarkDrawn();
    GL(glDrawElementsBaseVertex(PrimitiveMode(type), static_cast<GLsizei>(indices), GL_UNSIGNED_SHORT,
                                reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * 2), baseVertex));
    return kResultOk;
}

int32_t GlDevice::DrawPrimitiveFrom(GfxPrimitive type, uint32_t count, const void* vertices)
{
    if (!vertices)
        return kResultInvalidCall;
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    const uint32_t n = GfxPrimitiveVertices(type, count);
    const uint32_t bytes = n * GfxVertexStride(m_state.layout);
    GL(glBindBuffer(GL_ARRAY_BUFFER, m_scratch[0]));
    GL(glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW));
    m_boundBuffer = 0xFFFFFFFF;
    BindLayout(m_scratch[0], 0);
    GL(glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(n)));
    return kResultOk;
}

int32_t GlDevice::DrawIndexedPrimitiveFrom(GfxPrimitive type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                           const uint16_t* indices, const void* vertices)
{
    if (!indices || !vertices || vertexCount == 0)
        return kResultInvalidCall;
    const uint32_t n = GfxPrimitiveVertices(type, count);
    for (uint32_t i = 0; i < n; ++i) {
        if (indices[i] >= minIndex + vertexCount)
            return kResultInvalidCall;
    }
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    GL(glBindBuffer(GL_ARRAY_BUFFER, m_scratch[0]));
    GL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + vertexCount) * GfxVertexStride(m_state.layout),
                    vertices, GL_STREAM_DRAW));
    m_boundBuffer = 0xFFFFFFFF;
    BindLayout(m_scratch[0], 0);
    GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_scratch[1]));
    GL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, n * 2, indices, GL_STREAM_DRAW));
    GL(glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, nullptr));
    return kResultOk;
}

} // namespace

std::unique_ptr<GfxOpenGLDevice> CreateGfxOpenGL(WindowHandle window, const GfxOpenGLOptions& options)
{
    return std::make_unique<GlDevice>(static_cast<SDL_Window*>(window), options);
}

} // namespace Platform
