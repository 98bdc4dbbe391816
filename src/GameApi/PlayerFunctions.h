/*
 * Declares the player vehicle script functions and their null-ended registration table. Functions
 * that take no vehicle argument act on the level's active vehicle.
 */
#pragma once
#include "Script/PLuaScript.h"

// The script functions for the player vehicle, by the name scripts call them.
namespace GameApi {

// Takes (vehicle, throttle, steering) as the car's per-frame inputs; car parameters are changed
// only by Pleft and Pright.
int SetCarParams(lua_State* state);
int SetBrake(lua_State* state);
int Jump(lua_State* state);
int Spawn(lua_State* state);
int LockPlayers(lua_State* state);
int LockPlayer(lua_State* state);
int StopPlayerCar(lua_State* state);
int PlayerNitro(lua_State* state);
int GetNitro(lua_State* state);
int PlayerApplyImpulse(lua_State* state);
int ApplyImpulse(lua_State* state);
// The upward impulse is mass times 62.5, or 31.25 for a truck, applied one unit behind the car, or
// two for a truck.
int ThrowPlayer(lua_State* state);
int GetPlayerSpeed(lua_State* state);
int GetObjectSpeed(lua_State* state);
int GetPlayerDirection(lua_State* state);
int GetPlayerMass(lua_State* state);
int GetPlayerPosition(lua_State* state);
int IsPlayerMoveForward(lua_State* state);
int IsPlayerMovingBackwards(lua_State* state);
int CrossPlayerRay(lua_State* state);
int KillPlayer(lua_State* state);
int DamagePlayer(lua_State* state);
int GetPlayerDamage(lua_State* state);
int IsPlayerDead(lua_State* state);
int IsDead(lua_State* state);
int IsInGloom(lua_State* state);
int IsDamageMsg(lua_State* state);
int SetAbilitiesCount(lua_State* state);
int SetMaxAbilityCount(lua_State* state);
int ActivateAbilities(lua_State* state);
int GetPlayerMana(lua_State* state);
int SetPlayerMana(lua_State* state);
int GetActiveCar(lua_State* state);
int EngineState(lua_State* state);
// Pup and Pdown move the tuning index within the table's ends; Pleft and Pright subtract or add
// that entry's step, so damping moves by 10.
int Pup(lua_State* state);
int Pdown(lua_State* state);
int Pleft(lua_State* state);
int Pright(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kPlayerFunctions[];

} // namespace GameApi
