#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/Geometry.h"
#include "Core/IPMMObject.h"
#include "Core/PGameObject.h"
#include "Core/PSmartPointer.h"

class CPPerspectiveCamera;
class PhysAnimatedBody;

// The animated bodies of the level's tunnels; the car's wheel sensors ignore contacts with them.
constexpr int kTunnelBodySlots = 4;
extern PhysAnimatedBody* g_pTunnelBodies[kTunnelBodySlots];
bool IsTunnelBody(const PhysAnimatedBody* body);
// Empties the table, for a level that ends: its bodies go with it.
void ClearTunnelBodies();

// A node of the level's kd-tree over its static scene objects. Splits aim at few distinct
// materials on each side so that the renderer's per-material batches stay small.
class CPLevelBranch : public IPMMObject {
public:
    CPLevelBranch();
    ~CPLevelBranch() override;
    CPLevelBranch(const CPLevelBranch&) = delete;
    CPLevelBranch& operator=(const CPLevelBranch&) = delete;

    int GetSize() const override { return 160; }
    std::string GetClassName() const override { return "CPLevelBranch"; }

    // Takes the objects: merges their visual bounds, activates their subtrees (with their physics
    // bodies) and gathers the materials of their static meshes.
    void ComputeBounds(const std::vector<CPSmartPointer<CPGameObject>>& objects);
    // Builds the subtree; a node stays a leaf when no axis separates its objects' centres.
    void Split(int depth);

    // Hands the visible objects to the renderer's render block.
    void DrawVisible(const CPSmartPointer<CPPerspectiveCamera>& camera);
    // The objects DrawVisible would hand over, for a camera, an eye and a view distance.
    void CollectVisible(const CPPerspectiveCamera& camera, const Vec3& eye, int32_t viewDistance,
                        std::vector<CPGameObject*>& out) const;
    // Which of a static object's level-of-detail variants is drawn at a squared distance from the
    // eye; null when it is beyond the view distance or the chosen entry is empty.
    static CPGameObject* ChooseLod(CPGameObject& object, float squaredDistance, int32_t viewDistance);

    // Hit-tests the objects of every leaf the ray passes; true when any was hit.
    bool CollideObjects(SPRayHit& ray);
    // Appends the objects of the leaves the sphere meets whose collision bounds meet it.
    void QueryRegion(const Vec3& centre, float radius, std::vector<CPSmartPointer<CPGameObject>>& out) const;
    // Deactivates this node's dynamic objects (the root holds every object of the tree).
    void DeactivateDynamic();
    // Leaves the static objects the predicate names out of what the tree hands to the renderer
    // (the renderer draws them by itself: baked into its static blocks); the tree still finds
    // them for rays and regions.
    void DrawNoLonger(const std::function<bool(const CPGameObject&)>& drawnElsewhere);

    size_t GetCost() const { return m_materials.size(); }
    const SPAxisBox& GetBounds() const { return m_bounds; }
    CPLevelBranch* GetHigh() const { return m_high.get(); }
    CPLevelBranch* GetLow() const { return m_low.get(); }
    const std::vector<CPSmartPointer<CPGameObject>>& GetObjects() const { return m_objects; }
    const std::vector<CPSmartPointer<CPGameObject>>& GetStaticObjects() const { return m_static; }
    const std::vector<CPSmartPointer<CPGameObject>>& GetDynamicObjects() const { return m_dynamic; }

private:
    struct Candidate {
        std::unique_ptr<CPLevelBranch> high;
        std::unique_ptr<CPLevelBranch> low;
        size_t Cost() const { return high->GetCost() + low->GetCost(); }
    };

    void PrepareObject(CPGameObject& object);
    void AddMaterial(const IPMMObject* material);
    bool MakeCandidate(int axis, float mid, Candidate& out) const;

    std::unordered_set<const IPMMObject*> m_materials;
    SPAxisBox m_bounds{};
    std::unique_ptr<CPLevelBranch> m_high;
    std::unique_ptr<CPLevelBranch> m_low;
    std::vector<CPSmartPointer<CPGameObject>> m_objects;
    std::vector<CPSmartPointer<CPGameObject>> m_dynamic;
    std::vector<CPSmartPointer<CPGameObject>> m_static;
};
