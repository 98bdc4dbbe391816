/*
 * Builds a tree of bounding boxes over the level's objects and answers drawing, ray and region
 * queries through it. ComputeBounds gives a node its objects, merges their visual bounds, prepares
 * every object in their trees (physics material, activation, tunnel slots, static mesh materials)
 * and sorts the given objects into static and dynamic lists. Split then tries a midpoint cut on
 * each axis, keeps the cheapest pair of children and recurses into them. Each query descends only
 * into nodes whose bounds pass its test and works on the objects at the leaves. Tunnel bodies go
 * into a fixed global table that ClearTunnelBodies empties.
 */
#include "Game/PLevelBranch.h"

#include <algorithm>

#include "Core/PConfigManager.h"
#include "Physics/PPhysicData.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderable.h"

// Filled by PrepareObject for objects named "tunnel"; IsTunnelBody searches it and
// ClearTunnelBodies empties it.
PhysAnimatedBody* g_pTunnelBodies[kTunnelBodySlots] = {};

namespace {

constexpr int32_t kActivatePriority = 200;
constexpr int kTunnelMaterial = 3;
constexpr int kSceneMaterial = 2;

// 0 gives x, 1 gives y, and any other value gives z.
float Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void RegisterTunnelBody(PhysAnimatedBody* body)
{
    // One tunnel is seen by every node above its leaf; it takes one slot, not several.
    if (body == nullptr || IsTunnelBody(body))
        return;
    // The first empty slot takes the body; when every slot is taken, the body is not registered.
    for (PhysAnimatedBody*& slot : g_pTunnelBodies) {
        if (slot == nullptr) {
            slot = body;
            return;
        }
    }
}

}  // namespace

bool IsTunnelBody(const PhysAnimatedBody* body)
{
    return body != nullptr && std::find(std::begin(g_pTunnelBodies), std::end(g_pTunnelBodies), body) !=
                                  std::end(g_pTunnelBodies);
}

void ClearTunnelBodies() { std::fill(std::begin(g_pTunnelBodies), std::end(g_pTunnelBodies), nullptr); }

CPLevelBranch::CPLevelBranch() : m_materials(100) {}

CPLevelBranch::~CPLevelBranch() = default;

// Empty input leaves the bounds as they were and the static and dynamic lists empty. Every node
// calls this, so an object is prepared again at each level of the tree it reaches.
void CPLevelBranch::ComputeBounds(const std::vector<CPSmartPointer<CPGameObject>>& objects)
{
    m_objects = objects;
    if (m_objects.empty())
        return;
    m_bounds = m_objects.front()->GetVisualBounds();
    for (size_t i = 1; i < m_objects.size(); ++i)
        m_bounds.Merge(m_objects[i]->GetVisualBounds());

    std::vector<CPSmartPointer<CPGameObject>> collected;
    for (const auto& object : m_objects)
        object->CollectObjects(collected);
    for (const auto& object : collected)
        PrepareObject(*object);

    for (const auto& object : m_objects)
        (object->IsStatic() ? m_static : m_dynamic).push_back(object);
}

void CPLevelBranch::PrepareObject(CPGameObject& object)
{
    if (object.GetVisualType() == CPGameObject::kVisualNone)
        return;
    if (object.GetCollision()) {
        if (auto* data = dynamic_cast<CPPhysicData*>(object.GetPhysicData().Get())) {
            if (object.GetName() == "tunnel") {
                data->Activate(kTunnelMaterial);
                RegisterTunnelBody(data->GetAnimatedBody());
            } else {
                data->Activate(kSceneMaterial);
            }
        }
    }
    object.Activate(kActivatePriority);
    if (object.IsStatic() && object.GetVisualType() == CPGameObject::kVisualMesh) {
        if (auto* renderable = dynamic_cast<IPRenderable*>(object.GetVisual().Get()))
            AddMaterial(renderable->GetMaterial().Get());
        if (object.GetShadowFlag())
            AddMaterial(object.GetShadowMaterial().Get());
    }
}

void CPLevelBranch::AddMaterial(const IPMMObject* material)
{
    if (material != nullptr)
        m_materials.insert(material);
}

// An object whose centre lies exactly on mid goes to the low side. The result is false when every
// centre falls on one side, for example when all centres are equal.
bool CPLevelBranch::MakeCandidate(int axis, float mid, Candidate& out) const
{
    std::vector<CPSmartPointer<CPGameObject>> high;
    std::vector<CPSmartPointer<CPGameObject>> low;
    for (const auto& object : m_objects)
        (Axis(object->GetVisualBounds().centre, axis) > mid ? high : low).push_back(object);
    if (high.empty() || low.empty())
        return false;
    out.high = std::make_unique<CPLevelBranch>();
    out.high->ComputeBounds(high);
    out.low = std::make_unique<CPLevelBranch>();
    out.low->ComputeBounds(low);
    return true;
}

// The first axis that separates the objects gives the children; a later axis replaces them only if
// its Cost is below the kept pair's summed GetCost. Recursion ends at a node where no axis gives
// two non-empty halves.
void CPLevelBranch::Split(int depth)
{
    if (m_objects.empty())
        return;
    Vec3 minimum = m_objects.front()->GetVisualBounds().centre;
    Vec3 maximum = minimum;
    for (const auto& object : m_objects) {
        const Vec3& c = object->GetVisualBounds().centre;
        minimum = {std::min(minimum.x, c.x), std::min(minimum.y, c.y), std::min(minimum.z, c.z)};
        maximum = {std::max(maximum.x, c.x), std::max(maximum.y, c.y), std::max(maximum.z, c.z)};
    }
    for (int axis = 0; axis < 3; ++axis) {
        Candidate candidate;
        const float mid = (Axis(minimum, axis) + Axis(maximum, axis)) / 2.0f;
        if (!MakeCandidate(axis, mid, candidate))
            continue;
        if (!m_high || candidate.Cost() < m_high->GetCost() + m_low->GetCost()) {
            m_high = std::move(candidate.high);
            m_low = std::move(candidate.low);
        }
    }
    if (m_high) {
        m_high->Split(depth + 1);
        m_low->Split(depth + 1);
    }
}

// Beyond the view distance the object is culled (null); with fewer than two entries in the LOD
// list it is always drawn as itself. Each entry i from the last down covers squared distances
// above its own squared distance, up to the next entry's or the view distance's. Example: view
// 100, lods[1] at 50, lods[2] at 80: q 8000 gives lods[2], q 4000 gives lods[1], q 1000 gives the
// object.
CPGameObject* CPLevelBranch::ChooseLod(CPGameObject& object, float squaredDistance, int32_t viewDistance)
{
    const auto& lods = object.GetLods();
    if (lods.size() < 2)
        return &object;
    // The squares are taken in 64 bits so that large distances cannot overflow.
    const int64_t limit = static_cast<int64_t>(viewDistance) * viewDistance;
    const double q = squaredDistance;
    if (q > static_cast<double>(limit))
        return nullptr;
    double far = static_cast<double>(limit);
    for (size_t i = lods.size() - 1; i >= 1; --i) {
        const double near = static_cast<double>(static_cast<int64_t>(lods[i].distance) * lods[i].distance);
        if (q <= far && q > near)
            return lods[i].object;
        far = near;
    }
    return &object;
}

// Dynamic objects are added with no distance or LOD check; only static ones go through ChooseLod.
void CPLevelBranch::CollectVisible(const CPPerspectiveCamera& camera, const Vec3& eye, int32_t viewDistance,
                                   std::vector<CPGameObject*>& out) const
{
    if (!camera.IsBoxVisible(&m_bounds.min, &m_bounds.max))
        return;
    if (m_high) {
        m_high->CollectVisible(camera, eye, viewDistance, out);
        m_low->CollectVisible(camera, eye, viewDistance, out);
        return;
    }
    for (const auto& object : m_dynamic)
        out.push_back(object.Get());
    for (const auto& object : m_static) {
        const Vec3 d = object->GetPosition() - eye;
        CPGameObject* chosen = ChooseLod(*object, d.x * d.x + d.y * d.y + d.z * d.z, viewDistance);
        if (chosen != nullptr)
            out.push_back(chosen);
    }
}

// The frustum test uses the given camera, but distances come from the published current camera
// when there is one.
void CPLevelBranch::DrawVisible(const CPSmartPointer<CPPerspectiveCamera>& camera)
{
    CPRender* render = GetRender();
    CPRenderBlock* block = render != nullptr ? render->GetRenderBlock() : nullptr;
    if (!camera.IsValid() || block == nullptr)
        return;
    // Distances are measured from the current camera's eye, which the level camera publishes.
    const CPPerspectiveCamera* current = g_pPerspectiveCamera != nullptr ? g_pPerspectiveCamera : camera.Get();
    std::vector<CPGameObject*> visible;
    CollectVisible(*camera, current->m_eye, Config::distance, visible);
    block->AddGameObjects(visible);
}

// Both halves are searched, and the HitTest call is written before || so that it runs even after
// an earlier hit.
bool CPLevelBranch::CollideObjects(SPRayHit& ray)
{
    if (!m_bounds.IntersectSegment(ray.origin, ray.direction, ray.distance))
        return false;
    if (m_high) {
        const bool a = m_high->CollideObjects(ray);
        const bool b = m_low->CollideObjects(ray);
        return a || b;
    }
    bool hit = false;
    for (const auto& object : m_objects)
        hit = object->HitTest(ray) || hit;
    return hit;
}

// Nodes are tested with their visual bounds, but the leaf objects are tested with their collision
// bounds.
void CPLevelBranch::QueryRegion(const Vec3& centre, float radius, std::vector<CPSmartPointer<CPGameObject>>& out) const
{
    if (!m_bounds.IntersectSphere(centre, radius))
        return;
    if (m_high) {
        m_high->QueryRegion(centre, radius, out);
        m_low->QueryRegion(centre, radius, out);
        return;
    }
    for (const auto& object : m_objects) {
        if (object->GetCollisionBounds().IntersectSphere(centre, radius))
            out.push_back(object);
    }
}

// Removes matching objects from the static list of this node and all descendants, so that leaf
// drawing skips them; dynamic objects stay.
void CPLevelBranch::DrawNoLonger(const std::function<bool(const CPGameObject&)>& drawnElsewhere)
{
    std::erase_if(m_static, [&](const CPSmartPointer<CPGameObject>& object) { return drawnElsewhere(*object); });
    if (m_high) {
        m_high->DrawNoLonger(drawnElsewhere);
        m_low->DrawNoLonger(drawnElsewhere);
    }
}

// Only this node's own dynamic list is deactivated; children are not visited.
void CPLevelBranch::DeactivateDynamic()
{
    for (const auto& object : m_dynamic)
        object->Deactivate();
}
