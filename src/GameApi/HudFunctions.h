#pragma once
#include "Script/PLuaScript.h"

// The script functions for the race heads-up display, by the name scripts call them.
namespace GameApi {

int InitGameInterface(lua_State* state);
int UpdateGameInterface(lua_State* state);
int UpdateScore(lua_State* state);
int UpdateTime(lua_State* state);
int SetPlayersPanel(lua_State* state);
int InitWarning(lua_State* state);
int SetKills(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kHudFunctions[];

} // namespace GameApi
