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
    if (std::isnan(value))
        return 0.0f;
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
    const char* text = lua_tolstring(state, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string CheckString(lua_State* state, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    return std::string(text, length);
}

IPMMObject* ToLiveObject(lua_State* state, int index, const char* kind)
{
    if (lua_isnoneornil(state, index))
        return nullptr;
    const void* address = lua_touserdata(state, index);
    if (lua_islightuserdata(state, index) && !address)
        return nullptr;
    IPMMObject* live = IPMMObject::FindLive(address);
    if (!live)
        ReportBadHandle(state, index, kind);
    return live;
}

void ReportBadHandle(lua_State* state, int index, const char* kind)
{
    // The function's name as the script called it, when Lua can tell.
    lua_Debug frame{};
    const char* function = "?";
    if (lua_getstack(state, 0, &frame) && lua_getinfo(state, "n", &frame) && frame.name)
        function = frame.name;
    if (lua_isuserdata(state, index)) {
        std::fprintf(stderr, "%s: argument %d (handle %" PRIdPTR ") is not a live %s; ignored\n", function, index,
                     reinterpret_cast<intptr_t>(lua_touserdata(state, index)), kind);
    } else {
        std::fprintf(stderr, "%s: argument %d (%s) is not a live %s; ignored\n", function, index,
                     luaL_typename(state, index), kind);
    }
}

} // namespace ScriptArgs
