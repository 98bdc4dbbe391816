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
    // Each of the objects as AddGameObject, in order, asking for their lines ahead.
    void AddGameObjects(const std::vector<CPSmartPointer<CPGameObject>>& objects);
    void AddGameObjects(const std::vector<CPGameObject*>& objects);
    // The object's own visual only.
    void AddRenderable(const CPSmartPointer<CPGameObject>& object);
    void AddParticles(const CPSmartPointer<IPRenderable>& renderable);
    // Bakes the static meshes of a tree into the locked buffers.
    void AddStaticObject(const CPSmartPointer<CPGameObject>& object);

    // A baked block: the still scenery's meshes written once, vertices and indices, grouped by
    // material, into a buffer set of one slot that nothing else writes; every frame it offers
    // each material its whole slice, copying nothing. Bake takes meshes until the slot is full
    // and returns how many it took (the rest for another block); each taken one is marked baked.
    // A lost device bakes them again.
    int Bake(const std::vector<IPRenderable*>& meshes);
    bool IsBaked() const { return m_baked; }
    // Lets go of the meshes (no longer marked baked) and forgets the slices.
    void Unbake();
    bool LockBuffers();
    bool UnlockBuffers();

    // The frame's steps: offer the buckets to their materials, copy them as the picture shows
    // them, forget them.
    void Prepare();
    bool Build(const SPPicture& picture);
    void Clear();
    // After a picture: the next one copies the same buckets again (each picture places what moved
    // at its own blend); only Clear, as the world's next step begins, forgets them.
    void Rewind();
    // Takes a renderable out of every bucket of this step (it is being freed).
    void Forget(const IPRenderable* renderable);

    void OnLostDevice() override;
    void OnResetDevice() override;

    CPIVertexBuffer* GetBufferSet() const { return m_buffers.get(); }
    // Whether this frame's buckets, as counted so far, fit one slot of the buffer set.
    bool FrameFitsOneSlot() const;
    const std::vector<CPIVBlock*>& GetFrameBuckets() const { return m_frame; }

private:
    template <class List>
    void AddEach(const List& objects);
    void AddToBucket(IPRenderable* renderable);
    CPIVBlock& BucketOf(CPMaterial* material);
    // Writes the baked meshes into the slot and gives each material's bucket its slice.
    bool WriteBaked();

    std::unique_ptr<CPIVertexBuffer> m_buffers;
    // In order of first use this frame, so the fill order is the add order.
    std::vector<CPIVBlock*> m_frame;
    std::unordered_map<CPMaterial*, std::unique_ptr<CPIVBlock>> m_buckets;
    bool m_needsBuild = true;
    int m_slotCount = 0;
    int m_frameStamp = 0;
    bool m_static = false;
    bool m_baked = false;
    std::vector<CPSmartPointer<IPRenderable>> m_bakedMeshes;
};
