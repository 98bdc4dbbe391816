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
struct SPRayHit;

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

    // The material cache's material of the kind, or empty when there is no cache.
    virtual CPSmartPointer<CPMaterial> GetMaterial(int32_t kind, const std::string& effect,
                                                   const std::string& texture);
    // Appends a light to the frame's light queue; false when the queue is full or missing.
    virtual bool QueueLight(const Platform::GfxLight& light);
    // The current camera's eye; false when there is no level camera.
    virtual bool GetCameraEye(Vec3& eye);
    // The level's objects whose bounds meet the sphere; empty without a level.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius);
    // Whether the object's physics data carries a rigid body, and a push on that body.
    virtual bool HasRigidBody(const CPGameObject& object);
    virtual void ApplyImpulse(CPGameObject& object, const Vec3& point, const Vec3& impulse);
    // The level's ray test for the player's shots or the enemies' ones; false on no hit or
    // without a level. On a hit the query holds the object, the distance and the face.
    virtual bool CrossRay(SPRayHit& ray, bool playerShot);
    // The level's objects inside the vertical wedge at apex between the directions a and b.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3& apex, const Vec3& a,
                                                                        const Vec3& b);
    // The player's vehicle, or empty without a level.
    virtual CPSmartPointer<CPGameObject> GetPlayerVehicle();
};
