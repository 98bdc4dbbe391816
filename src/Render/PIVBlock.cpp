#include "Render/PIVBlock.h"

#include <algorithm>

CPIVBlock::CPIVBlock(CPIVertexBuffer* buffers, CPMaterial* material) : m_buffers(buffers), m_material(material) {}

void CPIVBlock::AddRenderable(IPRenderable* renderable)
{
    if (!renderable)
        return;
    m_renderables.emplace_back(renderable);
    ++renderable->m_drawRequests;
    if (!renderable->GetFlag()) {
        m_indexCount += renderable->GetIndexCount();
        m_vertexCount += renderable->GetVertexCount();
    }
}

void CPIVBlock::Clear()
{
    // Letting go writes to each renderable, scattered over the heap: asked for ahead.
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < m_renderables.size(); ++i) {
        if (i + kAhead < m_renderables.size())
            __builtin_prefetch(m_renderables[i + kAhead].Get(), 1, 3);
        --m_renderables[i]->m_drawRequests;
        m_renderables[i] = nullptr;
    }
    m_renderables.clear();
    m_ownBuffers.clear();
    m_indexCount = 0;
    m_vertexCount = 0;
    m_filled = false;
}

void CPIVBlock::Forget(const IPRenderable* renderable)
{
    const auto gone = [renderable](const auto& r) { return r == renderable; };
    const auto held = std::remove_if(m_renderables.begin(), m_renderables.end(), gone);
    if (held == m_renderables.end())
        return;
    m_renderables.erase(held, m_renderables.end());
    m_ownBuffers.erase(std::remove_if(m_ownBuffers.begin(), m_ownBuffers.end(), gone), m_ownBuffers.end());
    // The counts stay as summed (the copy counts again); nothing else is asked of the others while
    // their scene may be going too.
    m_filled = false;
}

void CPIVBlock::SetSlice(Platform::GfxVertexBuffer* vb, Platform::GfxIndexBuffer* ib, int startIndex, int firstVertex)
{
    m_vertexBuffer = vb;
    m_indexBuffer = ib;
    m_startIndex = startIndex;
    m_firstVertex = firstVertex;
}

void CPIVBlock::SetFilled(int indexCount, int vertexCount)
{
    m_indexCount = indexCount;
    m_vertexCount = vertexCount;
    m_filled = true;
}
