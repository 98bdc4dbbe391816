/*
 * Default bodies for the services that shots ask of the running game. The engine-facing calls
 * (models, sounds, materials, particles, drawing, lights, random numbers) forward to the managers'
 * single instances, exactly as CPWeaponsResources does, and give empty results when a manager is
 * missing. The game-facing calls (physics, ray casts, armour, money, charges, scripts, camera,
 * object searches, the player's vehicle) do nothing and report false, zero or an empty list. With
 * these bodies a ray never hits, no object lies in range, and only DamageObject reaches an object.
 */
#include "Weapons/WeaponsServices.h"

#include "Core/PGameObject.h"
#include "Particles/PParticlesManager.h"
#include "Platform/System.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObjectLoader.h"
#include "Sound/NAudio.h"
#include "Sound/NSoundCache.h"

CPSmartPointer<CPGameObject> IPWeaponsServices::LoadRenderObject(const std::string& name, int32_t layerBase)
{
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    return loader ? loader->LoadRenderObject(name, layerBase) : CPSmartPointer<CPGameObject>();
}

CPSmartPointer<CNSound> IPWeaponsServices::GetSound(const std::string& file, bool is3D)
{
    CNSoundCache* cache = CNSoundCache::GetInstance();
    return cache ? cache->GetSound(file, is3D, false) : CPSmartPointer<CNSound>();
}

void IPWeaponsServices::SetSoundPosition(const CPSmartPointer<CNSound>& sound, const Vec3& position,
                                         const Vec3& velocity)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetPositionVelocity(sound, position, velocity);
}

void IPWeaponsServices::RestartSound(CNSound* sound)
{
    if (!sound)
        return;
    sound->Stop();
    sound->Rewind();
    sound->Play(0, 0);
}

void IPWeaponsServices::AddParticleSystem(const SPParticleSpawn& request)
{
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->AddParticleSystem(request);
}

int IPWeaponsServices::Rand() { return Platform::Rand(); }

void IPWeaponsServices::AddToRenderBlock(const CPSmartPointer<CPGameObject>& object)
{
    CPRender* render = GetRender();
    if (CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr)
        block->AddGameObject(object);
}

// Leaves the object as it is; the other physics hooks below do the same.
void IPWeaponsServices::SetRigidBody(CPGameObject*) {}

// Returning false leaves the out value as the caller set it, so the caller's own radius stands.
bool IPWeaponsServices::GetMineRadius(const std::string&, float&) { return false; }

bool IPWeaponsServices::GetPlayerArmour(float&, float&) { return false; }

void IPWeaponsServices::SetPlayerArmour(float) {}

// No money, armour or charges exist here: reads give 0 or false, and writes are dropped.
float IPWeaponsServices::GetMoney() { return 0.0f; }

void IPWeaponsServices::SetMoney(float) {}

int32_t IPWeaponsServices::GetSuperCharges() { return 0; }

void IPWeaponsServices::SetSuperCharges(int32_t) {}

// Script and category commands are dropped.
void IPWeaponsServices::SendScriptCommand(const std::string&, const std::string&, const std::string&) {}

void IPWeaponsServices::SetFrequencyScale(float scale) { CNSound::SetGlobalFrequencyScale(scale); }

// With this body a tracer's ray never hits, so the tracer only ever flies clear; the end point is
// not written.
bool IPWeaponsServices::CrossRay(SPRayHit&, Vec3&, bool) { return false; }

bool IPWeaponsServices::HitTestCars(SPRayHit&) { return false; }

// False leaves the eye point unwritten.
bool IPWeaponsServices::GetCameraEye(Vec3&) { return false; }

CPSmartPointer<CPMaterial> IPWeaponsServices::GetMaterial(int32_t layer, const std::string& effect,
                                                          const std::vector<std::string>& textures)
{
    CPMaterialManager* materials = CPMaterialManager::GetInstance();
    return materials ? materials->GetMaterial(layer, effect, textures) : CPSmartPointer<CPMaterial>();
}

void IPWeaponsServices::ApplyImpulse(CPGameObject*, const Vec3&, const Vec3&) {}

// The two trailing flags are always passed as false; a null object is skipped.
void IPWeaponsServices::DamageObject(CPGameObject* object, const Vec3& point, const Vec3& direction, float amount)
{
    if (object)
        object->ApplyDamage(point, direction, amount, false, false);
}

void IPWeaponsServices::SetRigidParticle(CPGameObject*) {}

void IPWeaponsServices::EnablePhysics(CPGameObject*) {}

void IPWeaponsServices::DisablePhysics(CPGameObject*) {}

CPSmartPointer<CPGameObject> IPWeaponsServices::CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                                           float interval)
{
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    return loader ? loader->CreateParticleSystemObject(descriptors, interval) : CPSmartPointer<CPGameObject>();
}

CPSmartPointer<CNSound> IPWeaponsServices::GetNamedSound(const std::string& name)
{
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->GetSound(name) : CPSmartPointer<CNSound>();
}

void IPWeaponsServices::SendCommandByCategory(const std::string&, const std::string&, const std::string&) {}

bool IPWeaponsServices::QueueLight(const Platform::GfxLight& light)
{
    CPRender* render = GetRender();
    return render && render->QueueLight(light);
}

// Sphere and wedge searches find nothing, so anything spread over an area reaches no object.
std::vector<CPSmartPointer<CPGameObject>> IPWeaponsServices::GetObjectsInSphere(const Vec3&, float) { return {}; }

bool IPWeaponsServices::HasRigidBody(const CPGameObject&) { return false; }

std::vector<CPSmartPointer<CPGameObject>> IPWeaponsServices::GetObjectsInWedge(const Vec3&, const Vec3&,
                                                                               const Vec3&)
{
    return {};
}

// An empty pointer: no player vehicle exists here.
CPSmartPointer<CPGameObject> IPWeaponsServices::GetPlayerVehicle() { return CPSmartPointer<CPGameObject>(); }
