#include "App/EngineWiring.h"

#include <string>
#include <utility>
#include <vector>

#include "Core/PTaskManager.h"
#include "DynamicSky/PDynamicSky.h"
#include "Game/AI_Task.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "GameApi/GameFunctions.h"
#include "Interface/PInterface.h"
#include "Particles/PParticleSystem.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PPhysicData.h"
#include "Physics/PPhysics.h"
#include "Render/PAnimationManager.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/EngineFunctions.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Weapons/PWeaponsSystem.h"

namespace EngineWiring {
namespace {

void Step(const StepHook& onStep, int step)
{
    if (onStep)
        onStep(step);
}

// The loader sits below physics and scripts, so what it builds of them comes through these.
void ConnectLoaderServices(CPRenderObjectLoader& loader)
{
    SPLoaderServices services;
    services.createPhysicData = [](CPGameObject& owner, const SPMeshGeometry& body,
                                   const std::vector<SPMeshGeometry>& geometries) {
        auto* data = new CPPhysicData(&owner);
        FillPhysicData(*data, body, geometries);
        return CPSmartPointer<IPPhysicData>(data);
    };
    // A model's node names its script; the manager has it once its list is loaded.
    services.getScript = [](const std::string& name) {
        CPSmartPointer<CPLuaScript> script;
        if (CPScriptManager* scripts = GetScriptManager())
            scripts->GetScript(name, script);
        return CPSmartPointer<IPScript>(script.Get());
    };
    services.createParticleSystem = [](CPGameObject& owner, const std::vector<std::string>& descriptors,
                                       float interval) {
        auto* system = new CPParticleSystem(&owner, descriptors);
        system->SetInterval(interval);
        return CPSmartPointer<IPParticleSystem>(system);
    };
    loader.SetServices(std::move(services));
}

} // namespace

void CreateServices(const StepHook& onStep)
{
    Step(onStep, 5);
    CPTaskManager* kernel = new CPTaskManager();
    // The game world steps from the input up to the renderer, which shows it. The input reads the
    // keys once a step, so a press and its release read apart reach the scripts in two steps:
    // read once a pass, a tap between two steps reached them as a press and a release at once.
    kernel->SetWorldBand(kInputPriority, kRenderPriority);
    kernel->AddStepStartHook([] {
        if (CPRender* render = CPRender::GetInstance())
            render->ForgetDraws();
    });
    kernel->AddLoopEndHook([] {
        if (CPMaterialManager* materials = CPMaterialManager::GetInstance())
            materials->ClearFrameObjects();
    });
    Step(onStep, 6);
    auto* scripts = new CPScriptManager();
    // The engine's functions come first in every script state; later tables may replace them.
    scripts->AddFunctionTable(g_EngineFunctions);
    scripts->AddFunctionTable(g_GameFunctions);
    scripts->AddFunctionTable(g_GameFunctions2);
    Step(onStep, 7);
    new CPMaterialManager();
    Step(onStep, 8);
    ConnectLoaderServices(*new CPRenderObjectLoader());
    Step(onStep, 9);
    new CNAudio();
    Step(onStep, 10);
    new CPAnimationManager();
    Step(onStep, 11);
    new CPGameData();
}

CPRender* CreateRender(DeviceFactory device)
{
    CPRender* render = device ? new CPRender(std::move(device)) : new CPRender();
    render->SetPriority(kRenderPriority);
    render->SetSkyFactory(&CreateDynamicSky);
    // What each picture places as it is drawn rather than as the world's last step left it: the
    // menus' cursor where the pointer is, the lens flare on the line through the view.
    render->SetPictureHook([](const SPPicture& picture) {
        CPInterface::PlaceCursorsAtPointer();
        if (CPLevel* level = CPLevel::GetInstance())
            level->PlaceLensFlare(picture);
    });
    return render;
}

CPParticlesManager* CreateParticles()
{
    auto* particles = new CPParticlesManager();
    particles->SetPriority(kParticlesPriority);
    return particles;
}

CPWeaponsSystem* CreateWeapons()
{
    auto* weapons = new CPWeaponsSystem();
    weapons->SetPriority(kWeaponsPriority);
    return weapons;
}

void CreateWorldServices()
{
    new AI_Task();
    new CPPhysics();
    (new CPGameServices())->Install();
}

void DeleteLevel()
{
    if (CPGameServices* services = CPGameServices::GetInstance())
        services->DeleteLevel();
}

void DeleteWorldServices()
{
    delete CPGameServices::GetInstance();
    delete CPPhysics::GetInstance();
    delete AI_Task::GetInstance();
}

void DeleteLoadedData()
{
    delete CPRenderObjectLoader::GetInstance();
    delete CPGameData::GetInstance();
    delete CPAnimationManager::GetInstance();
}

} // namespace EngineWiring
