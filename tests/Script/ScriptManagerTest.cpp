/*
 * Tests CPScriptManager: how lines of list.dat become scripts with a name, a kind and categories,
 * how scripts are looked up, how commands reach each script's queue by name, category or object,
 * and the shutdown that sends "release_all". Each test writes its scripts and list into the
 * fixture's temporary data folder and calls LoadScriptList. It then starts only the scripts it
 * wants, because a command sent to a script that is not running is dropped. Names reads the queue
 * back to front, since the newest command sits at the front.
 */
#include <gtest/gtest.h>

#include "Core/PGameObject.h"
#include "Core/PTaskManager.h"
#include "ScriptFixture.h"

namespace {

// A body that never ends on its own, so a started script does not finish and keeps accepting
// commands.
const char* const kLoop = "while true do Update() end";

class ScriptManagerTest : public ::testing::Test, public ScriptFixture {
protected:
    // GetScript fills an out-parameter. An unknown name leaves the pointer invalid, which tests
    // check with IsValid.
    CPSmartPointer<CPLuaScript> Script(const std::string& name) const
    {
        CPSmartPointer<CPLuaScript> script;
        manager.GetScript(name, script);
        return script;
    }
    CPSmartPointer<CPLuaScript> Started(const std::string& name) const
    {
        CPSmartPointer<CPLuaScript> script = Script(name);
        EXPECT_TRUE(script.IsValid()) << name;
        if (script.IsValid())
            script->Start();
        return script;
    }
    // Walking from rbegin gives the commands in the order they were sent, oldest first.
    static std::vector<std::string> Names(const CPLuaScript& script)
    {
        std::vector<std::string> names;
        for (auto it = script.GetQueue().rbegin(); it != script.GetQueue().rend(); ++it)
            names.push_back(it->name);
        return names;
    }
};

// Each line gives a name, then a kind word, then categories. Names and categories are lowercased,
// and quotes group words that contain spaces. The second word is always taken as the kind: an
// unknown or upper-case kind gives 0 ("odd other a  b" has kind 0 and categories a, "" and b, the
// double space making the empty one).
TEST_F(ScriptManagerTest, ListLinesGiveNameKindAndCategories)
{
    const struct {
        const char* line;
        const char* name;
        int kind;
        std::vector<std::string> categories;
    } cases[] = {
        {"hud t_interface interface Game", "hud", 2, {"interface", "game"}},
        {"Main t_system", "main", 3, {}},
        {"race t_level", "race", 1, {}},
        {"upper T_SYSTEM", "upper", 0, {}},
        {"bare", "bare", 0, {}},
        {"odd other a  b", "odd", 0, {"a", "", "b"}},
        {"\"quoted name\" t_system \"two words\"", "quoted name", 3, {"two words"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own fixture and folder, so one case's list and scripts never meet
        // another's.
        ScriptFixture fixture;
        // A CR before the newline is not taken into the last word of the line.
        fixture.WriteList(std::string(c.line) + "\r\n");
        fixture.WriteScript(c.name, kLoop);
        ASSERT_TRUE(fixture.manager.LoadScriptList()) << c.line;
        CPSmartPointer<CPLuaScript> script;
        fixture.manager.GetScript(c.name, script);
        ASSERT_TRUE(script.IsValid()) << c.line;
        EXPECT_EQ(script->GetName(), c.name);
        EXPECT_EQ(script->GetType(), c.kind) << c.line;
        script->Start();
        // Using each category as the command name makes the queue show which categories reached
        // the script. The empty category "" is reached as well.
        for (const std::string& category : c.categories)
            fixture.manager.SendCommandByCategory(category, category, "");
        EXPECT_EQ(Names(*script), c.categories) << c.line;
    }
}

TEST_F(ScriptManagerTest, NamesAreStoredLowerCasedAndLookedUpExactly)
{
    WriteList("Main t_system\n");
    WriteScript("main", kLoop);
    ASSERT_TRUE(manager.LoadScriptList());
    // The list said "Main", but the name is stored as "main", and lookup by "Main" does not fold
    // case.
    EXPECT_FALSE(Script("Main").IsValid());
    CPSmartPointer<CPLuaScript> main = Started("main");
    manager.SendCommandByName("Main", "any_key", "");
    // main has no categories, so this reaches nothing, as does the mixed-case name above.
    manager.SendCommandByCategory("Interface", "any_key", "");
    EXPECT_TRUE(main->GetQueue().empty());
    manager.SendCommandByName("main", "any_key", "");
    EXPECT_EQ(Names(*main), std::vector<std::string>{"any_key"});
}

// The "//" line is skipped as a comment. Loading stops at the first script file that is missing:
// the script before it stays registered, but nothing after it is loaded, and the call returns
// false.
TEST_F(ScriptManagerTest, MissingScriptFileEndsTheList)
{
    WriteList("// the game's scripts\nfirst\nmissing\nlast\n");
    WriteScript("first", kLoop);
    WriteScript("last", kLoop);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.LoadScriptList());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dravenmoor: Data/Scripts/missing.lua: not found; the scripts listed after it are not loaded\n")
        << "said on stderr with the log off";
    EXPECT_TRUE(Script("first").IsValid());
    EXPECT_FALSE(Script("missing").IsValid());
    EXPECT_FALSE(Script("last").IsValid());
}

// Without list.dat no script is made, and the failure is written to stderr.
TEST_F(ScriptManagerTest, MissingListFails)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager.LoadScriptList());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dravenmoor: Data/Scripts/list.dat: not found; no script runs\n");
}

// A script that fails to compile is still registered and does not stop the list, so LoadScriptList
// still returns true.
TEST_F(ScriptManagerTest, ScriptThatDoesNotCompileStaysRegistered)
{
    WriteList("broken\nafter\n");
    WriteScript("broken", "while do");
    WriteScript("after", kLoop);
    EXPECT_TRUE(manager.LoadScriptList());
    EXPECT_TRUE(Script("broken").IsValid());
    EXPECT_TRUE(Script("after").IsValid());
}

// The second "dup" line replaces the first in lookup by name. The first script object still exists
// and keeps category "first", so commands sent to that category go to it and not to the script
// found by name.
TEST_F(ScriptManagerTest, DuplicateNameReplacesLookupButKeepsEarlierCategories)
{
    WriteList("dup t_system first\ndup t_system second\n");
    WriteScript("dup", kLoop);
    ASSERT_TRUE(manager.LoadScriptList());
    CPSmartPointer<CPLuaScript> later = Started("dup");
    manager.SendCommandByCategory("second", "to_later", "");
    EXPECT_EQ(Names(*later), std::vector<std::string>{"to_later"});
    manager.SendCommandByCategory("first", "to_earlier", "");
    EXPECT_EQ(Names(*later), std::vector<std::string>{"to_later"}) << "the earlier script is a different task";
}

// Commas split the parameter text. Empty text gives no parameters, an empty field stays as "",
// quotes keep a comma inside one parameter, and numbers keep their written form ("0.50").
TEST_F(ScriptManagerTest, ParameterTextSplitsAtCommas)
{
    const struct {
        const char* text;
        std::vector<std::string> params;
    } cases[] = {
        {"", {}},
        {"fire,1", {"fire", "1"}},
        {"1,,2", {"1", "", "2"}},
        {"a,\"b,c\",d", {"a", "b,c", "d"}},
        {"0.50,0.25", {"0.50", "0.25"}},
    };
    WriteList("target\n");
    WriteScript("target", kLoop);
    ASSERT_TRUE(manager.LoadScriptList());
    CPSmartPointer<CPLuaScript> target = Started("target");
    // Only the newest command, at the queue's front, is checked after each send.
    for (const auto& c : cases) {
        manager.SendCommandByObject(target, "cmd", c.text);
        EXPECT_EQ(target->GetQueue().front().name, "cmd");
        EXPECT_EQ(target->GetQueue().front().params, c.params) << '"' << c.text << '"';
    }
}

// All three routes feed one queue, and SetNextCommand takes commands oldest first until it returns
// false.
TEST_F(ScriptManagerTest, CommandsArriveOldestFirstByEveryRoute)
{
    WriteList("main t_system action_listener\n");
    WriteScript("main", kLoop);
    ASSERT_TRUE(manager.LoadScriptList());
    CPSmartPointer<CPLuaScript> main = Started("main");
    manager.SendCommandByName("main", "one", "");
    manager.SendCommandByCategory("action_listener", "two", "");
    manager.SendCommandByObject(main, "three", "");
    std::vector<std::string> read;
    while (main->SetNextCommand())
        read.push_back(main->GetCurrentCommand()->name);
    EXPECT_EQ(read, (std::vector<std::string>{"one", "two", "three"}));
}

// b lists "interface" twice, so a category send reaches it twice. c is a member but is never
// started, and d is started but is not a member, so neither receives anything. An unknown category
// reaches no script.
TEST_F(ScriptManagerTest, CategoryReachesEveryStartedMemberOnly)
{
    WriteList("a t_interface interface\nb t_interface interface interface\nc t_interface interface\nd t_system\n");
    for (const char* name : {"a", "b", "c", "d"})
        WriteScript(name, kLoop);
    ASSERT_TRUE(manager.LoadScriptList());
    CPSmartPointer<CPLuaScript> a = Started("a"), b = Started("b"), c = Script("c"), d = Started("d");
    manager.SendCommandByCategory("interface", "mouse_move", "0.5,0.5");
    manager.SendCommandByCategory("nobody", "mouse_move", "");
    EXPECT_EQ(Names(*a), std::vector<std::string>{"mouse_move"});
    EXPECT_EQ(Names(*b), (std::vector<std::string>{"mouse_move", "mouse_move"})) << "listed twice, sent twice";
    EXPECT_TRUE(c->GetQueue().empty());
    EXPECT_TRUE(d->GetQueue().empty());
}

// "ended" returns at once and "failed" raises an error, so one Update finishes both. "stopped" is
// halted explicitly. None of them queues anything by any route, and sending to an invalid pointer
// is ignored.
TEST_F(ScriptManagerTest, StoppedOrFinishedScriptsReceiveNothing)
{
    WriteList("stopped t_system all\nended t_system all\nfailed t_system all\n");
    WriteScript("stopped", kLoop);
    WriteScript("ended", "return");
    WriteScript("failed", "error('bad')");
    ASSERT_TRUE(manager.LoadScriptList());
    std::vector<CPSmartPointer<CPLuaScript>> scripts = {Started("stopped"), Started("ended"), Started("failed")};
    for (auto& script : scripts)
        script->Update();
    scripts[0]->Stop();
    for (auto& script : scripts) {
        manager.SendCommandByName(script->GetName(), "key_action", "fire,1");
        manager.SendCommandByObject(script, "key_action", "fire,1");
    }
    manager.SendCommandByCategory("all", "mouse_move", "0.1,0.2");
    manager.SendCommandByObject(CPSmartPointer<CPLuaScript>(), "ignored", "");
    for (auto& script : scripts)
        EXPECT_TRUE(script->GetQueue().empty()) << script->GetName();

    // Starting again does not restore what was dropped while stopped. Only later commands arrive.
    scripts[0]->Start();
    EXPECT_TRUE(scripts[0]->GetQueue().empty()) << "what was sent while stopped is lost";
    manager.SendCommandByName("stopped", "later", "");
    EXPECT_EQ(Names(*scripts[0]), std::vector<std::string>{"later"});
}

// Game objects reach their script through its task interface, with the same rules as the manager.
TEST_F(ScriptManagerTest, GameObjectActivationStartsItsScriptAndSendsItsHandle)
{
    WriteList("crate t_level\n");
    WriteScript("crate", "return");
    ASSERT_TRUE(manager.LoadScriptList());
    // The task manager is created before Activate so that it can report the script as running.
    CPTaskManager kernel;
    CPGameObject object("crate01");
    object.SetScript(Script("crate"));
    // Activate starts the object's script with the given priority and queues "add_object" carrying
    // the object's handle text.
    object.Activate(200);
    CPLuaScript* script = Script("crate").Get();
    EXPECT_TRUE(kernel.IsRunning(script));
    EXPECT_EQ(script->GetPriority(), 200);
    ASSERT_EQ(script->GetQueue().size(), 1u);
    EXPECT_EQ(script->GetQueue().front().name, "add_object");
    EXPECT_EQ(script->GetQueue().front().params, std::vector<std::string>{object.GetHandleText()});

    // The chunk is just "return", so this Update finishes it. The later "damage" is then refused
    // and the queue keeps only "add_object".
    script->Update();
    manager.SendCommandByObject(object.GetScript(), "damage", "10.00");
    EXPECT_EQ(script->GetQueue().size(), 1u) << "the chunk has returned";
}

// Shutdown: every script made from list.dat gets "release_all" after what it already holds and
// one more step, once, in list.dat order, also one that a later line of the same name displaced.
TEST_F(ScriptManagerTest, EveryScriptGetsReleaseAllAndOneLastStepInListOrder)
{
    // "alpha" is listed twice, so the manager holds five scripts in list order, including the
    // displaced first alpha.
    WriteList("alpha t_system\nbeta t_system\nalpha t_system\nidle t_system\nended t_system\n");
    WriteScript("alpha", "while true do Record(globalObject) Update() end");
    WriteScript("beta", "while true do Record(globalObject) Update() end");
    WriteScript("idle", "Record('idle ran')");
    WriteScript("ended", "Record(globalObject)");
    ASSERT_TRUE(manager.LoadScriptList());
    std::vector<CPLuaScript*> scripts;
    for (const auto& script : manager.GetScripts())
        scripts.push_back(script.Get());
    // Index 0 is the first alpha, 1 beta, 2 the second alpha, 3 idle and 4 ended, as the list
    // lines run.
    ASSERT_EQ(scripts.size(), 5u);
    CPLuaScript* idle = scripts[3];
    CPLuaScript* ended = scripts[4];
    const std::vector<CPLuaScript*> running = {scripts[0], scripts[1], scripts[2]};
    // Each first Update records once: the loops then wait in Update, and "ended" runs to its end.
    // idle is never started. Those first records are cleared before shutdown.
    for (CPLuaScript* script : {scripts[0], scripts[1], scripts[2], ended}) {
        script->Start();
        script->Update();
        script->QueueCommand(SPScriptCommand{"pending", {}});
    }
    ScriptTrace::records.clear();

    ShutDownManager();

    std::vector<std::string> expected;
    for (CPLuaScript* script : running)
        expected.push_back(HandleText(script));
    EXPECT_EQ(ScriptTrace::records, expected) << "one step each, in list order; idle and ended do not run";
    for (CPLuaScript* script : running)
        EXPECT_EQ(Names(*script), (std::vector<std::string>{"pending", "release_all"}));
    EXPECT_EQ(Names(*idle), std::vector<std::string>{"release_all"});
    // idle still gets "release_all" but is not started by shutdown.
    EXPECT_FALSE(idle->IsStarted());
}

} // namespace
