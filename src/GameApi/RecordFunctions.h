#pragma once
#include "Script/PLuaScript.h"

// The script functions for scores and records, by the name scripts call them.
namespace GameApi {

int GetRecords(lua_State* state);
int CheckPlayerRecords(lua_State* state);
int SaveScore(lua_State* state);
int AddScore(lua_State* state);
int GetScore(lua_State* state);
int IsInTable(lua_State* state);
int SetScoreLine(lua_State* state);
int GetScoreLine(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kRecordFunctions[];

} // namespace GameApi
