#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Platform/Math.h"
#include "Sound/NSound.h"

class CPGameObject;
class CPMaterial;
struct SPParticleSpawn;

// The engine's managers as shots use them: models, sounds, materials, particles, random numbers,
// the frame's drawing and lights. Prototypes load through these at start-up, before any level;
// tests derive to record. A manager that does not exist gives nothing.
class CPWeaponsResources {
public:
    virtual ~CPWeaponsResources() = default;

    // The object tree of an object description under the meshes folder, or empty.
    virtual CPSmartPointer<CPGameObject> LoadRenderObject(const std::string& name, int32_t layerBase);
    // A sound file of the sounds folder, or empty when it cannot be loaded.
    virtual CPSmartPointer<CNSound> GetSound(const std::string& file, bool is3D);
    // A sound registered by name in the sound list, or empty.
    virtual CPSmartPointer<CNSound> GetNamedSound(const std::string& name);
    // Places a 3D sound (position, velocity); 2D sounds are left as they are.
    virtual void SetSoundPosition(const CPSmartPointer<CNSound>& sound, const Vec3& position, const Vec3& velocity);
    // Stops and rewinds the sound, then plays it once.
    virtual void RestartSound(CNSound* sound);
    // Scales the pitch of every sound (slow motion).
    virtual void SetFrequencyScale(float scale);
    virtual CPSmartPointer<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                                   const std::vector<std::string>& textures);
    virtual void AddParticleSystem(const SPParticleSpawn& request);
    // A game object carrying a particle emitter over the named descriptors.
    virtual CPSmartPointer<CPGameObject> CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                                    float interval);
    // The world's 15-bit generator (0 to 32767), for what the world reads back: a piece's push,
    // a blast's, the debris it throws.
    virtual int Rand();
    // The looks' generator, the same range, for what only shows: sparks, marks, splashes, an
    // explosion's fire, smoke and scorch.
    virtual int VisualRand();
    // Draws the object and its visible children this frame.
    virtual void AddToRenderBlock(const CPSmartPointer<CPGameObject>& object);
    // Appends a light to the frame's light queue; false when the queue is full or missing.
    virtual bool QueueLight(const Platform::GfxLight& light);
};
