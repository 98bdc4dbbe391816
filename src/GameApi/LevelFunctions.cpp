#include "GameApi/LevelFunctions.h"

#include <string>

#include "Core/PLog.h"
#include "Game/PGameServices.h"
#include "Game/PLevel.h"
#include "Game/PLevelFile.h"
#include "Particles/PParticlesManager.h"
#include "Script/ScriptArgs.h"
#include "Weapons/PWeaponsSystem.h"

namespace {

// A level function that cannot do its work says why, as every failure is; the script goes on.
void Report(const char* function, const std::string& reason)
{
    ReportFailure(std::string(function) + ": " + reason);
}

// What StopLevel and a replaced level share: the frame's particles and shots go, then the level.
void StopCurrentLevel(CPLevel* level)
{
    if (CPParticlesManager* particles = CPParticlesManager::GetInstance())
        particles->Clear();
    if (CPWeaponsSystem* weapons = CPWeaponsSystem::GetInstance())
        weapons->Clear();
    if (level)
        level->Stop();
}

} // namespace

namespace GameApi {

// The file is read and checked before anything changes: a name that leaves the levels folder, a
// missing file or a refused one keeps the current level (or none) as it was.
int InitLevel(lua_State* state)
{
    const std::string name = ScriptArgs::ToString(state, 1);
    SPLevelFile file;
    std::string error;
    if (!LoadLevelFile(name, file, error)) {
        Report("InitLevel", error + "; the current level is kept");
        return 0;
    }
    CPGameServices* owner = CPGameServices::GetInstance();
    if (!owner) {
        Report("InitLevel", "no game services to hold a level");
        return 0;
    }
    StopCurrentLevel(owner->GetLevel());
    if (!owner->LoadLevel(name, error))
        Report("InitLevel", error);
    return 0;
}

int StartLevel(lua_State*)
{
    CPLevel* level = CPLevel::GetInstance();
    if (level && !level->Start())
        Report("StartLevel", "the level was stopped; load it again with InitLevel");
    return 0;
}

int StopLevel(lua_State*)
{
    StopCurrentLevel(CPLevel::GetInstance());
    return 0;
}

int DeleteLevel(lua_State*)
{
    // Without the game services there is no level to delete.
    if (CPGameServices* owner = CPGameServices::GetInstance())
        owner->DeleteLevel();
    return 0;
}

const SPScriptFunction kLevelFunctions[] = {
    {"InitLevel", InitLevel},
    {"StartLevel", StartLevel},
    {"StopLevel", StopLevel},
    {"DeleteLevel", DeleteLevel},
    {nullptr, nullptr},
};

} // namespace GameApi
