/*
 * Binds the settings menu's script functions to the global Config values, the audio and input
 * singletons and the game data. The volume setters write Config first and then pass the value to
 * the audio task if one exists, so the setting is kept even without audio. Key bindings go through
 * the input task: scripts list them with GetActionNames, change one with SetAction, and write them
 * to Actions.cfg with SaveActions or UpdateActions. Both of those write through WriteActions. Each
 * function returns the number of values it pushed.
 */
#include "GameApi/SettingsFunctions.h"

#include "Core/PConfigManager.h"
#include "Core/PTaskManager.h"
#include "Game/PGameData.h"
#include "Input/NInput.h"
#include "Script/ScriptArgs.h"
#include "Sound/NAudio.h"

using namespace ScriptArgs;

namespace {

constexpr const char* kActionsFile = "Actions.cfg";

void WriteActions(CNInput& input)
{
    // Bindings that were never read would replace the player's file with an empty one.
    if (!input.AreBindingsLoaded())
        return;
    // Adds an empty binding for every named action missing from the map, so the saved file lists
    // each action. try_emplace leaves existing bindings untouched.
    for (const std::string& name : input.GetActionNames())
        input.GetActions().try_emplace(name);
    // Writes to the input task's own map, which the try_emplace loop above has just filled in.
    input.SaveActions(kActionsFile);
}

int PushNumber(lua_State* state, double value)
{
    lua_pushnumber(state, value);
    return 1;
}

} // namespace

namespace GameApi {

int GetSoundVolume(lua_State* state) { return PushNumber(state, Config::soundVolume); }

int SetSoundVolume(lua_State* state)
{
    // ToFloat gives 0 for a missing or non-numeric argument, so such a call mutes the sound.
    Config::soundVolume = ToFloat(state, 1);
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetSoundVolume(Config::soundVolume);
    return 0;
}

int GetMusicVolume(lua_State* state) { return PushNumber(state, Config::musicVolume); }

int SetMusicVolume(lua_State* state)
{
    Config::musicVolume = ToFloat(state, 1);
    if (CNAudio* audio = CNAudio::GetInstance())
        audio->SetMusicVolume(Config::musicVolume);
    return 0;
}

int GetMouse(lua_State* state) { return PushNumber(state, Config::mouse); }

int SetMouse(lua_State* state)
{
    Config::mouse = ToFloat(state, 1);
    return 0;
}

int GetBrightness(lua_State* state) { return PushNumber(state, Config::plane); }

int GetCurrentResolution(lua_State* state) { return PushNumber(state, Config::screenWidth); }

int SetDifficulty(lua_State* state)
{
    // The level is stored in Config::cam_speed, and GetDifficulty only reports whether it is
    // non-zero.
    Config::cam_speed = ToInteger(state, 1);
    return 0;
}

int GetDifficulty(lua_State* state)
{
    lua_pushboolean(state, Config::cam_speed != 0);
    return 1;
}

int SetDifficult(lua_State* state)
{
    const bool difficult = ToFlag(state, 1);
    if (CPGameData* data = CPGameData::GetInstance()) {
        data->m_difficult = difficult;
        data->SetDifficult();
    }
    return 0;
}

int GetDifficult(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    // The flag comes back as the number 1 or 0, unlike GetDifficulty, which returns a boolean.
    return PushNumber(state, data && data->m_difficult ? 1 : 0);
}

int SetActions(lua_State* state)
{
    const bool enabled = ToFlag(state, 1);
    if (CNInput* input = CNInput::GetInstance())
        input->SetActionsEnabled(enabled);
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->ClearFrameTime();
    return 0;
}

int GetActionNames(lua_State* state)
{
    CNInput* input = CNInput::GetInstance();
    // Without input the three results are still pushed (a count of 0 and two empty tables), so
    // scripts can index them unchanged.
    if (!input) {
        lua_pushnumber(state, 0);
        lua_newtable(state);
        lua_newtable(state);
        return 3;
    }
    // Copies, so the look-ups below leave the input task's map as it is.
    std::unordered_map<std::string, SPActionBinding> actions = input->GetActions();
    const std::vector<std::string> names = input->GetActionNames();

    // The count is the map's size, which can differ from names.size(), the length of the two lists
    // built below.
    lua_pushnumber(state, static_cast<double>(actions.size()));
    lua_newtable(state);
    // The lists are held by absolute stack index because the top moves each time a string is
    // pushed.
    const int keyNames = lua_gettop(state);
    lua_newtable(state);
    const int texts = lua_gettop(state);
    for (size_t i = 0; i < names.size(); ++i) {
        // operator[] adds a default binding for a name missing from the copy, which gives empty
        // strings at that position in both lists.
        const SPActionBinding& binding = actions[names[i]];
        PushString(state, binding.keyName);
        lua_rawseti(state, keyNames, static_cast<int>(i + 1));
        PushString(state, binding.text);
        lua_rawseti(state, texts, static_cast<int>(i + 1));
    }
    return 3;
}

int SetAssignKey(lua_State*)
{
    if (CNInput* input = CNInput::GetInstance())
        input->SetWaitingForKey(true);
    return 0;
}

int SetAction(lua_State* state)
{
    const std::string action = ToString(state, 1);
    const std::string key = ToString(state, 2);
    // The third argument is read for its place only: the binding keeps its own numbered flag.
    (void)ToFlag(state, 3);
    if (CNInput* input = CNInput::GetInstance())
        input->SetAction(action, key);
    return 0;
}

int SaveActions(lua_State*)
{
    if (CNInput* input = CNInput::GetInstance())
        WriteActions(*input);
    return 0;
}

int UpdateActions(lua_State*)
{
    if (CNInput* input = CNInput::GetInstance()) {
        WriteActions(*input);
        // Writes first and then loads the same file, so the input task ends up holding exactly
        // what was saved.
        input->LoadActions(kActionsFile);
    }
    return 0;
}

int LoadActions(lua_State* state)
{
    // The resolver keeps a script's file name inside the game's folder.
    const std::string path = ToString(state, 1);
    if (CNInput* input = CNInput::GetInstance())
        input->LoadActions(path);
    return 0;
}

int SaveLog(lua_State* state)
{
    (void)ToString(state, 1);
    return 0;
}

const SPScriptFunction kSettingsFunctions[] = {
    {"SetActions", SetActions},
    {"GetSoundVolume", GetSoundVolume},
    {"SetSoundVolume", SetSoundVolume},
    {"GetMusicVolume", GetMusicVolume},
    {"SetMusicVolume", SetMusicVolume},
    {"GetMouse", GetMouse},
    {"SetMouse", SetMouse},
    {"GetBrightness", GetBrightness},
    {"GetCurrentResolution", GetCurrentResolution},
    {"SetDifficulty", SetDifficulty},
    {"GetDifficult", GetDifficult},
    {"SetDifficult", SetDifficult},
    {"GetDifficulty", GetDifficulty},
    {"GetActionNames", GetActionNames},
    {"SetAssignKey", SetAssignKey},
    {"SetAction", SetAction},
    {"SaveActions", SaveActions},
    {"UpdateActions", UpdateActions},
    {"LoadActions", LoadActions},
    {"SaveLog", SaveLog},
    {nullptr, nullptr},
};

} // namespace GameApi
