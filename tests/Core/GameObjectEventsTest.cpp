/*
 * Tests how a game-object node drives its script, its tasks, animations, fire and copying, using
 * fakes that record what the node does to them. Fakes made through Make or Keep, including every
 * copy or clone a fake produces, go into the fixture's Made list through g_made. The fixture
 * points g_made at its own list for the test's lifetime. Root registers each tree for TearDown.
 * Members then go in reverse order: trees are deleted first, then the task manager, then the
 * fakes. Entries counts how often a task sits in the manager's running list, so tests can check
 * that activation queues each task exactly once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "Core/FrameGlobals.h"
#include "Core/IPParticlesManager.h"
#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"
#include "Core/PTaskManager.h"
#include "Fixtures/TempDir.h"
#include "Platform/System.h"

namespace {

// Everything the fakes make lives here until the test's trees and kernel are gone. Freed newest
// first, since later objects hold earlier ones.
struct Made {
    // A plain vector destructor would free the elements front to back. This loop instead releases
    // each unique_ptr from the end.
    ~Made()
    {
        while (!items.empty())
            items.pop_back();
    }
    std::vector<std::unique_ptr<IPMMObject>> items;
};
// Set by the fixture's constructor and cleared by its destructor. Keep dereferences it, so fakes
// may only be made while a fixture exists.
Made* g_made = nullptr;

// Takes ownership into the shared list and hands back the same raw pointer. Callers keep using the
// pointer while Made decides when it is freed.
template <class T>
T* Keep(T* object)
{
    g_made->items.emplace_back(object);
    return object;
}

// Fills in the size and class-name overrides, so each fake only adds the members its tests
// inspect.
template <class Base>
class Fake : public Base {
public:
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "Fake"; }
};

// Update does nothing, so passes of the task manager never change a fake task's recorded state;
// every fake task reports type 1.
template <class Base>
class FakeTask : public Fake<Base> {
public:
    void Update() override {}
    int GetType() const override { return 1; }
};

class FakeScript : public FakeTask<IPScript> {
public:
    // Joins command and parameters with one space, so "damage" with "5.00" is stored as "damage
    // 5.00".
    void SendCommand(const std::string& command, const std::string& params) override
    {
        received.push_back(command + " " + params);
    }
    std::vector<std::string> received;
};

class FakePartAnimation : public FakeTask<IPPartAnimation> {
public:
    void SetLoop(bool value) override { loop = value; }
    // The copy keeps the loop flag, is bound to the new part and points back at its source, so
    // tests can tell a copy from the prototype and trace it.
    IPPartAnimation* CreateCopy(CPGameObject* newPart) const override
    {
        auto* copy = Keep(new FakePartAnimation);
        copy->loop = loop;
        copy->part = newPart;
        copy->source = this;
        return copy;
    }
    bool loop = false;
    CPGameObject* part = nullptr;
    const FakePartAnimation* source = nullptr;
};

class FakeParticleSystem : public FakeTask<IPParticleSystem> {
public:
    void SetOwner(CPGameObject* value) override { owner = value; }
    // Unlike the other fakes, the clone keeps the original's owner and flame index. The node under
    // test has to set the new owner itself.
    void Clone(CPSmartPointer<IPTask>& out) const override
    {
        auto* copy = Keep(new FakeParticleSystem);
        copy->owner = owner;
        copy->flame = flame;
        copy->source = this;
        out = copy;
    }
    CPGameObject* owner = nullptr;
    int flame = -1;
    const FakeParticleSystem* source = nullptr;
};

class FakeParticlesManager : public IPParticlesManager {
public:
    explicit FakeParticlesManager(int flames) : m_flames(flames) {}
    int GetFlameCount() const override { return m_flames; }
    // An out-of-range index is reported as a test failure, but a system carrying that index is
    // still returned.
    CPSmartPointer<IPParticleSystem> CloneFlame(int index) override
    {
        EXPECT_TRUE(index >= 0 && index < m_flames);
        auto* system = Keep(new FakeParticleSystem);
        system->flame = index;
        return system;
    }

private:
    int m_flames;
};

class FakeMaterial : public Fake<IPMaterial> {
};

class FakeVisual : public Fake<IPVisual> {
public:
    // Carries over the set of known animations, so a copied visual answers HasAnimation like its
    // source.
    IPVisual* CreateCopy(CPGameObject* newOwner) const override
    {
        auto* copy = Keep(new FakeVisual);
        copy->owner = newOwner;
        copy->animations = animations;
        copy->source = this;
        return copy;
    }
    void SetMaterial(const CPSmartPointer<IPMaterial>& value) override { material = value; }
    void SetWorldMatrix(const Mat4& value) override { world = value; }
    std::string GetAnimationName() const override { return playing; }
    bool HasAnimation(const std::string& name) const override { return animations.count(name) > 0; }
    // Records the requested name and start time and counts calls, so a test can tell a restart
    // from a request that was skipped.
    void PlayAnimation(const SPAnimationRequest& request, float time) override
    {
        playing = request.name;
        startTime = time;
        ++plays;
    }

    CPGameObject* owner = nullptr;
    const FakeVisual* source = nullptr;
    CPSmartPointer<IPMaterial> material;
    Mat4 world = {};
    std::set<std::string> animations;
    std::string playing;
    float startTime = 0.0f;
    int plays = 0;
};

class FakePhysicData : public Fake<IPPhysicData> {
public:
    // Records every position handed over, so a test can count how many times the node pushed its
    // place to the body.
    void SetPosition(const Vec3& position) override { positions.push_back(position); }
    void SetRotation(const Quat&) override {}
    IPPhysicData* CreateCopy(CPGameObject* newOwner) const override
    {
        auto* copy = Keep(new FakePhysicData);
        copy->owner = newOwner;
        return copy;
    }
    CPGameObject* owner = nullptr;
    std::vector<Vec3> positions;
};

class FakeEnemy : public IPEnemy {
public:
    // Each hit is stored as {point.x, amount, creature, quiet} with the flags as 1 or 0; for
    // example, a creature's quiet hit of 4 at x=3 gives {3, 4, 1, 1}.
    void OnDamage(const Vec3& point, const Vec3&, float amount, bool creature, bool quiet) override
    {
        damage.push_back({point.x, amount, creature ? 1.0f : 0.0f, quiet ? 1.0f : 0.0f});
    }
    void OnAnimationStopped() override { ++stopped; }
    void OnAnimationReport() override { ++reports; }
    void SetGibs(bool value) override { gibs = value; }
    std::vector<std::vector<float>> damage;
    int stopped = 0;
    int reports = 0;
    bool gibs = false;
};

class GameObjectEventsTest : public ::testing::Test {
protected:
    // Runs before SetUp and any Make call in a test body, so Keep always finds a list.
    GameObjectEventsTest() { g_made = &made; }
    ~GameObjectEventsTest() override { g_made = nullptr; }

    void SetUp() override
    {
        // Resets the frame globals so that animation start times in a test count from zero.
        g_AppActive = 1;
        g_TotalTime = 0.0;
    }

    // Trees first; the kernel, then the fakes, go with the fixture's members.
    void TearDown() override
    {
        for (CPGameObject* root : roots)
            DeleteTree(root);
    }


    template <class T>
    T* Make()
    {
        return Keep(new T);
    }

    // Only roots are remembered; children made by Child are freed when DeleteTree removes their
    // root.
    CPGameObject* Root(const std::string& name, int32_t visualType = CPGameObject::kVisualNone)
    {
        roots.push_back(new CPGameObject(name));
        roots.back()->SetVisualType(visualType);
        return roots.back();
    }

    static CPGameObject* Child(CPGameObject* parent, const std::string& name,
                               int32_t visualType = CPGameObject::kVisualNone)
    {
        auto* node = new CPGameObject(name);
        node->SetVisualType(visualType);
        parent->AddChild(node);
        return node;
    }

    // Zero means the task is not queued; two or more means it was added twice.
    int Entries(const IPTask* task) const
    {
        const std::vector<IPTask*> running = kernel.GetRunningTasks();
        return static_cast<int>(std::count(running.begin(), running.end(), task));
    }

    // Returns the first child named "flame", or null when the node has none.
    static CPGameObject* FlameOf(CPGameObject* node)
    {
        for (const auto& child : node->GetChildren()) {
            if (child->GetName() == "flame")
                return child.Get();
        }
        return nullptr;
    }

    Made made;
    CPTaskManager kernel;
    std::vector<CPGameObject*> roots;
};

TEST_F(GameObjectEventsTest, EventsCarryTheHandleAndTheDamageWithTwoDecimals)
{
    FakeScript* script = Make<FakeScript>();
    CPGameObject* node = Root("crate");
    node->SetScript(script);
    node->Activate(200);

    // The handle text parses as a decimal number that FindLive maps back to this same node.
    const std::string handle = node->GetHandleText();
    EXPECT_EQ(IPMMObject::FindLive(std::strtoll(handle.c_str(), nullptr, 10)), node) << "the text names the node";

    node->ApplyDamage({0, 0, 0}, {0, 0, 0}, 5.0f, false, false);
    node->ApplyDamage({0, 0, 0}, {0, 0, 0}, 12.5f, false, false);
    node->ApplyDamage({0, 0, 0}, {0, 0, 0}, 7.0f, false, true);  // quiet
    node->OnAnimationEnd();
    node->Deactivate();

    // The quiet hit of 7 is missing, and damage amounts are printed with two decimals: 12.5
    // becomes "12.50".
    const std::vector<std::string> expected = {
        "add_object " + handle, "damage 5.00", "damage 12.50", "animation_end " + handle, "delete_object " + handle,
    };
    EXPECT_EQ(script->received, expected);
}

TEST_F(GameObjectEventsTest, ScriptsThatAreNotRunningReceiveNothing)
{
    FakeScript* script = Make<FakeScript>();
    CPGameObject* node = Root("crate");
    node->SetScript(script);

    // Before Activate the script is not running, so this hit is dropped.
    node->ApplyDamage({0, 0, 0}, {0, 0, 0}, 5.0f, false, false);  // never started
    node->Activate(200);
    // Once stopped, the animation end and the later deactivation send nothing, which leaves only
    // the add_object line.
    script->Stop();
    node->OnAnimationEnd();  // stopped
    node->Deactivate();

    ASSERT_EQ(script->received.size(), 1u);
    EXPECT_EQ(script->received[0].rfind("add_object ", 0), 0u);
}

TEST_F(GameObjectEventsTest, ActivatingATreeActivatesEachNodeOnce)
{
    FakeScript* rootScript = Make<FakeScript>();
    FakeScript* childScript = Make<FakeScript>();
    CPGameObject* root = Root("root");
    CPGameObject* child = Child(root, "child");
    root->SetScript(rootScript);
    child->SetScript(childScript);

    root->Activate(200);
    // The repeated activation of the root and the direct activation of the already-active child
    // add no second announcement and no second queue entry.
    root->Activate(200);
    child->Activate(200);

    EXPECT_EQ(rootScript->received.size(), 1u);
    EXPECT_EQ(childScript->received, std::vector<std::string>{"add_object " + child->GetHandleText()});
    EXPECT_EQ(rootScript->GetPriority(), 200);
    EXPECT_EQ(Entries(rootScript), 1);
    EXPECT_EQ(Entries(childScript), 1);

    // Deactivation tells the scripts but leaves them running; the node can be activated again.
    root->Deactivate();
    EXPECT_FALSE(child->IsActivated());
    EXPECT_TRUE(childScript->IsStarted());
    EXPECT_EQ(childScript->received.back(), "delete_object " + child->GetHandleText());
    root->Activate(200);
    // Three lines for the root: add_object, delete_object, then add_object again after
    // reactivation.
    EXPECT_EQ(rootScript->received.size(), 3u);
}

TEST_F(GameObjectEventsTest, ActivatingASecondUserOfARunningScriptKeepsItsPriority)
{
    FakeScript* shared = Make<FakeScript>();
    FakeScript* other = Make<FakeScript>();
    other->SetPriority(100);
    kernel.AddTask(other);
    CPGameObject* first = Root("first");
    CPGameObject* second = Root("second");
    first->SetScript(shared);
    second->SetScript(shared);

    first->Activate(200);
    // The lower priority of 50 is ignored because the script is already running at 200, and it is
    // not queued a second time.
    second->Activate(50);

    EXPECT_EQ(shared->GetPriority(), 200);
    // Each task appears once: the one queued by hand first, then the shared script.
    EXPECT_EQ(kernel.GetRunningTasks(), (std::vector<IPTask*>{other, shared}));
    EXPECT_EQ(shared->received.size(), 2u);  // both nodes announced themselves
}

TEST_F(GameObjectEventsTest, DeactivateAndActivateInOneFrameLeaveOneEntryPerTask)
{
    FakeScript* script = Make<FakeScript>();
    FakePartAnimation* idle = Make<FakePartAnimation>();
    FakeParticleSystem* smoke = Make<FakeParticleSystem>();
    CPGameObject* node = Root("chimney", CPGameObject::kVisualParticles);
    node->SetVisual(smoke);
    node->AddAnimation("idle", idle);
    node->SetScript(script);

    node->Activate(300);
    ASSERT_TRUE(kernel.RunPass());
    // Deactivation asks the idle animation to be killed and stops the emitter, but the pass that
    // would remove them has not run yet. Reactivating in the same frame must still leave one entry
    // per task.
    node->Deactivate();
    EXPECT_TRUE(idle->IsKillRequested());
    EXPECT_FALSE(smoke->IsStarted());
    node->Activate(300);
    ASSERT_TRUE(kernel.RunPass());

    for (IPTask* task : std::vector<IPTask*>{script, idle, smoke}) {
        EXPECT_EQ(Entries(task), 1);
        EXPECT_TRUE(task->IsStarted());
        EXPECT_EQ(task->GetPriority(), 300);
    }
}

TEST_F(GameObjectEventsTest, AnInvisibleEmitterIsNotStartedByActivation)
{
    FakeParticleSystem* smoke = Make<FakeParticleSystem>();
    CPGameObject* node = Root("chimney", CPGameObject::kVisualParticles);
    node->SetVisual(smoke);
    // Hidden at the first activation, the emitter is skipped. Activating again after showing it
    // does not start the emitter either, because the node is already active.
    node->SetVisible(false);

    node->Activate(300);
    node->SetVisible(true);
    node->Activate(300);
    EXPECT_FALSE(smoke->IsStarted());
    EXPECT_EQ(Entries(smoke), 0);
}

TEST_F(GameObjectEventsTest, OnlyIdleBecomesTheCurrentLoopingAnimation)
{
    FakePartAnimation* open = Make<FakePartAnimation>();
    FakePartAnimation* idle = Make<FakePartAnimation>();
    CPGameObject* node = Root("door");

    node->AddAnimation("open", open);
    // Any part animation makes the node non-static. A name other than "idle" does not become
    // current and keeps its loop flag.
    EXPECT_TRUE(node->HasPartAnimations());
    EXPECT_FALSE(node->IsStatic());
    EXPECT_FALSE(node->GetCurrentAnimation().IsValid());
    EXPECT_FALSE(open->loop);

    node->AddAnimation("idle", idle);
    EXPECT_EQ(node->GetCurrentAnimation().Get(), idle);
    EXPECT_TRUE(idle->loop);

    // Only the current (idle) animation is queued, and it takes the activation priority.
    node->Activate(250);
    EXPECT_EQ(Entries(idle), 1);
    EXPECT_EQ(Entries(open), 0);
    EXPECT_EQ(idle->GetPriority(), 250);
}

TEST_F(GameObjectEventsTest, SetAnimationPlaysNamedAnimationsDownTheTree)
{
    FakeVisual* body = Make<FakeVisual>();
    body->animations = {"run", "jump"};
    body->playing = "run";
    FakeVisual* arm = Make<FakeVisual>();
    arm->animations = {"jump"};
    CPGameObject* root = Root("creature", CPGameObject::kVisualAnimated);
    root->SetVisual(body);
    // The arm sits below a holder that has no visual, so the request must travel past nodes with
    // nothing to play.
    Child(Child(root, "holder"), "arm", CPGameObject::kVisualAnimated)->SetVisual(arm);
    g_TotalTime = 10.0;

    SPAnimationRequest request;
    request.name = "jump";
    request.startDelay = 0.5f;
    root->SetAnimation(request, false);
    EXPECT_EQ(body->playing, "jump");
    EXPECT_EQ(arm->playing, "jump");
    // The start time is the total time plus the delay: 10.0 + 0.5 = 10.5.
    EXPECT_FLOAT_EQ(arm->startTime, 10.5f);

    request.name = "run";
    request.startDelay = 0.0f;
    root->SetAnimation(request, false);  // arm has no "run" and keeps its animation
    root->SetAnimation(request, false);  // already current, not restarted
    // The body's plays count: "jump" is 1, "run" is 2, the repeated "run" is skipped so it stays
    // 2, and the forced call makes 3.
    EXPECT_EQ(body->plays, 2);
    EXPECT_EQ(arm->playing, "jump");
    root->SetAnimation(request, true);
    EXPECT_EQ(body->plays, 3);
}

TEST_F(GameObjectEventsTest, TheCreatureHearsDamageAndAnimationEvents)
{
    FakeEnemy enemy;
    FakeScript* script = Make<FakeScript>();
    CPGameObject* node = Root("spider");
    node->SetScript(script);
    node->Activate(200);
    // The enemy is set after activation, so only add_object reaches the script before the hits.
    node->SetEnemy(&enemy);

    node->ApplyDamage({3, 0, 0}, {0, 0, 0}, 4.0f, true, true);
    node->OnAnimationStopped();
    node->OnAnimationReport();

    // The enemy hears the hit even though it is quiet; x=3 and amount 4 come through unchanged.
    EXPECT_EQ(enemy.damage, (std::vector<std::vector<float>>{{3.0f, 4.0f, 1.0f, 1.0f}}));
    EXPECT_EQ(enemy.stopped, 1);
    EXPECT_EQ(enemy.reports, 1);
    EXPECT_EQ(script->received.size(), 1u);  // only add_object: the damage was quiet
}

TEST_F(GameObjectEventsTest, GibFlagIsSetOnOddRandomNumbersAndDrawsOnlyForCreatures)
{
    CPGameObject* plain = Root("rock");
    Platform::SeedRand(7);
    const int first = Platform::Rand();
    // Reseeding and comparing the next draw shows that a node without an enemy consumes no random
    // number.
    Platform::SeedRand(7);
    plain->SetGibFlag(true);
    EXPECT_EQ(Platform::Rand(), first);

    for (uint32_t seed = 1; seed <= 4; ++seed) {
        Platform::SeedRand(seed);
        // The same seed is set again before SetGibFlag, so the node's draw equals this one. Gibs
        // are on exactly when the draw is odd.
        const bool odd = Platform::Rand() & 1;
        FakeEnemy enemy;
        CPGameObject* node = Root("spider");
        node->SetEnemy(&enemy);
        Platform::SeedRand(seed);
        node->SetGibFlag(true);
        EXPECT_EQ(enemy.gibs, odd) << seed;
        // Unhooks the stack-allocated enemy before it goes out of scope while the node lives on
        // until TearDown.
        node->SetEnemy(nullptr);
    }
}

TEST_F(GameObjectEventsTest, FireAddsOneFlamePerBurnableNodeOnce)
{
    FakeParticlesManager particles(2);
    CPGameObject* root = Root("barn");
    CPGameObject* plain = Child(root, "plain");
    CPGameObject* beam = Child(plain, "beam");
    CPGameObject* odd = Child(root, "odd");
    FakePhysicData* body = Make<FakePhysicData>();
    root->SetPhysicData(body);
    root->SetPositionRecursive({4.0f, 0.0f, 0.0f});
    root->SetFlameType(0);
    beam->SetFlameType(1);
    odd->SetFlameType(7);  // beyond the two-entry flame table

    root->SetOnFire(1.0f);
    // Setting the tree on fire twice must not add a second flame to any node.
    root->SetOnFire(1.0f);

    for (CPGameObject* node : {root, beam}) {
        CPGameObject* flame = FlameOf(node);
        ASSERT_NE(flame, nullptr) << node->GetName();
        EXPECT_EQ(std::count_if(node->GetChildren().begin(), node->GetChildren().end(),
                                [](const auto& c) { return c->GetName() == "flame"; }),
                  1);
        // The flame type is cleared to -1 once a flame has been attached, which is how the second
        // call finds nothing left to burn.
        EXPECT_EQ(node->GetFlameType(), -1);
        EXPECT_EQ(flame->GetVisualType(), CPGameObject::kVisualParticles);
        auto* system = static_cast<FakeParticleSystem*>(flame->GetVisual().Get());
        EXPECT_EQ(system->owner, flame);
        // The root used flame type 0 and the beam type 1, so each clone carries that table index.
        EXPECT_EQ(system->flame, node == root ? 0 : 1);
        EXPECT_EQ(system->GetPriority(), 200);
        EXPECT_EQ(Entries(system), 1);
    }
    // "plain" never had a flame type; "odd" holds index 7, outside the two flames the manager
    // offers.
    EXPECT_EQ(FlameOf(plain), nullptr);
    EXPECT_EQ(FlameOf(odd), nullptr);
    // Burning hands the node's place to its body again.
    ASSERT_EQ(body->positions.size(), 2u);
    // The first entry came from SetPositionRecursive; the second, at x=4, comes from burning.
    EXPECT_FLOAT_EQ(body->positions[1].x, 4.0f);
}

TEST_F(GameObjectEventsTest, FireMaterialGoesOnMeshesAndAnimatedMeshesOnly)
{
    FakeMaterial* fire = Make<FakeMaterial>();
    struct Case {
        int32_t type;
        bool takesIt;
    };
    const Case cases[] = {{CPGameObject::kVisualMesh, true}, {CPGameObject::kVisualAnimated, true},
                          {CPGameObject::kVisualSprite, false}};
    CPGameObject* root = Root("root");
    std::vector<FakeVisual*> visuals;
    CPGameObject* parent = root;
    // Each case becomes a child of the previous one, so ApplyFireMaterial from the root must walk
    // three levels deep.
    for (const Case& c : cases) {
        parent = Child(parent, "node", c.type);
        visuals.push_back(Make<FakeVisual>());
        parent->SetVisual(visuals.back());
        parent->SetFireMaterial(fire);
    }
    root->ApplyFireMaterial();
    for (size_t i = 0; i < visuals.size(); ++i)
        EXPECT_EQ(visuals[i]->material.Get() == fire, cases[i].takesIt) << cases[i].type;
}

TEST_F(GameObjectEventsTest, CopyFromDuplicatesATwoLevelTree)
{
    FakeScript* script = Make<FakeScript>();
    FakeMaterial* fire = Make<FakeMaterial>();
    FakeVisual* hull = Make<FakeVisual>();
    FakeVisual* wheelMesh = Make<FakeVisual>();
    FakeParticleSystem* smoke = Make<FakeParticleSystem>();
    FakePartAnimation* idle = Make<FakePartAnimation>();
    FakePartAnimation* open = Make<FakePartAnimation>();
    FakePhysicData* body = Make<FakePhysicData>();

    CPGameObject* proto = Root("jeep", CPGameObject::kVisualMesh);
    proto->SetVisual(hull);
    // The box is centred at z=1 with half-size 2 on x, which the copy's bounding box is checked
    // against below.
    proto->SetBoundingBox(CPBoundingBox({0, 0, 1}, {2, 1, 1}));
    CPBoundingBox placed({1, 0, 0}, {1, 1, 1});
    // Gives the collision box a local offset of 3 on z; the copy comes back with no offset.
    placed.m_local = MatTranslation(0.0f, 0.0f, 3.0f);
    proto->AddCollisionBox(placed);
    proto->AddAnimation("idle", idle);
    proto->AddAnimation("open", open);
    proto->SetScript(script);
    proto->SetFlameType(3);
    proto->SetFireMaterial(fire);
    proto->SetPhysicData(body);
    proto->SetCollision(false);
    proto->SetParam("heavy");
    proto->SetPositionRecursive({5, 0, 0});
    CPGameObject* wheel = Child(proto, "wheel", CPGameObject::kVisualAnimated);
    wheel->SetVisual(wheelMesh);
    wheel->AddCollisionBox(CPBoundingBox({0, 1, 0}, {0.5f, 0.5f, 0.5f}));
    wheel->SetPositionRecursive({0, 2, 0});
    Child(proto, "smoke", CPGameObject::kVisualParticles)->SetVisual(smoke);
    // Brings the world matrices up to date, so the hull's world translation of 5 is in place
    // before the copy.
    proto->UpdateMatrices();

    CPGameObject* copy = Root("blank");
    copy->CopyFrom(proto);

    EXPECT_EQ(copy->GetName(), "jeep");
    auto* copiedHull = static_cast<FakeVisual*>(copy->GetVisual().Get());
    ASSERT_NE(copiedHull, hull);
    EXPECT_EQ(copiedHull->source, hull);
    EXPECT_EQ(copiedHull->owner, copy);
    // Row 3 of the matrix holds the translation, so x=5 here is the prototype's position.
    EXPECT_FLOAT_EQ(copiedHull->world.m[3][0], 5.0f);

    ASSERT_EQ(copy->GetCollisionBoxes().size(), 1u);
    const CPBoundingBox& box = copy->GetCollisionBoxes()[0];
    EXPECT_FLOAT_EQ(box.m_centre.x, 1.0f);
    EXPECT_FLOAT_EQ(box.m_halfSize.y, 1.0f);
    EXPECT_FLOAT_EQ(box.m_local.m[3][2], 0.0f);  // placed again by identity
    EXPECT_FLOAT_EQ(copy->GetBoundingBox().m_halfSize.x, 2.0f);

    auto* copiedIdle = static_cast<FakePartAnimation*>(copy->GetCurrentAnimation().Get());
    ASSERT_NE(copiedIdle, nullptr);
    EXPECT_EQ(copiedIdle->source, idle);
    EXPECT_EQ(copiedIdle->part, copy);
    EXPECT_TRUE(copiedIdle->loop);
    // Counts both part animations, idle and open, in the shared list: each was copied and bound to
    // the copy, not just the current one.
    const size_t boundToCopy = std::count_if(made.items.begin(), made.items.end(), [copy](const auto& object) {
        auto* animation = dynamic_cast<FakePartAnimation*>(object.get());
        return animation && animation->part == copy;
    });
    EXPECT_EQ(boundToCopy, 2u);

    ASSERT_EQ(copy->GetChildren().size(), 2u);
    // Children are copied in insertion order: wheel first, smoke second.
    CPGameObject* copiedWheel = copy->GetChildren()[0].Get();
    EXPECT_NE(copiedWheel, wheel);
    EXPECT_EQ(copy->FindObject("wheel").Get(), copiedWheel);
    EXPECT_EQ(copiedWheel->GetParent().Get(), copy);
    EXPECT_EQ(static_cast<FakeVisual*>(copiedWheel->GetVisual().Get())->owner, copiedWheel);
    // World place is the parent's x=5 plus the wheel's own y=2.
    EXPECT_FLOAT_EQ(copiedWheel->GetWorldMatrix().m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(copiedWheel->GetWorldMatrix().m[3][1], 2.0f);
    EXPECT_FLOAT_EQ(copiedWheel->GetCollisionBoxes()[0].m_centre.y, 1.0f);
    auto* copiedSmoke = static_cast<FakeParticleSystem*>(copy->FindObject("smoke")->GetVisual().Get());
    EXPECT_EQ(copiedSmoke->source, smoke);
    EXPECT_EQ(copiedSmoke->owner, copy->FindObject("smoke").Get());

    // The script is shared by pointer rather than copied; flame type and fire material come across
    // as well.
    EXPECT_EQ(copy->GetScript().Get(), script);
    EXPECT_EQ(copy->GetFlameType(), 3);
    EXPECT_EQ(copy->GetFireMaterial().Get(), fire);
    EXPECT_FLOAT_EQ(copy->GetPosition().x, 5.0f);
    EXPECT_EQ(static_cast<FakePhysicData*>(copy->GetPhysicData().Get())->owner, copy);
    EXPECT_TRUE(copy->AreMatricesValid());
    // Left behind: the collision flag and the parameter string.
    EXPECT_TRUE(copy->GetCollision());
    EXPECT_EQ(copy->GetParam(), "");
}

TEST_F(GameObjectEventsTest, LoadDescriptionReadsTheXmlOfItsDescriptionName)
{
    TempDataFolder folder;
    // Only files under Data/Descriptions are meant to be reachable by a description name.
    folder.Write("Data/Descriptions/jeep.xml", "<car mass=\"1200\"><wheel radius=\"0.4\"/></car>");
    // The wheel element is never closed, so parsing fails; the empty file has no root element.
    folder.Write("Data/Descriptions/broken.xml", "<car mass=\"1200\"><wheel></car>");
    folder.Write("Data/Descriptions/empty.xml", "");
    folder.Write("Data/secret.xml", "<car/>");

    CPGameObject* node = Root("jeep");
    node->SetDescriptionName("jeep.xml");
    ASSERT_TRUE(node->LoadDescription());
    const TiXmlElement* car = node->GetDescription().RootElement();
    ASSERT_NE(car, nullptr);
    EXPECT_STREQ(car->Attribute("mass"), "1200");
    ASSERT_NE(car->FirstChildElement("wheel"), nullptr);

    // A copy carries the document with it.
    CPGameObject* copy = Root("copy");
    copy->CopyFrom(node);
    ASSERT_NE(copy->GetDescription().RootElement(), nullptr);
    EXPECT_STREQ(copy->GetDescription().RootElement()->Value(), "car");

    // Every one of these must fail and leave no root element: a missing file, broken XML, an empty
    // file, and names that climb out of the descriptions folder with either slash.
    for (const char* name : {"missing.xml", "broken.xml", "empty.xml", "..\\secret.xml", "../secret.xml"}) {
        node->SetDescriptionName(name);
        EXPECT_FALSE(node->LoadDescription()) << name;
        EXPECT_EQ(node->GetDescription().RootElement(), nullptr) << name;
    }
}

} // namespace
