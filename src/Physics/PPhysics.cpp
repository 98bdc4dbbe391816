/*
 * Runs the game's physics world. It owns the simulator, advances it each frame in whole sub-steps,
 * copies the poses of moving bodies back to their game objects, and creates, parks and later frees
 * bodies for CPPhysicData. It also serves the simulator's callbacks: ground contacts and
 * vehicle–barrel hits go through ContactCallback, and terrain collision goes through a grid of
 * cells over the road mesh, built by BuildCollisionGrid and read by TerrainTriangleQueryCallback.
 * Removal is deferred: a body is first moved far below the level and deactivated, and it is freed
 * only after a countdown of updates. One instance is held in s_instance, set by the constructor
 * and cleared by the destructor.
 */
#include "Physics/PPhysics.h"

#include <algorithm>
#include <cmath>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Physics/PCar.h"
#include "Physics/PPhysicData.h"

// Written by the terrain query whenever the player's body asks for triangles; it holds the height
// of the first vertex of the first valid candidate triangle.
float PlayerGroundHeight = 0.0f;

CPPhysics* CPPhysics::s_instance = nullptr;

namespace {

// 1/7 rounded to a float, so cell coordinates match the grid builder's to the bit.
constexpr float kInverseCellSize = 1.0f / 7.0f;
// Parked bodies go to depths from -1000 downward in steps of 500. Once the depth passes -100000 it
// wraps back to -1000, so consecutive parked bodies sit apart.
constexpr float kParkingStart = -1000.0f;
constexpr float kParkingSpacing = 500.0f;
constexpr float kParkingFloor = -100000.0f;
// The number of updates a removed body stays parked before it is freed; ProcessPendingRemovals
// traces the count.
constexpr int kRemovalCountdown = 2;

constexpr int kMaterialVehicle = 1;
constexpr int kMaterialBarrel = 2;
constexpr int kMaterialAnimated = 3;
constexpr int kAnimatedCollisionId = 2;

// Returns null for a null object, or for one whose physic data is not a CPPhysicData.
CPPhysicData* DataOf(const CPGameObject* object)
{
    return object ? dynamic_cast<CPPhysicData*>(object->GetPhysicData().Get()) : nullptr;
}

// The position comes from the translation row (row 3) of the body's transform, and the rotation
// from the body's own quaternion.
SPBodyPose PoseOf(const PhysRigidBody& body)
{
    const Mat4 transform = body.GetTransform();
    return {Vec3(transform(3, 0), transform(3, 1), transform(3, 2)), body.GetRotationQ()};
}

CPGameObject* ObjectOf(const PhysBody* body)
{
    return body ? static_cast<CPGameObject*>(body->GetOwner()) : nullptr;
}

// Builds the geometry's local transform: the rotation comes from the conjugate of the stored
// quaternion, and the translation goes into row 3.
Mat4 GeometryTransform(const SPPhysicGeometry& record)
{
    Mat4 local = MatRotationQuat(QuatNormalize(QuatConjugate(record.rotation)));
    local(3, 0) = record.position.x;
    local(3, 1) = record.position.y;
    local(3, 2) = record.position.z;
    return local;
}

// Gives every geometry record of the data a kit geometry on the body, or none when the pool is out.
void BuildGeometries(PhysBody& body, std::vector<SPPhysicGeometry>& records, int material)
{
    // Box sizes reach the kit in the order size1, size3, size2, and a cylinder takes size2 as its
    // height. A record of an unknown kind keeps its kit geometry but gets no size, transform or
    // material.
    for (SPPhysicGeometry& record : records) {
        record.geometry = body.AddGeometry();
        if (!record.geometry)
            continue;
        if (record.kind == SPPhysicGeometry::kBox)
            record.geometry->SetBoxSize(record.size1, record.size3, record.size2);
        else if (record.kind == SPPhysicGeometry::kCylinder)
            record.geometry->SetCylinder(record.diameter, record.size2);
        else
            continue;
        record.geometry->SetTransform(GeometryTransform(record));
        record.geometry->SetMaterialIndex(material);
    }
}

} // namespace

// Makes this the instance held in s_instance, so a second CPPhysics would replace the first.
CPPhysics::CPPhysics() : m_simulated(100) { s_instance = this; }

CPPhysics::~CPPhysics()
{
    // Clear returns early when there is no simulator, so the loop below detaches every remaining
    // data from its bodies in either case.
    Clear();
    for (CPPhysicData* data : m_bodyOwners) {
        data->SetRigidBody(nullptr);
        data->SetAnimatedBody(nullptr);
    }
    m_bodyOwners.clear();
    m_cells.clear();
    if (s_instance == this)
        s_instance = nullptr;
}

void CPPhysics::Init()
{
    PhysSizeInfo sizes;
    // Each car casts nine rays per wheel; a pool of 100 would leave the third car of a level
    // without wheels. Sized for the geometry pool instead.
    sizes.sensors = 2000;
    // Gravity pulls along -z at 9.8, so z is up throughout the world.
    m_simulator = PhysSimulator::Create(sizes, Vec3(0.0f, 0.0f, -9.8f));
    SetupMaterialsAndResponses();
}

void CPPhysics::SetupMaterialsAndResponses()
{
    static constexpr float kMaterials[6][2] = {{1.0f, 1.0f}, {0.0f, 0.0f}, {0.5f, 0.5f},
                                               {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}};
    for (int i = 0; i < 6; ++i)
        m_simulator->SetMaterial(i, kMaterials[i][0], kMaterials[i][1]);
    // The callbacks capture this, so the simulator held in m_simulator must be reset while the
    // manager is still alive; Clear and the destructor both do so.
    m_simulator->SetCollisionCallback([this](const PhysCollisionInfo& info) { ContactCallback(info); });
    static constexpr int kResponses[7][3] = {{0, kPhysTerrainId, 3}, {0, 0, 3}, {0, 1, 3}, {1, kPhysTerrainId, 1},
                                             {1, 2, 0}, {0, 2, 1}, {0, 3, 0}};
    for (const auto& entry : kResponses)
        m_simulator->SetCollisionResponse(entry[0], entry[1], entry[2]);
    m_simulator->SetTerrainTriangleQueryCallback(
        [this](const Vec3& minBound, const Vec3& maxBound, PhysTerrainQuery& out, PhysBody* body) {
            TerrainTriangleQueryCallback(minBound, maxBound, out, body);
        });
}

void CPPhysics::Clear()
{
    if (!m_simulator)
        return;
    m_simulator.reset();
    // The bodies went with the simulator; their data must not reach them again.
    for (CPPhysicData* data : m_bodyOwners) {
        data->SetRigidBody(nullptr);
        data->SetAnimatedBody(nullptr);
    }
    m_bodyOwners.clear();
    m_simulated.clear();
    // Pending removals are dropped here rather than freed, because their bodies went with the
    // simulator.
    m_keptRenderObjects.clear();
    m_pendingRemovals.clear();
}

void CPPhysics::Stop()
{
    Clear();
    // Unlike Clear alone, Stop also raises m_kill and clears m_started.
    m_kill = true;
    m_started = false;
}

// --- Stepping --------------------------------------------------------------------------------

// This departs from the physics world's rule of fixed sub-steps of kStep with the rest of the time
// carried to the next update. A step of the world is simulated in whole sub-steps of equal length,
// no longer than kStep: at normal speed five of kStep, as the rule gives them; in slow motion a step
// of the world is no whole number of kStep (at half speed two and a half), and carried, the bodies
// moved two sub-steps in one step and three in the next, and the pictures, drawn between the last
// two steps, showed them by turns short and long. Whole, every body stands at the step's end where
// the world's time says, and the pictures draw it between its last two steps like everything else.
SPSubSteps SubStepsOf(float time)
{
    // A time a hair off a whole number of sub-steps (as the float sums of the frame time give it)
    // is that many whole ones.
    constexpr float kWhole = 1e-3f;
    // Zero, negative and NaN times all fail this test and simulate nothing.
    if (!(time > 0.0f))
        return {0, 0.0f};
    // Example: 2.5 kStep gives ceil(2.499) = 3 sub-steps, and 3.0004 kStep gives ceil(2.9994) = 3.
    // A time of 0.0005 kStep gives ceil(-0.0005) = 0, which the max raises to 1.
    const float count = std::max(std::ceil(time / CPPhysics::kStep - kWhole), 1.0f);
    // For 3.0004 kStep, the gap of 0.0004 kStep is within tolerance, so each sub-step is exactly
    // kStep. For 2.5 kStep it is not, so each of the three sub-steps lasts 2.5/3 kStep.
    const bool whole = std::fabs(count * CPPhysics::kStep - time) <= kWhole * CPPhysics::kStep;
    return {static_cast<int>(count), whole ? CPPhysics::kStep : time / count};
}

void CPPhysics::Update()
{
    // The frame time is simulated whole: the timer bounds what a slow frame publishes, so the
    // world and every clock that reads the frame time run together.
    const SPSubSteps steps = SubStepsOf(2.0f * g_DeltaTime);
    if (steps.count == 0)
        return;
    for (int i = 0; i < steps.count; ++i) {
        if (m_simulator)
            m_simulator->Advance(steps.length);
    }
    // Removals and pose copying run once per update, after all sub-steps, not once per sub-step.
    ProcessPendingRemovals();
    SyncObjects();
}

void CPPhysics::ProcessPendingRemovals()
{
    for (auto it = m_pendingRemovals.begin(); it != m_pendingRemovals.end();) {
        // The count is decremented before the test: starting from 2, it reads 1 and then 0 on the
        // first two updates, so the body is kept, and -1 on the third, when it is freed.
        if (--it->countdown >= 0) {
            ++it;
            continue;
        }
        // With no simulator the entry is dropped without freeing anything, since Clear already
        // took the bodies with the simulator.
        if (m_simulator) {
            if (it->rigidBody)
                m_simulator->FreeRigidBody(it->rigidBody);
            else
                m_simulator->FreeAnimatedBody(it->animatedBody);
        }
        it = m_pendingRemovals.erase(it);
    }
}

void CPPhysics::SyncObjects()
{
    // Only objects added through EnableObject are copied; DisableObject and ForgetData take them
    // out.
    for (CPGameObject* object : m_simulated) {
        CPPhysicData* data = DataOf(object);
        PhysRigidBody* body = data ? data->GetRigidBody() : nullptr;
        // A sleeping body has not moved since its pose was last copied.
        if (!body || body->IsIdle())
            continue;
        const SPBodyPose pose = PoseOf(*body);
        // The recursive setters move the object's children along with it, and its matrices are
        // rebuilt afterwards.
        object->SetPositionRecursive(pose.position);
        object->SetRotationRecursive(pose.rotation);
        object->UpdateMatrices();
    }
}

// --- Bodies ----------------------------------------------------------------------------------

void CPPhysics::CreateBody(CPSmartPointer<CPPhysicData> data, const Vec3* position, const Quat* rotation, bool flag,
                           int material)
{
    if (!m_simulator || !data.IsValid())
        return;
    // A negative mass selects an animated body. It gets the animated collision ID and material
    // plus the given pose, and is never marked as simulated.
    if (data->GetMass() < 0.0f) {
        PhysAnimatedBody* body = m_simulator->CreateAnimatedBody();
        if (!body)
            return;
        data->SetAnimatedBody(body);
        m_bodyOwners.insert(data.Get());
        BuildGeometries(*body, data->GetGeometries(), kMaterialAnimated);
        body->SetCollisionID(kAnimatedCollisionId);
        body->UpdateBoundingInfo();
        body->SetPos(*position);
        body->SetRotation(QuatNormalize(*rotation));
        return;
    }
    // Rigid bodies are not posed here; CPPhysicData::SetupBody sets their pose, mass and inertia
    // afterwards.
    PhysRigidBody* body = data->IsParticle() ? m_simulator->CreateRigidParticle() : m_simulator->CreateRigidBody();
    if (!body)
        return;
    data->SetRigidBody(body);
    m_bodyOwners.insert(data.Get());
    BuildGeometries(*body, data->GetGeometries(), material);
    body->UpdateBoundingInfo();
    // The flag becomes the data's simulated mark, but the object joins m_simulated only through
    // EnableObject.
    data->SetSimulated(flag);
}

void CPPhysics::AddObject(CPSmartPointer<CPGameObject> object, bool flag, int material)
{
    CPPhysicData* data = DataOf(object.Get());
    if (!data)
        return;
    // The owner is set only after creation; ObjectOf relies on it to map a body in a callback back
    // to its game object.
    CreateBody(data, &object->GetPosition(), &object->GetRotation(), flag, material);
    if (data->GetAnimatedBody())
        data->GetAnimatedBody()->SetOwner(object.Get());
    else if (data->GetRigidBody())
        data->GetRigidBody()->SetOwner(object.Get());
}

void CPPhysics::ParkBody(PhysBody* body)
{
    // Every parked body has x and y at 0, so only its depth tells parked bodies apart.
    body->SetPos(Vec3(0.0f, 0.0f, m_parkingDepth));
    body->Active(false);
}

void CPPhysics::AdvanceParkingDepth()
{
    m_parkingDepth -= kParkingSpacing;
    if (m_parkingDepth < kParkingFloor)
        m_parkingDepth = kParkingStart;
}

void CPPhysics::RemoveObject(CPSmartPointer<CPPhysicData> data)
{
    if (data.IsValid()) {
        // The body leaves the data at once, but it stays in the simulator, parked and inactive,
        // until ProcessPendingRemovals frees it.
        if (PhysRigidBody* body = data->GetRigidBody()) {
            m_pendingRemovals.push_back({body, nullptr, kRemovalCountdown});
            ParkBody(body);
            data->SetRigidBody(nullptr);
            m_bodyOwners.erase(data.Get());
        } else if (PhysAnimatedBody* animated = data->GetAnimatedBody()) {
            m_pendingRemovals.push_back({nullptr, animated, kRemovalCountdown});
            ParkBody(animated);
            data->SetAnimatedBody(nullptr);
            m_bodyOwners.erase(data.Get());
        }
    }
    // The depth moves on with every call, even when there was no body, so the next parked body
    // lands 500 lower.
    AdvanceParkingDepth();
}

void CPPhysics::ForgetData(CPPhysicData* data)
{
    // Data with no body, or whose body was already removed, is left alone.
    if (!m_bodyOwners.count(data))
        return;
    // The owner pointer dies with the data; the parked body must not hand it to a callback.
    if (data->GetRigidBody())
        data->GetRigidBody()->SetOwner(nullptr);
    if (data->GetAnimatedBody())
        data->GetAnimatedBody()->SetOwner(nullptr);
    // The owner leaves m_simulated first, so SyncObjects never reaches the dying data through it.
    m_simulated.erase(data->GetOwner());
    RemoveObject(data);
}

void CPPhysics::EnableObject(CPSmartPointer<CPGameObject> object)
{
    CPPhysicData* data = DataOf(object.Get());
    if (!data)
        return;
    // From now on, the object's pose is copied from its body on every update in which the body is
    // not idle.
    m_simulated.insert(object.Get());
    data->SetSimulated(true);
}

void CPPhysics::DisableObject(CPSmartPointer<CPGameObject> object)
{
    CPPhysicData* data = DataOf(object.Get());
    if (!data)
        return;
    m_simulated.erase(object.Get());
    data->SetSimulated(false);
    // Only the active flag changes; the body keeps its place and is not freed.
    if (PhysRigidBody* body = data->GetRigidBody()) {
        if (body->IsActive())
            body->Active(false);
    } else if (PhysAnimatedBody* animated = data->GetAnimatedBody()) {
        if (animated->IsActive())
            animated->Active(false);
    }
}

void CPPhysics::KeepRenderObject(CPSmartPointer<IPMMObject> renderObject)
{
    // Held in a list that only Clear empties.
    m_keptRenderObjects.push_back(renderObject);
}

// --- Cars ------------------------------------------------------------------------------------

void CPPhysics::CreateCar(CPSmartPointer<CPGameObject> object, int index)
{
    if (!object.IsValid())
        return;
    // The index is the player flag: the level loader passes 1 for the player's vehicle.
    const bool player = index != 0;
    CPCar* car = new CPCar(object.Get());
    object->SetCar(car);
    car->Init(m_simulator.get(), player);
    const bool traffic = GetServices().IsTrafficVehicle(object.Get());
    car->SetTraffic(traffic);
    // Traffic vehicles share the "traffic" sound set, while other vehicles load the set the
    // services name for that object.
    car->LoadSounds(traffic ? "traffic" : GetServices().GetSoundName(object.Get()), player);
}

void CPPhysics::SetCarControls(CPSmartPointer<CPGameObject> object, float drive, float steer)
{
    if (!object.IsValid())
        return;
    // An object without a CPCar ignores the controls.
    if (CPCar* car = dynamic_cast<CPCar*>(object->GetCar().Get()))
        car->SetControls(drive, steer);
}

// --- Callbacks -------------------------------------------------------------------------------

void CPPhysics::ContactCallback(const PhysCollisionInfo& info)
{
    const int a = info.materialIdA;
    const int b = info.materialIdB;
    // A contact between material 0 and a vehicle clears the car's airborne flag; terrain triangles
    // from BuildCollisionGrid carry material 0.
    if ((a == 0 && b == kMaterialVehicle) || (a == kMaterialVehicle && b == 0)) {
        CPGameObject* vehicle = ObjectOf(a == kMaterialVehicle ? info.bodyA : info.bodyB);
        if (vehicle) {
            if (CPCar* car = dynamic_cast<CPCar*>(vehicle->GetCar().Get()))
                car->SetAirborne(false);
        }
    }
    // Only a rigid–rigid pair made of a vehicle and a barrel can set off a barrel.
    if (info.typeA == PhysBodyType::Rigid && info.typeB == PhysBodyType::Rigid &&
        ((a == kMaterialVehicle && b == kMaterialBarrel) || (a == kMaterialBarrel && b == kMaterialVehicle)))
        ExplodeBarrels(info);
}

void CPPhysics::ExplodeBarrels(const PhysCollisionInfo& info)
{
    CPGameObject* objectA = ObjectOf(info.bodyA);
    CPGameObject* objectB = ObjectOf(info.bodyB);
    const bool barrelA = info.materialIdA == kMaterialBarrel && objectA;
    const bool barrelB = info.materialIdB == kMaterialBarrel && objectB;
    CPGameObject* target = nullptr;
    // Each contact fires at most one shot, for the first barrel not yet exploded. Both barrels are
    // marked afterwards, so a barrel sets off its effect only once.
    if (barrelA && !objectA->IsExploded())
        target = objectA;
    else if (barrelB && !objectB->IsExploded())
        target = objectB;
    if (target) {
        GetServices().SetCameraBoostTimer(1.0f);
        GetServices().CreateShot("rocket_exp4", target->GetPosition(), Vec3(0.0f, 0.0f, 1.0f), -1.0f);
    }
    if (barrelA)
        objectA->SetExploded(true);
    if (barrelB)
        objectB->SetExploded(true);
}

void CPPhysics::TerrainTriangleQueryCallback(const Vec3& minBound, const Vec3& maxBound, PhysTerrainQuery& out,
                                             PhysBody* body)
{
    CPGameObject* object = ObjectOf(body);
    CPPhysicData* data = DataOf(object);
    // Candidates go into the body's own buffer, which stays valid after the call because the query
    // hands the pointer to the kit. Bodies without a CPPhysicData share m_scratchCandidates.
    int32_t* candidates = data ? data->GetCandidates() : m_scratchCandidates.data();
    int32_t count = 0;
    if (m_columns > 0 && m_rows > 0) {
        // The box is sampled at five points: its two extreme corners, two mixed corners and its
        // centre. Only the cells these points fall in are searched.
        const Vec3 samples[5] = {minBound, maxBound, Vec3(minBound.x, maxBound.y, minBound.z),
                                 Vec3(maxBound.x, minBound.y, maxBound.z), (minBound + maxBound) * 0.5f};
        Vec2 cells[5];
        int cellCount = 0;
        for (const Vec3& sample : samples) {
            const Vec2 cell = GetCellCoords(sample);
            // Duplicate cells are skipped, so a small box inside one cell reads that cell only
            // once.
            const bool seen = std::any_of(cells, cells + cellCount,
                                          [&](const Vec2& c) { return c.x == cell.x && c.y == cell.y; });
            if (!seen)
                cells[cellCount++] = cell;
        }
        for (int i = 0; i < cellCount; ++i) {
            // Within a cell, entry 0 holds the count and the triangle indices follow it.
            const Cell& cell = GetCell(static_cast<int>(cells[i].x), static_cast<int>(cells[i].y));
            // A cell that would push the total past kMaxCandidates stops the search, so no cell is
            // ever read in part. Example: with 990 candidates gathered, a cell of 20 ends the
            // search at 990.
            if (cell[0] + count > kMaxCandidates)
                break;
            std::copy(cell.begin() + 1, cell.begin() + 1 + cell[0], candidates + count);
            count += cell[0];
        }
    }
    if (data)
        data->SetCandidateCount(count);
    const int32_t triangleCount = GetTriangleCount();
    // For the player only, the first candidate below the triangle count supplies the height of its
    // first vertex. An out-of-range vertex leaves the old height in place but still ends the
    // search.
    if (object && object == GetServices().GetPlayer()) {
        for (int32_t i = 0; i < count; ++i) {
            if (candidates[i] < triangleCount) {
                const int32_t vertex = m_triangles[candidates[i]].indices[0];
                if (vertex >= 0 && vertex < static_cast<int32_t>(m_vertices.size()))
                    PlayerGroundHeight = m_vertices[vertex].z;
                break;
            }
        }
    }
    // The kit receives the whole triangle and vertex arrays, and the candidates index into them.
    out.candidates = candidates;
    out.candidateCount = count;
    out.triangles = m_triangles.data();
    out.triangleCount = triangleCount;
    out.vertices = m_vertices.data();
    out.vertexCount = static_cast<int32_t>(m_vertices.size());
}

// --- Grid ------------------------------------------------------------------------------------

Vec2 CPPhysics::GetCellCoords(const Vec3& point) const
{
    // trunc rounds toward zero, so a point up to one cell before the origin also lands in column
    // 0. Example: with an origin x of 0, x = 15 gives 15/7 = 2.14, which is column 2; a point far
    // past the grid is pinned to the last column by the clamp.
    float column = std::trunc((point.x - m_origin.x) * kInverseCellSize);
    float row = std::trunc((point.y - m_origin.y) * kInverseCellSize);
    // A body flung to a non-finite place asks about the first cell rather than none at all.
    if (std::isnan(column))
        column = 0.0f;
    if (std::isnan(row))
        row = 0.0f;
    // With an empty grid the upper bound is 0, so every point maps to cell (0,0).
    return Vec2(std::clamp(column, 0.0f, static_cast<float>(std::max(m_columns - 1, 0))),
                std::clamp(row, 0.0f, static_cast<float>(std::max(m_rows - 1, 0))));
}

bool CPPhysics::CellContains(const Cell& cell, int32_t triangle)
{
    // Searches only the filled part of the cell, entries 1 through the count.
    return std::find(cell.begin() + 1, cell.begin() + 1 + cell[0], triangle) != cell.begin() + 1 + cell[0];
}

void CPPhysics::BuildCollisionGrid(const std::vector<Vec3>& positions, const std::vector<uint16_t>& indices,
                                   const Mat4& world)
{
    // The same road again (the next race on the level) keeps the grid it already has.
    if (m_gridBuilt && positions == m_gridPositions && indices == m_gridIndices && world == m_gridWorld)
        return;
    // The inputs are stored first, for the next call's comparison, before the grid is rebuilt.
    m_gridPositions = positions;
    m_gridIndices = indices;
    m_gridWorld = world;
    m_gridBuilt = true;
    m_vertices.clear();
    m_triangles.clear();
    m_cells.clear();
    m_vertices.reserve(positions.size());
    Vec3 low, high;
    for (const Vec3& position : positions) {
        const Vec3 p = Vec3TransformCoord(position, world);
        // Vertices are stored in world space with w set to 0.
        m_vertices.emplace_back(p, 0.0f);
        low = Vec3Minimize(low, p);
        high = Vec3Maximize(high, p);
    }
    m_origin = low;
    // The cells cover the extent rounded up: a width of 20 gives ceil(20/7) = 3 columns.
    m_columns = static_cast<int>(std::ceil((high.x - low.x) * kInverseCellSize));
    m_rows = static_cast<int>(std::ceil((high.y - low.y) * kInverseCellSize));
    // A mesh with no extent in x or y still needs one cell to hold its triangles.
    if (!positions.empty()) {
        m_columns = std::max(m_columns, 1);
        m_rows = std::max(m_rows, 1);
    }
    m_cells.assign(static_cast<size_t>(m_columns) * m_rows, Cell{});
    // Any indices left past the last full triple are ignored.
    m_triangles.resize(indices.size() / 3);
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        PhysTriangle& triangle = m_triangles[i / 3];
        for (int k = 0; k < 3; ++k)
            triangle.indices[k] = static_cast<int32_t>(indices[i + k]);
        // Material 0 is the one ContactCallback treats as ground in its vehicle test.
        triangle.materialId = 0;
        triangle.flag = 0;
        AddTriangleToCells(static_cast<int32_t>(i / 3));
    }
}

void CPPhysics::AddTriangleToCells(int32_t index)
{
    const PhysTriangle& triangle = m_triangles[index];
    Vec3 t[3];
    for (int k = 0; k < 3; ++k) {
        // An index past the vertices names no point: such a triangle goes into no cell.
        if (triangle.indices[k] >= static_cast<int32_t>(m_vertices.size()))
            return;
        const Vec4& v = m_vertices[triangle.indices[k]];
        t[k] = Vec3(v.x, v.y, v.z);
    }
    Vec2 lo = GetCellCoords(t[0]);
    Vec2 hi = lo;
    for (int k = 1; k < 3; ++k) {
        const Vec2 c = GetCellCoords(t[k]);
        lo = Vec2(std::min(lo.x, c.x), std::min(lo.y, c.y));
        hi = Vec2(std::max(hi.x, c.x), std::max(hi.y, c.y));
    }
    // The cell range is widened by one on every side and clamped to the grid, and each cell in it
    // is tested for real overlap before the triangle is stored.
    const int firstColumn = std::max(static_cast<int>(lo.x) - 1, 0);
    const int lastColumn = std::min(static_cast<int>(hi.x) + 1, m_columns - 1);
    const int firstRow = std::max(static_cast<int>(lo.y) - 1, 0);
    const int lastRow = std::min(static_cast<int>(hi.y) + 1, m_rows - 1);
    for (int column = firstColumn; column <= lastColumn; ++column) {
        for (int row = firstRow; row <= lastRow; ++row) {
            Cell& cell = GetCell(column, row);
            if (CellContains(cell, index))
                continue;
            const float x0 = m_origin.x + kCellSize * column;
            const float x1 = m_origin.x + kCellSize * (column + 1);
            const float y0 = m_origin.y + kCellSize * row;
            const float y1 = m_origin.y + kCellSize * (row + 1);
            // The value of z does not matter, because the overlap tests look only at x and y.
            const float z = m_origin.z;
            if (!TriangleOverlapsCell(Vec3(x0, y0, z), Vec3(x1, y0, z), Vec3(x0, y1, z), Vec3(x1, y1, z), t[0], t[1],
                                      t[2]))
                continue;
            // A full cell refuses more rather than writing past its end.
            if (cell[0] >= kCellCapacity)
                continue;
            cell[++cell[0]] = index;
        }
    }
}

// --- 2D tests --------------------------------------------------------------------------------

int ClassifyPointToSegment(const Vec3& p, const Vec3& a, const Vec3& b)
{
    // This is the sign of the 2D cross product of a→b and a→p: a positive value means p lies to
    // the left, looking from a toward b.
    const float cross = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
    if (cross > 0.0f)
        return kPointLeft;
    if (cross < 0.0f)
        return kPointRight;
    // From here on p is collinear; behind means p lies on the far side of a, against the direction
    // toward b.
    if ((b.x - a.x) * (p.x - a.x) < 0.0f || (b.y - a.y) * (p.y - a.y) < 0.0f)
        return kPointBehind;
    const float toP = (p.x - a.x) * (p.x - a.x) + (p.y - a.y) * (p.y - a.y);
    const float toB = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    // Beyond means p is farther from a than b is, compared as squared lengths.
    if (toP > toB)
        return kPointBeyond;
    if (p == a)
        return kPointAtOrigin;
    if (p == b)
        return kPointAtDestination;
    return kPointBetween;
}

bool PointInTriangle2D(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    const int ab = ClassifyPointToSegment(p, a, b);
    const int bc = ClassifyPointToSegment(p, b, c);
    const int ca = ClassifyPointToSegment(p, c, a);
    // Terrain triangles come in either winding: inside means on the same side of all three edges.
    return (ab != kPointLeft && bc != kPointLeft && ca != kPointLeft) ||
           (ab != kPointRight && bc != kPointRight && ca != kPointRight);
}

bool SegmentsIntersect2D(const Vec3& p1, const Vec3& p2, const Vec3& q1, const Vec3& q2)
{
    // If the two bounding boxes do not overlap, there can be no crossing, and the test ends
    // cheaply.
    if (std::max(p1.x, p2.x) < std::min(q1.x, q2.x) || std::max(q1.x, q2.x) < std::min(p1.x, p2.x) ||
        std::max(p1.y, p2.y) < std::min(q1.y, q2.y) || std::max(q1.y, q2.y) < std::min(p1.y, p2.y))
        return false;
    const float dpx = p2.x - p1.x, dpy = p2.y - p1.y;
    const float dqx = q2.x - q1.x, dqy = q2.y - q1.y;
    const float denominator = dpx * dqy - dpy * dqx;
    // Parallel segments, collinear ones included, report no crossing.
    if (denominator == 0.0f)
        return false;
    // s and t are the positions of the crossing along p1→p2 and q1→q2; both must lie in 0..1, ends
    // included.
    const float s = ((q1.x - p1.x) * dqy - (q1.y - p1.y) * dqx) / denominator;
    const float t = ((q1.x - p1.x) * dpy - (q1.y - p1.y) * dpx) / denominator;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

bool TriangleOverlapsCell(const Vec3& c0, const Vec3& c1, const Vec3& c2, const Vec3& c3, const Vec3& t0,
                          const Vec3& t1, const Vec3& t2)
{
    // Three tests run, cheapest first: a triangle vertex inside the square, then a square corner
    // inside the triangle, then any square edge crossing any triangle edge.
    const Vec3 triangle[3] = {t0, t1, t2};
    for (const Vec3& t : triangle) {
        // c0 to c1 spans the square in x and c0 to c2 spans it in y; points on the boundary count
        // as inside.
        if (t.x >= c0.x && t.x <= c1.x && t.y >= c0.y && t.y <= c2.y)
            return true;
    }
    const Vec3 corners[4] = {c0, c1, c2, c3};
    for (const Vec3& c : corners) {
        if (PointInTriangle2D(c, t0, t1, t2))
            return true;
    }
    // The square's four edges: bottom, right, top and left.
    const Vec3 square[4][2] = {{c0, c1}, {c1, c3}, {c2, c3}, {c2, c0}};
    const Vec3 edges[3][2] = {{t0, t1}, {t1, t2}, {t2, t0}};
    for (const auto& s : square) {
        for (const auto& e : edges) {
            if (SegmentsIntersect2D(s[0], s[1], e[0], e[1]))
                return true;
        }
    }
    return false;
}
