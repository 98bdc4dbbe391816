#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/StepPlacement.h"
#include "Platform/Gfx.h"
#include "Render/IPDeviceListener.h"
#include "Render/SPVertex.h"

class CPIVBlock;
class IPRenderable;
struct SPMeshBuffers;

// A ring of vertex and index buffer pairs the frame's batches are copied into. Each unlock moves
// the ring on, so the CPU writes one slot while the GPU still reads another.
class CPIVertexBuffer : public IPMMObject, public IPDeviceListener {
public:
    static constexpr int kDefaultVertices = 0x10000;
    static constexpr int kDefaultIndices = 0x40000;

    explicit CPIVertexBuffer(int slots);
    ~CPIVertexBuffer() override;
    int GetSize() const override { return 116; }
    std::string GetClassName() const override { return "CPIVertexBuffer"; }

    // 0 capacities take the defaults. False when the set already has buffers (they stay) or when
    // any creation failed.
    bool Create(bool isStatic, int vertexCapacity, int indexCapacity);
    // Counts of 0 lock whole buffers; slot -1 keeps the current one. False when already locked
    // or a lock failed (nothing stays locked then).
    bool Lock(int vertexCount, int indexCount, bool lockVertices, int slot);
    bool Unlock(bool unlockVertices);

    // Staged: a lock hands out a copy in memory and the unlock passes the buffers what was
    // written only when it differs from what the last staged unlock passed them, always into
    // the same slot. A frame much like the one before (a menu) then touches no buffer, and says
    // so (StagedChanged). What does not fit one slot is not staged.
    void SetStaged(bool staged);
    bool StagedChanged() const { return m_stagedChanged; }

    void OnLostDevice() override;
    void OnResetDevice() override;

    // Whether v more vertices and i more indices still fit the current slot; a batch that would
    // reach either capacity goes to the next slot.
    bool Fits(int vertices, int indices) const;
    // Moves the place where the next batch is written on past this one.
    void Advance(int vertices, int indices);
    // The frame's end: counters to zero, and every slot free to be filled again.
    void ResetCounters()
    {
        m_verticesUsed = m_indicesUsed = 0;
        m_slotMoves = 0;
    }
    // Copies a bucket into the locked slot as the picture shows it; a bucket that does not fit what
    // is left moves to the next slot whole, so its slice never spans two slots.
    bool FillBlock(CPIVBlock* bucket, const SPPicture& picture);
    // Bakes a renderable into the locked slot once, at the baked vertex count.
    bool AddStatic(IPRenderable* renderable);
    int GetBakedVertexCount() const { return m_bakedVertices; }
    // Forgets what was baked (the bytes stay until overwritten).
    void ClearBaked()
    {
        m_baked.clear();
        m_bakedVertices = 0;
    }
    int GetVerticesUsed() const { return m_verticesUsed; }
    int GetIndicesUsed() const { return m_indicesUsed; }
    int GetCurrentSlot() const { return m_slot; }
    int GetSlotCount() const { return static_cast<int>(m_vertexBuffers.size()); }
    bool IsLocked() const { return m_locked; }
    Platform::GfxVertexBuffer* GetVertexBuffer(int slot) const { return m_vertexBuffers[slot].get(); }
    Platform::GfxIndexBuffer* GetIndexBuffer(int slot) const { return m_indexBuffers[slot].get(); }

private:
    void Release();
    bool MoveToNextSlot();
    bool LockStaged(bool lockVertices);
    bool UnlockStaged();
    // Passes the staged bytes to the current slot's buffers.
    bool UploadStaged();
    void FillBaked(IPRenderable* renderable, int indexCount, int* written);
    void GroupByMeshBuffers(std::vector<IPRenderable*>& own);

    struct GroupEntry {
        const SPMeshBuffers* mesh;
        size_t order;
        IPRenderable* renderable;
    };
    std::vector<GroupEntry> m_groupScratch;
    std::unordered_map<const IPRenderable*, int> m_baked;
    int m_bakedVertices = 0;
    // Slots moved on to since the frame began; one more than the ring holds would overwrite
    // batches the frame still has to draw.
    int m_slotMoves = 0;

    std::vector<std::unique_ptr<Platform::GfxVertexBuffer>> m_vertexBuffers;
    std::vector<std::unique_ptr<Platform::GfxIndexBuffer>> m_indexBuffers;
    int m_slot = 0;
    bool m_static = false;
    bool m_locked = false;
    bool m_vertexLocked = false;
    int m_indexCapacity = 0;
    int m_vertexCapacity = 0;
    SPVertex* m_vertexCursor = nullptr;
    uint16_t* m_indexCursor = nullptr;
    int m_indicesUsed = 0;
    int m_verticesUsed = 0;

    bool m_staged = false;
    bool m_stagedLocked = false;
    bool m_stagedChanged = false;
    // The buffers of the current slot hold m_shown (a lost device or a slot moved on loses it).
    bool m_shownValid = false;
    std::vector<SPVertex> m_stageVertices;
    std::vector<uint16_t> m_stageIndices;
    std::vector<SPVertex> m_shownVertices;
    std::vector<uint16_t> m_shownIndices;
};

// Fixed buffers of one mesh drawn with its own world matrix, with CPU copies so they can be
// made again after a device reset.
struct SPMeshBuffers {
    std::unique_ptr<Platform::GfxVertexBuffer> vertexBuffer;
    std::unique_ptr<Platform::GfxIndexBuffer> indexBuffer;
    int vertexCount = 0;
    int triangleCount = 0;
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;

    // Makes and fills the device buffers from the CPU copies; an empty mesh gets none.
    bool Upload(Platform::GfxDevice* device);
};
