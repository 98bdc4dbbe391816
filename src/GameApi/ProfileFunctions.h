#pragma once
#include "Script/PLuaScript.h"

// The script functions for profiles and save slots, by the name scripts call them.
namespace GameApi {

int InitPlayer(lua_State* state);
int NewPlayer(lua_State* state);
int SetPlayerName(lua_State* state);
int GetPlayerName(lua_State* state);
int SetProfileName(lua_State* state);
int GetProfileName(lua_State* state);
int SaveGame(lua_State* state);
// The game's own, beside the classic set: the slot SaveGame would write over and the profile name
// it holds, so the menus can ask before a profile is replaced; nothing when SaveGame would write
// the profile's own slot or a free one. Writes nothing.
int GetSaveToReplace(lua_State* state);
int LoadGame(lua_State* state);
int DeleteSave(lua_State* state);
int GetSaves(lua_State* state);
int GetNumRacesPassed(lua_State* state);
int SetNumRacesPassed(lua_State* state);
int ClearGameData(lua_State* state);
int GetCurrentMission(lua_State* state);
int SetCurrentMission(lua_State* state);
int SetLevelMedalTime(lua_State* state);
int GetLevelMedalTime(lua_State* state);
int GetMedalsCount(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kProfileFunctions[];

} // namespace GameApi
