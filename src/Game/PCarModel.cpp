#include "Game/PCarModel.h"

#include <array>
#include <string_view>
#include <vector>

#include "Core/PGameObject.h"
#include "Render/PRenderObject.h"

namespace {

constexpr float kGroupDistance = 0.1f;
constexpr float kMergeDistance = 0.3f;
constexpr float kDefaultHalfSize = 0.3f;
constexpr float kMinFittedExtent = 0.4f;

// Parts that move on their own or are not body panels; matched on the whole name, case-sensitive.
constexpr std::array<std::string_view, 16> kExcludedParts = {
    "rr",    "rr_disk", "lr",         "lr_disk", "rf",     "rf_disk", "lf",   "lf_disk",
    "light", "halo",    "halo_blend", "burn_l",  "burn_r", "wheel",   "disk", "rezina",
};

bool IsExcluded(const std::string& name)
{
    for (std::string_view excluded : kExcludedParts)
        if (name == excluded)
            return true;
    return false;
}

float Distance(const Vec3& a, const Vec3& b)
{
    return Vec3Length(b - a);
}

}  // namespace

void BuildCarModel(CPRenderObject* body)
{
    if (!body)
        return;
    body->SetAttachedBoxSwitch(true);

    // Body parts: direct children with a mesh visual only.
    std::vector<const CPRenderObject*> meshes{body};
    if (CPGameObject* owner = body->GetOwner()) {
        for (const CPSmartPointer<CPGameObject>& child : owner->GetChildren()) {
            if (!child.IsValid() || child->GetVisualType() != CPGameObject::kVisualMesh || IsExcluded(child->GetName()))
                continue;
            const auto* part = dynamic_cast<const CPRenderObject*>(child->GetVisual().Get());
            if (part && part != body)
                meshes.push_back(part);
        }
    }

    // Positions as stored, each in its own mesh's object space.
    std::vector<Vec3> points;
    for (const CPRenderObject* mesh : meshes)
        for (const SPVertex& v : mesh->GetVertices())
            points.emplace_back(v.x, v.y, v.z);

    // Groups of points near each group's first point.
    std::vector<std::vector<int>> groups;
    std::vector<char> pointTaken(points.size(), 0);
    for (size_t i = 0; i < points.size(); ++i) {
        if (pointTaken[i])
            continue;
        std::vector<int> group{static_cast<int>(i)};
        for (size_t j = i + 1; j < points.size(); ++j) {
            if (!pointTaken[j] && Distance(points[i], points[j]) < kGroupDistance) {
                group.push_back(static_cast<int>(j));
                pointTaken[j] = 1;
            }
        }
        groups.push_back(std::move(group));
    }

    // Merge groups near each entry's first group, and box the first positions of the merged set.
    std::vector<char> groupTaken(groups.size(), 0);
    std::vector<SPAttachedBox>& boxes = body->GetAttachedBoxes();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groupTaken[g])
            continue;
        SPAttachedBox entry;
        entry.box = CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), Vec3(kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize));
        entry.weight = 0.0f;
        const Vec3 q = points[static_cast<size_t>(groups[g].front())];
        entry.groups.push_back(groups[g]);
        for (size_t h = g + 1; h < groups.size(); ++h) {
            if (!groupTaken[h] && Distance(q, points[static_cast<size_t>(groups[h].front())]) < kMergeDistance) {
                entry.groups.push_back(groups[h]);
                groupTaken[h] = 1;
            }
        }

        Vec3 lo = q;
        Vec3 hi = q;
        for (const std::vector<int>& group : entry.groups) {
            const Vec3& p = points[static_cast<size_t>(group.front())];
            lo = Vec3Minimize(lo, p);
            hi = Vec3Maximize(hi, p);
        }
        const Vec3 extent = hi - lo;
        if (Vec3Length(extent) < kMinFittedExtent) {
            // A small cluster keeps the default size, anchored at its minimum corner.
            entry.box = CPBoundingBox(lo, Vec3(kDefaultHalfSize, kDefaultHalfSize, kDefaultHalfSize));
        } else {
            const Vec3 half = extent * 0.5f;
            entry.box = CPBoundingBox(lo + half, half);
        }
        boxes.push_back(entry);
    }
}
