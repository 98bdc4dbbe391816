#pragma once
#include <cstdint>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Render/IPDeviceListener.h"
#include "Render/PRenderable.h"

class CPIVertexBuffer;
class CPMaterial;

// One material's bucket in a render block: the renderables added this frame and, once filled,
// the slice of the block's buffers they were copied into.
class CPIVBlock : public IPMMObject, public IPDeviceListener {
public:
    CPIVBlock(CPIVertexBuffer* buffers, CPMaterial* material);
    int GetSize() const override { return 72; }
    std::string GetClassName() const override { return "CPIVBlock"; }

    // Counts it towards the batch unless it draws from its own buffers.
    void AddRenderable(IPRenderable* renderable);
    // Lets go of this frame's renderables and forgets the slice.
    void Clear();
    // Keeps the renderables, for the next picture to copy again.
    void Unfill() { m_filled = false; }
    // Lets go of a renderable that is being freed; the bucket is copied again for the next picture.
    void Forget(const IPRenderable* renderable);

    void OnLostDevice() override { m_filled = false; }
    void OnResetDevice() override {}

    // What the fill records and the frame draws.
    void SetSlice(Platform::GfxVertexBuffer* vb, Platform::GfxIndexBuffer* ib, int startIndex, int firstVertex);
    // The fill collects the own-buffer renderables here; the list keeps its room across frames.
    std::vector<IPRenderable*>& OwnBufferList() { return m_ownBuffers; }
    void SetFilled(int indexCount, int vertexCount);

    CPMaterial* GetMaterial() const { return m_material; }
    bool IsFilled() const { return m_filled; }
    int GetFirstVertex() const { return m_firstVertex; }
    int GetStartIndex() const { return m_startIndex; }
    int GetIndexCount() const { return m_indexCount; }
    int GetVertexCount() const { return m_vertexCount; }
    Platform::GfxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer; }
    Platform::GfxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer; }
    const std::vector<CPSmartPointer<IPRenderable>>& GetRenderables() const { return m_renderables; }
    const std::vector<IPRenderable*>& GetOwnBufferRenderables() const { return m_ownBuffers; }
    CPIVertexBuffer* GetBufferSet() const { return m_buffers; }

    // Whether the bucket is in its block's list for this frame.
    bool m_inFrame = false;

private:
    int m_firstVertex = 0;
    int m_startIndex = 0;
    int m_indexCount = 0;
    int m_vertexCount = 0;
    bool m_filled = false;
    std::vector<IPRenderable*> m_ownBuffers;
    CPIVertexBuffer* m_buffers;
    CPMaterial* m_material;
    std::vector<CPSmartPointer<IPRenderable>> m_renderables;
    Platform::GfxVertexBuffer* m_vertexBuffer = nullptr;
    Platform::GfxIndexBuffer* m_indexBuffer = nullptr;
};
