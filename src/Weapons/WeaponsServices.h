#pragma once
#include <cstdint>
#include <string>

#include "Core/PSmartPointer.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"

class CPGameObject;
struct SPParticleSpawn;

// What shots ask of the rest of the game: models, sounds, particles, random numbers and the
// frame's drawing. The default hands everything to the game's managers (and does nothing where a
// manager is missing); tests record instead.
class IPWeaponsServices {
public:
    virtual ~IPWeaponsServices() = default;

    // The object tree of an object description under the meshes folder, or empty.
    virtual CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase);
    // A sound file of the sounds folder, or empty when it cannot be loaded.
    virtual CPSmartPointer<CNSound> GetSound(const std::string& file, bool is3D);
    // Places a 3D sound (position, velocity); 2D sounds are left as they are.
    virtual void SetSoundPosition(const CPSmartPointer<CNSound>& sound, const Vec3& position, const Vec3& velocity);
    // Stops and rewinds the sound, then plays it once.
    virtual void RestartSound(CNSound* sound);
    virtual void AddParticleSystem(const SPParticleSpawn& request);
    // The shared 15-bit generator (0 to 32767).
    virtual int Rand();
    // Draws the object and its visible children this frame.
    virtual void AddToRenderBlock(const CPSmartPointer<CPGameObject>& object);
};
