/*
 * Base fixture for the interface tests, built on ScriptFixture's data folder and script manager.
 * SetUp overrides the screen size after saving it, writes and loads the script list, and starts
 * both scripts; TearDown puts the size back. The helpers write layouts, load screens, find
 * elements by name and drain a script's command queue, so each check sees only what one step
 * queued.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Interface/PFontManager.h"
#include "Input/NInput.h"
#include "Interface/PInterface.h"
#include "Script/ScriptFixture.h"

// A data folder with two running scripts: "menu" (a screen's own script) and "hud" (category
// "interface"), a font manager, and the screen size set to 1024 by 768 for the test.
class InterfaceFixture : public ::testing::Test, public ScriptFixture {
protected:
    void SetUp() override
    {
        // The old size is kept first so TearDown can restore it for later tests.
        m_savedWidth = Config::screenWidth;
        m_savedHeight = Config::screenHeight;
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        WriteList("menu t_system\nhud t_system interface\n");
        WriteScript("menu", "while true do Update() end");
        WriteScript("hud", "while true do Update() end");
        ASSERT_TRUE(manager.LoadScriptList());
        menu = Script("menu");
        hud = Script("hud");
        menu->Start();
        hud->Start();
    }
    void TearDown() override
    {
        Config::screenWidth = m_savedWidth;
        Config::screenHeight = m_savedHeight;
    }

    CPSmartPointer<CPLuaScript> Script(const std::string& name) const
    {
        CPSmartPointer<CPLuaScript> script;
        manager.GetScript(name, script);
        return script;
    }
    // The commands queued since the last call, oldest first, as "name:params".
    static std::vector<std::string> Take(const CPSmartPointer<CPLuaScript>& script)
    {
        // The queue is read from its back to list the oldest first, then emptied by stepping
        // SetNextCommand until it returns false; parameters are joined with commas.
        std::vector<std::string> out;
        for (auto it = script->GetQueue().rbegin(); it != script->GetQueue().rend(); ++it) {
            std::string text = it->name + ":";
            for (size_t i = 0; i < it->params.size(); ++i)
                text += (i ? "," : "") + it->params[i];
            out.push_back(text);
        }
        while (script->SetNextCommand()) {
        }
        return out;
    }
    void WriteLayout(const std::string& name, const std::string& text) const
    {
        // Callers add the screen-width suffix themselves, as in "menu1024".
        folder.Write("Data/Interface/" + name + ".int", text);
    }
    std::unique_ptr<CPInterface> LoadScreen(const std::string& name, int layer = 0) const
    {
        // Load's result is not checked, so a missing layout still yields a screen.
        auto screen = std::make_unique<CPInterface>();
        screen->Load(name, layer);
        return screen;
    }
    static CPWindow* Element(const CPInterface& screen, const std::string& name)
    {
        // nullptr when no element has that exact name.
        auto found = screen.m_elements.find(name);
        return found == screen.m_elements.end() ? nullptr : found->second.Get();
    }

    // Made for each test but never loaded here.
    CPFontManager fonts;
    CPSmartPointer<CPLuaScript> menu;
    CPSmartPointer<CPLuaScript> hud;

private:
    int32_t m_savedWidth = 0;
    int32_t m_savedHeight = 0;
};
