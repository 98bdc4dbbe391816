/*
 * Creates the OpenGL 3.3 core context on the SDL window, reads the driver's limits and extensions
 * into the caps and flags, and sets up the one vertex array, two scratch buffers and sampler
 * objects the draw code uses. Create must come first: every other entry point here returns an
 * error without a context. Create and Reset both finish with ApplyDefaults. ApplyDefaults marks
 * the cached GL state (m_gl, m_bound) unknown, sets every dirty flag and bumps every uniform
 * version, so the next draw sends everything again. Clear writes GL masks directly and then
 * updates that cache to match. Present fences the buffers drawn this frame before swapping.
 */
#include "Platform/GfxOpenGLPrivate.h"

namespace Platform::OpenGL {

// Raised by every GL() call; GetStats reports the difference from the value saved at ResetStats.
uint64_t g_glCalls = 0;

std::vector<GfxDisplayMode> GlDevice::GetDisplayModes(GfxFormat format) const
{
    std::vector<GfxDisplayMode> out;
    // Only 16- and 32-bit formats get modes; any other gives an empty list.
    const int bits = GfxFormatBits(format);
    if (bits != 16 && bits != 32)
        return out;
    // Only display 0 is listed.
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) != 0)
            continue;
        // Displays today scan out 24/32-bit only; a 16-bit mode is the same size drawn at 16 bits.
        GfxDisplayMode m{mode.w, mode.h, format};
        // SDL lists one size several times (refresh rates, pixel formats); keeping width, height
        // and the asked format drops those repeats, so 1920x1080 at 60 and 144 Hz become one
        // entry.
        if (std::find(out.begin(), out.end(), m) == out.end())
            out.push_back(m);
    }
    return out;
}

bool GlDevice::CheckDisplayFormat(GfxFormat format, bool) const
{
    // The windowed flag is ignored: the same three formats pass either way.
    return format == GfxFormat::A8R8G8B8 || format == GfxFormat::X8R8G8B8 || format == GfxFormat::R5G6B5;
}

int32_t GlDevice::Create(const GfxPresentParams& params)
{
    // Create runs once per device; later size or swap changes go through Reset.
    if (m_context || !m_window || params.width <= 0 || params.height <= 0)
        return kResultInvalidCall;
    // Attributes take effect only when set before SDL_GL_CreateContext.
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
    // Made current before any epoxy or glGet query below, which need a current context.
    SDL_GL_MakeCurrent(m_window, m_context);
    SDL_GL_SetSwapInterval(params.swapInterval);
    if (!params.windowed)
        SDL_SetWindowFullscreen(m_window, SDL_WINDOW_FULLSCREEN);
    m_params = params;
    // epoxy_gl_version gives major*10+minor, so 45 is GL 4.5.
    m_clipControl = epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    m_s3tc = epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc");
    // Persistent buffers need both the option and buffer storage (GL 4.4 or the ARB extension).
    m_persistentBuffers = m_options.persistentBuffers &&
                          (epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage"));
    m_anisotropy = epoxy_gl_version() >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                   epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    // Effect shaders of every model the effect files use compile and run here.
    m_caps.vertexShaderMajor = 3;
    m_caps.vertexShaderMinor = 0;
    m_caps.pixelShaderMajor = 3;
    m_caps.pixelShaderMinor = 0;
    // 1 means no anisotropic filtering; a driver maximum of 16.0 becomes 16.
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
    // The smaller stage limit, kept within 1..kUnits: 32 fragment and 16 vertex units give 16; 0
    // gives 1.
    m_caps.maxSamplers = std::clamp(static_cast<int>(std::min(fragmentUnits, vertexUnits)), 1, kUnits);
    // Mesa's software rasterisers name themselves so.
    const auto* renderer = reinterpret_cast<const char*>(GL(glGetString(GL_RENDERER)));
    // A null renderer string leaves cpuRaster false.
    const std::string rendererName = renderer ? renderer : "";
    m_caps.cpuRaster = rendererName.find("llvmpipe") != std::string::npos ||
                       rendererName.find("softpipe") != std::string::npos ||
                       rendererName.find("swrast") != std::string::npos;
    // Clip-space z of 0..1 then maps straight to the depth range, matching the engine's depth
    // convention.
    if (m_clipControl)
        GL(glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE));
    // A core profile draws nothing without a bound vertex array; this one stays bound and
    // BindLayout reprograms it.
    GL(glGenVertexArrays(1, &m_vao));
    GL(glBindVertexArray(m_vao));
    GL(glGenBuffers(2, m_scratch));
    // All kUnits samplers are made, but only the first maxSamplers are bound to units.
    GL(glGenSamplers(kUnits, m_samplers));
    for (int i = 0; i < m_caps.maxSamplers; ++i)
        GL(glBindSampler(static_cast<GLuint>(i), m_samplers[i]));
    // Point sizes come from the shaders (the states' size, or a vertex shader's).
    GL(glEnable(GL_PROGRAM_POINT_SIZE));
    // Alignment 1 lets rows of any byte width, such as 3 pixels of 2 bytes, be passed tightly
    // packed.
    GL(glPixelStorei(GL_UNPACK_ALIGNMENT, 1));
    GL(glPixelStorei(GL_PACK_ALIGNMENT, 1));
    // Needs m_params set and the context current, so it runs last.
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
    // Unknown cached states and bindings make the next draw issue every GL state afresh.
    m_gl = Raster{};
    m_bound = {};
    m_shader = nullptr;
    m_rasterDirty = true;
    m_samplerDirty.fill(true);
    // Bumped versions differ from those each Program stored, so all uniforms are uploaded again.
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
    // A scene left open before the reset is closed.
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
        // Keeps the state cache equal to what GL now has, so a later draw's mask is set only if it
        // differs.
        m_gl.colorMask = 0xFFFFFFFF;
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearDepth) {
        GL(glClearDepth(depth));
        GL(glDepthMask(GL_TRUE));
        // Marked unknown, so the next raster pass sets depth writes whatever the cache held.
        m_gl.depthWrite = -1;
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & kClearStencil) {
        // Only the low 8 bits are used, matching the 8-bit stencil buffer asked for at Create.
        GL(glClearStencil(static_cast<GLint>(stencil & 0xFF)));
        GL(glStencilMask(0xFF));
        m_gl.stencilKnown = false;
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // Flags without any of the three bits clear nothing, yet return Ok.
    if (mask)
        GL(glClear(mask));
    // The masks changed above must be restored from the states before the next draw.
    m_rasterDirty = true;
    return kResultOk;
}

int32_t GlDevice::BeginScene()
{
    if (!m_context)
        return kResultNoDevice;
    // Scenes only track a flag and issue no GL; a nested BeginScene is refused.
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
    // Each buffer a draw read this frame gets its fence; the list is then emptied for the next
    // frame.
    for (GlFrameFenced* buffer : m_drawnThisFrame)
        buffer->FenceDrawn();
    m_drawnThisFrame.clear();
    // The window's framebuffer is bound around the swap, and the render target's is bound again
    // afterwards, so the caller's target stays in effect.
    if (m_target != m_backBuffer.get())
        GL(glBindFramebuffer(GL_FRAMEBUFFER, 0));
    SDL_GL_SwapWindow(m_window);
    if (m_target != m_backBuffer.get())
        GL(glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GlSurface*>(m_target)->Framebuffer()));
    return kResultOk;
}

} // namespace Platform::OpenGL

namespace Platform {

std::unique_ptr<GfxOpenGLDevice> CreateGfxOpenGL(WindowHandle window, const GfxOpenGLOptions& options)
{
    // The handle must be an OpenGL window; no context exists until Create.
    return std::make_unique<OpenGL::GlDevice>(static_cast<SDL_Window*>(window), options);
}

} // namespace Platform
