#pragma once
#include "Script/PLuaScript.h"

// The script functions for game objects, by the name scripts call them.
namespace GameApi {

int SetPosition(lua_State* state);
int GetPosition(lua_State* state);
int SetRotation(lua_State* state);
int GetBBoxInfo(lua_State* state);
int CreateArrow(lua_State* state);
int CheckVisible(lua_State* state);
int FindObject(lua_State* state);
int SetObjectVisible(lua_State* state);
int Clone(lua_State* state);
int StartAnimation(lua_State* state);
int IsRigid(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kObjectFunctions[];

} // namespace GameApi
