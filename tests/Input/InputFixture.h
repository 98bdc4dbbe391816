/*
 * Shared setup for input tests. Before the input task starts, it writes a script list, a looping
 * main script and Actions.cfg into a temporary folder, then loads and starts that script. The
 * input task runs on a fake device whose pointer the test keeps. A recording interface stands in
 * for the UI and notes each call as a string. Step runs one update of the input task and drains
 * the script's command queue into "name:params" strings.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Input/NInput.h"
#include "Script/PScriptManager.h"

// Writes down every call the input task makes into the interface.
class RecordingInterface : public IPInterfaceInput {
public:
    // Point truncates the coordinates to whole numbers, so a move to 12.7,3.2 is noted as "move
    // 12,3".
    void OnMouseMove(float x, float y) override { Add("move " + Point(x, y)); }
    void OnMouseDown(int button, float x, float y) override { Add("down " + std::to_string(button) + " " + Point(x, y)); }
    void OnMouseUp(int button, float x, float y) override { Add("up " + std::to_string(button) + " " + Point(x, y)); }
    void OnEnterDown() override { Add("enter down"); }
    void OnEnterUp() override { Add("enter up"); }
    void OnArrowUp() override { Add("arrow up"); }
    void OnArrowDown() override { Add("arrow down"); }
    void OnArrowLeft() override { Add("arrow left"); }
    void OnArrowRight() override { Add("arrow right"); }

    std::vector<std::string> calls;

private:
    static std::string Point(float x, float y)
    {
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
    void Add(const std::string& call) { calls.push_back(call); }
};

// One started script "main", listed under both categories the input task speaks to, so its queue
// shows every command in the order sent; an input task on a fake device reading Actions.cfg.
class InputFixture : public ::testing::Test {
protected:
    // By default, jump is bound to LCtrl and fire to Esc.
    void SetUp() override { SetUpWith("jump;Jump;LCtrl;false\r\nfire;Fire;Esc;false\r\n"); }

    void SetUpWith(const std::string& actions)
    {
        folder.Write("Data/Scripts/list.dat", "main t_system action_listener interface\r\n");
        folder.Write("Data/Scripts/main.lua", "while true do Update() end");
        folder.Write("Actions.cfg", actions);
        // Builds a new script manager on each setup, after the files it reads are written.
        m_manager.emplace();
        ASSERT_TRUE(m_manager->LoadScriptList());
        m_manager->GetScript("main", script);
        ASSERT_TRUE(script.IsValid());
        ASSERT_TRUE(script->Start());
        // The raw device pointer is taken before ownership moves into the input task. It stays
        // valid only while input lives.
        auto fake = std::make_unique<Platform::FakeInputDevice>();
        device = fake.get();
        input = std::make_unique<CNInput>(std::move(fake));
        ASSERT_TRUE(input->Start());
        CNInput::SetInterface(&ui);
        // These are globals shared across tests, which is why TearDown puts the mouse value back.
        Config::screenWidth = 640;
        Config::screenHeight = 480;
        Config::mouse = 0.0f;
    }

    void TearDown() override
    {
        // Unhooks the interface before ui goes away. The script's raw pointer is taken before the
        // smart pointer is cleared and the manager reset, and the object is deleted last.
        CNInput::SetInterface(nullptr);
        input.reset();
        CPLuaScript* made = script.Get();
        script = nullptr;
        m_manager.reset();
        delete made;
        Config::mouse = 0.0f;
    }

    // One update; the commands it sent as "command:parameters", oldest first.
    std::vector<std::string> Step()
    {
        input->Update();
        std::vector<std::string> commands;
        // Drains every queued command, oldest first, joining its parameters with commas. A command
        // with no parameters comes out as its name followed by a bare colon.
        while (script->SetNextCommand()) {
            const SPScriptCommand* command = script->GetCurrentCommand();
            std::string params;
            for (size_t i = 0; i < command->params.size(); ++i)
                params += (i ? "," : "") + command->params[i];
            commands.push_back(command->name + ":" + params);
        }
        return commands;
    }

    TempDataFolder folder;
    CPSmartPointer<CPLuaScript> script;
    Platform::FakeInputDevice* device = nullptr;
    std::unique_ptr<CNInput> input;
    RecordingInterface ui;

private:
    // Kept in an optional so SetUpWith can build it in place and TearDown can destroy it before
    // the script object is deleted.
    std::optional<CPScriptManager> m_manager;
};

using Commands = std::vector<std::string>;
