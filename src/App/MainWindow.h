#pragma once
#include <cstdint>
#include <string>

#include "Platform/EventPump.h"
#include "Platform/Window.h"

// Set once the application object is gone, so late activation changes reach nothing deleted.
extern uint8_t g_AppClosed;

// The main window's message queue, which the kernel pumps one message per pass.
Platform::EventPump& GetMainPump();

// Opens the main window and routes its messages to MainWndProc; SIGINT and SIGTERM then close
// it like the window's close button. Null, with the reason reported as a failure, when it cannot
// be opened.
Platform::WindowHandle CreateMainWindow(bool windowed, int width, int height, const std::string& title);

// The window procedure: closing quits, minimising and (in full screen) losing activation
// suspend the game, typed characters go to the interface scripts as "key". While the menu script
// does not run, Esc quits as closing does: no script would take it, and the game could not be left.
void MainWndProc(const Platform::WindowMessage& message);

// Whether the menu script (list.dat's "main") runs: it is loaded, started and has not ended, by
// an error or otherwise.
bool IsMenuScriptRunning();
