/*
 * Copies each frame's batches into a ring of vertex and index buffer pairs and tells each bucket
 * which slice of which slot holds it. A frame locks the current slot, and FillBlock writes buckets
 * at the cursors, moving a bucket whole to the next slot when the current one is full. Unlock
 * turns the ring on. AddStatic bakes geometry once, and later frames draw it through indices
 * alone, offset by where each renderable was baked. In staged mode the lock hands out CPU copies
 * and only a changed frame is uploaded, always into the same slot; device loss frees every slot
 * and reset makes them again at the stored capacities.
 */
#include "Render/PIVertexBuffer.h"

#include <algorithm>
#include <cstring>

#include "Core/PLog.h"
#include "Render/BatchWrite.h"
#include "Render/PIVBlock.h"
#include "Render/PRender.h"
#include "Render/PRenderable.h"

using namespace Platform;

// A slot count of zero or less still gives one slot, so the ring's modulo never divides by zero;
// the index list is sized from the vertex list so the two pair up by slot.
CPIVertexBuffer::CPIVertexBuffer(int slots)
    : m_vertexBuffers(static_cast<size_t>(slots > 0 ? slots : 1)), m_indexBuffers(m_vertexBuffers.size())
{
}

CPIVertexBuffer::~CPIVertexBuffer()
{
    Release();
}

bool CPIVertexBuffer::Create(bool isStatic, int vertexCapacity, int indexCapacity)
{
    m_slot = 0;
    // Only slot 0 is checked: a set that already has buffers keeps them and reports false.
    if (m_vertexBuffers[0] || m_indexBuffers[0])
        return false;
    // Capacities and the static flag are stored before the device check, so OnResetDevice can
    // create again with the same values.
    m_vertexCapacity = vertexCapacity > 0 ? vertexCapacity : kDefaultVertices;
    m_indexCapacity = indexCapacity > 0 ? indexCapacity : kDefaultIndices;
    m_verticesUsed = m_indicesUsed = 0;
    m_static = isStatic;
    GfxDevice* device = GetRender() ? GetRender()->GetDevice() : nullptr;
    if (!device)
        return false;
    // Static buffers leave out the dynamic usage; only vertex buffers also take kUsageDoNotClip.
    const uint32_t vertexUsage = kUsageWriteOnly | kUsageDoNotClip | (isStatic ? 0u : kUsageDynamic);
    const uint32_t indexUsage = kUsageWriteOnly | (isStatic ? 0u : kUsageDynamic);
    bool ok = true;
    // Every slot is attempted even after a failure, and ok ends false if any creation failed.
    // Indices are 16-bit, hence 2 bytes each.
    for (size_t i = 0; i < m_vertexBuffers.size(); ++i) {
        ok &= REPORT_RESULT(device->CreateVertexBuffer(static_cast<uint32_t>(m_vertexCapacity) * sizeof(SPVertex),
                                                       vertexUsage, &m_vertexBuffers[i])) >= 0;
        ok &= REPORT_RESULT(device->CreateIndexBuffer(static_cast<uint32_t>(m_indexCapacity) * 2u, indexUsage,
                                                      &m_indexBuffers[i])) >= 0;
    }
    return ok;
}

bool CPIVertexBuffer::Lock(int vertexCount, int indexCount, bool lockVertices, int slot)
{
    if (m_locked)
        return false;
    // Only a whole-buffer lock on the current slot (counts 0, slot -1) takes the staged path; any
    // other request locks the device buffers directly.
    if (m_staged && slot < 0 && vertexCount == 0 && indexCount == 0)
        return LockStaged(lockVertices);
    // An out-of-range slot is ignored and the current slot is locked.
    if (slot >= 0 && slot < GetSlotCount())
        m_slot = slot;
    m_indicesUsed = m_verticesUsed = 0;
    // Dynamic buffers are locked with discard; static ones are locked without it, so what they
    // held is kept.
    const uint32_t flags = m_static ? kLockNoSysLock : (kLockDiscard | kLockNoSysLock);
    GfxVertexBuffer* vb = m_vertexBuffers[m_slot].get();
    GfxIndexBuffer* ib = m_indexBuffers[m_slot].get();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (lockVertices) {
        // A slot whose buffer is gone (a failed creation or reset) cannot be locked.
        const int32_t r = vb ? vb->Lock(0, static_cast<uint32_t>(vertexCount) * sizeof(SPVertex), &vertices, flags)
                             : kResultInvalidCall;
        if (REPORT_RESULT(r) < 0)
            return false;
    }
    // The index buffer is always locked; if that fails, the vertex lock taken above is undone so
    // nothing stays locked.
    const int32_t r = ib ? ib->Lock(0, static_cast<uint32_t>(indexCount) * 2u, &indices, flags) : kResultInvalidCall;
    if (REPORT_RESULT(r) < 0) {
        if (lockVertices)
            vb->Unlock();
        return false;
    }
    m_vertexLocked = lockVertices;
    m_vertexCursor = static_cast<SPVertex*>(vertices);
    m_indexCursor = static_cast<uint16_t*>(indices);
    m_locked = true;
    return true;
}

bool CPIVertexBuffer::Unlock(bool unlockVertices)
{
    if (!m_locked)
        return false;
    // Runs before any buffer is unlocked, staged or not, while the cursors still point into locked
    // memory.
    BatchWritesDone();
    // A staged unlock returns before the ring turns, so staged frames stay in one slot.
    if (m_stagedLocked)
        return UnlockStaged();
    if (unlockVertices && m_vertexLocked && m_vertexBuffers[m_slot])
        m_vertexBuffers[m_slot]->Unlock();
    if (m_indexBuffers[m_slot])
        m_indexBuffers[m_slot]->Unlock();
    // With 3 slots, unlocking slot 2 makes the next lock take slot 0.
    m_slot = (m_slot + 1) % GetSlotCount();
    m_locked = false;
    m_vertexLocked = false;
    m_vertexCursor = nullptr;
    m_indexCursor = nullptr;
    return true;
}

bool CPIVertexBuffer::Fits(int vertices, int indices) const
{
    // The comparison is strict: with the default 0x10000 vertices, 0xFFF0 used plus 0x10 asked
    // gives 0x10000, which is not below capacity, so it does not fit. At the default capacity
    // every vertex written thus has an index of at most 0xFFFE, which the 16-bit base casts hold.
    return m_verticesUsed + vertices < m_vertexCapacity && m_indicesUsed + indices < m_indexCapacity;
}

void CPIVertexBuffer::Advance(int vertices, int indices)
{
    // The counters move even when a cursor is null (an index-only lock), so later slices still
    // start at the right place.
    if (m_vertexCursor)
        m_vertexCursor += vertices;
    if (m_indexCursor)
        m_indexCursor += indices;
    m_verticesUsed += vertices;
    m_indicesUsed += indices;
}

bool CPIVertexBuffer::MoveToNextSlot()
{
    // A staged frame stays in its one slot.
    if (m_stagedLocked || m_slotMoves + 1 >= GetSlotCount())
        return false;
    // With 3 slots, two moves are allowed per frame; a third would land on the slot the frame
    // began in. ResetCounters clears the count.
    ++m_slotMoves;
    const bool vertices = m_vertexLocked;
    // Unlock turns the ring; the relock takes the whole next slot and keeps the caller's choice of
    // locking vertices.
    Unlock(vertices);
    return Lock(0, 0, vertices, -1);
}

bool CPIVertexBuffer::FillBlock(CPIVBlock* bucket, const SPPicture& picture)
{
    // An empty bucket or an unlocked set is refused, and the bucket stays unfilled.
    if (!bucket || (bucket->GetVertexCount() == 0 && bucket->GetRenderables().empty()) || !m_locked)
        return false;
    // Counted again now: an animation may have changed frame since the bucket was summed, and
    // the slice must hold what the renderables write at this moment.
    int vertexNeed = 0, indexNeed = 0;
    const std::vector<CPSmartPointer<IPRenderable>>& renderables = bucket->GetRenderables();
    for (size_t k = 0; k < renderables.size(); ++k) {
        const CPSmartPointer<IPRenderable>& r = renderables[k];
        // The renderables lie scattered over the heap: their first lines are asked for ahead.
        if (k + 8 < renderables.size())
            BatchPrefetch(renderables[k + 8].Get(), 192);
        // Own-buffer renderables (flag set) take no room in the slot, so they are not counted.
        if (!r->GetFlag()) {
            vertexNeed += r->GetVertexCount();
            indexNeed += r->GetIndexCount();
        }
    }
    // An empty slot is as good as the next one for a bucket too big for any.
    const bool slotEmpty = m_verticesUsed == 0 && m_indicesUsed == 0;
    // A baked frame (no vertex cursor) never changes slot here. When a move is refused the bucket
    // stays unfilled.
    if (m_vertexCursor && !slotEmpty && !Fits(vertexNeed, indexNeed) && !MoveToNextSlot())
        return false;
    // Set after any move, so the slice names the slot actually written; the counters before this
    // bucket are its start index and first vertex.
    bucket->SetSlice(m_vertexBuffers[m_slot].get(), m_indexBuffers[m_slot].get(), m_indicesUsed, m_verticesUsed);
    int vertexTotal = 0, indexTotal = 0;
    // Cleared on every fill; the flagged renderables are listed here in place of being copied.
    std::vector<IPRenderable*>& own = bucket->OwnBufferList();
    own.clear();
    for (size_t k = 0; k < renderables.size(); ++k) {
        const CPSmartPointer<IPRenderable>& r = renderables[k];
        if (k + 1 < renderables.size())
            renderables[k + 1]->Prefetch(picture);
        if (r->GetFlag()) {
            own.push_back(r.Get());
            continue;
        }
        const int v = r->GetVertexCount(), i = r->GetIndexCount();
        if (v <= 0 && i <= 0)
            continue;
        // Without a vertex cursor only indices into the baked vertices are written.
        if (!m_vertexCursor) {
            int written = 0;
            FillBaked(r.Get(), i, &written);
            indexTotal += written;
            continue;
        }
        // What no longer fits is left out this frame rather than written past the slot or
        // into a slice the bucket does not describe.
        if (!Fits(v, i))
            continue;
        // The base vertex lets the renderable's indices point at its own vertices in the shared
        // slot: with 500 vertices used, its local vertex 0 becomes vertex 500.
        r->Fill(m_vertexCursor, m_indexCursor, static_cast<uint16_t>(m_verticesUsed), picture);
        Advance(v, i);
        vertexTotal += v;
        indexTotal += i;
    }
    // Example: 300 indices used before the bucket, 60 baked indices written, 360 after, so the
    // slice starts at index 300 and spans every baked vertex from 0.
    if (!m_vertexCursor && indexTotal > 0) {
        // Baked geometry: the indices point anywhere into the baked vertices.
        bucket->SetSlice(m_vertexBuffers[m_slot].get(), m_indexBuffers[m_slot].get(), m_indicesUsed - indexTotal, 0);
        vertexTotal = m_bakedVertices;
    }
    GroupByMeshBuffers(own);
    bucket->SetFilled(indexTotal, vertexTotal);
    return true;
}

void CPIVertexBuffer::GroupByMeshBuffers(std::vector<IPRenderable*>& own)
{
    // Renderables sharing mesh buffers next to each other, in their order otherwise, so the frame
    // binds each pair once. The scratch list keeps its room, so a frame allocates nothing here.
    if (own.size() < 2)
        return;
    m_groupScratch.clear();
    for (size_t i = 0; i < own.size(); ++i)
        m_groupScratch.push_back({own[i]->GetMeshBuffers(), i, own[i]});
    std::sort(m_groupScratch.begin(), m_groupScratch.end(), [](const GroupEntry& a, const GroupEntry& b) {
        // std::less gives a total order on pointers; the order field breaks ties by original
        // position because std::sort is not stable. [A(m1), B(m2), C(m1)] puts A then C together,
        // with B before or after them as the pointer order decides.
        return a.mesh != b.mesh ? std::less<const SPMeshBuffers*>()(a.mesh, b.mesh) : a.order < b.order;
    });
    for (size_t i = 0; i < own.size(); ++i)
        own[i] = m_groupScratch[i].renderable;
}

void CPIVertexBuffer::FillBaked(IPRenderable* renderable, int indexCount, int* written)
{
    auto it = m_baked.find(renderable);
    // Not baked, no index cursor or no room: nothing is written and *written keeps the caller's 0.
    if (it == m_baked.end() || !m_indexCursor || !Fits(0, indexCount))
        return;
    int first = 0, last = 0;
    // The renderable writes indices from its own vertex 0, then each is shifted by its baked base:
    // baked at 1000, local index 5 becomes 1005.
    renderable->FillSecond(m_indexCursor, 0, &first, &last);
    for (int k = 0; k < indexCount; ++k)
        m_indexCursor[k] = static_cast<uint16_t>(m_indexCursor[k] + it->second);
    // Only indices are consumed; the vertices were written when the renderable was baked.
    Advance(0, indexCount);
    *written = indexCount;
}

bool CPIVertexBuffer::AddStatic(IPRenderable* renderable)
{
    if (!renderable || !m_locked || !m_vertexCursor)
        return false;
    const int v = renderable->GetVertexCount(), i = renderable->GetIndexCount();
    // Each renderable is baked once; none is baked without vertices or room.
    if (v <= 0 || m_baked.count(renderable) || !Fits(v, i))
        return false;
    // The base is recorded before the count grows, so FillBaked offsets this renderable's indices
    // by the baked vertices before it.
    m_baked[renderable] = m_bakedVertices;
    renderable->FillBaked(m_vertexCursor, m_indexCursor, static_cast<uint16_t>(m_bakedVertices));
    Advance(v, i);
    m_bakedVertices += v;
    return true;
}

void CPIVertexBuffer::SetStaged(bool staged)
{
    // A switch is ignored while locked, so one lock and its unlock always use the same mode; any
    // switch drops the record of what the buffers show.
    if (m_locked || staged == m_staged)
        return;
    m_staged = staged;
    m_shownValid = false;
    if (!staged) {
        m_stageVertices = {};
        m_stageIndices = {};
        m_shownVertices = {};
        m_shownIndices = {};
    }
}

bool CPIVertexBuffer::LockStaged(bool lockVertices)
{
    // The upload needs both buffers of the current slot, so a staged lock refuses without them.
    if (!m_vertexBuffers[m_slot] || !m_indexBuffers[m_slot])
        return false;
    // The copies span the full capacity, so Fits bounds staged writes just as it bounds a device
    // lock.
    m_stageVertices.resize(static_cast<size_t>(m_vertexCapacity));
    m_stageIndices.resize(static_cast<size_t>(m_indexCapacity));
    m_indicesUsed = m_verticesUsed = 0;
    m_vertexCursor = lockVertices ? m_stageVertices.data() : nullptr;
    m_indexCursor = m_stageIndices.data();
    m_vertexLocked = lockVertices;
    m_stagedLocked = true;
    m_locked = true;
    return true;
}

bool CPIVertexBuffer::UnlockStaged()
{
    const auto vertices = m_stageVertices.begin();
    const auto indices = m_stageIndices.begin();
    // Only what was written this frame is compared, vertices byte for byte; std::equal over two
    // ranges also fails when the lengths differ.
    const bool same = m_shownValid && std::equal(vertices, vertices + m_verticesUsed, m_shownVertices.begin(),
                                                   m_shownVertices.end(), [](const SPVertex& a, const SPVertex& b) {
                                                       return std::memcmp(&a, &b, sizeof(SPVertex)) == 0;
                                                   }) &&
                      std::equal(indices, indices + m_indicesUsed, m_shownIndices.begin(), m_shownIndices.end());
    m_stagedChanged = !same;
    bool ok = true;
    if (!same) {
        ok = UploadStaged();
        // The shown copies are replaced even after a failed upload, but m_shownValid follows the
        // result, so the next staged unlock uploads again.
        m_shownVertices.assign(vertices, vertices + m_verticesUsed);
        m_shownIndices.assign(indices, indices + m_indicesUsed);
        m_shownValid = ok;
    }
    m_stagedLocked = false;
    m_locked = false;
    m_vertexLocked = false;
    m_vertexCursor = nullptr;
    m_indexCursor = nullptr;
    return ok;
}

bool CPIVertexBuffer::UploadStaged()
{
    GfxVertexBuffer* vb = m_vertexBuffers[m_slot].get();
    GfxIndexBuffer* ib = m_indexBuffers[m_slot].get();
    void* data = nullptr;
    // Whole buffers (size 0) are locked with discard, and only the used part of the copies is
    // written.
    const uint32_t flags = kLockDiscard | kLockNoSysLock;
    if (m_verticesUsed > 0) {
        if (!vb || REPORT_RESULT(vb->Lock(0, 0, &data, flags)) < 0)
            return false;
        std::memcpy(data, m_stageVertices.data(), static_cast<size_t>(m_verticesUsed) * sizeof(SPVertex));
        vb->Unlock();
    }
    if (m_indicesUsed > 0) {
        if (!ib || REPORT_RESULT(ib->Lock(0, 0, &data, flags)) < 0)
            return false;
        std::memcpy(data, m_stageIndices.data(), static_cast<size_t>(m_indicesUsed) * 2u);
        ib->Unlock();
    }
    return true;
}

void CPIVertexBuffer::Release()
{
    // Any lock is ended before the buffers go; nothing is shown once they are freed.
    if (m_locked)
        Unlock(true);
    m_shownValid = false;
    for (auto& vb : m_vertexBuffers)
        vb.reset();
    for (auto& ib : m_indexBuffers)
        ib.reset();
}

void CPIVertexBuffer::OnLostDevice()
{
    Release();
}

void CPIVertexBuffer::OnResetDevice()
{
    // Create starts the ring again at slot 0.
    Create(m_static, m_vertexCapacity, m_indexCapacity);
}

bool SPMeshBuffers::Upload(GfxDevice* device)
{
    // The old buffers are dropped first, so a refused or failed upload leaves the mesh with none.
    vertexBuffer.reset();
    indexBuffer.reset();
    // An empty mesh draws nothing: it gets no buffers rather than a failed creation.
    if (!device || vertices.empty() || indices.empty())
        return false;
    const uint32_t vertexBytes = static_cast<uint32_t>(vertices.size() * sizeof(SPVertex));
    const uint32_t indexBytes = static_cast<uint32_t>(indices.size() * 2);
    // Both buffers are needed; if either creation fails, both are dropped.
    if (REPORT_RESULT(device->CreateVertexBuffer(vertexBytes, kUsageWriteOnly, &vertexBuffer)) < 0 ||
        REPORT_RESULT(device->CreateIndexBuffer(indexBytes, kUsageWriteOnly, &indexBuffer)) < 0) {
        vertexBuffer.reset();
        indexBuffer.reset();
        return false;
    }
    void* data = nullptr;
    // Whole-buffer locks without flags, filled from the CPU copies that stay for the next upload.
    if (REPORT_RESULT(vertexBuffer->Lock(0, 0, &data, 0)) >= 0) {
        std::memcpy(data, vertices.data(), vertexBytes);
        vertexBuffer->Unlock();
    }
    if (REPORT_RESULT(indexBuffer->Lock(0, 0, &data, 0)) >= 0) {
        std::memcpy(data, indices.data(), indexBytes);
        indexBuffer->Unlock();
    }
    return true;
}
