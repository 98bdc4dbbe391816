#pragma once
#include "Script/PLuaScript.h"

// The script functions for sound and music, by the name scripts call them.
namespace GameApi {

int PlaySpecialSound(lua_State* state);
int PlaySpecialSound3D(lua_State* state);
int StopSpecialSound(lua_State* state);
int IsSpecialSoundPlaying(lua_State* state);
int UpdateSoundPosition(lua_State* state);
int StopSounds(lua_State* state);
int PlayMusicNoLoop(lua_State* state);
int GetMusicName(lua_State* state);
int StopPlayingMusic(lua_State* state);

// This file's entries of the game's first table, ended by a null record.
extern const SPScriptFunction kSoundFunctions[];

} // namespace GameApi
