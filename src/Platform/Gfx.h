#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Math.h"
#include "Platform/ShaderCompiler.h"

// The graphics device the renderer draws through: buffers, textures, render targets, the
// fixed-function states, transforms, lights, material and draws, shaped after the device the
// game was written against. Engine-side conventions are kept here (row-vector matrices, clip
// depth [0, 1], pixel centres at integer coordinates, clockwise front faces); a backend converts
// them to its own API. Every call returns a result code from Platform/Results.h where it can fail.
//
// Numeric values of the enumerations below follow the classic device numbering, because effect
// files may give states as plain numbers.

namespace Platform {

struct Image;

enum class GfxFormat : uint32_t {
    Unknown = 0,
    A8R8G8B8,
    X8R8G8B8,
    R5G6B5,
    X1R5G5B5,
    A1R5G5B5,
    A4R4G4B4,
    L8,
    A8,
    A8L8,
    R32F,  // one 32-bit float channel; green, blue and alpha read as 1
    Dxt1,
    Dxt3,
    Dxt5,
    D16,
    D24S8,
};

// Bits per pixel of an uncompressed format, or 0 for compressed, depth and unknown formats.
int GfxFormatBits(GfxFormat format);
bool GfxFormatIsCompressed(GfxFormat format);
// Bytes of one level of a w x h surface in the format (4x4 blocks for compressed formats).
uint32_t GfxLevelBytes(GfxFormat format, uint32_t width, uint32_t height);

enum class GfxRenderState : uint32_t {
    DepthEnable,
    DepthWrite,
    DepthFunc,
    FillMode,
    CullMode,
    Lighting,
    SpecularEnable,
    NormalizeNormals,
    AlphaBlendEnable,
    SrcBlend,
    DestBlend,
    BlendOp,
    AlphaTestEnable,
    AlphaRef,
    AlphaFunc,
    FogEnable,
    FogVertexMode,
    FogTableMode,
    FogColor,
    FogStart,  // float bits
    FogEnd,    // float bits
    FogDensity,  // float bits
    Ambient,
    TextureFactor,
    DitherEnable,
    Clipping,
    MultisampleAntialias,
    ColorWriteEnable,
    DiffuseMaterialSource,
    SpecularMaterialSource,
    AmbientMaterialSource,
    EmissiveMaterialSource,
    DepthBias,  // float bits
    // The stencil test; the device keeps an 8-bit stencil buffer with its depth buffer.
    StencilEnable,
    StencilFail,
    StencilDepthFail,
    StencilPass,
    StencilFunc,
    StencilRef,
    StencilMask,
    StencilWriteMask,
    TwoSidedStencil,  // the Ccw states below apply to counter-clockwise triangles
    CcwStencilFail,
    CcwStencilDepthFail,
    CcwStencilPass,
    CcwStencilFunc,
    // Points: sizes in pixels, float bits; a sprite spreads the texture over its square.
    PointSize,
    PointSizeMin,
    PointSizeMax,
    PointSpriteEnable,
    PointScaleEnable,
    PointScaleA,
    PointScaleB,
    PointScaleC,
    ColorVertex,  // off: the material sources ignore the vertex colours
    LocalViewer,  // off: specular highlights are taken with the viewer far away along +z
    Count
};

enum class GfxStageState : uint32_t {
    ColorOp,
    ColorArg1,
    ColorArg2,
    AlphaOp,
    AlphaArg1,
    AlphaArg2,
    TexCoordIndex,
    TextureTransformFlags,
    Count
};

enum class GfxSamplerState : uint32_t {
    AddressU,
    AddressV,
    AddressW,
    BorderColor,
    MagFilter,
    MinFilter,
    MipFilter,
    MipLodBias,  // float bits
    MaxMipLevel,
    MaxAnisotropy,
    Count
};

enum GfxCompare : uint32_t {
    kCompareNever = 1, kCompareLess, kCompareEqual, kCompareLessEqual, kCompareGreater,
    kCompareNotEqual, kCompareGreaterEqual, kCompareAlways
};
enum GfxBlend : uint32_t {
    kBlendZero = 1, kBlendOne, kBlendSrcColor, kBlendInvSrcColor, kBlendSrcAlpha, kBlendInvSrcAlpha,
    kBlendDestAlpha, kBlendInvDestAlpha, kBlendDestColor, kBlendInvDestColor, kBlendSrcAlphaSat
};
enum GfxBlendOp : uint32_t {
    kBlendOpAdd = 1, kBlendOpSubtract, kBlendOpRevSubtract, kBlendOpMin, kBlendOpMax
};
enum GfxCull : uint32_t { kCullNone = 1, kCullClockwise, kCullCounterClockwise };
enum GfxFill : uint32_t { kFillPoint = 1, kFillWireframe, kFillSolid };
enum GfxFog : uint32_t { kFogNone = 0, kFogExp, kFogExp2, kFogLinear };
enum GfxMaterialSource : uint32_t { kSourceMaterial = 0, kSourceColor1, kSourceColor2 };
enum GfxTextureOp : uint32_t {
    kOpDisable = 1, kOpSelectArg1, kOpSelectArg2, kOpModulate, kOpModulate2x, kOpModulate4x, kOpAdd,
    kOpAddSigned, kOpAddSigned2x, kOpSubtract, kOpAddSmooth, kOpBlendDiffuseAlpha,
    kOpBlendTextureAlpha, kOpBlendFactorAlpha, kOpBlendTextureAlphaPremultiplied,
    kOpBlendCurrentAlpha
};
// A texture-stage argument: one source plus optional modifier bits.
enum GfxStencilOp : uint32_t {
    kStencilKeep = 1, kStencilZero, kStencilReplace, kStencilIncrSat, kStencilDecrSat, kStencilInvert,
    kStencilIncr, kStencilDecr
};
enum GfxColorWrite : uint32_t { kWriteRed = 1, kWriteGreen = 2, kWriteBlue = 4, kWriteAlpha = 8 };
// TexCoordIndex: the vertex's set in the low bits, or coordinates made from the vertex in eye space.
enum GfxTexCoordSource : uint32_t {
    kTexCoordPassThru = 0, kTexCoordCameraNormal = 0x10000, kTexCoordCameraPosition = 0x20000,
    kTexCoordCameraReflection = 0x30000, kTexCoordSphereMap = 0x40000
};
// TextureTransformFlags: how many coordinates the texture matrix gives, and whether they are divided by the last.
enum GfxTextureTransform : uint32_t { kTransformDisable = 0, kTransformProjected = 256 };
enum GfxArg : uint32_t {
    kArgDiffuse = 0, kArgCurrent, kArgTexture, kArgFactor, kArgSpecular, kArgTemp,
    kArgComplement = 0x10, kArgAlphaReplicate = 0x20
};
enum GfxAddress : uint32_t { kAddressWrap = 1, kAddressMirror, kAddressClamp, kAddressBorder, kAddressMirrorOnce };
enum GfxFilter : uint32_t { kFilterNone = 0, kFilterPoint, kFilterLinear, kFilterAnisotropic };

enum class GfxTransform : uint32_t {
    World, View, Projection,
    Texture0, Texture1, Texture2, Texture3, Texture4, Texture5, Texture6, Texture7,
    Count
};

enum class GfxPrimitive : uint32_t {
    PointList = 1, LineList, LineStrip, TriangleList, TriangleStrip, TriangleFan
};
// Vertices a draw of count primitives reads.
uint32_t GfxPrimitiveVertices(GfxPrimitive type, uint32_t count);

// The two vertex layouts the engine draws with.
enum class GfxVertexLayout : uint32_t {
    Scene,   // position, normal, diffuse, specular, two uv pairs: 48 bytes
    Screen,  // pre-transformed x, y, z, rhw, diffuse, one uv pair: 28 bytes
};
uint32_t GfxVertexStride(GfxVertexLayout layout);

struct GfxSceneVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
    float u2, v2;
};
static_assert(sizeof(GfxSceneVertex) == 48);

struct GfxScreenVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(GfxScreenVertex) == 28);

// Usage bits of buffers and textures.
enum GfxUsage : uint32_t {
    kUsageWriteOnly = 0x8,
    kUsageDoNotClip = 0x20,
    kUsageDynamic = 0x200,
    kUsageRenderTarget = 0x1,
};
// Lock bits.
enum GfxLock : uint32_t {
    kLockReadOnly = 0x10,
    kLockNoSysLock = 0x800,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
};
// Clear bits.
enum GfxClear : uint32_t { kClearTarget = 1, kClearDepth = 2, kClearStencil = 4 };

struct GfxColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
    bool operator==(const GfxColor&) const = default;
};

enum class GfxLightType : uint32_t { Point = 1, Spot, Directional };

struct GfxLight {
    GfxLightType type = GfxLightType::Directional;
    GfxColor diffuse, specular, ambient;
    Vec3 position;
    Vec3 direction{0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 1.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;
};

struct GfxMaterial {
    GfxColor diffuse, ambient, specular, emissive;
    float power = 0.0f;
};

constexpr int kGfxMaxLights = 30;
constexpr int kGfxMaxStages = 8;
// Shader model 3.0's sixteen samplers; textures are bound per sampler.
constexpr int kGfxMaxSamplers = 16;

// Packs a colour the way the engine stores one (A8R8G8B8).
constexpr uint32_t GfxArgb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}
uint32_t GfxFloatBits(float f);
float GfxBitsFloat(uint32_t bits);

// Every state the device keeps, as one value: the backends hold the current one, effects save
// and restore parts of it.
struct GfxStateBlock {
    std::array<uint32_t, static_cast<size_t>(GfxRenderState::Count)> render{};
    std::array<std::array<uint32_t, static_cast<size_t>(GfxStageState::Count)>, kGfxMaxStages> stage{};
    std::array<std::array<uint32_t, static_cast<size_t>(GfxSamplerState::Count)>, kGfxMaxSamplers> sampler{};
    std::array<Mat4, static_cast<size_t>(GfxTransform::Count)> transform{};
    std::array<GfxLight, kGfxMaxLights> lights{};
    std::array<bool, kGfxMaxLights> lightEnabled{};
    GfxMaterial material;
    GfxVertexLayout layout = GfxVertexLayout::Scene;

    // The values a freshly made or reset device starts with.
    static GfxStateBlock Defaults();

    uint32_t& Render(GfxRenderState s) { return render[static_cast<size_t>(s)]; }
    uint32_t Render(GfxRenderState s) const { return render[static_cast<size_t>(s)]; }
    uint32_t& Stage(int i, GfxStageState s) { return stage[i][static_cast<size_t>(s)]; }
    uint32_t Stage(int i, GfxStageState s) const { return stage[i][static_cast<size_t>(s)]; }
    uint32_t& Sampler(int i, GfxSamplerState s) { return sampler[i][static_cast<size_t>(s)]; }
    uint32_t Sampler(int i, GfxSamplerState s) const { return sampler[i][static_cast<size_t>(s)]; }
};

struct GfxDisplayMode {
    int width = 0;
    int height = 0;
    GfxFormat format = GfxFormat::Unknown;
    bool operator==(const GfxDisplayMode&) const = default;
};

struct GfxPresentParams {
    int width = 0;
    int height = 0;
    bool windowed = true;
    GfxFormat backBufferFormat = GfxFormat::A8R8G8B8;
    GfxFormat depthFormat = GfxFormat::D16;
    bool discardDepth = false;
    int swapInterval = 0;  // 0: present at once, never wait for the display
};

struct GfxCaps {
    int vertexShaderMajor = 0;
    int vertexShaderMinor = 0;
    int pixelShaderMajor = 0;
    int pixelShaderMinor = 0;
    int maxAnisotropy = 1;
    int maxLights = kGfxMaxLights;
    int maxTextureSize = 2048;
    int maxSamplers = kGfxMaxSamplers;  // the texture units a draw may read, at most kGfxMaxSamplers
    // Draws on this processor (a software rasteriser): reading a surface back waits for no other
    // processor, while every pixel drawn costs this one.
    bool cpuRaster = false;
};

class GfxVertexBuffer {
public:
    virtual ~GfxVertexBuffer() = default;
    virtual uint32_t GetSize() const = 0;
    virtual uint32_t GetUsage() const = 0;
    // size 0 locks from offset to the end. Fails when already locked or out of range.
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
};

// Indices are always 16-bit.
class GfxIndexBuffer {
public:
    virtual ~GfxIndexBuffer() = default;
    virtual uint32_t GetSize() const = 0;
    virtual uint32_t GetUsage() const = 0;
    virtual int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;
};

// One level of a texture, the back buffer or the depth buffer. Owned by its texture or the device.
class GfxSurface {
public:
    virtual ~GfxSurface() = default;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual GfxFormat GetFormat() const = 0;
};

class GfxTexture {
public:
    virtual ~GfxTexture() = default;
    virtual bool IsCube() const = 0;
    virtual int GetWidth(int level = 0) const = 0;
    virtual int GetHeight(int level = 0) const = 0;
    virtual int GetLevelCount() const = 0;
    virtual GfxFormat GetFormat() const = 0;
    virtual uint32_t GetUsage() const = 0;
    // The most detailed level drawn from (0 = all levels); clamped to the last level.
    virtual int32_t SetLod(int level) = 0;
    virtual int GetLod() const = 0;
    // A level of a render-target texture (face 0..5 of a cube), or null.
    virtual GfxSurface* GetSurface(int level, int face = 0) = 0;
};

// A vertex and a pixel shader made for drawing; either may be missing, and the generated
// fixed-function stage stands in for it. The render states still apply around it.
class GfxShaderProgram {
public:
    virtual ~GfxShaderProgram() = default;
    // What the code of both stages reads, one entry per HLSL name.
    virtual const std::vector<GfxShaderUniform>& GetUniforms() const = 0;
    // Values as the effect keeps them: rows x columns floats per element, row by row; bools and
    // integers as whole floats. A count beyond the uniform's size is cut.
    virtual void SetUniform(int index, const float* values, size_t count) = 0;
};

// The texture unit each sampler of a program reads.
struct GfxSamplerUnit {
    std::string name;  // the HLSL name
    int unit = 0;
};

class GfxDevice {
public:
    virtual ~GfxDevice() = default;

    // Before creation: what the adapter offers.
    virtual std::vector<GfxDisplayMode> GetDisplayModes(GfxFormat format) const = 0;
    virtual bool CheckDisplayFormat(GfxFormat format, bool windowed) const = 0;
    virtual bool CheckTextureFormat(GfxFormat display, GfxFormat texture) const = 0;

    virtual int32_t Create(const GfxPresentParams& params) = 0;
    virtual GfxCaps GetCaps() const = 0;
    // Ok, or kResultDeviceLost / kResultDeviceNotReset while the device needs a Reset.
    virtual int32_t CheckState() const = 0;
    // Puts every state back to the defaults. Resources survive.
    virtual int32_t Reset(const GfxPresentParams& params) = 0;

    virtual int32_t Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil) = 0;
    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    virtual int32_t Present() = 0;

    virtual int32_t CreateVertexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxVertexBuffer>* out) = 0;
    virtual int32_t CreateIndexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxIndexBuffer>* out) = 0;
    // levels 0 makes the whole chain down to 1 x 1.
    virtual int32_t CreateTexture(int width, int height, int levels, uint32_t usage, GfxFormat format,
                                  std::unique_ptr<GfxTexture>* out) = 0;
    virtual int32_t CreateCubeTexture(int edge, int levels, uint32_t usage, GfxFormat format,
                                      std::unique_ptr<GfxTexture>* out) = 0;
    // Uploads a decoded image (2D or cube, its own levels). maxLevels 1 keeps only the top level;
    // 0 keeps the image's levels and makes the missing ones of an uncompressed image.
    virtual int32_t CreateTextureFromImage(const Image& image, int maxLevels, std::unique_ptr<GfxTexture>* out) = 0;

    // The current colour target (the back buffer unless a texture surface is set) and depth buffer.
    virtual GfxSurface* GetRenderTarget() = 0;
    virtual GfxSurface* GetDepthStencil() = 0;
    // null restores the back buffer / the device's depth buffer.
    virtual int32_t SetRenderTarget(GfxSurface* surface) = 0;
    virtual int32_t SetDepthStencil(GfxSurface* surface) = 0;
    // Copies between surfaces with a linear filter; null rectangles mean whole surfaces.
    struct Rect { int left, top, right, bottom; };
    virtual int32_t CopySurface(GfxSurface* src, const Rect* srcRect, GfxSurface* dst, const Rect* dstRect) = 0;
    // Reads a colour surface whole as A8R8G8B8 values, row 0 at the top, once what is drawn into
    // it so far is done (the caller waits for it); kResultNotImplemented where the device keeps no
    // pixels.
    virtual int32_t ReadSurface(GfxSurface* surface, std::vector<uint32_t>* argb) = 0;

    virtual int32_t SetRenderState(GfxRenderState state, uint32_t value) = 0;
    virtual uint32_t GetRenderState(GfxRenderState state) const = 0;
    virtual int32_t SetStageState(int stage, GfxStageState state, uint32_t value) = 0;
    virtual uint32_t GetStageState(int stage, GfxStageState state) const = 0;
    virtual int32_t SetSamplerState(int sampler, GfxSamplerState state, uint32_t value) = 0;
    virtual uint32_t GetSamplerState(int sampler, GfxSamplerState state) const = 0;
    virtual int32_t SetTexture(int stage, GfxTexture* texture) = 0;
    virtual GfxTexture* GetTexture(int stage) const = 0;
    virtual int32_t SetTransform(GfxTransform which, const Mat4& m) = 0;
    virtual Mat4 GetTransform(GfxTransform which) const = 0;
    virtual int32_t SetLight(int index, const GfxLight& light) = 0;
    virtual int32_t EnableLight(int index, bool enable) = 0;
    virtual int32_t SetMaterial(const GfxMaterial& material) = 0;
    virtual const GfxStateBlock& GetStates() const = 0;

    virtual int32_t SetVertexLayout(GfxVertexLayout layout) = 0;
    virtual int32_t SetStreamSource(GfxVertexBuffer* buffer, uint32_t offsetBytes) = 0;
    virtual int32_t SetIndices(GfxIndexBuffer* buffer) = 0;
    virtual int32_t DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count) = 0;
    virtual int32_t DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t count) = 0;
    // Draws from caller memory with the current layout's stride.
    virtual int32_t DrawPrimitiveFrom(GfxPrimitive type, uint32_t count, const void* vertices) = 0;
    virtual int32_t DrawIndexedPrimitiveFrom(GfxPrimitive type, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t count, const uint16_t* indices, const void* vertices) = 0;

    // Makes a program of compiled shaders (either may be null), ready to draw; on failure the
    // error holds the reason (a link failure, a stage the device cannot run).
    virtual int32_t CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                        const std::vector<GfxSamplerUnit>& units,
                                        std::unique_ptr<GfxShaderProgram>* out, std::string* error) = 0;
    // The program later draws use; null goes back to the fixed-function pipeline.
    virtual int32_t SetShaderProgram(GfxShaderProgram* program) = 0;
    virtual GfxShaderProgram* GetShaderProgram() const = 0;
};

} // namespace Platform
