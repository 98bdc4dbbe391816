/*
 * Exposes the race records and the score queries to Lua scripts. GetRecords turns one of the game
 * data's record tables into a Lua list of {name, "mm:ss:hh"} pairs. CheckPlayerRecords builds a
 * candidate row from the player's best counted round and the profile name, then hands it to the
 * game data to place. Round times arrive as float seconds, and ToRowTime splits them into minutes,
 * seconds and hundredths so they compare field by field the way stored rows do.
 */
#include "GameApi/RecordFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

#include "Game/PGameData.h"
#include "Script/ScriptArgs.h"

using namespace ScriptArgs;

namespace {

// A race time is never negative or beyond the 32-bit range; a clock that went wrong must not
// reach an undefined conversion.
int32_t Truncate(float value)
{
    // Written as a negated comparison so that NaN, zero and negatives all give 0; NaN fails every
    // comparison, so a plain value <= 0 test would let it through.
    if (!(value > 0.0f))
        return 0;
    // The clamp has to come before the cast, because converting a float at or past the int32_t
    // maximum is undefined.
    if (value >= static_cast<float>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

SPRecordEntry ToRowTime(float seconds)
{
    SPRecordEntry row;
    const int32_t whole = Truncate(seconds);
    // The fraction is taken from the already truncated whole seconds. For 62.5 s, whole is 62 and
    // the hundredths come to 50.
    row.hundredths = Truncate((seconds - static_cast<float>(whole)) * 100.0f);
    if (whole >= 60) {
        // Continuing 62.5 s: 62 * 0.016666668 is about 1.033, so minutes is 1 and seconds is 62 -
        // 60 = 2, giving 01:02:50.
        row.minutes = Truncate(static_cast<float>(whole) * 0.016666668f);
        row.seconds = whole - 60 * row.minutes;
    } else {
        row.minutes = 0;
        row.seconds = whole;
    }
    return row;
}

bool IsFaster(const SPRecordEntry& a, const SPRecordEntry& b)
{
    // The comparison is lexicographic (minutes, then seconds, then hundredths), so 1:02:50 beats
    // 1:03:00.
    return std::tie(a.minutes, a.seconds, a.hundredths) < std::tie(b.minutes, b.seconds, b.hundredths);
}

// The best of the rounds that count; the first round when one or none counts.
SPRecordEntry BestRound(const CPGameData& data)
{
    const std::vector<float>& times = data.m_roundTimes.times;
    if (times.empty())
        return ToRowTime(0.0f);
    // A round count below 1 is taken as 1, and one above the number of stored times is cut to it,
    // so times[i] stays in range. For example, 3 rounds with 2 stored times checks 2.
    const size_t rounds = std::clamp<size_t>(std::max(data.m_numberOfRounds, 1), 1, times.size());
    SPRecordEntry best = ToRowTime(times[0]);
    // The loop compares converted rows rather than floats, so two times inside the same hundredth
    // are equal, and the earlier round stays best because IsFaster is strict.
    for (size_t i = 1; i < rounds; ++i) {
        const SPRecordEntry row = ToRowTime(times[i]);
        if (IsFaster(row, best))
            best = row;
    }
    return best;
}

void PushPair(lua_State* state, const std::string& first, const std::string& second)
{
    // Leaves the two-element array {first, second} on top of the stack, for the caller to store in
    // the list beneath it.
    lua_newtable(state);
    PushString(state, first);
    lua_rawseti(state, -2, 1);
    PushString(state, second);
    lua_rawseti(state, -2, 2);
}

} // namespace

namespace GameApi {

int GetRecords(lua_State* state)
{
    const int32_t table = ToInteger(state, 1);
    lua_newtable(state);
    const CPGameData* data = CPGameData::GetInstance();
    // The result table is already pushed, so missing game data or a table number outside 1 to size
    // still returns an empty list. Table numbers are 1-based.
    if (!data || table < 1 || table > static_cast<int32_t>(data->m_records.size()))
        return 1;
    const std::vector<SPRecordEntry>& rows = data->m_records[table - 1];
    for (size_t i = 0; i < rows.size(); ++i) {
        const SPRecordEntry& row = rows[i];
        // An unnamed row still takes its slot as a pair of empty strings, so every later row keeps
        // its index.
        if (row.name.empty()) {
            PushPair(state, std::string(), std::string());
        } else {
            char time[48];
            // Each field is printed as two zero-padded digits; minutes 1, seconds 2, hundredths 50
            // give "01:02:50".
            std::snprintf(time, sizeof(time), "%02d:%02d:%02d", row.minutes, row.seconds, row.hundredths);
            PushPair(state, row.name, time);
        }
        lua_rawseti(state, -2, static_cast<int>(i + 1));
    }
    return 1;
}

int CheckPlayerRecords(lua_State* state)
{
    const int32_t table = ToInteger(state, 1);
    CPGameData* data = CPGameData::GetInstance();
    bool taken = false;
    if (data) {
        SPRecordEntry candidate = BestRound(*data);
        candidate.name = data->m_profileName;
        // The game data decides whether the candidate enters the table. Its answer becomes the
        // script's result, which is false when there is no game data.
        taken = data->CheckPlayerRecords(table, candidate);
    }
    lua_pushboolean(state, taken);
    return 1;
}

int SaveScore(lua_State*)
{
    if (const CPGameData* data = CPGameData::GetInstance())
        data->SaveScore();
    return 0;
}

int AddScore(lua_State* state)
{
    (void)ToFloat(state, 1);
    lua_pushnil(state);
    return 1;
}

int GetScore(lua_State* state)
{
    const CPGameData* data = CPGameData::GetInstance();
    // The score that scripts read is the kill count, or 0 without game data.
    lua_pushnumber(state, data ? data->m_kills : 0);
    return 1;
}

int IsInTable(lua_State* state)
{
    (void)ToFloat(state, 1);
    lua_pushboolean(state, 0);
    return 1;
}

int SetScoreLine(lua_State* state)
{
    (void)ToString(state, 1);
    (void)ToFloat(state, 2);
    (void)ToFloat(state, 3);
    return 0;
}

int GetScoreLine(lua_State* state)
{
    (void)ToFloat(state, 1);
    lua_pushstring(state, "");
    lua_pushnumber(state, 0);
    return 2;
}

const SPScriptFunction kRecordFunctions[] = {
    {"GetRecords", GetRecords},
    {"CheckPlayerRecords", CheckPlayerRecords},
    {"SaveScore", SaveScore},
    {"AddScore", AddScore},
    {"GetScore", GetScore},
    {"IsInTable", IsInTable},
    {"SetScoreLine", SetScoreLine},
    {"GetScoreLine", GetScoreLine},
    {nullptr, nullptr},
};

} // namespace GameApi
