/*
 * Tests the spatial tree the level is divided into. ComputeBounds sorts objects into static and
 * dynamic lists, sets the node's box and activates objects that have a visual. Split divides a
 * node through the midpoint of object centres and chooses the axis that leaves fewer materials.
 * ChooseLod picks a variant by squared distance, and CollectVisible, CollideObjects and
 * QueryRegion walk the resulting leaves. Scene owns every object the tree refers to, and each test
 * calls ComputeBounds before Split.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Core/IPMaterial.h"
#include "Game/PLevelBranch.h"
#include "Physics/PPhysicData.h"
#include "Render/PPerspectiveCamera.h"

namespace {

// Only the instance matters: the split tests treat two separate TestMaterial objects as two
// different materials.
class TestMaterial : public IPMaterial {
public:
    int GetSize() const override { return 4; }
    std::string GetClassName() const override { return "TestMaterial"; }
};

// Owns the scene objects of one test; the tree under test must end before it.
class Scene {
public:
    // Each object gets the same unit bounding and collision box before it is moved to position, so
    // objects differ only in where they sit and in their optional material.
    CPGameObject* Add(const std::string& name, const Vec3& position, IPMaterial* material = nullptr)
    {
        auto object = std::make_unique<CPGameObject>(name);
        object->SetBoundingBox(CPBoundingBox({0, 0, 0}, {1, 1, 1}));
        object->AddCollisionBox(CPBoundingBox({0, 0, 0}, {1, 1, 1}));
        if (material != nullptr) {
            // A mesh whose only material is its shadow's keeps the split costs easy to state.
            object->SetVisualType(CPGameObject::kVisualMesh);
            object->SetShadowMaterial(material);
        }
        object->SetPositionRecursive(position);
        // Matrices are refreshed after the move so that the tree reads each object at its new
        // position.
        object->UpdateMatrices();
        m_objects.push_back(std::move(object));
        // m_list is declared after m_objects, so its smart pointers are destroyed before the
        // objects they point at.
        m_list.push_back(m_objects.back().get());
        return m_objects.back().get();
    }
    const std::vector<CPSmartPointer<CPGameObject>>& List() const { return m_list; }

private:
    std::vector<std::unique_ptr<CPGameObject>> m_objects;
    std::vector<CPSmartPointer<CPGameObject>> m_list;
};

std::vector<std::string> Names(const std::vector<CPSmartPointer<CPGameObject>>& objects)
{
    std::vector<std::string> names;
    for (const auto& o : objects)
        names.push_back(o->GetName());
    return names;
}

using Names_t = std::vector<std::string>;

}  // namespace

// The split plane lies midway between the centres at x 0 and 10, so b goes to the high child and a
// to the low child. Each child then holds one object and does not split again.
TEST(LevelBranch, SplitsThroughTheMiddleOfTheCentres)
{
    Scene scene;
    scene.Add("a", {0, 0, 0});
    scene.Add("b", {10, 0, 0});
    CPLevelBranch root;
    root.ComputeBounds(scene.List());
    root.Split(0);
    ASSERT_NE(root.GetHigh(), nullptr);
    EXPECT_EQ(Names(root.GetHigh()->GetObjects()), Names_t{"b"});
    EXPECT_EQ(Names(root.GetLow()->GetObjects()), Names_t{"a"});
    EXPECT_EQ(root.GetHigh()->GetHigh(), nullptr);
    EXPECT_FLOAT_EQ(root.GetBounds().min.x, -1.0f);
    EXPECT_FLOAT_EQ(root.GetBounds().max.x, 11.0f);
}

// Four identical centres give no plane that separates them, so the root stays a leaf holding all
// four.
TEST(LevelBranch, ObjectsSharingACentreStayOneLeaf)
{
    Scene scene;
    for (const char* name : {"a", "b", "c", "d"})
        scene.Add(name, {5, 5, 5});
    CPLevelBranch root;
    root.ComputeBounds(scene.List());
    root.Split(0);
    EXPECT_EQ(root.GetHigh(), nullptr);
    EXPECT_EQ(root.GetObjects().size(), 4u);
}

// The four objects sit on the corners of a square, and the high child takes the larger coordinate.
// Splitting along y keeps the rows together, and splitting along x keeps the columns together. The
// axis whose halves each need one material wins; when all four share one, both axes cost the same
// and x is kept.
TEST(LevelBranch, TheSplitWithFewerMaterialsWinsAndTiesKeepTheEarlierAxis)
{
    TestMaterial a;
    TestMaterial b;
    struct Case {
        const char* what;
        IPMaterial* materials[4];  // for the objects at (0,0), (10,0), (0,10), (10,10)
        Names_t high;
    };
    const Case cases[] = {
        {"rows share a material: y", {&a, &a, &b, &b}, {"01", "11"}},
        {"columns share a material: x", {&a, &b, &a, &b}, {"10", "11"}},
        {"all equal: x", {&a, &a, &a, &a}, {"10", "11"}},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.Add("00", {0, 0, 0}, c.materials[0]);
        scene.Add("10", {10, 0, 0}, c.materials[1]);
        scene.Add("01", {0, 10, 0}, c.materials[2]);
        scene.Add("11", {10, 10, 0}, c.materials[3]);
        CPLevelBranch root;
        root.ComputeBounds(scene.List());
        root.Split(0);
        ASSERT_NE(root.GetHigh(), nullptr) << c.what;
        EXPECT_EQ(Names(root.GetHigh()->GetObjects()), c.high) << c.what;
        ASSERT_NE(root.GetHigh()->GetHigh(), nullptr) << c.what;  // each half splits again
    }
}

// Static objects keep their input order and dynamic ones are listed apart. The cost of 1 counts
// only the static rock's material, since the marker has none.
TEST(LevelBranch, StaticAndDynamicObjectsAreKeptApartAndOnlyDynamicOnesDeactivate)
{
    TestMaterial stone;
    TestMaterial wood;
    Scene scene;
    CPGameObject* rock = scene.Add("rock", {0, 0, 0}, &stone);
    CPGameObject* door = scene.Add("door", {0, 0, 0}, &wood);
    door->SetStatic(false);
    CPGameObject* marker = scene.Add("marker", {0, 0, 0});  // no visual: left inactive
    CPLevelBranch root;
    root.ComputeBounds(scene.List());
    EXPECT_EQ(Names(root.GetStaticObjects()), (Names_t{"rock", "marker"}));
    EXPECT_EQ(Names(root.GetDynamicObjects()), Names_t{"door"});
    EXPECT_EQ(root.GetCost(), 1u);  // the dynamic door's material is not batched
    EXPECT_TRUE(rock->IsActivated());
    EXPECT_TRUE(door->IsActivated());
    EXPECT_FALSE(marker->IsActivated());
    // Only objects in the dynamic list are affected, so the static rock stays active.
    root.DeactivateDynamic();
    EXPECT_TRUE(rock->IsActivated());
    EXPECT_FALSE(door->IsActivated());
}

// A variant is drawn once q exceeds the square of its distance. For tree, 2500 = 50 squared still
// gives tree, and 2501 gives mid. For three, 10000 gives mid and 10001 gives low. Past the cutoff
// 200, i.e. q above 40000, tree gives nullptr, while single has no variants and is drawn at any
// distance.
TEST(LevelBranch, LevelOfDetailFollowsTheSquaredDistance)
{
    // Variants first: the objects holding them must end before they do.
    CPGameObject mid("mid");
    CPGameObject low("low");
    CPGameObject single("single");
    CPGameObject tree("tree");
    tree.AddLod(&tree, 0);
    tree.AddLod(&mid, 50);
    CPGameObject three("three");
    three.AddLod(&three, 0);
    three.AddLod(&mid, 50);
    three.AddLod(&low, 100);
    struct Case {
        CPGameObject* object;
        float q;
        CPGameObject* drawn;
    };
    const Case cases[] = {
        {&single, 1e9f, &single}, {&tree, 2501.0f, &mid}, {&tree, 2500.0f, &tree}, {&tree, 40000.0f, &mid},
        {&tree, 40001.0f, nullptr}, {&three, 10001.0f, &low}, {&three, 10000.0f, &mid}, {&three, 100.0f, &three},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPLevelBranch::ChooseLod(*c.object, c.q, 200), c.drawn) << c.object->GetName() << " " << c.q;
}

TEST(LevelBranch, OnlyVisibleLeavesAreDrawn)
{
    Scene scene;
    scene.Add("ahead", {0, 0, 20});
    scene.Add("behind", {0, 0, -20});
    scene.Add("far", {0, 0, 500});
    scene.Add("mover", {5, 0, 30})->SetStatic(false);
    CPLevelBranch root;
    root.ComputeBounds(scene.List());
    root.Split(0);
    CPPerspectiveCamera camera;
    camera.m_eye = {0, 0, 0};
    camera.m_target = {0, 0, 1};
    // A quarter turn of field of view, 90 degrees, so "ahead" at z 20 lies well inside the view.
    camera.m_fov = 1.5707963f;
    camera.m_far = 1000.0f;
    camera.m_projectionDirty = true;
    // Both dirty flags are set so that Update rebuilds the projection and view from the fields
    // written above.
    camera.m_viewDirty = true;
    camera.Update();
    std::vector<CPGameObject*> drawn;
    root.CollectVisible(camera, camera.m_eye, 200, drawn);
    std::vector<std::string> names;
    for (CPGameObject* o : drawn)
        names.push_back(o->GetName());
    std::sort(names.begin(), names.end());
    // "behind" lies on the far side of the eye and is culled, while the dynamic "mover" is
    // collected along with the static leaves.
    EXPECT_EQ(names, (Names_t{"ahead", "far", "mover"}));  // far has no variants, so no distance test
}

// A hit shortens ray.distance to the nearest object and records that object, so "near" is found
// before "far" on the same line.
TEST(LevelBranch, RayAndSphereQueriesWalkTheLeaves)
{
    Scene scene;
    scene.Add("near", {0, 0, 0});
    scene.Add("far", {10, 0, 0});
    scene.Add("aside", {0, 50, 0});
    CPLevelBranch root;
    root.ComputeBounds(scene.List());
    root.Split(0);

    SPRayHit ray;
    ray.origin = {-100, 0, 0};
    ray.direction = {1, 0, 0};
    ray.distance = 1000.0f;
    EXPECT_TRUE(root.CollideObjects(ray));
    EXPECT_FLOAT_EQ(ray.distance, 99.0f);
    EXPECT_EQ(ray.hitObject->GetName(), "near");

    SPRayHit miss;
    miss.origin = {-100, 20, 0};
    miss.direction = {1, 0, 0};
    miss.distance = 1000.0f;
    // This ray at y 20 passes between near and far on y 0 and aside on y 50, touching none of
    // them.
    EXPECT_FALSE(root.CollideObjects(miss));

    std::vector<CPSmartPointer<CPGameObject>> found;
    // A sphere of radius 2.5 centred at (10,3,0) reaches only the object at x 10; a sphere around
    // y 200 touches nothing.
    root.QueryRegion({10, 3, 0}, 2.5f, found);
    EXPECT_EQ(Names(found), Names_t{"far"});
    found.clear();
    root.QueryRegion({0, 200, 0}, 5.0f, found);
    EXPECT_TRUE(found.empty());
}

// Each tunnel mesh that has an animated body is given the next free slot in g_pTunnelBodies, so
// the two tunnels fill slots 0 and 1 and slot 2 stays null. The rock has no physic data. The list
// is cleared at the start so it begins empty, and at the end so that no later test finds these
// stack addresses.
TEST(LevelBranch, EachTunnelTakesOneSlot)
{
    ClearTunnelBodies();
    alignas(16) unsigned char bodies[2][16];
    Scene scene;
    std::vector<std::unique_ptr<CPPhysicData>> data;
    for (int i = 0; i < 2; ++i) {
        CPGameObject* tunnel = scene.Add("tunnel", {i * 100.0f, 0, 0});
        tunnel->SetVisualType(CPGameObject::kVisualMesh);
        data.push_back(std::make_unique<CPPhysicData>(tunnel));
        // Already bodied, so no physics world is asked for one.
        data.back()->SetAnimatedBody(reinterpret_cast<PhysAnimatedBody*>(bodies[i]));
        tunnel->SetPhysicData(data.back().get());
    }
    scene.Add("rock", {50, 0, 0});
    {
        CPLevelBranch root;
        root.ComputeBounds(scene.List());
        root.Split(0);
        EXPECT_TRUE(IsTunnelBody(reinterpret_cast<PhysAnimatedBody*>(bodies[0])));
        EXPECT_TRUE(IsTunnelBody(reinterpret_cast<PhysAnimatedBody*>(bodies[1])));
        EXPECT_EQ(g_pTunnelBodies[2], nullptr);
    }
    ClearTunnelBodies();
    EXPECT_FALSE(IsTunnelBody(reinterpret_cast<PhysAnimatedBody*>(bodies[0])));
    // data is destroyed before scene, so the objects drop their pointers to it while it is still
    // alive.
    for (const auto& object : scene.List())
        object->SetPhysicData(nullptr);
}
