/*
 * Loads scripts through the shared fixture and drives them either directly with Start, Update and
 * Stop or through a task manager's RunPass. The tests check when a chunk runs, yields, finishes or
 * asks to be killed, and how its errors reach the log or stderr. Further tests check which
 * libraries and globals its state offers, how later function tables override earlier ones, which
 * names load, how the command queue hands out commands, and what the panic handler writes.
 * Progress inside a chunk is read back from ScriptTrace, and loops reset it between cases.
 */
#include <gtest/gtest.h>

#include "Core/FrameGlobals.h"
#include "Core/PLog.h"
#include "Core/PTaskManager.h"
#include "ScriptFixture.h"

namespace {

class LuaScriptTest : public ::testing::Test, public ScriptFixture {
protected:
    void SetUp() override { g_AppActive = 1; }
};

TEST_F(LuaScriptTest, LoopCallingUpdateRunsOneIterationPerFrame)
{
    // Each Update() in the loop yields, so every pass resumes the chunk for exactly one iteration.
    auto script = LoadScript("loop", "while true do Count() Update() end");
    CPTaskManager kernel;
    ASSERT_TRUE(kernel.AddTask(script.get()));
    EXPECT_EQ(ScriptTrace::count, 0) << "the chunk starts at the first update, not at load";
    for (int frame = 1; frame <= 3; ++frame) {
        kernel.RunPass();
        EXPECT_EQ(ScriptTrace::count, frame);
    }
    EXPECT_FALSE(script->IsFinished());
    EXPECT_TRUE(kernel.IsRunning(script.get()));
}

TEST_F(LuaScriptTest, WhatTheChunkYieldsOrReturnsDecidesWhetherItRunsOn)
{
    const struct {
        const char* text;
        bool finished;
    } cases[] = {
        {"Count() coroutine.yield(7.5) Count()", false},
        {"Count() coroutine.yield(7) Count()", false},
        {"Count() coroutine.yield('7') Count()", false},
        {"Count() coroutine.yield() Count()", true},
        {"Count() coroutine.yield(-7.5) Count()", true},
        {"Count() coroutine.yield(8) Count()", true},
        {"Count() coroutine.yield(1e300) Count()", true},
        {"Count() coroutine.yield({}) Count()", true},
        {"Count() return 7", true},
        {"Count()", true},
    };
    for (const auto& c : cases) {
        ScriptTrace::Reset();
        // The tests read each case's yield value or return to decide whether the chunk is left
        // running: 7, 7.5 and '7' keep it alive, while no value, -7.5, 8, 1e300, a table or a
        // return end it.
        auto script = LoadScript("yield", c.text);
        script->Start();
        script->Update();
        EXPECT_EQ(script->IsFinished(), c.finished) << c.text;
        EXPECT_FALSE(script->IsKillRequested()) << c.text;
        script->Update();
        // A finished chunk is not resumed, so it stays at one count; a running one reaches its
        // second Count() on the second Update.
        EXPECT_EQ(ScriptTrace::count, c.finished ? 1 : 2) << c.text;
    }
}

TEST_F(LuaScriptTest, FinishedScriptStaysInKernelAndDoesNothing)
{
    auto script = LoadScript("once", "Count()");
    CPTaskManager kernel;
    // A chunk that returns counts as finished, but it stays registered and later passes run none
    // of its code.
    kernel.AddTask(script.get());
    kernel.RunPass();
    kernel.RunPass();
    EXPECT_EQ(ScriptTrace::count, 1);
    EXPECT_TRUE(script->IsFinished());
    EXPECT_TRUE(kernel.IsRunning(script.get()));
}

TEST_F(LuaScriptTest, ErrorsEndTheTaskAtTheNextPass)
{
    const struct {
        const char* what;
        const char* text;
    } cases[] = {
        {"compile error", "Count() while do end"},
        {"runtime error", "Count() Update() local x = nil + 1"},
        {"argument error in a registered function", "Count() Update() NeedString({})"},
        {"number as error message", "Count() Update() error(42)"},
    };
    for (const auto& c : cases) {
        ScriptTrace::Reset();
        auto script = LoadScript("fails", c.text);
        CPTaskManager kernel;
        kernel.AddTask(script.get());
        // Four passes leave room for the start, the failure and the task's removal.
        for (int frame = 0; frame < 4; ++frame)
            kernel.RunPass();
        EXPECT_TRUE(script->IsFinished()) << c.what;
        EXPECT_FALSE(kernel.IsRunning(script.get())) << c.what;
        EXPECT_FALSE(script->IsStarted()) << c.what;
        // The compile error stops before Count() runs, and the others fail after their single
        // Count(), so the count never exceeds one.
        EXPECT_LE(ScriptTrace::count, 1) << c.what;
    }
}

// Every fault that ends a script reaches the log once: the script's name and Lua's own message.
TEST_F(LuaScriptTest, ErrorsAreLoggedWithTheScriptsNameAndLuasMessage)
{
    const struct {
        const char* text;
        const char* message;  // a part of Lua's message
        int updates;
    } cases[] = {
        {"Count() while do end", "Data/Scripts/fails.lua:1: unexpected symbol near 'do'", 1},
        {"Count() Update() local x = nil + 1", "Data/Scripts/fails.lua:1: attempt to perform arithmetic on a nil value", 2},
        {"Count() Update() NeedString({})", "bad argument #1 to 'NeedString'", 2},
        {"error(42)", "42", 1},
        {"error({})", "(error object is not a string)", 1},
    };
    CPLog::Instance().SetEnabled(true);
    for (const auto& c : cases) {
        auto script = LoadScript("fails", c.text);
        script->Start();
        testing::internal::CaptureStderr();
        // Two updates beyond the failing one give a second report the chance to appear.
        for (int update = 0; update < c.updates + 2; ++update)
            script->Update();
        const std::string logged = testing::internal::GetCapturedStderr();
        // rfind from position 0 tests whether the text starts with the header.
        EXPECT_EQ(logged.rfind("\nScript Error!\nscript \"fails\": ", 0), 0u) << c.text << ": " << logged;
        EXPECT_NE(logged.find(c.message), std::string::npos) << c.text << ": " << logged;
        // Searching from index 1 finds the first report, which begins right after the leading
        // newline; it matches the last one only if there is a single report.
        EXPECT_EQ(logged.find("Script Error!", 1), logged.rfind("Script Error!")) << "reported once: " << logged;
        EXPECT_EQ(logged.back(), '\n');
    }
    // A script started again after it ended meets a dead coroutine: that is reported too.
    auto script = LoadScript("again", "Count()");
    script->Start();
    script->Update();
    script->Stop();
    script->Start();
    testing::internal::CaptureStderr();
    script->Update();
    // The first Update ended the chunk, so after Stop and Start the resume meets a dead coroutine,
    // and that is reported like any other fault.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nScript Error!\nscript \"again\": cannot resume dead coroutine\n");
    CPLog::Instance().SetEnabled(false);
}

// With the log off, as the game runs, a script that stops on an error says so on one line of
// stderr: the script, its file and line, and Lua's message.
TEST_F(LuaScriptTest, AnErrorWithTheLogOffIsOneLineNamingTheFileAndTheReason)
{
    ASSERT_FALSE(CPLog::Instance().IsEnabled());
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"Count() while do end", "Dravenmoor: script \"fails\": Data/Scripts/fails.lua:1: unexpected symbol near 'do'\n"},
        {"Count() Update()\nlocal x = nil + 1",
         "Dravenmoor: script \"fails\": Data/Scripts/fails.lua:2: attempt to perform arithmetic on a nil value\n"},
        {"error('two\\nlines')", "Dravenmoor: script \"fails\": Data/Scripts/fails.lua:1: two lines\n"},
    };
    for (const auto& c : cases) {
        auto script = LoadScript("fails", c.text);
        script->Start();
        testing::internal::CaptureStderr();
        for (int update = 0; update < 4; ++update)
            script->Update();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.text;
    }
}

TEST_F(LuaScriptTest, ErrorInRegisteredFunctionUnwindsItsCxxFrame)
{
    auto script = LoadScript("unwind", "NeedString(nil)");
    script->Start();
    script->Update();
    // Raising the Lua error from inside the registered function still ran one destructor of its
    // C++ frame.
    EXPECT_EQ(ScriptTrace::destructorsRun, 1);
    EXPECT_TRUE(script->IsKillRequested());
}

TEST_F(LuaScriptTest, ErrorWithoutTextFinishesButLeavesTaskToItsOwner)
{
    auto script = LoadScript("table_error", "error({})");
    script->Start();
    script->Update();
    EXPECT_TRUE(script->IsFinished());
    // Unlike the argument error above, an error object that is not text finishes the script
    // without asking for it to be killed.
    EXPECT_FALSE(script->IsKillRequested());
}

TEST_F(LuaScriptTest, RestartAfterTheChunkEndedIsAnErrorNotACall)
{
    // The chunk ends in three ways: falling off its end, returning a value, or raising an error.
    for (const char* text : {"Count()", "Count() return Count", "Count() error('x')"}) {
        ScriptTrace::Reset();
        auto script = LoadScript("restart", text);
        script->Start();
        script->Update();
        script->Stop();
        // Start accepts the restart, but the next Update ends it as an error and asks for the kill
        // without running Count() again.
        ASSERT_TRUE(script->Start()) << text;
        EXPECT_FALSE(script->IsKillRequested()) << text;
        script->Update();
        EXPECT_TRUE(script->IsFinished()) << text;
        EXPECT_TRUE(script->IsKillRequested()) << text;
        EXPECT_EQ(ScriptTrace::count, 1) << text;
    }
}

TEST_F(LuaScriptTest, StoppedWhileWaitingGoesOnWhereItYielded)
{
    // Stop while the chunk waits in Update() does not rewind it: after Start it goes on with
    // Record('b').
    auto script = LoadScript("pause", "Record('a') Update() Record('b') Update()");
    script->Start();
    script->Update();
    script->Stop();
    script->Start();
    script->Update();
    EXPECT_EQ(ScriptTrace::records, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(script->IsFinished());
}

TEST_F(LuaScriptTest, StateOffersLibrariesGlobalObjectAndRegisteredFunctions)
{
    // A failed assert would end the chunk, so staying unfinished shows that both checks passed.
    auto script = LoadScript("globals", R"(
        assert(string.format and math.floor and table.insert and io.write and os.time
               and coroutine.create)
        assert(not package, "only the listed libraries are opened")
        Record(globalObject)
        Update()
    )");
    script->Start();
    script->Update();
    EXPECT_FALSE(script->IsFinished());
    // The global named globalObject holds the script's own handle.
    EXPECT_EQ(ScriptTrace::records, std::vector<std::string>{HandleText(script.get())});
}

int ReturnsOne(lua_State* state)
{
    lua_pushnumber(state, 1);
    // Returns one result, the number just pushed.
    return 1;
}
int ReturnsTwo(lua_State* state)
{
    lua_pushnumber(state, 2);
    return 1;
}

TEST_F(LuaScriptTest, LaterTableReplacesEarlierName)
{
    // Each table ends with a null entry. The second table's Which replaces the first's, while
    // First stays as the first table defined it.
    static const SPScriptFunction first[] = {{"Which", ReturnsOne}, {"First", ReturnsOne}, {nullptr, nullptr}};
    static const SPScriptFunction second[] = {{"Which", ReturnsTwo}, {nullptr, nullptr}};
    manager.AddFunctionTable(first);
    manager.AddFunctionTable(second);
    auto script = LoadScript("tables", "Record(Which()) Record(First())");
    script->Start();
    script->Update();
    EXPECT_EQ(ScriptTrace::records, (std::vector<std::string>{"2", "1"}));
}

TEST_F(LuaScriptTest, MissingFileFailsLoad)
{
    CPLuaScript script;
    // A negative result means the load failed; the Start and Update that follow must still not ask
    // for the task to be killed.
    EXPECT_LT(script.Load("absent"), 0);
    script.Start();
    script.Update();
    EXPECT_FALSE(script.IsKillRequested());
}

TEST_F(LuaScriptTest, NameLeadingOutOfScriptsFolderFailsLoad)
{
    // The file exists one folder up, so only the name check can reject the loads below, in both
    // slash styles.
    folder.Write("Data/outside.lua", "Count()");
    CPLuaScript script;
    EXPECT_LT(script.Load("../outside"), 0);
    EXPECT_LT(script.Load("..\\outside"), 0);
}

// Builds a command with the given name and no parameters.
SPScriptCommand Command(const std::string& name) { return SPScriptCommand{name, {}}; }

TEST(ScriptQueueTest, SetNextCommandReadsOldestFirstAndDropsWhatWasRead)
{
    CPLuaScript script;
    EXPECT_FALSE(script.SetNextCommand());
    EXPECT_EQ(script.GetCurrentCommand(), nullptr);

    script.QueueCommand(Command("first"));
    script.QueueCommand(Command("second"));
    ASSERT_TRUE(script.SetNextCommand());
    EXPECT_EQ(script.GetCurrentCommand()->name, "first");
    // The command just read is counted in the queue until the next SetNextCommand drops it.
    EXPECT_EQ(script.GetQueue().size(), 2u) << "the current command stays queued until the next call";
    ASSERT_TRUE(script.SetNextCommand());
    EXPECT_EQ(script.GetCurrentCommand()->name, "second");
    EXPECT_FALSE(script.SetNextCommand());
    EXPECT_EQ(script.GetCurrentCommand(), nullptr);
    EXPECT_TRUE(script.GetQueue().empty());
}

TEST(ScriptQueueTest, CurrentCommandSurvivesManyNewArrivals)
{
    CPLuaScript script;
    script.QueueCommand(SPScriptCommand{"key_action", {"fire", "1"}});
    ASSERT_TRUE(script.SetNextCommand());
    const SPScriptCommand* current = script.GetCurrentCommand();
    // The pointer taken before must stay equal and valid after 5000 additions, so adding to the
    // queue never moves the current command.
    for (int i = 0; i < 5000; ++i)
        script.QueueCommand(Command("mouse_move"));
    EXPECT_EQ(script.GetCurrentCommand(), current);
    EXPECT_EQ(current->name, "key_action");
    EXPECT_EQ(current->params, (std::vector<std::string>{"fire", "1"}));
    ASSERT_TRUE(script.SetNextCommand());
    EXPECT_EQ(script.GetCurrentCommand()->name, "mouse_move");
}

TEST(LuaPanicTest, HandlerLogsTopOfStackWithoutRaising)
{
    const struct {
        void (*push)(lua_State*);
        const char* logged;
    } cases[] = {
        {[](lua_State* s) { lua_pushstring(s, "boom"); }, "\nScript Error!\nboom\n"},
        {[](lua_State* s) { lua_pushnumber(s, 3); }, "\nScript Error!\n3\n"},
        {[](lua_State* s) { lua_newtable(s); }, "\nScript Error!\n(error object is not a string)\n"},
    };
    lua_State* state = luaL_newstate();
    CPLog::Instance().SetEnabled(true);
    for (const auto& c : cases) {
        // A decoy sits under each message, so the handler must log the top of the stack.
        lua_pushstring(state, "not the message");
        c.push(state);
        testing::internal::CaptureStderr();
        EXPECT_EQ(LuaPanicHandler(state), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.logged);
        // Clearing the stack keeps each case's values from reaching the next one.
        lua_settop(state, 0);
    }
    CPLog::Instance().SetEnabled(false);
    lua_close(state);
}

TEST_F(LuaScriptTest, UnprotectedErrorReachesLogAndEndsProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto script = LoadScript("panic", "");
    lua_State* state = script->GetState();
    // The log is switched on inside the child process. A table error outside any protected call
    // goes to the panic path, which must log the report and exit with code 1.
    EXPECT_EXIT(
        {
            CPLog::Instance().SetEnabled(true);
            lua_newtable(state);
            lua_error(state);
        },
        testing::ExitedWithCode(1), "Script Error!");
}

} // namespace
