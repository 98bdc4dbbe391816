#include "Script/PLuaScript.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <lualib.h>

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"
#include "Script/PScriptManager.h"
#include "Script/ScriptArgs.h"

namespace {

// The global Update: yields the coroutine with the marker that keeps the script running.
int LuaUpdate(lua_State* state)
{
    lua_pushnumber(state, CPLuaScript::kUpdateMarker);
    return lua_yield(state, 1);
}

// Every block of a script's Lua state comes from here, as from the standard allocator. Lua's own
// frames carry no frame pointers, so this is the one frame of ours the leak checker sees on them.
void* AllocateScriptState(void*, void* block, size_t, size_t size)
{
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

} // namespace

int LuaPanicHandler(lua_State* state)
{
    // Only reads the stack: raising here would enter this handler again, without end.
    char number[64];
    const char* message = "(error object is not a string)";
    switch (lua_type(state, -1)) {
    case LUA_TSTRING:
        message = lua_tostring(state, -1);
        break;
    case LUA_TNUMBER:
        std::snprintf(number, sizeof(number), LUA_NUMBER_FMT, lua_tonumber(state, -1));
        message = number;
        break;
    default:
        break;
    }
    ReportScriptError(message);
    return 0;
}

SPScriptCommand BuildScriptCommand(const std::string& command, const std::string& params)
{
    return SPScriptCommand{command, SplitTokens(params, ",", true)};
}

CPLuaScript::CPLuaScript() = default;

CPLuaScript::~CPLuaScript()
{
    if (m_state)
        lua_close(m_state);
}

bool CPLuaScript::Start()
{
    if (!IPTask::Start())
        return false;
    m_finished = false;
    return true;
}

int32_t CPLuaScript::Load(const std::string& name)
{
    m_name = name;
    // Names come from list.dat: nothing outside the scripts folder is run.
    if (!StrIsNameInsideFolder(name))
        return E_FAIL_RESULT;
    CPFile file("Data\\Scripts\\" + name + ".lua", false);
    const int32_t result = file.Load();
    if (result < 0)
        return result;
    m_text.assign(file.GetData(), file.GetData() + file.GetSize());

    CreateState();
    // Named as its file, as Lua names a file it loads itself: errors then read
    // "Data/Scripts/main.lua:12: ...".
    const std::string chunk = "@Data/Scripts/" + name + ".lua";
    if (luaL_loadbuffer(m_thread, m_text.data(), m_text.size(), chunk.c_str()) != 0)
        return 0;
    ScriptArgs::PushObject(m_thread, this);
    lua_setglobal(m_thread, "globalObject");
    return result;
}

void CPLuaScript::CreateState()
{
    if (m_state)
        lua_close(m_state);
    m_state = lua_newstate(AllocateScriptState, nullptr);
    lua_atpanic(m_state, LuaPanicHandler);
    m_resumed = false;

    // The base library also creates the coroutine table; io no longer creates os in this Lua.
    static const SPScriptFunction libraries[] = {
        {"", luaopen_base},          {LUA_IOLIBNAME, luaopen_io},     {LUA_OSLIBNAME, luaopen_os},
        {LUA_STRLIBNAME, luaopen_string}, {LUA_MATHLIBNAME, luaopen_math}, {LUA_TABLIBNAME, luaopen_table},
    };
    for (const SPScriptFunction& library : libraries) {
        lua_pushcfunction(m_state, library.function);
        lua_pushstring(m_state, library.name);
        lua_call(m_state, 1, 0);
    }

    lua_register(m_state, "Update", LuaUpdate);
    if (CPScriptManager* manager = GetScriptManager())
        for (const SPScriptFunction* table : manager->GetFunctionTables())
            RegisterFunctions(table);

    // The thread stays on the state's stack, which keeps it from being collected.
    m_thread = lua_newthread(m_state);
}

void CPLuaScript::RegisterFunctions(const SPScriptFunction* table)
{
    for (const SPScriptFunction* entry = table; entry && entry->name; ++entry) {
        lua_pushstring(m_state, entry->name);
        lua_pushcclosure(m_state, entry->function, 0);
        lua_settable(m_state, LUA_GLOBALSINDEX);
    }
}

bool CPLuaScript::CanResume() const
{
    const int status = lua_status(m_thread);
    if (status == LUA_YIELD)
        return true;
    // Not yet run: only a compiled chunk can start. A compile error leaves its message instead.
    return status == 0 && !m_resumed && lua_gettop(m_thread) == 1 && lua_isfunction(m_thread, 1);
}

void CPLuaScript::Update()
{
    if (m_finished || !m_thread)
        return;
    // Resuming a dead coroutine would call whatever lies below an empty stack.
    if (!CanResume()) {
        // Never run and not a function: the chunk did not compile and left its message instead.
        const bool compileError = !m_resumed && lua_gettop(m_thread) > 0 && lua_isstring(m_thread, -1);
        EndWithError(compileError ? lua_tostring(m_thread, -1) : "cannot resume dead coroutine");
        return;
    }
    m_resumed = true;
    const int status = lua_resume(m_thread, 0);
    if (status == LUA_YIELD) {
        ReadYield();
    } else if (status == 0) {
        m_finished = true;
        lua_settop(m_thread, 0);
    } else {
        // The error value lies on top of the coroutine's stack, which is left as it was.
        const bool message = lua_gettop(m_thread) > 0 && lua_isstring(m_thread, -1);
        ReportError(message ? lua_tostring(m_thread, -1) : nullptr);
        if (message)
            SetKill(true);
        m_finished = true;
    }
}

void CPLuaScript::ReadYield()
{
    // Truncated toward zero: 7.5 keeps the script running, anything else yielded finishes it.
    m_finished = !(lua_gettop(m_thread) > 0 && lua_isnumber(m_thread, 1) &&
                   std::trunc(lua_tonumber(m_thread, 1)) == kUpdateMarker);
    lua_settop(m_thread, 0);
}

void CPLuaScript::ReportError(const char* message) const
{
    const std::string text = "script \"" + m_name + "\": " + (message ? message : "(error object is not a string)");
    ReportScriptError(text.c_str());
}

void CPLuaScript::EndWithError(const char* message)
{
    ReportError(message);
    SetKill(true);
    m_finished = true;
}

void CPLuaScript::SendCommand(const std::string& command, const std::string& params)
{
    if (AcceptsCommands())
        QueueCommand(BuildScriptCommand(command, params));
}

void CPLuaScript::ReleaseAll()
{
    QueueCommand(SPScriptCommand{"release_all", {}});
    Update();
}

bool CPLuaScript::SetNextCommand()
{
    if (m_queue.empty())
        return false;
    if (m_current) {
        m_queue.pop_back();
        m_current = nullptr;
    }
    if (m_queue.empty())
        return false;
    m_current = &m_queue.back();
    return true;
}
