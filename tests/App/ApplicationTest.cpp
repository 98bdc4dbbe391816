#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "App/PApplication.h"
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGlobalTimer.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Fixtures/TempDir.h"
#include "Game/AI_Task.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Input/NInput.h"
#include "Interface/PFontManager.h"
#include "Particles/PParticlesManager.h"
#include "Physics/PPhysics.h"
#include "Platform/EventPump.h"
#include "Platform/Window.h"
#include "Render/PAnimationManager.h"
#include "Render/PMaterialManager.h"
#include "Render/PRender.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/PScriptManager.h"
#include "Sound/NAudio.h"
#include "Sound/PMusic.h"
#include "Weapons/PWeaponsSystem.h"

namespace {

// Records the numbered steps as they begin and every task the application adds, with its
// priority; adding the task of one class can be made to fail as its start would.
class RecordingApplication : public CPApplication {
public:
    std::vector<std::string> steps;
    std::vector<std::string> added;
    std::string failingTask;
    // Whether a level was still loaded when shutdown began.
    bool levelAtShutdown = false;
    // The scripts are never deleted by the game; the test deletes them after the run.
    std::vector<CPLuaScript*> scripts;

protected:
    bool AddTask(const CPSmartPointer<IPTask>& task) override
    {
        added.push_back(task->GetClassName() + " " + std::to_string(task->GetPriority()));
        if (task->GetClassName() == failingTask)
            return false;
        return CPApplication::AddTask(task);
    }
    void OnStep(Phase phase, int step) override
    {
        if (phase == Phase::StartUp && step == 13)
            for (const auto& script : GetScriptManager()->GetScripts())
                scripts.push_back(script.Get());
        if (phase == Phase::ShutDown && step == 1)
            levelAtShutdown = CPLevel::GetInstance() != nullptr;
        steps.push_back((phase == Phase::StartUp ? "start " : "stop ") + std::to_string(step));
    }
};

std::vector<std::string> Steps(const char* phase, std::initializer_list<std::pair<int, int>> ranges)
{
    std::vector<std::string> steps;
    for (const auto& [first, last] : ranges)
        for (int step = first; step <= last; ++step)
            steps.push_back(std::string(phase) + " " + std::to_string(step));
    return steps;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Objects a shortened run leaves behind; the test deletes them so runs stay independent.
void DeleteLeftovers()
{
    delete CPFontManager::GetInstance();
    delete GetScriptManager();
    delete CPPhysics::GetInstance();
    delete AI_Task::GetInstance();
    delete CPRenderObjectLoader::GetInstance();
    delete CPGameData::GetInstance();
    delete CPAnimationManager::GetInstance();
    delete CPMaterialManager::GetInstance();
    delete CPTaskManager::GetInstance();
    delete CPConfigManager::GetInstance();
    delete CNAudio::GetInstance();
}

// The task singletons are never deleted, as in the game (the renderer, for one, still points at
// effects the material cache has deleted). They stay listed here until the process ends.
void KeepTaskSingletons()
{
    static std::vector<IPTask*>* const kept = new std::vector<IPTask*>();
    for (IPTask* task : std::initializer_list<IPTask*>{CPRender::GetInstance(), CPMusic::GetInstance(),
                                                       CPGlobalTimer::GetInstance(), CPParticlesManager::GetInstance(),
                                                       CPWeaponsSystem::GetInstance(), CNInput::GetInstance()})
        if (task && std::find(kept->begin(), kept->end(), task) == kept->end())
            kept->push_back(task);
}

const char* const kBindings = "fire;Fire;LCtrl;false\r\n";

} // namespace

TEST(Application, StartUpAndShutDownFollowTheirOrderOnEveryPath)
{
    const std::vector<std::string> tasksToInput = {"CPRender 10000",     "CPMusic 12",       "CPGlobalTimer 10",
                                                   "CPLuaScript 20",     "CPParticlesManager 9000",
                                                   "CPWeaponsSystem 390", "CNInput 12"};
    const std::vector<std::string> allTasks = Concat(tasksToInput, {"CPFailureNotice 9900"});
    const auto singletons = Steps("start", {{2, 14}});
    struct Case {
        const char* name;
        int startmenu;
        const char* videoDriver;
        const char* failingTask;
        std::vector<std::string> steps;
        std::vector<std::string> added;
        bool savesSettings;
        bool deletesEverything;
        // The sample data, whose main script runs level1 with its lens flare under the menus'
        // camera for a few frames and then ends every task: the level is still loaded at shutdown.
        bool withLevel = false;
        // How a failure that ends the run starts, among the failures reported in it.
        const char* failure = nullptr;
    };
    const Case cases[] = {
        {"normal run closed by a signal", 0, "offscreen", "",
         Concat(Concat(singletons, Steps("start", {{16, 41}})), Steps("stop", {{1, 14}, {16, 16}})), allTasks, true, true},
        {"run ended with a level loaded", 0, "offscreen", "",
         Concat(Concat(singletons, Steps("start", {{16, 41}})), Steps("stop", {{1, 14}, {16, 16}})), allTasks, true, true,
         true},
        {"renderer cannot start", 0, "offscreen", "CPRender",
         Concat(Concat(singletons, Steps("start", {{16, 18}})), Steps("stop", {{13, 14}, {16, 16}})),
         {"CPRender 10000"}, true, false},
        {"input cannot start", 0, "offscreen", "CNInput",
         Concat(Concat(singletons, Steps("start", {{16, 37}})), Steps("stop", {{6, 14}, {16, 16}})), tasksToInput, true,
         false, false,
         "the key bindings could not be read from Actions.cfg, or no input device opened; the game cannot run without "
         "them"},
        {"launcher's Exit", 1, "offscreen", "", Steps("start", {{2, 15}}), {}, false, false},
        {"window cannot open", 0, "dummy", "",
         Concat(Concat(singletons, Steps("start", {{16, 16}})), Steps("stop", {{13, 14}, {16, 16}})), {}, true, false,
         false, "the game window (320x480, windowed) could not be opened: "},
    };
    setenv("DM_LAUNCHER_ANSWER", "1002", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataFolder folder;
        if (c.withLevel) {
            std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
            folder.Write("Data/Scripts/main.lua", "SetDefaultCamera() InitLevel('level1') StartLevel()\n"
                                                  "SetLensFlare(1, 2, 3)\n"
                                                  "for i = 1, 5 do Update() end\n"
                                                  "KillAllTasks()\n"
                                                  "while true do Update() end\n");
        } else {
            folder.Write("Data/Scripts/list.dat", "main t_system main\n");
            folder.Write("Data/Scripts/main.lua", "while true do Update() end\n");
        }
        folder.Write("config.cfg", "startmenu = " + std::to_string(c.startmenu) + "\r\nscreenWidth = 320\r\n" +
                                       (c.withLevel ? "screenHeight = 240\r\nlensflare = 1\r\n" : ""));
        folder.Write("Actions.cfg", kBindings);
        setenv("SDL_VIDEODRIVER", c.videoDriver, 1);
        g_AppActive = 1;
        // Closing before the first pass: the loop drops every task and ends.
        if (!c.withLevel)
            Platform::RequestClose();

        RecordingApplication application;
        application.failingTask = c.failingTask;
        const uint64_t failuresBefore = CPLog::Instance().GetFailureCount();
        if (c.failure)
            testing::internal::CaptureStderr();
        application.Run();
        if (c.failure) {
            const std::string said = testing::internal::GetCapturedStderr();
            // Reported as every failure is: on stderr, and kept for the window's notice.
            EXPECT_NE(said.find(std::string("Dravenmoor: ") + c.failure), std::string::npos) << said;
            const std::deque<std::string>& kept = CPLog::Instance().GetKeptFailures();
            const size_t fresh = static_cast<size_t>(CPLog::Instance().GetFailureCount() - failuresBefore);
            EXPECT_TRUE(std::any_of(kept.end() - static_cast<std::ptrdiff_t>(std::min(fresh, kept.size())), kept.end(),
                                    [&](const std::string& text) { return text.rfind(c.failure, 0) == 0; }));
        }

        EXPECT_EQ(application.steps, c.steps);
        EXPECT_EQ(application.added, c.added);
        EXPECT_EQ(application.levelAtShutdown, c.withLevel);
        EXPECT_EQ(CPLevel::GetInstance(), nullptr);
        // The written file holds every key; the one the test wrote held two.
        EXPECT_EQ(folder.Read("config.cfg").find("psystems = 25\r\n") != std::string::npos, c.savesSettings);
        EXPECT_EQ(folder.Read("Actions.cfg"), kBindings) << "bindings never read are never written";
        if (c.deletesEverything) {
            // Everything deleted at shutdown is gone; the task singletons are only released.
            EXPECT_EQ(CPTaskManager::GetInstance(), nullptr);
            EXPECT_EQ(CPConfigManager::GetInstance(), nullptr);
            EXPECT_EQ(GetScriptManager(), nullptr);
            EXPECT_EQ(CNAudio::GetInstance(), nullptr);
            EXPECT_EQ(CPGameData::GetInstance(), nullptr);
            EXPECT_EQ(CPFontManager::GetInstance(), nullptr);
            EXPECT_EQ(CPPhysics::GetInstance(), nullptr);
            EXPECT_NE(CPGlobalTimer::GetInstance(), nullptr);
            EXPECT_NE(CNInput::GetInstance(), nullptr);
        }
        DeleteLeftovers();
        KeepTaskSingletons();
        for (CPLuaScript* script : application.scripts)
            delete script;
        Platform::QuitVideo();
        // A close request the run never took must not reach the next one.
        Platform::EventPump drain;
        drain.PumpOne();
    }
    unsetenv("DM_LAUNCHER_ANSWER");
    unsetenv("SDL_VIDEODRIVER");
}
