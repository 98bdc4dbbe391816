#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Core/Geometry.h"
#include "Render/PRenderable.h"
#include "Render/PTexture.h"

class CPGameObject;

// How a world-space vertex list is drawn between two steps (see SPStepPlacement): the same list
// when every vertex is where it was; two lists blend, vertex by vertex, when their counts match.
template <>
struct SPPlacementTraits<std::vector<SPVertex>> {
    static bool Same(const std::vector<SPVertex>& a, const std::vector<SPVertex>& b);
    static bool CanBlend(const std::vector<SPVertex>& from, const std::vector<SPVertex>& to)
    {
        return from.size() == to.size();
    }
    // Each vertex with its normal.
    static std::vector<SPVertex> Carried(const std::vector<SPVertex>& placement, const Mat4& move);
};

// A box the car assembly attaches to some of a mesh's vertices (groups of vertex indices).
struct SPAttachedBox {
    std::vector<std::vector<int>> groups;
    CPBoundingBox box;
    float weight = 0.0f;
};

// A static mesh: object-space vertices and indices, the world-space copy the batch takes, and
// optionally shared mesh buffers it is drawn from with its owner's world matrix instead.
class CPRenderObject : public IPRenderable {
public:
    explicit CPRenderObject(CPGameObject* owner);
    ~CPRenderObject() override;
    int GetSize() const override { return 164; }
    std::string GetClassName() const override { return "CPRenderObject"; }

    IPVisual* CreateCopy(CPGameObject* owner) const override;
    // A burning owner's material; only render materials are taken.
    void SetMaterial(const CPSmartPointer<IPMaterial>& material) override;
    void SetMaterial(CPSmartPointer<CPMaterial> material);
    // A raw material would convert to either counted holder; this picks the render one.
    void SetMaterial(CPMaterial* material) { SetMaterial(CPSmartPointer<CPMaterial>(material)); }
    CPSmartPointer<CPMaterial> GetMaterial() const override { return m_material; }
    void SetWorldMatrix(const Mat4& world) override { m_world = world; }
    const Mat4& GetWorldMatrix() const override { return m_world; }
    const Mat4& GetDrawnWorldMatrix(const SPPicture& picture) const override;
    SPMeshBuffers* GetMeshBuffers() const override { return m_meshBuffers; }

    bool GetFlag() const override { return m_ownBuffers; }
    void SetFlag(bool ownBuffers) override { m_ownBuffers = ownBuffers; }
    int GetVertexCount() override;
    int GetIndexCount() override;
    void Fill(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex, const SPPicture& picture) override;
    // A mesh otherwise drawn from its own buffers with its world matrix is baked placed by it.
    void FillBaked(SPVertex* vertices, uint16_t* indices, uint16_t baseVertex) override;
    void Prefetch(const SPPicture& picture) const override;
    void FillSecond(uint16_t* indices, int unused, int* first, int* last) override;
    virtual void CopyFrom(const CPRenderObject& prototype);

    // Recomputes the world vertices from the owner's world matrix.
    void TransformToWorld();
    // Bakes a placement into the object-space vertices.
    void Transform(const Mat4& matrix);

    // The mesh as read; the world copy starts equal to it.
    void SetGeometry(std::vector<SPVertex> vertices, std::vector<uint16_t> indices);
    // Vertices written in world space, drawn as written, never through the owner's matrix nor from
    // own buffers. A shot's beam or bolt writes its list anew each step it flies: a picture between
    // two steps shows it between the list the step before wrote and the last one, vertex by vertex,
    // when their counts match. What rides on a moving thing (the shadow decal on its car) hands its
    // list over its last two steps whole, moved and landed as its carrier was.
    void SetWorldGeometry(std::vector<SPVertex> vertices, std::vector<uint16_t> indices);
    void SetWorldGeometry(SPStepPlacement<std::vector<SPVertex>> vertices, std::vector<uint16_t> indices);
    // A world-space list lands with its owner.
    void Land() override { m_worldList.Land(); }
    // Whether the picture shows the world-space list blended with the one before it.
    bool BlendsWorldGeometry(const SPPicture& picture) const;
    const std::vector<SPVertex>& GetVertices() const { return m_vertices; }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }
    // The world copy, written out first when it is still owed.
    const std::vector<SPVertex>& GetWorldVertices() const;
    CPGameObject* GetOwner() const { return m_owner; }
    void SetOwner(CPGameObject* owner) { m_owner = owner; }

    void AddModifier(std::unique_ptr<IPTextureModifier> modifier) { m_modifiers.push_back(std::move(modifier)); }
    const std::vector<std::unique_ptr<IPTextureModifier>>& GetModifiers() const { return m_modifiers; }
    void SetModifierSwitch(bool on) { m_modifiersOn = on; }
    bool GetModifierSwitch() const { return m_modifiersOn; }

    void SetBufferName(const std::string& name) { m_bufferName = name; }
    const std::string& GetBufferName() const { return m_bufferName; }
    void SetMeshBuffers(SPMeshBuffers* buffers) { m_meshBuffers = buffers; }

    std::vector<SPAttachedBox>& GetAttachedBoxes() { return m_attachedBoxes; }
    void SetAttachedBoxSwitch(bool on) { m_attachedBoxesOn = on; }

private:
    // Takes the owner's world matrix (and moves the attached boxes); the world copy follows it.
    void FollowOwner();
    // Writes the world copy out when it is owed.
    void SettleWorld() const;
    // Draws the world-space list as it now stands, with these indices.
    void TakeWorldList(std::vector<uint16_t> indices);
    // The vertices the picture shows, written into the batch, or (for the modifiers to read) in
    // ordinary memory: the kept world copy, or a scratch list for a blend.
    void WriteShown(SPVertex* out, const SPPicture& picture) const;
    const SPVertex* ShownVertices(const SPPicture& picture) const;
    // Tells the renderer where the picture shows it, when the world moved it in its last step.
    void NoteMotion(const SPPicture& picture) const;
    void BlendWorldInto(SPVertex* out, const SPPicture& picture) const;
    // The world-space list the picture takes: the one written, or in the pictures of the step that
    // bore its owner, riding on what let the owner go (CPGameObject::RideOn), made in `ridden`.
    using WorldList = SPStepPlacement<std::vector<SPVertex>>;
    const WorldList& WorldListIn(const SPPicture& picture, WorldList& ridden) const;
    // Whether the picture shows the owner, through whose matrix it is drawn, apart from its matrix.
    bool FollowsBlendedOwner(const SPPicture& picture) const;

    // What every frame's batching reads comes first, so it shares the fewest cache lines.
    CPGameObject* m_owner;
    CPSmartPointer<CPMaterial> m_material;
    bool m_ownBuffers = false;
    bool m_modifiersOn = false;
    mutable bool m_worldPending = false;
    bool m_attachedBoxesOn = false;
    std::vector<SPVertex> m_vertices;
    std::vector<uint16_t> m_indices;
    // The world copy is kept lazily: after the owner moved it is owed, and while it is owed the
    // fill transforms the object-space vertices through m_pendingWorld straight into the batch,
    // which reads and writes no more bytes than copying a kept copy would.
    mutable std::vector<SPVertex> m_worldVertices;
    Mat4 m_pendingWorld = MatIdentity();
    std::vector<std::unique_ptr<IPTextureModifier>> m_modifiers;
    Mat4 m_world = MatIdentity();
    std::vector<SPAttachedBox> m_attachedBoxes;
    std::string m_bufferName;
    SPMeshBuffers* m_meshBuffers = nullptr;
    // World-space lists (SetWorldGeometry) over the world's last two steps.
    bool m_worldSpace = false;
    SPStepPlacement<std::vector<SPVertex>> m_worldList;
};
