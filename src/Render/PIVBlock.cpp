#include "Render/PIVBlock.h"

CPIVBlock::CPIVBlock(CPIVertexBuffer* buffers, CPMaterial* material) : m_buffers(buffers), m_material(material) {}

void CPIVBlock::AddRenderable(const CPSmartPointer<IPRenderable>& renderable)
{
    if (!renderable.IsValid())
        return;
    m_renderables.push_back(renderable);
    if (!renderable->GetFlag()) {
        m_indexCount += renderable->GetIndexCount();
        m_vertexCount += renderable->GetVertexCount();
    }
}

void CPIVBlock::Clear()
{
    m_renderables.clear();
    m_ownBuffers.clear();
    m_indexCount = 0;
    m_vertexCount = 0;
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
