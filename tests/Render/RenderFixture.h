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
        m_saved = {Config::screenWidth, Config::screenHeight, Config::screenBPP, Config::fullScreen, Config::staticScene, Config::bloom, Config::blur, Config::texlod};
        m_savedAniso = Config::aniso;
        Config::screenWidth = 1024;
        Config::screenHeight = 768;
        Config::screenBPP = 32;
        Config::fullScreen = 0;
        Config::staticScene = 0;
        Config::texlod = -1;
        Config::aniso = 0.0f;
    }
    void TearDown() override
    {
        render.reset();
        Config::screenWidth = m_saved[0];
        Config::screenHeight = m_saved[1];
        Config::screenBPP = m_saved[2];
        Config::fullScreen = m_saved[3];
        Config::staticScene = m_saved[4];
        Config::bloom = m_saved[5];
        Config::blur = m_saved[6];
        Config::texlod = m_saved[7];
        Config::aniso = m_savedAniso;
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
    // The last value the recorded calls before the draw gave the render state (~0 when none did).
    uint32_t StateAt(const Platform::GfxRecord* draw, Platform::GfxRenderState state) const
    {
        uint32_t value = ~0u;
        for (const Platform::GfxRecord& r : recorder->Records()) {
            if (&r == draw)
                break;
            if (r.call == Platform::GfxCall::SetRenderState && r.args[0] == static_cast<uint32_t>(state))
                value = r.args[1];
        }
        return value;
    }

    TempDataFolder folder;
    Platform::GfxRecorder* recorder = nullptr;
    std::unique_ptr<CPRender> render;

private:
    std::array<int32_t, 8> m_saved{};
    float m_savedAniso = 0.0f;
};
