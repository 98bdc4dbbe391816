/*
 * Converts Lua stack values into saturated C++ numbers and strings, and moves engine objects
 * across the Lua boundary as integer ids held in light userdata. ToLiveObject resolves a handle
 * through IPMMObject::FindLive. Both it and the header's ToObject call ReportBadHandle, which
 * writes one stderr line and lets the native call go on with null.
 */
#include "Script/ScriptArgs.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Core/Saturate.h"

namespace ScriptArgs {

float SaturateFloat(double value)
{
    constexpr double kMax = std::numeric_limits<float>::max();
    // Checked first because NaN is false under both comparisons below and would otherwise reach
    // the cast.
    if (std::isnan(value))
        return 0.0f;
    // Positive infinity lands here too, so it gives the largest finite float rather than infinity.
    if (value >= kMax)
        return std::numeric_limits<float>::max();
    if (value <= -kMax)
        return -std::numeric_limits<float>::max();
    return static_cast<float>(value);
}

int32_t SaturateInteger(double value) { return SaturatingCast<int32_t>(value); }

float ToFloat(lua_State* state, int index) { return SaturateFloat(lua_tonumber(state, index)); }

int32_t ToInteger(lua_State* state, int index) { return SaturateInteger(lua_tonumber(state, index)); }

int32_t CheckInteger(lua_State* state, int index) { return SaturateInteger(luaL_checknumber(state, index)); }

std::string ToString(lua_State* state, int index)
{
    size_t length = 0;
    // lua_tolstring gives null for a value that is neither a string nor a number, and then the
    // result is empty. For a number it turns that stack slot into a string in place. Passing the
    // length keeps embedded zero bytes.
    const char* text = lua_tolstring(state, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string CheckString(lua_State* state, int index)
{
    size_t length = 0;
    // Never null here, because luaL_checklstring raises the Lua error instead of returning.
    const char* text = luaL_checklstring(state, index, &length);
    return std::string(text, length);
}

// A handle holds its id in the light userdata's pointer bits.
void PushHandle(lua_State* state, int64_t id)
{
    lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
}

void PushObject(lua_State* state, const IPMMObject* object) { PushHandle(state, object ? object->GetId() : 0); }

int64_t ToHandle(lua_State* state, int index)
{
    if (!lua_islightuserdata(state, index))
        return 0;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(lua_touserdata(state, index)));
}

IPMMObject* ToLiveObject(lua_State* state, int index, const char* kind)
{
    if (lua_isnoneornil(state, index))
        return nullptr;
    const bool handle = lua_islightuserdata(state, index);
    const int64_t id = ToHandle(state, index);
    // A value of another type, such as a number or a table, also reads as id 0 but is not the null
    // handle, so it falls through and is reported below.
    if (handle && id == 0)
        return nullptr;
    IPMMObject* live = handle ? IPMMObject::FindLive(id) : nullptr;
    if (!live)
        ReportBadHandle(state, index, kind);
    return live;
}

void ReportBadHandle(lua_State* state, int index, const char* kind)
{
    // The function's name as the script called it, when Lua can tell.
    lua_Debug frame{};
    const char* function = "?";
    // Level 0 is the running native function, and "n" asks Lua for the name it was called by.
    if (lua_getstack(state, 0, &frame) && lua_getinfo(state, "n", &frame) && frame.name)
        function = frame.name;
    if (lua_islightuserdata(state, index)) {
        std::fprintf(stderr, "%s: argument %d (handle %" PRId64 ") is not a live %s; ignored\n", function, index,
                     ToHandle(state, index), kind);
    } else {
        std::fprintf(stderr, "%s: argument %d (%s) is not a live %s; ignored\n", function, index,
                     luaL_typename(state, index), kind);
    }
}

} // namespace ScriptArgs
