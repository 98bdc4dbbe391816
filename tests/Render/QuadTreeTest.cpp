/*
 * Builds CPQuadTreeNode trees over lamp objects and checks which leaf holds each object, how leaf
 * bounds are set and which leaves a camera collects within Config::distance. The fixture overrides
 * Config::quadlevels and Config::distance in SetUp and restores them in TearDown. Each lamp is a
 * game object with a point light as its visual, so the renderer's light count after CollectVisible
 * tells how many leaves were drawn. A separate test checks how CPWire spaces and sags vertices
 * between key points.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"
#include "Render/PLight.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PQuadTree.h"
#include "Render/PWire.h"
#include "RenderFixture.h"

namespace {

// A 200 x 200 x 100 level split twice into 50 x 50 leaves; the objects are lamps so that what
// reaches the render block shows in the renderer's light count.
class QuadTreeTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // Saved before the override so TearDown can put these global settings back for later
        // tests.
        m_saved = {Config::quadlevels, Config::distance};
        Config::quadlevels = 2;
        Config::distance = 200;
        ASSERT_TRUE(StartRender());
    }
    void TearDown() override
    {
        RenderFixture::TearDown();
        root.reset();  // its holders let go of the objects, which must still exist
        // Lamp allocates each object and light with new and records it; they are freed only after
        // the tree lets go of them.
        for (CPGameObject* object : m_objects)
            DeleteTree(object);
        for (CPLight* light : m_lights)
            delete light;
        Config::quadlevels = m_saved[0];
        Config::distance = m_saved[1];
    }
    CPSmartPointer<CPGameObject> Lamp(float x, float y)
    {
        auto* object = new CPGameObject("lamp");
        auto* light = new CPLight();
        light->SetOwner(object);
        light->Record().type = Platform::GfxLightType::Point;
        object->SetVisualType(CPGameObject::kVisualLight);
        object->SetVisual(light);
        // A box of half size 1 around the lamp, so a lamp at (-75, -75) spans -76 to -74, the leaf
        // bounds checked below.
        object->SetBoundingBox(CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), Vec3(1.0f, 1.0f, 1.0f)));
        object->SetPositionRecursive(Vec3(x, y, 0.0f));
        object->UpdateMatrices();
        m_objects.push_back(object);
        m_lights.push_back(light);
        return object;
    }
    void BuildTree(const std::vector<CPSmartPointer<CPGameObject>>& objects)
    {
        const Vec3 centre(0.0f, 0.0f, 0.0f), half(100.0f, 100.0f, 50.0f);
        // The root spans -100 to 100 in x and y and -50 to 50 in z; two levels of splitting give 4
        // x 4 = 16 leaves of 50 x 50.
        root->SetBounds(&centre, &half);
        root->Build(objects, 0);
    }
    // Lights collected by a camera at the eye looking at the target.
    int Collect(const Vec3& eye, const Vec3& target)
    {
        CPPerspectiveCamera camera;
        camera.m_eye = eye;
        camera.m_target = target;
        camera.m_fov = 1.5f;
        camera.m_near = 1.0f;
        // Both dirty flags are set so Update recomputes the view and projection from the fields
        // set above.
        camera.m_viewDirty = camera.m_projectionDirty = true;
        camera.Update();
        render->ApplyLights();
        root->CollectVisible(&camera);
        return render->GetLightCount();
    }
    static void ForEachLeaf(const CPQuadTreeNode& node, const std::function<void(const CPQuadTreeNode&)>& visit)
    {
        // A non-leaf node always has four children, which are visited in index order.
        if (node.IsLeaf()) {
            visit(node);
            return;
        }
        for (int i = 0; i < 4; ++i)
            ForEachLeaf(*node.GetChild(i), visit);
    }

    std::unique_ptr<CPQuadTreeNode> root = std::make_unique<CPQuadTreeNode>();

private:
    std::array<int32_t, 2> m_saved{};
    std::vector<CPGameObject*> m_objects;
    std::vector<CPLight*> m_lights;
};

TEST_F(QuadTreeTest, ObjectsGoToTheFirstLeafHoldingThemAndBorderObjectsAreLeftOut)
{
    const auto a = Lamp(-75.0f, -75.0f);
    // Its box spans x -1 to 1, across the root's middle line, so no quarter holds it wholly and no
    // leaf takes it.
    const auto onBorder = Lamp(0.0f, 30.0f);
    const auto b = Lamp(60.0f, 60.0f);
    const auto c = Lamp(75.0f, -75.0f);
    BuildTree({a, onBorder, b, c});

    int leaves = 0;
    std::vector<CPGameObject*> placed;
    ForEachLeaf(*root, [&](const CPQuadTreeNode& leaf) {
        ++leaves;
        for (const auto& object : leaf.GetObjects())
            placed.push_back(object.Get());
    });
    EXPECT_EQ(leaves, 16);
    EXPECT_EQ(placed, (std::vector<CPGameObject*>{a.Get(), b.Get(), c.Get()}));

    // Children come in the order (-,-), (+,+), (+,-), (-,+).
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->GetObjects().size(), 1u);
    EXPECT_EQ(root->GetChild(1)->GetChild(1)->GetObjects()[0].Get(), b.Get());
    // c at (75, -75) falls in the (+,-) quarter at both levels, so it is under child 2 of child 2.
    EXPECT_EQ(root->GetChild(2)->GetChild(2)->GetObjects()[0].Get(), c.Get());

    // A leaf with objects takes their bounds; an empty leaf keeps its quarter.
    const SPAxisBox* full = root->GetChild(0)->GetChild(0)->GetBounds();
    EXPECT_EQ(full->min, Vec3(-76.0f, -76.0f, -1.0f));
    EXPECT_EQ(full->max, Vec3(-74.0f, -74.0f, 1.0f));
    const SPAxisBox* empty = root->GetChild(3)->GetChild(3)->GetBounds();
    // Child 3 of child 3 is the (-,+) quarter of the (-,+) quarter: centre -50 - 25 = -75 and 50 +
    // 25 = 75, half size 25 with the full z half of 50.
    EXPECT_EQ(empty->centre, Vec3(-75.0f, 75.0f, 0.0f));
    EXPECT_EQ(empty->halfSize, Vec3(25.0f, 25.0f, 50.0f));
    EXPECT_EQ(root->GetBounds()->min, Vec3(-100.0f, -100.0f, -50.0f));
}

TEST_F(QuadTreeTest, OnlyVisibleLeavesNearerThanTheDistanceAreCollected)
{
    const auto a = Lamp(-75.0f, -75.0f);
    const auto b = Lamp(60.0f, 60.0f);
    BuildTree({a, b});
    // The eye is 40 straight above lamp a, which makes the distance cases below exact.
    const Vec3 eye(-75.0f, -75.0f, 40.0f), below(-75.0f, -75.0f, 0.0f), above(-75.0f, -75.0f, 100.0f);

    const struct {
        int distance;
        Vec3 target;
        int lights;
    } cases[] = {
        {41, below, 1},    // the leaf under the eye, 40 away
        {40, below, 0},    // exactly at the distance: skipped
        {1000, above, 0},  // looking away from every leaf
    };
    for (const auto& c : cases) {
        Config::distance = c.distance;
        // Collect builds a new camera each time, so only the distance and the target change
        // between cases.
        EXPECT_EQ(Collect(eye, c.target), c.lights) << c.distance;
    }
}

TEST(Wire, SpansSagInTheMiddleWhenLongEnough)
{
    const struct {
        std::vector<Vec3> keys;
        size_t vertices;
        std::vector<size_t> keyVertices;  // where each key point lands
    } cases[] = {
        {{{0, 0, 10}, {60, 0, 10}}, 7, {0, 6}},
        {{{0, 0, 10}, {20, 0, 10}}, 2, {0, 1}},
        {{{0, 0, 10}, {60, 0, 10}, {70, 0, 10}}, 8, {0, 6, 7}},
        {{{0, 0, 10}}, 0, {}},
    };
    for (const auto& c : cases) {
        CPWire wire;
        wire.m_keyPoints = c.keys;
        wire.Build();
        // A 60-unit span gets seven vertices, a 20-unit span only its two ends, a 60 then 10 span
        // eight in all, and a single key point none.
        ASSERT_EQ(wire.m_vertices.size(), c.vertices) << c.keys.size();
        for (size_t k = 0; k < c.keyVertices.size(); ++k) {
            const SPVertex& v = wire.m_vertices[c.keyVertices[k]];
            EXPECT_EQ(Vec3(v.x, v.y, v.z), c.keys[k]);
        }
        for (const SPVertex& v : wire.m_vertices) {
            // Every vertex gets the same colour, zero normals and texture coordinates, and no
            // specular.
            EXPECT_EQ(v.diffuse, 0xff4e4e4eu);
            EXPECT_EQ(v.nx + v.ny + v.nz + v.u + v.v + v.u2 + v.v2, 0.0f);
            EXPECT_EQ(v.specular, 0u);
        }
    }

    // 60 units: s = 2, the middle point 2 below the straight line, the others in proportion.
    CPWire wire;
    wire.m_keyPoints = {{0, 0, 10}, {60, 0, 10}};
    wire.Build();
    const float expected[] = {10, 9, 8.2f, 8, 8.2f, 9, 10};
    for (size_t i = 0; i < 7; ++i) {
        // The seven vertices are spaced evenly, 10 apart along x, over the 60 units.
        EXPECT_FLOAT_EQ(wire.m_vertices[i].x, 10.0f * i);
        EXPECT_FLOAT_EQ(wire.m_vertices[i].z, expected[i]);
    }
}

} // namespace
