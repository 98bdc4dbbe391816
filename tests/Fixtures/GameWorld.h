#pragma once
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "App/EngineWiring.h"
#include "Core/FrameGlobals.h"
#include "Core/IPMMObject.h"
#include "Core/PConfigManager.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"
#include "Core/PackArchive.h"
#include "Fixtures/GivenSeed.h"
#include "Fixtures/HandClock.h"
#include "Fixtures/TempDir.h"
#include "Game/AI_Task.h"
#include "Game/PGameData.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PVehicle.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PPhysics.h"
#include "Platform/GfxRecorder.h"
#include "Render/PAnimationManager.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Sound/NSoundCache.h"
#include "Weapons/PLightningStrike.h"
#include "Weapons/PWeaponsSystem.h"

// The game's engine as start-up builds it (the application's own wiring), over a copy of the sample
// data in a temporary working folder: the kernel with the renderer (and its sky) on the recording
// device, the particles, the weapons, the physics, the AI task, the game services, the script
// manager with the game's function tables, the loader, the materials, the animations, the game data
// and the audio on whatever device OpenAL opens (the null one in the tests), and the global timer
// on a clock the world moves by hand. Frame() moves that clock and runs one pass of the kernel, as
// the game's loop does: the timer measures the pass, the kernel steps the world by it. EachStep()
// runs a test's own work in the world's band, once a step, where the game's main script runs.
// The configuration values the level reads are put back afterwards.
// The level's random numbers take the seed in DM_SEED, or a fresh one for each world; the world
// prints it first thing, so a test that failed once can be run again as it went:
// DM_SEED=<seed> ctest -R <test>. Each world starts at frame 0, time 0, as the game does.
class GameWorld {
public:
    using DeviceFactory = std::function<std::unique_ptr<Platform::GfxDevice>()>;

    // extraWeapons: lines added to the sample weapons file before the weapons system reads it.
    // device: what the renderer draws on (a benchmark's GL device); the recording device when
    // empty, and `recorder` is null otherwise.
    // screenWidth, screenHeight: the screen the renderer draws (a benchmark's 1024 x 768).
    explicit GameWorld(const std::string& extraWeapons = "", DeviceFactory device = {}, int screenWidth = 800,
                       int screenHeight = 600)
    {
        std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        if (!extraWeapons.empty())
            folder.Write("Data/weapons.dat", folder.Read("Data/weapons.dat") + "\n" + extraWeapons);
        MountArchives();
        m_saved = {Config::rolling,     Config::quadlevels,   Config::weight_div,
                   Config::blur,        Config::lensflare,    Config::screenWidth,
                   Config::screenHeight, Config::fullScreen,  Config::cam_speed};
        m_savedPlane = Config::plane;
        m_savedSeed = Config::seed;
        Config::seed = ChooseSeed();
        std::printf("[ SEED     ] DM_SEED=%d replays this world's random numbers\n", Config::seed);
        std::fflush(stdout);
        Config::rolling = 0;
        Config::quadlevels = 0;
        Config::weight_div = 10;
        Config::blur = 0;
        Config::lensflare = 0;
        Config::screenWidth = screenWidth;
        Config::screenHeight = screenHeight;
        Config::fullScreen = 0;
        Config::cam_speed = 1;
        Config::plane = 0.5f;
        g_AppActive = 1;
        g_DeltaTime = 0.0f;
        g_TotalTime = 0.0;
        g_FrameCount = 0;
        g_TimeScale = 1.0f;

        // The game's own start-up wiring, without a window: the renderer draws on the recording
        // device or the given one, and the audio opens no window's device.
        EngineWiring::CreateServices();
        kernel = CPTaskManager::GetInstance();
        scripts = GetScriptManager();
        materials = CPMaterialManager::GetInstance();
        loader = CPRenderObjectLoader::GetInstance();
        audio = CNAudio::GetInstance();
        animations = CPAnimationManager::GetInstance();
        data = CPGameData::GetInstance();
        data->LoadStrings();
        // Read before the weapons, as start-up does: a mine's prototype takes its trigger radius
        // from the shop's catalogue.
        data->LoadShop();

        if (!device) {
            auto* recording = new Platform::GfxRecorder();
            // A race is thousands of frames: a test looks at the frame it just ran.
            recording->KeepFrames(1);
            recorder = recording;
            device = [recording]() { return std::unique_ptr<Platform::GfxDevice>(recording); };
        }
        // The game's clock, on the world's hand.
        timer = new CPGlobalTimer(clock.Make());
        timer->SetPriority(EngineWiring::kTimerPriority);
        kernel->AddTask(timer);
        kernel->SetPassClock([this] { return clock.now; }, [](int64_t) {}, [] { return HandClock::kFrequency; });
        render = EngineWiring::CreateRender(std::move(device));
        kernel->AddTask(render);
        audio->Init(nullptr);
        particles = EngineWiring::CreateParticles();
        kernel->AddTask(particles);
        weapons = EngineWiring::CreateWeapons();
        kernel->AddTask(weapons);
        EngineWiring::CreateWorldServices();
        ai = AI_Task::GetInstance();
        physics = CPPhysics::GetInstance();
        gameServices = CPGameServices::GetInstance();
    }

    ~GameWorld()
    {
        EngineWiring::DeleteLevel();
        CPLightningStrike::ReleaseStrikes();
        IPMMObject::FlushDeleteList();
        kernel->KillAllTasks();
        kernel->RunPass();
        EngineWiring::DeleteWorldServices();
        // The task singletons the application only releases are deleted here: the test owns them.
        delete weapons;
        delete particles;
        delete render;
        delete timer;
        m_stepTasks.clear();
        if (audio) {
            audio->ReleaseNamedSounds();
            if (CNSoundCache* cache = CNSoundCache::GetInstance())
                cache->StopAll();
        }
        EngineWiring::DeleteLoadedData();
        delete scripts;
        delete materials;
        delete kernel;
        delete audio;
        IPMMObject::FlushDeleteList();
        Config::rolling = m_saved[0];
        Config::quadlevels = m_saved[1];
        Config::weight_div = m_saved[2];
        Config::blur = m_saved[3];
        Config::lensflare = m_saved[4];
        Config::screenWidth = m_saved[5];
        Config::screenHeight = m_saved[6];
        Config::fullScreen = m_saved[7];
        Config::cam_speed = m_saved[8];
        Config::plane = m_savedPlane;
        Config::seed = m_savedSeed;
        g_DeltaTime = 0.0f;
    }

    // DM_SEED when set (any 32-bit number, signed or not), else a fresh seed; never 0, which
    // would leave the level to seed from the clock.
    static int32_t ChooseSeed()
    {
        if (const std::optional<int32_t> given = GivenSeed())
            return *given;
        std::random_device fresh;
        uint32_t seed = 0;
        while (seed == 0)
            seed = fresh();
        return static_cast<int32_t>(seed);
    }

    // One pass of the kernel after a frame that took this long, as the game's loop runs it: the
    // timer measures it (no more than its bound), the kernel steps the world by it and shows it.
    void Frame(float seconds = 1.0f / 60.0f)
    {
        clock.Advance(seconds);
        kernel->RunPass();
    }
    // One step of the world in which no time passes (the time scale at 0 for it): the world's
    // rules look at what stands where, and nothing moves.
    void StillFrame()
    {
        const float scale = g_TimeScale;
        g_TimeScale = 0.0f;
        Frame(CPTaskManager::kWorldStep);
        g_TimeScale = scale;
    }
    // Work of the test's own run once a step of the world, in the band where the game's main
    // script runs (after the input, before the level's objects), for as long as the world lives.
    void EachStep(std::function<void()> work)
    {
        m_stepTasks.push_back(std::make_unique<StepTask>(std::move(work)));
        kernel->AddTask(m_stepTasks.back().get());
    }
    // The test's own work leaves the world's band.
    void StopSteps()
    {
        for (const auto& task : m_stepTasks)
            kernel->Forget(task.get());
        m_stepTasks.clear();
    }

    void Run(float seconds, float step = 1.0f / 60.0f)
    {
        const int frames = static_cast<int>(seconds / step + 0.5f);
        for (int i = 0; i < frames; ++i)
            Frame(step);
    }

    // A new level loaded from the name, replacing the current one (the game function InitLevel's
    // work); null, with the reason in lastError, when it failed.
    CPLevel* LoadLevel(const std::string& name, const std::string& car)
    {
        data->m_playerName = car;
        return gameServices->LoadLevel(name, lastError);
    }

    // An AI car as the game functions would attach one: a vehicle of the car model at the place,
    // facing the heading, driven by AI controller `controller` from the level's track.
    CPGameObject* AddAICar(CPLevel& level, const std::string& car, const Vec3& at, const Quat& rotation,
                           int controller)
    {
        CPSmartPointer<CPGameObject> model = loader->LoadRenderObject(car + ".rdf", 20);
        CPSmartPointer<CPGameObject> vehicle = CreateVehicle(model, "kamaz");
        CPGameObject* copied = model.Get();
        model = nullptr;
        DeleteObjectTree(copied);
        vehicle->SetPositionRecursive(at);
        vehicle->SetRotationRecursive(rotation);
        vehicle->UpdateMatrices();
        vehicle->Activate(CPLevel::kObjectPriority);
        physics->EnableObject(vehicle);
        physics->AddObject(vehicle, true, 1);
        physics->CreateCar(vehicle, 0);
        level.AddAICar(vehicle);
        DriveByAI(level, vehicle.Get(), controller);
        return vehicle.Get();
    }

    // Hands a car to AI controller `controller`, which drives it from the track line nearest to
    // it. A controller the AI does not have leaves the car as it is.
    void DriveByAI(CPLevel& level, CPGameObject* car, int controller)
    {
        AI_Vehicle* driver = ai->GetVehicle(controller);
        if (!driver)
            return;
        DriveBy(*driver, level, car);
        if (controller >= 5)
            ai->SetSecondListOn(true);
    }
    // The same with any controller, the AI task's or one of the caller's own.
    static void DriveBy(AI_Vehicle& driver, CPLevel& level, CPGameObject* car)
    {
        const Vec3 at = car->GetPosition();
        driver.SetCar(car);
        CPTrackSpline* track = level.GetSpline(0);
        if (!track)
            return;
        SPSplineLine* nearest = track->GetHead();
        float distance = 1e9f;
        SPSplineLine* line = track->GetHead();
        do {
            const Vec3 d = line->centre - at;
            if (d.x * d.x + d.y * d.y < distance) {
                distance = d.x * d.x + d.y * d.y;
                nearest = line;
            }
            line = line->ahead;
        } while (line && line != track->GetHead());
        driver.SetTrackLine(0, nearest);
    }

    TempDataFolder folder;
    HandClock clock;
    CPGlobalTimer* timer = nullptr;
    CPTaskManager* kernel = nullptr;
    CPScriptManager* scripts = nullptr;
    CPMaterialManager* materials = nullptr;
    CPRenderObjectLoader* loader = nullptr;
    CNAudio* audio = nullptr;
    CPAnimationManager* animations = nullptr;
    CPGameData* data = nullptr;
    Platform::GfxRecorder* recorder = nullptr;
    CPRender* render = nullptr;
    CPParticlesManager* particles = nullptr;
    CPWeaponsSystem* weapons = nullptr;
    AI_Task* ai = nullptr;
    CPPhysics* physics = nullptr;
    CPGameServices* gameServices = nullptr;
    std::string lastError;

private:
    class StepTask : public IPTask {
    public:
        explicit StepTask(std::function<void()> work) : m_work(std::move(work))
        {
            SetPriority(EngineWiring::kMainScriptPriority);
        }
        void Update() override { m_work(); }
        int GetType() const override { return 3; }
        int GetSize() const override { return sizeof(*this); }
        std::string GetClassName() const override { return "StepTask"; }

    private:
        std::function<void()> m_work;
    };

    std::vector<std::unique_ptr<StepTask>> m_stepTasks;
    std::vector<int32_t> m_saved;
    float m_savedPlane = 0.0f;
    int32_t m_savedSeed = 0;
};
