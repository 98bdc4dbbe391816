#include "App/PApplication.h"

#include <cstdlib>
#include <cstring>

#include "App/EngineWiring.h"
#include "App/FailureNotice.h"
#include "App/MainWindow.h"
#include "App/OptionsDialog.h"
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PGlobalTimer.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Core/PackArchive.h"
#include "GameApi/GameFunctions.h"
#include "Game/PGameData.h"
#include "Input/NInput.h"
#include "Interface/PFontManager.h"
#include "Interface/PInterface.h"
#include "Particles/PParticlesManager.h"
#include "Platform/Audio.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Script/EngineFunctions.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Sound/NSoundCache.h"
#include "Sound/PMusic.h"
#include "Weapons/PWeaponsSystem.h"

CPApplication* CPApplication::s_instance = nullptr;

namespace {

constexpr const char* kConfigFile = "config.cfg";
constexpr const char* kActionsFile = "Actions.cfg";

// Task singletons are released, never deleted: other objects may still point at them.
void Release(IPMMObject* object)
{
    if (object)
        object->Deleting();
}

void DrawLoadingScreen(int percent)
{
    if (CPRender* render = GetRender())
        render->DrawLoadingScreen(percent);
}

} // namespace

CPApplication::CPApplication() { s_instance = this; }

CPApplication::~CPApplication()
{
    if (s_instance == this)
        s_instance = nullptr;
}

bool CPApplication::AddTask(const CPSmartPointer<IPTask>& task)
{
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    return kernel && kernel->AddTask(task);
}

void CPApplication::Run()
{
    OnStep(Phase::StartUp, 2);
    MountArchives();
    OnStep(Phase::StartUp, 3);
    // The engine's log writes nothing (its output routine is empty); DM_LOG=1 in the environment
    // turns it on (to stderr) for whoever looks into how the game runs.
    const char* logSwitch = std::getenv("DM_LOG");
    CPLog::Instance().SetEnabled(logSwitch && std::strcmp(logSwitch, "1") == 0);
    OnStep(Phase::StartUp, 4);
    new CPConfigManager();
    EngineWiring::CreateServices([this](int step) { OnStep(Phase::StartUp, step); });
    OnStep(Phase::StartUp, 12);
    GetScriptManager()->LoadScriptList();
    OnStep(Phase::StartUp, 13);
    CPConfigManager::GetInstance()->Load(kConfigFile);
    OnStep(Phase::StartUp, 14);
    CPGameData::GetInstance()->LoadStrings();
    CPGameData::GetInstance()->LoadShop();
    CPGameData::GetInstance()->LoadScore();
    if (Config::startmenu != 0) {
        OnStep(Phase::StartUp, 15);
        // Leaving here saves nothing: the options chosen are lost with the run.
        if (ShowLauncherDialog() != Platform::kLauncherStart)
            return;
    }
    CPSmartPointer<CPLuaScript> mainScript;
    for (int step = StartEngine(mainScript); step <= kShutDownSteps; ++step)
        ShutDownStep(step, mainScript);
}

int CPApplication::StartEngine(CPSmartPointer<CPLuaScript>& mainScript)
{
    OnStep(Phase::StartUp, 16);
    const Platform::WindowHandle window = CreateMainWindow(Config::fullScreen == 0, Config::screenWidth, Config::screenHeight, "Dravenmoor");
    // Without a window there is no device, sound or input to start: only the settings are saved.
    if (!window)
        return 13;
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    OnStep(Phase::StartUp, 17);
    kernel->SetWindow(window);
    kernel->SetMessagePump(&GetMainPump());

    OnStep(Phase::StartUp, 18);
    CPRender* render = EngineWiring::CreateRender();
    if (!AddTask(render))
        return 13;
    OnStep(Phase::StartUp, 19);
    DrawLoadingScreen(10);
    OnStep(Phase::StartUp, 20);
    CPMusic* music = new CPMusic();
    music->SetPriority(EngineWiring::kMusicPriority);
    // A track played once tells the script "main" that it ended.
    CPMusic::SetScriptCommandHook([](const std::string& script, const std::string& command, const std::string& params) {
        if (CPScriptManager* scripts = GetScriptManager())
            scripts->SendCommandByName(script, command, params);
    });
    AddTask(music);
    OnStep(Phase::StartUp, 21);
    DrawLoadingScreen(20);
    OnStep(Phase::StartUp, 22);
    CNAudio* audio = CNAudio::GetInstance();
    audio->Init(window);
    OnStep(Phase::StartUp, 23);
    audio->SetListenerPosition(Vec3{0, 0, 0}, Vec3{0, 0, 0});
    audio->SetListenerOrientation(Vec3{0, 0, 1}, Vec3{0, -1, 0});
    OnStep(Phase::StartUp, 24);
    CPGlobalTimer* timer = new CPGlobalTimer();
    timer->SetPriority(EngineWiring::kTimerPriority);
    OnStep(Phase::StartUp, 25);
    DrawLoadingScreen(35);
    OnStep(Phase::StartUp, 26);
    AddTask(timer);
    OnStep(Phase::StartUp, 27);
    GetScriptManager()->GetScript("main", mainScript);
    if (mainScript.IsValid())
        mainScript->SetPriority(EngineWiring::kMainScriptPriority);
    OnStep(Phase::StartUp, 28);
    DrawLoadingScreen(45);
    if (mainScript.IsValid()) {
        OnStep(Phase::StartUp, 29);
        AddTask(mainScript);
    }
    OnStep(Phase::StartUp, 30);
    AddTask(EngineWiring::CreateParticles());
    OnStep(Phase::StartUp, 31);
    CPWeaponsSystem* weapons = EngineWiring::CreateWeapons();
    OnStep(Phase::StartUp, 32);
    DrawLoadingScreen(65);
    OnStep(Phase::StartUp, 33);
    AddTask(weapons);
    OnStep(Phase::StartUp, 34);
    CNInput* input = new CNInput();
    input->SetPriority(EngineWiring::kInputPriority);
    GetMainPump().SetInputHandler([](const SDL_Event& event) {
        if (CNInput* instance = CNInput::GetInstance())
            instance->HandleEvent(event);
    });
    OnStep(Phase::StartUp, 35);
    EngineWiring::CreateWorldServices();
    OnStep(Phase::StartUp, 36);
    DrawLoadingScreen(75);
    OnStep(Phase::StartUp, 37);
    if (!AddTask(input)) {
        ReportFailure("the key bindings could not be read from " + ShownPath(kActionsFile) +
                      ", or no input device opened; the game cannot run without them");
        return 6;
    }
    OnStep(Phase::StartUp, 38);
    DrawLoadingScreen(85);
    OnStep(Phase::StartUp, 39);
    (new CPFontManager())->LoadFonts();
    // From here a failure is written on the window too, in the game's font.
    m_notice = std::make_unique<CPFailureNotice>(IsMenuScriptRunning);
    AddTask(m_notice.get());
    // Mouse, Enter and the arrows reach the screens; scripts lock and unlock their buttons.
    CNInput::SetInterface(CPInterface::GetInputCalls());
    CPInterface::InstallButtonLockHook();
    OnStep(Phase::StartUp, 40);
    DrawLoadingScreen(100);
    OnStep(Phase::StartUp, 41);
    kernel->Run();
    return 1;
}

void CPApplication::ShutDownStep(int step, CPSmartPointer<CPLuaScript>& mainScript)
{
    // Process-wide services of the original platform with nothing to release here.
    if (step == 15)
        return;
    OnStep(Phase::ShutDown, step);
    switch (step) {
    case 1:
        CNInput::SetInterface(nullptr);
        EngineFunctions::SetButtonLockHook(nullptr);
        delete CPFontManager::GetInstance();
        break;
    case 2:
        // A level still loaded goes while the scripts its objects talk to are there.
        EngineWiring::DeleteLevel();
        // Every script gets "release_all" and one last run; then the screens they made go.
        delete GetScriptManager();
        GameApi::FreeScreens();
        break;
    case 3:
        CNAudio::GetInstance()->ReleaseNamedSounds();
        break;
    case 4:
        if (CNSoundCache* cache = CNSoundCache::GetInstance())
            cache->StopAll();
        break;
    case 5:
    case 11:
        IPMMObject::FlushDeleteList();
        break;
    case 6:
        Release(CPMusic::GetInstance());
        break;
    case 7: {
        // Writing bindings that were never read would replace the player's file with an empty one.
        const CNInput* input = CNInput::GetInstance();
        if (input && input->AreBindingsLoaded()) {
            if (input->SaveActions(kActionsFile) < 0)
                ReportFailure("the key bindings could not be written to " + ShownPath(kActionsFile));
        } else {
            ReportFailure("the key bindings were not read from " + ShownPath(kActionsFile) +
                          ", so it is left as it is");
        }
        break;
    }
    case 8:
        EngineWiring::DeleteWorldServices();
        break;
    case 9:
        Release(CNInput::GetInstance());
        break;
    case 10:
        EngineWiring::DeleteLoadedData();
        break;
    case 12:
        m_notice.reset();
        Release(CPWeaponsSystem::GetInstance());
        Release(CPParticlesManager::GetInstance());
        mainScript = nullptr;
        Release(CPGlobalTimer::GetInstance());
        break;
    case 13:
        // The only place the settings are saved.
        if (CPConfigManager::GetInstance()->Save(kConfigFile) < 0)
            ReportFailure("the settings could not be written to " + ShownPath(kConfigFile));
        break;
    case 14:
        delete CPMaterialManager::GetInstance();
        delete CPTaskManager::GetInstance();
        delete CPConfigManager::GetInstance();
        delete CNAudio::GetInstance();
        // Sounds a model the program never frees still hold the sound card; it closes here, before
        // the audio library's own clean-up at exit finds it open.
        Platform::AudioOutput::CloseShared();
        break;
    case 16:
        Release(GetRender());
        break;
    default:
        break;
    }
}
