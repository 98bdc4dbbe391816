/*
 * Sorts the objects handed over to draw into one bucket per material and copies their geometry
 * into the block's vertex buffers. In a frame, objects are added (their subtrees too) and each
 * touched bucket joins m_frame; Prepare hands the block to the renderer and each bucket to its
 * material; Build fills the unfilled buckets; Clear empties them for the next frame. A static
 * block can instead bake meshes once, grouped by material, and then ignores further adds, Rewind
 * and Clear, writing its slices again only after a device reset. Lights carried by objects go to
 * the renderer's light queue, not into buckets.
 */
#include "Render/PRenderBlock.h"

#include <algorithm>
#include <functional>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Render/BatchWrite.h"
#include "Render/PLight.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"

CPRenderBlock::CPRenderBlock()
{
    m_buckets.reserve(100);
}

CPRenderBlock::~CPRenderBlock() = default;

// On failure the buffers are dropped and m_static keeps its old value, so Build, LockBuffers and
// FrameFitsOneSlot then return false.
bool CPRenderBlock::CreateVertexBuffer(bool isStatic, int slotCount, int vertexCapacity, int indexCapacity)
{
    m_slotCount = slotCount;
    m_buffers = std::make_unique<CPIVertexBuffer>(slotCount);
    if (!m_buffers->Create(isStatic, vertexCapacity, indexCapacity)) {
        m_buffers.reset();
        return false;
    }
    m_static = isStatic;
    return true;
}

// A static block takes only static objects but still walks the children of every visible one, so
// static children under a moving parent are taken; an invisible object hides its whole subtree.
void CPRenderBlock::AddGameObject(const CPSmartPointer<CPGameObject>& object)
{
    if (!object.IsValid())
        return;
    if (!m_static || object->IsStatic())
        AddRenderable(object);
    if (!object->IsVisible())
        return;
    for (const CPSmartPointer<CPGameObject>& child : object->GetChildren())
        AddGameObject(child);
}

namespace {
// Lets AddEach read the pointer the same way from either list type.
const CPGameObject* Raw(const CPGameObject* object) { return object; }
const CPGameObject* Raw(const CPSmartPointer<CPGameObject>& object) { return object.Get(); }
}  // namespace

template <class List>
void CPRenderBlock::AddEach(const List& objects)
{
    // An object's lines are asked for well ahead; its visual's once the object has had time to
    // arrive (the visual's address is read from it), so the adds overlap their waits.
    constexpr size_t kObjectsAhead = 16, kVisualsAhead = 8;
    const size_t count = objects.size();
    // With 20 objects, at i = 3 object 19's lines are prefetched and object 11's visual; the last
    // 8 objects get no prefetch at all.
    for (size_t i = 0; i < count; ++i) {
        if (i + kObjectsAhead < count && Raw(objects[i + kObjectsAhead]))
            Raw(objects[i + kObjectsAhead])->PrefetchForDraw();
        if (i + kVisualsAhead < count && Raw(objects[i + kVisualsAhead])) {
            if (const IPMMObject* visual = Raw(objects[i + kVisualsAhead])->GetVisual().Get())
                BatchPrefetch(visual, 192);
        }
        AddGameObject(objects[i]);
    }
}

void CPRenderBlock::AddGameObjects(const std::vector<CPSmartPointer<CPGameObject>>& objects)
{
    AddEach(objects);
}

void CPRenderBlock::AddGameObjects(const std::vector<CPGameObject*>& objects)
{
    AddEach(objects);
}

void CPRenderBlock::AddRenderable(const CPSmartPointer<CPGameObject>& object)
{
    if (!object.IsValid() || !object->IsVisible())
        return;
    IPMMObject* visual = object->GetVisual().Get();
    if (!visual)
        return;
    switch (object->GetVisualType()) {
    case CPGameObject::kVisualMesh:
    case CPGameObject::kVisualAnimated:
    case CPGameObject::kVisualSprite:
        // A baked mesh is drawn by its static block every frame already.
        if (IPVisual* asVisual = object->GetVisualObject()) {
            if (IPRenderable* renderable = asVisual->AsRenderable(); renderable && !renderable->IsBaked())
                AddToBucket(renderable);
        }
        break;
    case CPGameObject::kVisualLight:
        // The light rides on its node: each picture places it where it shows the node.
        if (auto* light = dynamic_cast<CPLight*>(visual)) {
            if (CPRender* render = GetRender()) {
                const SPStepPlacement<Mat4>& node = object->GetPlacement();
                render->QueueLight(light->GetLight(), SPStepPlacement<Vec3>::Riding(node, MatOrigin(node.From()),
                                                                                    MatOrigin(node.To())));
            }
        }
        break;
    default:
        break;
    }
}

void CPRenderBlock::AddParticles(const CPSmartPointer<IPRenderable>& renderable)
{
    if (renderable.IsValid())
        AddToBucket(renderable.Get());
}

// The first request makes the bucket and takes a reference on the material; m_inFrame keeps a
// bucket listed in m_frame once however many renderables it gets.
CPIVBlock& CPRenderBlock::BucketOf(CPMaterial* material)
{
    std::unique_ptr<CPIVBlock>& slot = m_buckets[material];
    if (!slot) {
        slot = std::make_unique<CPIVBlock>(m_buffers.get(), material);
        material->AddRef();
    }
    CPIVBlock* bucket = slot.get();
    if (!bucket->m_inFrame) {
        bucket->m_inFrame = true;
        m_frame.push_back(bucket);
    }
    return *bucket;
}

void CPRenderBlock::AddToBucket(IPRenderable* renderable)
{
    CPMaterial* material = renderable->GetMaterial().Get();
    // Without a material there is nothing to draw it with; a baked block takes nothing more.
    if (!material || m_baked)
        return;
    renderable->OnHandedToDraw();
    BucketOf(material).AddRenderable(renderable);
}

// Returns how many meshes fit. The walk stops at the first mesh that does not fit, so smaller ones
// after it are skipped: with 65536 vertices free and meshes of 40000, 30000 and 10000, only the
// first is taken. m_baked is set even when nothing fits; a failed write leaves m_needsBuild set so
// Prepare tries again.
int CPRenderBlock::Bake(const std::vector<IPRenderable*>& meshes)
{
    if (!m_buffers || !m_static)
        return 0;
    m_baked = true;
    // Grouped by material, each material's vertices and indices lie together: one slice each.
    std::vector<IPRenderable*> order(meshes);
    std::stable_sort(order.begin(), order.end(), [](IPRenderable* a, IPRenderable* b) {
        return std::less<CPMaterial*>()(a->GetMaterial().Get(), b->GetMaterial().Get());
    });
    int vertices = 0, indices = 0, taken = 0;
    for (IPRenderable* mesh : order) {
        const int v = mesh->GetVertexCount(), i = mesh->GetIndexCount();
        if (!m_buffers->Fits(vertices + v, indices + i))
            break;
        vertices += v;
        indices += i;
        m_bakedMeshes.push_back(mesh);
        mesh->SetBaked(true);
        ++taken;
    }
    m_needsBuild = !WriteBaked();
    return taken;
}

// Each run of meshes with one material becomes one slice. With material A's meshes of 100 and 50
// vertices followed by B's, A's slice starts at vertex 0 and holds 150, and B's starts at 150.
bool CPRenderBlock::WriteBaked()
{
    for (auto& [material, bucket] : m_buckets) {
        bucket->Clear();
        bucket->m_inFrame = false;
    }
    m_frame.clear();
    m_buffers->ClearBaked();
    if (!m_buffers->Lock(0, 0, true, 0))
        return false;
    CPIVBlock* bucket = nullptr;
    int firstVertex = 0, startIndex = 0;
    auto close = [&] {
        if (bucket)
            bucket->SetFilled(m_buffers->GetIndicesUsed() - startIndex, m_buffers->GetVerticesUsed() - firstVertex);
    };
    for (const CPSmartPointer<IPRenderable>& mesh : m_bakedMeshes) {
        CPMaterial* material = mesh->GetMaterial().Get();
        // Bake's sort keeps each material's meshes in one run, so each bucket gets exactly one
        // slice.
        if (!bucket || bucket->GetMaterial() != material) {
            close();
            bucket = &BucketOf(material);
            firstVertex = m_buffers->GetVerticesUsed();
            startIndex = m_buffers->GetIndicesUsed();
            bucket->SetSlice(m_buffers->GetVertexBuffer(0), m_buffers->GetIndexBuffer(0), startIndex, firstVertex);
        }
        m_buffers->AddStatic(mesh.Get());
    }
    close();
    return m_buffers->Unlock(true);
}

// Clearing the baked flag makes AddRenderable put these meshes into buckets again.
void CPRenderBlock::Unbake()
{
    for (const CPSmartPointer<IPRenderable>& mesh : m_bakedMeshes)
        mesh->SetBaked(false);
    m_bakedMeshes.clear();
    for (auto& [material, bucket] : m_buckets) {
        bucket->Clear();
        bucket->m_inFrame = false;
    }
    m_frame.clear();
    if (m_buffers)
        m_buffers->ClearBaked();
    m_baked = false;
}

void CPRenderBlock::OnLostDevice()
{
    m_needsBuild = true;
}

void CPRenderBlock::OnResetDevice()
{
    // The buffers come back empty (they are made again after this block's reset is told): the
    // baked meshes are written again at the next frame's Prepare.
    if (m_baked)
        m_needsBuild = true;
}

// Descends into children and into the level-of-detail entries from index 1, skipping an entry that
// is the object itself so its mesh is not written twice.
void CPRenderBlock::AddStaticObject(const CPSmartPointer<CPGameObject>& object)
{
    if (!object.IsValid() || !object->IsVisible())
        return;
    if (object->GetVisualType() == CPGameObject::kVisualMesh && object->IsStatic() && m_buffers) {
        if (auto* renderable = dynamic_cast<IPRenderable*>(object->GetVisual().Get()))
            m_buffers->AddStatic(renderable);
    }
    for (const CPSmartPointer<CPGameObject>& child : object->GetChildren())
        AddStaticObject(child);
    const std::vector<CPGameObject::SPLodEntry> lods = object->GetLods();
    for (size_t i = 1; i < lods.size(); ++i) {
        if (lods[i].object && lods[i].object != object.Get())
            AddStaticObject(lods[i].object);
    }
}

bool CPRenderBlock::LockBuffers()
{
    return m_buffers && m_buffers->Lock(0, 0, true, -1);
}

bool CPRenderBlock::UnlockBuffers()
{
    return m_buffers && m_buffers->Unlock(true);
}

// Baked slices lost with the device are written first, before the buckets are handed to their
// materials; the block is handed to the renderer every frame, even when empty.
void CPRenderBlock::Prepare()
{
    m_frameStamp = g_FrameCount;
    if (m_baked && m_needsBuild && WriteBaked())
        m_needsBuild = false;
    CPRender* render = GetRender();
    if (render)
        render->AddRenderBlock(this);
    for (CPIVBlock* bucket : m_frame) {
        const bool hasRenderables = !bucket->GetRenderables().empty();
        // A bucket with neither vertices nor renderables has nothing to draw and stays out of its
        // material's list.
        if (bucket->GetVertexCount() == 0 && !hasRenderables)
            continue;
        CPMaterial* material = bucket->GetMaterial();
        if (!material->IsRegistered() && render)
            render->AddToRenderQueue(material);
        material->AddObject(bucket, bucket->GetVertexCount(), hasRenderables);
    }
}

// Returns false when nothing was copied; baked blocks are written by Prepare instead. m_needsBuild
// is cleared even when Unlock fails, so a failed copy is not retried this frame.
bool CPRenderBlock::Build(const SPPicture& picture)
{
    if (!m_needsBuild || m_baked)
        return false;
    // Without buffers (a failed creation or reset) there is nowhere to copy to.
    if (!m_buffers || !m_buffers->Lock(0, 0, !m_static, -1))
        return false;
    for (CPIVBlock* bucket : m_frame) {
        if (!bucket->IsFilled())
            m_buffers->FillBlock(bucket, picture);
    }
    const bool result = m_buffers->Unlock(!m_static);
    m_needsBuild = false;
    return result;
}

// Unlike Clear, the renderables stay in their buckets: only the fill marks and buffer counters go,
// so the next Build copies the same renderables again.
void CPRenderBlock::Rewind()
{
    if (m_baked)
        return;
    for (CPIVBlock* bucket : m_frame)
        bucket->Unfill();
    m_needsBuild = true;
    if (m_buffers)
        m_buffers->ResetCounters();
}

// Only this frame's buckets are searched; a renderable in a bucket outside m_frame is left alone.
void CPRenderBlock::Forget(const IPRenderable* renderable)
{
    for (CPIVBlock* bucket : m_frame)
        bucket->Forget(renderable);
}

// Adds up every bucket of the frame, filled or not, and asks whether the total fits one slot.
bool CPRenderBlock::FrameFitsOneSlot() const
{
    if (!m_buffers)
        return false;
    int vertices = 0, indices = 0;
    for (const CPIVBlock* bucket : m_frame) {
        vertices += bucket->GetVertexCount();
        indices += bucket->GetIndexCount();
    }
    return m_buffers->Fits(vertices, indices);
}

// Buckets leave m_frame but stay in m_buckets with their material reference, so the next frame
// reuses them.
void CPRenderBlock::Clear()
{
    // A baked block's slices stay from frame to frame.
    if (m_baked)
        return;
    for (CPIVBlock* bucket : m_frame) {
        bucket->Clear();
        bucket->m_inFrame = false;
    }
    m_frame.clear();
    m_needsBuild = true;
    if (m_buffers)
        m_buffers->ResetCounters();
}
