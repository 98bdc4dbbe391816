#pragma once
#include "Script/PLuaScript.h"

// The script functions for cameras, screen effects and the level light, by the name scripts call them.
namespace GameApi {

int SetDefaultCamera(lua_State* state);
int ChangeGameCamera(lua_State* state);
int SetCameraPlayer(lua_State* state);
int SetLensFlare(lua_State* state);
int SetCameraPos(lua_State* state);
int SetCameraZAngle(lua_State* state);
int SetCamera(lua_State* state);
int GetCameraPositions(lua_State* state);
int GetCameraZAngle(lua_State* state);
int GetCameraPlayer(lua_State* state);
int SetFOV(lua_State* state);
int GetFov1(lua_State* state);
int GetFov2(lua_State* state);
int SetMotionBlur(lua_State* state);
int SetRadialBlur(lua_State* state);
int SetLight(lua_State* state);
int GetLight(lua_State* state);
int SetLightCoeff(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kCameraFunctions[];

} // namespace GameApi
