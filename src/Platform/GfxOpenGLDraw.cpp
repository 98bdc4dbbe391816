/*
 * Issues draws from bound vertex and index buffers or from caller memory. Each entry point first
 * checks its inputs, then calls PrepareDraw. PrepareDraw applies raster and sampler states that
 * changed, picks the effect program or the generated fixed-function one, and uploads its uniforms.
 * BindLayout then points the single vertex array's attributes at the buffer for the current vertex
 * layout, skipping the calls when buffer, offset and layout match the last ones. Buffer draws mark
 * their storages drawn for fencing; caller-memory draws copy into the scratch buffers on every
 * call.
 */
#include "Platform/GfxOpenGLPrivate.h"

namespace Platform::OpenGL {

namespace {

// Any value outside the switch falls back to triangles.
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

} // namespace

bool GlDevice::PrepareDraw(GfxPrimitive type, uint32_t count)
{
    // Zero primitives, or a count giving no vertices, draws nothing.
    if (!m_context || count == 0 || GfxPrimitiveVertices(type, count) == 0)
        return false;
    // Raster states are sent only after a state change or a Clear.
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
    // m_boundBuffer set to 0xFFFFFFFF never matches a real name, which forces the calls after a
    // buffer name may have been reused.
    if (buffer == m_boundBuffer && offset == m_boundOffset && layout == m_boundLayout)
        return;
    GL(glBindBuffer(GL_ARRAY_BUFFER, buffer));
    // With a buffer bound, GL takes the byte offset in the pointer argument.
    auto at = [offset](uintptr_t o) { return reinterpret_cast<const void*>(offset + o); };
    // Scene is 48 bytes: position and normal (3 floats each), two packed colours read in BGRA byte
    // order and normalised, then two texture coordinate pairs. The other layout is 28 bytes: a
    // 4-float position, one colour and one pair, with attributes 1, 3 and 5 disabled.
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
    // Computed in 64 bits so large starts cannot wrap: 6 vertices from start 10 in the 48-byte
    // Scene layout need 768 bytes past the stream offset.
    const uint64_t need = (static_cast<uint64_t>(startVertex) + GfxPrimitiveVertices(type, count)) * stride;
    // Ensure makes a deferred buffer's first storage before its name is used.
    if (!vb || m_streamOffset + need > vb->GetSize() || !vb->Ensure())
        return kResultInvalidCall;
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    BindLayout(vb->Name(), m_streamOffset);
    // Keeps a later discarding lock from writing the storage this draw reads.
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
    // Indices are 16-bit, 2 bytes each; only the index range is checked here.
    if (!vb || !ib || (static_cast<uint64_t>(startIndex) + indices) * 2 > ib->GetSize() || !vb->Ensure() ||
        !ib->Ensure())
        return kResultInvalidCall;
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    BindLayout(vb->Name(), m_streamOffset);
    GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->Name()));
    vb->MarkDrawn();
    ib->MarkDrawn();
    // startIndex becomes a byte offset into the element buffer, and baseVertex is added to every
    // index.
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
    // The caller's memory is copied now, so it need not outlive the call.
    GL(glBufferData(GL_ARRAY_BUFFER, bytes, vertices, GL_STREAM_DRAW));
    // Forces BindLayout to set the attributes against the scratch buffer.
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
    // Only minIndex + vertexCount vertices are uploaded, so with 0 and 4 an index of 4 is refused.
    for (uint32_t i = 0; i < n; ++i) {
        if (indices[i] >= minIndex + vertexCount)
            return kResultInvalidCall;
    }
    if (!PrepareDraw(type, count))
        return m_context ? kResultInvalidCall : kResultNoDevice;
    GL(glBindBuffer(GL_ARRAY_BUFFER, m_scratch[0]));
    // Counted from the start of the caller's array, so indices address it unchanged.
    GL(glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(minIndex + vertexCount) * GfxVertexStride(m_state.layout),
                    vertices, GL_STREAM_DRAW));
    m_boundBuffer = 0xFFFFFFFF;
    BindLayout(m_scratch[0], 0);
    // The element binding belongs to the vertex array; buffer-indexed draws bind their own each
    // time.
    GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_scratch[1]));
    GL(glBufferData(GL_ELEMENT_ARRAY_BUFFER, n * 2, indices, GL_STREAM_DRAW));
    GL(glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(n), GL_UNSIGNED_SHORT, nullptr));
    return kResultOk;
}

} // namespace Platform::OpenGL
