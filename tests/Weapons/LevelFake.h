/*
 * Test doubles for the weapons tests. FakeScript and FakeCreature only record what they receive.
 * FakeLevel builds on RecordingServices: it answers each query from public fields the test sets
 * beforehand and logs every call in public vectors for later checks, and nothing resets those
 * fields between calls. FakeLevelFixture binds a new CPWeaponsSystem to one FakeLevel and sets the
 * frame time to 0.1 s. A test then writes the weapons data, starts the system, fires shots and
 * reads the live list.
 */
#pragma once
#include <array>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/IPEnemy.h"
#include "Core/IPScript.h"
#include "Core/PGameObject.h"
#include "Render/PMaterialManager.h"
#include "WeaponsFixture.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace WeaponsTest {

// A script that records the commands objects send it.
class FakeScript : public IPScript {
public:
    // Starts itself on construction, so a test can attach it to an object straight away.
    FakeScript() { Start(); }
    void SendCommand(const std::string& command, const std::string& params) override
    {
        // Each command becomes one string: SendCommand("damage", "12.00") stores "damage(12.00)",
        // the form PlasmaTest compares against.
        commands.push_back(command + "(" + params + ")");
    }
    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "FakeScript"; }

    std::vector<std::string> commands;
};

// A creature that records the damage it takes.
class FakeCreature : public IPEnemy {
public:
    void OnDamage(const Vec3&, const Vec3& direction, float amount, bool, bool quiet) override
    {
        // The three vectors grow together, so index i of each describes the i-th hit; the hit
        // point and the fourth argument are dropped.
        damage.push_back(amount);
        directions.push_back(direction);
        quietFlags.push_back(quiet);
    }
    void OnAnimationStopped() override {}
    void OnAnimationReport() override {}
    // Keeps only the last value passed.
    void SetGibs(bool gibs) override { gibbed = gibs; }

    std::vector<float> damage;
    std::vector<Vec3> directions;
    std::vector<bool> quietFlags;
    bool gibbed = false;
};

// The recorded services with a small level: objects, ray hits, a camera and a light queue of
// thirty places.
class FakeLevel : public RecordingServices {
public:
    // One ApplyImpulse call, with its arguments in call order.
    struct Impulse {
        CPGameObject* object;
        Vec3 point;
        Vec3 impulse;
    };
    // The hit the next CrossRay calls may report; it stays in place until the test replaces it.
    struct RayHit {
        CPGameObject* object = nullptr; // null: no hit
        float distance = 0.0f;
        Vec3 normal{0.0f, 0.0f, 1.0f};
    };

    CPSmartPointer<CPMaterial> GetMaterial(int32_t kind, const std::string& effect,
                                           const std::vector<std::string>& textures) override
    {
        // Stored as "kind:effect:first texture": kind 3, effect "fx.fx" and textures {"a.tga",
        // "b.tga"} give "3:fx.fx:a.tga". An empty texture list leaves the last part empty, and an
        // empty smart pointer is returned.
        materials.push_back(std::to_string(kind) + ":" + effect + ":" + (textures.empty() ? "" : textures[0]));
        return CPSmartPointer<CPMaterial>();
    }
    bool QueueLight(const Platform::GfxLight& light) override
    {
        // Holds at most 30 lights: the 31st is refused with false and not stored.
        if (lights.size() >= 30)
            return false;
        lights.push_back(light);
        return true;
    }
    bool GetCameraEye(Vec3& eye) override
    {
        // The eye is written even when hasCamera is false, so only the return value says whether
        // it is valid.
        eye = cameraEye;
        return hasCamera;
    }
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius) override
    {
        // Logged as {x, y, z, radius}; every object in objects is returned, whatever the centre
        // and radius.
        sphereQueries.push_back({centre.x, centre.y, centre.z, radius});
        return std::vector<CPSmartPointer<CPGameObject>>(objects.begin(), objects.end());
    }
    // Only objects made by Object with hasRigidBody true, or put into rigid by the test, count as
    // having a body.
    bool HasRigidBody(const CPGameObject& object) override { return rigid.count(&object) != 0; }
    void ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse) override
    {
        impulses.push_back({object, point, impulse});
    }
    bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) override
    {
        rays.push_back(ray);
        // Stores the negation of withPlayer.
        rayPlayerFlags.push_back(!withPlayer);
        // By default the end point is the full ray: origin (0, 0, 0), direction (1, 0, 0) and
        // distance 20 give (20, 0, 0).
        endPoint = ray.origin + ray.direction * ray.distance;
        // Misses when no object is set or the hit lies beyond the ray; a hit exactly at
        // ray.distance still counts.
        if (!nextHit.object || nextHit.distance > ray.distance)
            return false;
        // On a hit the ray is cut to nextHit.distance, and the same object is reported as both the
        // hit and its owner. The normal goes into the plane unnormalised, with 0 as its fourth
        // part.
        ray.hitObject = nextHit.object;
        ray.hitOwner = nextHit.object;
        ray.distance = nextHit.distance;
        ray.hitPlane = {nextHit.normal.x, nextHit.normal.y, nextHit.normal.z, 0.0f};
        endPoint = ray.origin + ray.direction * ray.distance;
        return true;
    }
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3& apex, const Vec3& a, const Vec3& b) override
    {
        wedges.push_back({apex, a, b});
        // Returns wedgeObjects whatever the wedge; each wedge is logged as {apex, a, b}.
        return std::vector<CPSmartPointer<CPGameObject>>(wedgeObjects.begin(), wedgeObjects.end());
    }
    CPGameObject* GetPlayer() const override { return player; }

    // Objects made here are deleted with the services.
    CPGameObject* Object(const std::string& name, const Vec3& position, bool hasRigidBody)
    {
        // owned keeps the object alive as long as the FakeLevel. It is not added to objects, so
        // sphere queries return it only if the test adds it there.
        owned.push_back(std::make_unique<CPGameObject>(name));
        CPGameObject* object = owned.back().get();
        object->SetPositionRecursive(position);
        if (hasRigidBody)
            rigid.insert(object);
        return object;
    }

    std::vector<std::string> materials;
    std::vector<Platform::GfxLight> lights;
    bool hasCamera = false;
    Vec3 cameraEye{0.0f, 0.0f, 0.0f};
    std::vector<CPGameObject*> objects;
    std::vector<std::array<float, 4>> sphereQueries;
    std::set<const CPGameObject*> rigid;
    std::vector<Impulse> impulses;
    RayHit nextHit;
    std::vector<SPRayHit> rays;
    std::vector<bool> rayPlayerFlags;
    std::vector<CPGameObject*> wedgeObjects;
    std::vector<std::array<Vec3, 3>> wedges;
    CPGameObject* player = nullptr;
    std::vector<std::unique_ptr<CPGameObject>> owned;
};

// A weapons system over the level fake.
class FakeLevelFixture : public ::testing::Test {
protected:
    // Members are built in declaration order (folder, level, system), so system exists when
    // UseServices binds it to level. They are destroyed in reverse, so the system goes before the
    // level it uses.
    FakeLevelFixture()
    {
        UseServices(*system, level);
        // The destructor sets the frame time back to 0, not to its earlier value.
        g_DeltaTime = 0.1f;
    }
    ~FakeLevelFixture() override { g_DeltaTime = 0.0f; }
    bool StartWith(const std::string& text)
    {
        // The prototypes the tests fire come from this text; the return value is the system's
        // Start result.
        folder.Write("Data/weapons.dat", text);
        return system->Start();
    }
    void Fire(const std::string& name, const Vec3& position = Vec3(0.0f, 0.0f, 0.0f),
              const Vec3& direction = Vec3(0.0f, 0.0f, 1.0f), float damage = -1.0f,
              CPGameObject* owner = nullptr)
    {
        // A null owner is passed as an empty smart pointer.
        system->CreateShot(name, &position, &direction, damage, CPSmartPointer<CPGameObject>(owner), nullptr);
    }
    // at throws std::out_of_range when index is past the live count.
    CPShot* Live(size_t index) const { return system->GetLiveShots().at(index).Get(); }
    size_t LiveCount() const { return system->GetLiveShots().size(); }

    TempDataFolder folder;
    FakeLevel level;
    std::unique_ptr<CPWeaponsSystem> system = MakeSystem();

private:
    static std::unique_ptr<CPWeaponsSystem> MakeSystem() { return std::make_unique<CPWeaponsSystem>(); }
};

} // namespace WeaponsTest
