/*
 * Drives the program's input end to end on a live X display. The test writes a main Lua script
 * that records every queued command through Record, opens a real window, and lets a shell run
 * xdotool against it while the loop pumps SDL events into CNInput and runs the script each frame.
 * Play works on its own thread, so events keep flowing while it acts; once it exits a few more
 * frames pass before the recorded commands are compared.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Input/NInput.h"
#include "Platform/EventPump.h"
#include "Platform/Window.h"
#include "Script/EngineFunctions.h"
#include "Script/PScriptManager.h"

namespace {

// Global because Record is a bare Lua C function with nowhere else to put what it receives;
// cleared at the start of the test.
std::vector<std::string> g_received;

// luaL_checkstring raises a Lua error unless argument 1 is a string or number; returning 0 pushes
// no results.
int Record(lua_State* state)
{
    g_received.push_back(luaL_checkstring(state, 1));
    return 0;
}

// The null pair ends the table.
const SPScriptFunction kRecord[] = {{"Record", Record}, {nullptr, nullptr}};

// The script drains its queue each frame through the engine functions, as game scripts do.
const char* const kMainScript = R"(
while true do
    while SetNextCommand(globalObject) do
        Record(GetCurrentCommand(globalObject) .. ":" .. table.concat({GetCurrentParams(globalObject)}, ","))
    end
    Update()
end
)";

// Acts as the player from outside the program: finds the window by its title, focuses it and
// runs the xdotool actions through the X server.
std::future<int> Play(const std::string& title, const std::string& actions)
{
    // Polls up to 100 times, 0.1 s apart, for a window whose name matches the title exactly, and
    // exits with 1 if none appears; the title sits inside single quotes and an anchored pattern,
    // so it must hold no quote or pattern characters.
    const std::string script = "for i in $(seq 100); do id=$(xdotool search --name '^" + title +
                               "$' | head -n1); [ -n \"$id\" ] && break; sleep 0.1; done; "
                               "[ -n \"$id\" ] || exit 1; xdotool windowfocus --sync $id; sleep 0.3; " +
                               actions;
    // std::launch::async runs the shell on another thread; the future yields its exit status.
    return std::async(std::launch::async, [script] {
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
            return -1;
        int status = 0;
        waitpid(pid, &status, 0);
        // -1 covers both a failed spawn and a shell that did not exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    });
}

} // namespace

TEST(InputX11, KeysMotionAndClicksReachTheScripts)
{
    TempDataFolder folder;
    folder.Write("Data/Scripts/list.dat", "main t_system action_listener interface\r\n");
    folder.Write("Data/Scripts/main.lua", kMainScript);
    // Binds Space to jump, the action the keydown and keyup should produce.
    folder.Write("Actions.cfg", "jump;Jump;Space;false\r\n");
    Config::screenWidth = 640;
    Config::screenHeight = 480;
    Config::mouse = 0.0f;
    g_received.clear();

    // Held in an optional so the manager can be destroyed at a chosen point at the end.
    std::optional<CPScriptManager> manager(std::in_place);
    manager->AddFunctionTable(g_EngineFunctions);
    manager->AddFunctionTable(kRecord);
    ASSERT_TRUE(manager->LoadScriptList());
    CPSmartPointer<CPLuaScript> main;
    manager->GetScript("main", main);
    ASSERT_TRUE(main.IsValid());
    ASSERT_TRUE(main->Start());

    std::string error;
    // The title must match the one Play searches for.
    ASSERT_NE(Platform::CreateMainWindow("Input probe", 640, 480, true, &error), nullptr) << error;
    auto input = std::make_unique<CNInput>();
    ASSERT_TRUE(input->Start());
    Platform::EventPump pump;
    pump.SetInputHandler([&](const SDL_Event& event) { input->HandleEvent(event); });

    std::future<int> player = Play("Input probe", "xdotool mousemove --window $id 100 100; sleep 0.3; "
                                                  "xdotool keydown space; sleep 0.4; xdotool keyup space; "
                                                  "sleep 0.3; xdotool mousemove_relative -- 40 30; sleep 0.3; "
                                                  "xdotool mousedown 3; sleep 0.4; xdotool mouseup 3; sleep 0.5");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Counts the frames left after the player finishes, so late events still reach the script; the
    // 30 s deadline bounds the run if it hangs.
    int lastFrames = 20;
    while (std::chrono::steady_clock::now() < deadline && lastFrames > 0) {
        // Every pending event is drained before the input update reads the state.
        while (pump.PumpOne() == Platform::IMessagePump::Result::Dispatched) {
        }
        input->Update();
        // Input queues commands first, then the script runs and records them in the same frame.
        main->Update();
        if (player.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready)
            --lastFrames;
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    ASSERT_EQ(player.get(), 0);

    // Pointer motion adds no command; X button 3 arrives as mouse1, pressed as 0 and released as
    // 1.
    const std::vector<std::string> expected = {"key_action:jump,1", "key_action:jump,0", "any_key:",
                                               "key_action:mouse1,0", "key_action:mouse1,1"};
    EXPECT_EQ(g_received, expected);
    int x = 0, y = 0;
    input->GetMousePosition(x, y);
    // A positive position shows that the motion reached the cursor.
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);

    input.reset();
    CPLuaScript* made = main.Get();
    main = nullptr;
    manager.reset();
    delete made;
    Platform::QuitVideo();
}
