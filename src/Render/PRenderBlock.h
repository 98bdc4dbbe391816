#pragma once
#include <memory>
#include <unordered_map>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Render/IPDeviceListener.h"
#include "Render/PIVBlock.h"
#include "Render/PIVertexBuffer.h"

class CPGameObject;
class CPMaterial;

// Collects a frame's drawing: one bucket per material, copied into one slot of its buffer ring
// so that each material draws with one call per effect pass.
class CPRenderBlock : public IPMMObject, public IPDeviceListener {
public:
    CPRenderBlock();
    ~CPRenderBlock() override;
    int GetSize() const override { return 76; }
    std::string GetClassName() const override { return "CPRenderBlock"; }

    // False (and no buffer set) when the buffers cannot be made.
    bool CreateVertexBuffer(bool isStatic, int slotCount, int vertexCapacity, int indexCapacity);

    // The object and, while it is visible, its children.
    void AddGameObject(const CPSmartPointer<CPGameObject>& object);
    // The object's own visual only.
    void AddRenderable(const CPSmartPointer<CPGameObject>& object);
    void AddParticles(const CPSmartPointer<IPRenderable>& renderable);
    // Bakes the static meshes of a tree into the locked buffers.
    void AddStaticObject(const CPSmartPointer<CPGameObject>& object);
    bool LockBuffers();
    bool UnlockBuffers();

    // The frame's steps: offer the buckets to their materials, copy them, forget them.
    void Prepare();
    bool Build();
    void Clear();

    void OnLostDevice() override { m_needsBuild = true; }
    void OnResetDevice() override {}

    CPIVertexBuffer* GetBufferSet() const { return m_buffers.get(); }
    // Whether this frame's buckets, as counted so far, fit one slot of the buffer set.
    bool FrameFitsOneSlot() const;
    const std::vector<CPIVBlock*>& GetFrameBuckets() const { return m_frame; }
    bool NeedsBuild() const { return m_needsBuild; }

private:
    void AddToBucket(const CPSmartPointer<IPRenderable>& renderable);

    std::unique_ptr<CPIVertexBuffer> m_buffers;
    // In order of first use this frame, so the fill order is the add order.
    std::vector<CPIVBlock*> m_frame;
    std::unordered_map<CPMaterial*, std::unique_ptr<CPIVBlock>> m_buckets;
    bool m_needsBuild = true;
    int m_slotCount = 0;
    int m_frameStamp = 0;
    bool m_static = false;
};
