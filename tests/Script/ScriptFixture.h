#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Script/PScriptManager.h"
#include "Script/ScriptArgs.h"

// What the test scripts leave behind through the trace functions below.
struct ScriptTrace {
    static inline std::vector<std::string> records;
    static inline int count = 0;
    static inline int destructorsRun = 0;
    static void Reset()
    {
        records.clear();
        count = 0;
        destructorsRun = 0;
    }
};

// How Record writes a handle: "@" and the id it carries.
inline std::string HandleText(const IPMMObject* object) { return "@" + object->GetHandleText(); }

namespace trace {

struct CountsDestruction {
    ~CountsDestruction() { ++ScriptTrace::destructorsRun; }
};

// Record(value): appends the value, a handle as "@" and its id.
inline int Record(lua_State* state)
{
    if (lua_type(state, 1) == LUA_TLIGHTUSERDATA) {
        ScriptTrace::records.push_back("@" + std::to_string(ScriptArgs::ToHandle(state, 1)));
    } else {
        const char* text = lua_tostring(state, 1);
        ScriptTrace::records.push_back(text ? text : "nil");
    }
    return 0;
}

inline int Count(lua_State*)
{
    ++ScriptTrace::count;
    return 0;
}

// Raises on a wrong argument while a C++ object lives in the frame: the unwind must destroy it.
inline int NeedString(lua_State* state)
{
    CountsDestruction guard;
    ScriptTrace::records.push_back(luaL_checkstring(state, 1));
    return 0;
}

inline const SPScriptFunction kFunctions[] = {
    {"Record", Record},
    {"Count", Count},
    {"NeedString", NeedString},
    {nullptr, nullptr},
};

} // namespace trace

// A temporary data folder as working folder and a script manager offering the trace functions.
// The engine never deletes the scripts of list.dat; the fixture does, once the manager is gone.
class ScriptFixture {
public:
    ScriptFixture() : manager(m_manager.emplace())
    {
        ScriptTrace::Reset();
        manager.AddFunctionTable(trace::kFunctions);
    }
    ~ScriptFixture()
    {
        ShutDownManager();
        for (CPLuaScript* script : m_made)
            delete script;
    }

    // Deletes the manager as at shutdown; the scripts stay readable until the fixture ends.
    void ShutDownManager()
    {
        if (!m_manager)
            return;
        for (const auto& script : manager.GetScripts())
            m_made.push_back(script.Get());
        m_manager.reset();
    }

    void WriteScript(const std::string& name, const std::string& text) const
    {
        folder.Write("Data/Scripts/" + name + ".lua", text);
    }
    void WriteList(const std::string& text) const { folder.Write("Data/Scripts/list.dat", text); }

    // A script loaded on its own, outside the manager's list.
    std::unique_ptr<CPLuaScript> LoadScript(const std::string& name, const std::string& text) const
    {
        WriteScript(name, text);
        auto script = std::make_unique<CPLuaScript>();
        EXPECT_GE(script->Load(name), 0);
        return script;
    }

    TempDataFolder folder;

private:
    std::optional<CPScriptManager> m_manager;
    std::vector<CPLuaScript*> m_made;

public:
    CPScriptManager& manager;
};
