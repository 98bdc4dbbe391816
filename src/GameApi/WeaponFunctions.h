#pragma once
#include "Script/PLuaScript.h"

// The script functions for player weapons, by the name scripts call them.
namespace GameApi {

int SetShot(lua_State* state);
int SetMineShot(lua_State* state);
int SetWeaponPos(lua_State* state);
int SetCurrentWeapon(lua_State* state);
int SetPrevWeapon(lua_State* state);
int SetNextWeapon(lua_State* state);
int PlayerShot(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kWeaponFunctions[];

} // namespace GameApi
