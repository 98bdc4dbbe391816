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
struct SPRayHit;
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

    // The level's objects whose bounds meet the sphere, in the level's order; none without a level.
    virtual void GetObjectsInSphere(const Vec3& centre, float radius, std::vector<CPSmartPointer<CPGameObject>>& out);
    // Adds a light to this frame's list; false when the list is full.
    virtual bool QueueLight(const Platform::GfxLight& light);
    // Makes the object a simulated rigid body, thrown by the impulse at the point (a zero impulse
    // throws nothing), and takes it out of the simulation again.
    virtual void EnableBody(const CPSmartPointer<CPGameObject>& object, const Vec3& impulse, const Vec3& point);
    virtual void DisableBody(const CPSmartPointer<CPGameObject>& object);
    // The trigger radius of the shop's mine of that name; false when the catalogue has none.
    virtual bool GetMineRadius(const std::string& name, float& radius);
    // The player vehicle; false when there is none.
    virtual bool GetPlayerPosition(Vec3& position);
    virtual bool GetPlayerArmour(float& armour, float& maximum);
    virtual void SetPlayerArmour(float armour);
    // The player's money and super-weapon charges in the game data.
    virtual float GetMoney();
    virtual void SetMoney(float money);
    virtual int32_t GetSuperCharges();
    virtual void SetSuperCharges(int32_t charges);
    virtual void SendScriptCommand(const std::string& script, const std::string& command, const std::string& params);
    // Scales the pitch of every sound (slow motion).
    virtual void SetFrequencyScale(float scale);
    // A ray through the level: a player's ray never meets the player vehicle, an enemy's can.
    // False, with the ray unchanged, when nothing is hit.
    virtual bool CrossRay(SPRayHit& ray, bool playerShot);
    // Where the level camera's eye is; false without a camera.
    virtual bool GetEyePosition(Vec3& eye);
    virtual CPSmartPointer<CPMaterial> GetMaterial(int32_t kind, const std::string& effect,
                                                   const std::vector<std::string>& textures);
};
