#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/PackArchive.h"
#include "Fixtures/TempDir.h"
#include "Game/PGameData.h"
#include "GameApi/GameFunctions.h"
#include "Script/EngineFunctions.h"
#include "Script/PScriptManager.h"

// A Lua value as text: numbers plain ("%.10g"), booleans and nil by name, strings quoted, tables
// as {v1,v2,...} over keys 1..n.
inline std::string LuaText(lua_State* state, int index)
{
    switch (lua_type(state, index)) {
    case LUA_TNIL:
        return "nil";
    case LUA_TBOOLEAN:
        return lua_toboolean(state, index) ? "true" : "false";
    case LUA_TNUMBER: {
        char text[64];
        std::snprintf(text, sizeof(text), "%.10g", lua_tonumber(state, index));
        return text;
    }
    case LUA_TSTRING:
        return "'" + std::string(lua_tostring(state, index)) + "'";
    case LUA_TTABLE: {
        std::string text = "{";
        const int table = index < 0 ? lua_gettop(state) + index + 1 : index;
        for (int key = 1;; ++key) {
            lua_rawgeti(state, table, key);
            if (lua_isnil(state, -1)) {
                lua_pop(state, 1);
                break;
            }
            text += (key > 1 ? "," : "") + LuaText(state, lua_gettop(state));
            lua_pop(state, 1);
        }
        return text + "}";
    }
    default:
        return "?";
    }
}

// Runs a chunk in a Lua state and gives its results as text; an error gives {"error"} and its
// message in error.
inline std::vector<std::string> EvalLua(lua_State* state, const std::string& code, std::string& error)
{
    const int base = lua_gettop(state);
    std::vector<std::string> out;
    if (luaL_loadstring(state, code.c_str()) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0) {
        error = lua_tostring(state, -1) ? lua_tostring(state, -1) : "";
        lua_settop(state, base);
        return {"error"};
    }
    for (int i = base + 1; i <= lua_gettop(state); ++i)
        out.push_back(LuaText(state, i));
    lua_settop(state, base);
    return out;
}

// A data folder as working folder, the game data store, and one script whose Lua state holds the
// engine table and both game tables, registered as start-up registers them.
class GameApiFixture {
public:
    GameApiFixture() : manager(m_manager.emplace())
    {
        MountArchives();
        manager.AddFunctionTable(g_EngineFunctions);
        manager.AddFunctionTable(g_GameFunctions);
        manager.AddFunctionTable(g_GameFunctions2);
        folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        script = std::make_unique<CPLuaScript>();
        EXPECT_GE(script->Load("probe"), 0);
    }
    ~GameApiFixture()
    {
        // Screens made by scripts go first, as at shutdown; the scripts of list.dat, which the
        // engine never deletes, after the manager.
        GameApi::FreeScreens();
        std::vector<CPLuaScript*> listed;
        for (const auto& each : manager.GetScripts())
            listed.push_back(each.Get());
        m_manager.reset();
        for (CPLuaScript* each : listed)
            delete each;
    }

    // Loads list.dat with these lines and starts every script it names.
    void LoadScriptList(const std::string& lines)
    {
        folder.Write("Data/Scripts/list.dat", lines);
        ASSERT_TRUE(manager.LoadScriptList());
        for (const auto& each : manager.GetScripts())
            each->Start();
    }

    // Runs a chunk in the script's state; its results as text: numbers plain ("%.10g"), booleans
    // and nil by name, strings quoted, tables as {v1,v2,...} over keys 1..n, errors as "error".
    std::vector<std::string> Eval(const std::string& code) { return EvalLua(script->GetState(), code, lastError); }

    std::string Eval1(const std::string& code)
    {
        const std::vector<std::string> results = Eval(code);
        EXPECT_EQ(results.size(), 1u) << code;
        return results.empty() ? std::string("<none>") : results[0];
    }

    TempDataFolder folder;
    CPGameData data;
    std::string lastError;

private:
    std::optional<CPScriptManager> m_manager;

public:
    CPScriptManager& manager;
    std::unique_ptr<CPLuaScript> script;
};
