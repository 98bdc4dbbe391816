/*
 * Builds a quadtree over static objects by halving a node's box in x and y down to the quadlevels
 * depth. Each frame it walks the tree against the camera frustum and hands the objects of visible,
 * near leaves to the render block. The root needs SetBounds before Build; a node without bounds
 * becomes a leaf at once. Each inner node's box becomes the union of its children's boxes once
 * they are built.
 */
#include "Render/PQuadTree.h"

#include <cmath>

#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"

// The children and the bounds go with their owners; the object holders let their objects go.
CPQuadTreeNode::~CPQuadTreeNode() = default;

void CPQuadTreeNode::SetBounds(const Vec3* centre, const Vec3* halfSize)
{
    // Holds reads the centre form and the frustum test reads the min/max form, so both are filled.
    auto bounds = std::make_unique<SPAxisBox>();
    bounds->min = *centre - *halfSize;
    bounds->max = *centre + *halfSize;
    bounds->halfSize = *halfSize;
    bounds->centre = *centre;
    m_bounds = std::move(bounds);
}

void CPQuadTreeNode::AddObject(const CPSmartPointer<CPGameObject>& object)
{
    m_objects.push_back(object);
}

bool CPQuadTreeNode::IsLeaf() const
{
    for (const auto& child : m_children) {
        if (child)
            return false;
    }
    return true;
}

bool CPQuadTreeNode::Holds(const SPAxisBox& box, const Vec3& p)
{
    // The comparisons are strict: with centre.x 0 and halfSize.x 10, a point at x 10 is held by
    // neither neighbour.
    return std::fabs(p.x - box.centre.x) < box.halfSize.x && std::fabs(p.y - box.centre.y) < box.halfSize.y &&
           std::fabs(p.z - box.centre.z) < box.halfSize.z;
}

void CPQuadTreeNode::BuildLeaf(const std::vector<CPSmartPointer<CPGameObject>>& objects)
{
    // An empty leaf keeps the box SetBounds gave it.
    if (objects.empty())
        return;
    // Starting from the first object's bounds means no empty-box value is needed.
    SPAxisBox bounds = objects.front()->GetVisualBounds();
    for (const CPSmartPointer<CPGameObject>& object : objects) {
        AddObject(object);
        bounds.Merge(object->GetVisualBounds());
    }
    m_bounds = std::make_unique<SPAxisBox>(bounds);
}

void CPQuadTreeNode::Build(const std::vector<CPSmartPointer<CPGameObject>>& objects, int depth)
{
    if (depth >= Config::quadlevels || !m_bounds) {
        BuildLeaf(objects);
        return;
    }
    const Vec3 c = m_bounds->centre;
    // Only x and y are halved. A box with centre (0,0,0) and half-size (100,100,50) gives children
    // with half-size (50,50,50) centred at (±50, ±50, 0).
    const Vec3 h(m_bounds->halfSize.x / 2.0f, m_bounds->halfSize.y / 2.0f, m_bounds->halfSize.z);
    const Vec3 centres[4] = {Vec3(c.x - h.x, c.y - h.y, c.z), Vec3(c.x + h.x, c.y + h.y, c.z),
                             Vec3(c.x + h.x, c.y - h.y, c.z), Vec3(c.x - h.x, c.y + h.y, c.z)};
    std::unique_ptr<CPQuadTreeNode> children[4];
    std::vector<CPSmartPointer<CPGameObject>> shares[4];
    for (int i = 0; i < 4; ++i) {
        children[i] = std::make_unique<CPQuadTreeNode>();
        children[i]->SetBounds(&centres[i], &h);
    }
    for (const CPSmartPointer<CPGameObject>& object : objects) {
        for (int i = 0; i < 4; ++i) {
            if (Holds(*children[i]->m_bounds, object->GetPosition())) {
                shares[i].push_back(object);
                // The break stops an object held by several children from being added twice.
                break;
            }
        }
    }
    // This copy only gives bounds a value; it is overwritten after child 0 is built, because Build
    // may replace a child's box.
    SPAxisBox bounds = *children[0]->m_bounds;
    for (int i = 0; i < 4; ++i) {
        children[i]->Build(shares[i], depth + 1);
        if (i == 0)
            bounds = *children[0]->m_bounds;
        else
            bounds.Merge(*children[i]->m_bounds);
    }
    *m_bounds = bounds;
    // The children are moved in only after all of them are built.
    for (int i = 0; i < 4; ++i)
        m_children[i] = std::move(children[i]);
}

void CPQuadTreeNode::CollectVisible(const CPPerspectiveCamera* camera) const
{
    bool hasChild = false;
    for (const auto& child : m_children) {
        if (!child)
            continue;
        hasChild = true;
        // A child whose box is wholly behind one plane is skipped along with its whole subtree.
        if (child->m_bounds && camera->IsBoxVisible(&child->m_bounds->min, &child->m_bounds->max))
            child->CollectVisible(camera);
    }
    // Only leaves that have objects and bounds go on; objects on an inner node are never collected
    // here.
    if (hasChild || m_objects.empty() || !m_bounds)
        return;
    const float reach = static_cast<float>(Config::distance);
    // The test uses the leaf centre, squared: with distance 500, a centre 600 away is dropped even
    // when part of the leaf is nearer.
    if (Vec3LengthSq(m_bounds->centre - camera->m_eye) >= reach * reach)
        return;
    CPRender* render = GetRender();
    CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr;
    if (!block)
        return;
    block->AddGameObjects(m_objects);
}
