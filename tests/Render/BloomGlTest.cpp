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

// The sample effects on the real device, the whole post-process as the frame runs it: a mid grey
// frame with a white square. The grey is below the bright pass's threshold and stays; the square
// glows into the grey around it; standing still, the speed blur leaves the frame alone.
TEST_F(BloomGl, SampleEffectsMakeBrightPartsGlow)
{
    ASSERT_NE(s_window, nullptr);
    constexpr int kWidth = 256, kHeight = 192;
    Config::screenWidth = kSize;
    Config::screenHeight = kSize;
    Config::blur = 1;
    for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/bloom.fx", "Data/Effects/bloom2.fx",
                          "Data/Effects/bloomblur.fx"})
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
    ASSERT_EQ(gl->CreateTexture(kWidth, kHeight, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &frame), kResultOk);
    GfxSurface* back = gl->GetRenderTarget();
    ASSERT_EQ(gl->SetRenderTarget(frame->GetSurface(0)), kResultOk);
    gl->Clear(kClearTarget | kClearDepth, GfxArgb(255, 128, 128, 128), 1.0f, 0);
    gl->SetVertexLayout(GfxVertexLayout::Screen);
    gl->SetRenderState(GfxRenderState::Lighting, 0);
    gl->SetRenderState(GfxRenderState::DepthEnable, 0);
    gl->SetRenderState(GfxRenderState::CullMode, kCullNone);
    gl->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    gl->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
    const uint32_t white = 0xFFFFFFFF;
    // Pixels 112 to 143 across, 80 to 111 down.
    const GfxScreenVertex square[4] = {{111.5f, 79.5f, 0.5f, 1, white, 0, 0}, {143.5f, 79.5f, 0.5f, 1, white, 0, 0},
                                       {111.5f, 111.5f, 0.5f, 1, white, 0, 0}, {143.5f, 111.5f, 0.5f, 1, white, 0, 0}};
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, square), kResultOk);
    render->SetDefaultStates();
    {
        CPBloom post;
        ASSERT_EQ(post.Init(gl), kResultOk);
        ASSERT_NE(post.GetSpeedBlurEffect(), nullptr);
        gl->BeginScene();
        post.RenderSpeedBlur();
        post.Render();
        gl->EndScene();

        std::vector<uint32_t> pixels;
        ASSERT_EQ(gl->ReadPixels(0, 0, kWidth, kHeight, &pixels), kResultOk);
        auto red = [&](int x, int y) { return static_cast<int>((pixels[static_cast<size_t>(y * kWidth + x)] >> 16) & 0xFF); };
        EXPECT_EQ(red(128, 96), 255);       // the square
        EXPECT_GT(red(110, 96), 128 + 20);  // just left of it, glowing
        EXPECT_GT(red(128, 113), 128 + 20); // just below
        EXPECT_GT(red(110, 96), red(108, 96));
        EXPECT_GT(red(108, 96), 128);
        for (auto [x, y] : {std::pair{10, 10}, {90, 96}, {200, 150}, {128, 140}})
            EXPECT_NEAR(red(x, y), 128, 2) << x << ", " << y;
        SaveScreenshot("bloom", kWidth, kHeight, pixels);
    }
    gl->SetRenderTarget(back);
    frame.reset();
}

} // namespace
