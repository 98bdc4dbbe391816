/*
 * Provides scripted level services for shot-kind tests, plus a fixture that wires the weapons
 * system to them for each test. Ray casts and car hit tests both consult the optional nextHit.
 * When it is set, every call gets the same hit until a test resets it; when it is empty, every
 * call reports a miss. All other service calls append their arguments to public vectors for later
 * checks. The constructor switches the system to these services, and the destructor switches it
 * back and zeroes g_DeltaTime, so a frame length set by one test cannot reach the next.
 */
#pragma once
#include <optional>

#include "Core/FrameGlobals.h"
#include "WeaponsFixture.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace WeaponsTest {

// Recorded services with a scripted level: ray casts answer from a queue of hits, and damage,
// pushes, physics and script commands are recorded.
class LevelServices : public RecordingServices {
public:
    // One canned ray answer. Only CrossRay callers receive endPoint; car hit tests get none.
    struct Hit {
        CPGameObject* object;
        float distance;
        Vec3 normal;
        Vec3 endPoint;
    };
    struct Damage {
        CPGameObject* object;
        Vec3 point;
        Vec3 direction;
        float amount;
        CPGameObject* shooter;
    };
    // The field order differs from the order of ApplyImpulse's arguments: the impulse is stored
    // before the point.
    struct Push {
        CPGameObject* object;
        Vec3 impulse;
        Vec3 point;
    };

    // The ray is recorded before Answer fills in the hit, so casts holds the ray exactly as the
    // shot sent it, next to whether the player was included.
    bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) override
    {
        casts.push_back(ray);
        castsWithPlayer.push_back(withPlayer);
        return Answer(ray, &endPoint);
    }
    bool HitTestCars(SPRayHit& ray) override
    {
        carTests.push_back(ray);
        return Answer(ray, nullptr);
    }
    // Always succeeds with the eye field. It defaults to 100 units above the origin, which tracer
    // tests use to point the ribbon at the camera.
    bool GetCameraEye(Vec3& out) override
    {
        out = eye;
        return true;
    }
    void ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse) override
    {
        pushes.push_back({object, impulse, point});
    }
    // The trailing bool is accepted but not recorded.
    void DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount,
                      CPGameObject* shooter, bool) override
    {
        damages.push_back({object, point, direction, amount, shooter});
    }
    // Every loaded model gets the same box, centred on the origin with half size modelHalfSize, so
    // tests can rely on a known extent.
    CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase) override
    {
        CPSmartPointer<CPGameObject> model = RecordingServices::LoadRenderObject(name, layerBase);
        model->SetBoundingBox(CPBoundingBox(Vec3(0.0f, 0.0f, 0.0f), modelHalfSize));
        return model;
    }
    // The piece that receives it owns the emitter object.
    CPSmartPointer<CPGameObject> CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                            float interval) override
    {
        emitterRequests.push_back(descriptors);
        emitterIntervals.push_back(interval);
        return new CPGameObject("psystem");
    }
    void SetRigidParticle(CPGameObject* object) override { rigidParticles.push_back(object); }
    void EnablePhysics(CPGameObject* object) override { enabled.push_back(object); }
    void DisablePhysics(CPGameObject* object) override { disabled.push_back(object); }
    CPSmartPointer<CNSound> GetNamedSound(const std::string& name) override
    {
        namedSounds.push_back(name);
        // Every name is recorded. The known sound is returned only when its path equals the name;
        // any other name, or no known sound, yields an empty pointer.
        return knownSound && name == knownSound->GetPath() ? knownSound : CPSmartPointer<CNSound>();
    }
    void SendCommandByCategory(const std::string& category, const std::string& command,
                               const std::string& params) override
    {
        // The three parts are joined with colons so one string comparison checks them all.
        commands.push_back(category + ":" + command + ":" + params);
    }

    // Empty means every cast misses. Once set, the hit answers every cast until a test resets it.
    std::optional<Hit> nextHit;
    Vec3 eye = {0.0f, 0.0f, 100.0f};
    std::vector<SPRayHit> casts;
    std::vector<bool> castsWithPlayer;
    std::vector<SPRayHit> carTests;
    std::vector<Damage> damages;
    std::vector<Push> pushes;
    std::vector<CPGameObject*> rigidParticles;
    std::vector<CPGameObject*> enabled;
    std::vector<CPGameObject*> disabled;
    std::vector<std::string> namedSounds;
    std::vector<std::string> commands;
    CNSound* knownSound = nullptr;
    Vec3 modelHalfSize = {0.5f, 0.5f, 0.5f};
    std::vector<std::vector<std::string>> emitterRequests;
    std::vector<float> emitterIntervals;

private:
    // Copies nextHit into the caller's ray without using it up. The hit plane takes the normal
    // with offset 0, and the end point is written only when a pointer is given.
    bool Answer(SPRayHit& ray, Vec3* endPoint)
    {
        if (!nextHit)
            return false;
        ray.hitObject = nextHit->object;
        ray.distance = nextHit->distance;
        ray.hitPlane = Plane(nextHit->normal.x, nextHit->normal.y, nextHit->normal.z, 0.0f);
        if (endPoint)
            *endPoint = nextHit->endPoint;
        return true;
    }
};

class ShotKindsFixture : public WeaponsFixture {
protected:
    // Runs after the base fixture has built system, so system is ready to be rewired.
    ShotKindsFixture() { UseServices(*system, level); }
    ~ShotKindsFixture() override
    {
        // level is destroyed right after this body while system lives on in the base fixture, so
        // the system is pointed back at the base services first.
        UseServices(*system, services);
        g_DeltaTime = 0.0f;
    }

    void FireWith(const std::string& name, const Vec3& position, const Vec3& direction, float value)
    {
        // Passes an empty owner and a null final argument. value is the launch value the shot
        // receives.
        system->CreateShot(name, &position, &direction, value, CPSmartPointer<CPGameObject>(), nullptr);
    }

    LevelServices level;
};

} // namespace WeaponsTest
