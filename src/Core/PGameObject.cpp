/*
 * Runs the scene-tree node. Each node holds its children counted, with a name table kept in step
 * with them. UpdateMatrices pushes transforms down the tree and merges bounds back up. The node
 * also works out where a picture draws it between the world's last two steps, and answers the ray
 * test. Freeing goes through DeleteObjectTree or DeleteObjectParts, which drop counted references
 * before deleting; the destructor only unlinks the node from its parent and its children.
 */
#include "Core/PGameObject.h"

#include <tinyxml.h>

#include <algorithm>

CPGameObject::CPGameObject(const std::string& name)
    : m_animations(100), m_childNames(100), m_name(name)
{
    m_parentMatrix = MatIdentity();
    m_localMatrix = MatIdentity();
    m_worldMatrix = MatIdentity();
}

void CPGameObject::PrefetchForDraw() const
{
    // Its count, then the visibility and children, then the visual and its kind.
    __builtin_prefetch(this, 1, 3);
    __builtin_prefetch(&m_children, 0, 3);
    __builtin_prefetch(&m_visible, 0, 3);
    __builtin_prefetch(&m_matricesValid, 0, 3);
    __builtin_prefetch(&m_visualType, 0, 3);
}

void CPGameObject::PrefetchMatrices() const
{
    __builtin_prefetch(&m_matricesValid, 0, 3);
    __builtin_prefetch(&m_worldMatrix, 0, 3);
    // The last byte is prefetched too, so a matrix that straddles two cache lines has both lines
    // requested.
    __builtin_prefetch(reinterpret_cast<const char*>(&m_worldMatrix) + sizeof(m_worldMatrix) - 1, 0, 3);
}

CPGameObject::~CPGameObject()
{
    // Qualified, so this class's own Deactivate is the one that runs.
    CPGameObject::Deactivate();
    DetachFromParent();
    // The children are not deleted here; they only stop pointing at this node.
    for (auto& child : m_children)
        child->m_parent = nullptr;
    if (m_visualType == kVisualParticles) {
        if (IPParticleSystem* system = GetParticleSystem())
            system->Stop();
    }
    m_shadowMaterial = nullptr;
    m_car = nullptr;
    m_physicData = nullptr;
    SetVisual(nullptr);
}

void DeleteObjectTree(CPGameObject* root)
{
    if (!root)
        return;
    std::vector<CPGameObject*> nodes;
    {
        // The counted references live only inside this block, so none of them still holds a node
        // when the deletes below run.
        std::vector<CPSmartPointer<CPGameObject>> held;
        root->CollectObjects(held);
        for (const auto& node : held)
            nodes.push_back(node.Get());
    }
    // Every task of the tree leaves the frame while all of its nodes still exist.
    root->Deactivate();
    // The cars go first: a car holds its wheels, which are nodes of the same tree.
    for (CPGameObject* node : nodes)
        CPGameObject::FreeCar(node);
    // CollectObjects lists each node before its subtree, so walking the list backwards frees every
    // node after all its descendants. Listed as root, A, A1, B, the nodes are freed as B, A1, A,
    // root.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        CPGameObject::FreeNode(*it);
}

void CPGameObject::FreeCar(CPGameObject* node)
{
    IPCar* car = node->m_car.Get();
    // The reference is cleared before the delete, so the node never points at a freed car.
    node->m_car = nullptr;
    delete car;
}

void DeleteObjectParts(CPGameObject& node)
{
    // Copied first, because each deleted child removes itself from node.m_children in its
    // destructor, which would disturb a loop over that vector.
    std::vector<CPGameObject*> children;
    for (const auto& child : node.GetChildren())
        children.push_back(child.Get());
    for (CPGameObject* child : children)
        DeleteObjectTree(child);
    CPGameObject::FreeOwned(&node);
}

void CPGameObject::FreeNode(CPGameObject* node)
{
    FreeOwned(node);
    delete node;
}

void CPGameObject::FreeOwned(CPGameObject* node)
{
    std::vector<CPGameObject*> lods;
    // Entries that are the node itself are skipped, so the node is not deleted from inside its own
    // cleanup.
    for (size_t i = 1; i < node->m_lods.size(); ++i) {
        if (node->m_lods[i].object && node->m_lods[i].object != node)
            lods.push_back(node->m_lods[i].object);
    }
    // Cleared before the deletes, so the entries' counted references are gone first.
    node->m_lods.clear();
    for (CPGameObject* lod : lods)
        DeleteObjectTree(lod);

    FreeCar(node);

    std::vector<IPPartAnimation*> animations;
    for (const auto& entry : node->m_animations) {
        IPPartAnimation* animation = entry.second.Get();
        // One animation may be stored under several names; collecting distinct pointers deletes
        // each one once.
        if (animation && std::find(animations.begin(), animations.end(), animation) == animations.end())
            animations.push_back(animation);
    }
    node->m_currentAnimation = nullptr;
    node->m_animations.clear();
    for (IPPartAnimation* animation : animations)
        delete animation;

    IPMMObject* visual = node->m_visual.Get();
    node->SetVisual(nullptr);
    delete visual;

    IPPhysicData* data = node->m_physicData.Get();
    node->m_physicData = nullptr;
    delete data;
}

// Leaves the parent's child list and, so that its name table never points at a freed node, its
// name entries too; a remaining child of the same name takes the entry over.
void CPGameObject::DetachFromParent()
{
    CPGameObject* parent = m_parent;
    if (!parent)
        return;
    m_parent = nullptr;
    auto& siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.Get() == this; }),
                   siblings.end());
    for (auto it = parent->m_childNames.begin(); it != parent->m_childNames.end();) {
        if (it->second.Get() != this) {
            ++it;
            continue;
        }
        // The search runs from the back, so the entry goes to the most recently added remaining
        // child of that name, as AddChild would have left it. With children A and then B both
        // named "wheel", detaching B hands the entry to A.
        auto same = std::find_if(siblings.rbegin(), siblings.rend(),
                                 [&it](const auto& c) { return c->m_name == it->first; });
        if (same != siblings.rend()) {
            it->second = *same;
            ++it;
        } else {
            it = parent->m_childNames.erase(it);
        }
    }
}

void CPGameObject::SetVisual(const CPSmartPointer<IPMMObject>& visual)
{
    m_visual = visual;
    // The frame's matrix updates and the batching ask for it for every object.
    m_visualObject = dynamic_cast<IPVisual*>(visual.Get());
}

IPVisual* CPGameObject::GetVisualObject() const
{
    // Types outside 0 to 3 get null even when a visual is set.
    if (m_visualType < kVisualMesh || m_visualType > kVisualSprite)
        return nullptr;
    return m_visualObject;
}

IPParticleSystem* CPGameObject::GetParticleSystem() const
{
    if (m_visualType != kVisualParticles)
        return nullptr;
    return dynamic_cast<IPParticleSystem*>(m_visual.Get());
}

// ---- Tree ----

void CPGameObject::AddChild(const CPSmartPointer<CPGameObject>& child)
{
    if (!child.IsValid())
        return;
    child->m_parent = this;
    m_children.push_back(child);
    // A later child with the same name replaces the earlier one in the table; both stay in
    // m_children.
    m_childNames[child->m_name] = child;
}

CPSmartPointer<CPGameObject> CPGameObject::FindObject(const std::string& name) const
{
    auto entry = m_childNames.find(name);
    // A direct child found by name wins over deeper matches. Otherwise the search goes depth
    // first, in child order.
    if (entry != m_childNames.end())
        return entry->second;
    for (const auto& child : m_children) {
        CPSmartPointer<CPGameObject> found = child->FindObject(name);
        if (found.IsValid())
            return found;
    }
    return {};
}

CPSmartPointer<CPGameObject> CPGameObject::GetNamedChildSlot(const std::string& name)
{
    // operator[] inserts an empty entry when the name is absent, so the table grows and an empty
    // pointer comes back.
    return m_childNames[name];
}

CPSmartPointer<CPGameObject> CPGameObject::GetRoot()
{
    CPGameObject* node = this;
    // Stops at the first node that has a script, this node included, or at the top of the tree.
    while (!node->m_script && node->m_parent)
        node = node->m_parent;
    return node;
}

void CPGameObject::CollectObjects(std::vector<CPSmartPointer<CPGameObject>>& out)
{
    out.push_back(this);
    for (auto& child : m_children)
        child->CollectObjects(out);
}

// ---- Transforms ----

void CPGameObject::SetPositionRecursive(const Vec3& position)
{
    // Only the other levels of detail follow here; children pick up the move through their parent
    // matrix in UpdateMatrices.
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object)
            m_lods[i].object->SetPositionRecursive(position);
    }
    m_position = position;
    m_matricesValid = false;
    m_dirty = true;
    if (m_physicData.IsValid())
        m_physicData->SetPosition(position);
}

void CPGameObject::SetRotationRecursive(const Quat& rotation)
{
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object)
            m_lods[i].object->SetRotationRecursive(rotation);
    }
    m_rotation = rotation;
    m_matricesValid = false;
    m_dirty = true;
    if (m_physicData.IsValid())
        m_physicData->SetRotation(rotation);
}

void CPGameObject::SetParentMatrix(const Mat4& matrix)
{
    m_parentMatrix = matrix;
    m_matricesValid = false;
    m_dirty = true;
}

void CPGameObject::UpdateMatrices()
{
    // A clean node returns at once, without visiting its children.
    if (!m_dirty)
        return;
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object)
            m_lods[i].object->UpdateMatrices();
    }
    m_localMatrix = MatMultiply(MatRotationQuat(m_rotation), MatTranslation(m_position.x, m_position.y, m_position.z));
    m_worldMatrix = MatMultiply(m_localMatrix, m_parentMatrix);
    PlaceDrawn(m_worldMatrix);
    for (CPBoundingBox& box : m_collisionBoxes) {
        box.m_world = MatMultiply(box.m_local, m_worldMatrix);
        box.UpdateCorners();
    }
    m_box.m_world = MatMultiply(m_box.m_local, m_worldMatrix);
    m_box.UpdateCorners();
    m_visualBounds.FromOrientedBox(m_box);
    m_collisionBounds.FromBoxes(m_collisionBoxes);
    for (auto& child : m_children) {
        // Each child is forced dirty with this world matrix, so the whole subtree is recomputed,
        // and each child's bounds are merged only after it has worked them out.
        child->m_matricesValid = false;
        child->m_parentMatrix = m_worldMatrix;
        child->m_dirty = true;
        child->UpdateMatrices();
        m_collisionBounds.Merge(child->m_collisionBounds);
        m_visualBounds.Merge(child->m_visualBounds);
    }
    // Applied after the merge, so it acts on the visual bounds of the whole subtree.
    if (m_shadow)
        m_visualBounds.AddShadow();
    m_visualBounds.UpdateCentre();
    m_matricesValid = true;
    m_dirty = false;
    if (m_visualType == kVisualMesh) {
        if (IPVisual* visual = GetVisualObject())
            visual->SetWorldMatrix(m_worldMatrix);
    }
}

const Mat4& CPGameObject::GetDrawnMatrix(const SPPicture& picture) const
{
    // Outside a blend, the picture shows where the last step left the object, so nothing is
    // cached.
    if (!IsDrawnBetweenSteps(picture))
        return m_placement.To();
    // A newborn's is worked out afresh each time: it rides on another object's placement.
    if (m_bornOn.RidesIn(picture)) {
        m_drawn = PlacementIn(picture).Shown(picture);
        m_drawnFor = kNoPicture;
    } else if (m_drawnFor != picture) {
        // Cached per picture: further calls for the same picture reuse m_drawn until PlaceDrawn or
        // RideOn resets m_drawnFor.
        m_drawn = m_placement.Shown(picture);
        m_drawnFor = picture;
    }
    return m_drawn;
}

SPStepPlacement<Mat4> CPGameObject::PlacementIn(const SPPicture& picture) const
{
    const std::optional<SPStepPlacement<Mat4>> carrier = CarrierIn(m_bornOn, picture);
    return carrier ? SPStepPlacement<Mat4>::BornOn(*carrier, m_placement.To()) : m_placement;
}

std::optional<SPStepPlacement<Mat4>> CarrierIn(const SPBornOn& bornOn, const SPPicture& picture)
{
    if (!bornOn.RidesIn(picture))
        return std::nullopt;
    // As the picture takes it: a carrier born in the same step (a rocket the car's gun fired, its
    // trail's first puff) rides on its own.
    const auto* carrier = dynamic_cast<const CPGameObject*>(IPMMObject::FindLive(bornOn.carrier));
    // A freed carrier no longer resolves, so the object falls back to its own placement. A carrier
    // that itself rides is resolved through its own PlacementIn.
    return carrier ? std::optional(carrier->PlacementIn(picture)) : std::nullopt;
}

void CPGameObject::PlaceDrawn(const Mat4& placement)
{
    m_placement.Place(placement);
    // The world matrix has changed, so any drawn matrix cached for a picture is stale.
    m_drawnFor = kNoPicture;
}

void CPGameObject::Jump()
{
    m_placement.Land();
    // Also ends any ride on a carrier in this step.
    m_bornOn = {};
    PlaceDrawn(m_worldMatrix);
    if (IPVisual* visual = GetVisualObject())
        visual->Land();
    for (auto& child : m_children)
        child->Jump();
    for (size_t i = 1; i < m_lods.size(); ++i) {
        // Entries for the node itself are skipped, or the call would recurse into itself without
        // end.
        if (m_lods[i].object && m_lods[i].object != this)
            m_lods[i].object->Jump();
    }
}

void CPGameObject::RideOn(const CPGameObject& carrier)
{
    if (&carrier == this)
        return;
    // The carrier is recorded by id together with g_FrameCount, so CarrierIn looks it up live and
    // only pictures of that step take the ride.
    m_bornOn = {carrier.GetId(), g_FrameCount};
    m_drawnFor = kNoPicture;
    for (auto& child : m_children)
        child->RideOn(carrier);
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object && m_lods[i].object != this)
            m_lods[i].object->RideOn(carrier);
    }
}

// ---- Bounds and the ray test ----

void CPGameObject::SetBoundingBox(const CPBoundingBox& box)
{
    m_box = box;
    // The visual bounds are rebuilt from the new box at once, but its world matrix changes only at
    // the next UpdateMatrices.
    m_visualBounds.FromOrientedBox(m_box);
}

bool CPGameObject::HitTest(SPRayHit& ray)
{
    // A node whose collision is off, or that the ray ignores, skips its whole subtree as well.
    if (!m_collision || ray.ignored.Get() == this)
        return false;
    // The merged bounds cover the subtree, so a miss here also rules out every child.
    if (!m_collisionBounds.IntersectSegment(ray.origin, ray.direction, ray.distance))
        return false;
    bool hit = false;
    for (CPBoundingBox& box : m_collisionBoxes) {
        // Each accepted hit shortens ray.distance, so later boxes and children count only nearer
        // hits, and those may overwrite hitObject.
        if (box.IntersectRay(ray.origin, ray.direction, ray.distance, ray.hitPlane))
            hit = true;
    }
    if (hit) {
        ray.hitObject = this;
        ray.hitOwner = GetRoot();
    }
    for (auto& child : m_children) {
        if (child->HitTest(ray))
            hit = true;
    }
    return hit;
}

// ---- Flags and links ----

void CPGameObject::SetStaticRecursive(bool isStatic)
{
    // Children keep their own flag; only the other levels of detail follow.
    m_static = isStatic;
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object)
            m_lods[i].object->SetStaticRecursive(isStatic);
    }
}

void CPGameObject::SetShadowBoundsRecursive(bool shadow)
{
    m_shadow = shadow;
    for (auto& child : m_children)
        child->SetShadowBoundsRecursive(shadow);
    for (size_t i = 1; i < m_lods.size(); ++i) {
        if (m_lods[i].object)
            m_lods[i].object->SetShadowBoundsRecursive(shadow);
    }
}

void CPGameObject::SetScript(const CPSmartPointer<IPScript>& script)
{
    if (!script.IsValid())
        return;
    // A scripted node and its whole subtree become non-static, but its level-of-detail trees do
    // not.
    ClearStaticDeep();
    m_script = script.Get();
}

void CPGameObject::ClearStaticDeep()
{
    m_static = false;
    for (auto& child : m_children)
        child->ClearStaticDeep();
}

void CPGameObject::AddLod(CPGameObject* object, int32_t distance)
{
    SPLodEntry entry;
    entry.object = object;
    // The node holds no counted reference to itself; other trees are held counted.
    if (object != this)
        entry.held = object;
    entry.distance = distance;
    m_lods.push_back(std::move(entry));
}
