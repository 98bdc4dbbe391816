#include "App/MainWindow.h"

#include <string>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGlobalTimer.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "Render/PRender.h"
#include "Script/PScriptManager.h"

uint8_t g_AppClosed = 0;

Platform::EventPump& GetMainPump()
{
    static Platform::EventPump pump;
    return pump;
}

Platform::WindowHandle CreateMainWindow(bool windowed, int width, int height, const std::string& title)
{
    std::string error;
    Platform::WindowHandle window = Platform::CreateMainWindow(title, width, height, windowed, &error);
    if (!window) {
        ReportFailure("the game window (" + std::to_string(width) + "x" + std::to_string(height) + ", " +
                      (windowed ? "windowed" : "full screen") + ") could not be opened: " + error);
        return nullptr;
    }
    GetMainPump().SetProcedure(MainWndProc);
    Platform::InstallCloseSignals();
    return window;
}

namespace {

constexpr uint8_t kEscape = 27;

// Closing the window: the kernel drops every task and the quit that follows ends its loop.
void Close(CPTaskManager* kernel)
{
    GetMainPump().PostQuit();
    if (kernel)
        kernel->KillAllTasks();
}

// Stops the game's clock and tasks; the kernel only pumps messages while inactive.
void Suspend(CPTaskManager& kernel)
{
    kernel.SuspendTask(CPGlobalTimer::GetInstance());
    g_AppActive = 0;
}

// The device is reset first: its surfaces may be gone after a minimise or a mode switch.
void Resume(CPTaskManager& kernel)
{
    if (CPRender* render = GetRender())
        render->ResetDevice();
    kernel.ResumeTask(CPGlobalTimer::GetInstance());
    g_AppActive = 1;
}

} // namespace

void MainWndProc(const Platform::WindowMessage& message)
{
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    switch (message.kind) {
    case Platform::MessageKind::Close:
        Close(kernel);
        break;
    case Platform::MessageKind::Size:
        if (!kernel)
            break;
        if (message.size == Platform::SizeKind::Minimized)
            Suspend(*kernel);
        else
            Resume(*kernel);
        break;
    case Platform::MessageKind::Activate:
        // A window shares the desktop: only full screen stops for a lost focus.
        if (g_AppClosed || !Config::fullScreen || !kernel)
            break;
        if (message.activation == Platform::Activation::Active && !message.minimized)
            Resume(*kernel);
        else
            Suspend(*kernel);
        break;
    case Platform::MessageKind::Char:
        if (message.character == kEscape && !IsMenuScriptRunning()) {
            Close(kernel);
            break;
        }
        if (CPScriptManager* scripts = GetScriptManager())
            scripts->SendCommandByCategory("interface", "key", std::to_string(message.character));
        break;
    }
}

bool IsMenuScriptRunning()
{
    CPScriptManager* scripts = GetScriptManager();
    if (!scripts)
        return false;
    CPSmartPointer<CPLuaScript> menu;
    scripts->GetScript("main", menu);
    return menu.IsValid() && menu->AcceptsCommands();
}
