#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/AI_Vehicle.h"
#include "Game/PEnemy.h"
#include "Physics/PhysicsServices.h"
#include "Weapons/WeaponsServices.h"

class CPLensFlare;
class CPLevel;
class CPPerspectiveCamera;

// The one set of game-side services: everything the physics and cars, the shots, the creatures and
// the vehicle AI ask of the running game. It lives from start-up to shutdown (the weapons' shop
// look-ups come before any level) and answers the level's questions from the current level.
// "No level" is decided in one place, Level(): without one, the player is null, rays hit nothing,
// queries are empty, the level number is 0 and nothing is a tunnel or a dust zone. Commands go to
// the script manager, money and charges to the game data, effects to the engine's managers.
//
// It is also the one owner of the current level (CPLevel::GetInstance reads it from here), of the
// lens flare that level draws and of the menus' default camera: replacing a level, deleting it and
// shutdown each free them on one path.
class CPGameServices final : public IPPhysicsServices,
                             public IPWeaponsServices,
                             public IPEnemyServices,
                             public IPAIWorld {
public:
    CPGameServices();
    ~CPGameServices();
    CPGameServices(const CPGameServices&) = delete;
    CPGameServices& operator=(const CPGameServices&) = delete;
    static CPGameServices* GetInstance() { return s_instance; }

    // Hands these services to the physics world, the weapons system and the vehicle AI (those
    // that exist); the destructor takes them back.
    void Install();

    // The current level; null before the first and after DeleteLevel.
    CPLevel* GetLevel() const { return m_level.get(); }
    // A new level, not yet loaded, becomes the current one; the previous one goes first.
    CPLevel& NewLevel();
    // A new level loaded from "Data\Levels\<name>.lvl" becomes the current one, the previous one
    // gone first. Null, with the reason in `error` and no level left, when it could not be loaded.
    CPLevel* LoadLevel(const std::string& name, std::string& error);
    // Stops the current level if it runs and frees it with its lens flare; nothing without one.
    void DeleteLevel();
    // A new lens-flare screen for the current level, the one it had freed; null without a level.
    CPLensFlare* NewLensFlare();
    // The menus' camera, made at its first use and freed with these services.
    CPPerspectiveCamera& DefaultCamera();

    // Shared.
    CPGameObject* GetPlayer() const override;
    void SendCommandByName(const std::string& script, const std::string& command, const std::string& params) override;
    void SendCommandByCategory(const std::string& category, const std::string& command,
                               const std::string& params) override;
    void ApplyImpulse(CPGameObject* object, const Vec3& point, const Vec3& impulse) override;
    void CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction, float amount) override;

    // Physics and cars.
    int GetLevelIndex() const override;
    bool IsLevelStarted() const override;
    bool InDustZone(float x) const override;
    bool IsTunnelBody(const PhysAnimatedBody* body) const override;
    bool IsTrafficVehicle(const CPGameObject* vehicle) const override;
    std::string GetSoundName(const CPGameObject* vehicle) const override;
    void SetCameraBoostTimer(float seconds) override;
    CPSmartPointer<CNSound> CreateSound(const std::string& file, bool is3D, bool forceNew) override;
    void SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance) override;
    bool IsPlaying(CNSound* sound) const override;
    void Play(CNSound* sound, bool loop) override;
    void Stop(CNSound* sound) override;
    void Rewind(CNSound* sound) override;
    void SetFrequencyScale(CNSound* sound, float scale) override;
    void PlayNamedSound(const std::string& name) override;
    CPSmartPointer<CNSound> GetNamedSound(const std::string& name) override;
    void AddParticleSystem(const SPParticleSpawn& request) override;
    void AddDebugLine(uint32_t colour, const Vec3& from, const Vec3& to) override;

    // Shots.
    bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer) override;
    bool HitTestCars(SPRayHit& ray) override;
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius) override;
    std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3& apex, const Vec3& a,
                                                                const Vec3& b) override;
    bool GetCameraEye(Vec3& eye) override;
    void DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount,
                      CPGameObject* shooter, bool quiet) override;
    bool HasRigidBody(const CPGameObject& object) override;
    void SetRigidBody(CPGameObject* object) override;
    void SetRigidParticle(CPGameObject* object) override;
    void EnablePhysics(CPGameObject* object) override;
    void DisablePhysics(CPGameObject* object) override;
    bool GetPlayerArmour(float& armour, float& maximum) override;
    void SetPlayerArmour(float armour) override;
    float GetMoney() override;
    void SetMoney(float money) override;
    int32_t GetSuperCharges() override;
    void SetSuperCharges(int32_t charges) override;
    bool GetMineRadius(const std::string& name, float& radius) override;

    // Creatures.
    bool CrossInterfaceRay(SPRayHit& ray) const override;
    void PlaySound(const std::string& name) override;
    float AddMoney(float amount) override;
    void AddKill() override;
    int Rand() override;

    // Vehicle AI.
    CPTrackSpline* GetSpline(int index) const override;
    SPSplineLine* GetReferenceLine() const override;

private:
    // The level the answers come from; null means "no level" for every service.
    static CPLevel* Level();

    void FreeDefaultCamera();

    static CPGameServices* s_instance;

    std::unique_ptr<CPLevel> m_level;
    // Freed after the level, which refers to it until it goes.
    std::unique_ptr<CPLensFlare> m_lensFlare;
    std::unique_ptr<CPPerspectiveCamera> m_defaultCamera;
};
