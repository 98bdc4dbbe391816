#pragma once
#include <functional>
#include <string>

#include "Script/PLuaScript.h"

// The engine's native functions for scripts, in registration order, ended by a null record.
// Start-up adds this table to the script manager before any game table.
extern const SPScriptFunction g_EngineFunctions[];

namespace EngineFunctions {

// Also registered by the game table under another name.
int DeactivateObject(lua_State* state);

// Enables (true) or disables (false) the element of that exact name on the live object a screen
// handle names; disabling the focused element also takes the pointer and the focus off it. An
// object that is no screen is left alone. Installed by the interface; without it LockButton and
// UnlockButton do nothing.
using ButtonLockHook = std::function<void(IPMMObject* screen, const std::string& element, bool enabled)>;
void SetButtonLockHook(ButtonLockHook hook);

} // namespace EngineFunctions
