/*
 * Declares the bodies behind the game's script tables, grouped by subject. Each one has the Lua C
 * function shape: it receives the calling lua_State, reads its arguments from that stack by
 * position and returns how many results it pushed. SetMoneyAndTell is the one ordinary C++
 * function here: it takes the game data and an amount, so C++ callers can change the money without
 * a Lua state.
 */
#pragma once
#include "Script/PLuaScript.h"

// A forward declaration is enough because SetMoneyAndTell takes the data only by reference; code
// that calls it must include the full definition itself.
class CPGameData;

// The bodies behind the game tables, by the name scripts call them.
namespace GameApi {

// Player vehicle.
int SetCarParams(lua_State* state);
// A function's script name comes from the entry that pairs it in a game table, not from this
// declaration, and a body with no such entry cannot be reached from scripts.
int SetBrake(lua_State* state);
// Level and race control.
int InitLevel(lua_State* state);
int StartLevel(lua_State* state);
int StopLevel(lua_State* state);
int DeleteLevel(lua_State* state);

// Sound and music.
int PlaySpecialSound(lua_State* state);
int PlaySpecialSound3D(lua_State* state);
int StopSpecialSound(lua_State* state);
int IsSpecialSoundPlaying(lua_State* state);
int UpdateSoundPosition(lua_State* state);
int StopSounds(lua_State* state);
int PlayMusicNoLoop(lua_State* state);
int GetMusicName(lua_State* state);
int StopPlayingMusic(lua_State* state);

// Settings and key bindings.
int GetSoundVolume(lua_State* state);
int SetSoundVolume(lua_State* state);
int GetMusicVolume(lua_State* state);
int SetMusicVolume(lua_State* state);
int GetMouse(lua_State* state);
int SetMouse(lua_State* state);
int GetBrightness(lua_State* state);
int GetCurrentResolution(lua_State* state);
int SetDifficulty(lua_State* state);
int GetDifficulty(lua_State* state);
// SetDifficult and GetDifficult are declared apart from SetDifficulty and GetDifficulty, so each
// spelling binds to its own body and a table entry must name the one it means.
int SetDifficult(lua_State* state);
int GetDifficult(lua_State* state);
int SetActions(lua_State* state);
int GetActionNames(lua_State* state);
int SetAssignKey(lua_State* state);
int SetAction(lua_State* state);
int SaveActions(lua_State* state);
int UpdateActions(lua_State* state);
int LoadActions(lua_State* state);
int SaveLog(lua_State* state);

// Profiles and save slots.
int InitPlayer(lua_State* state);
int NewPlayer(lua_State* state);
int SetPlayerName(lua_State* state);
int GetPlayerName(lua_State* state);
int SetProfileName(lua_State* state);
int GetProfileName(lua_State* state);
int SaveGame(lua_State* state);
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

// Interface screens. The first table's GetWindowPosition and SetCursor are shadowed by the
// second table's and never reached by scripts.
int CreateInterface(lua_State* state);
int ActivateInterface(lua_State* state);
int SilentActivateInterface(lua_State* state);
int UpdateInterface(lua_State* state);
int UpdateInterfaceBuffers(lua_State* state);
int CrossInterfaceRay(lua_State* state);
int SetWindowVisible(lua_State* state);
int SetWindowPosition(lua_State* state);
// GetWindowPosition and GetWindowPositionFirst are separate bodies, as are SetCursor and
// SetCursorFirst below. A change meant to reach scripts must go into the body that the winning
// table entry names.
int GetWindowPosition(lua_State* state);
int GetWindowPositionFirst(lua_State* state);
int SetWindowPositionShop(lua_State* state);
int SetWindowSize(lua_State* state);
int SetCursor(lua_State* state);
int SetCursorFirst(lua_State* state);
int GetCursor(lua_State* state);
int SetText(lua_State* state);
int SetTextString(lua_State* state);
int SetEditBoxText(lua_State* state);
int EditBoxProcessKey(lua_State* state);
int EditBoxTextLength(lua_State* state);
int GetEditBoxText(lua_State* state);
int SetFont(lua_State* state);
int SetFontString(lua_State* state);
int DeselectCurrentButton(lua_State* state);
int IMenuRight(lua_State* state);
int IMenuLeft(lua_State* state);

// Shop, money and car set-up.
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

// Race heads-up display.
int InitGameInterface(lua_State* state);
int UpdateGameInterface(lua_State* state);
int UpdateScore(lua_State* state);
int UpdateTime(lua_State* state);
int SetPlayersPanel(lua_State* state);
int InitWarning(lua_State* state);
int SetKills(lua_State* state);

// Scores and records.
int GetRecords(lua_State* state);
int CheckPlayerRecords(lua_State* state);
int SaveScore(lua_State* state);
int AddScore(lua_State* state);
int GetScore(lua_State* state);
int IsInTable(lua_State* state);
int SetScoreLine(lua_State* state);
// A new function needs a declaration here and an entry in one of the game tables, placed ahead of
// that table's closing null record.
int GetScoreLine(lua_State* state);

} // namespace GameApi
