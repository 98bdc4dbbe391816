/*
 * Translates the engine's render and sampler state values into GL enums and sends them to the GL,
 * skipping any call whose value already matches the copy of GL state kept in m_gl. ApplyRaster
 * reads m_state and sets depth, blend, cull, colour mask, point-sprite origin and polygon mode. It
 * then passes stencil to ApplyStencil, with a face mapping that depends on whether the current
 * target is the window's buffer. ApplySamplers rewrites only the units flagged in m_samplerDirty,
 * and BindTexture keeps a per-unit record of the bound name and target. GL state changed elsewhere
 * without updating m_gl would be skipped here as already set.
 */
#include "Platform/GfxOpenGLPrivate.h"

namespace Platform::OpenGL {

namespace {

// The engine value indexes the table directly, and entries 0 and 1 both give GL_NEVER. Values of 9
// and above fall back to GL_ALWAYS instead of reading past the table.
GLenum CompareFunc(uint32_t v)
{
    static const GLenum table[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return v < 9 ? table[v] : GL_ALWAYS;
}

GLenum BlendFactor(uint32_t v)
{
    // Unknown values fall to a default instead of an error: GL_ONE here, GL_FUNC_ADD for
    // equations, GL_REPEAT for addressing and GL_KEEP for stencil. A bad state value still draws.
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
    // Mirror-once has no separate mode here and takes GL_MIRRORED_REPEAT, like plain mirror.
    case kAddressMirrorOnce: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

GLenum StencilOp(uint32_t v)
{
    switch (v) {
    case kStencilZero: return GL_ZERO;
    case kStencilReplace: return GL_REPLACE;
    // The saturating operations map to GL_INCR and GL_DECR, which clamp at the stencil limits. The
    // wrapping ones map to the _WRAP variants.
    case kStencilIncrSat: return GL_INCR;
    case kStencilDecrSat: return GL_DECR;
    case kStencilInvert: return GL_INVERT;
    case kStencilIncr: return GL_INCR_WRAP;
    case kStencilDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

} // namespace

// Unpacks a colour with alpha in the top byte and blue in the bottom byte into RGBA floats in [0,
// 1]. For example, 0x80FF0000 gives {1, 0, 0, 0.502}.
void ColorToVec4(uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 0xFF) / 255.0f;
    out[1] = ((argb >> 8) & 0xFF) / 255.0f;
    out[2] = (argb & 0xFF) / 255.0f;
    out[3] = ((argb >> 24) & 0xFF) / 255.0f;
}

void GlDevice::ApplyRaster()
{
    using R = GfxRenderState;
    const GfxStateBlock& s = m_state;
    // Enables or disables the capability only when the wanted value differs from the cached one,
    // then updates the cache through the reference.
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
    // Example: kCullClockwise on the window's buffer gives frontCw 0, so GL_CCW is front and
    // clockwise faces are culled. On a texture target the flip makes GL_CW front instead. With
    // culling off the value is still set but has no effect, because GL_CULL_FACE is disabled.
    const int frontCw = cullClockwiseInGl ? 0 : 1;  // front is the side not culled
    if (frontCw != m_gl.frontCw) {
        GL(glFrontFace(frontCw ? GL_CW : GL_CCW));
        // -1 marks a cache that was never set. GL_BACK is chosen once then and never changed, so
        // only glFrontFace decides which winding is culled.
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
    // Anything other than wireframe or point fill is drawn filled.
    const GLenum polygon = s.Render(R::FillMode) == kFillWireframe ? GL_LINE
                           : s.Render(R::FillMode) == kFillPoint   ? GL_POINT
                                                                   : GL_FILL;
    if (polygon != m_gl.polygon) {
        GL(glPolygonMode(GL_FRONT_AND_BACK, polygon));
        m_gl.polygon = polygon;
    }
    // Cleared only after every raster state, stencil included, has been sent.
    m_rasterDirty = false;
}

// clockwiseIsFront says which GL face the engine's clockwise triangles fall on. It is stored in
// the key, so a change in winding resends both faces even if no stencil state changed.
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
    // With the test off nothing else is sent and the cached set is kept. Re-enabling with the same
    // states then costs no GL calls.
    if (!on)
        return;
    // Clockwise triangles take the plain states; with two-sided stencil the counter-clockwise
    // ones take the Ccw states.
    const bool twoSided = s.Render(R::TwoSidedStencil) != 0;
    // The 12 values form the key compared with the last set sent: clockwise function and ops,
    // counter-clockwise function and ops, reference, read mask, write mask and the face mapping.
    // The reference and masks are cut to 8 bits.
    const std::array<uint32_t, 12> want = {
        s.Render(R::StencilFunc), s.Render(R::StencilFail), s.Render(R::StencilDepthFail), s.Render(R::StencilPass),
        twoSided ? s.Render(R::CcwStencilFunc) : s.Render(R::StencilFunc),
        twoSided ? s.Render(R::CcwStencilFail) : s.Render(R::StencilFail),
        twoSided ? s.Render(R::CcwStencilDepthFail) : s.Render(R::StencilDepthFail),
        twoSided ? s.Render(R::CcwStencilPass) : s.Render(R::StencilPass),
        s.Render(R::StencilRef) & 0xFF, s.Render(R::StencilMask) & 0xFF, s.Render(R::StencilWriteMask) & 0xFF,
        clockwiseIsFront ? 1u : 0u};
    // stencilKnown is false until the first send, so the first draw with stencil enabled always
    // sends everything.
    if (m_gl.stencilKnown && want == m_gl.stencil)
        return;
    const GLenum cw = clockwiseIsFront ? GL_FRONT : GL_BACK;
    const GLenum ccw = clockwiseIsFront ? GL_BACK : GL_FRONT;
    const GLint ref = static_cast<GLint>(want[8]);
    // Both faces share one reference and one read mask; only the function and the operations
    // differ by face.
    GL(glStencilFuncSeparate(cw, CompareFunc(want[0]), ref, want[9]));
    GL(glStencilOpSeparate(cw, StencilOp(want[1]), StencilOp(want[2]), StencilOp(want[3])));
    GL(glStencilFuncSeparate(ccw, CompareFunc(want[4]), ref, want[9]));
    GL(glStencilOpSeparate(ccw, StencilOp(want[5]), StencilOp(want[6]), StencilOp(want[7])));
    // glStencilMask applies the same write mask to both faces.
    GL(glStencilMask(want[10]));
    m_gl.stencil = want;
    m_gl.stencilKnown = true;
}

void GlDevice::ApplySamplers()
{
    // Only units whose sampler state changed are rewritten, but every parameter of such a unit is
    // sent again, not just the changed one.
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
            // Point and none both give GL_NEAREST for magnification. Every other value,
            // anisotropic included, gives GL_LINEAR.
            GL(glSamplerParameteri(smp, GL_TEXTURE_MAG_FILTER, mag == kFilterPoint || mag == kFilterNone ? GL_NEAREST : GL_LINEAR));
            const bool minLinear = !(min == kFilterPoint || min == kFilterNone);
            GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
            // Mip filter none keeps a non-mipmapped filter. Point picks the nearest level, and any
            // other value blends levels. For example, linear min with point mip gives
            // GL_LINEAR_MIPMAP_NEAREST.
            if (mip == kFilterPoint)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
            else if (mip != kFilterNone)
                minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
            GL(glSamplerParameteri(smp, GL_TEXTURE_MIN_FILTER, minFilter));
            GL(glSamplerParameterf(smp, GL_TEXTURE_LOD_BIAS, GfxBitsFloat(m_state.Sampler(i, S::MipLodBias))));
            // A unit without an anisotropic min or mag filter gets 1, which clears a level left by
            // an earlier setting. A requested level is clamped to 1..maxAnisotropy, so 32 with a
            // cap of 16 gives 16.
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

void GlDevice::BindTexture(int unit, GLenum target, GfxTexture* texture)
{
    auto* t = static_cast<GlTexture*>(texture);
    // A null texture binds name 0 on the caller's target. A real texture always uses its own
    // target, so the argument matters only for unbinding.
    const Bound want{t ? t->Name() : 0u, t ? t->Target() : target};
    // A matching name and target skip both GL calls, which also leaves the active unit where it
    // was.
    if (m_bound[static_cast<size_t>(unit)].name == want.name && m_bound[static_cast<size_t>(unit)].target == want.target)
        return;
    GL(glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)));
    GL(glBindTexture(want.target, want.name));
    m_bound[static_cast<size_t>(unit)] = want;
}

} // namespace Platform::OpenGL
