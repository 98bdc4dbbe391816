#pragma once
#include "Script/PLuaScript.h"

// The script functions for the lightning strike and the debug line, by the name scripts call them.
namespace GameApi {

int StartLighting(lua_State* state);
int UpdateTrasser(lua_State* state);
int DrawLine(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kLightningFunctions[];

} // namespace GameApi
