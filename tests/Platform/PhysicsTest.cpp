/*
 * Tests for the platform physics simulator, driven only through its public calls: object pools,
 * stepping, terrain handed out by a query callback, shapes, material mixing, the collision
 * response table, contact reports, controllers, line sensors, sleeping, and fixed or inactive
 * bodies. The helpers build a world whose six materials have friction 1 and no bounce, add boxes
 * with inertia equal to their mass, and advance in fixed steps of kStep. FlatGround answers every
 * terrain query with the same two triangles and records how many queries came and for which body.
 * Each test makes its own simulator and ground, so no state carries over between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/Physics.h"

namespace {

// Step length used by RunFor and by most single Advance calls; 2 seconds is 300 of these steps.
constexpr float kStep = 1.0f / 150.0f;

// A flat square of ground at z = 0 (x and y from -50 to 50) handed out through the query callback.
struct FlatGround {
    // Corner points of the square, with w left at 0; the triangles below index into this vector.
    std::vector<Vec4> vertices{{-50, -50, 0, 0}, {50, -50, 0, 0}, {50, 50, 0, 0}, {-50, 50, 0, 0}};
    std::vector<PhysTriangle> triangles;
    // Indices into triangles; with {0, 1} both triangles are offered on every query, whatever
    // region or body is asked about.
    std::vector<int32_t> candidates{0, 1};
    // Incremented once per query, so tests can check whether the terrain was asked at all.
    int queries = 0;
    std::vector<PhysBody*> askedFor;

    FlatGround()
    {
        // Both triangles split the square along the diagonal from vertex 0 to vertex 2 and list
        // their corners counter-clockwise as seen from +z.
        PhysTriangle a, b;
        a.indices[0] = 0, a.indices[1] = 1, a.indices[2] = 2;
        b.indices[0] = 0, b.indices[1] = 2, b.indices[2] = 3;
        triangles = {a, b};
    }
    void Install(PhysSimulator& sim)
    {
        // The callback ignores the two Vec3 arguments and reads the vectors afresh on each call,
        // so edits made to them before a query are seen by that query.
        sim.SetTerrainTriangleQueryCallback([this](const Vec3&, const Vec3&, PhysTerrainQuery& out, PhysBody* body) {
            ++queries;
            askedFor.push_back(body);
            out.candidates = candidates.data();
            out.candidateCount = static_cast<int32_t>(candidates.size());
            out.triangles = triangles.data();
            out.triangleCount = static_cast<int32_t>(triangles.size());
            out.vertices = vertices.data();
            out.vertexCount = static_cast<int32_t>(vertices.size());
        });
    }
};

// Materials 0 to 5 get friction 1.0 and restitution 0, so tests that use those indices start from
// sticky, non-bouncing contacts unless they override one.
std::unique_ptr<PhysSimulator> MakeWorld(const Vec3& gravity = {0, 0, -9.8f})
{
    auto sim = PhysSimulator::Create(PhysSizeInfo(), gravity);
    for (int i = 0; i < 6; ++i)
        sim->SetMaterial(i, 1.0f, 0.0f);
    return sim;
}

// Bounding info is updated after the box size is set and before mass and pose. The inertia tensor
// equals the mass on every axis, and the rotation is the identity quaternion with w last.
PhysRigidBody* AddBox(PhysSimulator& sim, const Vec3& size, const Vec3& pos, float mass = 1.0f, int material = 0)
{
    PhysRigidBody* body = sim.CreateRigidBody();
    PhysGeometry* g = body->AddGeometry();
    g->SetBoxSize(size.x, size.y, size.z);
    g->SetMaterialIndex(material);
    body->UpdateBoundingInfo();
    body->SetMass(mass);
    body->SetInertiaTensor({mass, mass, mass});
    body->SetPos(pos);
    body->SetRotation({0, 0, 0, 1});
    return body;
}

// The step count is truncated: 1/60 s gives 2.5, so 2 steps run and 1/150 s of it is dropped.
void RunFor(PhysSimulator& sim, float seconds)
{
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i)
        sim.Advance(kStep);
}

} // namespace

// Each pool is sized separately; creating past a pool's size yields nullptr, and freeing a body
// hands its geometries, sensor and controller back.
TEST(PhysicsPools, CreatorsPastTheirPoolGetNothingAndFreeingGivesBack)
{
    PhysSizeInfo sizes;
    sizes.rigidBodies = 2;
    sizes.rigidParticles = 1;
    sizes.animatedBodies = 1;
    sizes.geometries = 2;
    sizes.sensors = 1;
    sizes.controllers = 1;
    auto sim = PhysSimulator::Create(sizes, {0, 0, -9.8f});

    PhysRigidBody* a = sim->CreateRigidBody();
    PhysRigidBody* b = sim->CreateRigidBody();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The third rigid body fails because rigidBodies is 2.
    EXPECT_EQ(sim->CreateRigidBody(), nullptr);
    ASSERT_NE(sim->CreateRigidParticle(), nullptr);
    EXPECT_EQ(sim->CreateRigidParticle(), nullptr);
    ASSERT_NE(sim->CreateAnimatedBody(), nullptr);
    EXPECT_EQ(sim->CreateAnimatedBody(), nullptr);

    EXPECT_NE(a->AddGeometry(), nullptr);
    EXPECT_NE(a->AddGeometry(), nullptr);
    // Geometries come from one pool shared by all bodies, so after a took both, b gets none.
    EXPECT_EQ(b->AddGeometry(), nullptr);
    EXPECT_NE(a->AddSensor(), nullptr);
    EXPECT_EQ(b->AddSensor(), nullptr);
    struct Idle : IPControllerCallback {
        void OnControllerStep(PhysController*, float) override {}
    } idle;
    EXPECT_NE(a->AddController(&idle, 0), nullptr);
    EXPECT_EQ(b->AddController(&idle, 0), nullptr);

    sim->FreeRigidBody(a);
    // Freeing nullptr is accepted and changes nothing.
    sim->FreeRigidBody(nullptr);
    PhysRigidBody* c = sim->CreateRigidBody();
    ASSERT_NE(c, nullptr);
    // Body c can take a geometry, a sensor and a controller again only because freeing a returned
    // them to their pools.
    EXPECT_NE(c->AddGeometry(), nullptr);
    EXPECT_NE(c->AddSensor(), nullptr);
    EXPECT_NE(c->AddController(&idle, 0), nullptr);
    // A step still runs after the slot of a was freed and reused.
    sim->Advance(kStep);
}

TEST(PhysicsBodies, UserWordAndOwnerAreSeparate)
{
    auto sim = MakeWorld();
    PhysRigidBody* body = sim->CreateRigidBody();
    int owner = 0;
    body->SetUserData(3);
    body->SetOwner(&owner);
    EXPECT_EQ(body->GetUserData(), 3u);
    EXPECT_EQ(body->GetOwner(), &owner);
    // Overwriting the user word leaves the owner pointer untouched.
    body->SetUserData(7);
    EXPECT_EQ(body->GetOwner(), &owner);
}

// A step of dt moves velocity by gravity times dt and nothing more: -10 × (0 + 0.01 + 0.05) =
// -0.6, and a zero-length step leaves it at 0.
TEST(PhysicsStep, EachAdvanceIsOneStepOfItsLength)
{
    auto sim = MakeWorld({0, 0, -10.0f});
    PhysRigidBody* body = AddBox(*sim, {1, 1, 1}, {0, 0, 100});
    sim->Advance(0.0f);
    EXPECT_EQ(body->GetVelocity().z, 0.0f);
    sim->Advance(0.01f);
    EXPECT_NEAR(body->GetVelocity().z, -0.1f, 1e-5f);
    sim->Advance(0.05f);
    EXPECT_NEAR(body->GetVelocity().z, -0.6f, 1e-5f);
}

TEST(PhysicsTerrain, BodiesRestOnTrianglesFromTheQueryCallback)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    // A unit cube dropped from z = 2 comes to rest with its centre half an edge, 0.5, above the
    // triangles.
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 2});
    RunFor(*sim, 2.0f);
    EXPECT_NEAR(box->GetPos().z, 0.5f, 0.02f);
    EXPECT_GT(ground.queries, 0);
    // The last query was made on behalf of the box, the only body in the world.
    EXPECT_EQ(ground.askedFor.back(), box);
}

TEST(PhysicsTerrain, BadIndicesFromTheGameAreSkipped)
{
    auto sim = MakeWorld();
    FlatGround ground;
    // Candidates -1 and 5 lie outside the triangle list, and triangle 2 names vertex 99 of four.
    // The box still rests at 0.5 on triangles 0 and 1.
    ground.candidates = {-1, 5, 0, 1};
    ground.triangles.push_back(PhysTriangle{});
    ground.triangles.back().indices[0] = 99;
    ground.candidates.push_back(2);
    ground.Install(*sim);
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 2});
    RunFor(*sim, 2.0f);
    EXPECT_NEAR(box->GetPos().z, 0.5f, 0.02f);
}

// Resting height above flat ground shows the shape's extent along world z.
TEST(PhysicsGeometry, ShapesSizesAndLocalRotation)
{
    // Rest heights are half the extent along world z: the box stands on its 2 edge (1.0), or on
    // its 1 edge once y and z swap (0.5). The capsule rests on its radius 0.5, or, stood up, on
    // half its height plus the radius, 4 / 2 + 0.5 = 2.5.
    const float pi = 3.14159265f;
    struct Case {
        const char* name;
        bool cylinder;
        Vec3 size;          // box edges, or (diameter, height, -)
        Quat rotation;      // the geometry's rotation in the body frame
        float restHeight;
    } cases[] = {
        {"box edges as given", false, {4, 1, 2}, {0, 0, 0, 1}, 1.0f},
        {"box turned about x", false, {4, 1, 2}, QuatRotationAxis({1, 0, 0}, pi / 2), 0.5f},
        {"capsule lies along y", true, {1, 4, 0}, {0, 0, 0, 1}, 0.5f},
        {"capsule stood up", true, {1, 4, 0}, QuatRotationAxis({1, 0, 0}, pi / 2), 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = MakeWorld();
        FlatGround ground;
        ground.Install(*sim);
        PhysRigidBody* body = sim->CreateRigidBody();
        PhysGeometry* g = body->AddGeometry();
        if (c.cylinder)
            g->SetCylinder(c.size.x, c.size.y);
        else
            g->SetBoxSize(c.size.x, c.size.y, c.size.z);
        // The matrix is built from the conjugate, the inverse rotation; the rest heights show the
        // shape ends up turned by c.rotation in the body frame.
        g->SetTransform(MatRotationQuat(QuatConjugate(c.rotation)));
        body->UpdateBoundingInfo();
        body->SetMass(1.0f);
        body->SetInertiaTensor({100, 100, 100});  // sluggish, so the capsule does not tip over
        // Dropped from z = 6 and given 3 s, which the tolerances assume is enough to settle.
        body->SetPos({0, 0, 6});
        RunFor(*sim, 3.0f);
        EXPECT_NEAR(body->GetPos().z, c.restHeight, 0.03f);
    }
}

// Pairs where the smaller value and Bullet's own product differ show which one is used.
TEST(PhysicsMaterials, FrictionAndRestitutionCombineByMinimum)
{
    struct Case {
        float bodyFriction, groundFriction;
    } cases[] = {{1.0f, 1.0f}, {1.0f, 0.0f}, {0.5f, 0.5f}, {0.2f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bodyFriction << " on " << c.groundFriction);
        auto sim = MakeWorld();
        sim->SetMaterial(0, c.groundFriction, 0.0f);
        sim->SetMaterial(1, c.bodyFriction, 0.0f);
        FlatGround ground;
        ground.Install(*sim);
        // The 2 × 2 × 0.4 box has its centre at 0.2, so it starts on the ground; 0.2 s settles it
        // before it is sent sliding at 3 along x.
        PhysRigidBody* box = AddBox(*sim, {2, 2, 0.4f}, {0, 0, 0.2f}, 1.0f, 1);  // flat: no tipping
        RunFor(*sim, 0.2f);
        box->SetVelocity({3, 0, 0});
        RunFor(*sim, 0.5f);
        const float mu = std::min(c.bodyFriction, c.groundFriction);
        // Sliding decelerates by mu × 9.8 for 0.5 s, clamped at 0 because friction stops the box
        // but does not reverse it. For 0.5 on 0.5 the minimum gives 3 − 2.45 = 0.55, while a
        // product of 0.25 would give about 1.78.
        EXPECT_NEAR(box->GetVelocity().x, std::max(3.0f - mu * 9.8f * 0.5f, 0.0f), 0.25f);
    }

    // Restitution 0.6 against 0.6: the smaller value bounces about 0.36 of the fall back up,
    // the product (0.36) only about 0.13 of it.
    auto sim = MakeWorld();
    sim->SetMaterial(0, 1.0f, 0.6f);
    sim->SetMaterial(1, 1.0f, 0.6f);
    FlatGround ground;
    ground.Install(*sim);
    // The ball keeps the default mass and inertia and gets material 1.
    PhysRigidBody* ball = sim->CreateRigidBody();
    PhysGeometry* g = ball->AddGeometry();
    g->SetCylinder(1.0f, 0.0f);  // a sphere: no corners to scatter the bounce
    g->SetMaterialIndex(1);
    ball->UpdateBoundingInfo();
    ball->SetPos({0, 0, 3});
    float highest = 0.0f;
    bool landed = false;
    for (int i = 0; i < 300; ++i) {
        sim->Advance(kStep);
        // Landing counts once the centre is within 0.05 of its rest height of 0.5; only heights
        // after that count as the rebound.
        landed = landed || ball->GetPos().z < 0.55f;
        if (landed)
            highest = std::max(highest, ball->GetPos().z);
    }
    ASSERT_TRUE(landed);
    // The fall from z = 3 to the rest height is 2.5, so the rebound measured above 0.5 should be
    // near 0.36 × 2.5 = 0.9.
    EXPECT_NEAR(highest - 0.5f, 0.36f * 2.5f, 0.25f);
}

TEST(PhysicsResponse, TableIsSymmetricWithImpulseByDefault)
{
    auto sim = MakeWorld();
    // Unset pairs, including any id against the terrain, default to impulse.
    EXPECT_EQ(sim->GetCollisionResponse(4, kPhysTerrainId), PhysResponseImpulse);
    sim->SetCollisionResponse(1, 2, PhysResponseIgnore);
    sim->SetCollisionResponse(0, kPhysTerrainId, PhysResponseImpulseCallback);
    // Setting (1, 2) is read back as (2, 1): the table stores each pair once for both orders.
    EXPECT_EQ(sim->GetCollisionResponse(2, 1), PhysResponseIgnore);
    EXPECT_EQ(sim->GetCollisionResponse(kPhysTerrainId, 0), PhysResponseImpulseCallback);
    sim->SetCollisionResponse(500, 0, PhysResponseIgnore);  // out of range: ignored
    EXPECT_EQ(sim->GetCollisionResponse(0, 0), PhysResponseImpulse);
}

TEST(PhysicsResponse, IgnoredPairsPassThroughAndCallbackOnlyPairsDoNotPush)
{
    // Both responses let the box fall through the ground; only the callback response should report
    // contacts.
    for (int response : {PhysResponseIgnore, PhysResponseCallback}) {
        SCOPED_TRACE(response);
        auto sim = MakeWorld();
        FlatGround ground;
        ground.Install(*sim);
        sim->SetCollisionResponse(1, kPhysTerrainId, response);
        int contacts = 0;
        sim->SetCollisionCallback([&](const PhysCollisionInfo&) { ++contacts; });
        PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 1});
        box->SetCollisionID(1);
        RunFor(*sim, 1.0f);
        // In 1 s of free fall the box drops about 4.9, well below -1, so any contact that pushed
        // it back would fail this.
        EXPECT_LT(box->GetPos().z, -1.0f);
        EXPECT_EQ(contacts > 0, response == PhysResponseCallback);
    }
}

TEST(PhysicsContacts, OncePerPairPerStepAfterTheStepAndBodiesMayBeCreatedInside)
{
    auto sim = MakeWorld();
    sim->SetMaterial(2, 0.5f, 0.5f);
    FlatGround ground;
    ground.Install(*sim);
    sim->SetCollisionResponse(0, kPhysTerrainId, PhysResponseImpulseCallback);
    // Centre at 0.49 puts the box 0.01 into the ground, so the contact exists from the first step.
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 0.49f}, 1.0f, 2);
    int owner = 0;
    box->SetOwner(&owner);

    std::vector<PhysCollisionInfo> seen;
    std::vector<PhysRigidBody*> spawned;
    sim->SetCollisionCallback([&](const PhysCollisionInfo& info) {
        seen.push_back(info);
        // The game spawns shots here: a new body must be safe to make mid-callback.
        if (spawned.size() < 3)
            spawned.push_back(AddBox(*sim, {0.2f, 0.2f, 0.2f}, {10.0f + spawned.size(), 0, 5}));
    });
    // Callbacks in steps 1 to 3 each spawn one box, so three are made in total.
    for (int step = 1; step <= 5; ++step) {
        seen.clear();
        sim->Advance(kStep);
        ASSERT_EQ(seen.size(), 1u) << "step " << step;  // one pair, four corners: one report
    }
    // Checked on the report from step 5; body A is the box and side B is the terrain, with
    // material 0 on the triangles.
    const PhysCollisionInfo& info = seen.front();
    EXPECT_EQ(info.typeA, PhysBodyType::Rigid);
    EXPECT_EQ(info.typeB, PhysBodyType::Terrain);
    EXPECT_EQ(info.bodyA, box);
    EXPECT_EQ(info.bodyA->GetOwner(), &owner);
    EXPECT_EQ(info.materialIdA, 2);
    EXPECT_EQ(info.materialIdB, 0);
    // The normal points up, out of the ground toward body A.
    EXPECT_GT(info.collisionNormal.z, 0.9f);
    EXPECT_EQ(spawned.size(), 3u);
    for (PhysRigidBody* b : spawned)
        EXPECT_NE(b, nullptr);
}

TEST(PhysicsContacts, FreeingABodyInsideTheCallbackIsSafe)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    sim->SetCollisionResponse(0, kPhysTerrainId, PhysResponseImpulseCallback);
    // Both boxes start 0.01 into the ground, so each would report a contact in the first step.
    PhysRigidBody* a = AddBox(*sim, {1, 1, 1}, {0, 0, 0.49f});
    PhysRigidBody* b = AddBox(*sim, {1, 1, 1}, {3, 0, 0.49f});
    int calls = 0;
    sim->SetCollisionCallback([&](const PhysCollisionInfo& info) {
        ++calls;
        // The first report frees the other box, so that box's report for the same step never
        // comes: one call in step 1, and one more in step 2 from the survivor.
        sim->FreeRigidBody(info.bodyA == a ? b : a);
    });
    sim->Advance(kStep);
    EXPECT_EQ(calls, 1);
    sim->Advance(kStep);
    EXPECT_EQ(calls, 2);
}

namespace {

// Records each step length and the body's x velocity at the time of the call, then sets the force
// and a zero torque for the following step.
struct Pusher : IPControllerCallback {
    Vec3 force;
    std::vector<float> steps;
    std::vector<float> velocitiesSeen;
    void OnControllerStep(PhysController* controller, float step) override
    {
        steps.push_back(step);
        velocitiesSeen.push_back(controller->GetRigidBody()->GetVelocity().x);
        controller->SetControllerForce(force);
        controller->SetControllerTorque({0, 0, 0});
    }
};

} // namespace

TEST(PhysicsControllers, ForceSetInOneStepActsOnTheNextOnly)
{
    auto sim = MakeWorld({0, 0, 0});
    PhysRigidBody* body = AddBox(*sim, {1, 1, 1}, {0, 0, 0}, 2.0f);
    Pusher pusher;
    pusher.force = {30, 0, 0};
    ASSERT_NE(body->AddController(&pusher, 0), nullptr);

    sim->Advance(kStep);
    // The controller is called at the end of the step, so the force it sets has not acted yet.
    EXPECT_EQ(body->GetVelocity().x, 0.0f);  // runs at the end of the step
    ASSERT_EQ(pusher.steps.size(), 1u);
    EXPECT_FLOAT_EQ(pusher.steps[0], kStep);

    sim->Advance(kStep);
    // Force 30 on mass 2 for one step adds 30 × kStep / 2 = 0.1, and the controller's second call
    // already sees it.
    EXPECT_NEAR(body->GetVelocity().x, 30.0f * kStep / 2.0f, 1e-5f);
    EXPECT_NEAR(pusher.velocitiesSeen[1], 30.0f * kStep / 2.0f, 1e-5f);

    // Not set again: the force does not linger or add up.
    pusher.force = {};
    sim->Advance(kStep);
    sim->Advance(kStep);
    // The 30 set in call 2 still acts in step 3; call 3 sets zero, so step 4 adds nothing and the
    // total is exactly two steps' worth, 0.2.
    EXPECT_NEAR(body->GetVelocity().x, 2.0f * 30.0f * kStep / 2.0f, 1e-5f);

    // Passing nullptr removes nothing: the pusher is still called in the fifth step, making five
    // calls.
    body->RemoveController(nullptr);
    sim->Advance(kStep);
    EXPECT_EQ(pusher.steps.size(), 5u);
}

TEST(PhysicsControllers, PeriodSpacesTheCalls)
{
    auto sim = MakeWorld({0, 0, 0});
    PhysRigidBody* body = AddBox(*sim, {1, 1, 1}, {0, 0, 0});
    Pusher every, third;
    PhysController* c = body->AddController(&every, 1);
    body->AddController(&third, 3);
    // Over 9 steps, period 1 gives 9 calls and period 3 gives 3.
    for (int i = 0; i < 9; ++i)
        sim->Advance(kStep);
    EXPECT_EQ(every.steps.size(), 9u);
    EXPECT_EQ(third.steps.size(), 3u);
    // Removing the controller stops its calls from the next step on.
    body->RemoveController(c);
    sim->Advance(kStep);
    EXPECT_EQ(every.steps.size(), 9u);
}

TEST(PhysicsSensors, NearestHitAndWhatIsNotSensed)
{
    // No gravity, so the probe and the boxes stay where they are placed.
    auto sim = MakeWorld({0, 0, 0});
    FlatGround ground;
    ground.Install(*sim);
    PhysRigidBody* probe = AddBox(*sim, {0.2f, 0.2f, 0.2f}, {0, 0, 10});
    probe->SetCollisionID(5);
    PhysSensor* sensor = probe->AddSensor();
    sensor->SetLineSensor({0, 0, 0}, {0, 0, -20});

    // Nothing in between: the ground at z = 0 is 10 along a 20-long ray.
    sim->Advance(kStep);
    // Depth is the part of the ray beyond the hit: 20 − 10 = 10. A nearer hit therefore gives a
    // larger depth.
    EXPECT_NEAR(sensor->GetDetectDepth(), 10.0f, 1e-3f);
    EXPECT_EQ(sensor->GetDetectRigidBody(), nullptr);
    EXPECT_NEAR(sensor->GetDetectNormal().z, 1.0f, 1e-4f);
    EXPECT_NEAR(sensor->GetDetectContactPoint().z, 0.0f, 1e-3f);

    // Two boxes under the probe: the upper (nearer) one wins.
    PhysRigidBody* lower = AddBox(*sim, {2, 2, 1}, {0, 0, 2}, 1.0f, 4);
    PhysRigidBody* upper = AddBox(*sim, {2, 2, 1}, {0, 0, 5}, 1.0f, 3);
    sim->Advance(kStep);
    EXPECT_EQ(sensor->GetDetectRigidBody(), upper);
    EXPECT_EQ(sensor->GetDetectMaterial(), 3);
    // The upper box's top is at 5.5, 4.5 below the probe, so depth is 20 − 4.5 = 15.5; the lower
    // top at 2.5 would give 12.5.
    EXPECT_NEAR(sensor->GetDetectDepth(), 15.5f, 1e-2f);

    // An ignored pair is not sensed.
    upper->SetCollisionID(6);
    // With the probe's id 5 and the upper box's id 6 ignored, the ray goes past the upper box to
    // the lower one.
    sim->SetCollisionResponse(5, 6, PhysResponseIgnore);
    sim->Advance(kStep);
    EXPECT_EQ(sensor->GetDetectRigidBody(), lower);

    // A box the ray starts inside is not sensed.
    lower->SetPos({0, 0, 10});
    sim->Advance(kStep);
    EXPECT_EQ(sensor->GetDetectRigidBody(), nullptr);
    EXPECT_NEAR(sensor->GetDetectDepth(), 10.0f, 1e-2f);

    // Capsules are not sensed.
    PhysRigidBody* barrel = sim->CreateRigidBody();
    // A capsule of diameter 2 centred on the ray at z = 3.
    barrel->AddGeometry()->SetCylinder(2, 2);
    barrel->UpdateBoundingInfo();
    barrel->SetPos({0, 0, 3});
    sim->Advance(kStep);
    EXPECT_EQ(sensor->GetDetectRigidBody(), nullptr);

    // A freed body is forgotten at once.
    lower->SetPos({0, 0, 3});
    // The lower box now overlaps the capsule's place, so the capsule is taken out of the world
    // before the step.
    barrel->Active(false);
    sim->Advance(kStep);
    ASSERT_EQ(sensor->GetDetectRigidBody(), lower);
    sim->FreeRigidBody(lower);
    // The result is cleared when the body is freed, without waiting for another step.
    EXPECT_EQ(sensor->GetDetectRigidBody(), nullptr);
}

TEST(PhysicsSensors, CastFromThePoseAtTheStartOfTheStep)
{
    auto sim = MakeWorld({0, 0, -10.0f});
    FlatGround ground;
    ground.Install(*sim);
    PhysRigidBody* body = AddBox(*sim, {0.2f, 0.2f, 0.2f}, {0, 0, 5});
    PhysSensor* sensor = body->AddSensor();
    // Body frame: the body is turned a quarter about z, so its local +x ray points along world +y.
    sensor->SetLineSensor({1, 0, 0}, {0, 0, -10});
    body->SetRotation(QuatRotationAxis({0, 0, 1}, 3.14159265f / 2));
    sim->Advance(0.1f);
    // The ray starts at z = 5, before the body falls about 0.1 in the step, so depth is 10 − 5 =
    // 5.
    EXPECT_NEAR(sensor->GetDetectDepth(), 5.0f, 1e-3f);  // from z = 5, before the fall
    EXPECT_NEAR(sensor->GetDetectContactPoint().x, 0.0f, 1e-3f);
    EXPECT_NEAR(sensor->GetDetectContactPoint().y, 1.0f, 1e-3f);
    // After a quarter turn about z, the body's x axis is world +y, so row 0 reads (0, 1, 0).
    EXPECT_NEAR(body->GetTransform().m[0][1], 1.0f, 1e-5f);  // row 0: the body's x axis
}

TEST(PhysicsPose, SettingThePoseWakesASleepingBody)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 0.5f});
    // Five seconds resting at 0.5 is long enough for the box to go idle.
    RunFor(*sim, 5.0f);
    ASSERT_TRUE(box->IsIdle());
    box->SetPos({0, 0, 3});
    // Setting the position wakes the body at once, before any step runs.
    EXPECT_FALSE(box->IsIdle());
    sim->Advance(kStep);
    EXPECT_LT(box->GetPos().z, 3.0f);

    RunFor(*sim, 5.0f);
    ASSERT_TRUE(box->IsIdle());
    box->SetRotation(QuatRotationAxis({0, 0, 1}, 0.5f));
    EXPECT_FALSE(box->IsIdle());
}

TEST(PhysicsPose, WritingBackTheSamePoseLeavesASleepingBodyAsleep)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 0.5f});
    // A non-identity rotation, so the pose written back in the loop is a real quaternion and not
    // just the identity.
    box->SetRotation(QuatRotationAxis({0, 0, 1}, 0.3f));
    RunFor(*sim, 5.0f);
    ASSERT_TRUE(box->IsIdle());
    // What the game does with every simulated body once a frame: its pose read and handed back.
    for (int frame = 0; frame < 60; ++frame) {
        box->SetPos(box->GetPos());
        box->SetRotation(box->GetRotationQ());
        // 1/60 s gives 2 steps per frame, so 60 frames run 120 steps.
        RunFor(*sim, 1.0f / 60.0f);
    }
    EXPECT_TRUE(box->IsIdle());
}

// Fixed bodies (a level's tunnel, rocks and banks) sunk into the ground and into each other
// collide with neither: the pairs would report contacts every step if they were worked out, and
// the terrain is never even asked for their triangles. A box dropped on them still lands on them.
TEST(PhysicsBodies, FixedBodiesMeetNeitherTheTerrainNorEachOther)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    // Any pair of id 2 with the terrain, with id 0 or with itself that were worked out would reach
    // the counting callback.
    for (int id : {kPhysTerrainId, 0, 2})
        sim->SetCollisionResponse(2, id, PhysResponseImpulseCallback);
    int contacts = 0;
    sim->SetCollisionCallback([&](const PhysCollisionInfo&) { ++contacts; });
    for (float x : {0.0f, 1.0f}) {
        // Two 2 × 2 × 2 boxes centred at z = 0, one unit apart on x, so they overlap each other
        // and sink halfway into the ground.
        PhysAnimatedBody* rock = sim->CreateAnimatedBody();
        rock->AddGeometry()->SetBoxSize(2, 2, 2);
        rock->SetCollisionID(2);
        rock->UpdateBoundingInfo();
        rock->SetPos({x, 0, 0});
    }
    RunFor(*sim, 1.0f);
    EXPECT_EQ(contacts, 0);
    EXPECT_EQ(ground.queries, 0);

    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0.5f, 0, 3});
    RunFor(*sim, 2.0f);
    // The box rests on the rocks' top at z = 1 plus half its edge, 1.5.
    EXPECT_NEAR(box->GetPos().z, 1.5f, 0.05f);
    EXPECT_EQ(contacts, 0);
}

// A box asleep on a fixed slab falls once the slab is taken away.
TEST(PhysicsBodies, MovingAFixedBodyWakesWhatRestsOnIt)
{
    auto sim = MakeWorld();
    PhysAnimatedBody* slab = sim->CreateAnimatedBody();
    slab->AddGeometry()->SetBoxSize(10, 10, 1);
    slab->UpdateBoundingInfo();
    slab->SetPos({0, 0, 0});
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 1});
    // No terrain is installed; only the slab holds the box, and 5 s lets it go idle.
    RunFor(*sim, 5.0f);
    ASSERT_TRUE(box->IsIdle());
    slab->SetPos({0, 0, -100});
    RunFor(*sim, 0.5f);
    // Once the slab is gone the box falls freely: about 0.5 × 9.8 × 0.25 ≈ 1.2 in 0.5 s, taking
    // its centre from 1 to below 0.
    EXPECT_LT(box->GetPos().z, 0.0f);
}

TEST(PhysicsPose, InactiveBodiesAreOutOfTheWorld)
{
    auto sim = MakeWorld();
    FlatGround ground;
    ground.Install(*sim);
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 5});
    box->Active(false);
    RunFor(*sim, 0.5f);
    // Exact equality: an inactive body is not moved at all, not even by gravity.
    EXPECT_EQ(box->GetPos().z, 5.0f);
    EXPECT_FALSE(box->IsActive());
    box->Active(true);
    RunFor(*sim, 0.5f);
    EXPECT_LT(box->GetPos().z, 5.0f);
}

TEST(PhysicsBodies, ImpulseAtAPointAddsMomentumAndSpin)
{
    auto sim = MakeWorld({0, 0, 0});
    PhysRigidBody* body = AddBox(*sim, {1, 1, 1}, {1, 2, 3}, 2.0f);
    body->SetInertiaTensor({4, 4, 4});
    // Offset r = (1, 0, 0) from the centre (1, 2, 3). Velocity gains J / m = 2 / 2 = 1 on y,
    // angular momentum r × J = (0, 0, 2), and angular velocity 2 / 4 = 0.5.
    body->ApplyImpulse({0, 2, 0}, {2, 2, 3});  // one unit along +x from the centre
    EXPECT_NEAR(body->GetVelocity().y, 1.0f, 1e-6f);
    EXPECT_NEAR(body->GetAngularMomentum().z, 2.0f, 1e-5f);
    EXPECT_NEAR(body->GetAngularVelocity().z, 0.5f, 1e-5f);
    // The point is an offset from the centre: ω × (0, -1, 0) = (0.5, 0, 0), with no linear x
    // velocity added.
    EXPECT_NEAR(body->GetVelocityAtPoint({0, -1, 0}).x, 0.5f, 1e-5f);
    body->SetAngularMomentum({0, 0, 8});
    // Angular velocity follows from momentum over inertia: 8 / 4 = 2.
    EXPECT_NEAR(body->GetAngularVelocity().z, 2.0f, 1e-5f);
}

TEST(PhysicsBodies, AnimatedBodiesStayPutAndBlock)
{
    auto sim = MakeWorld();
    PhysAnimatedBody* wall = sim->CreateAnimatedBody();
    wall->AddGeometry()->SetBoxSize(10, 10, 1);
    wall->UpdateBoundingInfo();
    wall->SetPos({0, 0, 0});
    PhysRigidBody* box = AddBox(*sim, {1, 1, 1}, {0, 0, 2});
    RunFor(*sim, 2.0f);
    // Exact equality: the animated body is not pushed by the box resting on it.
    EXPECT_EQ(wall->GetPos().z, 0.0f);
    // Wall top at 0.5 plus half the box, 0.5, gives 1.0.
    EXPECT_NEAR(box->GetPos().z, 1.0f, 0.03f);
    wall->SetPos({0, 0, -100});
    RunFor(*sim, 0.5f);
    EXPECT_LT(box->GetPos().z, 0.0f);
}
