#pragma once
#include <filesystem>
#include <memory>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Render/PRender.h"

// The renderer on the real device over a copy of the sample data, with the screen settings it
// reads set to the window's size and put back afterwards.
class SampleDataRender {
public:
    SampleDataRender(Platform::WindowHandle window, int width, int height)
        : m_saved{Config::screenWidth, Config::screenHeight, Config::fullScreen}
    {
        std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", m_folder.Path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        Config::screenWidth = width;
        Config::screenHeight = height;
        Config::fullScreen = 0;
        m_render = std::make_unique<CPRender>([this, window]() {
            auto created = Platform::CreateGfxOpenGL(window);
            m_device = created.get();
            return std::unique_ptr<Platform::GfxDevice>(std::move(created));
        });
    }
    ~SampleDataRender()
    {
        m_render->Stop();
        m_render.reset();
        Config::screenWidth = m_saved[0];
        Config::screenHeight = m_saved[1];
        Config::fullScreen = m_saved[2];
    }

    CPRender& Render() { return *m_render; }
    // The device, once Render().Start() has made it.
    Platform::GfxOpenGLDevice* Device() const { return m_device; }

private:
    TempDataFolder m_folder;
    int m_saved[3];
    Platform::GfxOpenGLDevice* m_device = nullptr;
    std::unique_ptr<CPRender> m_render;
};
