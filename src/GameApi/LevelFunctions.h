#pragma once
#include "Script/PLuaScript.h"

// The script functions for the level's lifetime: load, start, stop and delete, by the name scripts call them.
namespace GameApi {

int InitLevel(lua_State* state);
int StartLevel(lua_State* state);
int StopLevel(lua_State* state);
int DeleteLevel(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kLevelFunctions[];

} // namespace GameApi
