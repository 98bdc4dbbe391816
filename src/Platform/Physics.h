#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "Platform/Math.h"

// The rigid-body simulator the game calls: a world of size-limited pools (bodies, geometries,
// sensors, controllers), box and "cylinder" geometries, line sensors, per-body controllers,
// materials, a collision response table, a contact callback and a terrain whose triangles the game
// hands over on demand. Built over Bullet; no Bullet type appears here.
//
// Conventions: the world and every pose use the engine's vectors and quaternions (a quaternion
// rotates the same way as in Math.h). World matrices come back in the engine's row-vector form.
// Where the behaviour differs from a plain rigid-body engine it says so beside the declaration.

class PhysRigidBody;
class PhysAnimatedBody;

// A terrain triangle as the game stores it: three vertex indices into the game's vertex array.
struct PhysTriangle {
    int32_t indices[3] = {-1, -1, -1};
    int32_t materialId = 0;
    uint32_t flag = 0;
    uint32_t userData = 0;
};

enum class PhysBodyType { Terrain, Rigid, Animated };

// Collision responses between two collision ids: bit 0 pushes the bodies apart, bit 1 reports
// the contact to the contact callback.
enum PhysResponse : int { PhysResponseIgnore = 0, PhysResponseImpulse = 1, PhysResponseCallback = 2,
                          PhysResponseImpulseCallback = 3 };

// Collision id standing for the terrain in the response table.
constexpr int kPhysTerrainId = -1;
// Collision ids 0 .. kPhysMaxCollisionId - 1 may be used by bodies.
constexpr int kPhysMaxCollisionId = 64;
constexpr int kPhysMaxMaterials = 256;

// Pool sizes. Every count is a hard limit: a creator past its pool hands back null.
// Overlapped pairs, constraints and terrain nodes are accepted; nothing here is limited by them.
struct PhysSizeInfo {
    int32_t rigidBodies = 500;
    int32_t animatedBodies = 1000;
    int32_t rigidParticles = 1000;
    int32_t controllers = 500;
    int32_t overlappedPairs = 2000;
    int32_t geometries = 2000;
    int32_t constraints = 30;
    int32_t constraintSets = 30;
    int32_t constraintBuffer = 300;
    int32_t sensors = 100;
    int32_t terrainNodesStart = 200;
    int32_t terrainNodesGrowBy = -1;
};

enum class PhysGeometryShape { None, Box, Cylinder };

class PhysGeometry {
public:
    virtual ~PhysGeometry() = default;
    // Full edge lengths along the geometry's local x, y and z.
    virtual void SetBoxSize(float x, float y, float z) = 0;
    virtual Vec3 GetBoxSize() const = 0;
    // A capsule along the geometry's local y axis: `height` is the straight part, the two
    // hemispherical caps of radius diameter / 2 come on top of it.
    virtual void SetCylinder(float diameter, float height) = 0;
    virtual PhysGeometryShape GetShape() const = 0;
    // Pose in the body's frame. The upper 3x3 is read in the column-vector form (body point =
    // R * local point), row 3 holds the translation. So a matrix built by MatRotationQuat from
    // the conjugate of q turns the geometry by q.
    virtual void SetTransform(const Mat4& local) = 0;
    virtual Mat4 GetTransform() const = 0;
    virtual void SetMaterialIndex(int index) = 0;
    virtual int GetMaterialIndex() const = 0;
};

// A ray fixed to a body, cast from the body's pose at the start of every step. The nearest hit
// wins. Hits on a box the ray starts inside, on capsule geometries and on bodies whose response
// to the sensor's body is "ignore" are not reported.
class PhysSensor {
public:
    virtual ~PhysSensor() = default;
    // Origin and full ray vector, in the body's frame.
    virtual void SetLineSensor(const Vec3& position, const Vec3& lineVector) = 0;
    virtual Vec3 GetLinePos() const = 0;
    virtual Vec3 GetLineVector() const = 0;
    // Length of the ray beyond the hit point; 0 when nothing was hit.
    virtual float GetDetectDepth() const = 0;
    virtual Vec3 GetDetectNormal() const = 0;
    virtual Vec3 GetDetectContactPoint() const = 0;
    // The body hit; both null for the terrain or no hit.
    virtual PhysRigidBody* GetDetectRigidBody() const = 0;
    virtual PhysAnimatedBody* GetDetectAnimatedBody() const = 0;
    virtual int GetDetectMaterial() const = 0;
};

class PhysController;

// Called for a body's controller at the end of each step it is due.
class IPControllerCallback {
public:
    virtual ~IPControllerCallback() = default;
    virtual void OnControllerStep(PhysController* controller, float step) = 0;
};

// The force and torque a controller sets act during the next step's integration (as impulses of
// force x step and torque x step, so no accumulator can add them up twice). They are consumed by
// that step: a controller sets them anew each time it runs.
class PhysController {
public:
    virtual ~PhysController() = default;
    virtual PhysRigidBody* GetRigidBody() const = 0;
    virtual void SetControllerForce(const Vec3& force) = 0;
    virtual void SetControllerTorque(const Vec3& torque) = 0;
    virtual Vec3 GetControllerForce() const = 0;
    virtual Vec3 GetControllerTorque() const = 0;
};

class PhysBody {
public:
    virtual ~PhysBody() = default;
    virtual PhysBodyType GetType() const = 0;
    virtual PhysRigidBody* AsRigidBody() = 0;
    virtual PhysAnimatedBody* AsAnimatedBody() = 0;

    // Null when the geometry or sensor pool is used up.
    virtual PhysGeometry* AddGeometry() = 0;
    virtual int GetGeometryCount() const = 0;
    virtual PhysGeometry* GetGeometry(int index) const = 0;
    virtual PhysSensor* AddSensor() = 0;
    // Brings the collision bounds up to date with the geometries.
    virtual void UpdateBoundingInfo() = 0;

    virtual void SetCollisionID(int id) = 0;
    virtual int GetCollisionID() const = 0;
    // One 32-bit word for the game's contact handling, and separately the owning game object.
    virtual void SetUserData(uint32_t word) = 0;
    virtual uint32_t GetUserData() const = 0;
    virtual void SetOwner(void* owner) = 0;
    virtual void* GetOwner() const = 0;

    // Setting a new pose wakes a sleeping body; setting the pose it has changes nothing.
    virtual void SetPos(const Vec3& position) = 0;
    virtual Vec3 GetPos() const = 0;
    virtual void SetRotation(const Quat& rotation) = 0;
    virtual Quat GetRotationQ() const = 0;
    // World matrix in the engine's row-vector form: rows 0-2 the body's axes, row 3 its position.
    virtual Mat4 GetTransform() const = 0;

    // An inactive body is out of the world: it neither moves, collides, senses nor is sensed.
    virtual void Active(bool active) = 0;
    virtual bool IsActive() const = 0;
};

class PhysRigidBody : public PhysBody {
public:
    virtual bool IsParticle() const = 0;
    // A mass of 0 or less leaves the body immovable.
    virtual void SetMass(float mass) = 0;
    virtual float GetMass() const = 0;
    virtual void SetInertiaTensor(const Vec3& diagonal) = 0;
    virtual void SetLinearDamping(float damping) = 0;
    virtual void SetAngularDamping(float damping) = 0;
    virtual Vec3 GetVelocity() const = 0;
    virtual void SetVelocity(const Vec3& velocity) = 0;
    virtual Vec3 GetAngularVelocity() const = 0;
    virtual Vec3 GetAngularMomentum() const = 0;
    virtual void SetAngularMomentum(const Vec3& momentum) = 0;
    // Velocity of the body point at `offset` from its position (world axes).
    virtual Vec3 GetVelocityAtPoint(const Vec3& offset) const = 0;
    // Adds the impulse to the linear momentum and its moment about the body's position to the
    // angular momentum; wakes the body.
    virtual void ApplyImpulse(const Vec3& impulse, const Vec3& worldPoint) = 0;
    // period 0 or 1: every step; n: every n-th step. Null when the controller pool is used up.
    virtual PhysController* AddController(IPControllerCallback* callback, int period) = 0;
    virtual void RemoveController(PhysController* controller) = 0;
    // True while the body sleeps (resting, not simulated until something wakes it).
    virtual bool IsIdle() const = 0;
};

// A fixed body: it never moves by itself and never collides with the terrain or with another
// fixed body (or a rigid body of no mass); moving bodies and sensor rays meet it as usual.
class PhysAnimatedBody : public PhysBody {
};

// What the contact callback receives. For the terrain the body and geometry are null and the
// material is the triangle's.
struct PhysCollisionInfo {
    PhysBodyType typeA = PhysBodyType::Terrain;
    PhysBodyType typeB = PhysBodyType::Terrain;
    PhysBody* bodyA = nullptr;
    PhysBody* bodyB = nullptr;
    PhysGeometry* geometryA = nullptr;
    PhysGeometry* geometryB = nullptr;
    int materialIdA = 0;
    int materialIdB = 0;
    Vec3 worldContactPointA;
    Vec3 worldContactPointB;
    // Points from B towards A.
    Vec3 collisionNormal;
    float penetration = 0.0f;
};

// The terrain triangles near a box, as the game hands them back: candidate indices into its
// triangle array, whose vertex indices point into its vertex array (x, y, z; w unused). Indices
// outside the arrays are skipped.
struct PhysTerrainQuery {
    const int32_t* candidates = nullptr;
    int32_t candidateCount = 0;
    const PhysTriangle* triangles = nullptr;
    int32_t triangleCount = 0;
    const Vec4* vertices = nullptr;
    int32_t vertexCount = 0;
};

// Fires once per penetrating pair per step for pairs whose response has the callback bit, after
// the step's collisions are all known; bodies may be created inside it.
using PhysContactCallback = std::function<void(const PhysCollisionInfo& info)>;
// Asked whenever a body (or a sensor ray of `body`) needs the terrain between minBound and
// maxBound; `body` is null when no body is known.
using PhysTerrainQueryCallback =
    std::function<void(const Vec3& minBound, const Vec3& maxBound, PhysTerrainQuery& out, PhysBody* body)>;

class PhysSimulator {
public:
    static std::unique_ptr<PhysSimulator> Create(const PhysSizeInfo& sizes, const Vec3& gravity);
    virtual ~PhysSimulator() = default;

    // Null when the pool of that kind is used up. A new body is active at the origin, unrotated,
    // with mass 1, unit inertia, collision id 0 and no geometry.
    virtual PhysRigidBody* CreateRigidBody() = 0;
    virtual PhysRigidBody* CreateRigidParticle() = 0;
    virtual PhysAnimatedBody* CreateAnimatedBody() = 0;
    // Frees the body with its geometries, sensors and controllers; sensors that saw it forget it.
    // Null is ignored.
    virtual void FreeRigidBody(PhysRigidBody* body) = 0;
    virtual void FreeAnimatedBody(PhysAnimatedBody* body) = 0;

    // Friction and restitution of a contact are the smaller of the two materials' values.
    virtual void SetMaterial(int index, float friction, float restitution) = 0;
    virtual bool GetMaterial(int index, float& friction, float& restitution) const = 0;
    // Symmetric; every pair starts with PhysResponseImpulse. Ids outside -1 .. 63 are ignored.
    virtual void SetCollisionResponse(int idA, int idB, int response) = 0;
    virtual int GetCollisionResponse(int idA, int idB) const = 0;

    virtual void SetCollisionCallback(PhysContactCallback callback) = 0;
    // Installs the terrain: until a query callback is set there is none.
    virtual void SetTerrainTriangleQueryCallback(PhysTerrainQueryCallback callback) = 0;

    virtual void Gravity(const Vec3& gravity) = 0;
    virtual Vec3 Gravity() const = 0;

    // One fixed step: apply the controllers' force and torque from the last step, cast the
    // sensors, integrate and collide, fire the contact callbacks, run the controllers.
    // A step of 0 or less does nothing.
    virtual void Advance(float step) = 0;
};
