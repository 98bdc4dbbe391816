#pragma once
#include <functional>
#include <memory>

#include "Platform/Gfx.h"

class CPParticlesManager;
class CPRender;
class CPWeaponsSystem;

// The engine's start-up wiring: which singletons start-up makes, in which order, with which
// priorities, and the services it connects between them. The application runs it around its window
// and main loop; the integration tests run the same wiring with no window, on a recording device,
// over a data folder of their own, so what they drive is the game's own start-up.
namespace EngineWiring {

// Kernel passes run the tasks from the lowest priority up: the timer first, input and music, the
// main script, then the weapons among a level's own tasks, the particles, and the renderer last,
// drawing what the others left.
constexpr int kRenderPriority = 10000;
constexpr int kParticlesPriority = 9000;
constexpr int kWeaponsPriority = 390;
constexpr int kMainScriptPriority = 20;
constexpr int kInputPriority = 12;
constexpr int kMusicPriority = 12;
constexpr int kTimerPriority = 10;

using StepHook = std::function<void(int step)>;
using DeviceFactory = std::function<std::unique_ptr<Platform::GfxDevice>()>;

// The services every later step finds, each a singleton, in this order: the kernel, the script
// manager with the engine's and the game's function tables, the materials, the loader with what it
// builds of physics, scripts and particles, the audio, the animations and the game data. onStep hears
// the start-up step each begins (5 to 11).
void CreateServices(const StepHook& onStep = {});

// The renderer at its priority, with the dynamic sky and what each picture places itself (the
// cursor at the pointer, the lens flare through the view); it draws on what `device` makes, or on
// the window's device when that is empty. The caller adds it to the kernel.
CPRender* CreateRender(DeviceFactory device = {});
// The particles and the weapons at their priorities; the caller adds them to the kernel.
CPParticlesManager* CreateParticles();
CPWeaponsSystem* CreateWeapons();
// The AI and the physics, which a level's start adds to the kernel, and the game's services
// installed for physics, shots, creatures and the AI from here to shutdown.
void CreateWorldServices();

// Shutdown's counterparts: the current level (while the scripts its objects talk to are still
// there), the world services, then what the loader and the game data hold.
void DeleteLevel();
void DeleteWorldServices();
void DeleteLoadedData();

} // namespace EngineWiring
