/*
 * Declares the native bodies behind the world-facing script names, grouped by topic. Each has the
 * lua_CFunction shape: it reads its arguments from the Lua stack of the calling script and returns
 * how many results it pushed. Declaring them here lets the tables that bind script names reach
 * them, as the game's second table does for ClearTimer.
 */
#pragma once
#include "Script/PLuaScript.h"

// The bodies of the game-world functions: the level's race, the vehicles, the AI, cameras,
// objects, shots, weapons and the track spline, by the name scripts call them.
namespace GameApi {

// Level and race control (beyond the level's lifetime).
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
// Scripts also reach this body under the name ClearGlobalTimer, which the game's second table
// binds to it.
int ClearTimer(lua_State* state);
int SetTemp(lua_State* state);
int GetTemp(lua_State* state);
int StopScript(lua_State* state);
int GetLevelSize(lua_State* state);
int IsWeather(lua_State* state);

// Player vehicle.
int Jump(lua_State* state);
int Spawn(lua_State* state);
int LockPlayers(lua_State* state);
int LockPlayer(lua_State* state);
int StopPlayerCar(lua_State* state);
int PlayerNitro(lua_State* state);
int GetNitro(lua_State* state);
int PlayerApplyImpulse(lua_State* state);
int ApplyImpulse(lua_State* state);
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
int Pup(lua_State* state);
int Pdown(lua_State* state);
int Pleft(lua_State* state);
int Pright(lua_State* state);

// AI cars and enemies.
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

// Cameras, screen effects and the level light.
int SetDefaultCamera(lua_State* state);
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

// Game objects.
int SetPosition(lua_State* state);
int GetPosition(lua_State* state);
int SetRotation(lua_State* state);
int GetBBoxInfo(lua_State* state);
int CreateArrow(lua_State* state);
int CheckVisible(lua_State* state);
int FindObject(lua_State* state);
int SetObjectVisible(lua_State* state);
int Clone(lua_State* state);
int StartAnimation(lua_State* state);
int IsRigid(lua_State* state);

// Shots, explosions and bonuses.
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

// Player weapons.
int SetShot(lua_State* state);
int SetMineShot(lua_State* state);
int SetWeaponPos(lua_State* state);
int SetCurrentWeapon(lua_State* state);
int SetPrevWeapon(lua_State* state);
int SetNextWeapon(lua_State* state);
int PlayerShot(lua_State* state);

// Track spline.
int GetSplineLineCount(lua_State* state);
int GetSplineLinePoint(lua_State* state);
int GetClosestLineCenter(lua_State* state);
int GetPlayerSplineAngle(lua_State* state);

// Lightning strike and debug line.
int StartLighting(lua_State* state);
int UpdateTrasser(lua_State* state);
int DrawLine(lua_State* state);

} // namespace GameApi
