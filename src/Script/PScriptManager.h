#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/PSmartPointer.h"
#include "Script/PLuaScript.h"

// Reads Data\Scripts\list.dat, owns the index of its scripts by name and by category, and carries
// commands to them. One instance, created at start-up and deleted at shutdown.
class CPScriptManager {
public:
    CPScriptManager();
    virtual ~CPScriptManager();
    CPScriptManager(const CPScriptManager&) = delete;
    CPScriptManager& operator=(const CPScriptManager&) = delete;

    // Native functions for every script state created afterwards, registered as globals in the
    // order added (the engine table first, then the game tables); a later name replaces an
    // earlier one. The table must outlive the manager.
    void AddFunctionTable(const SPScriptFunction* table) { m_functionTables.push_back(table); }
    const std::vector<const SPScriptFunction*>& GetFunctionTables() const { return m_functionTables; }

    // False when list.dat cannot be read or a script file it names is missing (which ends the list).
    bool LoadScriptList();
    // Every script made from list.dat, in list order, also one whose name a later line took over.
    const std::vector<CPSmartPointer<CPLuaScript>>& GetScripts() const { return m_created; }
    // Exact, case-sensitive lookup; names are stored lower-cased. Null when absent.
    void GetScript(const std::string& name, CPSmartPointer<CPLuaScript>& out) const;

    // The parameter text is split at "," (double quotes protect commas). Only scripts whose task
    // is started and still running receive; anything else drops the command.
    void SendCommandByName(const std::string& script, const std::string& command, const std::string& params);
    void SendCommandByCategory(const std::string& category, const std::string& command,
                               const std::string& params);
    // Any script task, such as a game object's script target; null drops the command.
    void SendCommandByObject(const CPSmartPointer<IPScript>& script, const std::string& command,
                             const std::string& params);

private:
    using ScriptList = std::vector<CPSmartPointer<CPLuaScript>>;

    bool LoadScriptLine(const std::string& line);

    std::unordered_map<std::string, CPSmartPointer<CPLuaScript>> m_byName;
    std::unordered_map<std::string, ScriptList> m_byCategory;
    // Every script created, in list.dat order, also those a duplicate name displaced from
    // m_byName: each gets its last run at shutdown.
    ScriptList m_created;
    std::vector<const SPScriptFunction*> m_functionTables;
};

// The script manager; null while none exists.
CPScriptManager* GetScriptManager();
