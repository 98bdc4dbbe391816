#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Results.h"
#include "Fixtures/GlScreen.h"
#include "Platform/Window.h"
#include "Render/Bloom.h"
#include "RenderFixture.h"

using namespace Platform;

namespace {

constexpr int kSize = 64;

std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BloomGl : public RenderFixture {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        s_window = OpenOffscreenWindow("bloom test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
    }
    static inline WindowHandle s_window = nullptr;
};

// The sample effects on the real device: a mid grey frame keeps its grey and gains the glow of
// its squared, dimmed copy (128 + 128 * 128 / 255 * 0x60 / 255, about 152).
TEST_F(BloomGl, SampleEffectsBrightenTheFrameByTheGlow)
{
    ASSERT_NE(s_window, nullptr);
    Config::screenWidth = kSize;
    Config::screenHeight = kSize;
    Config::blur = 0;
    for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/bloom.fx", "Data/Effects/bloom2.fx"})
        folder.Write(f, SampleFile(f));
    GfxOpenGLDevice* gl = nullptr;
    render = std::make_unique<CPRender>([&gl]() {
        auto device = CreateGfxOpenGL(s_window);
        gl = device.get();
        return std::unique_ptr<GfxDevice>(std::move(device));
    });
    ASSERT_TRUE(render->Start());
    // A texture stands in for the back buffer so the read-back does not depend on a swap.
    std::unique_ptr<GfxTexture> frame;
    ASSERT_EQ(gl->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &frame), kResultOk);
    GfxSurface* back = gl->GetRenderTarget();
    ASSERT_EQ(gl->SetRenderTarget(frame->GetSurface(0)), kResultOk);
    gl->Clear(kClearTarget | kClearDepth, GfxArgb(255, 128, 128, 128), 1.0f, 0);
    {
        CPBloom post;
        ASSERT_EQ(post.Init(gl), kResultOk);
        gl->BeginScene();
        post.RenderSpeedBlur();
        post.Render();
        gl->EndScene();

        std::vector<uint32_t> pixels;
        ASSERT_EQ(gl->ReadPixels(0, 0, kSize, kSize, &pixels), kResultOk);
        for (int at : {0, kSize * kSize / 2 + kSize / 2, kSize * kSize - 1}) {
            const uint32_t p = pixels[static_cast<size_t>(at)];
            EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 152, 4) << at;
            EXPECT_NEAR(static_cast<int>(p & 0xFF), 152, 4) << at;
        }
    }
    gl->SetRenderTarget(back);
    frame.reset();
}

} // namespace
