#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "Core/PSmartPointer.h"

class IPTask;
class CNInput;
class CPFailureNotice;
class CPLuaScript;

// The game's statistics page, opened after every run.
constexpr const char* kStatisticsPage = "https://dravenmoor.example/statistics";

// The application: creates every engine singleton in a fixed order, shows the launcher, opens the
// window, builds the engine's tasks, runs the main loop, then releases or deletes everything in a
// fixed order, writing the key bindings and the settings on the way.
class CPApplication {
public:
    enum class Phase { StartUp, ShutDown };
    static constexpr int kStartUpSteps = 41;
    static constexpr int kShutDownSteps = 16;

    CPApplication();
    virtual ~CPApplication();
    static CPApplication* GetInstance() { return s_instance; }

    void Run();

protected:
    // Every engine task joins the kernel through here.
    virtual bool AddTask(const CPSmartPointer<IPTask>& task);
    // Called as each numbered step of start-up or shutdown begins.
    virtual void OnStep(Phase /*phase*/, int /*step*/) {}

private:
    // Returns the shutdown step to begin with: 1 after the main loop, later after a failure.
    int StartEngine(CPSmartPointer<CPLuaScript>& mainScript);
    void ShutDownStep(int step, CPSmartPointer<CPLuaScript>& mainScript);

    // Shows the failures on the window, from the fonts' loading to shutdown.
    std::unique_ptr<CPFailureNotice> m_notice;

    static CPApplication* s_instance;
};

