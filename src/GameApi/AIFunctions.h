#pragma once
#include "Script/PLuaScript.h"

// The script functions for AI cars and enemies, by the name scripts call them.
namespace GameApi {

int AddEnemy(lua_State* state);
int GetEnemyType(lua_State* state);
int GetEnemyData(lua_State* state);
int GetPositionForEnemy(lua_State* state);
int IsEnemySourceNear(lua_State* state);
int GetAIPositions(lua_State* state);
int GetAICount(lua_State* state);
int GetAIDamage(lua_State* state);
int ActivateAbilitiesAI(lua_State* state);
int GetPlayerSpeedAI(lua_State* state);
int PlayerNitroAI(lua_State* state);
int SetAbilitiesCountAI(lua_State* state);
int GetPlayerDirectionAI(lua_State* state);
int GetNearestQuorrelPlayer(lua_State* state);
int GetNearestSelvanePlayer(lua_State* state);
int IsDarkLeft(lua_State* state);
int IsLightLeft(lua_State* state);
int GetHelthBarCoord(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kAIFunctions[];

} // namespace GameApi
