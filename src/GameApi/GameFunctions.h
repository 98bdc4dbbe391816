#pragma once
#include "Script/PLuaScript.h"

// The game's native functions for scripts: two tables, each ended by a null record. Start-up adds
// them to the script manager after the engine table, first then second; a name in the second
// replaces the same name in the first. The first is joined from the topic files' own tables
// (each topic's header names its table), ready before main runs.
extern const SPScriptFunction* const g_GameFunctions;
extern const SPScriptFunction g_GameFunctions2[];

namespace GameApi {

// Frees every screen the scripts created with CreateInterface (the lens flare goes with its level).
// Shutdown calls it once the scripts have had their last run, while the caches the screens'
// materials come from still exist.
void FreeScreens();

} // namespace GameApi
