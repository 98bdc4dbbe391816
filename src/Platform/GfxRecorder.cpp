/*
 * Implements the device interface without a GPU. Each call is checked and appended to m_records as
 * a GfxRecord (call, result, object and arguments), and its effect is kept in m_state and the
 * binding fields, so tests can read back what was drawn and with which state. FailNext arms a
 * one-shot failure code per call, which TakeFailure consumes: most calls take it before their own
 * checks, while draws and locks take it only after the checks pass. Buffers, textures and programs
 * reach the recorder through a shared pointer that its destructor nulls, so a resource outliving
 * the device never calls into it. A resource destroyed first asks Forget to drop any binding to
 * it. KeepFrames bounds the log by trimming whole frames at each Present.
 */
#include "Platform/GfxRecorder.h"

#include <algorithm>
#include <cstring>

#include "Platform/Image.h"
#include "Platform/Results.h"

namespace Platform {

namespace {

// Lets a resource reach its device while both live, and stay harmless after the device is gone.
struct ResourceLink {
    // Shared with the recorder's m_self. It holds null once the recorder is destroyed.
    std::shared_ptr<GfxRecorder*> owner;
    // Count of live resources made by the recorder. Each link adds one on construction and removes
    // one in Gone.
    std::shared_ptr<int> live;

    ResourceLink(std::shared_ptr<GfxRecorder*> o, std::shared_ptr<int> l) : owner(std::move(o)), live(std::move(l))
    {
        ++*live;
    }
    ResourceLink(const ResourceLink&) = delete;
    ResourceLink& operator=(const ResourceLink&) = delete;
    // Called from the resource's destructor with the address the recorder stores for it, so Forget
    // can match bindings by pointer.
    void Gone(const void* self)
    {
        --*live;
        if (*owner)
            (*owner)->Forget(self);
    }
    GfxRecorder* Device() const { return *owner; }
};

// Contents after a discarding lock are undefined; a pattern makes code that relies on them show.
constexpr uint8_t kDiscardedByte = 0xCD;

// Keeps the buffer's bytes in memory, zero-filled at creation. LockCall names the record a lock
// writes, so vertex and index buffers share this code and stay distinguishable in the log.
template <class Base, GfxCall LockCall>
class RecordedBuffer final : public Base {
public:
    RecordedBuffer(ResourceLink* link, uint32_t bytes, uint32_t usage)
        : m_link(link), m_bytes(bytes, 0), m_usage(usage) {}
    // Passes its base-type address because the recorder's m_stream and m_indices hold pointers of
    // that type. The link belongs to this buffer and is deleted here.
    ~RecordedBuffer() override { m_link->Gone(static_cast<const Base*>(this)); delete m_link; }

    uint32_t GetSize() const override { return static_cast<uint32_t>(m_bytes.size()); }
    uint32_t GetUsage() const override { return m_usage; }
    int32_t Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override
    {
        int32_t result = kResultOk;
        // Size 0 locks from the offset to the end: offset 16 in a 64-byte buffer gives 48 bytes.
        // An offset past the end keeps size 0 and is rejected below.
        if (size == 0 && offset <= m_bytes.size())
            size = static_cast<uint32_t>(m_bytes.size()) - offset;
        // The range test subtracts from the size instead of adding to the offset, so a huge size
        // cannot wrap around and pass.
        if (m_locked || !data || offset > m_bytes.size() || size > m_bytes.size() - offset)
            result = kResultInvalidCall;
        GfxRecorder* device = m_link->Device();
        // The device records the lock and may swap in an injected failure. With the device gone,
        // the local result stands and nothing is recorded.
        if (device)
            result = device->NoteLock(LockCall, static_cast<const Base*>(this), offset, size, flags, result);
        if (result < 0) {
            if (data)
                *data = nullptr;
            return result;
        }
        // Only discarding locks of dynamic buffers are filled, and the fill covers the whole
        // buffer rather than the locked range. It happens only when the device asks for the
        // pattern or no longer exists.
        if ((flags & kLockDiscard) && (m_usage & kUsageDynamic) && (!device || device->GetDiscardPattern()))
            std::fill(m_bytes.begin(), m_bytes.end(), kDiscardedByte);
        m_locked = true;
        *data = m_bytes.data() + offset;
        return kResultOk;
    }
    // Unlock writes no record, and a second Unlock without a Lock fails.
    int32_t Unlock() override
    {
        if (!m_locked)
            return kResultInvalidCall;
        m_locked = false;
        return kResultOk;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    ResourceLink* m_link;
    std::vector<uint8_t> m_bytes;
    uint32_t m_usage;
    bool m_locked = false;
};

using RecordedVertexBuffer = RecordedBuffer<GfxVertexBuffer, GfxCall::LockVertexBuffer>;
using RecordedIndexBuffer = RecordedBuffer<GfxIndexBuffer, GfxCall::LockIndexBuffer>;

// A null rectangle means the whole surface; otherwise right and bottom are exclusive. On a 640x480
// surface, {0, 0, 640, 480} passes, while {0, 0, 641, 480} and an empty {5, 5, 5, 9} fail.
bool IsRect(const GfxDevice::Rect* r, const GfxSurface* s)
{
    return !r || (r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom &&
                  r->right <= s->GetWidth() && r->bottom <= s->GetHeight());
}

} // namespace

// Holds only size, format and whether it may be a render target. There are no pixels, so copies
// are recorded but never carried out.
class GfxRecorder::Surface final : public GfxSurface {
public:
    Surface(int w, int h, GfxFormat f, bool target) : m_width(w), m_height(h), m_format(f), m_target(target) {}
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    GfxFormat GetFormat() const override { return m_format; }
    bool IsTarget() const { return m_target; }

private:
    int m_width, m_height;
    GfxFormat m_format;
    bool m_target;
};

namespace {

class RecordedTexture final : public GfxTexture {
public:
    RecordedTexture(ResourceLink* link, bool cube, int w, int h, int levels, uint32_t usage, GfxFormat format)
        : m_link(link), m_cube(cube), m_width(w), m_height(h), m_levels(levels), m_usage(usage), m_format(format) {}
    // Forgets each of its surfaces first, so a render target or depth binding that points into
    // this texture falls back to the device's own buffer before the surfaces are freed.
    ~RecordedTexture() override
    {
        if (GfxRecorder* device = m_link->Device()) {
            for (const auto& surface : surfaces)
                device->Forget(surface.get());
        }
        m_link->Gone(static_cast<const GfxTexture*>(this));
        delete m_link;
    }

    bool IsCube() const override { return m_cube; }
    // The shift is clamped to 0..30 so it stays defined for an int, and the result never drops
    // below 1. Width 256 gives 32 at level 3 and 1 at level 10.
    int GetWidth(int level) const override { return std::max(1, m_width >> std::clamp(level, 0, 30)); }
    int GetHeight(int level) const override { return std::max(1, m_height >> std::clamp(level, 0, 30)); }
    int GetLevelCount() const override { return m_levels; }
    GfxFormat GetFormat() const override { return m_format; }
    uint32_t GetUsage() const override { return m_usage; }
    int32_t SetLod(int level) override
    {
        // Clamps into the texture's levels: with 4 levels, 7 becomes 3 and -2 becomes 0.
        m_lod = std::clamp(level, 0, m_levels - 1);
        return kResultOk;
    }
    int GetLod() const override { return m_lod; }
    GfxSurface* GetSurface(int level, int face) override;

    // Stored face by face, each face holding all its levels in order; MakeTexture fills it that
    // way.
    std::vector<std::unique_ptr<GfxSurface>> surfaces;

private:
    ResourceLink* m_link;
    bool m_cube;
    int m_width, m_height, m_levels;
    uint32_t m_usage;
    GfxFormat m_format;
    int m_lod = 0;
};

} // namespace

GfxSurface* RecordedTexture::GetSurface(int level, int face)
{
    const int faces = m_cube ? 6 : 1;
    if (level < 0 || level >= m_levels || face < 0 || face >= faces)
        return nullptr;
    // Face-major index: in a cube with 3 levels, face 2 at level 1 is index 7.
    return surfaces[static_cast<size_t>(face * m_levels + level)].get();
}

// The reported caps and lists are fixed: 8 display modes (four sizes in each of two formats),
// three display formats, and the texture formats that CheckTextureFormat accepts.
GfxRecorder::GfxRecorder()
    : m_state(GfxStateBlock::Defaults()), m_live(std::make_shared<int>(0)),
      m_self(std::make_shared<GfxRecorder*>(this))
{
    m_caps.vertexShaderMajor = 2;
    m_caps.pixelShaderMajor = 2;
    m_caps.maxAnisotropy = 16;
    m_caps.cpuRaster = true;
    for (GfxFormat f : {GfxFormat::X8R8G8B8, GfxFormat::R5G6B5}) {
        for (auto [w, h] : {std::pair{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}})
            m_modes.push_back({w, h, f});
    }
    m_displayFormats = {GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8, GfxFormat::R5G6B5};
    m_textureFormats = {GfxFormat::A8R8G8B8, GfxFormat::X8R8G8B8, GfxFormat::R5G6B5, GfxFormat::X1R5G5B5,
                        GfxFormat::A1R5G5B5, GfxFormat::A4R4G4B4, GfxFormat::L8, GfxFormat::A8,
                        GfxFormat::A8L8, GfxFormat::R32F, GfxFormat::Dxt1, GfxFormat::Dxt3, GfxFormat::Dxt5};
}

// Nulling the shared pointer tells every surviving resource and program that the device is gone.
GfxRecorder::~GfxRecorder()
{
    *m_self = nullptr;
}

void GfxRecorder::FailNext(GfxCall call, int32_t code)
{
    // One armed code per call; arming the same call again replaces the earlier code.
    m_failNext[call] = code;
}

int32_t GfxRecorder::TakeFailure(GfxCall call)
{
    // Consumes the armed code, so it fails only the next call that reaches this point. A call with
    // nothing armed gets kResultOk.
    auto it = m_failNext.find(call);
    if (it == m_failNext.end())
        return kResultOk;
    const int32_t code = it->second;
    m_failNext.erase(it);
    return code;
}

// Appends for failed calls too, so Count and Last also see refused calls.
GfxRecord& GfxRecorder::Record(GfxCall call, int32_t result, const void* object)
{
    GfxRecord& r = m_records.emplace_back();
    r.call = call;
    r.result = result;
    r.object = object;
    return r;
}

size_t GfxRecorder::Count(GfxCall call) const
{
    return static_cast<size_t>(std::count_if(m_records.begin(), m_records.end(),
                                             [call](const GfxRecord& r) { return r.call == call; }));
}

const GfxRecord* GfxRecorder::Last(GfxCall call) const
{
    // Searches from the newest record, so the latest of several matches is returned.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
        if (it->call == call)
            return &*it;
    }
    return nullptr;
}

const std::vector<uint8_t>* GfxRecorder::Contents(const GfxVertexBuffer* buffer)
{
    // dynamic_cast gives null for a null pointer or a buffer not made by a recorder, and draws
    // treat that as an invalid stream.
    const auto* b = dynamic_cast<const RecordedVertexBuffer*>(buffer);
    return b ? &b->Bytes() : nullptr;
}

const std::vector<uint8_t>* GfxRecorder::Contents(const GfxIndexBuffer* buffer)
{
    const auto* b = dynamic_cast<const RecordedIndexBuffer*>(buffer);
    return b ? &b->Bytes() : nullptr;
}

std::vector<GfxDisplayMode> GfxRecorder::GetDisplayModes(GfxFormat format) const
{
    std::vector<GfxDisplayMode> out;
    // Filters by format only; with the built-in list, each listed format has four modes.
    for (const GfxDisplayMode& m : m_modes) {
        if (m.format == format)
            out.push_back(m);
    }
    return out;
}

bool GfxRecorder::CheckDisplayFormat(GfxFormat format, bool) const
{
    return std::find(m_displayFormats.begin(), m_displayFormats.end(), format) != m_displayFormats.end();
}

// The display format argument is ignored; only the texture format is looked up.
bool GfxRecorder::CheckTextureFormat(GfxFormat, GfxFormat texture) const
{
    return std::find(m_textureFormats.begin(), m_textureFormats.end(), texture) != m_textureFormats.end();
}

int32_t GfxRecorder::Create(const GfxPresentParams& params)
{
    // The order of checks fixes which error wins: an injected failure first, then a second Create,
    // then bad parameters. Fullscreen also needs a listed display format.
    int32_t result = TakeFailure(GfxCall::Create);
    if (result >= 0 && m_created)
        result = kResultInvalidCall;
    if (result >= 0 && (params.width <= 0 || params.height <= 0 || GfxFormatBits(params.backBufferFormat) == 0 ||
                        (!params.windowed && !CheckDisplayFormat(params.backBufferFormat, false))))
        result = kResultInvalidCall;
    // The record is written either way, with the parameters as arguments.
    GfxRecord& r = Record(GfxCall::Create, result);
    r.args[0] = static_cast<uint32_t>(params.width);
    r.args[1] = static_cast<uint32_t>(params.height);
    r.args[2] = params.windowed ? 1u : 0u;
    r.args[3] = static_cast<uint32_t>(params.backBufferFormat);
    r.args[4] = static_cast<uint32_t>(params.depthFormat);
    r.args[5] = static_cast<uint32_t>(params.swapInterval);
    if (result < 0)
        return result;
    m_params = params;
    m_created = true;
    // Only the back buffer surface is a target, so SetRenderTarget accepts it but not the depth
    // surface.
    m_backBuffer = std::make_unique<Surface>(params.width, params.height, params.backBufferFormat, true);
    m_depthBuffer = std::make_unique<Surface>(params.width, params.height, params.depthFormat, false);
    m_target = m_backBuffer.get();
    m_depth = m_depthBuffer.get();
    return kResultOk;
}

int32_t GfxRecorder::CheckState() const
{
    if (!m_created)
        return kResultNoDevice;
    // kResultNoDevice before Create; after that, the lost flag decides.
    return m_lost ? kResultDeviceNotReset : kResultOk;
}

int32_t GfxRecorder::Reset(const GfxPresentParams& params)
{
    // Reset before Create fails without consuming an injected failure. Only width and height are
    // checked here.
    int32_t result = m_created ? TakeFailure(GfxCall::Reset) : kResultNoDevice;
    if (result >= 0 && (params.width <= 0 || params.height <= 0))
        result = kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::Reset, result);
    r.args[0] = static_cast<uint32_t>(params.width);
    r.args[1] = static_cast<uint32_t>(params.height);
    if (result < 0)
        return result;
    m_params = params;
    m_lost = false;
    m_inScene = false;
    // States return to their defaults and every binding is dropped. The previous back and depth
    // surfaces are destroyed, so surfaces obtained from GetRenderTarget or GetDepthStencil before
    // the reset must not be used.
    m_state = GfxStateBlock::Defaults();
    m_backBuffer = std::make_unique<Surface>(params.width, params.height, params.backBufferFormat, true);
    m_depthBuffer = std::make_unique<Surface>(params.width, params.height, params.depthFormat, false);
    m_target = m_backBuffer.get();
    m_depth = m_depthBuffer.get();
    m_textures.fill(nullptr);
    m_stream = nullptr;
    m_indices = nullptr;
    m_program = nullptr;
    return kResultOk;
}

int32_t GfxRecorder::Clear(uint32_t flags, uint32_t color, float depth, uint32_t stencil)
{
    // No argument is checked. The depth float is stored through GfxFloatBits so it fits a 32-bit
    // argument.
    const int32_t result = m_created ? TakeFailure(GfxCall::Clear) : kResultNoDevice;
    GfxRecord& r = Record(GfxCall::Clear, result);
    r.args[0] = flags;
    r.args[1] = color;
    r.args[2] = GfxFloatBits(depth);
    r.args[3] = stencil;
    return result;
}

int32_t GfxRecorder::BeginScene()
{
    int32_t result = m_created ? TakeFailure(GfxCall::BeginScene) : kResultNoDevice;
    // A BeginScene inside an open scene fails and leaves the scene open.
    if (result >= 0 && m_inScene)
        result = kResultInvalidCall;
    Record(GfxCall::BeginScene, result);
    if (result >= 0)
        m_inScene = true;
    return result;
}

int32_t GfxRecorder::EndScene()
{
    int32_t result = m_inScene ? TakeFailure(GfxCall::EndScene) : kResultInvalidCall;
    Record(GfxCall::EndScene, result);
    // The scene ends even when EndScene fails, so a later BeginScene is accepted.
    m_inScene = false;
    return result;
}

int32_t GfxRecorder::Present()
{
    int32_t result = m_created ? TakeFailure(GfxCall::Present) : kResultNoDevice;
    if (result >= 0 && m_lost)
        result = kResultDeviceLost;
    Record(GfxCall::Present, result);
    // Trimming runs after the Present is recorded, so that Present closes the frame it belongs to.
    DropOldFrames();
    return result;
}

void GfxRecorder::KeepFrames(size_t frames)
{
    // 0 keeps every record. Clearing the starts makes the count of kept frames begin at the next
    // Present.
    m_framesKept = frames;
    m_frameStarts.clear();
}

void GfxRecorder::DropOldFrames()
{
    if (m_framesKept == 0)
        return;
    m_frameStarts.push_back(m_records.size());
    if (m_frameStarts.size() <= m_framesKept)
        return;
    // Each entry is the record count right after a Present. Keeping 2 frames with ends at 10, 25
    // and 40 gives drop 10: the first 10 records go, and the starts become 15 and 30.
    const size_t drop = m_frameStarts[m_frameStarts.size() - 1 - m_framesKept];
    m_records.erase(m_records.begin(), m_records.begin() + static_cast<std::ptrdiff_t>(drop));
    m_frameStarts.erase(m_frameStarts.begin(), m_frameStarts.end() - static_cast<std::ptrdiff_t>(m_framesKept));
    for (size_t& start : m_frameStarts)
        start -= drop;
}

template <class Made, class Base>
int32_t GfxRecorder::CreateBuffer(GfxCall call, uint32_t bytes, uint32_t usage, std::unique_ptr<Base>* out)
{
    int32_t result = m_created ? TakeFailure(call) : kResultNoDevice;
    if (result >= 0 && (bytes == 0 || !out))
        result = kResultInvalidCall;
    // *out is cleared before returning on any path, so a caller never keeps an earlier buffer
    // after a failed call.
    if (out)
        out->reset();
    GfxRecord& r = Record(call, result);
    r.args[0] = bytes;
    r.args[1] = usage;
    if (result < 0)
        return result;
    *out = std::make_unique<Made>(new ResourceLink(m_self, m_live), bytes, usage);
    // The object is filled in after creation, because the pointer does not exist yet when the
    // record is appended.
    r.object = out->get();
    return kResultOk;
}

int32_t GfxRecorder::CreateVertexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxVertexBuffer>* out)
{
    return CreateBuffer<RecordedVertexBuffer>(GfxCall::CreateVertexBuffer, bytes, usage, out);
}

int32_t GfxRecorder::CreateIndexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxIndexBuffer>* out)
{
    return CreateBuffer<RecordedIndexBuffer>(GfxCall::CreateIndexBuffer, bytes, usage, out);
}

namespace {

// Creates the surfaces face by face, all levels of a face in turn, to match GetSurface's indexing.
// Render-target usage makes every surface a target.
std::unique_ptr<GfxTexture> MakeTexture(ResourceLink* link, bool cube, int w, int h, int levels, uint32_t usage,
                                        GfxFormat format, std::unique_ptr<GfxSurface> (*make)(int, int, GfxFormat, bool))
{
    auto t = std::make_unique<RecordedTexture>(link, cube, w, h, levels, usage, format);
    for (int face = 0; face < (cube ? 6 : 1); ++face) {
        for (int level = 0; level < levels; ++level)
            t->surfaces.push_back(make(t->GetWidth(level), t->GetHeight(level), format, (usage & kUsageRenderTarget) != 0));
    }
    return t;
}

} // namespace

int32_t GfxRecorder::CreateTexture(int width, int height, int levels, uint32_t usage, GfxFormat format,
                                   std::unique_ptr<GfxTexture>* out)
{
    const GfxCall call = GfxCall::CreateTexture;
    int32_t result = m_created ? TakeFailure(call) : kResultNoDevice;
    if (out)
        out->reset();
    // Clamped to at least 1 so the chain can be computed even for sizes the check below rejects. A
    // levels value of 0 later asks for this full chain.
    const int chain = FullMipChain(std::max(width, 1), std::max(height, 1));
    if (result >= 0 && (!out || width <= 0 || height <= 0 || levels < 0 || levels > chain ||
                        width > m_caps.maxTextureSize || height > m_caps.maxTextureSize))
        result = kResultInvalidCall;
    // Format support is checked after the argument checks and gives kResultUnsupportedFormat
    // rather than kResultInvalidCall.
    if (result >= 0 && !CheckTextureFormat(m_params.backBufferFormat, format))
        result = kResultUnsupportedFormat;
    GfxRecord& r = Record(call, result);
    r.args[0] = static_cast<uint32_t>(width);
    r.args[1] = static_cast<uint32_t>(height);
    r.args[2] = static_cast<uint32_t>(levels);
    r.args[3] = usage;
    r.args[4] = static_cast<uint32_t>(format);
    if (result < 0)
        return result;
    *out = MakeTexture(new ResourceLink(m_self, m_live), false, width, height, levels == 0 ? chain : levels, usage,
                       format, [](int w, int h, GfxFormat f, bool t) -> std::unique_ptr<GfxSurface> {
                           return std::make_unique<Surface>(w, h, f, t);
                       });
    r.object = out->get();
    return kResultOk;
}

int32_t GfxRecorder::CreateCubeTexture(int edge, int levels, uint32_t usage, GfxFormat format,
                                       std::unique_ptr<GfxTexture>* out)
{
    const GfxCall call = GfxCall::CreateCubeTexture;
    int32_t result = m_created ? TakeFailure(call) : kResultNoDevice;
    if (out)
        out->reset();
    // A cube texture is square, so the edge serves as both width and height for the chain and the
    // faces.
    const int chain = FullMipChain(std::max(edge, 1), std::max(edge, 1));
    if (result >= 0 && (!out || edge <= 0 || levels < 0 || levels > chain || edge > m_caps.maxTextureSize))
        result = kResultInvalidCall;
    if (result >= 0 && !CheckTextureFormat(m_params.backBufferFormat, format))
        result = kResultUnsupportedFormat;
    GfxRecord& r = Record(call, result);
    r.args[0] = static_cast<uint32_t>(edge);
    r.args[1] = static_cast<uint32_t>(levels);
    r.args[2] = usage;
    r.args[3] = static_cast<uint32_t>(format);
    if (result < 0)
        return result;
    *out = MakeTexture(new ResourceLink(m_self, m_live), true, edge, edge, levels == 0 ? chain : levels, usage, format,
                       [](int w, int h, GfxFormat f, bool t) -> std::unique_ptr<GfxSurface> {
                           return std::make_unique<Surface>(w, h, f, t);
                       });
    r.object = out->get();
    return kResultOk;
}

int32_t GfxRecorder::CreateTextureFromImage(const Image& image, int maxLevels, std::unique_ptr<GfxTexture>* out)
{
    const GfxCall call = GfxCall::CreateTextureFromImage;
    int32_t result = m_created ? TakeFailure(call) : kResultNoDevice;
    if (out)
        out->reset();
    // The image must hold FaceCount() times levelCount entries. A negative level count counts as 0
    // here so the product cannot wrap.
    const size_t expected = static_cast<size_t>(image.FaceCount()) * static_cast<size_t>(std::max(image.levelCount, 0));
    if (result >= 0 && (!out || image.width <= 0 || image.height <= 0 || image.levelCount <= 0 ||
                        image.levels.size() != expected || (image.cube && image.width != image.height)))
        result = kResultInvalidCall;
    if (result >= 0 && !CheckTextureFormat(m_params.backBufferFormat, image.format))
        result = kResultUnsupportedFormat;
    int levels = image.levelCount;
    if (result >= 0) {
        // With maxLevels 0, an uncompressed image gets the full chain, even beyond the levels it
        // holds, while a compressed one keeps its own count. A positive maxLevels caps the count;
        // a negative one leaves it unchanged.
        const bool canMakeLevels = !GfxFormatIsCompressed(image.format);
        if (maxLevels == 0 && canMakeLevels)
            levels = FullMipChain(image.width, image.height);
        else if (maxLevels > 0)
            levels = std::min(levels, maxLevels);
    }
    GfxRecord& r = Record(call, result);
    r.args[0] = static_cast<uint32_t>(image.width);
    r.args[1] = static_cast<uint32_t>(image.height);
    r.args[2] = static_cast<uint32_t>(levels);
    r.args[3] = image.cube ? 1u : 0u;
    r.args[4] = static_cast<uint32_t>(image.format);
    if (result < 0)
        return result;
    *out = MakeTexture(new ResourceLink(m_self, m_live), image.cube, image.width, image.height, levels, 0, image.format,
                       [](int w, int h, GfxFormat f, bool t) -> std::unique_ptr<GfxSurface> {
                           return std::make_unique<Surface>(w, h, f, t);
                       });
    // Textures from images get usage 0, so none of their surfaces can be a render target.
    r.object = out->get();
    return kResultOk;
}

GfxSurface* GfxRecorder::GetRenderTarget()
{
    return m_target;
}

GfxSurface* GfxRecorder::GetDepthStencil()
{
    return m_depth;
}

int32_t GfxRecorder::SetRenderTarget(GfxSurface* surface)
{
    int32_t result = m_created ? TakeFailure(GfxCall::SetRenderTarget) : kResultNoDevice;
    // dynamic_cast rejects surfaces from other devices, and non-target surfaces are refused. Null
    // restores the back buffer.
    const auto* s = dynamic_cast<Surface*>(surface);
    if (result >= 0 && surface && (!s || !s->IsTarget()))
        result = kResultInvalidCall;
    Record(GfxCall::SetRenderTarget, result, surface);
    if (result >= 0)
        m_target = surface ? surface : m_backBuffer.get();
    return result;
}

int32_t GfxRecorder::SetDepthStencil(GfxSurface* surface)
{
    const int32_t result = m_created ? TakeFailure(GfxCall::SetDepthStencil) : kResultNoDevice;
    Record(GfxCall::SetDepthStencil, result, surface);
    // Any surface or null is accepted; null restores the device's own depth surface.
    if (result >= 0)
        m_depth = surface ? surface : m_depthBuffer.get();
    return result;
}

int32_t GfxRecorder::CopySurface(GfxSurface* src, const Rect* srcRect, GfxSurface* dst, const Rect* dstRect)
{
    int32_t result = m_created ? TakeFailure(GfxCall::CopySurface) : kResultNoDevice;
    // Both rectangles are checked against their own surface; formats and sizes are not compared.
    if (result >= 0 && (!src || !dst || !IsRect(srcRect, src) || !IsRect(dstRect, dst)))
        result = kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::CopySurface, result, dst);
    // Only whether each rectangle was given is recorded, not its coordinates.
    r.args[0] = srcRect ? 1u : 0u;
    r.args[1] = dstRect ? 1u : 0u;
    return result;
}

int32_t GfxRecorder::ReadSurface(GfxSurface* surface, std::vector<uint32_t>* argb)
{
    int32_t result = m_created ? TakeFailure(GfxCall::ReadSurface) : kResultNoDevice;
    // With both pointers present the call reports kResultNotImplemented, and nothing is read.
    if (result >= 0)
        result = surface && argb ? kResultNotImplemented : kResultInvalidCall;
    Record(GfxCall::ReadSurface, result, surface);
    return result;
}

int32_t GfxRecorder::SetRenderState(GfxRenderState state, uint32_t value)
{
    // Out-of-range states are rejected without a record. Valid ones are recorded and stored even
    // before Create, and never take an injected failure.
    if (state >= GfxRenderState::Count)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetRenderState, kResultOk);
    r.args[0] = static_cast<uint32_t>(state);
    r.args[1] = value;
    m_state.Render(state) = value;
    return kResultOk;
}

int32_t GfxRecorder::SetStageState(int stage, GfxStageState state, uint32_t value)
{
    if (stage < 0 || stage >= kGfxMaxStages || state >= GfxStageState::Count)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetStageState, kResultOk);
    r.args[0] = static_cast<uint32_t>(stage);
    r.args[1] = static_cast<uint32_t>(state);
    r.args[2] = value;
    m_state.Stage(stage, state) = value;
    return kResultOk;
}

uint32_t GfxRecorder::GetStageState(int stage, GfxStageState state) const
{
    // Out-of-range queries read as 0 rather than failing.
    if (stage < 0 || stage >= kGfxMaxStages || state >= GfxStageState::Count)
        return 0;
    return m_state.Stage(stage, state);
}

int32_t GfxRecorder::SetSamplerState(int sampler, GfxSamplerState state, uint32_t value)
{
    if (sampler < 0 || sampler >= kGfxMaxSamplers || state >= GfxSamplerState::Count)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetSamplerState, kResultOk);
    r.args[0] = static_cast<uint32_t>(sampler);
    r.args[1] = static_cast<uint32_t>(state);
    r.args[2] = value;
    m_state.Sampler(sampler, state) = value;
    return kResultOk;
}

uint32_t GfxRecorder::GetSamplerState(int sampler, GfxSamplerState state) const
{
    if (sampler < 0 || sampler >= kGfxMaxSamplers || state >= GfxSamplerState::Count)
        return 0;
    return m_state.Sampler(sampler, state);
}

int32_t GfxRecorder::SetTexture(int stage, GfxTexture* texture)
{
    if (stage < 0 || stage >= kGfxMaxStages)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetTexture, kResultOk, texture);
    r.args[0] = static_cast<uint32_t>(stage);
    // Held as a plain pointer; Forget clears it when the texture is destroyed.
    m_textures[static_cast<size_t>(stage)] = texture;
    return kResultOk;
}

GfxTexture* GfxRecorder::GetTexture(int stage) const
{
    return stage >= 0 && stage < kGfxMaxSamplers ? m_textures[static_cast<size_t>(stage)] : nullptr;
}

int32_t GfxRecorder::SetTransform(GfxTransform which, const Mat4& m)
{
    if (which >= GfxTransform::Count)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetTransform, kResultOk);
    r.args[0] = static_cast<uint32_t>(which);
    m_state.transform[static_cast<size_t>(which)] = m;
    return kResultOk;
}

int32_t GfxRecorder::SetLight(int index, const GfxLight& light)
{
    if (index < 0 || index >= kGfxMaxLights)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::SetLight, kResultOk);
    r.args[0] = static_cast<uint32_t>(index);
    r.args[1] = static_cast<uint32_t>(light.type);
    m_state.lights[static_cast<size_t>(index)] = light;
    return kResultOk;
}

int32_t GfxRecorder::EnableLight(int index, bool enable)
{
    if (index < 0 || index >= kGfxMaxLights)
        return kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::EnableLight, kResultOk);
    r.args[0] = static_cast<uint32_t>(index);
    r.args[1] = enable ? 1u : 0u;
    m_state.lightEnabled[static_cast<size_t>(index)] = enable;
    return kResultOk;
}

int32_t GfxRecorder::SetMaterial(const GfxMaterial& material)
{
    // Only the call is recorded; the material values are kept in m_state alone.
    Record(GfxCall::SetMaterial, kResultOk);
    m_state.material = material;
    return kResultOk;
}

int32_t GfxRecorder::SetVertexLayout(GfxVertexLayout layout)
{
    GfxRecord& r = Record(GfxCall::SetVertexLayout, kResultOk);
    r.args[0] = static_cast<uint32_t>(layout);
    m_state.layout = layout;
    return kResultOk;
}

int32_t GfxRecorder::SetStreamSource(GfxVertexBuffer* buffer, uint32_t offsetBytes)
{
    GfxRecord& r = Record(GfxCall::SetStreamSource, kResultOk, buffer);
    r.args[0] = offsetBytes;
    // The buffer is not checked here. Draws look up its bytes through Contents and fail on a null
    // or foreign stream.
    m_stream = buffer;
    m_streamOffset = offsetBytes;
    return kResultOk;
}

int32_t GfxRecorder::SetIndices(GfxIndexBuffer* buffer)
{
    Record(GfxCall::SetIndices, kResultOk, buffer);
    m_indices = buffer;
    return kResultOk;
}

bool GfxRecorder::CheckDraw(GfxPrimitive type, uint32_t count) const
{
    // A draw needs a created device inside a scene, a nonzero count, and a primitive type from
    // PointList to TriangleFan.
    return m_created && m_inScene && count > 0 && type >= GfxPrimitive::PointList && type <= GfxPrimitive::TriangleFan;
}

int32_t GfxRecorder::DrawPrimitive(GfxPrimitive type, uint32_t startVertex, uint32_t count)
{
    const uint32_t stride = GfxVertexStride(m_state.layout);
    const std::vector<uint8_t>* bytes = Contents(m_stream);
    // Computed in 64 bits so a large start vertex cannot wrap. With offset 48, stride 24,
    // startVertex 10 and 6 vertices, bytes 288 to 432 must lie inside the buffer.
    const uint64_t first = m_streamOffset + static_cast<uint64_t>(startVertex) * stride;
    const uint64_t length = static_cast<uint64_t>(GfxPrimitiveVertices(type, count)) * stride;
    int32_t result = CheckDraw(type, count) && bytes && first + length <= bytes->size() ? kResultOk : kResultInvalidCall;
    // An injected failure is taken only by a draw that passed validation.
    if (result >= 0)
        result = TakeFailure(GfxCall::DrawPrimitive);
    GfxRecord& r = Record(GfxCall::DrawPrimitive, result, m_stream);
    r.args[0] = static_cast<uint32_t>(type);
    r.args[1] = startVertex;
    r.args[2] = count;
    if (result >= 0)
        r.vertices.assign(bytes->begin() + static_cast<ptrdiff_t>(first), bytes->begin() + static_cast<ptrdiff_t>(first + length));
    return result;
}

int32_t GfxRecorder::DrawIndexedPrimitive(GfxPrimitive type, int32_t baseVertex, uint32_t minIndex,
                                          uint32_t vertexCount, uint32_t startIndex, uint32_t count)
{
    const uint32_t stride = GfxVertexStride(m_state.layout);
    const std::vector<uint8_t>* vbytes = Contents(m_stream);
    const std::vector<uint8_t>* ibytes = Contents(m_indices);
    const uint32_t indexCount = GfxPrimitiveVertices(type, count);
    // Signed because baseVertex may be negative, and a range starting before the buffer is
    // rejected. With offset 0, baseVertex 4, minIndex 2 and stride 32, the copied vertices start
    // at byte 192.
    const int64_t first = static_cast<int64_t>(m_streamOffset) +
                          (static_cast<int64_t>(baseVertex) + minIndex) * static_cast<int64_t>(stride);
    const int64_t length = static_cast<int64_t>(vertexCount) * stride;
    bool ok = CheckDraw(type, count) && vbytes && ibytes && first >= 0 &&
              first + length <= static_cast<int64_t>(vbytes->size()) &&
              (static_cast<uint64_t>(startIndex) + indexCount) * 2 <= ibytes->size();
    // Appended as OK first because the index copy is made into the record; the real result is set
    // below.
    GfxRecord& r = Record(GfxCall::DrawIndexedPrimitive, kResultOk, m_stream);
    if (ok) {
        r.indices.resize(indexCount);
        std::memcpy(r.indices.data(), ibytes->data() + static_cast<size_t>(startIndex) * 2, indexCount * 2u);
        // Every index must land inside the vertex range the caller promised.
        ok = std::all_of(r.indices.begin(), r.indices.end(),
                         [&](uint16_t i) { return i >= minIndex && i < minIndex + vertexCount; });
    }
    r.result = ok ? TakeFailure(GfxCall::DrawIndexedPrimitive) : kResultInvalidCall;
    r.args[0] = static_cast<uint32_t>(type);
    r.args[1] = static_cast<uint32_t>(baseVertex);
    r.args[2] = minIndex;
    r.args[3] = vertexCount;
    r.args[4] = startIndex;
    r.args[5] = count;
    if (r.result >= 0)
        r.vertices.assign(vbytes->begin() + first, vbytes->begin() + first + length);
    else
        r.indices.clear();
    return r.result;
}

int32_t GfxRecorder::DrawPrimitiveFrom(GfxPrimitive type, uint32_t count, const void* vertices)
{
    // Nothing bounds the caller's pointer, so the copied length comes only from the type, count
    // and layout.
    const uint32_t length = GfxPrimitiveVertices(type, count) * GfxVertexStride(m_state.layout);
    int32_t result = CheckDraw(type, count) && vertices ? TakeFailure(GfxCall::DrawPrimitiveFrom) : kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::DrawPrimitiveFrom, result);
    r.args[0] = static_cast<uint32_t>(type);
    r.args[1] = count;
    if (result >= 0) {
        const auto* p = static_cast<const uint8_t*>(vertices);
        r.vertices.assign(p, p + length);
    }
    return result;
}

int32_t GfxRecorder::DrawIndexedPrimitiveFrom(GfxPrimitive type, uint32_t minIndex, uint32_t vertexCount,
                                              uint32_t count, const uint16_t* indices, const void* vertices)
{
    const uint32_t stride = GfxVertexStride(m_state.layout);
    const uint32_t indexCount = GfxPrimitiveVertices(type, count);
    // vertexCount 0 is refused, and every index must fall in minIndex..minIndex + vertexCount - 1.
    bool ok = CheckDraw(type, count) && indices && vertices && vertexCount > 0;
    if (ok) {
        ok = std::all_of(indices, indices + indexCount,
                         [&](uint16_t i) { return i >= minIndex && i < minIndex + vertexCount; });
    }
    const int32_t result = ok ? TakeFailure(GfxCall::DrawIndexedPrimitiveFrom) : kResultInvalidCall;
    GfxRecord& r = Record(GfxCall::DrawIndexedPrimitiveFrom, result);
    r.args[0] = static_cast<uint32_t>(type);
    r.args[1] = minIndex;
    r.args[2] = vertexCount;
    r.args[3] = count;
    if (result >= 0) {
        r.indices.assign(indices, indices + indexCount);
        // Only the promised range is copied, starting minIndex vertices into the caller's data.
        const auto* p = static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minIndex) * stride;
        r.vertices.assign(p, p + static_cast<size_t>(vertexCount) * stride);
    }
    return result;
}

int32_t GfxRecorder::NoteLock(GfxCall call, const void* buffer, uint32_t offset, uint32_t size, uint32_t flags,
                              int32_t result)
{
    // An invalid lock does not consume the injected failure. The record holds the range after size
    // 0 was resolved to the rest of the buffer.
    if (result >= 0)
        result = TakeFailure(call);
    GfxRecord& r = Record(call, result, buffer);
    r.args[0] = offset;
    r.args[1] = size;
    r.args[2] = flags;
    return result;
}

// The shader code is copied, so the program does not depend on the caller's objects.
GfxRecordedProgram::GfxRecordedProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                       std::vector<GfxSamplerUnit> units, std::shared_ptr<GfxRecorder*> owner)
    : m_units(std::move(units)), m_owner(std::move(owner))
{
    if (vertex)
        m_vertex = std::make_unique<GfxShaderCode>(*vertex);
    if (pixel)
        m_pixel = std::make_unique<GfxShaderCode>(*pixel);
    // Uniforms are merged by name, vertex stage first, so a name both stages declare keeps the
    // vertex description and a single value slot.
    for (const GfxShaderCode* code : {vertex, pixel}) {
        if (!code)
            continue;
        for (const GfxShaderUniform& u : code->uniforms) {
            if (std::none_of(m_uniforms.begin(), m_uniforms.end(), [&](const GfxShaderUniform& x) { return x.name == u.name; }))
                m_uniforms.push_back(u);
        }
    }
    m_values.resize(m_uniforms.size());
}

GfxRecordedProgram::~GfxRecordedProgram()
{
    // Skipped once the recorder is gone.
    if (*m_owner)
        (*m_owner)->Forget(this);
}

void GfxRecordedProgram::SetUniform(int index, const float* values, size_t count)
{
    // Bad indices and null values are ignored without any error.
    if (index < 0 || static_cast<size_t>(index) >= m_uniforms.size() || !values)
        return;
    const GfxShaderUniform& u = m_uniforms[static_cast<size_t>(index)];
    // The stored length is capped at rows * columns * elements, with 0 elements counted as 1. A
    // 4x4 matrix keeps at most 16 floats, and shorter input stores fewer.
    const size_t size = static_cast<size_t>(u.rows * u.columns * std::max(u.elements, 1));
    m_values[static_cast<size_t>(index)].assign(values, values + std::min(count, size));
}

std::vector<float> GfxRecordedProgram::Values(const std::string& name) const
{
    // Returns a copy. An unknown name or a uniform never set gives an empty vector.
    for (size_t i = 0; i < m_uniforms.size(); ++i) {
        if (m_uniforms[i].name == name)
            return m_values[i];
    }
    return {};
}

int32_t GfxRecorder::CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                         const std::vector<GfxSamplerUnit>& units,
                                         std::unique_ptr<GfxShaderProgram>* out, std::string* error)
{
    if (out)
        out->reset();
    int32_t result = m_created ? TakeFailure(GfxCall::CreateShaderProgram) : kResultNoDevice;
    // A program needs at least one of the two stages.
    if (result >= 0 && (!out || (!vertex && !pixel)))
        result = kResultInvalidCall;
    // No object is attached to this record, even on success.
    Record(GfxCall::CreateShaderProgram, result);
    if (result < 0) {
        if (error)
            *error = "the recording device refused the program";
        return result;
    }
    *out = std::make_unique<GfxRecordedProgram>(vertex, pixel, units, m_self);
    return kResultOk;
}

int32_t GfxRecorder::SetShaderProgram(GfxShaderProgram* program)
{
    // Any pointer is accepted, null included; Forget clears it if the program is destroyed.
    Record(GfxCall::SetShaderProgram, kResultOk, program);
    m_program = program;
    return kResultOk;
}

// Compares by address against each binding. It is called by destroyed resources and programs, and
// for each surface of a destroyed texture.
void GfxRecorder::Forget(const void* resource)
{
    if (m_program == resource)
        m_program = nullptr;
    if (m_stream == resource)
        m_stream = nullptr;
    if (m_indices == resource)
        m_indices = nullptr;
    for (GfxTexture*& t : m_textures) {
        if (t == resource)
            t = nullptr;
    }
    // A destroyed target surface leaves the device drawing into its own buffers again.
    if (m_target == resource)
        m_target = m_backBuffer.get();
    if (m_depth == resource)
        m_depth = m_depthBuffer.get();
}

} // namespace Platform
