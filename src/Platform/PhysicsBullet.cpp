#include "Platform/Physics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

namespace {

// Whether two unit quaternions turn the same to within a millionth of a radian or so: a rotation
// read from a body's matrix and handed back differs from the matrix's own in the last bits only.
bool SameRotation(const btQuaternion& a, const btQuaternion& b)
{
    constexpr btScalar kTolerance = btScalar(4) * SIMD_EPSILON;
    const btScalar sign = a.dot(b) < 0 ? btScalar(-1) : btScalar(1);
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(a[i] - sign * b[i]) > kTolerance)
            return false;
    }
    return true;
}

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

class Simulator;
class BodyCore;

// --- Geometry --------------------------------------------------------------------------------

class Geometry final : public PhysGeometry {
public:
    explicit Geometry(BodyCore& body) : m_body(body) { m_local = MatIdentity(); }

    void SetBoxSize(float x, float y, float z) override;
    Vec3 GetBoxSize() const override { return m_box; }
    void SetCylinder(float diameter, float height) override;
    PhysGeometryShape GetShape() const override { return m_shape; }
    void SetTransform(const Mat4& local) override;
    Mat4 GetTransform() const override { return m_local; }
    void SetMaterialIndex(int index) override { m_material = index; }
    int GetMaterialIndex() const override { return m_material; }

    // Pose in the body's frame, column-vector form as Bullet reads it.
    btTransform LocalTransform() const
    {
        const btMatrix3x3 basis(m_local.m[0][0], m_local.m[0][1], m_local.m[0][2], m_local.m[1][0], m_local.m[1][1],
                                m_local.m[1][2], m_local.m[2][0], m_local.m[2][1], m_local.m[2][2]);
        return btTransform(basis, btVector3(m_local.m[3][0], m_local.m[3][1], m_local.m[3][2]));
    }
    std::unique_ptr<btCollisionShape> MakeShape() const
    {
        if (m_shape == PhysGeometryShape::Box)
            return std::make_unique<btBoxShape>(btVector3(m_box.x, m_box.y, m_box.z) * 0.5f);
        if (m_shape == PhysGeometryShape::Cylinder)
            return std::make_unique<btCapsuleShape>(m_diameter * 0.5f, m_height);
        return nullptr;
    }

private:
    BodyCore& m_body;
    PhysGeometryShape m_shape = PhysGeometryShape::None;
    Vec3 m_box;
    float m_diameter = 0.0f;
    float m_height = 0.0f;
    Mat4 m_local;
    int m_material = 0;
};

// --- Sensor ----------------------------------------------------------------------------------

class Sensor final : public PhysSensor {
public:
    void SetLineSensor(const Vec3& position, const Vec3& lineVector) override
    {
        m_pos = position;
        m_line = lineVector;
    }
    Vec3 GetLinePos() const override { return m_pos; }
    Vec3 GetLineVector() const override { return m_line; }
    float GetDetectDepth() const override { return m_depth; }
    Vec3 GetDetectNormal() const override { return m_normal; }
    Vec3 GetDetectContactPoint() const override { return m_point; }
    PhysRigidBody* GetDetectRigidBody() const override { return m_rigid; }
    PhysAnimatedBody* GetDetectAnimatedBody() const override { return m_animated; }
    int GetDetectMaterial() const override { return m_material; }

    void ClearDetection()
    {
        m_depth = 0.0f;
        m_normal = m_point = Vec3();
        m_rigid = nullptr;
        m_animated = nullptr;
        m_material = 0;
    }

    Vec3 m_pos, m_line;
    float m_depth = 0.0f;
    Vec3 m_normal, m_point;
    PhysRigidBody* m_rigid = nullptr;
    PhysAnimatedBody* m_animated = nullptr;
    int m_material = 0;
};

// --- Controller ------------------------------------------------------------------------------

class Controller final : public PhysController {
public:
    Controller(PhysRigidBody* body, IPControllerCallback* callback, int period)
        : m_body(body), m_callback(callback), m_period(std::max(period, 1))
    {
    }
    PhysRigidBody* GetRigidBody() const override { return m_body; }
    void SetControllerForce(const Vec3& force) override { m_force = force; }
    void SetControllerTorque(const Vec3& torque) override { m_torque = torque; }
    Vec3 GetControllerForce() const override { return m_force; }
    Vec3 GetControllerTorque() const override { return m_torque; }

    PhysRigidBody* m_body;
    IPControllerCallback* m_callback;
    int m_period;
    int m_countdown = 0;
    Vec3 m_force, m_torque;
    // Step length of the run that set force and torque; they act for one such step.
    float m_step = 0.0f;
};

// --- Body ------------------------------------------------------------------------------------

// State shared by rigid and animated bodies; Bullet's user pointer points here.
class BodyCore {
public:
    BodyCore(Simulator& sim, PhysBody& face, PhysBodyType type, bool particle);
    ~BodyCore();

    PhysGeometry* AddGeometry();
    PhysSensor* AddSensor();
    void RebuildShape();
    void UpdateBoundingInfo();
    void SetPos(const Vec3& position);
    void SetRotation(const Quat& rotation);
    // Sets the pose; moved: it differs from the body's (it wakes the body, or what rests on a
    // fixed one).
    void SetPose(const btTransform& pose, bool moved);
    void Active(bool active);
    // A fixed body has nothing to wake: it stays asleep, so sleeping bodies resting on it skip
    // it. Moving it wakes what sleeps against it instead.
    void Wake()
    {
        if (m_object.isStaticObject())
            WakeNeighbours();
        else
            m_object.activate(true);
    }
    void WakeNeighbours();
    void AddToWorld();
    void RemoveFromWorld();
    // The geometry a Bullet compound child index names, or null.
    Geometry* GeometryOfChild(int child) const
    {
        return child >= 0 && child < static_cast<int>(m_childGeometry.size()) ? m_childGeometry[child] : nullptr;
    }

    Simulator& m_sim;
    PhysBody& m_face;
    PhysBodyType m_type;
    bool m_particle;
    btCompoundShape m_compound{false};
    btRigidBody m_object;
    std::vector<std::unique_ptr<Geometry>> m_geometries;
    std::vector<Geometry*> m_childGeometry;
    std::vector<std::unique_ptr<Sensor>> m_sensors;
    std::vector<std::unique_ptr<Controller>> m_controllers;
    int m_collisionId = 0;
    uint32_t m_userData = 0;
    void* m_owner = nullptr;
    bool m_active = true;
    bool m_inWorld = false;
    bool m_freed = false;
    float m_mass = 1.0f;
    // Creation order: the simulator walks its working bodies in it.
    uint64_t m_serial = 0;
};

template <class Interface>
class BodyFace : public Interface {
public:
    BodyFace(Simulator& sim, PhysBodyType type, bool particle) : m_core(sim, *this, type, particle) {}

    PhysBodyType GetType() const override { return m_core.m_type; }
    PhysGeometry* AddGeometry() override { return m_core.AddGeometry(); }
    int GetGeometryCount() const override { return static_cast<int>(m_core.m_geometries.size()); }
    PhysGeometry* GetGeometry(int index) const override
    {
        return index >= 0 && index < GetGeometryCount() ? m_core.m_geometries[index].get() : nullptr;
    }
    PhysSensor* AddSensor() override { return m_core.AddSensor(); }
    void UpdateBoundingInfo() override { m_core.UpdateBoundingInfo(); }
    void SetCollisionID(int id) override { m_core.m_collisionId = id; }
    int GetCollisionID() const override { return m_core.m_collisionId; }
    void SetUserData(uint32_t word) override { m_core.m_userData = word; }
    uint32_t GetUserData() const override { return m_core.m_userData; }
    void SetOwner(void* owner) override { m_core.m_owner = owner; }
    void* GetOwner() const override { return m_core.m_owner; }
    void SetPos(const Vec3& position) override { m_core.SetPos(position); }
    Vec3 GetPos() const override { return FromBt(m_core.m_object.getWorldTransform().getOrigin()); }
    void SetRotation(const Quat& rotation) override { m_core.SetRotation(rotation); }
    Quat GetRotationQ() const override
    {
        const btQuaternion q = m_core.m_object.getWorldTransform().getRotation();
        return {q.x(), q.y(), q.z(), q.w()};
    }
    Mat4 GetTransform() const override
    {
        const btTransform& t = m_core.m_object.getWorldTransform();
        const btMatrix3x3& b = t.getBasis();
        const btVector3& o = t.getOrigin();
        // Row i of the engine's matrix is the body's i-th axis: Bullet's basis column i.
        return Mat4(b[0][0], b[1][0], b[2][0], 0.0f, b[0][1], b[1][1], b[2][1], 0.0f, b[0][2], b[1][2], b[2][2], 0.0f,
                    o.x(), o.y(), o.z(), 1.0f);
    }
    void Active(bool active) override { m_core.Active(active); }
    bool IsActive() const override { return m_core.m_active; }

    BodyCore m_core;
};

class RigidBody final : public BodyFace<PhysRigidBody> {
public:
    RigidBody(Simulator& sim, bool particle) : BodyFace(sim, PhysBodyType::Rigid, particle) {}
    PhysRigidBody* AsRigidBody() override { return this; }
    PhysAnimatedBody* AsAnimatedBody() override { return nullptr; }

    bool IsParticle() const override { return m_core.m_particle; }
    void SetMass(float mass) override;
    float GetMass() const override { return m_core.m_mass; }
    void SetInertiaTensor(const Vec3& diagonal) override
    {
        m_inertia = diagonal;
        ApplyMassProps();
    }
    void SetLinearDamping(float damping) override
    {
        m_core.m_object.setDamping(damping, m_core.m_object.getAngularDamping());
    }
    void SetAngularDamping(float damping) override
    {
        m_core.m_object.setDamping(m_core.m_object.getLinearDamping(), damping);
    }
    Vec3 GetVelocity() const override { return FromBt(m_core.m_object.getLinearVelocity()); }
    void SetVelocity(const Vec3& velocity) override
    {
        m_core.m_object.setLinearVelocity(ToBt(velocity));
        m_core.Wake();
    }
    Vec3 GetAngularVelocity() const override { return FromBt(m_core.m_object.getAngularVelocity()); }
    Vec3 GetAngularMomentum() const override
    {
        const btRigidBody& o = m_core.m_object;
        const btMatrix3x3 inertia = o.getInvInertiaTensorWorld().inverse();
        return FromBt(inertia * o.getAngularVelocity());
    }
    void SetAngularMomentum(const Vec3& momentum) override
    {
        btRigidBody& o = m_core.m_object;
        o.setAngularVelocity(o.getInvInertiaTensorWorld() * ToBt(momentum));
        m_core.Wake();
    }
    Vec3 GetVelocityAtPoint(const Vec3& offset) const override
    {
        return FromBt(m_core.m_object.getVelocityInLocalPoint(ToBt(offset)));
    }
    void ApplyImpulse(const Vec3& impulse, const Vec3& worldPoint) override
    {
        btRigidBody& o = m_core.m_object;
        o.applyImpulse(ToBt(impulse), ToBt(worldPoint) - o.getWorldTransform().getOrigin());
        m_core.Wake();
    }
    PhysController* AddController(IPControllerCallback* callback, int period) override;
    void RemoveController(PhysController* controller) override;
    bool IsIdle() const override { return m_core.m_object.getActivationState() == ISLAND_SLEEPING; }

private:
    void ApplyMassProps();
    Vec3 m_inertia{1.0f, 1.0f, 1.0f};
};

class AnimatedBody final : public BodyFace<PhysAnimatedBody> {
public:
    explicit AnimatedBody(Simulator& sim) : BodyFace(sim, PhysBodyType::Animated, false) {}
    PhysRigidBody* AsRigidBody() override { return nullptr; }
    PhysAnimatedBody* AsAnimatedBody() override { return this; }
};

// --- Terrain ---------------------------------------------------------------------------------

// A concave shape whose triangles come from the game's query callback. It claims the fast
// concave mesh type so that Bullet's generic concave paths (convex against concave, ray against
// concave) drive it.
class TerrainShape final : public btConcaveShape {
public:
    explicit TerrainShape(Simulator& sim) : m_sim(sim) { m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE; }

    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                             const btVector3& aabbMax) const override;
    void getAabb(const btTransform&, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        aabbMin.setValue(-kExtent, -kExtent, -kExtent);
        aabbMax.setValue(kExtent, kExtent, kExtent);
    }
    void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setValue(0, 0, 0); }
    void setLocalScaling(const btVector3&) override {}
    const btVector3& getLocalScaling() const override { return m_scaling; }
    const char* getName() const override { return "GameTerrain"; }

private:
    // The game's grid clamps every point into its cells, so the terrain answers everywhere.
    static constexpr btScalar kExtent = 1.0e6f;
    Simulator& m_sim;
    btVector3 m_scaling{1, 1, 1};
};

// --- Simulator -------------------------------------------------------------------------------

class Dispatcher final : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, Simulator& sim) : btCollisionDispatcher(config), m_sim(sim) {}
    Simulator& m_sim;
};

struct PendingContact {
    PhysCollisionInfo info;
    BodyCore* a = nullptr;
    BodyCore* b = nullptr;
};

class Simulator final : public PhysSimulator, public btOverlapFilterCallback {
public:
    Simulator(const PhysSizeInfo& sizes, const Vec3& gravity);
    ~Simulator() override;

    PhysRigidBody* CreateRigidBody() override { return NewRigid(false); }
    PhysRigidBody* CreateRigidParticle() override { return NewRigid(true); }
    PhysAnimatedBody* CreateAnimatedBody() override;
    void FreeRigidBody(PhysRigidBody* body) override { FreeBody(body); }
    void FreeAnimatedBody(PhysAnimatedBody* body) override { FreeBody(body); }

    void SetMaterial(int index, float friction, float restitution) override
    {
        if (index < 0 || index >= kPhysMaxMaterials)
            return;
        m_materials[index] = {friction, restitution};
    }
    bool GetMaterial(int index, float& friction, float& restitution) const override
    {
        if (index < 0 || index >= kPhysMaxMaterials)
            return false;
        friction = m_materials[index].friction;
        restitution = m_materials[index].restitution;
        return true;
    }
    void SetCollisionResponse(int idA, int idB, int response) override
    {
        if (!ValidId(idA) || !ValidId(idB))
            return;
        m_responses[idA + 1][idB + 1] = m_responses[idB + 1][idA + 1] = response & 3;
    }
    int GetCollisionResponse(int idA, int idB) const override
    {
        return ValidId(idA) && ValidId(idB) ? m_responses[idA + 1][idB + 1] : PhysResponseImpulse;
    }
    void SetCollisionCallback(PhysContactCallback callback) override { m_contactCallback = std::move(callback); }
    void SetTerrainTriangleQueryCallback(PhysTerrainQueryCallback callback) override;
    void Gravity(const Vec3& gravity) override { m_world->setGravity(ToBt(gravity)); }
    Vec3 Gravity() const override { return FromBt(m_world->getGravity()); }
    void Advance(float step) override;

    // btOverlapFilterCallback: pairs whose response is "ignore" never meet, nor do two things
    // that cannot move (fixed bodies, the terrain): they would only press into each other every
    // step, a fixed rock sunk into the ground as much as a tunnel over it.
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const auto* a = static_cast<btCollisionObject*>(proxy0->m_clientObject);
        const auto* b = static_cast<btCollisionObject*>(proxy1->m_clientObject);
        if (a->isStaticObject() && b->isStaticObject())
            return false;
        return PairResponse(a, b) != PhysResponseIgnore;
    }

    static BodyCore* CoreOf(const btCollisionObject* object)
    {
        return static_cast<BodyCore*>(object->getUserPointer());
    }
    int PairResponse(const btCollisionObject* a, const btCollisionObject* b) const;
    int MaterialOf(const btCollisionObject* object, int index, Geometry** geometry) const;
    void QueryTerrain(const btVector3& aabbMin, const btVector3& aabbMax, btTriangleCallback* callback) const;
    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);

    bool TakeFromPool(int& used, int limit)
    {
        if (used >= limit)
            return false;
        ++used;
        return true;
    }

    btDiscreteDynamicsWorld& World() { return *m_world; }
    uint64_t NextSerial() { return m_nextSerial++; }
    // A body with sensors or controllers: the steps' own work goes to these only, so a level's
    // hundreds of fixed bodies and sleeping props cost it nothing.
    void Enlist(BodyCore& core);
    void Discharge(const BodyCore& core);

    PhysSizeInfo m_sizes;
    int m_usedRigid = 0, m_usedAnimated = 0, m_usedParticles = 0;
    int m_usedGeometries = 0, m_usedSensors = 0, m_usedControllers = 0;
    // The body whose collision or sensor ray is being worked out, handed to the terrain query.
    BodyCore* m_queryBody = nullptr;
    mutable const PhysTriangle* m_lastTriangles = nullptr;
    mutable int32_t m_lastTriangleCount = 0;

private:
    struct Material {
        float friction = 0.0f;
        float restitution = 0.0f;
    };
    static bool ValidId(int id) { return id >= kPhysTerrainId && id < kPhysMaxCollisionId; }
    PhysRigidBody* NewRigid(bool particle);
    void FreeBody(PhysBody* body);
    void DeleteBody(BodyCore& core);
    void ApplyControllerForces();
    void CastSensors();
    void CastSensor(BodyCore& core, Sensor& sensor, const btTransform& pose);
    void FireContacts();
    void RunControllers(float step);
    void RecordContact(btBroadphasePair& pair, int response);

    btDefaultCollisionConfiguration m_config;
    std::unique_ptr<Dispatcher> m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    std::unique_ptr<btDiscreteDynamicsWorld> m_world;
    std::unique_ptr<TerrainShape> m_terrainShape;
    std::unique_ptr<btCollisionObject> m_terrain;
    PhysTerrainQueryCallback m_terrainQuery;
    PhysContactCallback m_contactCallback;
    std::array<Material, kPhysMaxMaterials> m_materials{};
    std::array<std::array<int, kPhysMaxCollisionId + 1>, kPhysMaxCollisionId + 1> m_responses;
    std::vector<std::unique_ptr<PhysBody>> m_bodies;
    std::vector<BodyCore*> m_working;  // in creation order
    uint64_t m_nextSerial = 0;
    std::vector<PendingContact> m_contacts;
    // The objects near one body's sensor rays, found once for all of them.
    std::vector<const btCollisionObject*> m_nearSensors;
    // While callbacks run, freed bodies are only marked and taken out of the world; they are
    // deleted once the callbacks are done.
    bool m_dispatching = false;
    bool m_deferredFrees = false;
};

// --- Geometry, body implementation -----------------------------------------------------------

void Geometry::SetBoxSize(float x, float y, float z)
{
    m_shape = PhysGeometryShape::Box;
    m_box = {x, y, z};
    m_body.RebuildShape();
}

void Geometry::SetCylinder(float diameter, float height)
{
    m_shape = PhysGeometryShape::Cylinder;
    m_diameter = diameter;
    m_height = height;
    m_body.RebuildShape();
}

void Geometry::SetTransform(const Mat4& local)
{
    m_local = local;
    m_body.RebuildShape();
}

BodyCore::BodyCore(Simulator& sim, PhysBody& face, PhysBodyType type, bool particle)
    : m_sim(sim), m_face(face), m_type(type), m_particle(particle),
      m_object(btRigidBody::btRigidBodyConstructionInfo(type == PhysBodyType::Rigid ? 1.0f : 0.0f, nullptr,
                                                        &m_compound, btVector3(1, 1, 1)))
{
    m_object.setUserPointer(this);
    m_serial = sim.NextSerial();
    if (type == PhysBodyType::Animated) {
        // A fixed body (a level's tunnel, rocks and banks) is a static collision object: Bullet
        // keeps it asleep and never moves it, and it meets neither the terrain nor other fixed
        // bodies (see needBroadphaseCollision). No inverse inertia either: the solver's
        // split-impulse pass would write a turn back into it.
        m_object.setMassProps(0.0f, btVector3(0, 0, 0));
        m_object.updateInertiaTensor();
        m_object.setCollisionFlags(m_object.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
        m_mass = 0.0f;
    }
    AddToWorld();
}

BodyCore::~BodyCore()
{
    RemoveFromWorld();
    while (m_compound.getNumChildShapes() > 0) {
        delete m_compound.getChildShape(0);
        m_compound.removeChildShapeByIndex(0);
    }
}

void BodyCore::AddToWorld()
{
    if (m_inWorld || !m_active || m_freed)
        return;
    m_sim.World().addRigidBody(&m_object);
    m_inWorld = true;
}

void BodyCore::RemoveFromWorld()
{
    if (!m_inWorld)
        return;
    m_sim.World().removeRigidBody(&m_object);
    m_inWorld = false;
}

PhysGeometry* BodyCore::AddGeometry()
{
    if (!m_sim.TakeFromPool(m_sim.m_usedGeometries, m_sim.m_sizes.geometries))
        return nullptr;
    m_geometries.push_back(std::make_unique<Geometry>(*this));
    return m_geometries.back().get();
}

PhysSensor* BodyCore::AddSensor()
{
    if (!m_sim.TakeFromPool(m_sim.m_usedSensors, m_sim.m_sizes.sensors))
        return nullptr;
    m_sensors.push_back(std::make_unique<Sensor>());
    m_sim.Enlist(*this);
    return m_sensors.back().get();
}

// The compound is kept for the body's life (Bullet's algorithms track its revision); only its
// children are replaced.
void BodyCore::RebuildShape()
{
    while (m_compound.getNumChildShapes() > 0) {
        delete m_compound.getChildShape(0);
        m_compound.removeChildShapeByIndex(0);
    }
    m_childGeometry.clear();
    for (const auto& geometry : m_geometries) {
        std::unique_ptr<btCollisionShape> shape = geometry->MakeShape();
        if (!shape)
            continue;
        m_compound.addChildShape(geometry->LocalTransform(), shape.release());
        m_childGeometry.push_back(geometry.get());
    }
    UpdateBoundingInfo();
}

void BodyCore::UpdateBoundingInfo()
{
    m_compound.recalculateLocalAabb();
    if (!m_inWorld)
        return;
    btDiscreteDynamicsWorld& world = m_sim.World();
    world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(m_object.getBroadphaseHandle(),
                                                                          world.getDispatcher());
    world.updateSingleAabb(&m_object);
}

// Handing a body back the pose it has (the game copies every simulated body's pose to its object,
// which hands it on to the body) must neither wake it nor restart its wait for sleep; the pose is
// still set, as a new one would be.
void BodyCore::SetPos(const Vec3& position)
{
    btTransform pose = m_object.getWorldTransform();
    const bool moved = pose.getOrigin() != ToBt(position);
    pose.setOrigin(ToBt(position));
    SetPose(pose, moved);
}

void BodyCore::SetRotation(const Quat& rotation)
{
    btTransform pose = m_object.getWorldTransform();
    btQuaternion q(rotation.x, rotation.y, rotation.z, rotation.w);
    q = q.length2() > 0 ? q.normalized() : btQuaternion::getIdentity();
    // The rotation read from a body comes back through its matrix: the same turn to the last bits.
    const bool turned = !SameRotation(q, pose.getRotation());
    pose.setRotation(q);
    SetPose(pose, turned);
    m_object.updateInertiaTensor();
}

void BodyCore::SetPose(const btTransform& pose, bool moved)
{
    // A fixed body wakes what rests against it where it stood, and then where it comes to.
    if (moved)
        Wake();
    m_object.setWorldTransform(pose);
    m_object.setInterpolationWorldTransform(pose);
    if (moved)
        Wake();
    if (m_inWorld)
        m_sim.World().updateSingleAabb(&m_object);
}

namespace {

// Wakes every sleeping body whose broadphase bounds overlap a box.
class WakeInBox final : public btBroadphaseAabbCallback {
public:
    explicit WakeInBox(const btCollisionObject* self) : m_self(self) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (object != m_self && !object->isStaticObject() && !object->isActive())
            object->activate(true);
        return true;
    }

private:
    const btCollisionObject* m_self;
};

} // namespace

void BodyCore::WakeNeighbours()
{
    if (!m_inWorld)
        return;
    btVector3 low, high;
    m_object.getCollisionShape()->getAabb(m_object.getWorldTransform(), low, high);
    // A little beyond the bounds: a body resting on the fixed one touches them only.
    const btVector3 margin(0.1f, 0.1f, 0.1f);
    WakeInBox wake(&m_object);
    m_sim.World().getBroadphase()->aabbTest(low - margin, high + margin, wake);
}

void BodyCore::Active(bool active)
{
    m_active = active;
    if (active) {
        AddToWorld();
        Wake();
    } else {
        RemoveFromWorld();
    }
}

void RigidBody::SetMass(float mass)
{
    m_core.m_mass = mass;
    ApplyMassProps();
}

// Bullet sorts bodies into static and moving ones when they enter the world, so a mass change
// re-enters the body.
void RigidBody::ApplyMassProps()
{
    const bool inWorld = m_core.m_inWorld;
    m_core.RemoveFromWorld();
    const float mass = m_core.m_mass > 0.0f ? m_core.m_mass : 0.0f;
    m_core.m_object.setMassProps(mass, ToBt(m_inertia));
    m_core.m_object.updateInertiaTensor();
    if (inWorld)
        m_core.AddToWorld();
}

PhysController* RigidBody::AddController(IPControllerCallback* callback, int period)
{
    Simulator& sim = m_core.m_sim;
    if (!callback || !sim.TakeFromPool(sim.m_usedControllers, sim.m_sizes.controllers))
        return nullptr;
    m_core.m_controllers.push_back(std::make_unique<Controller>(this, callback, period));
    sim.Enlist(m_core);
    return m_core.m_controllers.back().get();
}

void RigidBody::RemoveController(PhysController* controller)
{
    auto& list = m_core.m_controllers;
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == controller; });
    if (it == list.end())
        return;
    // A controller removed from inside a callback only stops being called; it is freed with the body.
    (*it)->m_callback = nullptr;
    (*it)->m_force = (*it)->m_torque = Vec3();
}

// --- Terrain ---------------------------------------------------------------------------------

void TerrainShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                       const btVector3& aabbMax) const
{
    m_sim.QueryTerrain(aabbMin, aabbMax, callback);
}

void Simulator::QueryTerrain(const btVector3& aabbMin, const btVector3& aabbMax, btTriangleCallback* callback) const
{
    if (!m_terrainQuery)
        return;
    PhysTerrainQuery query;
    m_terrainQuery(FromBt(aabbMin), FromBt(aabbMax), query, m_queryBody ? &m_queryBody->m_face : nullptr);
    m_lastTriangles = query.triangles;
    m_lastTriangleCount = query.triangles ? query.triangleCount : 0;
    if (!query.candidates || !query.triangles || !query.vertices || query.candidateCount <= 0)
        return;
    for (int32_t i = 0; i < query.candidateCount; ++i) {
        const int32_t index = query.candidates[i];
        if (index < 0 || index >= query.triangleCount)
            continue;
        const PhysTriangle& triangle = query.triangles[index];
        btVector3 corners[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const int32_t v = triangle.indices[k];
            if (v < 0 || v >= query.vertexCount) {
                valid = false;
                break;
            }
            corners[k].setValue(query.vertices[v].x, query.vertices[v].y, query.vertices[v].z);
        }
        if (!valid)
            continue;
        btVector3 lo = corners[0], hi = corners[0];
        lo.setMin(corners[1]);
        lo.setMin(corners[2]);
        hi.setMax(corners[1]);
        hi.setMax(corners[2]);
        if (!TestAabbAgainstAabb2(lo, hi, aabbMin, aabbMax))
            continue;
        callback->processTriangle(corners, 0, index);
    }
}

// --- Simulator implementation ----------------------------------------------------------------

Simulator::Simulator(const PhysSizeInfo& sizes, const Vec3& gravity) : m_sizes(sizes)
{
    for (auto& row : m_responses)
        row.fill(PhysResponseImpulse);
    m_dispatcher = std::make_unique<Dispatcher>(&m_config, *this);
    m_dispatcher->setNearCallback(&Simulator::NearCallback);
    m_world = std::make_unique<btDiscreteDynamicsWorld>(m_dispatcher.get(), &m_broadphase, &m_solver, &m_config);
    m_world->getPairCache()->setOverlapFilterCallback(this);
    m_world->setGravity(ToBt(gravity));
    // Only bodies that move have their bounds recomputed each step; every pose set from outside
    // updates its body's bounds at once.
    m_world->setForceUpdateAllAabbs(false);
}

Simulator::~Simulator()
{
    for (auto& body : m_bodies) {
        if (PhysRigidBody* rigid = body->AsRigidBody())
            static_cast<RigidBody*>(rigid)->m_core.RemoveFromWorld();
        else
            static_cast<AnimatedBody*>(body->AsAnimatedBody())->m_core.RemoveFromWorld();
    }
    m_working.clear();
    m_bodies.clear();
    if (m_terrain)
        m_world->removeCollisionObject(m_terrain.get());
    m_world.reset();
}

PhysRigidBody* Simulator::NewRigid(bool particle)
{
    if (!TakeFromPool(particle ? m_usedParticles : m_usedRigid, particle ? m_sizes.rigidParticles : m_sizes.rigidBodies))
        return nullptr;
    auto body = std::make_unique<RigidBody>(*this, particle);
    RigidBody* result = body.get();
    m_bodies.push_back(std::move(body));
    return result;
}

PhysAnimatedBody* Simulator::CreateAnimatedBody()
{
    if (!TakeFromPool(m_usedAnimated, m_sizes.animatedBodies))
        return nullptr;
    auto body = std::make_unique<AnimatedBody>(*this);
    AnimatedBody* result = body.get();
    m_bodies.push_back(std::move(body));
    return result;
}

static BodyCore& CoreOfFace(PhysBody* body)
{
    if (PhysRigidBody* rigid = body->AsRigidBody())
        return static_cast<RigidBody*>(rigid)->m_core;
    return static_cast<AnimatedBody*>(body->AsAnimatedBody())->m_core;
}

void Simulator::FreeBody(PhysBody* body)
{
    if (!body)
        return;
    const auto it = std::find_if(m_bodies.begin(), m_bodies.end(), [&](const auto& b) { return b.get() == body; });
    if (it == m_bodies.end())
        return;
    BodyCore& core = CoreOfFace(body);
    if (core.m_freed)
        return;
    core.m_freed = true;
    core.RemoveFromWorld();
    if (core.m_type == PhysBodyType::Animated)
        --m_usedAnimated;
    else
        --(core.m_particle ? m_usedParticles : m_usedRigid);
    m_usedGeometries -= static_cast<int>(core.m_geometries.size());
    m_usedSensors -= static_cast<int>(core.m_sensors.size());
    m_usedControllers -= static_cast<int>(core.m_controllers.size());
    // Sensors of other bodies must not keep a pointer to it.
    for (BodyCore* other : m_working) {
        for (const auto& sensor : other->m_sensors) {
            if (sensor->m_rigid == body || sensor->m_animated == body)
                sensor->ClearDetection();
        }
    }
    if (m_dispatching) {
        m_deferredFrees = true;
        return;
    }
    Discharge(core);
    m_bodies.erase(it);
}

void Simulator::SetTerrainTriangleQueryCallback(PhysTerrainQueryCallback callback)
{
    m_terrainQuery = std::move(callback);
    if (m_terrain)
        return;
    m_terrainShape = std::make_unique<TerrainShape>(*this);
    m_terrain = std::make_unique<btCollisionObject>();
    m_terrain->setCollisionShape(m_terrainShape.get());
    m_terrain->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    // Asleep, as Bullet keeps its static bodies: a body that fell asleep on it is not collided
    // with it again until something wakes it.
    m_terrain->setActivationState(ISLAND_SLEEPING);
    m_terrain->setUserPointer(nullptr);
    m_world->addCollisionObject(m_terrain.get());
}

int Simulator::PairResponse(const btCollisionObject* a, const btCollisionObject* b) const
{
    const BodyCore* ca = CoreOf(a);
    const BodyCore* cb = CoreOf(b);
    // Rigid particles do not collide with each other.
    if (ca && cb && ca->m_particle && cb->m_particle)
        return PhysResponseIgnore;
    return GetCollisionResponse(ca ? ca->m_collisionId : kPhysTerrainId, cb ? cb->m_collisionId : kPhysTerrainId);
}

// Material of one side of a contact: the body's geometry named by the compound child index, or
// the terrain triangle named by the triangle index.
int Simulator::MaterialOf(const btCollisionObject* object, int index, Geometry** geometry) const
{
    *geometry = nullptr;
    if (const BodyCore* core = CoreOf(object)) {
        Geometry* g = core->GeometryOfChild(index);
        if (!g && !core->m_childGeometry.empty())
            g = core->m_childGeometry.front();
        *geometry = g;
        return g ? g->GetMaterialIndex() : 0;
    }
    // Contacts are sorted out right after the query that produced them, so the arrays it handed
    // back are the ones the triangle index points into.
    return index >= 0 && index < m_lastTriangleCount ? m_lastTriangles[index].materialId : 0;
}

void Simulator::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    Simulator& sim = static_cast<Dispatcher&>(dispatcher).m_sim;
    const auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    // Two things at rest (asleep, or fixed) have nothing to work out: a level's sleeping props lie
    // against each other and the ground in thousands of pairs.
    if (!a->isActive() && !b->isActive())
        return;
    // Collision ids may change after the pair was made.
    const int response = sim.PairResponse(a, b);
    if (response == PhysResponseIgnore)
        return;
    sim.m_queryBody = CoreOf(a) ? CoreOf(a) : CoreOf(b);
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
    sim.RecordContact(pair, response);
    sim.m_queryBody = nullptr;
}

// Combines the materials of every contact point by minimum, notes the deepest penetration for
// the contact callback and drops the points of pairs that must not push each other.
void Simulator::RecordContact(btBroadphasePair& pair, int response)
{
    if (!pair.m_algorithm)
        return;
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    PendingContact deepest;
    bool penetrating = false;
    for (int m = 0; m < manifolds.size(); ++m) {
        btPersistentManifold* manifold = manifolds[m];
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int p = 0; p < manifold->getNumContacts(); ++p) {
            btManifoldPoint& point = manifold->getContactPoint(p);
            Geometry* g0 = nullptr;
            Geometry* g1 = nullptr;
            const int m0 = MaterialOf(o0, point.m_index0, &g0);
            const int m1 = MaterialOf(o1, point.m_index1, &g1);
            float f0 = 0, r0 = 0, f1 = 0, r1 = 0;
            GetMaterial(m0, f0, r0);
            GetMaterial(m1, f1, r1);
            point.m_combinedFriction = std::min(f0, f1);
            point.m_combinedRestitution = std::min(r0, r1);
            if (!(response & PhysResponseCallback) || point.getDistance() >= 0.0f)
                continue;
            if (penetrating && -point.getDistance() <= deepest.info.penetration)
                continue;
            penetrating = true;
            PhysCollisionInfo& c = deepest.info;
            // The terrain, when involved, is always side B.
            const bool swap = CoreOf(o0) == nullptr;
            const btCollisionObject* oa = swap ? o1 : o0;
            const btCollisionObject* ob = swap ? o0 : o1;
            deepest.a = CoreOf(oa);
            deepest.b = CoreOf(ob);
            c.typeA = deepest.a ? deepest.a->m_type : PhysBodyType::Terrain;
            c.typeB = deepest.b ? deepest.b->m_type : PhysBodyType::Terrain;
            c.bodyA = deepest.a ? &deepest.a->m_face : nullptr;
            c.bodyB = deepest.b ? &deepest.b->m_face : nullptr;
            c.geometryA = swap ? g1 : g0;
            c.geometryB = swap ? g0 : g1;
            c.materialIdA = swap ? m1 : m0;
            c.materialIdB = swap ? m0 : m1;
            c.worldContactPointA = FromBt(swap ? point.getPositionWorldOnB() : point.getPositionWorldOnA());
            c.worldContactPointB = FromBt(swap ? point.getPositionWorldOnA() : point.getPositionWorldOnB());
            // Bullet's normal points from body 1 towards body 0.
            c.collisionNormal = FromBt(swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
            c.penetration = -point.getDistance();
        }
        if (!(response & PhysResponseImpulse))
            manifold->clearManifold();
    }
    if (penetrating)
        m_contacts.push_back(deepest);
}

void Simulator::Advance(float step)
{
    if (!(step > 0.0f))
        return;
    ApplyControllerForces();
    CastSensors();
    m_contacts.clear();
    m_world->stepSimulation(step, 0);
    m_dispatching = true;
    FireContacts();
    RunControllers(step);
    m_dispatching = false;
    if (m_deferredFrees) {
        m_deferredFrees = false;
        std::erase_if(m_working, [](const BodyCore* core) { return core->m_freed; });
        std::erase_if(m_bodies, [](const auto& body) { return CoreOfFace(body.get()).m_freed; });
    }
}

void Simulator::Enlist(BodyCore& core)
{
    const auto at = std::lower_bound(m_working.begin(), m_working.end(), core.m_serial,
                                     [](const BodyCore* c, uint64_t serial) { return c->m_serial < serial; });
    if (at == m_working.end() || *at != &core)
        m_working.insert(at, &core);
}

void Simulator::Discharge(const BodyCore& core)
{
    std::erase(m_working, &core);
}

void Simulator::ApplyControllerForces()
{
    for (BodyCore* working : m_working) {
        BodyCore& core = *working;
        if (!core.m_inWorld)
            continue;
        for (const auto& controller : core.m_controllers) {
            const Vec3 linear = controller->m_force * controller->m_step;
            const Vec3 angular = controller->m_torque * controller->m_step;
            controller->m_force = controller->m_torque = Vec3();
            if (linear == Vec3() && angular == Vec3())
                continue;
            core.m_object.applyCentralImpulse(ToBt(linear));
            core.m_object.applyTorqueImpulse(ToBt(angular));
            core.Wake();
        }
    }
}

namespace {

// Every object whose broadphase bounds overlap a box.
class CollectNear final : public btBroadphaseAabbCallback {
public:
    explicit CollectNear(std::vector<const btCollisionObject*>& out) : m_out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        m_out.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }

private:
    std::vector<const btCollisionObject*>& m_out;
};

} // namespace

void Simulator::CastSensors()
{
    for (BodyCore* working : m_working) {
        BodyCore& core = *working;
        for (const auto& sensor : core.m_sensors)
            sensor->ClearDetection();
        if (!core.m_inWorld || core.m_sensors.empty())
            continue;
        const btTransform pose = core.m_object.getWorldTransform();
        // One broadphase query for all of the body's rays (a car's 36 wheel rays lie within a
        // few units) rather than one walk of the broadphase tree per ray.
        btVector3 low(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
        btVector3 high = -low;
        for (const auto& sensor : core.m_sensors) {
            const btVector3 from = pose * ToBt(sensor->m_pos);
            const btVector3 to = from + pose.getBasis() * ToBt(sensor->m_line);
            low.setMin(from);
            low.setMin(to);
            high.setMax(from);
            high.setMax(to);
        }
        m_nearSensors.clear();
        CollectNear collect(m_nearSensors);
        m_broadphase.aabbTest(low, high, collect);
        for (const auto& sensor : core.m_sensors)
            CastSensor(core, *sensor, pose);
    }
}

namespace {

// Nearest hit of one sensor ray, skipping its own body, "ignore" pairs, capsules and boxes the
// ray starts inside.
class SensorRay final : public btCollisionWorld::RayResultCallback {
public:
    SensorRay(const Simulator& sim, const BodyCore& self, const btVector3& from)
        : m_sim(sim), m_self(self), m_from(from)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object == &m_self.m_object)
            return false;
        return m_sim.PairResponse(&m_self.m_object, object) != PhysResponseIgnore;
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_collisionObject;
        const int part = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        if (const BodyCore* core = Simulator::CoreOf(object)) {
            const Geometry* geometry = core->GeometryOfChild(part);
            if (!geometry || geometry->GetShape() == PhysGeometryShape::Cylinder)
                return m_closestHitFraction;
            if (geometry->GetShape() == PhysGeometryShape::Box && StartsInside(*core, *geometry))
                return m_closestHitFraction;
        }
        if (result.m_hitFraction >= m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = object;
        m_part = part;
        m_normal = normalInWorldSpace ? result.m_hitNormalLocal
                                      : object->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        return result.m_hitFraction;
    }

    int m_part = -1;
    btVector3 m_normal{0, 0, 0};

private:
    bool StartsInside(const BodyCore& core, const Geometry& box) const
    {
        const btTransform world = core.m_object.getWorldTransform() * box.LocalTransform();
        const btVector3 local = world.invXform(m_from);
        const Vec3 half = box.GetBoxSize() * 0.5f;
        return std::fabs(local.x()) <= std::fabs(half.x) && std::fabs(local.y()) <= std::fabs(half.y) &&
               std::fabs(local.z()) <= std::fabs(half.z);
    }

    const Simulator& m_sim;
    const BodyCore& m_self;
    btVector3 m_from;
};

} // namespace

void Simulator::CastSensor(BodyCore& core, Sensor& sensor, const btTransform& pose)
{
    const btVector3 from = pose * ToBt(sensor.m_pos);
    const btVector3 line = pose.getBasis() * ToBt(sensor.m_line);
    if (line.length2() == 0)
        return;
    const btVector3 to = from + line;
    SensorRay ray(*this, core, from);
    m_queryBody = &core;
    // What the world's ray test does for each object the broadphase finds along the ray, over
    // the objects found near the body's rays.
    const btTransform fromPose(btMatrix3x3::getIdentity(), from);
    const btTransform toPose(btMatrix3x3::getIdentity(), to);
    btVector3 inverse;
    inverse[0] = line[0] == btScalar(0) ? BT_LARGE_FLOAT : btScalar(1) / line[0];
    inverse[1] = line[1] == btScalar(0) ? BT_LARGE_FLOAT : btScalar(1) / line[1];
    inverse[2] = line[2] == btScalar(0) ? BT_LARGE_FLOAT : btScalar(1) / line[2];
    const unsigned int sign[3] = {inverse[0] < 0.0, inverse[1] < 0.0, inverse[2] < 0.0};
    for (const btCollisionObject* object : m_nearSensors) {
        btBroadphaseProxy* proxy = const_cast<btCollisionObject*>(object)->getBroadphaseHandle();
        if (!proxy || !ray.needsCollision(proxy))
            continue;
        // The broadphase tree's own bounds of the object, as the world's ray test walks them.
        const btDbvtVolume& volume = static_cast<btDbvtProxy*>(proxy)->leaf->volume;
        const btVector3 bounds[2] = {volume.Mins(), volume.Maxs()};
        btScalar along = 0;
        if (!btRayAabb2(from, inverse, sign, bounds, along, 0, 1))
            continue;
        btCollisionWorld::rayTestSingle(fromPose, toPose, const_cast<btCollisionObject*>(object),
                                        object->getCollisionShape(), object->getWorldTransform(), ray);
    }
    m_queryBody = nullptr;
    if (!ray.hasHit())
        return;
    const float fraction = ray.m_closestHitFraction;
    sensor.m_depth = (1.0f - fraction) * line.length();
    sensor.m_point = FromBt(from.lerp(to, fraction));
    sensor.m_normal = FromBt(ray.m_normal.length2() > 0 ? ray.m_normal.normalized() : ray.m_normal);
    Geometry* geometry = nullptr;
    sensor.m_material = MaterialOf(ray.m_collisionObject, ray.m_part, &geometry);
    if (BodyCore* hit = CoreOf(ray.m_collisionObject)) {
        sensor.m_rigid = hit->m_face.AsRigidBody();
        sensor.m_animated = hit->m_face.AsAnimatedBody();
    }
}

void Simulator::FireContacts()
{
    if (!m_contactCallback)
        return;
    for (const PendingContact& contact : m_contacts) {
        // A body freed by an earlier callback of this step is not reported.
        if ((contact.a && contact.a->m_freed) || (contact.b && contact.b->m_freed))
            continue;
        m_contactCallback(contact.info);
    }
    m_contacts.clear();
}

void Simulator::RunControllers(float step)
{
    // Bodies created by the callbacks join from the next step on.
    const size_t count = m_working.size();
    for (size_t i = 0; i < count; ++i) {
        BodyCore& core = *m_working[i];
        if (!core.m_inWorld || core.m_type != PhysBodyType::Rigid)
            continue;
        const size_t controllers = core.m_controllers.size();
        for (size_t k = 0; k < controllers && !core.m_freed; ++k) {
            Controller& controller = *core.m_controllers[k];
            if (!controller.m_callback)
                continue;
            if (--controller.m_countdown > 0)
                continue;
            controller.m_countdown = controller.m_period;
            controller.m_step = step;
            controller.m_callback->OnControllerStep(&controller, step);
        }
    }
}

} // namespace

std::unique_ptr<PhysSimulator> PhysSimulator::Create(const PhysSizeInfo& sizes, const Vec3& gravity)
{
    return std::make_unique<Simulator>(sizes, gravity);
}
