#pragma once
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/GfxOpenGL.h"
#include "Platform/GfxOpenGLShader.h"
#include "Platform/Results.h"

// What the parts of the GL device share: its resource, program and device classes. The device
// is split by what it does: GfxOpenGL.cpp makes the context and presents, GfxOpenGLResources.cpp
// holds buffers, textures and surfaces, GfxOpenGLStates.cpp turns states into GL states,
// GfxOpenGLPrograms.cpp builds and feeds programs and GfxOpenGLDraw.cpp draws.
// Only these files include it.

namespace Platform::OpenGL {

extern uint64_t g_glCalls;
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

bool GetFormatInfo(GfxFormat f, FormatInfo* out);
void ColorToVec4(uint32_t argb, float out[4]);

// A GL buffer written in place: a lock hands out a pointer into the buffer's own storage, so the
// data goes to the GPU without a second copy.
// - Dynamic buffers, where the driver has buffer storage, are mapped once for good (persistent,
//   coherent). A discarding lock moves on to a storage no draw still reads: the one in use when no
//   draw has read it since, else one whose fence has passed (checked without waiting), else a new
//   one. A few storages per buffer cover the frames a driver keeps in flight, so the CPU never
//   waits for the GPU; past that many it waits for the oldest, and says so in the statistics.
// - Without buffer storage a dynamic buffer has the same storages and fences, and a discarding
//   lock maps the free storage it moves on to until the unlock.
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
    int32_t ReadSurface(GfxSurface* surface, std::vector<uint32_t>* argb) override;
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
    // A vertex or index buffer on the context: the two differ only in their type.
    template <class Buffer, class Base>
    int32_t CreateBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<Base>* out);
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

// Made once, beside their definitions, for the two kinds of buffer.
extern template class GlBuffer<GfxVertexBuffer>;
extern template class GlBuffer<GfxIndexBuffer>;

} // namespace Platform::OpenGL
