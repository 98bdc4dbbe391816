// The dynamic sky: a skyscape, its weather table, a cloud layer and a cloud (the input's four
// parts), loaded on the recording device and run for a few frames.
#include <memory>

#include "Core/PConfigManager.h"
#include "DynamicSky/PDynamicSky.h"
#include "FuzzTarget.h"
#include "Platform/GfxRecorder.h"
#include "Render/PRender.h"

const FuzzLimits kFuzzLimits{};

namespace {
Platform::GfxRecorder* g_recorder = nullptr;
}

void FuzzSetUp()
{
    Config::screenWidth = 1024;
    Config::screenHeight = 768;
    Config::screenBPP = 32;
    Config::fullScreen = 0;
    Fuzz::CopySample("Data/Effects");
    Fuzz::CopySample("Data/Textures/particle.tga");
    auto* device = new Platform::GfxRecorder();
    g_recorder = device;
    auto* render = new CPRender([device]() { return std::unique_ptr<Platform::GfxDevice>(device); });
    if (!render->Start())
        Fuzz::Fail("the renderer did not start on the recording device");
    render->GetDevice()->BeginScene();
}

void FuzzOne(const uint8_t* data, size_t size)
{
    const std::vector<std::string> parts = Fuzz::Parts(data, size, 4);
    Fuzz::WriteFile("Data/Clouds/sky.txt", parts[0]);
    Fuzz::WriteFile("Data/Clouds/weather.txt", parts[1]);
    Fuzz::WriteFile("Data/Clouds/layer.txt", parts[2]);
    Fuzz::WriteFile("Data/Clouds/cloud.txt", parts[3]);
    {
        CPDynamicSky sky;
        sky.Load("sky.txt");
        for (float seconds : {0.016f, 0.5f, 100.0f, 0.016f})
            sky.Update(seconds);
    }
    g_recorder->ClearRecords();
}
