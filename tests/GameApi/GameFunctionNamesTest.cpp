/*
 * Checks the script-callable game functions against a fixed list of names. TableNames gathers the
 * names of both registered tables. AllGameFunctionNames joins the classic list with the game's own
 * additions, and the tests compare these two sets in both directions. The tests also check that
 * each listed name is a C function in more than one script state, and that a state's function
 * globals come only from the known sources. The last test compares the two names both tables hold
 * against GameApi's functions by pointer.
 */
#include <set>
#include <string>

#include "GameApi/InterfaceFunctions.h"
#include "GameApiFixture.h"

#include <lualib.h>

// The game functions scripts can call: the 267 names of the two game tables, and the few the game
// adds of its own. Every one is registered and reaches scripts as a function, and a script state
// holds no other function than these, the engine table's, Update and Lua's own libraries.
namespace {

// The tests read this list into sets, so its order does not matter. A repeated name still counts
// toward std::size but not toward the set, and TheListHolds267DistinctNames fails on it.
const char* const kGameFunctionNames[] = {
    "SetBrightness", "DumpAIInfo", "DrawArrow", "PlayVideo", "PlayVideoNoSound", "PlayVideo1", "StopVideo",
    "StopVideo1", "InitLevel", "SetLevelTransportCount", "SetPlayerType", "StartLevel", "StopLevel", "DeleteLevel",
    "LoadMissionInfo", "GetCheckPointsCount", "GetCheckPointInfo", "ChangeCheckpointPosition", "ShowCheckPoint",
    "SetLevelTime", "GetTime", "GetTime2", "GetFormattedTime", "GetFullTime", "ClearLevelTimers", "SetUpdateTime",
    "IsRaceStarted", "SetLevelStarted", "SetTimeBonus", "GetRoundsNumber", "GetCurrentRound", "SetNumRounds",
    "UpdateRoundsTime", "SetRoundTime", "GetRoundTime", "SetMedalTimes", "GetMedalTime", "StopGlobalTimer",
    "StartGlobalTimer", "ClearTimer", "ClearGlobalTimer", "SetTemp", "GetTemp", "StopScript", "GetLevelSize",
    "IsWeather", "SetCarParams", "SetBrake", "Jump", "Spawn", "LockPlayers", "LockPlayer", "StopPlayerCar",
    "PlayerNitro", "GetNitro", "PlayerApplyImpulse", "ApplyImpulse", "ThrowPlayer", "GetPlayerSpeed",
    "GetObjectSpeed", "GetPlayerDirection", "GetPlayerMass", "GetPlayerPosition", "IsPlayerMoveForward",
    "IsPlayerMovingBackwards", "CrossPlayerRay", "KillPlayer", "DamagePlayer", "GetPlayerDamage", "IsPlayerDead",
    "IsDead", "IsInGloom", "IsDamageMsg", "SetAbilitiesCount", "SetMaxAbilityCount", "ActivateAbilities",
    "GetPlayerMana", "SetPlayerMana", "GetActiveCar", "EngineState", "Pup", "Pdown", "Pleft", "Pright", "AddEnemy",
    "GetEnemyType", "GetEnemyData", "GetPositionForEnemy", "IsEnemySourceNear", "GetAIPositions", "GetAICount",
    "GetAIDamage", "ActivateAbilitiesAI", "GetPlayerSpeedAI", "PlayerNitroAI", "SetAbilitiesCountAI",
    "GetPlayerDirectionAI", "GetNearestQuorrelPlayer", "GetNearestSelvanePlayer", "IsDarkLeft", "IsLightLeft",
    "GetHelthBarCoord", "SetDefaultCamera", "SetCameraPos", "SetCameraZAngle", "SetCamera", "ChangeGameCamera",
    "GetCameraPositions", "GetCameraZAngle", "SetCameraPlayer", "GetCameraPlayer", "SetFOV", "GetFov1", "GetFov2",
    "SetMotionBlur", "SetRadialBlur", "SetLight", "GetLight", "SetLightCoeff", "SetLensFlare", "SetPosition",
    "GetPosition", "SetRotation", "GetBBoxInfo", "CreateArrow", "CheckVisible", "FindObject", "SetObjectVisible",
    "Clone", "StartAnimation", "IsRigid", "Shot", "Explosion", "DirectionalExplosion", "SetBonus", "SmartBomb",
    "CheckIntersection", "AddBonus", "EraseBonus", "GetBonusList", "GetBonusesCount", "ClearBonuses",
    "StopSpecialSound", "PlaySpecialSound3D", "IsSpecialSoundPlaying", "UpdateSoundPosition", "PlaySpecialSound",
    "StopSounds", "PlayMusicNoLoop", "GetMusicName", "StopPlayingMusic", "SetShot", "SetMineShot", "SetWeaponPos",
    "SetCurrentWeapon", "SetPrevWeapon", "SetNextWeapon", "PlayerShot", "GetSplineLineCount", "GetSplineLinePoint",
    "GetClosestLineCenter", "GetPlayerSplineAngle", "CreateInterface", "ActivateInterface",
    "SilentActivateInterface", "DeactivateInterface", "UpdateInterface", "UpdateInterfaceBuffers",
    "CrossInterfaceRay", "SetWindowVisible", "SetWindowPosition", "GetWindowPosition", "SetWindowPositionShop",
    "SetWindowSize", "SetCursor", "GetCursor", "SetText", "SetTextString", "SetEditBoxText", "EditBoxProcessKey",
    "EditBoxTextLength", "GetEditBoxText", "SetFont", "SetFontString", "DeselectCurrentButton", "IMenuRight",
    "IMenuLeft", "InitGameInterface", "UpdateGameInterface", "UpdateScore", "UpdateTime", "SetPlayersPanel",
    "InitWarning", "SetKills", "GetWeaponInfo", "GetMineInfo", "GetSuperWeaponInfo", "GetBumperInfo",
    "GetEquipmentInfo", "GetArmorInfo", "GetEngineInfo", "GetWeaponNames", "GetMineNames", "GetSuperWeaponNames",
    "GetBumperNames", "GetEquipmentNames", "GetArmorNames", "GetEngineNames", "IsValidGameDataName", "SetMoney",
    "GetMoney", "GetCarInfo", "SetCarInfo", "GetRealCarInfo", "CommitCarSettings", "AutoSetting", "SetActions",
    "GetSoundVolume", "SetSoundVolume", "GetMusicVolume", "SetMusicVolume", "GetMouse", "SetMouse", "GetBrightness",
    "GetCurrentResolution", "SetDifficulty", "GetDifficult", "SetDifficult", "GetDifficulty", "GetActionNames",
    "SetAssignKey", "SetAction", "SaveActions", "UpdateActions", "LoadActions", "SaveLog", "InitPlayer",
    "NewPlayer", "SetPlayerName", "GetPlayerName", "SetProfileName", "GetProfileName", "SaveGame", "LoadGame",
    "DeleteSave", "GetSaves", "GetNumRacesPassed", "SetNumRacesPassed", "ClearGameData", "GetCurrentMission",
    "SetCurrentMission", "GetCurrentRace", "SetCurrentRace", "SetLevelMedalTime", "GetLevelMedalTime",
    "GetMedalsCount", "GetRecords", "CheckPlayerRecords", "SaveScore", "AddScore", "GetScore", "IsInTable",
    "SetScoreLine", "GetScoreLine", "StartLighting", "UpdateTrasser", "DrawLine",
};

// The game's own, beside the classic set: the New profile screen asks with it before a profile is
// replaced.
const char* const kOwnFunctionNames[] = {"GetSaveToReplace"};

// This is the set the registered names are checked against, so a name from either list counts as a
// game function.
std::set<std::string> AllGameFunctionNames()
{
    std::set<std::string> names(std::begin(kGameFunctionNames), std::end(kGameFunctionNames));
    names.insert(std::begin(kOwnFunctionNames), std::end(kOwnFunctionNames));
    return names;
}

// script, folder, Eval1 and the Data folder the scripts load from all come from GameApiFixture.
class GameFunctionNamesTest : public ::testing::Test, public GameApiFixture {};

// Each table is walked until its entry with a null name. A name that both tables hold appears once
// in the set.
std::set<std::string> TableNames()
{
    std::set<std::string> names;
    for (const SPScriptFunction* table : {g_GameFunctions, g_GameFunctions2})
        for (; table->name; ++table)
            names.insert(table->name);
    return names;
}

} // namespace

// The test checks both the array's length and its distinct count: 267 entries with one repeat
// would pass the first check and fail the second.
TEST_F(GameFunctionNamesTest, TheListHolds267DistinctNames)
{
    const std::set<std::string> listed(std::begin(kGameFunctionNames), std::end(kGameFunctionNames));
    EXPECT_EQ(std::size(kGameFunctionNames), 267u);
    EXPECT_EQ(listed.size(), 267u);
}

// The test runs both ways. Each registered name must be on the list, and then each listed name
// must be registered and reach scripts as a function.
TEST_F(GameFunctionNamesTest, EveryRegisteredNameIsAGameFunctionAndAFunctionInEveryScript)
{
    const std::set<std::string> listed = AllGameFunctionNames();
    for (const std::string& name : TableNames())
        EXPECT_EQ(listed.count(name), 1u) << name << " is registered but is no game function";

    // A second script, loaded after the fixture's own, shows that the functions are put into that
    // state as well as the first.
    folder.Write("Data/Scripts/second.lua", "while true do Update() end");
    CPLuaScript second;
    ASSERT_GE(second.Load("second"), 0);
    const std::set<std::string> registered = TableNames();
    // Listed names that are not registered are gathered into one space-separated line, so a single
    // failure names them all. They skip the type checks, which would only fail again on an
    // undefined global.
    std::string missing;
    for (const std::string& name : listed) {
        if (!registered.count(name)) {
            missing += std::string(missing.empty() ? "" : " ") + name;
            continue;
        }
        // Eval1 gives a string result in single quotes, so the type reads back as 'function'.
        EXPECT_EQ(Eval1("return type(" + name + ")"), "'function'") << name;
        lua_getglobal(second.GetState(), name.c_str());
        // lua_iscfunction refuses a function written in Lua under the same name, which a type
        // check alone would accept.
        EXPECT_TRUE(lua_iscfunction(second.GetState(), -1)) << name;
        lua_pop(second.GetState(), 1);
    }
    EXPECT_EQ(missing, "") << "game functions not registered";
}

TEST_F(GameFunctionNamesTest, ScriptsSeeNoOtherFunctions)
{
    // The allowed names start as the game's list, every engine-table entry and Update.
    std::set<std::string> known = AllGameFunctionNames();
    for (const SPScriptFunction* entry = g_EngineFunctions; entry->name; ++entry)
        known.insert(entry->name);
    known.insert("Update");
    // Lua's own globals, from a state with every standard library open.
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    // lua_next leaves the key at -2 and the value at -1. The loop pops only the value, so the key
    // stays for the next call.
    for (lua_pushnil(plain); lua_next(plain, LUA_GLOBALSINDEX) != 0; lua_pop(plain, 1))
        if (lua_type(plain, -2) == LUA_TSTRING)
            known.insert(lua_tostring(plain, -2));
    lua_close(plain);

    lua_State* state = script->GetState();
    std::string strays;
    for (lua_pushnil(state); lua_next(state, LUA_GLOBALSINDEX) != 0; lua_pop(state, 1)) {
        // Only string-keyed globals holding functions are checked. Tables, numbers and other data
        // in the globals pass.
        if (lua_type(state, -2) != LUA_TSTRING || !lua_isfunction(state, -1))
            continue;
        const std::string name = lua_tostring(state, -2);
        if (!known.count(name))
            strays += " " + name;
    }
    EXPECT_EQ(strays, "");
}

TEST_F(GameFunctionNamesTest, ShadowedNamesReachTheSecondTablesFunctions)
{
    lua_State* state = script->GetState();
    using Entry = std::pair<const char*, lua_CFunction>;
    // The two names that both tables hold must give exactly GameApi's GetWindowPosition and
    // SetCursor, compared by function pointer, not just any C function.
    for (const auto& [name, function] : {Entry{"GetWindowPosition", GameApi::GetWindowPosition},
                                         Entry{"SetCursor", GameApi::SetCursor}}) {
        lua_getglobal(state, name);
        EXPECT_EQ(lua_tocfunction(state, -1), function) << name;
        lua_pop(state, 1);
    }
}
