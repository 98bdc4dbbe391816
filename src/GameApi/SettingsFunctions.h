#pragma once
#include "Script/PLuaScript.h"

// The script functions for settings and key bindings, by the name scripts call them.
namespace GameApi {

int GetSoundVolume(lua_State* state);
int SetSoundVolume(lua_State* state);
int GetMusicVolume(lua_State* state);
int SetMusicVolume(lua_State* state);
int GetMouse(lua_State* state);
int SetMouse(lua_State* state);
int GetBrightness(lua_State* state);
int GetCurrentResolution(lua_State* state);
int SetDifficulty(lua_State* state);
int GetDifficulty(lua_State* state);
int SetDifficult(lua_State* state);
int GetDifficult(lua_State* state);
int SetActions(lua_State* state);
int GetActionNames(lua_State* state);
int SetAssignKey(lua_State* state);
int SetAction(lua_State* state);
int SaveActions(lua_State* state);
int UpdateActions(lua_State* state);
int LoadActions(lua_State* state);
int SaveLog(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kSettingsFunctions[];

} // namespace GameApi
