/*
 * Keeps a mesh's object-space vertices and indices plus a lazily computed world-space copy, and
 * writes whichever version a picture shows into a batch's vertex and index memory. FollowOwner
 * only records the owner's world matrix as owed, and SettleWorld turns it into the copy when
 * something reads it. For each picture, Fill and WriteShown choose among a blend of two
 * world-space lists, the owner's drawn matrix, the owed matrix, or the kept copy. Meshes flagged
 * with own buffers write nothing into the batch and draw from shared named mesh buffers, which
 * Transform and CopyFrom fetch again by name. Switched-on texture modifiers read the shown
 * vertices and rewrite the batch in sequence.
 */
#include "Render/PRenderObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Core/PGameObject.h"
#include "Render/BatchWrite.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"

CPRenderObject::CPRenderObject(CPGameObject* owner) : m_owner(owner) {}

CPRenderObject::~CPRenderObject()
{
    // Only a material that was actually set is told this holder is going.
    if (m_material.IsValid())
        m_material->Deleting();
}

IPVisual* CPRenderObject::CreateCopy(CPGameObject* owner) const
{
    auto* copy = new CPRenderObject(owner);
    copy->CopyFrom(*this);
    // CopyFrom also takes the prototype's owner, so the new owner has to be set again after it.
    copy->m_owner = owner;
    return copy;
}

void CPRenderObject::SetMaterial(const CPSmartPointer<IPMaterial>& material)
{
    // A material that is not a CPMaterial is ignored, and the current one stays.
    if (auto* render = dynamic_cast<CPMaterial*>(material.Get()))
        SetMaterial(CPSmartPointer<CPMaterial>(render));
}

void CPRenderObject::SetMaterial(CPSmartPointer<CPMaterial> material)
{
    m_material = material;
}

// A mesh without its world copy writes nothing, so it must reserve nothing either.
int CPRenderObject::GetVertexCount()
{
    return m_worldVertices.empty() ? 0 : static_cast<int>(m_vertices.size());
}

int CPRenderObject::GetIndexCount()
{
    return m_worldVertices.empty() ? 0 : static_cast<int>(m_indices.size());
}

void CPRenderObject::SetGeometry(std::vector<SPVertex> vertices, std::vector<uint16_t> indices)
{
    // Every world-space state is reset here: the copy equals the mesh as read, nothing is owed,
    // and any world list is dropped, so the mesh is placed through its owner again.
    m_vertices = std::move(vertices);
    m_indices = std::move(indices);
    m_worldVertices = m_vertices;
    m_worldPending = false;
    m_worldSpace = false;
    m_worldList.Clear();
}

bool SPPlacementTraits<std::vector<SPVertex>>::Same(const std::vector<SPVertex>& a, const std::vector<SPVertex>& b)
{
    // Compares raw bytes, so vertices that are equal as floats but differ in bits (0.0 against
    // -0.0) count as changed.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(SPVertex)) == 0;
}

namespace {

SPVertex BlendVertex(const SPVertex& a, const SPVertex& b, float t)
{
    // Starts from b, so any field not mixed below takes the later vertex's value. Positions,
    // normals and both UV sets are interpolated, with t = 0 giving a and t = 1 giving b; for
    // example a.x = 2, b.x = 6, t = 0.25 gives 3.
    SPVertex v = b;
    const auto mix = [t](float from, float to) { return from + t * (to - from); };
    v.x = mix(a.x, b.x), v.y = mix(a.y, b.y), v.z = mix(a.z, b.z);
    v.nx = mix(a.nx, b.nx), v.ny = mix(a.ny, b.ny), v.nz = mix(a.nz, b.nz);
    v.u = mix(a.u, b.u), v.v = mix(a.v, b.v);
    v.u2 = mix(a.u2, b.u2), v.v2 = mix(a.v2, b.v2);
    return v;
}

// A scratch list for the vertices of a blend the modifiers read, kept from fill to fill.
std::vector<SPVertex>& Scratch(size_t count)
{
    // One list per thread that only grows. The returned data stays valid until the next growing
    // call on the same thread, which is long enough because each fill reads it before the next
    // mesh fills.
    static thread_local std::vector<SPVertex> scratch;
    if (scratch.size() < count)
        scratch.resize(count);
    return scratch;
}

} // namespace

void CPRenderObject::SetWorldGeometry(std::vector<SPVertex> vertices, std::vector<uint16_t> indices)
{
    m_worldList.PlaceAnew(std::move(vertices));
    TakeWorldList(std::move(indices));
}

void CPRenderObject::SetWorldGeometry(SPStepPlacement<std::vector<SPVertex>> vertices, std::vector<uint16_t> indices)
{
    // Takes a whole two-step placement, such as one handed over by a carrier, instead of starting
    // a new one.
    m_worldList = std::move(vertices);
    TakeWorldList(std::move(indices));
}

void CPRenderObject::TakeWorldList(std::vector<uint16_t> indices)
{
    m_worldSpace = true;
    // Written in world space, so never the mesh's own buffers placed by the owner's matrix.
    m_ownBuffers = false;
    // Both lists become the latest written list, so the counts and the copy path in Fill draw it
    // as written. Nothing is owed, so no owner matrix is ever applied to it.
    m_indices = std::move(indices);
    m_worldVertices = m_worldList.To();
    m_vertices = m_worldList.To();
    m_worldPending = false;
}

std::vector<SPVertex> SPPlacementTraits<std::vector<SPVertex>>::Carried(const std::vector<SPVertex>& placement,
                                                                        const Mat4& move)
{
    // Every vertex goes through move into a new list of the same size.
    std::vector<SPVertex> carried(placement.size());
    BatchTransformVertices(carried.data(), placement.data(), placement.size(), move);
    return carried;
}

const CPRenderObject::WorldList& CPRenderObject::WorldListIn(const SPPicture& picture, WorldList& ridden) const
{
    // When CarrierIn finds what the owner was born on in this picture's step, the list is rebuilt
    // in ridden to move with it. The caller must keep ridden alive while it uses the returned
    // reference.
    const std::optional<SPStepPlacement<Mat4>> carrier =
        m_owner ? CarrierIn(m_owner->GetBornOn(), picture) : std::nullopt;
    if (!carrier)
        return m_worldList;
    ridden = WorldList::BornOn(*carrier, m_worldList.To());
    return ridden;
}

bool CPRenderObject::BlendsWorldGeometry(const SPPicture& picture) const
{
    WorldList ridden;
    // A mesh without a world-space list never blends.
    return m_worldSpace && WorldListIn(picture, ridden).Blends(picture);
}

void CPRenderObject::BlendWorldInto(SPVertex* out, const SPPicture& picture) const
{
    WorldList ridden;
    const std::vector<SPVertex>& from = WorldListIn(picture, ridden).From();
    // Only called once BlendsWorldGeometry holds, and blending needs equal counts, so from has as
    // many vertices as the kept copy.
    for (size_t i = 0; i < m_worldVertices.size(); ++i)
        out[i] = BlendVertex(from[i], m_worldVertices[i], picture.blend);
}

bool CPRenderObject::FollowsBlendedOwner(const SPPicture& picture) const
{
    // World-space lists never go through the owner's matrix.
    return !m_worldSpace && m_owner && m_owner->IsDrawnBetweenSteps(picture);
}

const Mat4& CPRenderObject::GetDrawnWorldMatrix(const SPPicture& picture) const
{
    return FollowsBlendedOwner(picture) ? m_owner->GetDrawnMatrix(picture) : m_world;
}

const std::vector<SPVertex>& CPRenderObject::GetWorldVertices() const
{
    // Settling first means callers never read a copy that is still owed.
    SettleWorld();
    return m_worldVertices;
}

void CPRenderObject::FollowOwner()
{
    // Own-buffer meshes are placed by m_world when drawn, so they keep no world copy to follow.
    if (m_ownBuffers || !m_owner)
        return;
    const Mat4& w = m_owner->GetWorldMatrix();
    // Only records the matrix. The transform itself is deferred to SettleWorld, or written
    // straight into the batch by WriteShown.
    m_pendingWorld = w;
    m_worldPending = true;
    if (!m_attachedBoxesOn)
        return;
    for (SPAttachedBox& entry : m_attachedBoxes) {
        // Boxes of weight 1 stay as they are; lighter ones follow the owner as local times the
        // owner's world matrix.
        if (entry.weight < 1.0f) {
            entry.box.m_world = MatMultiply(entry.box.m_local, w);
            entry.box.UpdateCorners();
        }
    }
}

void CPRenderObject::SettleWorld() const
{
    if (!m_worldPending)
        return;
    // The copy is sized to the object-space list before the batch transform writes into it.
    m_worldVertices.resize(m_vertices.size());
    BatchTransformVertices(m_worldVertices.data(), m_vertices.data(), m_vertices.size(), m_pendingWorld);
    m_worldPending = false;
}

void CPRenderObject::TransformToWorld()
{
    if (m_ownBuffers || !m_owner)
        return;
    FollowOwner();
    SettleWorld();
}

void CPRenderObject::Transform(const Mat4& matrix)
{
    // The world copy stays what it was until the owner moves again.
    SettleWorld();
    // Positions are transformed as points (the fourth component is dropped) and normals without
    // translation.
    for (SPVertex& v : m_vertices) {
        const Vec4 p = Vec3Transform(Vec3(v.x, v.y, v.z), matrix);
        const Vec3 n = Vec3TransformNormal(Vec3(v.nx, v.ny, v.nz), matrix);
        v.x = p.x, v.y = p.y, v.z = p.z;
        v.nx = n.x, v.ny = n.y, v.nz = n.z;
    }
    // Own buffers are shared by name with every copy of the mesh: the transformed vertices get
    // buffers of their own, named after the transform so equal placements still share them.
    CPRender* render = GetRender();
    if (!m_ownBuffers || !m_meshBuffers || !render)
        return;
    // The key is '@' followed by 16 eight-digit hex groups, one for the bit pattern of each matrix
    // element row by row, 130 characters in all. Equal matrices give equal names, so identically
    // transformed copies share buffers, and every Transform lengthens the name.
    char key[16 * 9 + 2] = "@";
    for (int i = 0; i < 16; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &matrix.m[i / 4][i % 4], sizeof(bits));
        std::snprintf(key + 1 + i * 8, 9, "%08x", bits);
    }
    m_bufferName += key;
    m_meshBuffers = render->GetMeshBuffers(m_bufferName, m_vertices.data(), m_indices.data(),
                                           static_cast<int>(m_vertices.size()), static_cast<int>(m_indices.size()));
}

void CPRenderObject::FillBaked(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex)
{
    // A mesh that uses the batch fills as it would for a default picture. An own-buffer mesh is
    // written placed by m_world, with each index raised by baseVertex, so index 3 with baseVertex
    // 100 becomes 103.
    if (!m_ownBuffers) {
        Fill(vertices, indices, baseVertex, SPPicture{});
        return;
    }
    BatchWriteTransformed(vertices, m_vertices.data(), m_vertices.size(), m_world);
    BatchOffsetIndices(indices, m_indices.data(), m_indices.size(), baseVertex);
}

void CPRenderObject::Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture)
{
    // These meshes write nothing, which matches the zero counts GetVertexCount and GetIndexCount
    // report.
    if (m_ownBuffers || m_worldVertices.empty())
        return;
    // The world copy is refreshed only when the owner's matrices changed since the last fill.
    if (!m_worldSpace && m_owner && m_owner->AreMatricesValid()) {
        FollowOwner();
        // Clearing the owner's flag means only its next matrix change makes the next fill follow
        // it again.
        m_owner->SetMatricesValid(false);
    }
    const int count = static_cast<int>(m_vertices.size());
    if (m_modifiersOn && !m_modifiers.empty()) {
        // The first modifier reads the shown vertices from ordinary memory and writes them into
        // the batch. Later modifiers read and rewrite the batch in place, so their order matters.
        m_modifiers[0]->Apply(vertices, ShownVertices(picture), count);
        for (size_t i = 1; i < m_modifiers.size(); ++i)
            m_modifiers[i]->Apply(vertices, vertices, count);
    } else {
        WriteShown(vertices, picture);
    }
    // Offsetting by baseVertex points the indices at this mesh's range in the shared vertex block.
    BatchOffsetIndices(indices, m_indices.data(), m_indices.size(), baseVertex);
    NoteMotion(picture);
}

void CPRenderObject::NoteMotion(const SPPicture& picture) const
{
    // A world-space list reports its step with the picture's blend, or 1 when it does not blend
    // and is drawn at the latest list; an owner-placed mesh reports the owner's drawn matrix.
    if (m_worldSpace) {
        WorldList ridden;
        if (WorldListIn(picture, ridden).Changed(picture))
            NotePictureMotion(SPPicture{picture.step, BlendsWorldGeometry(picture) ? picture.blend : 1.0f});
    } else if (m_owner && m_owner->ChangedIn(picture)) {
        NotePictureMotion(m_owner->GetDrawnMatrix(picture));
    }
}

// An owner that moved in the world's last step is drawn where the picture shows it, straight from
// the mesh; the world copy stays the last step's, for the pictures after the blend and the
// objects that stand still, which are most of a scene.
void CPRenderObject::WriteShown(SPVertex* out, const SPPicture& picture) const
{
    const size_t count = m_vertices.size();
    // Writing through m_pendingWorld leaves the copy owed, so it is computed only when something
    // else reads it.
    if (BlendsWorldGeometry(picture))
        BlendWorldInto(out, picture);
    else if (FollowsBlendedOwner(picture))
        BatchWriteTransformed(out, m_vertices.data(), count, m_owner->GetDrawnMatrix(picture));
    else if (m_worldPending)
        BatchWriteTransformed(out, m_vertices.data(), count, m_pendingWorld);
    else
        BatchCopyVertices(out, m_worldVertices.data(), count);
}

const SPVertex* CPRenderObject::ShownVertices(const SPPicture& picture) const
{
    const size_t count = m_vertices.size();
    // Modifiers need source memory they can read, so a blend or a between-steps owner goes through
    // the scratch list. An owed matrix is settled into the kept copy here, unlike in WriteShown.
    if (BlendsWorldGeometry(picture)) {
        std::vector<SPVertex>& scratch = Scratch(count);
        BlendWorldInto(scratch.data(), picture);
        return scratch.data();
    }
    if (FollowsBlendedOwner(picture)) {
        std::vector<SPVertex>& scratch = Scratch(count);
        BatchTransformVertices(scratch.data(), m_vertices.data(), count, m_owner->GetDrawnMatrix(picture));
        return scratch.data();
    }
    SettleWorld();
    return m_worldVertices.data();
}

void CPRenderObject::Prefetch(const SPPicture& picture) const
{
    if (m_ownBuffers || m_worldVertices.empty())
        return;
    // The owner's flag and matrix, which the fill reads first, lie elsewhere on the heap.
    if (m_owner)
        m_owner->PrefetchMatrices();
    // Prefetches the object-space list when the fill would transform straight from it without
    // modifiers, and otherwise the kept world copy.
    const bool moving = m_worldPending || FollowsBlendedOwner(picture);
    const bool fromObjectSpace = moving && !(m_modifiersOn && !m_modifiers.empty());
    const std::vector<SPVertex>& source = fromObjectSpace ? m_vertices : m_worldVertices;
    BatchPrefetchAlong(source.data(), source.size() * sizeof(SPVertex));
    BatchPrefetch(m_indices.data(), m_indices.size() * sizeof(uint16_t));
}

void CPRenderObject::FillSecond(uint16_t* indices, int, int* first, int* last)
{
    if (m_worldVertices.empty() || m_indices.empty())
        return;
    // Indices are copied without an offset. first and last receive the list's first and last
    // entries, not its smallest and largest, so {4, 0, 7} gives 4 and 7.
    std::copy(m_indices.begin(), m_indices.end(), indices);
    if (first)
        *first = m_indices.front();
    if (last)
        *last = m_indices.back();
}

void CPRenderObject::CopyFrom(const CPRenderObject& prototype)
{
    m_owner = prototype.m_owner;
    m_vertices = prototype.m_vertices;
    m_worldVertices = prototype.m_worldVertices;
    m_pendingWorld = prototype.m_pendingWorld;
    m_worldPending = prototype.m_worldPending;
    m_indices = prototype.m_indices;
    m_material = prototype.m_material;
    m_ownBuffers = prototype.m_ownBuffers;
    // Own-buffer meshes fetch their buffers again by name, falling back to the prototype's pointer
    // when there is no renderer. m_world, the attached boxes and any world-space list are not
    // copied.
    if (m_ownBuffers) {
        m_bufferName = prototype.m_bufferName;
        CPRender* render = GetRender();
        m_meshBuffers = render ? render->GetMeshBuffers(m_bufferName, m_vertices.data(), m_indices.data(),
                                                        static_cast<int>(m_vertices.size()),
                                                        static_cast<int>(m_indices.size()))
                               : prototype.m_meshBuffers;
    }
    m_modifiersOn = prototype.m_modifiersOn;
    m_modifiers.clear();
    // Each modifier is cloned, so every copy owns its own modifiers.
    for (const auto& modifier : prototype.m_modifiers)
        m_modifiers.push_back(modifier->Clone());
}
