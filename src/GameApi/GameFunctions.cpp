#include "GameApi/GameFunctions.h"

#include "GameApi/GameApiFunctions.h"

namespace {

// Names the game keeps callable although they no longer do anything.
int Empty(lua_State*) { return 0; }

} // namespace

const SPScriptFunction g_GameFunctions[] = {
    {"SetBrightness", Empty},
    {"DumpAIInfo", Empty},
    {"DrawArrow", Empty},
    {"StopSpecialSound", GameApi::StopSpecialSound},
    {"PlaySpecialSound3D", GameApi::PlaySpecialSound3D},
    {"IsSpecialSoundPlaying", GameApi::IsSpecialSoundPlaying},
    {"UpdateSoundPosition", GameApi::UpdateSoundPosition},
    {"PlaySpecialSound", GameApi::PlaySpecialSound},
    {"StopSounds", GameApi::StopSounds},
    {"PlayMusicNoLoop", GameApi::PlayMusicNoLoop},
    {"GetMusicName", GameApi::GetMusicName},
    {"StopPlayingMusic", GameApi::StopPlayingMusic},
    {"SetActions", GameApi::SetActions},
    {"GetSoundVolume", GameApi::GetSoundVolume},
    {"SetSoundVolume", GameApi::SetSoundVolume},
    {"GetMusicVolume", GameApi::GetMusicVolume},
    {"SetMusicVolume", GameApi::SetMusicVolume},
    {"GetMouse", GameApi::GetMouse},
    {"SetMouse", GameApi::SetMouse},
    {"GetBrightness", GameApi::GetBrightness},
    {"GetCurrentResolution", GameApi::GetCurrentResolution},
    {"SetDifficulty", GameApi::SetDifficulty},
    {"GetDifficult", GameApi::GetDifficult},
    {"SetDifficult", GameApi::SetDifficult},
    {"GetDifficulty", GameApi::GetDifficulty},
    {"GetActionNames", GameApi::GetActionNames},
    {"SetAssignKey", GameApi::SetAssignKey},
    {"SetAction", GameApi::SetAction},
    {"SaveActions", GameApi::SaveActions},
    {"UpdateActions", GameApi::UpdateActions},
    {"LoadActions", GameApi::LoadActions},
    {"SaveLog", GameApi::SaveLog},
    {"InitPlayer", GameApi::InitPlayer},
    {"NewPlayer", GameApi::NewPlayer},
    {"SetPlayerName", GameApi::SetPlayerName},
    {"GetPlayerName", GameApi::GetPlayerName},
    {"SetProfileName", GameApi::SetProfileName},
    {"GetProfileName", GameApi::GetProfileName},
    {"SaveGame", GameApi::SaveGame},
    {"LoadGame", GameApi::LoadGame},
    {"DeleteSave", GameApi::DeleteSave},
    {"GetSaves", GameApi::GetSaves},
    {"GetNumRacesPassed", GameApi::GetNumRacesPassed},
    {"SetNumRacesPassed", GameApi::SetNumRacesPassed},
    {"ClearGameData", GameApi::ClearGameData},
    {"GetCurrentMission", GameApi::GetCurrentMission},
    {"SetCurrentMission", GameApi::SetCurrentMission},
    {"GetCurrentRace", GameApi::GetCurrentMission},
    {"SetCurrentRace", GameApi::SetCurrentMission},
    {"SetLevelMedalTime", GameApi::SetLevelMedalTime},
    {"GetLevelMedalTime", GameApi::GetLevelMedalTime},
    {"GetMedalsCount", GameApi::GetMedalsCount},
    {"GetRecords", GameApi::GetRecords},
    {"CheckPlayerRecords", GameApi::CheckPlayerRecords},
    {"SaveScore", GameApi::SaveScore},
    {"AddScore", GameApi::AddScore},
    {"GetScore", GameApi::GetScore},
    {"IsInTable", GameApi::IsInTable},
    {"SetScoreLine", GameApi::SetScoreLine},
    {"GetScoreLine", GameApi::GetScoreLine},
    {nullptr, nullptr},
};

const SPScriptFunction g_GameFunctions2[] = {
    {"PlayVideo", Empty},
    {"PlayVideoNoSound", Empty},
    {"PlayVideo1", Empty},
    {"StopVideo", Empty},
    {"StopVideo1", Empty},
    {nullptr, nullptr},
};
