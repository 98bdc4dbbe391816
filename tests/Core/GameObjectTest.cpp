#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"

namespace {

class StubScript : public IPScript {
public:
    void SendCommand(const std::string&, const std::string&) override {}
    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "StubScript"; }
};

// Nodes are made with new and deleted here, whole trees at a time, children before parents.
class GameObjectTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (CPGameObject* root : roots)
            DeleteTree(root);
    }


    CPGameObject* Root(const std::string& name)
    {
        roots.push_back(new CPGameObject(name));
        return roots.back();
    }

    static CPGameObject* Child(CPGameObject* parent, const std::string& name)
    {
        auto* node = new CPGameObject(name);
        parent->AddChild(node);
        return node;
    }

    // A child holding one collision box of half-size 1 centred on its origin, placed at position.
    static CPGameObject* BoxChild(CPGameObject* parent, const std::string& name, Vec3 position)
    {
        CPGameObject* node = Child(parent, name);
        node->AddCollisionBox(CPBoundingBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
        node->SetPositionRecursive(position);
        return node;
    }

    static SPRayHit Ray(Vec3 origin, Vec3 direction, float length)
    {
        SPRayHit ray;
        ray.origin = origin;
        ray.direction = direction;
        ray.distance = length;
        return ray;
    }

    static Vec3 WorldPosition(const CPGameObject* node)
    {
        const Mat4& w = node->GetWorldMatrix();
        return {w.m[3][0], w.m[3][1], w.m[3][2]};
    }

    std::vector<CPGameObject*> roots;
};

TEST_F(GameObjectTest, ClassNameCarriesTheNodeName)
{
    EXPECT_EQ(Root("door")->GetClassName(), "CPGameObject - door");
}

TEST_F(GameObjectTest, ChildrenOfTheSameNameAreAllKeptAndTheLaterOneIsNamed)
{
    CPGameObject* root = Root("root");
    CPGameObject* first = Child(root, "wheel");
    CPGameObject* second = Child(root, "wheel");

    ASSERT_EQ(root->GetChildren().size(), 2u);
    EXPECT_EQ(root->GetChildren()[0].Get(), first);
    EXPECT_EQ(root->FindObject("wheel").Get(), second);
    EXPECT_EQ(first->GetParent().Get(), root);
}

TEST_F(GameObjectTest, FindObjectSearchesChildNamesThenSubtreesInOrder)
{
    // root -> a -> target(1), b -> target(2), b -> own; a child slot "blocked" made empty at a.
    CPGameObject* root = Root("root");
    CPGameObject* a = Child(root, "a");
    CPGameObject* b = Child(root, "b");
    CPGameObject* firstTarget = Child(a, "target");
    Child(b, "target");
    CPGameObject* deep = Child(Child(b, "c"), "deep");
    Child(Child(b, "d"), "blocked");
    root->GetNamedChildSlot("blocked");

    struct Case {
        const char* name;
        CPGameObject* expected;
    };
    const Case cases[] = {
        {"target", firstTarget},  // depth-first in insertion order: a's subtree before b's
        {"deep", deep},           // two levels down
        {"root", nullptr},        // the node's own name is never compared
        {"missing", nullptr},
        {"blocked", nullptr},     // the empty slot ends the search although d holds one
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->FindObject(c.name).Get(), c.expected) << c.name;
    EXPECT_TRUE(b->FindObject("d")->FindObject("blocked").IsValid());
}

TEST_F(GameObjectTest, DeletingAChildDropsItsNameEntry)
{
    CPGameObject* root = Root("root");
    CPGameObject* first = Child(root, "gun");
    CPGameObject* second = Child(root, "gun");

    delete second;
    EXPECT_EQ(root->GetChildren().size(), 1u);
    // The earlier child of the same name answers again instead of a freed one.
    EXPECT_EQ(root->FindObject("gun").Get(), first);

    delete first;
    EXPECT_TRUE(root->GetChildren().empty());
    EXPECT_FALSE(root->FindObject("gun").IsValid());
}

TEST_F(GameObjectTest, DeletingAParentClearsTheChildrensParentLink)
{
    auto* parent = new CPGameObject("parent");
    CPGameObject* child = Root("child");
    parent->AddChild(child);
    delete parent;
    EXPECT_FALSE(child->GetParent().IsValid());
}

TEST_F(GameObjectTest, GetRootIsTheNearestScriptedNodeElseTheTopmost)
{
    StubScript script;
    CPGameObject* top = Root("top");
    CPGameObject* middle = Child(top, "middle");
    CPGameObject* leaf = Child(middle, "leaf");

    EXPECT_EQ(leaf->GetRoot().Get(), top);  // no script anywhere up the chain
    middle->SetScript(&script);
    EXPECT_EQ(leaf->GetRoot().Get(), middle);  // the parent has one
    leaf->SetScript(&script);
    EXPECT_EQ(leaf->GetRoot().Get(), leaf);  // the node itself has one
}

TEST_F(GameObjectTest, SetScriptClearsStaticOnTheSubtreeAndAnEmptyScriptChangesNothing)
{
    StubScript script;
    CPGameObject* root = Root("root");
    CPGameObject* child = Child(root, "child");

    root->SetScript(nullptr);
    EXPECT_TRUE(child->IsStatic());
    root->SetScript(&script);
    EXPECT_FALSE(root->IsStatic());
    EXPECT_FALSE(child->IsStatic());
    root->SetScript(nullptr);
    EXPECT_EQ(root->GetScript().Get(), &script);
}

TEST_F(GameObjectTest, LevelsOfDetailFollowPlacementAndStaticWhileShadowAlsoReachesChildren)
{
    CPGameObject* root = Root("root");
    CPGameObject* child = Child(root, "child");
    CPGameObject* lod = Root("lod");
    root->AddLod(root, 0);
    root->AddLod(lod, 50);
    root->AddLod(nullptr, 100);

    root->SetPositionRecursive({3.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(lod->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(child->GetPosition().x, 0.0f);
    root->UpdateMatrices();
    EXPECT_FLOAT_EQ(lod->GetWorldMatrix().m[3][0], 3.0f);

    root->SetStaticRecursive(false);
    EXPECT_FALSE(lod->IsStatic());
    EXPECT_TRUE(child->IsStatic());

    root->SetShadowBoundsRecursive(false);
    EXPECT_FALSE(lod->GetShadowFlag());
    EXPECT_FALSE(child->GetShadowFlag());
}

TEST_F(GameObjectTest, MovingAParentMovesItsChildrenAtTheNextUpdate)
{
    CPGameObject* parent = Root("parent");
    CPGameObject* child = Child(parent, "child");
    child->SetPositionRecursive({1.0f, 0.0f, 0.0f});
    parent->UpdateMatrices();

    // A quarter turn about z, then a move: rotation applies before translation, and the child's
    // local matrix is applied before its parent's.
    const float half = std::sqrt(0.5f);
    parent->SetRotationRecursive({0.0f, 0.0f, half, half});
    parent->SetPositionRecursive({10.0f, 0.0f, 0.0f});
    EXPECT_TRUE(child->AreMatricesValid());
    EXPECT_FLOAT_EQ(WorldPosition(child).x, 1.0f);

    parent->UpdateMatrices();
    const Vec3 moved = WorldPosition(child);
    EXPECT_NEAR(moved.x, 10.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 0.0f, 1e-5f);
    EXPECT_TRUE(child->AreMatricesValid());
    EXPECT_FALSE(parent->IsDirty());
}

TEST_F(GameObjectTest, CollisionBoundsHoldTheSubtreesBoxes)
{
    CPGameObject* root = Root("root");
    BoxChild(root, "left", {-5.0f, 0.0f, 0.0f});
    BoxChild(Child(root, "holder"), "right", {5.0f, 2.0f, 0.0f});
    root->UpdateMatrices();

    const SPAxisBox& bounds = root->GetCollisionBounds();
    EXPECT_FLOAT_EQ(bounds.min.x, -6.0f);
    EXPECT_FLOAT_EQ(bounds.max.x, 6.0f);
    EXPECT_FLOAT_EQ(bounds.min.y, -1.0f);
    EXPECT_FLOAT_EQ(bounds.max.y, 3.0f);
}

TEST_F(GameObjectTest, RaysFromEachSideHitTheBoxFaceTheyMeet)
{
    CPGameObject* root = Root("root");
    CPGameObject* box = BoxChild(root, "box", {0.0f, 0.0f, 0.0f});
    root->UpdateMatrices();

    const Vec3 axes[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vec3& axis : axes) {
        SPRayHit ray = Ray(axis * 5.0f, axis * -1.0f, 100.0f);
        ASSERT_TRUE(root->HitTest(ray)) << axis.x << axis.y << axis.z;
        EXPECT_EQ(ray.hitObject.Get(), box);
        EXPECT_NEAR(ray.distance, 4.0f, 1e-5f);
        // The plane of the face that faces the ray's origin.
        const Vec3 normal = {ray.hitPlane.a, ray.hitPlane.b, ray.hitPlane.c};
        EXPECT_GT(Vec3Dot(normal, axis), 0.0f);
        EXPECT_NEAR(Vec3Dot(normal, axis) - Vec3Length(normal), 0.0f, 1e-4f);
    }
}

TEST_F(GameObjectTest, RayShorterThanTheWayToTheBoxMissesIt)
{
    CPGameObject* root = Root("root");
    BoxChild(root, "box", {0.0f, 0.0f, 0.0f});
    root->UpdateMatrices();
    SPRayHit ray = Ray({5.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, 3.0f);
    EXPECT_FALSE(root->HitTest(ray));
    EXPECT_FLOAT_EQ(ray.distance, 3.0f);
}

TEST_F(GameObjectTest, TheNearestOfTwoBoxesWinsWhateverTheirOrder)
{
    for (bool nearFirst : {true, false}) {
        CPGameObject* root = Root("root");
        CPGameObject* nearBox = nullptr;
        if (nearFirst)
            nearBox = BoxChild(root, "near", {5.0f, 0.0f, 0.0f});
        BoxChild(root, "far", {10.0f, 0.0f, 0.0f});
        if (!nearFirst)
            nearBox = BoxChild(root, "near", {5.0f, 0.0f, 0.0f});
        root->UpdateMatrices();

        SPRayHit ray = Ray({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 100.0f);
        ASSERT_TRUE(root->HitTest(ray));
        EXPECT_EQ(ray.hitObject.Get(), nearBox) << nearFirst;
        EXPECT_EQ(ray.hitOwner.Get(), root);
        EXPECT_NEAR(ray.distance, 4.0f, 1e-5f);
    }
}

TEST_F(GameObjectTest, NodesOutOfTheRayHideTheirSubtrees)
{
    CPGameObject* root = Root("root");
    CPGameObject* holder = Child(root, "holder");
    CPGameObject* box = BoxChild(holder, "box", {0.0f, 0.0f, 0.0f});
    root->UpdateMatrices();
    const SPRayHit down = Ray({0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f);

    SPRayHit ray = down;
    ASSERT_TRUE(root->HitTest(ray));

    // A cleared collision flag on the holder hides the box below it.
    holder->SetCollision(false);
    ray = down;
    EXPECT_FALSE(root->HitTest(ray));
    holder->SetCollision(true);

    // So does naming the holder as the ignored object.
    ray = down;
    ray.ignored = holder;
    EXPECT_FALSE(root->HitTest(ray));

    // The holder's bounds still enclose the box's old place; a ray at its new place misses them.
    box->SetPositionRecursive({20.0f, 0.0f, 0.0f});
    box->UpdateMatrices();
    ray = Ray({20.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f);
    EXPECT_FALSE(root->HitTest(ray));
    ray = Ray({20.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -1.0f}, 100.0f);
    EXPECT_TRUE(box->HitTest(ray));
}

} // namespace

namespace {

// The world's step counter, set by hand for a test and put back after it.
class WorldStep {
public:
    WorldStep() : m_saved(g_FrameCount) {}
    ~WorldStep() { g_FrameCount = m_saved; }
    static void Set(int step) { g_FrameCount = step; }

private:
    int m_saved;
};

// Where a picture of the current step at that blend shows the node.
Vec3 DrawnAt(const CPGameObject* node, float blend)
{
    const Mat4& m = node->GetDrawnMatrix(SPPicture{g_FrameCount, blend});
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
}

void Place(CPGameObject* node, const Vec3& at)
{
    node->SetPositionRecursive(at);
    node->UpdateMatrices();
}

// The car's first placement, at the origin in step 1, its part a unit to its side.
void FirstPlaced(CPGameObject* car, CPGameObject* part)
{
    part->SetPositionRecursive({0.0f, 1.0f, 0.0f});
    WorldStep::Set(1);
    Place(car, {0.0f, 0.0f, 0.0f});
}

// A visual that places something of its own and counts its landings.
struct LandingVisual : IPVisual {
    IPVisual* CreateCopy(CPGameObject*) const override { return nullptr; }
    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "LandingVisual"; }
    void Land() override { ++landings; }
    int landings = 0;
};

} // namespace

// A node's world matrix over the last two steps is its placement (SPStepPlacement, whose own rules
// have their tests): what the step moved, its children follow; what its step leaves alone stands.
TEST_F(GameObjectTest, AnObjectMovedInTheLastStepIsDrawnBetweenItsLastTwoPlacements)
{
    WorldStep saved;
    CPGameObject* car = Root("car");
    CPGameObject* wheel = Child(car, "wheel");
    FirstPlaced(car, wheel);
    EXPECT_EQ(DrawnAt(car, 0.5f), Vec3(0.0f, 0.0f, 0.0f)) << "its first placement is where it is drawn";

    // Two moves in one step: the picture blends from where the step before left it.
    WorldStep::Set(2);
    Place(car, {8.0f, 0.0f, 0.0f});
    Place(car, {20.0f, 0.0f, 0.0f});
    struct Case {
        float blend;
        float x;
    } cases[] = {{0.0f, 0.0f}, {0.25f, 5.0f}, {0.5f, 10.0f}, {1.0f, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        EXPECT_NEAR(DrawnAt(car, c.blend).x, c.x, 1e-5f);
        EXPECT_NEAR(DrawnAt(wheel, c.blend).x, c.x, 1e-5f);
        EXPECT_NEAR(DrawnAt(wheel, c.blend).y, 1.0f, 1e-5f);
        EXPECT_EQ(WorldPosition(car), Vec3(20.0f, 0.0f, 0.0f)) << "the world's matrix is the step's";
    }
    EXPECT_TRUE(car->ChangedIn(SPPicture{2, 0.5f}));

    // A step that leaves it where it stands (placed again on the same spot) shows it there.
    WorldStep::Set(3);
    Place(car, {20.0f, 0.0f, 0.0f});
    EXPECT_FALSE(car->ChangedIn(SPPicture{3, 0.5f}));
    EXPECT_EQ(DrawnAt(car, 0.5f), Vec3(20.0f, 0.0f, 0.0f));
}

// What a moving car lets go of in a step (a shot of its gun) rides on the car in that step's
// pictures, with its subtree, its other levels of detail and what it lets go of in turn: at the
// step's start where the car as it stood before the step would have held it. From the next step on it goes its own way; with its
// carrier gone it is drawn where the step put it.
TEST_F(GameObjectTest, WhatACarLetsGoRidesOnItInThePicturesOfItsStep)
{
    WorldStep saved;
    CPGameObject* car = Root("car");
    CPGameObject* gun = Child(car, "gun");
    FirstPlaced(car, gun);
    WorldStep::Set(2);
    Place(car, {10.0f, 0.0f, 0.0f});
    CPGameObject* shot = Root("shot");
    CPGameObject* trail = Child(shot, "trail");
    CPGameObject* far = Root("far");
    shot->AddLod(shot, 0);
    shot->AddLod(far, 100);
    trail->SetPositionRecursive({0.0f, 1.0f, 0.0f});
    Place(shot, {12.0f, 0.0f, 1.0f});
    shot->RideOn(*car);
    struct Case {
        float blend;
        float x;
    } cases[] = {{0.0f, 2.0f}, {0.5f, 7.0f}, {1.0f, 12.0f}};
    const auto near = [](const Vec3& a, const Vec3& b) { return Vec3Length(a - b) < 1e-5f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        EXPECT_TRUE(near(DrawnAt(shot, c.blend), Vec3(c.x, 0.0f, 1.0f)));
        EXPECT_TRUE(near(DrawnAt(trail, c.blend), Vec3(c.x, 1.0f, 1.0f))) << "its subtree rides with it";
        EXPECT_TRUE(near(DrawnAt(far, c.blend), Vec3(c.x, 0.0f, 1.0f))) << "and its other levels of detail";
    }
    // What the shot lets go of in the same step (a rocket's first puff) rides on the shot as
    // the pictures take it: with the car.
    CPGameObject* puff = Root("puff");
    Place(puff, {11.0f, 0.0f, 1.0f});
    puff->RideOn(*shot);
    EXPECT_TRUE(near(DrawnAt(puff, 0.0f), Vec3(1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(shot->IsDrawnBetweenSteps(SPPicture{2, 0.5f}));
    EXPECT_TRUE(shot->ChangedIn(SPPicture{2, 0.5f}));
    EXPECT_EQ(WorldPosition(shot), Vec3(12.0f, 0.0f, 1.0f)) << "the world's matrix is where the step put it";

    // The step after: the car stands, the shot flies on from where the step before left it.
    WorldStep::Set(3);
    Place(car, {10.0f, 0.0f, 0.0f});
    Place(shot, {20.0f, 0.0f, 1.0f});
    EXPECT_TRUE(near(DrawnAt(shot, 0.5f), Vec3(16.0f, 0.0f, 1.0f)));

    // Let go of, where it stands, by a car that is gone by the pictures: drawn where its step put it.
    CPGameObject* gone = Root("gone");
    Place(gone, {0.0f, 0.0f, 0.0f});
    WorldStep::Set(4);
    Place(gone, {10.0f, 0.0f, 0.0f});
    shot->RideOn(*gone);
    EXPECT_TRUE(near(DrawnAt(shot, 0.5f), Vec3(15.0f, 0.0f, 1.0f))) << "while the car lasts";
    roots.pop_back();
    DeleteTree(gone);
    EXPECT_TRUE(near(DrawnAt(shot, 0.5f), Vec3(20.0f, 0.0f, 1.0f))) << "once the car is gone";
}

TEST_F(GameObjectTest, AJumpLandsTheSubtreeTheOtherLevelsOfDetailAndTheVisualsOwnPlacement)
{
    WorldStep saved;
    // The jump before its placement or after it: a respawn jumps, then places; a script places,
    // then says so.
    for (const bool jumpFirst : {true, false}) {
        SCOPED_TRACE(jumpFirst ? "jump, then place" : "place, then jump");
        CPGameObject* car = Root("car");
        CPGameObject* wheel = Child(car, "wheel");
        CPGameObject* far = Root("far");
        car->AddLod(car, 0);
        car->AddLod(far, 100);
        auto* visual = new LandingVisual;
        car->SetVisual(CPSmartPointer<IPMMObject>(visual));
        car->SetVisualType(CPGameObject::kVisualMesh);
        WorldStep::Set(10);
        Place(car, {0.0f, 0.0f, 0.0f});
        WorldStep::Set(11);
        Place(car, {1.0f, 0.0f, 0.0f});
        if (jumpFirst)
            car->Jump();
        Place(car, {100.0f, 0.0f, 0.0f});
        if (!jumpFirst)
            car->Jump();
        EXPECT_EQ(DrawnAt(car, 0.5f), Vec3(100.0f, 0.0f, 0.0f));
        EXPECT_EQ(DrawnAt(wheel, 0.5f), Vec3(100.0f, 0.0f, 0.0f)) << "the subtree jumps with it";
        EXPECT_EQ(far->GetPlacement().GetLandedStep(), 11) << "and its other levels of detail";
        EXPECT_EQ(visual->landings, 1) << "and what its visual places itself";

        WorldStep::Set(12);
        Place(car, {104.0f, 0.0f, 0.0f});
        EXPECT_NEAR(DrawnAt(car, 0.5f).x, 102.0f, 1e-5f);
        EXPECT_NEAR(DrawnAt(wheel, 0.5f).x, 102.0f, 1e-5f);
        car->SetVisual(nullptr);
        delete visual;
    }
}
