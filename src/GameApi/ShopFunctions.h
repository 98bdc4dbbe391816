#pragma once
#include "Script/PLuaScript.h"

class CPGameData;

// The script functions for the shop, money and car set-up, by the name scripts call them.
namespace GameApi {

int GetWeaponInfo(lua_State* state);
int GetMineInfo(lua_State* state);
int GetSuperWeaponInfo(lua_State* state);
int GetBumperInfo(lua_State* state);
int GetEquipmentInfo(lua_State* state);
int GetArmorInfo(lua_State* state);
int GetEngineInfo(lua_State* state);
int GetWeaponNames(lua_State* state);
int GetMineNames(lua_State* state);
int GetSuperWeaponNames(lua_State* state);
int GetBumperNames(lua_State* state);
int GetEquipmentNames(lua_State* state);
int GetArmorNames(lua_State* state);
int GetEngineNames(lua_State* state);
int IsValidGameDataName(lua_State* state);
int GetMoney(lua_State* state);
int SetMoney(lua_State* state);
// Sets the money as SetMoney does: the race display hears of every change.
void SetMoneyAndTell(CPGameData& data, float money);
int GetCarInfo(lua_State* state);
int SetCarInfo(lua_State* state);
int GetRealCarInfo(lua_State* state);
int CommitCarSettings(lua_State* state);
int AutoSetting(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kShopFunctions[];

} // namespace GameApi
