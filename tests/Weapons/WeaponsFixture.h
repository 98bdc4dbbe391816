#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Fixtures/GameObjectTrees.h"
#include "Particles/PParticlesManager.h"
#include "Fixtures/TempDir.h"
#include "Weapons/PShot.h"
#include "Weapons/PWeaponsSystem.h"
#include "Weapons/WeaponsResources.h"
#include "Weapons/WeaponsServices.h"

// Named apart so that fakes of other folders may share a test program with these.
namespace WeaponsTest {

// Records what shots ask of the engine and the game. Models stand at (1, 2, 3); sounds are silent
// objects the prototypes own; random numbers come from a queue (0 once it is empty). The game
// answers as with no level; the level fakes below override what they stage.
class RecordingServices : public CPWeaponsResources, public IPWeaponsServices {
public:
    struct SoundRequest {
        std::string file;
        bool is3D;
    };

    CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase) override
    {
        loaded.push_back(name);
        layers.push_back(layerBase);
        // A new tree for the caller to free, as the loader gives.
        CPGameObject* model = new CPGameObject("model");
        model->SetPositionRecursive(Vec3(1.0f, 2.0f, 3.0f));
        return model;
    }
    CPSmartPointer<CNSound> GetSound(const std::string& file, bool is3D) override
    {
        soundRequests.push_back({file, is3D});
        return new CNSound(nullptr, file, is3D ? CNSound::kMode3D : CNSound::kMode2D);
    }
    void SetSoundPosition(const CPSmartPointer<CNSound>&, const Vec3& position, const Vec3&) override
    {
        placed.push_back(position);
    }
    void RestartSound(CNSound* sound) override { restarted.push_back(sound); }
    void AddParticleSystem(const SPParticleSpawn& request) override { spawns.push_back(request); }
    // The world's and the looks' numbers come from the one queue, in the order the shot draws them.
    int Rand() override { return NextRand(); }
    int VisualRand() override { return NextRand(); }
    int NextRand()
    {
        if (rands.empty())
            return 0;
        const int value = rands.front();
        rands.pop_front();
        return value;
    }
    void AddToRenderBlock(const CPSmartPointer<CPGameObject>& object) override
    {
        drawn.push_back(object.Get());
        if (onDraw)
            onDraw(object.Get());
    }

    // The game, with no level.
    CPGameObject* GetPlayer() const override { return nullptr; }
    void SendCommandByName(const std::string&, const std::string&, const std::string&) override {}
    void SendCommandByCategory(const std::string&, const std::string&, const std::string&) override {}
    void ApplyImpulse(CPGameObject*, const Vec3&, const Vec3&) override {}
    void CreateShot(const std::string&, const Vec3&, const Vec3&, float) override {}
    bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool) override
    {
        endPoint = ray.origin + ray.direction * ray.distance;
        return false;
    }
    bool HitTestCars(SPRayHit&) override { return false; }
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3&, float) override { return {}; }
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3&, const Vec3&, const Vec3&) override
    {
        return {};
    }
    bool GetCameraEye(Vec3&) override { return false; }
    void DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount, CPGameObject*,
                      bool quiet) override
    {
        object->ApplyDamage(point, direction, amount, false, quiet);
    }
    bool HasRigidBody(const CPGameObject&) override { return false; }
    void SetRigidBody(CPGameObject*) override {}
    void SetRigidParticle(CPGameObject*) override {}
    void EnablePhysics(CPGameObject*) override {}
    void DisablePhysics(CPGameObject*) override {}
    bool GetPlayerArmour(float&, float&) override { return false; }
    void SetPlayerArmour(float) override {}
    float GetMoney() override { return 0.0f; }
    void SetMoney(float) override {}
    int32_t GetSuperCharges() override { return 0; }
    void SetSuperCharges(int32_t) override {}
    bool GetMineRadius(const std::string&, float&) override { return false; }

    std::vector<std::string> loaded;
    std::vector<int32_t> layers;
    std::vector<SoundRequest> soundRequests;
    std::vector<Vec3> placed;
    std::vector<CNSound*> restarted;
    std::vector<SPParticleSpawn> spawns;
    std::deque<int> rands;
    std::vector<CPGameObject*> drawn;
    std::function<void(CPGameObject*)> onDraw;
};

// The recorder answers for both the engine's managers and the game.
inline void UseServices(CPWeaponsSystem& system, RecordingServices& services)
{
    system.SetServices(&services);
    system.SetResources(&services);
}

// A weapons system over a weapons file of the test's own, with recorded services.
class WeaponsFixture : public ::testing::Test {
protected:
    // Writes the weapons file and starts the system; the start's result.
    bool StartWith(const std::string& text)
    {
        folder.Write("Data/weapons.dat", text);
        return system->Start();
    }
    void Fire(const std::string& name, const Vec3& position = Vec3(0.0f, 0.0f, 0.0f),
              const Vec3& direction = Vec3(0.0f, 0.0f, 1.0f))
    {
        system->CreateShot(name, &position, &direction, -1.0f, CPSmartPointer<CPGameObject>(), nullptr);
    }
    CPShot* Live(size_t index) const { return system->GetLiveShots().at(index).Get(); }
    CPShot* Listed(const std::string& name, size_t index) const
    {
        return system->GetPrototypeList(name).at(index).Get();
    }

    TempDataFolder folder;
    RecordingServices services;
    std::unique_ptr<CPWeaponsSystem> system = MakeSystem();

private:
    std::unique_ptr<CPWeaponsSystem> MakeSystem()
    {
        auto made = std::make_unique<CPWeaponsSystem>();
        UseServices(*made, services);
        return made;
    }
};

} // namespace WeaponsTest
