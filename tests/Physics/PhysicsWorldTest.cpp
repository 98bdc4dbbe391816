/*
 * Exercises the physics layer through gtest: the 2D geometry helpers used to bin road triangles,
 * the collision grid built from a road mesh, terrain queries, body creation from physics data,
 * sub-stepped updates that hand poses back to game objects, parked removals, contact handling and
 * car creation. World tests share a fixture that plugs recording services into a CPPhysics, forces
 * the weight divisor to 1 and zeroes the frame time, then restores both. Body tests call Init,
 * then SetBox, add geometry, Activate and EnableObject before stepping Update with g_DeltaTime
 * set; where a ground is needed, the grid is built before Init.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "PhysicsFakes.h"

using namespace PhysicsTest;

namespace {

// A game object with physics data; the object goes first, as its reference reaches the data.
struct Thing {
    // Declared before object, so the data is destroyed after it and outlives every reference the
    // object holds to it.
    std::unique_ptr<CPPhysicData> data;
    std::unique_ptr<CPGameObject> object;

    // Builds the object, then data pointing back at it, then links the data into the object before
    // placing it, so the position is set with the data already attached.
    explicit Thing(const Vec3& position = Vec3(), const std::string& name = "thing")
    {
        object = std::make_unique<CPGameObject>(name);
        data = std::make_unique<CPPhysicData>(object.get());
        object->SetPhysicData(data.get());
        object->SetPositionRecursive(position);
    }
    ~Thing()
    {
        // Drops any car link first; the car tests delete their car themselves, so the object must
        // not reach it while being released.
        object->SetCar(nullptr);
        object.reset();
    }
};

// Vertices at (x, y, 0) making one triangle each, for grids of known extent.
struct Mesh {
    std::vector<Vec3> positions;
    std::vector<uint16_t> indices;

    // Appends three fresh vertices per triangle, never sharing any, so triangle n uses indices 3n,
    // 3n+1 and 3n+2. The indices are 16-bit, which bounds a mesh at 65536 vertices.
    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c)
    {
        for (const Vec3& v : {a, b, c}) {
            indices.push_back(static_cast<uint16_t>(positions.size()));
            positions.push_back(v);
        }
    }
};

class PhysicsWorld : public ::testing::Test {
protected:
    // The weight divisor is forced to 1 so masses given to SetBox reach the bodies unchanged
    // unless a test sets another, and a zero frame time keeps any update from simulating until a
    // test asks for it.
    void SetUp() override
    {
        m_savedWeightDiv = Config::weight_div;
        Config::weight_div = 1;
        g_DeltaTime = 0.0f;
        physics.SetServices(&services);
    }
    // Restores the global divisor and frame time so one test's settings never leak into the next.
    void TearDown() override
    {
        Config::weight_div = m_savedWeightDiv;
        g_DeltaTime = 0.0f;
    }

    // A world of flat ground, and the thing (a crate of 10 kg, a unit across) simulated over it.
    void DropOnGround(Thing& thing)
    {
        // Two triangles covering a 100 by 100 square at z = 0 around the origin; the grid is built
        // before Init.
        Mesh ground;
        ground.Triangle(Vec3(-50, -50, 0), Vec3(50, -50, 0), Vec3(50, 50, 0));
        ground.Triangle(Vec3(-50, -50, 0), Vec3(50, 50, 0), Vec3(-50, 50, 0));
        physics.BuildCollisionGrid(ground.positions, ground.indices, MatIdentity());
        physics.Init();
        const Vec3 zero;
        const Quat identity = QuatIdentity();
        // A unit box of 10 kg with material index 4, the value the prop tests use for ordinary
        // bodies.
        thing.data->SetBox(1, 1, 1, 10);
        thing.data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 10);
        thing.data->Activate(4);
        physics.EnableObject(thing.object.get());
    }

    // A cell stores its count in element 0 and the triangle indices after it, so this copies
    // elements 1 to count; an empty cell gives an empty vector.
    std::vector<int32_t> CellList(int column, int row) const
    {
        const CPPhysics::Cell& cell = physics.GetCell(column, row);
        return std::vector<int32_t>(cell.begin() + 1, cell.begin() + 1 + cell[0]);
    }

    RecordingServices services;
    CPPhysics physics;
    int32_t m_savedWeightDiv = 0;
};

// Shared fixtures for the 2D tests: segment A to B runs 4 units along +x, and A, B, C form a right
// triangle counter-clockwise seen from +z.
const Vec3 A(0, 0, 0), B(4, 0, 0), C(0, 4, 0);

TEST(PhysicsGeometry2D, ClassifyPointToSegment)
{
    struct Case {
        Vec3 p;
        int expected;
    } cases[] = {
        {Vec3(2, 1, 0), kPointLeft},        {Vec3(2, -1, 0), kPointRight},    {Vec3(6, 0, 0), kPointBeyond},
        {Vec3(-1, 0, 0), kPointBehind},     {Vec3(2, 0, 0), kPointBetween},   {Vec3(0, 0, 0), kPointAtOrigin},
        {Vec3(4, 0, 0), kPointAtDestination}, {Vec3(0, 0, 5), kPointBetween}, {Vec3(4, 0, 1), kPointBetween},
    };
    // Left/right/beyond/behind are decided on x and y only, while the origin and destination cases
    // need all three coordinates equal: (0,0,5) and (4,0,1) sit on A and B in the plane yet are
    // classed between.
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyPointToSegment(c.p, A, B), c.expected) << c.p.x << "," << c.p.y << "," << c.p.z;
}

TEST(PhysicsGeometry2D, PointInTriangleInBothWindings)
{
    struct Case {
        Vec3 p;
        bool inside;
    } cases[] = {
        {Vec3(1, 1, 0), true}, {Vec3(0, 0, 0), true}, {Vec3(2, 0, 0), true}, {Vec3(2, 2, 0), true},
        {Vec3(3, 3, 0), false}, {Vec3(-1, 1, 0), false}, {Vec3(5, 0, 0), false}, {Vec3(1, 1, 9), true},
    };
    // Vertices and edge points count as inside, z is ignored ((1,1,9) is inside), and both
    // windings give the same answer.
    for (const Case& c : cases) {
        EXPECT_EQ(PointInTriangle2D(c.p, A, B, C), c.inside) << "ccw " << c.p.x << "," << c.p.y;
        EXPECT_EQ(PointInTriangle2D(c.p, A, C, B), c.inside) << "cw " << c.p.x << "," << c.p.y;
    }
}

TEST(PhysicsGeometry2D, SegmentsIntersect)
{
    struct Case {
        Vec3 p1, p2, q1, q2;
        bool hit;
    } cases[] = {
        {Vec3(0, 0, 0), Vec3(4, 4, 0), Vec3(0, 4, 0), Vec3(4, 0, 0), true},    // crossing
        {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(4, 0, 0), Vec3(4, 3, 0), true},    // end points touch
        {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(2, 0, 0), Vec3(2, 3, 0), true},    // T junction
        {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 1, 0), Vec3(4, 1, 0), false},   // parallel
        {Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(2, 0, 0), Vec3(6, 0, 0), false},   // collinear overlap
        {Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(3, 0, 0), Vec3(4, -5, 0), false},  // boxes apart
        {Vec3(0, 0, 0), Vec3(4, 4, 0), Vec3(3, 0, 0), Vec3(4, 1, 0), false},   // boxes overlap, lines miss
    };
    // Each case is also tried with both segments swapped and reversed, so the answer must not
    // depend on argument order or direction. Touching end points and T junctions count as hits;
    // collinear overlap does not.
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentsIntersect2D(c.p1, c.p2, c.q1, c.q2), c.hit);
        EXPECT_EQ(SegmentsIntersect2D(c.q2, c.q1, c.p2, c.p1), c.hit);
    }
}

TEST(PhysicsGeometry2D, TriangleOverlapsCell)
{
    // The cell corners are given as (0,0), (7,0), (0,7), (7,7), one 7-unit grid cell, so c1 to c2
    // is a diagonal, not an edge.
    const Vec3 c0(0, 0, 0), c1(7, 0, 0), c2(0, 7, 0), c3(7, 7, 0);
    struct Case {
        Vec3 t0, t1, t2;
        bool overlaps;
    } cases[] = {
        {Vec3(1, 1, 0), Vec3(2, 1, 0), Vec3(1, 2, 0), true},           // vertex inside
        {Vec3(-10, -10, 0), Vec3(30, -10, 0), Vec3(-10, 30, 0), true},  // covers the cell
        {Vec3(-10, -10, 0), Vec3(-10, 30, 0), Vec3(30, -10, 0), true},  // covers it, other winding
        {Vec3(-1, 3, 0), Vec3(8, 3, 0), Vec3(8, 4, 0), true},          // edges cross only
        {Vec3(8, 8, 0), Vec3(9, 8, 0), Vec3(8, 9, 0), false},
        {Vec3(-5, 5, 0), Vec3(5, -5, 0), Vec3(-5, -5, 0), true},       // corner c0 inside
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleOverlapsCell(c0, c1, c2, c3, c.t0, c.t1, c.t2), c.overlaps);
}

TEST_F(PhysicsWorld, GridAlwaysContainsTheWorldOriginAndPlacesTrianglesInOverlappedCells)
{
    Mesh mesh;
    mesh.Triangle(Vec3(101, 1, 0), Vec3(102, 1, 0), Vec3(101, 2, 0));      // 0: inside cell (14, 0)
    mesh.Triangle(Vec3(132, 1, 0), Vec3(141, 1, 0), Vec3(132, 6, 0));      // 1: crosses into the last column
    mesh.Triangle(Vec3(120, 13, 0), Vec3(125, 13, 0), Vec3(120, 13.9f, 0)); // 2: on the last row
    // The mesh is placed with a translation up by 5; the grid takes its triangles from the
    // transformed vertices.
    physics.BuildCollisionGrid(mesh.positions, mesh.indices, MatTranslation(0, 0, 5));

    // The mesh begins at x = 101, yet the grid's box is widened to take in the world origin, so
    // the origin stays at 0.
    EXPECT_EQ(physics.GetGridOrigin().x, 0.0f);
    EXPECT_EQ(physics.GetGridOrigin().z, 0.0f);  // the mesh is at z = 5, the box keeps 0
    // With 7-unit cells from x = 0, the farthest vertex at x = 141 gives 141 / 7 = 20.14, rounded
    // up to 21 columns; y reaches 13.9, giving 2 rows.
    EXPECT_EQ(physics.GetColumnCount(), 21);    // ceil(141 / 7)
    EXPECT_EQ(physics.GetRowCount(), 2);
    // Triangle 1 keeps the mesh's own indices: its vertices are 3, 4 and 5.
    EXPECT_EQ(physics.GetTriangles()[1].indices[2], 5);

    // Triangle 0 spans x 101 to 102, inside column 14 (x 98 to 105), row 0 only.
    EXPECT_EQ(CellList(14, 0), std::vector<int32_t>{0});
    EXPECT_TRUE(CellList(13, 0).empty());
    EXPECT_TRUE(CellList(14, 1).empty());
    // Triangle 1 spans x 132 to 141, touching columns 18 (126 to 133), 19 (133 to 140) and 20 (140
    // to 147), and nothing in column 17 or row 1.
    EXPECT_EQ(CellList(18, 0), std::vector<int32_t>{1});
    EXPECT_EQ(CellList(19, 0), std::vector<int32_t>{1});
    EXPECT_EQ(CellList(20, 0), std::vector<int32_t>{1});
    EXPECT_TRUE(CellList(17, 0).empty());
    EXPECT_TRUE(CellList(19, 1).empty());
    // Triangle 2 spans x 120 to 125 and y 13 to 13.9: column 17 (119 to 126), row 1 (7 to 14).
    EXPECT_EQ(CellList(17, 1), std::vector<int32_t>{2});

    struct Case {
        Vec3 point;
        float column, row;
    } cells[] = {{Vec3(-50, -50, 0), 0, 0}, {Vec3(6.99f, 7.01f, 0), 0, 1}, {Vec3(500, 500, 0), 20, 1},
                 {Vec3(NAN, INFINITY, 0), 0, 1}};
    // The test expects points outside the grid clamped to its range: (-50,-50) to cell (0,0),
    // (500,500) to the last cell (20,1), and (NaN, infinity) to (0,1). Just past 7 in y is row 1,
    // just below 7 in x is column 0.
    for (const Case& c : cells) {
        const Vec2 cell = physics.GetCellCoords(c.point);
        EXPECT_EQ(cell.x, c.column);
        EXPECT_EQ(cell.y, c.row);
    }
}

TEST_F(PhysicsWorld, FullCellsRefuseMoreTriangles)
{
    Mesh mesh;
    // 1006 triangles all land in cell (0,0): the cell stops at its capacity, but the triangle list
    // still holds every one.
    for (int i = 0; i < 1005; ++i)
        mesh.Triangle(Vec3(1, 1, 0), Vec3(2, 1, 0), Vec3(1, 2, 0));
    mesh.Triangle(Vec3(0, 0, 0), Vec3(6, 0, 0), Vec3(0, 6, 0));
    physics.BuildCollisionGrid(mesh.positions, mesh.indices, MatIdentity());
    EXPECT_EQ(physics.GetCell(0, 0)[0], CPPhysics::kCellCapacity);
    EXPECT_EQ(physics.GetTriangleCount(), 1006);
}

TEST_F(PhysicsWorld, TerrainQueryStopsBeforeACellThatWouldPassTheCandidateLimit)
{
    Mesh mesh;
    // Each corner sits in a different 7-unit cell: (1,1) in (0,0), (8,8) in (1,1), (1,8) in (0,1),
    // (8,1) in (1,0); each gets 300 triangles, in that order of index.
    const Vec3 corners[4] = {Vec3(1, 1, 0), Vec3(8, 8, 0), Vec3(1, 8, 0), Vec3(8, 1, 0)};
    for (const Vec3& corner : corners) {
        for (int i = 0; i < 300; ++i)
            mesh.Triangle(corner, corner + Vec3(1, 0, 0), corner + Vec3(0, 1, 0));
    }
    physics.BuildCollisionGrid(mesh.positions, mesh.indices, MatIdentity());
    // The farthest vertex reaches x = 9, so two columns.
    ASSERT_EQ(physics.GetColumnCount(), 2);

    Thing car;
    PhysTerrainQuery out;
    FakeRigidBody body;
    body.SetOwner(car.object.get());
    // The query box spans all four cells, and the car's physics data receives the same candidate
    // list as the output.
    physics.TerrainTriangleQueryCallback(Vec3(1, 1, 0), Vec3(13, 13, 2), out, &body);
    // Cells (0,0), (1,1), (0,1) in sample order, then (1,0) would make 1200.
    EXPECT_EQ(out.candidateCount, 900);
    EXPECT_EQ(car.data->GetCandidateCount(), 900);
    EXPECT_EQ(out.candidates, car.data->GetCandidates());
    // Candidates come in cell order: indices 0 to 299 from cell (0,0), then 300 to 599 from (1,1),
    // then 600 to 899 from (0,1).
    EXPECT_EQ(out.candidates[0], 0);
    EXPECT_EQ(out.candidates[300], 300);
    EXPECT_EQ(out.candidates[600], 600);
    // The triangle and vertex totals describe the whole grid (1200 triangles, 3 vertices each),
    // not just the candidates.
    EXPECT_EQ(out.triangleCount, 1200);
    EXPECT_EQ(out.vertexCount, 3600);

    // A box within one cell takes that cell once.
    physics.TerrainTriangleQueryCallback(Vec3(1, 1, 0), Vec3(2, 2, 2), out, nullptr);
    EXPECT_EQ(out.candidateCount, 300);
}

TEST_F(PhysicsWorld, TerrainQueryRecordsThePlayersGroundHeight)
{
    Mesh mesh;
    mesh.Triangle(Vec3(1, 1, 3), Vec3(2, 1, 3), Vec3(1, 2, 3));
    physics.BuildCollisionGrid(mesh.positions, mesh.indices, MatIdentity());
    Thing player, other;
    services.player = player.object.get();
    FakeRigidBody playerBody, otherBody;
    playerBody.SetOwner(player.object.get());
    otherBody.SetOwner(other.object.get());
    PhysTerrainQuery out;
    PlayerGroundHeight = -7.0f;
    // The other body's owner is not the services' player, so the recorded height is left at its
    // sentinel.
    physics.TerrainTriangleQueryCallback(Vec3(0, 0, 0), Vec3(1, 1, 1), out, &otherBody);
    EXPECT_EQ(PlayerGroundHeight, -7.0f);
    // For the player's body the height of the triangle under the box, z = 3, is recorded.
    physics.TerrainTriangleQueryCallback(Vec3(0, 0, 0), Vec3(1, 1, 1), out, &playerBody);
    EXPECT_EQ(PlayerGroundHeight, 3.0f);
}

TEST_F(PhysicsWorld, InitSetsMaterialsAndTheSymmetricResponseTable)
{
    physics.Init();
    PhysSimulator* sim = physics.GetSimulator();
    ASSERT_NE(sim, nullptr);
    // Expected friction and restitution for material indices 0 to 5, in that order.
    const float materials[6][2] = {{1, 1}, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0.5f, 0.5f}, {1, 0.5f}};
    for (int i = 0; i < 6; ++i) {
        float friction = -1, restitution = -1;
        ASSERT_TRUE(sim->GetMaterial(i, friction, restitution));
        EXPECT_EQ(friction, materials[i][0]);
        EXPECT_EQ(restitution, materials[i][1]);
    }
    // Each row is (material, material, response), with -1 as one side; every pair is checked both
    // ways round, so the table must be symmetric.
    const int responses[][3] = {{0, -1, 3}, {0, 0, 3}, {0, 1, 3}, {1, -1, 1}, {1, 2, 0},
                                {0, 2, 1},  {0, 3, 0}, {2, -1, 1}, {3, 3, 1}, {1, 1, 1}};
    for (const auto& r : responses) {
        EXPECT_EQ(sim->GetCollisionResponse(r[0], r[1]), r[2]) << r[0] << " " << r[1];
        EXPECT_EQ(sim->GetCollisionResponse(r[1], r[0]), r[2]) << r[1] << " " << r[0];
    }
    EXPECT_EQ(sim->Gravity(), Vec3(0, 0, -9.8f));
}

TEST_F(PhysicsWorld, BodiesAreBuiltFromTheirData)
{
    // With a divisor of 10 every mass passed in is divided by 10: the box's 100 becomes 10, the
    // geometry's 50 becomes 5.
    Config::weight_div = 10;
    physics.Init();
    Thing prop(Vec3(1, 2, 3));
    const Quat turn = QuatRotationAxis(Vec3(0, 0, 1), 0.5f);
    const Vec3 offset(0, 0, 1);
    prop.data->SetBox(1, 2, 3, 100);
    prop.data->AddBoxGeometry(&offset, &turn, 1, 2, 3, 50);
    prop.data->AddCylinderGeometry(&offset, &turn, 2, 3, 50);
    EXPECT_EQ(prop.data->GetMass(), 10.0f);
    EXPECT_EQ(prop.data->GetGeometries()[0].mass, 5.0f);
    const SPPhysicGeometry& cylinder = prop.data->GetGeometries()[1];
    // The test expects the cylinder record to hold 5, 3, 5 in its three sizes and its diameter of
    // 2.
    EXPECT_EQ(Vec3(cylinder.size1, cylinder.size2, cylinder.size3), Vec3(5, 3, 5));
    EXPECT_EQ(cylinder.diameter, 2.0f);

    prop.data->Activate(4);
    PhysRigidBody* body = prop.data->GetRigidBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetOwner(), prop.object.get());
    EXPECT_EQ(body->GetMass(), 10.0f);
    EXPECT_EQ(body->GetPos(), Vec3(1, 2, 3));
    EXPECT_TRUE(prop.data->IsSimulated());
    ASSERT_EQ(body->GetGeometryCount(), 2);
    PhysGeometry* box = body->GetGeometry(0);
    // The box was given sizes 1, 2, 3 and is built as (1, 3, 2): the second and third sizes trade
    // places.
    EXPECT_EQ(box->GetBoxSize(), Vec3(1, 3, 2));
    EXPECT_EQ(box->GetMaterialIndex(), 4);
    const Mat4 local = box->GetTransform();
    // The geometry's rotation is the conjugate of the quaternion given, and its translation lies
    // in row 3, matching the offset.
    const Mat4 expected = MatRotationQuat(QuatConjugate(turn));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(local(r, c), expected(r, c), 1e-6f);
    EXPECT_EQ(Vec3(local(3, 0), local(3, 1), local(3, 2)), offset);
    EXPECT_EQ(body->GetGeometry(1)->GetShape(), PhysGeometryShape::Cylinder);

    // Activating again keeps the body.
    prop.data->Activate(4);
    EXPECT_EQ(prop.data->GetRigidBody(), body);
}

TEST_F(PhysicsWorld, NegativeMassMakesAnAnimatedBody)
{
    physics.Init();
    Thing gate(Vec3(5, 0, 0));
    // A negative mass makes an animated body instead of a rigid one; the test expects collision id
    // 2 and material index 3 in place of the 4 requested.
    gate.data->SetBox(1, 1, 1, -1);
    const Vec3 zero;
    const Quat identity = QuatIdentity();
    gate.data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
    gate.data->Activate(4);
    PhysAnimatedBody* body = gate.data->GetAnimatedBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(gate.data->GetRigidBody(), nullptr);
    EXPECT_EQ(body->GetCollisionID(), 2);
    EXPECT_EQ(body->GetGeometry(0)->GetMaterialIndex(), 3);
    EXPECT_EQ(body->GetPos(), Vec3(5, 0, 0));
    // Setting the data's position moves the animated body straight away.
    gate.data->SetPosition(Vec3(6, 0, 0));
    EXPECT_EQ(body->GetPos(), Vec3(6, 0, 0));
}

TEST_F(PhysicsWorld, SetupBodyGivesTheBoxInertiaAndDamping)
{
    Config::weight_div = 10;
    struct Case {
        float mass;
        Vec3 inertia;
    } cases[] = {{100, Vec3(60, 60, 60)}, {0, Vec3(1, 1, 1)}};
    for (const Case& c : cases) {
        Thing prop(Vec3(1, 0, 0));
        FakeRigidBody body;
        prop.data->SetBox(1, 2, 3, c.mass);
        // The fake body stands in as the data's rigid body, and is detached before the fake goes
        // out of scope.
        prop.data->SetRigidBody(&body);
        prop.data->SetupBody();
        EXPECT_NEAR(body.inertia.x, c.inertia.x, 1e-4f);
        EXPECT_EQ(body.inertia.y, body.inertia.x);
        EXPECT_EQ(body.mass, c.mass / 10);
        EXPECT_EQ(body.linearDamping, 0.001f);
        EXPECT_EQ(body.angularDamping, 0.0025f);
        EXPECT_EQ(body.GetPos(), Vec3(1, 0, 0));
        prop.data->SetRigidBody(nullptr);
    }
}

TEST_F(PhysicsWorld, WeightDivisorOfZeroDividesByOne)
{
    // A divisor of 0 is treated as 1, so the mass stays 80 rather than dividing by zero.
    Config::weight_div = 0;
    CPPhysicData data(nullptr);
    data.SetBox(1, 1, 1, 80);
    EXPECT_EQ(data.GetMass(), 80.0f);
}

TEST_F(PhysicsWorld, PoolsRunningOutLeaveTheDataWithoutABody)
{
    physics.Init();
    std::vector<std::unique_ptr<Thing>> things;
    const Vec3 zero;
    const Quat identity = QuatIdentity();
    // 501 bodies are requested; the first 500 are expected to get one and the last to get none.
    for (int i = 0; i < 501; ++i) {
        things.push_back(std::make_unique<Thing>(Vec3(float(i) * 3, 0, 100)));
        things.back()->data->SetBox(1, 1, 1, 1);
        things.back()->data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
        things.back()->data->Activate(4);
    }
    EXPECT_NE(things[499]->data->GetRigidBody(), nullptr);
    CPPhysicData& last = *things[500]->data;
    EXPECT_EQ(last.GetRigidBody(), nullptr);
    // Every later operation on the body-less data does nothing.
    const Vec3 point, impulse(1, 0, 0);
    last.ApplyImpulse(&point, &impulse);
    last.SetPosition(Vec3(1, 1, 1));
    last.Deactivate();
    physics.EnableObject(things[500]->object.get());
    g_DeltaTime = 0.01f;
    physics.Update();
    // The body-less object is expected never to move: it stays where it was placed, x = 500 * 3 =
    // 1500, z = 100.
    EXPECT_EQ(things[500]->object->GetPosition(), Vec3(1500, 0, 100));
}

TEST_F(PhysicsWorld, RemovedBodiesAreParkedApartAndFreedOnTheThirdSteppingUpdate)
{
    physics.Init();
    Thing a, b;
    const Vec3 zero;
    const Quat identity = QuatIdentity();
    for (Thing* t : {&a, &b}) {
        t->data->SetBox(1, 1, 1, 1);
        t->data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
        t->data->Activate(4);
    }
    PhysRigidBody* bodyA = a.data->GetRigidBody();
    PhysRigidBody* bodyB = b.data->GetRigidBody();
    // Each removal parks the body below the world and lowers the parking depth by 500: a goes to
    // -1000, b to -1500, and the next would go to -2000.
    a.data->Deactivate();
    b.data->Deactivate();
    EXPECT_EQ(a.data->GetRigidBody(), nullptr);
    EXPECT_EQ(bodyA->GetPos().z, -1000.0f);
    EXPECT_EQ(bodyB->GetPos().z, -1500.0f);
    EXPECT_FALSE(bodyA->IsActive());
    EXPECT_EQ(physics.GetParkingDepth(), -2000.0f);

    g_DeltaTime = 0.0f;
    // A zero frame time simulates nothing and does not count removals down; only the third update
    // with time passing frees them.
    physics.Update();
    EXPECT_EQ(physics.GetPendingRemovalCount(), 2u);  // a still frame counts nothing down
    g_DeltaTime = 0.01f;
    physics.Update();
    physics.Update();
    EXPECT_EQ(physics.GetPendingRemovalCount(), 2u);
    physics.Update();
    EXPECT_EQ(physics.GetPendingRemovalCount(), 0u);

    // Data without a body still moves the depth, which wraps below -100000.
    for (int i = 0; i < 196; ++i)
        physics.RemoveObject(a.data.get());
    EXPECT_EQ(physics.GetParkingDepth(), -100000.0f);
    physics.RemoveObject(a.data.get());
    EXPECT_EQ(physics.GetParkingDepth(), -1000.0f);
}

// The length of each step the simulator takes.
struct StepCounter : IPControllerCallback {
    std::vector<float> steps;
    // Records each sub-step length the simulator hands to the controller.
    void OnControllerStep(PhysController*, float step) override { steps.push_back(step); }
};

// Each update simulates twice its frame time whole, in the fewest equal sub-steps of at most
// 1/150 s, so a body stands at the end of every step where the world's time says: five of 1/150 s
// for a step at normal speed from the first on, three of 1/180 s at half speed (the rest carried
// to the next update, it was two of 1/150 s, then three), none while time stands still.
TEST_F(PhysicsWorld, UpdateSimulatesTwiceTheFrameTimeInWholeSubSteps)
{
    // Worked numbers with kStep = 1/150 s: at 1/60 s the update covers 2/60 = 5/150, so five
    // steps; at 0.5/60 it covers 1/60, and 2.5 rounds up to three steps of 1/180; at 0.25/60 it
    // covers 1/120, so two steps of 1/240; 0.005 s covers 0.01, two steps of 0.005; 0.0025 covers
    // one step of 0.005; 2/60 covers ten steps.
    physics.Init();
    StepCounter counter;
    // A controller on a bare body receives every sub-step, which lets the counter see them.
    physics.GetSimulator()->CreateRigidBody()->AddController(&counter, 0);
    struct Case {
        float delta;
        size_t steps;
        float length;
    } cases[] = {
        {1.0f / 60.0f, 5, CPPhysics::kStep},  {0.5f / 60.0f, 3, 1.0f / 180.0f}, {0.25f / 60.0f, 2, 1.0f / 240.0f},
        {0.005f, 2, 0.005f},                  {0.0025f, 1, 0.005f},             {0.0f, 0, 0.0f},
        {2.0f / 60.0f, 10, CPPhysics::kStep},
    };
    for (const Case& c : cases) {
        // The same frame time twice: nothing is carried from one update to the next.
        for (int update = 0; update < 2; ++update) {
            SCOPED_TRACE(::testing::Message() << "a frame of " << c.delta << " s, update " << update);
            counter.steps.clear();
            g_DeltaTime = c.delta;
            physics.Update();
            ASSERT_EQ(counter.steps.size(), c.steps);
            for (const float step : counter.steps)
                EXPECT_FLOAT_EQ(step, c.length);
        }
    }
    g_DeltaTime = 1.0f / 60.0f;
    counter.steps.clear();
    physics.Update();
    EXPECT_EQ(counter.steps, std::vector<float>(5, CPPhysics::kStep)) << "at normal speed, exactly the rule's";
}

// A body at a steady speed stands at the end of every step where the world's time says, at any
// time scale, so the pictures (drawn between the world's last two steps) show it advancing evenly;
// whole sub-steps with the rest carried moved it by turns short and long (at half speed two sub-
// steps, then three). It and what rides on it are drawn where the step leaves them.
TEST_F(PhysicsWorld, ABodyAdvancesEvenlyFromStepToStepAtAnyTimeScale)
{
    // The frame counter is global, so it is saved and restored around the updates that advance it.
    const int32_t savedFrame = g_FrameCount;
    physics.Init();
    const Vec3 zero;
    const Quat identity = QuatIdentity();
    for (const float scale : {1.0f, 0.75f, 0.5f, 0.25f}) {
        SCOPED_TRACE(scale);
        CPGameObject lamp("lamp");
        Thing box(Vec3(0, 0, 100));
        box.object->AddChild(&lamp);
        lamp.SetPositionRecursive(Vec3(0, 1, 0));
        box.data->SetBox(1, 1, 1, 1);
        box.data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
        box.data->Activate(4);
        physics.EnableObject(box.object.get());
        PhysRigidBody& body = *box.data->GetRigidBody();
        body.SetVelocity(Vec3(10, 0, 0));
        g_DeltaTime = scale / 60.0f;
        // The body moves at 10 units/s and each update covers twice the frame time, so every
        // update should move it 20 * delta, to within 1%.
        const float mean = 10.0f * 2.0f * g_DeltaTime;
        float last = 0.0f;
        for (int update = 0; update < 24; ++update) {
            ++g_FrameCount;
            physics.Update();
            const Mat4& world = box.object->GetWorldMatrix();
            if (update > 0) {
                EXPECT_NEAR(world.m[3][0] - last, mean, 0.01f * mean);
            }
            last = world.m[3][0];
            // After each update the object's position equals its body's, and the picture at the
            // end of the step draws both it and its child exactly at their world matrices.
            EXPECT_EQ(box.object->GetPosition(), body.GetPos());
            const SPPicture stepEnd{g_FrameCount, 1.0f};
            EXPECT_EQ(box.object->GetDrawnMatrix(stepEnd), world);
            EXPECT_EQ(lamp.GetDrawnMatrix(stepEnd), lamp.GetWorldMatrix());
        }
        physics.DisableObject(box.object.get());
        box.data->Deactivate();
    }
    g_FrameCount = savedFrame;
}

// Nothing the physics moves is drawn apart from where it stands: a body that fell asleep is drawn
// where it lies, and one a script puts elsewhere while the world's time stands still (an update
// that simulates nothing) is drawn where it was put, and lies on there.
TEST_F(PhysicsWorld, ASleepingBodyAndOnePutElsewhereWhileTimeStandsAreDrawnWhereTheyStand)
{
    const int32_t savedFrame = g_FrameCount;
    Thing crate(Vec3(0, 0, 0.6f), "crate");
    // The crate starts at 0.6 while it rests at 0.5 (half its height), so it drops a little before
    // settling.
    DropOnGround(crate);
    const auto step = [&](float delta) {
        ++g_FrameCount;
        g_DeltaTime = delta;
        physics.Update();
    };
    for (int frame = 0; frame < 4 * 60; ++frame)
        step(1.0f / 60.0f);
    // Four seconds of frames, each simulating twice its time, are expected to leave the crate
    // idle.
    ASSERT_TRUE(crate.data->GetRigidBody()->IsIdle());
    step(1.0f / 60.0f);
    EXPECT_FALSE(crate.object->IsDrawnBetweenSteps(SPPicture{g_FrameCount, 0.5f})) << "asleep, it stands";
    EXPECT_EQ(crate.object->GetDrawnMatrix(SPPicture{g_FrameCount, 1.0f}), crate.object->GetWorldMatrix());

    const Vec3 put = crate.object->GetPosition() + Vec3(5, 0, 0);
    ++g_FrameCount;
    // The object is moved by hand and its matrices rebuilt before a zero-time update, which
    // simulates nothing but must still carry the new place to the body.
    crate.object->SetPositionRecursive(put);
    crate.object->UpdateMatrices();
    g_DeltaTime = 0.0f;
    physics.Update();
    const Mat4& drawn = crate.object->GetDrawnMatrix(SPPicture{g_FrameCount, 1.0f});
    EXPECT_EQ(Vec3(drawn.m[3][0], drawn.m[3][1], drawn.m[3][2]), put) << "drawn where it was put";
    EXPECT_EQ(crate.data->GetRigidBody()->GetPos(), put) << "and the body is there";
    // Half a second of later frames must leave it where it was put rather than pulling it back.
    for (int frame = 0; frame < 30; ++frame)
        step(1.0f / 60.0f);
    EXPECT_NEAR(crate.object->GetPosition().x, put.x, 0.01f) << "it lies on where it was put";
    g_FrameCount = savedFrame;
}

// A crate left resting falls asleep although the world copies its pose to its object and the
// object hands it back every frame.
TEST_F(PhysicsWorld, ARestingPropFallsAsleep)
{
    Thing crate(Vec3(0, 0, 0.6f), "crate");
    DropOnGround(crate);
    g_DeltaTime = 1.0f / 60.0f;
    for (int frame = 0; frame < 4 * 60; ++frame)
        physics.Update();
    ASSERT_NE(crate.data->GetRigidBody(), nullptr);
    EXPECT_TRUE(crate.data->GetRigidBody()->IsIdle());
    // A unit box resting on z = 0 has its centre at 0.5.
    EXPECT_NEAR(crate.object->GetPosition().z, 0.5f, 0.05f);
}

// The grid is kept for the same road only: a moved vertex or another placement builds it anew.
TEST_F(PhysicsWorld, TheGridFollowsAChangedRoad)
{
    Mesh road;
    road.Triangle(Vec3(0, 0, 0), Vec3(4, 0, 0), Vec3(0, 4, 0));
    // A 4-unit triangle fits in one 7-unit column.
    physics.BuildCollisionGrid(road.positions, road.indices, MatIdentity());
    EXPECT_EQ(physics.GetColumnCount(), 1);
    Mesh longer = road;
    longer.positions[1] = Vec3(30, 0, 0);
    // Moving one vertex to x = 30 gives 30 / 7 = 4.3, rounded up to 5 columns.
    physics.BuildCollisionGrid(longer.positions, longer.indices, MatIdentity());
    EXPECT_EQ(physics.GetColumnCount(), 5);
    // Doubling x sends that vertex to 60: 60 / 7 = 8.6, rounded up to 9 columns; the stored
    // vertices are the transformed ones.
    physics.BuildCollisionGrid(longer.positions, longer.indices, MatScaling(2, 1, 1));
    EXPECT_EQ(physics.GetColumnCount(), 9);
    EXPECT_NEAR(physics.GetVertices()[1].x, 60.0f, 1e-4f);
    // Going back to the first mesh rebuilds the grid again with its single triangle in cell (0,0).
    physics.BuildCollisionGrid(road.positions, road.indices, MatIdentity());
    EXPECT_EQ(physics.GetColumnCount(), 1);
    EXPECT_EQ(CellList(0, 0), std::vector<int32_t>{0});
}

TEST_F(PhysicsWorld, SimulatedObjectsFollowTheirBodies)
{
    physics.Init();
    Thing box(Vec3(0, 0, 10));
    const Vec3 zero;
    const Quat identity = QuatIdentity();
    box.data->SetBox(1, 1, 1, 1);
    box.data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
    box.data->Activate(4);
    physics.EnableObject(box.object.get());
    EXPECT_TRUE(physics.IsSimulated(box.object.get()));
    g_DeltaTime = 0.1f;
    physics.Update();
    // With gravity pulling along -z, a tenth of a second of update is expected to lower the box
    // and copy the body's position to the object.
    EXPECT_LT(box.object->GetPosition().z, 10.0f);
    EXPECT_EQ(box.object->GetPosition(), box.data->GetRigidBody()->GetPos());

    // Disabling clears the object's simulated state and the data's, and the body becomes inactive,
    // though it still exists.
    physics.DisableObject(box.object.get());
    EXPECT_FALSE(physics.IsSimulated(box.object.get()));
    EXPECT_FALSE(box.data->IsSimulated());
    EXPECT_FALSE(box.data->GetRigidBody()->IsActive());
}

TEST_F(PhysicsWorld, ClearDestroysTheSimulatorAndForgetsEveryBody)
{
    physics.Init();
    Thing box;
    box.data->SetBox(1, 1, 1, 1);
    box.data->Activate(4);
    physics.EnableObject(box.object.get());
    physics.KeepRenderObject(box.object.get());
    // Stop destroys the simulator, drops every body, the simulated set and the kept render
    // objects, and requests a kill.
    physics.Stop();
    EXPECT_EQ(physics.GetSimulator(), nullptr);
    EXPECT_EQ(box.data->GetRigidBody(), nullptr);
    EXPECT_FALSE(physics.IsSimulated(box.object.get()));
    EXPECT_EQ(physics.GetKeptRenderObjectCount(), 0u);
    EXPECT_TRUE(physics.IsKillRequested());
    // With no body left, deactivating queues nothing for removal.
    box.data->Deactivate();  // nothing to remove
    EXPECT_EQ(physics.GetPendingRemovalCount(), 0u);
}

TEST_F(PhysicsWorld, AVehicleRammingABarrelSetsItOffOnce)
{
    physics.Init();
    Thing vehicle(Vec3(), "vehicle"), barrel(Vec3(3, 4, 5), "barrel");
    vehicle.data->SetBox(1, 1, 1, 1);
    barrel.data->SetBox(1, 1, 1, 1);
    // Material 1 is the vehicle side and 2 the barrel side in these contact tests.
    vehicle.data->Activate(1);
    barrel.data->Activate(2);

    PhysCollisionInfo info;
    info.typeA = info.typeB = PhysBodyType::Rigid;
    info.bodyA = barrel.data->GetRigidBody();
    info.bodyB = vehicle.data->GetRigidBody();
    info.materialIdA = 2;
    info.materialIdB = 1;
    // A barrel (material 2) touching a vehicle (material 1) fires one shot at the barrel's
    // position, boosts the camera by 1 and marks the barrel exploded, but not the vehicle.
    physics.ContactCallback(info);
    EXPECT_EQ(services.shots, std::vector<std::string>{"rocket_exp4"});
    EXPECT_EQ(services.shotPositions[0], Vec3(3, 4, 5));
    EXPECT_EQ(services.cameraBoost, 1.0f);
    EXPECT_TRUE(barrel.object->IsExploded());
    EXPECT_FALSE(vehicle.object->IsExploded());

    std::swap(info.bodyA, info.bodyB);
    std::swap(info.materialIdA, info.materialIdB);
    // The same contact with the sides swapped fires nothing more: an exploded barrel goes off only
    // once.
    physics.ContactCallback(info);
    EXPECT_EQ(services.shots.size(), 1u);

    // A barrel touched by a non-vehicle, or an animated body, is left alone.
    Thing other(Vec3(), "barrel2");
    other.data->SetBox(1, 1, 1, 1);
    other.data->Activate(2);
    info.bodyB = other.data->GetRigidBody();
    // With material 4 instead of the vehicle's 1 on the other side, the second barrel is left
    // alone.
    info.materialIdA = 4;
    physics.ContactCallback(info);
    EXPECT_FALSE(other.object->IsExploded());
    EXPECT_EQ(services.shots.size(), 1u);
}

TEST_F(PhysicsWorld, TouchingTheGroundClearsTheCarsAirborneFlag)
{
    physics.Init();
    Thing vehicle;
    vehicle.data->SetBox(1, 1, 1, 1);
    vehicle.data->Activate(1);
    CPCar car(vehicle.object.get());
    vehicle.object->SetCar(&car);
    car.SetAirborne(true);

    PhysCollisionInfo info;
    info.typeA = PhysBodyType::Rigid;
    info.bodyA = vehicle.data->GetRigidBody();
    info.materialIdA = 1;
    info.materialIdB = 0;
    // A contact between the vehicle (material 1) and material 0 clears the car's airborne flag.
    physics.ContactCallback(info);
    EXPECT_FALSE(car.IsAirborne());
    vehicle.object->SetCar(nullptr);
}

TEST_F(PhysicsWorld, CreateCarPicksThePlayersOrTheTrafficSoundSet)
{
    physics.Init();
    struct Case {
        int index;
        bool traffic;
        const char* firstSound;
        bool player;
    } cases[] = {{1, false, "uaz_main.wav 2d", true}, {0, false, "uaz_main.wav 3d new", false},
                 {0, true, "traffic_main.wav 3d new", false}};
    for (const Case& c : cases) {
        services.created.clear();
        services.traffic = c.traffic;
        Thing vehicle;
        vehicle.data->SetBox(1, 1, 1, 1);
        vehicle.data->Activate(1);
        physics.CreateCar(vehicle.object.get(), c.index);
        auto* car = dynamic_cast<CPCar*>(vehicle.object->GetCar().Get());
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->IsPlayer(), c.player);
        EXPECT_EQ(car->IsTraffic(), c.traffic);
        ASSERT_FALSE(services.created.empty());
        EXPECT_EQ(services.created[0], c.firstSound);
        // The test expects a throttle of 0.5 to become a drive force of 50 and the steering to
        // pass through unchanged.
        physics.SetCarControls(vehicle.object.get(), 0.5f, -0.25f);
        EXPECT_EQ(car->GetDriveForce(), 50.0f);
        EXPECT_EQ(car->GetSteering(), -0.25f);
        // The car is unlinked before the test deletes it, so the object holds no pointer to freed
        // memory.
        vehicle.object->SetCar(nullptr);
        delete car;
    }
}

} // namespace

// A still body of two boxes, far apart, holds a box dropped on either of them: the solver must
// not turn a still body about its origin when its second box is hit.
TEST_F(PhysicsWorld, BoxDroppedOnEitherBoxOfATwoBoxStillBodyStopsOnIt)
{
    // Each bank is 2 units high with boxes centred at z = 1, tops at z = 2, so a unit box should
    // settle with its centre at 2.5, at x = 10 over the second box or x = 0 over the first.
    physics.Init();
    const Quat identity = QuatIdentity();
    const Vec3 zero, first(0, 0, 1), second(10, 0, 1);
    // A mass of 0 gives a still rigid body and -1 an animated one; both must hold the dropped box
    // without turning.
    for (float mass : {0.0f, -1.0f}) {  // a rigid body of no mass and an animated one
        Thing bank(Vec3(), "bank");
        bank.data->SetBox(2, 2, 2, mass);
        bank.data->AddBoxGeometry(&first, &identity, 2, 2, 2, mass);
        bank.data->AddBoxGeometry(&second, &identity, 2, 2, 2, mass);
        bank.data->Activate(2);
        for (float x : {10.0f, 0.0f}) {
            Thing box(Vec3(x, 0.3f, 5), "box");
            box.data->SetBox(1, 1, 1, 1);
            box.data->AddBoxGeometry(&zero, &identity, 1, 1, 1, 1);
            box.data->Activate(4);
            physics.EnableObject(box.object.get());
            g_DeltaTime = 0.02f;
            // 100 updates of 0.02 s simulate 4 s, time enough for the box to land and settle.
            for (int i = 0; i < 100; ++i)
                physics.Update();
            EXPECT_NEAR(box.object->GetPosition().z, 2.5f, 0.05f) << "mass " << mass << ", box at x " << x;
            EXPECT_NEAR(box.object->GetPosition().x, x, 0.05f) << "mass " << mass << ", box at x " << x;
            // Each dropped box is disabled and deactivated before the next, so only one falls at a
            // time.
            physics.DisableObject(box.object.get());
            box.data->Deactivate();
        }
        bank.data->Deactivate();
    }
}
