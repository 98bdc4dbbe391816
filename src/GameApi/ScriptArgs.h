#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Script/PLuaScript.h"

// How game functions read their arguments: a missing or unconvertible number is 0, a missing
// string is empty, a flag is Lua truth.
namespace ScriptArgs {

inline float ToFloat(lua_State* state, int index) { return static_cast<float>(lua_tonumber(state, index)); }

// Truncates toward zero; values past the 32-bit range saturate and NaN gives 0, since a
// script's number must never reach an undefined conversion.
inline int32_t ToInteger(lua_State* state, int index)
{
    const double value = lua_tonumber(state, index);
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

inline std::string ToString(lua_State* state, int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return text ? std::string(text, length) : std::string();
}

// Raises Lua's argument error when the argument is neither a string nor a number.
inline std::string CheckString(lua_State* state, int index)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    return std::string(text, length);
}

inline bool ToFlag(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

// True only for a boolean argument that is true.
inline bool ToBooleanOption(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TBOOLEAN && lua_toboolean(state, index) != 0;
}

inline void PushString(lua_State* state, const std::string& text) { lua_pushlstring(state, text.data(), text.size()); }

} // namespace ScriptArgs
