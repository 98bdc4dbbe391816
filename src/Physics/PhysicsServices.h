#pragma once
#include <string>

#include "Core/PSmartPointer.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"

class CPGameObject;
class PhysRigidBody;
struct SPParticleSpawn;

// What the physics world and the cars ask of the rest of the game: facts about the level being
// played and the sounds, particles, shots, script messages and debug lines they produce. The
// default answers for "no level" and hands effects to the game's managers; the level overrides
// the level facts, and tests record everything.
class IPPhysicsServices {
public:
    virtual ~IPPhysicsServices() = default;

    // The level. With none: index 0, not started, no player, no tunnels, dust zones not tested.
    virtual int GetLevelIndex() const { return 0; }
    virtual bool IsLevelStarted() const { return false; }
    virtual const CPGameObject* GetPlayerVehicle() const { return nullptr; }
    virtual bool InDustZone(float x) const { return true; }
    virtual bool IsTunnelBody(const PhysRigidBody* body) const { return false; }
    virtual bool IsTrafficVehicle(const CPGameObject* vehicle) const { return false; }
    virtual std::string GetSoundName(const CPGameObject* vehicle) const { return {}; }
    virtual void SetCameraBoostTimer(float seconds) {}

    // Sounds.
    virtual CPSmartPointer<CNSound> CreateSound(const std::string& file, bool is3D, bool forceNew);
    virtual void SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance);
    virtual bool IsPlaying(CNSound* sound) const;
    virtual void Play(CNSound* sound, bool loop);
    virtual void Stop(CNSound* sound);
    virtual void Rewind(CNSound* sound);
    virtual void SetFrequencyScale(CNSound* sound, float scale);
    // A named sound of the sound table: played at once, or taken to be restarted.
    virtual void PlayNamedSound(const std::string& name);
    virtual CPSmartPointer<CNSound> GetNamedSound(const std::string& name);

    // Effects and messages.
    virtual void AddParticleSystem(const SPParticleSpawn& request);
    virtual void CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction, float amount);
    virtual void SendCommandByName(const std::string& script, const std::string& command, const std::string& params);
    virtual void AddDebugLine(uint32_t colour, const Vec3& from, const Vec3& to);
};
