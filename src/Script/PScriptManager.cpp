/*
 * Builds the scripts of list.dat and routes commands to them: LoadScriptList reads the file line
 * by line, and LoadScriptLine makes and loads one script and files it by lower-cased name and by
 * each category on its line. The constructor publishes the instance through GetScriptManager,
 * which scripts use while running, and the destructor gives every created script a last run before
 * clearing the indexes and withdrawing the pointer. Lookups by name and category are exact, so
 * callers pass lower-case keys.
 */
#include "Script/PScriptManager.h"

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"

namespace {

CPScriptManager* g_scriptManager = nullptr;

constexpr size_t kBuckets = 100;
constexpr const char* kListFile = "Data\\Scripts\\list.dat";

// Any other kind text, an absent one included, gives KIND_NONE.
int KindFromText(const std::string& text)
{
    if (text == "t_system")
        return CPLuaScript::KIND_SYSTEM;
    if (text == "t_level")
        return CPLuaScript::KIND_LEVEL;
    if (text == "t_interface")
        return CPLuaScript::KIND_INTERFACE;
    return CPLuaScript::KIND_NONE;
}

// Names and categories pass through here before being stored, so stored keys are trimmed and
// lower-case.
std::string TrimmedLower(std::string text)
{
    StrTrim(text);
    StrToLower(text);
    return text;
}

} // namespace

CPScriptManager* GetScriptManager() { return g_scriptManager; }

CPScriptManager::CPScriptManager() : m_byName(kBuckets), m_byCategory(kBuckets) { g_scriptManager = this; }

CPScriptManager::~CPScriptManager()
{
    // Scripts still reach the manager during their last run, so it stays published until the end.
    for (const CPSmartPointer<CPLuaScript>& script : m_created)
        script->ReleaseAll();
    m_byName.clear();
    m_byCategory.clear();
    m_created.clear();
    if (g_scriptManager == this)
        g_scriptManager = nullptr;
}

bool CPScriptManager::LoadScriptList()
{
    CPFile file(kListFile, false);
    if (file.Load() < 0) {
        ReportFailure(ShownPath(kListFile) + ": " + WhyFileDoesNotLoad(kListFile) + "; no script runs");
        return false;
    }
    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    // The first failing line stops the list; scripts from earlier lines stay loaded and indexed.
    while (reader.ReadLine(line))
        if (!LoadScriptLine(line))
            return false;
    return true;
}

bool CPScriptManager::LoadScriptLine(const std::string& line)
{
    // A line reads name, kind, then any number of categories, separated by spaces.
    CPTokenizer tokenizer(line, " ", true);
    std::string token;
    tokenizer.GetNextToken(token);
    const std::string name = TrimmedLower(token);
    tokenizer.GetNextToken(token);

    CPSmartPointer<CPLuaScript> script = new CPLuaScript();
    script->SetType(KindFromText(token));
    // Only an unreadable file or a name outside the folder fails here; a script that does not
    // compile is kept.
    if (script->Load(name) < 0) {
        const std::string path = "Data\\Scripts\\" + name + ".lua";
        ReportFailure(ShownPath(path) + ": " +
                      (StrIsNameInsideFolder(name) ? WhyFileDoesNotLoad(path) : "the name leaves the scripts folder") +
                      "; the scripts listed after it are not loaded");
        // A script that never loaded is not kept; its Lua state, if any, goes with it.
        CPLuaScript* dropped = script.Get();
        script = nullptr;
        delete dropped;
        return false;
    }
    // A repeated name replaces the earlier entry here, while m_created still holds both.
    m_byName[name] = script;
    m_created.push_back(script);
    // A category repeated on one line files the script twice, so it then gets each command for
    // that category twice.
    while (tokenizer.GetNextToken(token))
        m_byCategory[TrimmedLower(token)].push_back(script);
    return true;
}

void CPScriptManager::GetScript(const std::string& name, CPSmartPointer<CPLuaScript>& out) const
{
    const auto found = m_byName.find(name);
    if (found == m_byName.end())
        out = nullptr;
    else
        out = found->second;
}

void CPScriptManager::SendCommandByName(const std::string& script, const std::string& command,
                                        const std::string& params)
{
    const auto found = m_byName.find(script);
    if (found != m_byName.end() && found->second->AcceptsCommands())
        found->second->QueueCommand(BuildScriptCommand(command, params));
}

void CPScriptManager::SendCommandByCategory(const std::string& category, const std::string& command,
                                            const std::string& params)
{
    const auto found = m_byCategory.find(category);
    if (found == m_byCategory.end())
        return;
    // Split once, then copied into each receiving queue.
    const SPScriptCommand built = BuildScriptCommand(command, params);
    for (const CPSmartPointer<CPLuaScript>& script : found->second)
        if (script->AcceptsCommands())
            script->QueueCommand(built);
}

void CPScriptManager::SendCommandByObject(const CPSmartPointer<IPScript>& script, const std::string& command,
                                          const std::string& params)
{
    // The script's own SendCommand decides whether to queue; CPLuaScript drops the command unless
    // it accepts commands.
    if (script.IsValid())
        script->SendCommand(command, params);
}
