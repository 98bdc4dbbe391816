#pragma once
#include "Script/PLuaScript.h"

// The script functions for shots, explosions and bonuses, by the name scripts call them.
namespace GameApi {

int Shot(lua_State* state);
int Explosion(lua_State* state);
int DirectionalExplosion(lua_State* state);
int SetBonus(lua_State* state);
int SmartBomb(lua_State* state);
int CheckIntersection(lua_State* state);
int AddBonus(lua_State* state);
int EraseBonus(lua_State* state);
int GetBonusList(lua_State* state);
int GetBonusesCount(lua_State* state);
int ClearBonuses(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kShotFunctions[];

} // namespace GameApi
