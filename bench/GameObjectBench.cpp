#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/Geometry.h"
#include "Core/PGameObject.h"

namespace {

// Owns every node of a benchmark scene; nodes are deleted children first.
class Scene {
public:
    ~Scene()
    {
        for (auto it = m_nodes.rbegin(); it != m_nodes.rend(); ++it)
            delete *it;
    }
    CPGameObject* Add(CPGameObject* parent, const Vec3& position)
    {
        auto* node = new CPGameObject("node");
        node->SetVisualType(CPGameObject::kVisualNone);
        node->SetBoundingBox(CPBoundingBox({0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}));
        node->AddCollisionBox(CPBoundingBox({0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f}));
        node->SetPositionRecursive(position);
        if (parent)
            parent->AddChild(node);
        m_nodes.push_back(node);
        return node;
    }

private:
    std::vector<CPGameObject*> m_nodes;
};

// The sun's projection onto the terrain plane, as a loaded level has it.
void SetLevelShadow()
{
    g_ShadowMatrix = MatShadow(Vec4(0.3f, 0.2f, 1.0f, 0.0f), Plane(0.0f, 0.0f, 1.0f, 0.6f));
}

} // namespace

// 10,000 nodes: a root, 99 children and 100 grandchildren under each. Moving the root recomputes
// every node; time per node = time / 10000 (or 1 / items_per_second).
static void BM_UpdateMatricesAfterMovingRoot(benchmark::State& state)
{
    SetLevelShadow();
    Scene scene;
    CPGameObject* root = scene.Add(nullptr, {0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 99; ++i) {
        CPGameObject* child = scene.Add(root, {static_cast<float>(i), 0.0f, 0.0f});
        for (int j = 0; j < 100; ++j)
            scene.Add(child, {0.0f, static_cast<float>(j), 1.0f});
    }
    root->UpdateMatrices();
    float x = 0.0f;
    for (auto _ : state) {
        x += 0.01f;
        root->SetPositionRecursive({x, 0.0f, 0.0f});
        root->UpdateMatrices();
        benchmark::DoNotOptimize(root->GetVisualBounds());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_UpdateMatricesAfterMovingRoot)->Unit(benchmark::kMicrosecond);

// One ray along a row of a 10 x 10 x 10 grid of boxed objects under one root.
static void BM_HitTestThousandBoxes(benchmark::State& state)
{
    SetLevelShadow();
    Scene scene;
    CPGameObject* root = scene.Add(nullptr, {0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 1000; ++i)
        scene.Add(root, {5.0f * static_cast<float>(i % 10), 5.0f * static_cast<float>(i / 10 % 10),
                         5.0f * static_cast<float>(i / 100)});
    root->UpdateMatrices();
    for (auto _ : state) {
        SPRayHit ray;
        ray.origin = {-10.0f, 20.0f, 20.0f};
        ray.direction = {1.0f, 0.0f, 0.0f};
        ray.distance = 100.0f;
        benchmark::DoNotOptimize(root->HitTest(ray));
        benchmark::DoNotOptimize(ray.distance);
    }
}
BENCHMARK(BM_HitTestThousandBoxes)->Unit(benchmark::kMicrosecond);
