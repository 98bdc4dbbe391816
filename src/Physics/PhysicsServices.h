#pragma once
#include <cstdint>
#include <string>

#include "Core/IPGameServices.h"
#include "Core/PSmartPointer.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"

class CPGameObject;
class PhysAnimatedBody;
struct SPParticleSpawn;

// What the physics world and the cars ask of the rest of the game: facts about the level being
// played and the sounds, particles, debug lines, shots and script messages they produce. The game
// services implement it; tests record.
class IPPhysicsServices : public virtual IPGameServices {
public:
    // The level. With none: number 0, no dust zone, no tunnel.
    virtual int GetLevelIndex() const = 0;
    // The game data's level-started flag.
    virtual bool IsLevelStarted() const = 0;
    virtual bool InDustZone(float x) const = 0;
    // Whether the body a wheel ray hit is one of the level's tunnels (animated bodies).
    virtual bool IsTunnelBody(const PhysAnimatedBody* body) const = 0;
    virtual bool IsTrafficVehicle(const CPGameObject* vehicle) const = 0;
    // The name of the vehicle's own sound set.
    virtual std::string GetSoundName(const CPGameObject* vehicle) const = 0;
    // The chase camera shortens its look-ahead for this long after a crash.
    virtual void SetCameraBoostTimer(float seconds) = 0;

    // Sounds.
    // A new sound for the caller, who deletes it.
    virtual CPSmartPointer<CNSound> CreateSound(const std::string& file, bool is3D, bool forceNew) = 0;
    virtual void SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance) = 0;
    virtual bool IsPlaying(CNSound* sound) const = 0;
    virtual void Play(CNSound* sound, bool loop) = 0;
    virtual void Stop(CNSound* sound) = 0;
    virtual void Rewind(CNSound* sound) = 0;
    virtual void SetFrequencyScale(CNSound* sound, float scale) = 0;
    // A named sound of the sound table: played at once, or taken to be restarted.
    virtual void PlayNamedSound(const std::string& name) = 0;
    virtual CPSmartPointer<CNSound> GetNamedSound(const std::string& name) = 0;

    // Effects.
    virtual void AddParticleSystem(const SPParticleSpawn& request) = 0;
    virtual void AddDebugLine(uint32_t colour, const Vec3& from, const Vec3& to) = 0;

protected:
    ~IPPhysicsServices() = default;
};
