#pragma once
#include "Script/PLuaScript.h"

// The script functions for level and race control beyond the level's lifetime: checkpoints, clocks, rounds and medals, by the name scripts call them.
namespace GameApi {

int SetLevelTransportCount(lua_State* state);
int SetPlayerType(lua_State* state);
int LoadMissionInfo(lua_State* state);
int GetCheckPointsCount(lua_State* state);
int GetCheckPointInfo(lua_State* state);
int ChangeCheckpointPosition(lua_State* state);
int ShowCheckPoint(lua_State* state);
int SetLevelTime(lua_State* state);
int GetTime(lua_State* state);
int GetTime2(lua_State* state);
int GetFormattedTime(lua_State* state);
int GetFullTime(lua_State* state);
int ClearLevelTimers(lua_State* state);
int SetUpdateTime(lua_State* state);
int IsRaceStarted(lua_State* state);
int SetLevelStarted(lua_State* state);
int SetTimeBonus(lua_State* state);
int GetRoundsNumber(lua_State* state);
int GetCurrentRound(lua_State* state);
int SetNumRounds(lua_State* state);
int UpdateRoundsTime(lua_State* state);
int SetRoundTime(lua_State* state);
int GetRoundTime(lua_State* state);
int SetMedalTimes(lua_State* state);
int GetMedalTime(lua_State* state);
int StopGlobalTimer(lua_State* state);
int StartGlobalTimer(lua_State* state);
int ClearTimer(lua_State* state);
int SetTemp(lua_State* state);
int GetTemp(lua_State* state);
int StopScript(lua_State* state);
int GetLevelSize(lua_State* state);
int IsWeather(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kRaceFunctions[];

} // namespace GameApi
