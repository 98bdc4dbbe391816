#pragma once
#include <memory>
#include <vector>

#include "Core/Geometry.h"
#include "Core/PSmartPointer.h"

class CPGameObject;
class CPPerspectiveCamera;

// Partitions a level's static objects in the ground plane (x, y) so that each frame only the
// objects of visible, near leaves reach the render block.
class CPQuadTreeNode {
public:
    CPQuadTreeNode() = default;
    virtual ~CPQuadTreeNode();
    CPQuadTreeNode(const CPQuadTreeNode&) = delete;
    CPQuadTreeNode& operator=(const CPQuadTreeNode&) = delete;

    void SetBounds(const Vec3* centre, const Vec3* halfSize);
    void AddObject(const CPSmartPointer<CPGameObject>& object);
    // Splits down to the depth of the quadlevels setting, handing each object to the first child
    // whose bounds hold its position strictly; objects outside every child are left out.
    void Build(const std::vector<CPSmartPointer<CPGameObject>>& objects, int depth);
    // Adds the objects of the visible leaves nearer than the distance setting to the main render block.
    void CollectVisible(const CPPerspectiveCamera* camera) const;

    const SPAxisBox* GetBounds() const { return m_bounds.get(); }
    CPQuadTreeNode* GetChild(int i) const { return m_children[i].get(); }
    bool IsLeaf() const;
    const std::vector<CPSmartPointer<CPGameObject>>& GetObjects() const { return m_objects; }

private:
    void BuildLeaf(const std::vector<CPSmartPointer<CPGameObject>>& objects);
    static bool Holds(const SPAxisBox& box, const Vec3& point);

    std::unique_ptr<CPQuadTreeNode> m_children[4];
    std::vector<CPSmartPointer<CPGameObject>> m_objects;
    std::unique_ptr<SPAxisBox> m_bounds;
};
