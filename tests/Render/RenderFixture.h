#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxRecorder.h"
#include "Render/PRender.h"

// A renderer on the recording device in a temporary data folder, with the configuration
// values it reads put back afterwards.
class RenderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = {screenWidth, screenHeight, screenBPP, fullScreen, staticScene, bloom, blur, texlod};
        m_savedAniso = aniso;
        screenWidth = 1024;
        screenHeight = 768;
        screenBPP = 32;
        fullScreen = 0;
        staticScene = 0;
        texlod = -1;
        aniso = 0.0f;
    }
    void TearDown() override
    {
        render.reset();
        screenWidth = m_saved[0];
        screenHeight = m_saved[1];
        screenBPP = m_saved[2];
        fullScreen = m_saved[3];
        staticScene = m_saved[4];
        bloom = m_saved[5];
        blur = m_saved[6];
        texlod = m_saved[7];
        aniso = m_savedAniso;
    }
    // Makes the renderer; prepare is called on the recorder before Start.
    template <class F>
    bool StartRender(F prepare)
    {
        auto device = std::make_unique<Platform::GfxRecorder>();
        recorder = device.get();
        prepare(*recorder);
        auto* handOver = device.release();
        render = std::make_unique<CPRender>(
            [handOver]() { return std::unique_ptr<Platform::GfxDevice>(handOver); });
        return render->Start();
    }
    bool StartRender()
    {
        return StartRender([](Platform::GfxRecorder&) {});
    }

    TempDataFolder folder;
    Platform::GfxRecorder* recorder = nullptr;
    std::unique_ptr<CPRender> render;

private:
    std::array<int32_t, 8> m_saved{};
    float m_savedAniso = 0.0f;
};
