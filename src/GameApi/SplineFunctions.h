#pragma once
#include "Script/PLuaScript.h"

// The script functions for the track spline, by the name scripts call them.
namespace GameApi {

int GetSplineLineCount(lua_State* state);
int GetSplineLinePoint(lua_State* state);
int GetClosestLineCenter(lua_State* state);
int GetPlayerSplineAngle(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kSplineFunctions[];

} // namespace GameApi
