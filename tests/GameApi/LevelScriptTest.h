#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixtures/GameWorld.h"
#include "GameApiFixture.h"
#include "GameApi/GameFunctions.h"

// The real engine's game world with one probe script holding the engine table and both game
// tables; Eval runs Lua in it and fails the test on a Lua error.
class LevelScriptTest : public ::testing::Test {
protected:
    using Results = std::vector<std::string>;

    explicit LevelScriptTest(const std::string& extraWeapons = "") : world(extraWeapons)
    {
        world.folder.Write("Data/Scripts/probe.lua", "while true do Update() end");
        script = std::make_unique<CPLuaScript>();
        EXPECT_GE(script->Load("probe"), 0);
    }
    ~LevelScriptTest() override
    {
        world.gameServices->DeleteLevel();
        script.reset();
        GameApi::FreeScreens();
    }

    Results Eval(const std::string& code)
    {
        std::string error;
        Results out = EvalLua(script->GetState(), code, error);
        if (out == Results{"error"})
            ADD_FAILURE() << code << ": " << error;
        return out;
    }

    GameWorld world;
    std::unique_ptr<CPLuaScript> script;
};
