/*
 * Drives MainWndProc with hand-built window messages and checks what it does to the task kernel,
 * the global flags and the main message pump. The fixture registers a global timer and a plain
 * task with one kernel. Size and activation messages suspend or resume the timer alone. Close, and
 * an Esc that no menu script takes, request every task's kill and post a Quit. Typed characters
 * become "key" events for interface scripts. After each test the global flags and
 * Config::fullScreen are reset and the pump is drained, so no state or queued quit carries into
 * the next test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "App/MainWindow.h"
#include "Core/FrameGlobals.h"
#include "Core/PConfigManager.h"
#include "Core/PGlobalTimer.h"
#include "Core/PTaskManager.h"
#include "Fixtures/TempDir.h"
#include "Script/PScriptManager.h"

namespace {

using Platform::Activation;
using Platform::MessageKind;
using Platform::SizeKind;
using Platform::WindowMessage;

// Builds a Size message with only its kind and size set.
WindowMessage Size(SizeKind size)
{
    WindowMessage m;
    m.kind = MessageKind::Size;
    m.size = size;
    return m;
}

// minimized marks an activation that arrives while the window is minimised, which the case table
// expects to leave the game suspended.
WindowMessage Activate(Activation activation, bool minimized = false)
{
    WindowMessage m;
    m.kind = MessageKind::Activate;
    m.activation = activation;
    m.minimized = minimized;
    return m;
}

// A do-nothing task, so the tests can check that suspension touches the timer alone while Close
// and Esc reach every task.
class PlainTask : public IPTask {
public:
    void Update() override {}
    int GetType() const override { return 1; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "PlainTask"; }
};

class MainWindowTest : public ::testing::Test {
protected:
    // Every test starts with the game active and open, and both tasks registered with the kernel.
    void SetUp() override
    {
        g_AppActive = 1;
        g_AppClosed = 0;
        timer.SetPriority(10);
        kernel.AddTask(&timer);
        kernel.AddTask(&other);
    }
    void TearDown() override
    {
        g_AppActive = 1;
        g_AppClosed = 0;
        Config::fullScreen = 0;
        // Drains whatever Close or Esc posted, so a pending Quit cannot be read by a later test.
        while (GetMainPump().PumpOne() != Platform::IMessagePump::Result::None) {
        }
    }

    // Tasks outlive the kernel, whose lists point at them.
    CPGlobalTimer timer;
    PlainTask other;
    CPTaskManager kernel;
};

} // namespace

TEST_F(MainWindowTest, MinimiseAndActivationSuspendOrResumeTheGame)
{
    struct Case {
        const char* name;
        int fullScreen;
        bool suspendedBefore;
        WindowMessage message;
        bool closed;
        bool suspendedAfter;
    };
    // Each row sets full screen, the timer's state and the closed flag, sends one message, then
    // expects the timer's state and g_AppActive to agree. In a window only size changes count. In
    // full screen, losing focus suspends, and a click activation or an activation while minimised
    // keeps the game suspended. Once the application has closed, focus loss leaves the timer
    // running.
    const Case cases[] = {
        {"minimise in a window", 0, false, Size(SizeKind::Minimized), false, true},
        {"restore in a window", 0, true, Size(SizeKind::Restored), false, false},
        {"maximise in a window", 0, true, Size(SizeKind::Maximized), false, false},
        {"minimise in full screen", 1, false, Size(SizeKind::Minimized), false, true},
        {"restore in full screen", 1, true, Size(SizeKind::Restored), false, false},
        {"focus lost in a window changes nothing", 0, false, Activate(Activation::Inactive), false, false},
        {"focus gained in a window changes nothing", 0, true, Activate(Activation::Active), false, true},
        {"focus lost in full screen", 1, false, Activate(Activation::Inactive), false, true},
        {"activation in full screen", 1, true, Activate(Activation::Active), false, false},
        {"click activation in full screen stays inactive", 1, true, Activate(Activation::ClickActive), false, true},
        {"activation while minimised stays inactive", 1, true, Activate(Activation::Active, true), false, true},
        {"activation after the application closed", 1, false, Activate(Activation::Inactive), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config::fullScreen = c.fullScreen;
        g_AppClosed = c.closed ? 1 : 0;
        // g_AppActive is set alongside the kernel so the two start in agreement, since each row
        // checks both.
        if (c.suspendedBefore) {
            kernel.SuspendTask(&timer);
            g_AppActive = 0;
        } else {
            kernel.ResumeTask(&timer);
            g_AppActive = 1;
        }
        MainWndProc(c.message);
        EXPECT_EQ(kernel.IsSuspended(&timer), c.suspendedAfter);
        EXPECT_EQ(kernel.IsRunning(&timer), !c.suspendedAfter);
        EXPECT_EQ(g_AppActive, c.suspendedAfter ? 0 : 1);
        EXPECT_TRUE(kernel.IsRunning(&other)) << "only the timer is suspended";
    }
}

TEST_F(MainWindowTest, CloseKillsEveryRunningTaskBeforeTheQuitIsRead)
{
    WindowMessage close;
    close.kind = MessageKind::Close;
    MainWndProc(close);
    EXPECT_TRUE(timer.IsKillRequested());
    EXPECT_TRUE(other.IsKillRequested());
    // The Quit is already queued when MainWndProc returns, so the first pump after the kill
    // requests reads it.
    EXPECT_EQ(GetMainPump().PumpOne(), Platform::IMessagePump::Result::Quit);
}

TEST_F(MainWindowTest, TypedCharactersReachInterfaceScriptsAsKey)
{
    TempDataFolder folder;
    // Each list line names a script, a type and a category; hud is the one in the interface
    // category.
    folder.Write("Data/Scripts/list.dat", "hud t_interface interface\nmain t_system main\n");
    folder.Write("Data/Scripts/hud.lua", "while true do Update() end\n");
    folder.Write("Data/Scripts/main.lua", "while true do Update() end\n");
    // Scripts are never deleted by the game; the test deletes them after their manager.
    std::vector<std::unique_ptr<CPLuaScript>> owned;
    CPScriptManager scripts;
    ASSERT_TRUE(scripts.LoadScriptList());
    for (const auto& script : scripts.GetScripts())
        owned.emplace_back(script.Get());
    CPSmartPointer<CPLuaScript> hud;
    CPSmartPointer<CPLuaScript> main;
    scripts.GetScript("hud", hud);
    scripts.GetScript("main", main);
    ASSERT_TRUE(hud.IsValid() && main.IsValid());
    ASSERT_TRUE(hud->Start());
    ASSERT_TRUE(main->Start());

    // Capital A, Backspace, Enter, Esc, Ctrl+C and e acute (one byte of the code page).
    for (uint8_t code : {65, 8, 13, 27, 3, 0xE9}) {
        WindowMessage typed;
        typed.kind = MessageKind::Char;
        // 0xE9 goes in as an unsigned byte, so it arrives as "233" rather than a negative number.
        typed.character = code;
        MainWndProc(typed);
    }
    std::vector<std::string> received;
    // The queue holds the newest event at its front, so walking it backwards gives the typing
    // order.
    for (auto it = hud->GetQueue().rbegin(); it != hud->GetQueue().rend(); ++it) {
        EXPECT_EQ(it->name, "key");
        ASSERT_EQ(it->params.size(), 1u);
        received.push_back(it->params[0]);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"65", "8", "13", "27", "3", "233"}));
    EXPECT_TRUE(main->GetQueue().empty()) << "only the interface category hears typing";
}

// With no menu script to take it (none at all, or one that stopped), Esc ends the game as closing
// the window does: nothing else would, and the window would stay with no way out. While the menu
// script runs, Esc is a key for the scripts like any other.
TEST_F(MainWindowTest, EscEndsTheGameOnlyWhileNoMenuScriptRuns)
{
    struct Case {
        const char* name;
        const char* list;  // none: no script manager
        const char* main;
        bool ends;
    };
    // Only the last row leaves a menu script still running after its one Update, so only that row
    // keeps the game going when Esc arrives.
    const Case cases[] = {
        {"no script manager", nullptr, "", true},
        {"no menu script listed", "hud t_interface interface\n", "", true},
        {"a menu script that does not compile", "main t_system main interface\n", "while true do Update( end\n", true},
        {"a menu script that stopped on an error", "main t_system main interface\n", "error('boom')\n", true},
        {"a menu script that runs", "main t_system main interface\n", "while true do Update() end\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataFolder folder;
        // The scripts go after their manager, whose end still runs them once.
        std::vector<std::unique_ptr<CPLuaScript>> owned;
        std::unique_ptr<CPScriptManager> scripts;
        if (c.list) {
            folder.Write("Data/Scripts/list.dat", c.list);
            folder.Write("Data/Scripts/hud.lua", "while true do Update() end\n");
            folder.Write("Data/Scripts/main.lua", c.main);
            scripts = std::make_unique<CPScriptManager>();
            ASSERT_TRUE(scripts->LoadScriptList());
            for (const auto& script : scripts->GetScripts()) {
                owned.emplace_back(script.Get());
                // Each script is started and updated once so that a script with an error has
                // stopped before Esc arrives; its error text is captured only to keep it out of
                // the test output.
                ASSERT_TRUE(script->Start());
                testing::internal::CaptureStderr();
                script->Update();
                testing::internal::GetCapturedStderr();
            }
        }
        WindowMessage esc;
        esc.kind = MessageKind::Char;
        esc.character = 27;
        MainWndProc(esc);
        // The menu state is checked directly, so a row fails on that state itself and not only on
        // its effects.
        EXPECT_EQ(IsMenuScriptRunning(), !c.ends);
        EXPECT_EQ(timer.IsKillRequested(), c.ends);
        EXPECT_EQ(other.IsKillRequested(), c.ends);
        EXPECT_EQ(GetMainPump().PumpOne() == Platform::IMessagePump::Result::Quit, c.ends);
        // Kill requests are cleared because the two tasks are shared by every row.
        timer.SetKill(false);
        other.SetKill(false);
    }
}
