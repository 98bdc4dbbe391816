/*
 * Provides fakes for the platform's physics objects and for the game's physics services, so a
 * car's step can run without a simulator. FakeRigidBody owns the FakeSensors it hands out, up to
 * sensorLimit, and keeps its pose in a matrix whose row 3 holds the position. When a controller is
 * added it makes a FakeController, which only keeps the force and torque it is given.
 * RecordingServices answers level questions from plain fields and turns each sound, command, shot,
 * particle and debug request into an entry that a test can compare. Tests write sensor hits,
 * velocity and service fields directly and read back what was recorded.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Core/PGameObject.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PhysicsServices.h"
#include "Platform/Physics.h"
#include "Sound/NSound.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace PhysicsTest {

// Stand-ins for the simulator's objects, so the car's step can be driven by hand: a sensor shows
// whatever hit the test puts in it, the body answers with the pose and velocity the test sets.

class FakeSensor : public PhysSensor {
public:
    // Stores the ray exactly as given, so a test can check the position and vector the car chose
    // for each wheel.
    void SetLineSensor(const Vec3& position, const Vec3& lineVector) override
    {
        pos = position;
        line = lineVector;
    }
    Vec3 GetLinePos() const override { return pos; }
    Vec3 GetLineVector() const override { return line; }
    // Depth, normal, contact and hit bodies are plain fields the test fills in; a depth of 0 is
    // how CarRig::Ground marks a ray that hits nothing.
    float GetDetectDepth() const override { return depth; }
    Vec3 GetDetectNormal() const override { return normal; }
    Vec3 GetDetectContactPoint() const override { return contact; }
    PhysRigidBody* GetDetectRigidBody() const override { return hitBody; }
    PhysAnimatedBody* GetDetectAnimatedBody() const override { return hitAnimated; }
    // Every hit reports material 0.
    int GetDetectMaterial() const override { return 0; }

    Vec3 pos, line;
    float depth = 0.0f;
    // Defaults to a normal pointing up +z, matching flat ground.
    Vec3 normal{0, 0, 1};
    Vec3 contact;
    PhysRigidBody* hitBody = nullptr;
    PhysAnimatedBody* hitAnimated = nullptr;
};

// An animated body that only stands where it is put (a tunnel's).
class FakeAnimatedBody : public PhysAnimatedBody {
public:
    // Stays at the origin with identity rotation and no geometry or sensors; only its collision ID
    // is fixed, at 2.
    PhysBodyType GetType() const override { return PhysBodyType::Animated; }
    PhysRigidBody* AsRigidBody() override { return nullptr; }
    PhysAnimatedBody* AsAnimatedBody() override { return this; }
    PhysGeometry* AddGeometry() override { return nullptr; }
    int GetGeometryCount() const override { return 0; }
    PhysGeometry* GetGeometry(int) const override { return nullptr; }
    PhysSensor* AddSensor() override { return nullptr; }
    void UpdateBoundingInfo() override {}
    void SetCollisionID(int) override {}
    // The constant 2 gives the car a non-zero collision ID to read when a ray hits this body.
    int GetCollisionID() const override { return 2; }
    void SetUserData(uint32_t) override {}
    uint32_t GetUserData() const override { return 0; }
    void SetOwner(void*) override {}
    void* GetOwner() const override { return nullptr; }
    void SetPos(const Vec3&) override {}
    Vec3 GetPos() const override { return Vec3(); }
    void SetRotation(const Quat&) override {}
    Quat GetRotationQ() const override { return QuatIdentity(); }
    Mat4 GetTransform() const override { return MatIdentity(); }
    void Active(bool) override {}
    bool IsActive() const override { return true; }
};

class FakeController : public PhysController {
public:
    // Keeps the body it was made for and answers GetRigidBody with it.
    explicit FakeController(PhysRigidBody* rigid) : body(rigid) {}
    PhysRigidBody* GetRigidBody() const override { return body; }
    // The last force and torque set stay in public fields, so CarRig::Step can read the torque
    // after the car's step.
    void SetControllerForce(const Vec3& f) override { force = f; }
    void SetControllerTorque(const Vec3& t) override { torque = t; }
    Vec3 GetControllerForce() const override { return force; }
    Vec3 GetControllerTorque() const override { return torque; }

    PhysRigidBody* body;
    Vec3 force, torque;
};

class FakeRigidBody : public PhysRigidBody {
public:
    PhysBodyType GetType() const override { return PhysBodyType::Rigid; }
    PhysRigidBody* AsRigidBody() override { return this; }
    PhysAnimatedBody* AsAnimatedBody() override { return nullptr; }
    PhysGeometry* AddGeometry() override { return nullptr; }
    int GetGeometryCount() const override { return 0; }
    PhysGeometry* GetGeometry(int) const override { return nullptr; }
    // Once sensorLimit sensors exist it returns null, which lets a test run a car short of rays;
    // the unique_ptrs keep each sensor at a fixed address as the vector grows.
    PhysSensor* AddSensor() override
    {
        if (static_cast<int>(sensors.size()) >= sensorLimit)
            return nullptr;
        sensors.push_back(std::make_unique<FakeSensor>());
        return sensors.back().get();
    }
    void UpdateBoundingInfo() override { ++boundsUpdates; }
    void SetCollisionID(int id) override { collisionId = id; }
    int GetCollisionID() const override { return collisionId; }
    void SetUserData(uint32_t word) override { userData = word; }
    uint32_t GetUserData() const override { return userData; }
    void SetOwner(void* o) override { owner = o; }
    void* GetOwner() const override { return owner; }
    // The translation lives in row 3 of the pose matrix, the same row GetPos reads.
    void SetPos(const Vec3& p) override { pose(3, 0) = p.x, pose(3, 1) = p.y, pose(3, 2) = p.z; }
    Vec3 GetPos() const override { return Vec3(pose(3, 0), pose(3, 1), pose(3, 2)); }
    void SetRotation(const Quat& q) override
    {
        // Rebuilding the pose from the quaternion would zero the translation, so the position is
        // saved first and written back afterwards.
        const Vec3 p = GetPos();
        pose = MatRotationQuat(q);
        SetPos(p);
        // The quaternion is kept apart because GetRotationQ returns it as given and does not
        // recover it from the matrix.
        rotation = q;
    }
    Quat GetRotationQ() const override { return rotation; }
    Mat4 GetTransform() const override { return pose; }
    void Active(bool a) override { active = a; }
    bool IsActive() const override { return active; }
    bool IsParticle() const override { return false; }
    void SetMass(float m) override { mass = m; }
    float GetMass() const override { return mass; }
    void SetInertiaTensor(const Vec3& d) override { inertia = d; }
    void SetLinearDamping(float d) override { linearDamping = d; }
    void SetAngularDamping(float d) override { angularDamping = d; }
    Vec3 GetVelocity() const override { return velocity; }
    void SetVelocity(const Vec3& v) override { velocity = v; }
    Vec3 GetAngularVelocity() const override { return angularVelocity; }
    Vec3 GetAngularMomentum() const override { return angularMomentum; }
    void SetAngularMomentum(const Vec3& m) override { angularMomentum = m; }
    // Returns the linear velocity whatever the point, so spin adds nothing at a wheel.
    Vec3 GetVelocityAtPoint(const Vec3&) const override { return velocity; }
    // Only the impulse is recorded; it does not change velocity.
    void ApplyImpulse(const Vec3& impulse, const Vec3&) override { impulses.push_back(impulse); }
    // Each call replaces the previous controller, destroying it, and records the callback the body
    // would call every step.
    PhysController* AddController(IPControllerCallback* callback, int) override
    {
        controllerCallback = callback;
        controller = std::make_unique<FakeController>(this);
        return controller.get();
    }
    // Clears only the callback; the controller object lives on until the body does.
    void RemoveController(PhysController*) override { controllerCallback = nullptr; }
    // The body never reports itself idle.
    bool IsIdle() const override { return false; }

    Mat4 pose = MatIdentity();
    Quat rotation = QuatIdentity();
    std::vector<std::unique_ptr<FakeSensor>> sensors;
    // High enough that a four-wheel car never runs out of rays unless a test lowers it.
    int sensorLimit = 1000;
    std::unique_ptr<FakeController> controller;
    IPControllerCallback* controllerCallback = nullptr;
    int collisionId = 0;
    uint32_t userData = 0;
    void* owner = nullptr;
    bool active = true;
    float mass = 1.0f;
    Vec3 inertia{1, 1, 1};
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    Vec3 velocity, angularMomentum, angularVelocity;
    std::vector<Vec3> impulses;
    // Counts UpdateBoundingInfo calls.
    int boundsUpdates = 0;
};

// Records what physics and the cars ask of the game; level facts are plain fields.
class RecordingServices : public IPPhysicsServices {
public:
    int GetLevelIndex() const override { return levelIndex; }
    bool IsLevelStarted() const override { return started; }
    CPGameObject* GetPlayer() const override { return player; }
    // With no zones listed, every x counts as dust; otherwise both ends are inclusive, so with
    // zone (10, 20) x = 20 is inside and 20.5 is not.
    bool InDustZone(float x) const override
    {
        if (zones.empty())
            return true;
        for (const auto& zone : zones) {
            if (zone.first <= x && x <= zone.second)
                return true;
        }
        return false;
    }
    // A null body is never a tunnel, even while tunnel is still null.
    bool IsTunnelBody(const PhysAnimatedBody* body) const override { return body && body == tunnel; }
    bool IsTrafficVehicle(const CPGameObject*) const override { return traffic; }
    // Every object gets the same sound name.
    std::string GetSoundName(const CPGameObject*) const override { return "uaz"; }
    void SetCameraBoostTimer(float seconds) override { cameraBoost = seconds; }

    CPSmartPointer<CNSound> CreateSound(const std::string& file, bool is3D, bool forceNew) override
    {
        // Records an entry such as "jeep_main.wav 2d" or "vizg.wav 3d new", giving 2D or 3D and
        // whether a new instance was forced.
        created.push_back(file + (is3D ? " 3d" : " 2d") + (forceNew ? " new" : ""));
        // The car owns what it is given, as with the game's own services.
        return CPSmartPointer<CNSound>(new CNSound(nullptr, file, is3D ? CNSound::kMode3D : CNSound::kMode2D));
    }
    void SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float lo, float hi) override
    {
        // Distances are recorded as whole numbers, so 0.9 would show as 0.
        distances.push_back(sound->GetPath() + " " + std::to_string(int(lo)) + " " + std::to_string(int(hi)));
    }
    bool IsPlaying(CNSound*) const override { return false; }
    // Play, stop, rewind and named requests all go into one events list in call order, with "
    // loop" added to looping plays.
    void Play(CNSound* sound, bool loop) override { events.push_back("play " + sound->GetPath() + (loop ? " loop" : "")); }
    void Stop(CNSound* sound) override { events.push_back("stop " + sound->GetPath()); }
    void Rewind(CNSound* sound) override { events.push_back("rewind " + sound->GetPath()); }
    // Only the last frequency scale set is kept, in pitch.
    void SetFrequencyScale(CNSound*, float scale) override { pitch = scale; }
    void PlayNamedSound(const std::string& name) override { events.push_back("named " + name); }
    CPSmartPointer<CNSound> GetNamedSound(const std::string& name) override
    {
        // The named sound is created once, under the first name asked for; later calls return that
        // same sound whatever the name.
        if (!namedSound)
            namedSound = std::make_unique<CNSound>(nullptr, name, CNSound::kMode2D);
        return namedSound.get();
    }
    void AddParticleSystem(const SPParticleSpawn& request) override { particles.push_back(request); }
    void CreateShot(const std::string& prototype, const Vec3& position, const Vec3&, float) override
    {
        shots.push_back(prototype);
        shotPositions.push_back(position);
    }
    // Commands by name and by category land in the same list as "target command params", so a test
    // sees both in call order.
    void SendCommandByName(const std::string& script, const std::string& command, const std::string& params) override
    {
        commands.push_back(script + " " + command + " " + params);
    }
    void SendCommandByCategory(const std::string& category, const std::string& command,
                               const std::string& params) override
    {
        commands.push_back(category + " " + command + " " + params);
    }
    // Impulses sent to game objects are ignored.
    void ApplyImpulse(CPGameObject*, const Vec3&, const Vec3&) override {}
    // Only the colour of each debug line is kept.
    void AddDebugLine(uint32_t colour, const Vec3&, const Vec3&) override { debugLines.push_back(colour); }

    int levelIndex = 0;
    // The level counts as started unless a test clears this.
    bool started = true;
    CPGameObject* player = nullptr;
    std::vector<std::pair<float, float>> zones;
    const PhysAnimatedBody* tunnel = nullptr;
    bool traffic = false;
    float cameraBoost = 0.0f;
    std::unique_ptr<CNSound> namedSound;
    std::vector<std::string> created, distances, events, shots, commands;
    std::vector<Vec3> shotPositions;
    std::vector<SPParticleSpawn> particles;
    std::vector<uint32_t> debugLines;
    float pitch = 0.0f;
};

} // namespace PhysicsTest
