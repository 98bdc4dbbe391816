#pragma once
#include <cstdint>
#include <string>

#include "Core/IPMMObject.h"
#include "Script/PLuaScript.h"

// How native functions read their arguments and hand back objects, for the engine table and the
// game tables alike. Numbers never reach an undefined conversion: NaN reads as 0 and values past
// the target type's range saturate. A missing or unconvertible number is 0, a missing string is
// empty, a flag is Lua truth.
namespace ScriptArgs {

// Narrowed to a float; beyond the float range (infinities included) it saturates at the largest
// finite float of that sign.
float ToFloat(lua_State* state, int index);
// Truncated toward zero and saturated to the 32-bit range.
int32_t ToInteger(lua_State* state, int index);
// As ToInteger, but a missing or non-numeric argument raises Lua's argument error.
int32_t CheckInteger(lua_State* state, int index);
// Saturating conversions of a number already read.
float SaturateFloat(double value);
int32_t SaturateInteger(double value);

std::string ToString(lua_State* state, int index);
// Raises Lua's argument error ("string expected, got <type>") when the argument is neither a
// string nor a number; the error ends the calling script's run.
std::string CheckString(lua_State* state, int index);

inline bool ToFlag(lua_State* state, int index) { return lua_toboolean(state, index) != 0; }

// True only for a boolean argument that is true.
inline bool ToBooleanOption(lua_State* state, int index)
{
    return lua_type(state, index) == LUA_TBOOLEAN && lua_toboolean(state, index) != 0;
}

inline void PushString(lua_State* state, const std::string& text) { lua_pushlstring(state, text.data(), text.size()); }

// An object crosses into Lua as light userdata carrying its id (never its address); scripts
// compare handles with == and pass them back. Null gives the null handle, "no object".
void PushObject(lua_State* state, const IPMMObject* object);
// Pushes the handle of an id, live or not; 0 gives the null handle.
void PushHandle(lua_State* state, int64_t id);
// The id a handle argument carries; 0 for the null handle and for anything that is no handle.
int64_t ToHandle(lua_State* state, int index);

// The live object a handle argument names, or null. Nil, a missing argument and a null handle
// are "no object" and pass silently; anything else that names no live engine object (a handle
// whose object is gone, an id never given, a value of another type) writes one line on stderr
// naming the calling function and the argument.
IPMMObject* ToLiveObject(lua_State* state, int index, const char* kind);

// Writes the line for a handle that names no live object of the expected kind.
void ReportBadHandle(lua_State* state, int index, const char* kind);

// The object a handle argument names when it is live and of kind T, otherwise null (with the
// stderr line of ToLiveObject for a handle that is not "no object"). kind names T in that line.
template <class T>
T* ToObject(lua_State* state, int index, const char* kind)
{
    IPMMObject* live = ToLiveObject(state, index, kind);
    if (!live)
        return nullptr;
    T* object = dynamic_cast<T*>(live);
    if (!object)
        ReportBadHandle(state, index, kind);
    return object;
}

} // namespace ScriptArgs
