/*
 * Connects shots to the engine's managers. Each method looks up a manager's single instance on
 * every call and forwards to it. When that instance does not exist, it gives an empty pointer,
 * false or nothing, so a prototype loaded before a manager is up just holds an empty handle. Rand
 * and VisualRand call two separate platform functions, so the world's numbers and the looks'
 * numbers come from different generators.
 */
#include "Weapons/WeaponsResources.h"

#include "Core/PGameObject.h"
#include "Particles/PParticlesManager.h"
#include "Platform/System.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObjectLoader.h"
#include "Sound/NAudio.h"
#include "Sound/NSoundCache.h"

CPSmartPointer<CPGameObject> CPWeaponsResources::LoadRenderObject(const std::string& name, int32_t layerBase)
{
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    return loader ? loader->LoadRenderObject(name, layerBase) : CPSmartPointer<CPGameObject>();
}

CPSmartPointer<CNSound> CPWeaponsResources::GetSound(const std::string& file, bool is3D)
{
    CNSoundCache* cache = CNSoundCache::GetInstance();
    return cache ? cache->GetSound(file, is3D, false) : CPSmartPointer<CNSound>();
}

void CPWeaponsResources::SetSoundPosition(const CPSmartPointer<CNSound>& sound, const Vec3& position,
                                         const Vec3& velocity)
{
    // A missing audio manager leaves the sound where it was.
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetPositionVelocity(sound, position, velocity);
}

void CPWeaponsResources::RestartSound(CNSound* sound)
{
    if (!sound)
        return;
    // Stopping and rewinding first makes a sound that is already playing start over from its
    // beginning instead of carrying on.
    sound->Stop();
    sound->Rewind();
    sound->Play(0, 0);
}

void CPWeaponsResources::AddParticleSystem(const SPParticleSpawn& request)
{
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->AddParticleSystem(request);
}

int CPWeaponsResources::Rand() { return Platform::Rand(); }

int CPWeaponsResources::VisualRand() { return Platform::VisualRand(); }

void CPWeaponsResources::AddToRenderBlock(const CPSmartPointer<CPGameObject>& object)
{
    CPRender* render = GetRender();
    // Needs both the renderer and its frame block; without either, the object is not drawn this
    // frame.
    if (CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr)
        block->AddGameObject(object);
}

// The scale is global: it changes every sound, not only the weapons' sounds.
void CPWeaponsResources::SetFrequencyScale(float scale) { CNSound::SetGlobalFrequencyScale(scale); }

CPSmartPointer<CPMaterial> CPWeaponsResources::GetMaterial(int32_t layer, const std::string& effect,
                                                          const std::vector<std::string>& textures)
{
    CPMaterialManager* materials = CPMaterialManager::GetInstance();
    return materials ? materials->GetMaterial(layer, effect, textures) : CPSmartPointer<CPMaterial>();
}

CPSmartPointer<CPGameObject> CPWeaponsResources::CreateParticleSystemObject(const std::vector<std::string>& descriptors,
                                                                           float interval)
{
    CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance();
    return loader ? loader->CreateParticleSystemObject(descriptors, interval) : CPSmartPointer<CPGameObject>();
}

CPSmartPointer<CNSound> CPWeaponsResources::GetNamedSound(const std::string& name)
{
    CNAudio* audio = CNAudio::GetInstance();
    return audio ? audio->GetSound(name) : CPSmartPointer<CNSound>();
}

bool CPWeaponsResources::QueueLight(const Platform::GfxLight& light)
{
    CPRender* render = GetRender();
    // The renderer's own QueueLight result passes through, so a full queue reports false just as a
    // missing renderer does.
    return render && render->QueueLight(light);
}
