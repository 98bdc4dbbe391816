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
// A profile without a slot of its own goes into the slot that holds a profile of its name, so
// that no two slots hold one name; only then into the first free slot, else the one saved earliest.
int SaveGame(lua_State* state);
// The game's own, beside the classic set: the slot SaveGame would write over, the profile name it
// holds and whether that is the saved profile's own name (letter case and spaces aside), so the
// menus can ask before a profile is replaced; nothing when SaveGame would write the profile's own
// slot or a free one. Writes nothing.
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
