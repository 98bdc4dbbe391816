/*
 * Native functions that Lua scripts call: each reads its arguments by stack position, turns
 * handles into engine objects through ScriptArgs, forwards to the object or engine singleton
 * involved, and returns how many values it pushed. They are gathered in g_EngineFunctions, which
 * is registered as globals in each script state when it is built. Button locking goes through one
 * function-local static hook, set by SetButtonLockHook and read by LockButton and UnlockButton.
 */
#include "Script/EngineFunctions.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Core/PTaskManager.h"
#include "Core/PTokenizer.h"
#include "Render/PRender.h"
#include "Render/PRenderObjectLoader.h"
#include "Script/PScriptManager.h"
#include "Script/ScriptArgs.h"
#include "Sound/PMusic.h"

// Handles from scripts are checked against the live objects before any use: a stale or made-up
// handle does nothing, as a null one does, and says so on stderr.
using namespace ScriptArgs;

namespace {

// A function-local static, so it exists on first use whatever the start-up order; it stays empty
// until SetButtonLockHook fills it.
EngineFunctions::ButtonLockHook& LockHook()
{
    static EngineFunctions::ButtonLockHook hook;
    return hook;
}

// Results are pushed one by one: the stack must first be grown for all of them.
void ReserveResults(lua_State* state, size_t count)
{
    // The cap keeps the count well inside int before it is converted; past it, or when Lua cannot
    // grow the stack, luaL_error raises a script error and nothing is pushed. Three tokens, for
    // example, ask lua_checkstack for three slots.
    if (count > static_cast<size_t>(INT32_MAX / 2) || !lua_checkstack(state, static_cast<int>(count)))
        luaL_error(state, "too many results (%d)", static_cast<int>(count > INT32_MAX ? INT32_MAX : count));
}

int GetDeltaTime(lua_State* state)
{
    lua_pushnumber(state, g_DeltaTime);
    return 1;
}

int AddRef(lua_State* state)
{
    if (IPMMObject* object = ToObject<IPMMObject>(state, 1, "object"))
        object->AddRef();
    return 0;
}

int DumpObjects(lua_State*) { return 0; }

int Release(lua_State* state)
{
    if (IPMMObject* object = ToObject<IPMMObject>(state, 1, "object"))
        object->Deleting();
    return 0;
}

int SendCommandByName(lua_State* state)
{
    // All three arguments are checked before the manager is looked up, so a missing or non-string
    // argument raises a script error even when no manager exists.
    const char* script = luaL_checkstring(state, 1);
    const char* command = luaL_checkstring(state, 2);
    const char* params = luaL_checkstring(state, 3);
    if (CPScriptManager* manager = GetScriptManager())
        manager->SendCommandByName(script, command, params);
    return 0;
}

int SendCommandByObject(lua_State* state)
{
    CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    const char* command = luaL_checkstring(state, 2);
    const char* params = luaL_checkstring(state, 3);
    // The command goes to the object's own script target; a stale object handle or no manager
    // drops it.
    CPScriptManager* manager = GetScriptManager();
    if (object && manager)
        manager->SendCommandByObject(object->GetScript(), command, params);
    return 0;
}

int SendCommandByCategory(lua_State* state)
{
    const char* category = luaL_checkstring(state, 1);
    const char* command = luaL_checkstring(state, 2);
    const char* params = luaL_checkstring(state, 3);
    if (CPScriptManager* manager = GetScriptManager())
        manager->SendCommandByCategory(category, command, params);
    return 0;
}

int SetNextCommand(lua_State* state)
{
    CPLuaScript* script = ToObject<CPLuaScript>(state, 1, "script");
    lua_pushboolean(state, script && script->SetNextCommand());
    return 1;
}

int GetCurrentCommand(lua_State* state)
{
    const CPLuaScript* script = ToObject<CPLuaScript>(state, 1, "script");
    const SPScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    // Returning no values gives nil in Lua when the handle is bad or nothing is current.
    if (!command)
        return 0;
    lua_pushstring(state, command->name.c_str());
    return 1;
}

int GetCurrentParams(lua_State* state)
{
    const CPLuaScript* script = ToObject<CPLuaScript>(state, 1, "script");
    const SPScriptCommand* command = script ? script->GetCurrentCommand() : nullptr;
    if (!command)
        return 0;
    // One result per parameter, so a command with no parameters returns nothing.
    ReserveResults(state, command->params.size());
    for (const std::string& param : command->params)
        lua_pushlstring(state, param.data(), param.size());
    return static_cast<int>(command->params.size());
}

// Handles travel in texts as their id in signed decimal, the form the engine's events use.
int PointerToString(lua_State* state)
{
    PushString(state, std::to_string(ToHandle(state, 1)));
    return 1;
}

int StringToPointer(lua_State* state)
{
    // strtoll reads leading decimal digits and stops at the first other character; text with no
    // number gives 0, a null handle.
    const char* text = luaL_checkstring(state, 1);
    // Made from text, so it is checked only where it is used.
    PushHandle(state, static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
    return 1;
}

int SetPTransformation(lua_State* state)
{
    CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    if (!object)
        return 0;
    // Arguments 2 to 4 are the position and 5 to 7 the yaw, pitch and roll; the rotation matrix is
    // the left operand of the product with the translation.
    const float x = ToFloat(state, 2);
    const float y = ToFloat(state, 3);
    const float z = ToFloat(state, 4);
    const float yaw = ToFloat(state, 5);
    const float pitch = ToFloat(state, 6);
    const float roll = ToFloat(state, 7);
    object->SetParentMatrix(MatMultiply(MatRotationYawPitchRoll(yaw, pitch, roll), MatTranslation(x, y, z)));
    object->UpdateMatrices();
    return 0;
}

int CheckString(lua_State* state)
{
    // The check may turn a number argument into a string in place; returning 1 then hands back the
    // top value, which is that argument when only one is given, and the last one otherwise.
    luaL_checkstring(state, 1);
    return 1;
}

int GetChildObject(lua_State* state)
{
    CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    // The name is read before the object is tested, so a bad name raises even when the handle is
    // stale.
    const std::string name = luaL_checkstring(state, 2);
    CPGameObject* found = nullptr;
    if (object) {
        std::vector<CPSmartPointer<CPGameObject>> objects;
        object->CollectObjects(objects);
        // The first valid collected object whose name matches exactly is taken; finding none
        // pushes a null handle.
        for (const auto& candidate : objects) {
            if (candidate.IsValid() && candidate->GetName() == name) {
                found = candidate.Get();
                break;
            }
        }
    }
    PushObject(state, found);
    return 1;
}

int SetVisible(lua_State* state)
{
    if (CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object"))
        object->SetVisible(lua_toboolean(state, 2) != 0);
    return 0;
}

int SetCollision(lua_State* state)
{
    if (CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object"))
        object->SetCollision(lua_toboolean(state, 2) != 0);
    return 0;
}

int SplitString(lua_State* state)
{
    const char* text = luaL_checkstring(state, 1);
    const char* separator = luaL_checkstring(state, 2);
    // Split with the same flag as command parameters, so an empty text returns no values.
    const std::vector<std::string> tokens = SplitTokens(text, separator, true);
    ReserveResults(state, tokens.size());
    for (const std::string& each : tokens)
        lua_pushlstring(state, each.data(), each.size());
    return static_cast<int>(tokens.size());
}

int LoadRenderObject(lua_State* state)
{
    const std::string name = luaL_checkstring(state, 1);
    const int32_t param = CheckInteger(state, 2);
    CPGameObject* object = nullptr;
    // No loader, or a load that yields nothing, pushes a null handle.
    if (CPRenderObjectLoader* loader = CPRenderObjectLoader::GetInstance())
        object = loader->LoadRenderObject(name, param).Get();
    PushObject(state, object);
    return 1;
}

int DrawDynamicObject(lua_State* state)
{
    CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    CPRender* render = GetRender();
    CPRenderBlock* block = render ? render->GetRenderBlock() : nullptr;
    if (object && block)
        block->AddGameObject(object);
    return 0;
}

int SetAnimation(lua_State* state)
{
    CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    const char* name = lua_tostring(state, 2);
    // A name that is neither string nor number returns before anything else, even with a valid
    // object.
    if (!name)
        return 0;
    SPAnimationRequest request;
    request.name = name;
    request.speed = ToFloat(state, 3);
    // Argument 5 is the report frame and argument 6 the listener script, read out of order here; a
    // bad listener handle leaves the request without one.
    request.loopCount = ToInteger(state, 4);
    request.listener = static_cast<IPScript*>(ToObject<CPLuaScript>(state, 6, "script"));
    request.reportFrame = ToInteger(state, 5);
    request.startDelay = 0.0f;
    if (object)
        object->SetAnimation(request, false);
    return 0;
}

int GetParentObject(lua_State* state)
{
    const CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object");
    PushObject(state, object ? object->GetParent().Get() : nullptr);
    return 1;
}

int ActivateObject(lua_State* state)
{
    if (CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object"))
        object->Activate(ToInteger(state, 2));
    return 0;
}

int SetFade(lua_State* state)
{
    if (CPRender* render = GetRender())
        render->SetFade(ToFloat(state, 1));
    return 0;
}

int LockButtonState(lua_State* state, bool enabled)
{
    IPMMObject* screen = ToLiveObject(state, 1, "screen");
    const char* element = lua_tostring(state, 2);
    // The hook is tested first because calling an empty std::function throws; an object that is
    // not a screen is left to the hook to ignore.
    if (screen && element && LockHook())
        LockHook()(screen, element, enabled);
    return 0;
}

// Locking passes false, which the hook reads as disabling the element; unlocking passes true.
int LockButton(lua_State* state) { return LockButtonState(state, false); }

int UnlockButton(lua_State* state) { return LockButtonState(state, true); }

int KillAllTasks(lua_State*)
{
    if (CPTaskManager* kernel = CPTaskManager::GetInstance())
        kernel->KillAllTasks();
    return 0;
}

// Truncated as a Lua number, so values beyond the integer range stay defined; NaN gives 0.
int ToInt(lua_State* state)
{
    const double value = lua_tonumber(state, 1);
    // For example -2.7 gives -2 and 1e20 stays 1e20, where a cast to an integer type would
    // overflow.
    lua_pushnumber(state, std::isnan(value) ? 0.0 : std::trunc(value));
    return 1;
}

int PlayMusic(lua_State* state)
{
    // lua_tostring yields null for anything but a string or number, and then nothing plays.
    const char* name = lua_tostring(state, 1);
    CPMusic* music = CPMusic::GetInstance();
    if (name && music)
        music->Play(name, true);
    return 0;
}

} // namespace

namespace EngineFunctions {

int DeactivateObject(lua_State* state)
{
    if (CPGameObject* object = ToObject<CPGameObject>(state, 1, "game object"))
        object->Deactivate();
    return 0;
}

// Passing an empty hook turns LockButton and UnlockButton back into no-ops.
void SetButtonLockHook(ButtonLockHook hook) { LockHook() = std::move(hook); }

} // namespace EngineFunctions

// Entries are registered in this order and registration stops at the closing null record; a table
// added later can replace any of these names.
const SPScriptFunction g_EngineFunctions[] = {
    {"GetDeltaTime", GetDeltaTime},
    {"AddRef", AddRef},
    {"DumpObjects", DumpObjects},
    {"Release", Release},
    {"SendCommandByName", SendCommandByName},
    {"SendCommandByObject", SendCommandByObject},
    {"SendCommandByCategory", SendCommandByCategory},
    {"SetNextCommand", SetNextCommand},
    {"GetCurrentCommand", GetCurrentCommand},
    {"GetCurrentParams", GetCurrentParams},
    {"PointerToString", PointerToString},
    {"StringToPointer", StringToPointer},
    {"SetPTransformation", SetPTransformation},
    {"CheckString", CheckString},
    {"GetChildObject", GetChildObject},
    {"SetVisible", SetVisible},
    {"SetCollision", SetCollision},
    {"SplitString", SplitString},
    {"LoadRenderObject", LoadRenderObject},
    {"DrawDynamicObject", DrawDynamicObject},
    {"SetAnimation", SetAnimation},
    {"GetParentObject", GetParentObject},
    {"ActivateObject", ActivateObject},
    {"DeactivateObject", EngineFunctions::DeactivateObject},
    {"SetFade", SetFade},
    {"LockButton", LockButton},
    {"UnlockButton", UnlockButton},
    {"KillAllTasks", KillAllTasks},
    {"ToInt", ToInt},
    {"PlayMusic", PlayMusic},
    {nullptr, nullptr},
};
