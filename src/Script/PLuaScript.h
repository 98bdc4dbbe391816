#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Debian's C++ build of Lua 5.1: its headers declare the API themselves, and errors unwind as
// C++ exceptions, so destructors in registered functions run when a script error is raised.
#include <lauxlib.h>
#include <lua.h>

#include "Core/IPScript.h"

// A command queued on a script: its name and its parameter text split at ",".
struct SPScriptCommand {
    std::string name;
    std::vector<std::string> params;
};

// A command named command with the parameter text split at "," (double quotes protect commas):
// an empty text gives no parameter, two adjacent commas an empty one.
SPScriptCommand BuildScriptCommand(const std::string& command, const std::string& params);

// One record of a table of native functions offered to scripts; a table ends with a null name.
struct SPScriptFunction {
    const char* name;
    lua_CFunction function;
};

// Writes the error message found on top of the stack to the log; never raises, returns 0.
int LuaPanicHandler(lua_State* state);

// One script of list.dat: a task owning its own Lua state and one coroutine that runs the script
// file, resumed once a frame while the task is in the kernel, plus the script's command queue.
class CPLuaScript : public IPScript {
public:
    // Script kinds of list.dat.
    enum Kind { KIND_NONE = 0, KIND_LEVEL = 1, KIND_INTERFACE = 2, KIND_SYSTEM = 3 };
    // The number a script yields through the global Update to say "run me again next frame".
    static constexpr int kUpdateMarker = 7;

    CPLuaScript();
    ~CPLuaScript() override;
    CPLuaScript(const CPLuaScript&) = delete;
    CPLuaScript& operator=(const CPLuaScript&) = delete;

    int GetSize() const override { return static_cast<int>(sizeof(*this)); }
    std::string GetClassName() const override { return "CPLuaScript"; }
    bool Start() override;
    void Update() override;
    int GetType() const override { return m_kind; }
    // Queues the command while AcceptsCommands; drops it otherwise.
    void SendCommand(const std::string& command, const std::string& params) override;

    // Loads "Data\Scripts\<name>.lua", builds the state and compiles the text onto the coroutine.
    // Negative when the file cannot be read; a text that does not compile still counts as loaded.
    int32_t Load(const std::string& name);
    // Queues "release_all" whatever the task's state, then runs one more step.
    void ReleaseAll();

    void SetType(int kind) { m_kind = kind; }
    const std::string& GetName() const { return m_name; }
    bool IsFinished() const { return m_finished; }
    // Commands reach a script only while its task is started and its coroutine still runs.
    bool AcceptsCommands() const { return m_started && !m_finished; }
    lua_State* GetState() const { return m_state; }

    // The queue: new commands enter at the front; the current command is always the back one.
    void QueueCommand(const SPScriptCommand& command) { m_queue.push_front(command); }
    // Drops the current command and makes the oldest remaining one current; false when none is.
    bool SetNextCommand();
    // Null when there is no current command. Stays valid while new commands are queued.
    const SPScriptCommand* GetCurrentCommand() const { return m_current; }
    const std::deque<SPScriptCommand>& GetQueue() const { return m_queue; }

private:
    void CreateState();
    void RegisterFunctions(const SPScriptFunction* table);
    bool CanResume() const;
    void ReadYield();
    // A fault ends the script's task; the log names the script and gives Lua's message.
    void EndWithError(const char* message);
    void ReportError(const char* message) const;

    int m_kind = KIND_NONE;
    std::string m_name;
    lua_State* m_state = nullptr;
    lua_State* m_thread = nullptr;
    std::vector<char> m_text;
    bool m_finished = true;
    // Set at the first resume: a coroutine at status 0 after that has returned and is dead.
    bool m_resumed = false;
    std::deque<SPScriptCommand> m_queue;
    SPScriptCommand* m_current = nullptr;
};
