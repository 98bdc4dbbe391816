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

    // Activates the object's physics data as a full rigid body (a mine), before EnablePhysics.
    virtual void SetRigidBody(CPGameObject* object);
    // The trigger radius of the shop's mine of that name; false when the catalogue has none.
    virtual bool GetMineRadius(const std::string& name, float& radius);
    // The player vehicle's armour; false when there is no vehicle.
    virtual bool GetPlayerArmour(float& armour, float& maximum);
    virtual void SetPlayerArmour(float armour);
    // The player's money and super-weapon charges in the game data.
    virtual float GetMoney();
    virtual void SetMoney(float money);
    virtual int32_t GetSuperCharges();
    virtual void SetSuperCharges(int32_t charges);
    // Sends the command to the script of that name; nothing without a script manager.
    virtual void SendScriptCommand(const std::string& script, const std::string& command, const std::string& params);
    // Scales the pitch of every sound (slow motion).
    virtual void SetFrequencyScale(float scale);

    // Level ray cast against the scene, with or without the player vehicle; the end point of
    // the (possibly shortened) ray goes to endPoint. False without a level.
    virtual bool CrossRay(SPRayHit& ray, Vec3& endPoint, bool withPlayer);
    // Ray test against the AI cars and the player vehicle only.
    virtual bool HitTestCars(SPRayHit& ray);
    // The eye of the level camera; false without one.
    virtual bool GetCameraEye(Vec3& eye);
    virtual CPSmartPointer<CPMaterial> GetMaterial(int32_t layer, const std::string& effect,
                                                   const std::vector<std::string>& textures);
    // Pushes the object's rigid body, when it has one.
    virtual void ApplyImpulse(CPGameObject* object, const Vec3& impulse, const Vec3& point);
    virtual void DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount);
    // Debris bodies: a light rigid particle instead of a full body, added to and removed from
    // the simulation.
    virtual void SetRigidParticle(CPGameObject* object);
    virtual void EnablePhysics(CPGameObject* object);
    virtual void DisablePhysics(CPGameObject* object);
    // A game object carrying a particle emitter over the named descriptors.
    virtual CPSmartPointer<CPGameObject> CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                                    float interval);
    // A sound registered by name in the sound list, or empty.
    virtual CPSmartPointer<CNSound> GetNamedSound(const std::string& name);
    virtual void SendCommandByCategory(const std::string& category, const std::string& command,
                                       const std::string& params);

    // Appends a light to the frame's light queue; false when the queue is full or missing.
    virtual bool QueueLight(const Platform::GfxLight& light);
    // The level's objects whose bounds meet the sphere; empty without a level.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInSphere(const Vec3& centre, float radius);
    // Whether the object's physics data carries a rigid body.
    virtual bool HasRigidBody(const CPGameObject& object);
    // The level's objects inside the vertical wedge at apex between the directions a and b.
    virtual std::vector<CPSmartPointer<CPGameObject>> GetObjectsInWedge(const Vec3& apex, const Vec3& a,
                                                                        const Vec3& b);
    // The player's vehicle, or empty without a level.
    virtual CPSmartPointer<CPGameObject> GetPlayerVehicle();
};
