/*
 * Creates and manages the GL buffers, textures and render-target surfaces behind the device
 * interface. A buffer keeps a small ring of storages. A discarding lock on a dynamic buffer takes
 * a storage whose fence shows no draw still reads it, grows the ring up to kMaxStorages, and only
 * then waits on the oldest fence. Storages are either mapped once for good or mapped at each lock.
 * Textures are made on a scratch unit, with GetFormatInfo's swizzle filling channels GL lacks, and
 * image loads may build their own mip chain. Copies and reads turn rows around between top-down
 * textures and the bottom-up window buffer.
 */
#include "Platform/GfxOpenGLPrivate.h"

#include "Platform/Image.h"

namespace Platform::OpenGL {

// Gives the internal format, upload format, type and channel swizzle for a format, and returns
// false when it has no mapping. The swizzle fills channels GL lacks: X formats read alpha as one,
// L8 copies red into green and blue, and A8 reads as black with red as alpha.
bool GetFormatInfo(GfxFormat f, FormatInfo* out)
{
    FormatInfo i;
    switch (f) {
    case GfxFormat::A8R8G8B8: i = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE}; break;
    // An ARGB word sits in memory as B, G, R, A on a little-endian machine, which is what GL_BGRA
    // with unsigned bytes reads.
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
    // Compressed levels are uploaded as ready blocks, so format and type stay unused.
    case GfxFormat::Dxt1: i = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0}; i.compressed = true; break;
    case GfxFormat::Dxt3: i = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0}; i.compressed = true; break;
    case GfxFormat::Dxt5: i = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0}; i.compressed = true; break;
    default: return false;
    }
    *out = i;
    return true;
}

// The framebuffer is made on the first call and cached. A surface with no texture returns its
// stored name, which may be 0, GL's default framebuffer. A new framebuffer is left bound to
// GL_FRAMEBUFFER.
GLuint GlSurface::Framebuffer()
{
    if (!m_texture || m_fbo)
        return m_fbo;
    GL(glGenFramebuffers(1, &m_fbo));
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_fbo));
    // A cube surface attaches its own face, offset from the positive-X face target.
    const GLenum target = m_texture->IsCube() ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + m_face : GL_TEXTURE_2D;
    GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, m_texture->Name(), m_level));
    // A target drawn with depth or stencil test needs its own depth-stencil buffer of its size.
    GL(glGenRenderbuffers(1, &m_depthBuffer));
    GL(glBindRenderbuffer(GL_RENDERBUFFER, m_depthBuffer));
    // The depth-stencil storage matches the surface's own size, as every framebuffer attachment
    // must.
    GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_width, m_height));
    GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthBuffer));
    return m_fbo;
}

// Frees the framebuffer and its depth buffer but not the texture. Zeroing both names lets a later
// Framebuffer call make them again.
void GlSurface::Release()
{
    if (m_fbo)
        GL(glDeleteFramebuffers(1, &m_fbo));
    if (m_depthBuffer)
        GL(glDeleteRenderbuffers(1, &m_depthBuffer));
    m_fbo = m_depthBuffer = 0;
}

// Persistent mapping is kept only for dynamic buffers; a static buffer always uses the
// mapped-per-lock path.
template <class Base>
GlBuffer<Base>::GlBuffer(Link link, uint32_t bytes, uint32_t usage, bool persistent)
    : m_link(std::move(link)), m_size(bytes), m_usage(usage), m_persistent(persistent && (usage & kUsageDynamic))
{
    // Room for every storage it may make, so a lagging GPU costs the frame no allocation.
    m_storages.reserve((usage & kUsageDynamic) ? kMaxStorages : 1);
    // One storage entry always exists, so m_storages[0] can be used even before its GL storage is
    // made.
    m_storages.emplace_back();
    // A dynamic buffer's storage waits for its first lock or draw: drivers fill fresh storage
    // with zeros, and a ring of them made at start-up would hold up the first frame for slots
    // it does not use yet.
    m_deferred = (usage & kUsageDynamic) != 0;
    if (!m_deferred)
        MakeStorage(&m_storages[0]);
}

// Makes the deferred storage on first use and retries once without persistent mapping if that
// fails. Later calls just return IsValid, so a storage that could not be made is never tried
// again.
template <class Base>
bool GlBuffer<Base>::Ensure()
{
    if (!m_deferred)
        return IsValid();
    m_deferred = false;
    if (!MakeStorage(&m_storages[0]) && m_persistent) {
        // A driver that offers buffer storage but cannot map this one maps it at every lock.
        m_persistent = false;
        MakeStorage(&m_storages[0]);
    }
    return IsValid();
}

// The device forgets the buffer before anything is deleted, so it keeps no pointer to it; then
// each storage's fence and name are freed and the device is told that buffer names changed.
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

// Persistent storage is immutable, mapped once for reading and writing, and coherent, so writes
// need no flush. A failed map frees the name and returns false. Otherwise mutable storage is made,
// with a stream hint for dynamic buffers and a static hint for the rest.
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
    // fencedAt takes a number that rises with each fence of this buffer, so FreeStorage can find
    // the oldest one; drawn is cleared because the new fence now covers those draws.
    storage.fence = GL(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    storage.fencedAt = ++m_fences;
    storage.drawn = false;
}

// The device hears of a dynamic buffer only on the first draw since its storage's last fence, so
// each buffer is reported at most once per fence.
template <class Base>
void GlBuffer<Base>::MarkDrawn()
{
    Storage& current = m_storages[m_current];
    if (!current.drawn && (m_usage & kUsageDynamic)) {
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

// Returns true when no draw can still read the storage. A storage drawn since its last fence is
// never free, because no fence covers those draws yet. With wait, it polls in one-second slices
// with a flush until the fence stops timing out; without wait, it makes one check that does not
// block.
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

// Prefers the current storage, then any other free one, then a new one while the ring is below
// kMaxStorages, and only then blocks on the oldest fence. For example, at the cap with storages
// fenced at 4, 5 and 6 and none passed, it waits on the one fenced at 4.
template <class Base>
size_t GlBuffer<Base>::FreeStorage()
{
    Storage& current = m_storages[m_current];
    // The current storage's pending draws get a fence now; without it, Passed would report the
    // storage as busy forever.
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
    // The lowest fencedAt marks the storage that was fenced longest ago, the one most likely to
    // finish first.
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
    // A size of 0 means up to the end: offset 16 in a 64-byte buffer locks 48 bytes.
    if (size == 0 && offset < m_size)
        size = m_size - offset;
    // Size is compared with the room left after offset, so offset plus size is never computed and
    // cannot overflow.
    if (m_locked || !data || size == 0 || offset > m_size || size > m_size - offset)
        return kResultInvalidCall;
    GlDevice* device = m_link.Device();
    if (!device)
        return kResultNoDevice;
    if (!Ensure())
        return kResultOutOfVideoMemory;
    // Discard is honoured only on dynamic buffers; on a static buffer it acts as a plain lock.
    const bool discard = (flags & kLockDiscard) && (m_usage & kUsageDynamic);
    // A persistent lock just returns a pointer into the mapped storage, and a no-overwrite lock
    // neither switches storage nor waits.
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
        // A discarding lock takes a storage no draw still reads, as the persistent path does:
        // orphaning instead makes the driver allocate (and the kernel zero) a fresh storage at
        // every lock, which costs more than writing the frame's geometry.
        // The map stays synchronised (and readable): the storage is free, so the driver has
        // nothing to wait for.
        if (discard)
            m_current = FreeStorage();
        GL(glBindBuffer(GL_COPY_WRITE_BUFFER, Name()));
        // A plain lock maps synchronised, so the driver waits for draws that read this storage. A
        // no-overwrite lock maps unsynchronised, which leaves the caller to write only bytes that
        // no pending draw reads.
        GLbitfield access = GL_MAP_WRITE_BIT | GL_MAP_READ_BIT;
        if (!discard && (flags & kLockNoOverwrite))
            access = GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT;
        void* mapped = GL(glMapBufferRange(GL_COPY_WRITE_BUFFER, offset, size, access));
        if (!mapped)
            return kResultOutOfVideoMemory;
        *data = mapped;
        // m_mapped tells Unlock that this lock mapped the storage and must unmap it; persistent
        // locks leave it false.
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
    // Once the device is gone there is no context left to unmap in, so the lock just ends.
    if (!m_link.Device())
        return kResultOk;
    GL(glBindBuffer(GL_COPY_WRITE_BUFFER, Name()));
    // False when the driver lost the storage's contents meanwhile.
    return GL(glUnmapBuffer(GL_COPY_WRITE_BUFFER)) ? kResultOk : kResultFail;
}

// Both buffer kinds are instantiated here because the template's members are defined only in this
// file.
template class GlBuffer<GfxVertexBuffer>;
template class GlBuffer<GfxIndexBuffer>;

// Surfaces drop their framebuffers and are forgotten by the device before the texture name they
// attach is deleted.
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

template <class Buffer, class Base>
int32_t GlDevice::CreateBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<Base>* out)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    if (!out || bytes == 0)
        return kResultInvalidCall;
    // Persistent mapping is asked for only when the device enabled it. out is filled only on
    // success and stays reset otherwise.
    auto buffer = std::make_unique<Buffer>(MakeLink(), bytes, usage, m_persistentBuffers);
    if (!buffer->IsValid())
        return kResultOutOfVideoMemory;
    *out = std::move(buffer);
    return kResultOk;
}

int32_t GlDevice::CreateVertexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxVertexBuffer>* out)
{
    return CreateBuffer<GlVertexBuffer>(bytes, usage, out);
}

int32_t GlDevice::CreateIndexBuffer(uint32_t bytes, uint32_t usage, std::unique_ptr<GfxIndexBuffer>* out)
{
    return CreateBuffer<GlIndexBuffer>(bytes, usage, out);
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
    // Compressed formats need S3TC support and can never be render targets.
    if (!GetFormatInfo(format, &info) || (info.compressed && (!m_s3tc || (usage & kUsageRenderTarget))))
        return kResultUnsupportedFormat;
    if (width > m_caps.maxTextureSize || height > m_caps.maxTextureSize)
        return kResultInvalidCall;
    // A levels value of 0 asks for the full chain, and any count above the full chain is cut to
    // it.
    const int full = FullMipChain(width, height);
    levels = levels == 0 ? full : std::min(levels, full);
    auto texture = std::make_unique<GlTexture>(MakeLink(), false, width, height, levels, usage, format);
    GL(glActiveTexture(kScratchUnit));  // leaves the drawing units as they are
    GL(glBindTexture(GL_TEXTURE_2D, texture->Name()));
    // MAX_LEVEL is set to the last level made, so the texture is complete without the levels below
    // it.
    GL(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1));
    GL(glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle));
    for (int level = 0; level < levels; ++level) {
        const int w = texture->GetWidth(level), h = texture->GetHeight(level);
        if (info.compressed) {
            // Compressed levels are filled with zeroed blocks of GfxLevelBytes size; the other
            // levels get storage with null data and undefined contents.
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

// Works like CreateTexture with six square faces of edge by edge, except that compressed formats
// are refused.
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
    // The image must hold exactly FaceCount times levelCount levels, and a cube image must be
    // square.
    const size_t expected = static_cast<size_t>(image.FaceCount()) * static_cast<size_t>(std::max(image.levelCount, 0));
    if (!out || image.width <= 0 || image.height <= 0 || image.levelCount <= 0 || image.levels.size() != expected ||
        (image.cube && image.width != image.height))
        return kResultInvalidCall;
    FormatInfo info;
    if (!CheckTextureFormat(m_params.backBufferFormat, image.format) || !GetFormatInfo(image.format, &info))
        return kResultUnsupportedFormat;
    if (image.width > m_caps.maxTextureSize || image.height > m_caps.maxTextureSize)
        return kResultInvalidCall;
    // maxLevels above 0 caps the levels that are uploaded. A value of 0 completes the chain of an
    // uncompressed image that is short of it, and below 0 uploads the image's levels as they are.
    // For example, a 64x64 image with 1 level and maxLevels 0 gets FullMipChain(64, 64) levels,
    // the rest generated.
    int upload = image.levelCount;
    int levels = upload;
    bool generate = false;
    if (maxLevels > 0) {
        upload = levels = std::min(upload, maxLevels);
    } else if (maxLevels == 0 && !info.compressed && upload < FullMipChain(image.width, image.height)) {
        levels = FullMipChain(image.width, image.height);
        generate = true;
    }
    // Usage is 0, so an image texture is never a render target.
    auto texture = std::make_unique<GlTexture>(MakeLink(), image.cube, image.width, image.height, levels, 0,
                                               image.format);
    const GLenum target = texture->Target();
    GL(glActiveTexture(kScratchUnit));  // leaves the drawing units as they are
    GL(glBindTexture(target, texture->Name()));
    // MAX_LEVEL covers only levels that will exist: the generated levels included, or just the
    // uploaded ones.
    GL(glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, generate ? levels - 1 : upload - 1));
    GL(glTexParameteriv(target, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle));
    for (int face = 0; face < image.FaceCount(); ++face) {
        const GLenum faceTarget = image.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        for (int level = 0; level < upload; ++level) {
            const ImageLevel& l = image.Level(face, level);
            const uint32_t need = GfxLevelBytes(image.format, l.width, l.height);
            // A level that is empty or too short ends with BadData; the partly filled texture is
            // destroyed together with its unique_ptr.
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
                // Two scratch levels take turns: level 1 goes to scratch[1] from the image's top
                // level, and level 2 goes to scratch[0] from scratch[1], so each level halves the
                // one just made without a copy.
                ImageLevel& next = scratch[level & 1];
                HalveLevel(*from, &next);
                GL(glTexImage2D(faceTarget, level, info.internal, next.width, next.height, 0, info.format, info.type,
                                next.bytes.data()));
                from = &next;
            }
        }
    } else if (generate) {
        // Formats other than the two 32-bit ones are left to the driver, after every uploaded
        // level is in.
        GL(glGenerateMipmap(target));
    }
    *out = std::move(texture);
    return kResultOk;
}

int32_t GlDevice::SetRenderTarget(GfxSurface* surface)
{
    if (!m_context)
        return kResultNoDevice;
    // A null surface selects the window's back buffer.
    GlSurface* s = surface ? static_cast<GlSurface*>(surface) : m_backBuffer.get();
    // The depth buffer can never be a colour target.
    if (surface == m_depthBuffer.get())
        return kResultInvalidCall;
    m_target = s;
    GL(glBindFramebuffer(GL_FRAMEBUFFER, s->Framebuffer()));
    Viewport();
    m_rasterDirty = true;
    // Raising the version makes each program resend u_target and its point values at its next
    // upload.
    ++m_targetVersion;
    return kResultOk;
}

// Blits a colour rectangle between two surfaces, stretching it with linear filtering when the
// sizes differ. A null rectangle means the whole surface, and each rectangle must lie inside its
// surface.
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
        // On the window's buffer, y counts from the bottom. For example, rows 0 to 100 of a
        // 600-high buffer become GL rows 500 to 600.
        if (x->IsBackBuffer()) {
            out[0] = r.left; out[1] = x->GetHeight() - r.bottom; out[2] = r.right; out[3] = x->GetHeight() - r.top;
        } else {
            out[0] = r.left; out[1] = r.top; out[2] = r.right; out[3] = r.bottom;
        }
    };
    GLint a[4], b[4];
    glRect(sr, s, a);
    glRect(dr, d, b);
    // When exactly one side is the window's buffer, swapping the destination's y bounds makes the
    // blit mirror the rows vertically.
    if (s->IsBackBuffer() != d->IsBackBuffer())
        std::swap(b[1], b[3]);
    // Fetch both first: making a target's framebuffer binds it, which would undo the read binding.
    const GLuint readBuffer = s->Framebuffer();
    const GLuint drawBuffer = d->Framebuffer();
    GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, readBuffer));
    GL(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, drawBuffer));
    GL(glBlitFramebuffer(a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3], GL_COLOR_BUFFER_BIT, GL_LINEAR));
    // The blit left the read and draw bindings on the copy's framebuffers, so the drawing target
    // is bound again.
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_target->Framebuffer()));
    return kResultOk;
}

// Reads the whole surface as ARGB words, with the top row first.
int32_t GlDevice::ReadSurface(GfxSurface* surface, std::vector<uint32_t>* argb)
{
    if (!m_context)
        return kResultNoDevice;
    auto* s = static_cast<GlSurface*>(surface);
    if (!s || !argb || s == m_depthBuffer.get())
        return kResultInvalidCall;
    return ReadRect(s->Framebuffer(), s->IsBackBuffer(), s->GetHeight(), 0, 0, s->GetWidth(), s->GetHeight(), argb);
}

int32_t GlDevice::ReadRect(GLuint fbo, bool flipped, int surfaceHeight, int x, int y, int w, int h,
                           std::vector<uint32_t>* out)
{
    std::vector<uint32_t> rows(static_cast<size_t>(w) * h);
    GL(glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
    // y counts from the top; on a bottom-up buffer the GL row becomes height - y - h. For example,
    // height 600, y 10 and h 100 read GL rows 490 to 589.
    const int glY = flipped ? surfaceHeight - y - h : y;
    // BGRA with 8_8_8_8_REV gives each pixel as one 32-bit ARGB word.
    GL(glReadPixels(x, glY, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data()));
    // The read leaves the drawing target's framebuffer bound, as every other read and copy here
    // does.
    GL(glBindFramebuffer(GL_FRAMEBUFFER, m_target->Framebuffer()));
    out->resize(rows.size());
    for (int r = 0; r < h; ++r) {
        // Rows read bottom-up are reversed, so out always holds the top row first.
        const int from = flipped ? h - 1 - r : r;
        std::copy_n(rows.begin() + static_cast<ptrdiff_t>(from) * w, w, out->begin() + static_cast<ptrdiff_t>(r) * w);
    }
    return kResultOk;
}

// Reads a rectangle of the current target; it must lie wholly inside the target, counted from its
// top-left corner.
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

} // namespace Platform::OpenGL
