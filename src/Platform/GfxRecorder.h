#pragma once
#include <map>
#include <memory>
#include <vector>

#include "Platform/Gfx.h"

// A device with no window for tests: it keeps the states, the buffer contents and a record of
// every call, and can be told what the adapter offers and which call should fail next.

namespace Platform {

enum class GfxCall : uint32_t {
    Create, Reset, Clear, BeginScene, EndScene, Present,
    CreateVertexBuffer, CreateIndexBuffer, CreateTexture, CreateCubeTexture, CreateTextureFromImage,
    LockVertexBuffer, LockIndexBuffer,
    SetRenderTarget, SetDepthStencil, CopySurface, ReadSurface,
    SetRenderState, SetStageState, SetSamplerState, SetTexture, SetTransform, SetLight, EnableLight,
    SetMaterial, SetVertexLayout, SetStreamSource, SetIndices,
    DrawPrimitive, DrawIndexedPrimitive, DrawPrimitiveFrom, DrawIndexedPrimitiveFrom,
    CreateShaderProgram, SetShaderProgram,
};

struct GfxRecord {
    GfxCall call;
    int32_t result = 0;
    uint32_t args[6] = {};          // the call's integer arguments in order
    const void* object = nullptr;   // the resource concerned, if any
    // Draws: the vertex bytes drawn (from memory or from the bound buffer) and the indices.
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
};

class GfxRecorder;

// A program made by the recorder: it keeps the code and the values set, and links nothing.
class GfxRecordedProgram final : public GfxShaderProgram {
public:
    GfxRecordedProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel, std::vector<GfxSamplerUnit> units,
                       std::shared_ptr<GfxRecorder*> owner);
    ~GfxRecordedProgram() override;
    const std::vector<GfxShaderUniform>& GetUniforms() const override { return m_uniforms; }
    void SetUniform(int index, const float* values, size_t count) override;

    // The values last set, by HLSL name (empty when never set or unknown).
    std::vector<float> Values(const std::string& name) const;
    const GfxShaderCode* Vertex() const { return m_vertex.get(); }
    const GfxShaderCode* Pixel() const { return m_pixel.get(); }
    const std::vector<GfxSamplerUnit>& Units() const { return m_units; }

private:
    std::unique_ptr<GfxShaderCode> m_vertex, m_pixel;
    std::vector<GfxSamplerUnit> m_units;
    std::vector<GfxShaderUniform> m_uniforms;
    std::vector<std::vector<float>> m_values;
    std::shared_ptr<GfxRecorder*> m_owner;
};

class GfxRecorder : public GfxDevice {
public:
    GfxRecorder();
    ~GfxRecorder() override;

    // What the adapter offers. By default: 640x480 .. 1280x1024 in X8R8G8B8 and R5G6B5, the
    // 32-bit and R5G6B5 display formats, every texture format, pixel shader 2.0, anisotropy 16.
    void SetDisplayModes(std::vector<GfxDisplayMode> modes) { m_modes = std::move(modes); }
    void SetDisplayFormats(std::vector<GfxFormat> formats) { m_displayFormats = std::move(formats); }
    void SetTextureFormats(std::vector<GfxFormat> formats) { m_textureFormats = std::move(formats); }
    // The next call of this kind fails with code (and is recorded as failed).
    void FailNext(GfxCall call, int32_t code);
    // The device is lost until a Reset succeeds.
    void LoseDevice() { m_lost = true; }
    // Whether a discarding lock fills the buffer with a pattern (on unless turned off), so code
    // relying on what a discarded buffer held shows; benchmarks turn it off to time the engine.
    void SetDiscardPattern(bool on) { m_discardPattern = on; }
    bool GetDiscardPattern() const { return m_discardPattern; }

    const std::vector<GfxRecord>& Records() const { return m_records; }
    void ClearRecords()
    {
        m_records.clear();
        m_frameStarts.clear();
    }
    // From now on only the calls of the last `frames` frames (each ended by Present) and of the
    // frame being drawn are kept, so a run of thousands of frames does not keep every draw's
    // bytes; 0, the default, keeps every call.
    void KeepFrames(size_t frames);
    size_t Count(GfxCall call) const;
    // The last record of this kind, or null.
    const GfxRecord* Last(GfxCall call) const;
    const GfxPresentParams& GetParams() const { return m_params; }
    bool IsCreated() const { return m_created; }
    // Buffers and textures made by this device and not yet destroyed.
    int LiveResources() const { return *m_live; }
    // The bytes a buffer made by a recorder holds, or null for another device's buffer.
    static const std::vector<uint8_t>* Contents(const GfxVertexBuffer* buffer);
    static const std::vector<uint8_t>* Contents(const GfxIndexBuffer* buffer);

    std::vector<GfxDisplayMode> GetDisplayModes(GfxFormat format) const override;
    bool CheckDisplayFormat(GfxFormat format, bool windowed) const override;
    bool CheckTextureFormat(GfxFormat display, GfxFormat texture) const override;
    int32_t Create(const GfxPresentParams& params) override;
    GfxCaps GetCaps() const override { return m_caps; }
    // What GetCaps answers from now on.
    void SetCaps(const GfxCaps& caps) { m_caps = caps; }
    int32_t CheckState() const override;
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
    GfxSurface* GetRenderTarget() override;
    GfxSurface* GetDepthStencil() override;
    int32_t SetRenderTarget(GfxSurface* surface) override;
    int32_t SetDepthStencil(GfxSurface* surface) override;
    int32_t CopySurface(GfxSurface* src, const Rect* srcRect, GfxSurface* dst, const Rect* dstRect) override;
    int32_t ReadSurface(GfxSurface* surface, std::vector<uint32_t>* argb) override;
    int32_t SetRenderState(GfxRenderState state, uint32_t value) override;
    uint32_t GetRenderState(GfxRenderState state) const override { return m_state.Render(state); }
    int32_t SetStageState(int stage, GfxStageState state, uint32_t value) override;
    uint32_t GetStageState(int stage, GfxStageState state) const override;
    int32_t SetSamplerState(int sampler, GfxSamplerState state, uint32_t value) override;
    uint32_t GetSamplerState(int sampler, GfxSamplerState state) const override;
    int32_t SetTexture(int stage, GfxTexture* texture) override;
    GfxTexture* GetTexture(int stage) const override;
    int32_t SetTransform(GfxTransform which, const Mat4& m) override;
    Mat4 GetTransform(GfxTransform which) const override { return m_state.transform[static_cast<size_t>(which)]; }
    int32_t SetLight(int index, const GfxLight& light) override;
    int32_t EnableLight(int index, bool enable) override;
    int32_t SetMaterial(const GfxMaterial& material) override;
    const GfxStateBlock& GetStates() const override { return m_state; }
    int32_t SetVertexLayout(GfxVertexLayout layout) override;
    int32_t SetStreamSource(GfxVertexBuffer* buffer, uint32_t offsetBytes) override;
    int32_t SetIndices(GfxIndexBuffer* buffer) override;
    int32_t DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) override;
    int32_t DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t count) override;
    int32_t DrawPrimitiveFrom(GfxPrimitive type, uint32_t count, const void* vertices) override;
    int32_t DrawIndexedPrimitiveFrom(GfxPrimitive type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                     const uint16_t* indices, const void* vertices) override;
    int32_t CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                const std::vector<GfxSamplerUnit>& units, std::unique_ptr<GfxShaderProgram>* out,
                                std::string* error) override;
    int32_t SetShaderProgram(GfxShaderProgram* program) override;
    GfxShaderProgram* GetShaderProgram() const override { return m_program; }

    // Called by this device's buffers when they are locked, with the buffer's own verdict;
    // returns the result the lock gives.
    int32_t NoteLock(GfxCall call, const void* buffer, uint32_t offset, uint32_t size, uint32_t flags,
                     int32_t result);
    // Called by a resource's destructor, so the device forgets what it has bound.
    void Forget(const void* resource);

private:
    class Surface;
    GfxRecord& Record(GfxCall call, int32_t result, const void* object = nullptr);
    int32_t TakeFailure(GfxCall call);
    // After a Present: forgets the calls of frames older than those KeepFrames keeps.
    void DropOldFrames();
    // A recorded buffer of type Made, or the failure the call was set to give.
    template <class Made, class Base>
    int32_t CreateBuffer(GfxCall call, uint32_t bytes, uint32_t usage, std::unique_ptr<Base>* out);
    bool CheckDraw(GfxPrimitive type, uint32_t count) const;

    GfxStateBlock m_state;
    GfxPresentParams m_params;
    GfxCaps m_caps;
    std::vector<GfxDisplayMode> m_modes;
    std::vector<GfxFormat> m_displayFormats;
    std::vector<GfxFormat> m_textureFormats;
    std::map<GfxCall, int32_t> m_failNext;
    std::vector<GfxRecord> m_records;
    size_t m_framesKept = 0;
    // Where each frame still kept begins in m_records, oldest first (KeepFrames only).
    std::vector<size_t> m_frameStarts;
    std::shared_ptr<int> m_live;
    // The back buffer and depth buffer of the device.
    std::unique_ptr<Surface> m_backBuffer;
    std::unique_ptr<Surface> m_depthBuffer;
    GfxSurface* m_target = nullptr;
    GfxSurface* m_depth = nullptr;
    std::array<GfxTexture*, kGfxMaxSamplers> m_textures{};
    GfxVertexBuffer* m_stream = nullptr;
    uint32_t m_streamOffset = 0;
    GfxIndexBuffer* m_indices = nullptr;
    GfxShaderProgram* m_program = nullptr;
    // Resources still alive; the device's back-pointer from them is cut when it goes.
    std::shared_ptr<GfxRecorder*> m_self;
    bool m_created = false;
    bool m_lost = false;
    bool m_discardPattern = true;
    bool m_inScene = false;
};

} // namespace Platform
