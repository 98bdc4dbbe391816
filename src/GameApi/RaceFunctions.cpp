/*
 * Each function reads its arguments with the ScriptArgs helpers, works on the game data singleton,
 * the running level's race state or the global timer and task kernel, and pushes its results onto
 * the Lua stack, returning how many it pushed. Without game data or a level, setters change
 * nothing and most getters push zeros; IsRaceStarted pushes nothing at all. Times reach scripts
 * either as raw seconds or split by PushSplitTime. ShowCheckPoint records the shown marker in the
 * race state, which ChangeCheckpointPosition later moves.
 */
#include "GameApi/RaceFunctions.h"

// Level and race control beyond the level's lifetime: the mission description and its
// checkpoints, the race clock, rounds and medal times, the global timer and the speed of time, a
// script's stop and a few level facts.
#include <cstdio>

#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"
#include "Game/PGameData.h"
#include "Game/PLevel.h"
#include "Game/PPlayer.h"
#include "GameApi/GameWorld.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

// Minutes, seconds and hundredths of a time in seconds.
void PushSplitTime(lua_State* state, float t)
{
    // Example: t = 125.25 gives s = 125 and hundredths = 25; the minutes step below turns 125 into
    // 2 minutes and 5 seconds, so the script gets 2, 5, 25.
    const int32_t s = SaturateInteger(t);
    const int32_t hundredths = SaturateInteger((t - static_cast<float>(s)) * 100.0f);
    int32_t minutes = 0;
    int64_t seconds = s;
    // Under a minute, and for any negative time, the whole count stays in seconds and minutes
    // stays zero.
    if (s >= 60) {
        // Near the top of the range the float product rounds up a minute: 64-bit, no overflow.
        minutes = SaturateInteger(static_cast<float>(s) * 0.016666668f);
        // Seconds are what is left of s after the minutes taken, worked in 64 bits so 60 times a
        // saturated minute count cannot overflow.
        seconds = s - 60 * static_cast<int64_t>(minutes);
    }
    GameApi::PushNumbers(state, {static_cast<double>(minutes), static_cast<double>(seconds),
                                 static_cast<double>(hundredths)});
}

// The shown marker while it is still one of the level's markers.
CPGameObject* ShownCheckpoint(const CPLevel& level)
{
    // The race state keeps a raw marker pointer that may have left the level, so it is handed out
    // only when it matches one of the level's checkpoint objects by address.
    if (!level.Race().GetShownCheckpoint())
        return nullptr;
    for (const SPCheckPointObject& each : level.GetCheckpoints())
        if (each.object.Get() == level.Race().GetShownCheckpoint())
            return level.Race().GetShownCheckpoint();
    return nullptr;
}

} // namespace

namespace GameApi {

int SetLevelTransportCount(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_transportCount = ToInteger(state, 1);
    return 0;
}

int SetPlayerType(lua_State* state)
{
    // Any true flag stores 10 and any false one 9.
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_playerType = ToFlag(state, 1) ? 10 : 9;
    return 0;
}

// (file): the mission description of the levels folder; a name that leaves it is refused.
int LoadMissionInfo(lua_State* state)
{
    const std::string name = ToString(state, 1);
    CPGameData* data = CPGameData::GetInstance();
    if (!data || !CheckPlainFileName("LoadMissionInfo", name))
        return 0;
    const CPLevel* level = Level();
    // The level's source points go along only while a level is running; otherwise the description
    // loads with null.
    data->LoadMissionInfo(name, level ? &level->GetSourcePoints() : nullptr);
    return 0;
}

int GetCheckPointsCount(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? static_cast<double>(data->m_checkPoints.size()) : 0.0);
    return 1;
}

// (index): the record's three integers, then its number; zeros for an index outside the list.
int GetCheckPointInfo(lua_State* state)
{
    const int32_t index = ToInteger(state, 1);
    const CPGameData* data = CPGameData::GetInstance();
    // Indexes count from zero; a negative one or one at or past the list's size pushes four zeros,
    // so a script always receives four results.
    if (!data || index < 0 || static_cast<size_t>(index) >= data->m_checkPoints.size()) {
        PushNumbers(state, {0, 0, 0, 0});
        return 4;
    }
    const SPCheckPoint& record = data->m_checkPoints[static_cast<size_t>(index)];
    PushNumbers(state, {static_cast<double>(record.value2), static_cast<double>(record.value3),
                        static_cast<double>(record.value4), record.value1});
    return 4;
}

int ChangeCheckpointPosition(lua_State* state)
{
    const float x = ToFloat(state, 1);
    const float y = ToFloat(state, 2);
    const CPLevel* level = Level();
    CPGameObject* shown = level ? ShownCheckpoint(*level) : nullptr;
    if (!shown)
        return 0;
    // The marker and its children are placed at the new x and y with z set to zero, and its
    // matrices are rebuilt so the move shows this frame.
    shown->SetPositionRecursive(Vec3(x, y, 0.0f));
    shown->Jump();
    shown->UpdateMatrices();
    return 0;
}

// Shows the marker at the current position (which scripts move with ChangeCheckpointPosition);
// at the end of the list nothing is shown.
int ShowCheckPoint(lua_State*)
{
    CPLevel* level = Level();
    if (!level)
        return 0;
    CPGameObject* marker = level->GetCurrentCheckpointMarker();
    // Stored even when null, so after the list ends ShownCheckpoint finds nothing and
    // ChangeCheckpointPosition moves nothing.
    level->Race().SetShownCheckpoint(marker);
    if (!marker)
        return 0;
    marker->SetVisible(true);
    SendByCategory("main", "say_show");
    return 0;
}

int SetLevelTime(lua_State* state)
{
    const float t = ToFloat(state, 1);
    CPLevel* level = Level();
    const CPGameData* data = CPGameData::GetInstance();
    if (level)
        level->Race().SetTimeLeft(SaturateFloat(static_cast<double>(t) * (data ? data->m_coeff4 : 1.0f)));
    return 0;
}

int GetTime(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    // Three results, minutes, seconds and hundredths, where GetTime2 gives the same clock as one
    // number of seconds.
    PushSplitTime(state, data ? data->m_raceClock : 0.0f);
    return 3;
}

int GetTime2(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_raceClock : 0.0f);
    return 1;
}

int GetFormattedTime(lua_State* state)
{
    PushSplitTime(state, ToFloat(state, 1));
    return 3;
}

int GetFullTime(lua_State* state)
{
    lua_pushnumber(state, g_TotalTime);
    return 1;
}

int ClearLevelTimers(lua_State*)
{
    CPGameData* data = CPGameData::GetInstance();
    // The clock is reset only while a level is running.
    if (Level() && data)
        data->m_raceClock = 0.0f;
    return 0;
}

int SetUpdateTime(lua_State* state)
{
    if (CPLevel* level = Level())
        level->Race().SetRunning(ToFlag(state, 1));
    return 0;
}

int IsRaceStarted(lua_State* state)
{
    const CPLevel* level = Level();
    if (!level)
        return 0;
    lua_pushboolean(state, level->Race().IsRunning());
    return 1;
}

int SetLevelStarted(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_levelStarted = ToFlag(state, 1);
    return 0;
}

// (vehicle): four seconds before its automatic respawn may come.
int SetTimeBonus(lua_State* state)
{
    if (CPPlayer* vehicle = ToVehicle(state, 1))
        vehicle->SetRespawnBlock(4.0f);
    return 0;
}

int GetRoundsNumber(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_numberOfRounds : 0);
    return 1;
}

int SetNumRounds(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_numberOfRounds = ToInteger(state, 1);
    return 0;
}

int GetCurrentRound(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    // The round count doubles as the current round; UpdateRoundsTime marks rounds up to it as
    // reached.
    lua_pushnumber(state, data ? data->m_roundTimes.roundCount : 0);
    return 1;
}

int SetRoundTime(lua_State* state)
{
    if (CPGameData* data = CPGameData::GetInstance())
        data->m_roundTime = ToFloat(state, 1);
    return 0;
}

int GetRoundTime(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, data ? data->m_roundTime : 0.0f);
    return 1;
}

// 40 and a table: for rounds 1 to 10 the split round time and whether the round was reached.
// A round without a time reports zeros.
int UpdateRoundsTime(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    lua_pushnumber(state, 40);
    lua_newtable(state);
    // After PushSplitTime the table sits under minutes, seconds and hundredths, so each rawseti
    // pops the top value into the table at a shrinking offset: round 2 fills 5 with minutes, 6
    // with seconds, 7 with hundredths and 8 with the reached flag, giving 40 entries for ten
    // rounds.
    for (int i = 1; i <= 10; ++i) {
        const std::vector<float>* times = data ? &data->m_roundTimes.times : nullptr;
        // Round i reads times[i - 1]; a round past the stored times shows zero.
        const float t = times && static_cast<size_t>(i) <= times->size() ? (*times)[i - 1] : 0.0f;
        PushSplitTime(state, t);
        lua_rawseti(state, -4, 4 * i - 1);
        lua_rawseti(state, -3, 4 * i - 2);
        lua_rawseti(state, -2, 4 * i - 3);
        lua_pushboolean(state, data && data->m_roundTimes.roundCount >= i);
        lua_rawseti(state, -2, 4 * i);
    }
    return 2;
}

int SetMedalTimes(lua_State* state)
{
    CPLevel* level = Level();
    if (!level)
        return 0;
    // Script arguments 1 to 3 become medal times 0 to 2 in that order.
    for (int i = 0; i < 3; ++i)
        level->Race().SetMedalTime(i, ToFloat(state, i + 1));
    return 0;
}

// (i): medal time 0 to 2; 0 for another index or without a level.
int GetMedalTime(lua_State* state)
{
    const int32_t i = ToInteger(state, 1);
    const CPLevel* level = Level();
    lua_pushnumber(state, level ? level->Race().GetMedalTime(i) : 0.0f);
    return 1;
}

int StopGlobalTimer(lua_State*)
{
    // Stopping the timer also clears the kernel's frame time, so the time already gathered is not
    // applied.
    if (CPGlobalTimer* timer = CPGlobalTimer::GetInstance())
        timer->Stop();
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->ClearFrameTime();
    return 0;
}

int StartGlobalTimer(lua_State*)
{
    CPTaskManager* kernel = CPTaskManager::GetInstance();
    CPGlobalTimer* timer = CPGlobalTimer::GetInstance();
    // Restarting needs both the kernel and the timer; the timer runs again as one of the kernel's
    // tasks.
    if (kernel && timer)
        kernel->AddTask(CPSmartPointer<IPTask>(timer));
    return 0;
}

int ClearTimer(lua_State*)
{
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->ClearFrameTime();
    return 0;
}

int SetTemp(lua_State* state)
{
    // The scale is stored as given and read back by GetTemp.
    g_TimeScale = ToFloat(state, 1);
    return 0;
}

int GetTemp(lua_State* state)
{
    lua_pushnumber(state, g_TimeScale);
    return 1;
}

// (script): the task stops at the kernel's next pass.
int StopScript(lua_State* state)
{
    if (IPTask* task = ToObject<IPTask>(state, 1, "script task"))
        task->SetKill(true);
    return 0;
}

int GetLevelSize(lua_State* state)
{
    const CPLevel* level = Level();
    // Both extents are zero without a level.
    PushNumbers(state, {level ? level->GetExtentX() : 0.0, level ? level->GetExtentY() : 0.0});
    return 2;
}

int IsWeather(lua_State* state)
{
    // Any nonzero weather setting reads as true.
    lua_pushboolean(state, Config::weather != 0);
    return 1;
}

// Scripts reach each function by the name beside it; the null record marks the table's end.
const SPScriptFunction kRaceFunctions[] = {
    {"SetLevelTransportCount", SetLevelTransportCount},
    {"SetPlayerType", SetPlayerType},
    {"LoadMissionInfo", LoadMissionInfo},
    {"GetCheckPointsCount", GetCheckPointsCount},
    {"GetCheckPointInfo", GetCheckPointInfo},
    {"ChangeCheckpointPosition", ChangeCheckpointPosition},
    {"ShowCheckPoint", ShowCheckPoint},
    {"SetLevelTime", SetLevelTime},
    {"GetTime", GetTime},
    {"GetTime2", GetTime2},
    {"GetFormattedTime", GetFormattedTime},
    {"GetFullTime", GetFullTime},
    {"ClearLevelTimers", ClearLevelTimers},
    {"SetUpdateTime", SetUpdateTime},
    {"IsRaceStarted", IsRaceStarted},
    {"SetLevelStarted", SetLevelStarted},
    {"SetTimeBonus", SetTimeBonus},
    {"GetRoundsNumber", GetRoundsNumber},
    {"GetCurrentRound", GetCurrentRound},
    {"SetNumRounds", SetNumRounds},
    {"UpdateRoundsTime", UpdateRoundsTime},
    {"SetRoundTime", SetRoundTime},
    {"GetRoundTime", GetRoundTime},
    {"SetMedalTimes", SetMedalTimes},
    {"GetMedalTime", GetMedalTime},
    {"StopGlobalTimer", StopGlobalTimer},
    {"StartGlobalTimer", StartGlobalTimer},
    {"ClearTimer", ClearTimer},
    {"SetTemp", SetTemp},
    {"GetTemp", GetTemp},
    {"StopScript", StopScript},
    {"GetLevelSize", GetLevelSize},
    {"IsWeather", IsWeather},
    {nullptr, nullptr},
};

} // namespace GameApi
