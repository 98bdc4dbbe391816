/*
 * Helpers for the pickup and mine tests. RecordingCreature logs the damage its object takes.
 * PickupLevelServices answers each service query from public fields and logs calls in public
 * vectors; some of those vectors run in parallel. PickupLevelFixture binds a CPWeaponsSystem to
 * those services and runs it one frame at a time through Step. The frame time and game speed are
 * captured when the fixture is built and restored in TearDown. NearPoint compares vectors axis by
 * axis.
 */
#pragma once
#include <cmath>
#include <string>
#include <vector>

#include "WeaponsFixture.h"
#include "Core/FrameGlobals.h"
#include "Render/PMaterialManager.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace WeaponsTest {

// A creature behaviour that records the damage its object takes.
class RecordingCreature : public IPEnemy {
public:
    // One OnDamage call; the two flags are dropped.
    struct Hit {
        Vec3 point;
        Vec3 direction;
        float amount;
    };
    void OnDamage(const Vec3& point, const Vec3& direction, float amount, bool, bool) override
    {
        hits.push_back({point, direction, amount});
    }
    void OnAnimationStopped() override {}
    void OnAnimationReport() override {}
    void SetGibs(bool) override {}

    std::vector<Hit> hits;
};

// Recorded services with a small level: objects the sphere query returns, a light list, bodies,
// a player vehicle, the game data, script commands, ray hits and a camera eye.
class PickupLevelServices : public RecordingServices {
public:
    struct Command {
        std::string script;
        std::string command;
        std::string params;
    };
    struct Body {
        // Used by both enabled and impulses; EnablePhysics fills impulse and point with zero
        // vectors.
        CPGameObject* object;
        Vec3 impulse;
        Vec3 point;
    };
    struct Ray {
        Vec3 origin;
        Vec3 direction;
        float length;
        // The negation of the withPlayer argument CrossRay received.
        bool playerShot;
    };

    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius) override
    {
        // sphereQueries and queryCentres grow together, one entry per call. Every object in
        // inSphere is returned whatever the centre and radius, so tests must remove objects
        // themselves to take them out of range.
        sphereQueries.push_back(radius);
        queryCentres.push_back(centre);
        return {inSphere.begin(), inSphere.end()};
    }
    bool QueueLight(const Platform::GfxLight& light) override
    {
        // Refuses without storing while lightListFull is set; otherwise there is no limit.
        if (lightListFull)
            return false;
        lights.push_back(light);
        return true;
    }
    void SetRigidBody(CPGameObject* object) override { rigid.push_back(object); }
    void EnablePhysics(CPGameObject* object) override { enabled.push_back({object, Vec3(), Vec3()}); }
    void ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse) override
    {
        // Body holds impulse before point, the reverse of the argument order.
        impulses.push_back({object, impulse, point});
    }
    void DisablePhysics(CPGameObject* object) override { disabled.push_back(object); }
    bool GetMineRadius(const std::string& name, float& radius) override
    {
        // Only the name equal to mineName has a radius; for any other name radius is left
        // unchanged and false is returned.
        if (name != mineName)
            return false;
        radius = mineRadius;
        return true;
    }
    CPGameObject* GetPlayer() const override
    {
        // Moves the vehicle to player on every call, even when hasPlayer is false; that is why
        // vehicle is mutable in this const method.
        vehicle.SetPositionRecursive(player);
        return hasPlayer ? &vehicle : nullptr;
    }
    bool GetPlayerArmour(float& current, float& maximum) override
    {
        // Both values are written even without a player; only the return value tells.
        current = armour;
        maximum = maxArmour;
        return hasPlayer;
    }
    void SetPlayerArmour(float value) override { armour = value; }
    float GetMoney() override { return money; }
    void SetMoney(float value) override { money = value; }
    int32_t GetSuperCharges() override { return charges; }
    void SetSuperCharges(int32_t value) override { charges = value; }
    void SendCommandByName(const std::string& script, const std::string& command, const std::string& params) override
    {
        commands.push_back({script, command, params});
    }
    void SetFrequencyScale(float scale) override { frequencyScales.push_back(scale); }
    bool CrossRay(SPRayHit& ray, Vec3&, bool withPlayer) override
    {
        // endPoint is never written here. With no onRay set every ray misses; otherwise onRay
        // decides and may change the ray.
        const bool playerShot = !withPlayer;
        rays.push_back({ray.origin, ray.direction, ray.distance, playerShot});
        if (!onRay)
            return false;
        return onRay(ray, playerShot);
    }
    bool GetCameraEye(Vec3& position) override
    {
        position = eye;
        // Always reports a camera, at eye.
        return true;
    }

    CPSmartPointer<CPMaterial> GetMaterial(int32_t kind, const std::string& effect,
                                           const std::vector<std::string>& textures) override
    {
        // The three material vectors grow together, one entry per request; an empty smart pointer
        // is returned.
        materialKinds.push_back(kind);
        materialEffects.push_back(effect);
        materialTextures.push_back(textures);
        return CPSmartPointer<CPMaterial>();
    }

    std::vector<CPGameObject*> inSphere;
    std::vector<float> sphereQueries;
    std::vector<Vec3> queryCentres;
    bool lightListFull = false;
    std::vector<Platform::GfxLight> lights;
    std::vector<CPGameObject*> rigid;
    std::vector<Body> enabled;
    std::vector<Body> impulses;
    std::vector<CPGameObject*> disabled;
    std::string mineName;
    float mineRadius = 0.0f;
    bool hasPlayer = true;
    // Far from the origin by default, so the player's car stays out of reach of shots near it.
    Vec3 player{1000.0f, 1000.0f, 0.0f};
    mutable CPGameObject vehicle{"vehicle"};
    float armour = 0.0f;
    float maxArmour = 0.0f;
    float money = 0.0f;
    int32_t charges = 0;
    std::vector<Command> commands;
    std::vector<float> frequencyScales;
    std::vector<Ray> rays;
    // Called for each ray with the ray and the negated withPlayer flag; returning true reports a
    // hit.
    std::function<bool(SPRayHit&, bool)> onRay;
    Vec3 eye{0.0f, 0.0f, 100.0f};
    std::vector<int32_t> materialKinds;
    std::vector<std::string> materialEffects;
    std::vector<std::vector<std::string>> materialTextures;
};

// A weapons system over the level services; frame time and game speed are restored afterwards.
class PickupLevelFixture : public WeaponsFixture {
protected:
    // The saved frame time and game speed were already captured when the fixture was built, before
    // this runs.
    void SetUp() override { UseServices(*system, level); }
    void TearDown() override
    {
        // Restores the values from before the test, so Step's frame times and any change to the
        // game speed do not leak into later tests.
        g_DeltaTime = m_savedDelta;
        g_TimeScale = m_savedScale;
    }
    // One frame of the weapons task.
    void Step(float seconds)
    {
        // Sets the frame time before the update: Step(0.5f) runs one half-second frame.
        g_DeltaTime = seconds;
        system->Update();
    }
    std::vector<std::string> LiveNames() const
    {
        std::vector<std::string> names;
        // In the order of the live list.
        for (const auto& shot : system->GetLiveShots())
            names.push_back(shot->GetPrototypeName());
        return names;
    }

    PickupLevelServices level;

private:
    float m_savedDelta = g_DeltaTime;
    float m_savedScale = g_TimeScale;
};

inline bool NearPoint(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
{
    // Strict per-axis bound: with the default 1e-4, (0, 0, 0) against (0, 0, 1e-4) fails.
    return std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance && std::fabs(a.z - b.z) < tolerance;
}

} // namespace WeaponsTest
