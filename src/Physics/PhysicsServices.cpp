/*
 * Gives the physics services their default effects by handing each request to the game's own
 * audio, particle, weapons, script and render singletons. Every method first checks that its
 * singleton, or the sound it was handed, exists; without one it does nothing, returns false, or
 * returns an empty sound pointer. This lets the physics world and the cars run where some
 * subsystems were never created, such as in tests.
 */
#include "Physics/PhysicsServices.h"

#include "Core/PGameObject.h"
#include "Particles/PParticlesManager.h"
#include "Render/PRender.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Weapons/PWeaponsSystem.h"

CPSmartPointer<CNSound> IPPhysicsServices::CreateSound(const std::string& file, bool is3D, bool forceNew)
{
    CNAudio* audio = CNAudio::GetInstance();
    // An empty pointer, not a failure, when there is no audio system; callers must be ready for a
    // null sound.
    return audio ? audio->CreateSound(file, is3D, forceNew) : CPSmartPointer<CNSound>();
}

void IPPhysicsServices::SetMinMaxDistance(const CPSmartPointer<CNSound>& sound, float minDistance, float maxDistance)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetMinMaxDistance(sound, minDistance, maxDistance);
}

bool IPPhysicsServices::IsPlaying(CNSound* sound) const { return sound && sound->IsPlaying(); }

void IPPhysicsServices::Play(CNSound* sound, bool loop)
{
    if (sound)
        sound->Play(0, loop ? kSoundPlayLooping : 0);
}

void IPPhysicsServices::Stop(CNSound* sound)
{
    if (sound)
        sound->Stop();
}

void IPPhysicsServices::Rewind(CNSound* sound)
{
    if (sound)
        sound->Rewind();
}

void IPPhysicsServices::SetFrequencyScale(CNSound* sound, float scale)
{
    if (sound)
        sound->SetFrequencyScale(scale);
}

void IPPhysicsServices::PlayNamedSound(const std::string& name)
{
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->PlaySound(name, false);
}

CPSmartPointer<CNSound> IPPhysicsServices::GetNamedSound(const std::string& name)
{
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->GetSound(name) : CPSmartPointer<CNSound>();
}

void IPPhysicsServices::AddParticleSystem(const SPParticleSpawn& request)
{
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->AddParticleSystem(request);
}

void IPPhysicsServices::CreateShot(const std::string& prototype, const Vec3& position, const Vec3& direction,
                                   float amount)
{
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->CreateShot(prototype, &position, &direction, amount, CPSmartPointer<CPGameObject>(), nullptr);
}

void IPPhysicsServices::SendCommandByName(const std::string& script, const std::string& command,
                                          const std::string& params)
{
    // Script messages go through the script manager taken from the game services; with none, the
    // command is dropped.
    if (CPScriptManager* scripts = GetScriptManager())
        scripts->SendCommandByName(script, command, params);
}

void IPPhysicsServices::AddDebugLine(uint32_t colour, const Vec3& from, const Vec3& to)
{
    if (CPRender* render = CPRender::GetInstance())
        render->AddDebugLine(colour, &from, &to);
}
