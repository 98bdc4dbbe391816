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
    static constexpr int kWidth = 256, kHeight = 192;

    static void SetUpTestSuite()
    {
        std::string error;
        s_window = OpenOffscreenWindow("bloom test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
    }

    void SetUp() override
    {
        RenderFixture::SetUp();
        ASSERT_NE(s_window, nullptr);
        Config::screenWidth = kSize;
        Config::screenHeight = kSize;
        Config::blur = 1;
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/bloom.fx", "Data/Effects/bloom2.fx",
                              "Data/Effects/bloomblur.fx"})
            folder.Write(f, SampleFile(f));
        render = std::make_unique<CPRender>([this]() {
            auto device = CreateGfxOpenGL(s_window);
            gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        });
        ASSERT_TRUE(render->Start());
        // A texture stands in for the back buffer so the read-back does not depend on a swap.
        ASSERT_EQ(gl->CreateTexture(kWidth, kHeight, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &frame), kResultOk);
        back = gl->GetRenderTarget();
        ASSERT_EQ(gl->SetRenderTarget(frame->GetSurface(0)), kResultOk);
    }
    void TearDown() override
    {
        if (gl)
            gl->SetRenderTarget(back);
        frame.reset();
        RenderFixture::TearDown();
    }

    // A square of the colour on the frame over pixels left to right - 1 across and top to
    // bottom - 1 down.
    void Square(uint32_t colour, float left, float top, float right, float bottom)
    {
        UseVertexColourOnScreen(*gl);
        const GfxScreenVertex square[4] = {{left - 0.5f, top - 0.5f, 0.5f, 1, colour, 0, 0},
                                           {right - 0.5f, top - 0.5f, 0.5f, 1, colour, 0, 0},
                                           {left - 0.5f, bottom - 0.5f, 0.5f, 1, colour, 0, 0},
                                           {right - 0.5f, bottom - 0.5f, 0.5f, 1, colour, 0, 0}};
        ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, square), kResultOk);
        render->SetDefaultStates();
    }
    // The post-process of one frame, as the renderer runs it; the frame read back.
    std::vector<uint32_t> Post(CPBloom& post)
    {
        gl->BeginScene();
        post.RenderSpeedBlur();
        post.Render();
        gl->EndScene();
        std::vector<uint32_t> pixels;
        EXPECT_EQ(gl->ReadPixels(0, 0, kWidth, kHeight, &pixels), kResultOk);
        return pixels;
    }
    static int Red(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return static_cast<int>((pixels[static_cast<size_t>(y * kWidth + x)] >> 16) & 0xFF);
    }

    static inline WindowHandle s_window = nullptr;
    GfxOpenGLDevice* gl = nullptr;
    std::unique_ptr<GfxTexture> frame;
    GfxSurface* back = nullptr;
};

// The sample effects on the real device, the whole post-process as the frame runs it: a mid grey
// frame with a white square. The grey is below the bright pass's threshold and stays; the square
// glows into the grey around it; standing still, the speed blur leaves the frame alone.
TEST_F(BloomGl, SampleEffectsMakeBrightPartsGlow)
{
    gl->Clear(kClearTarget | kClearDepth, GfxArgb(255, 128, 128, 128), 1.0f, 0);
    Square(0xFFFFFFFFu, 112, 80, 144, 112);
    CPBloom post;
    ASSERT_EQ(post.Init(gl), kResultOk);
    ASSERT_NE(post.GetSpeedBlurEffect(), nullptr);
    const std::vector<uint32_t> pixels = Post(post);
    auto red = [&](int x, int y) { return Red(pixels, x, y); };
    EXPECT_EQ(red(128, 96), 255);       // the square
    EXPECT_GT(red(110, 96), 128 + 20);  // just left of it, glowing
    EXPECT_GT(red(128, 113), 128 + 20); // just below
    EXPECT_GT(red(110, 96), red(108, 96));
    EXPECT_GT(red(108, 96), 128);
    for (auto [x, y] : {std::pair{10, 10}, {90, 96}, {200, 150}, {128, 140}})
        EXPECT_NEAR(red(x, y), 128, 2) << x << ", " << y;
    SaveScreenshot("bloom", kWidth, kHeight, pixels);
}

// At speed the smear goes over the frame from the edges in, through the tiles the composite
// reads back: a grey bar (too dark to glow) near the right edge is drawn out away from the
// centre, the middle of the frame stays as it is, and below the starting speed nothing moves.
TEST_F(BloomGl, SpeedBlurSmearsTheEdgesAndLeavesTheMiddle)
{
    CPBloom post;
    ASSERT_EQ(post.Init(gl), kResultOk);
    Vec3 velocity(25.0f, 0.0f, 0.0f);
    post.SetVelocitySource([&](Vec3* v) { *v = velocity; return true; });
    const uint32_t grey = GfxArgb(255, 160, 160, 160);
    // Pixels 200 to 219 across, 86 to 105 down, and one in the middle.
    auto paint = [&] {
        gl->Clear(kClearTarget | kClearDepth, 0xFF000000u, 1.0f, 0);
        Square(grey, 200, 86, 220, 106);
        Square(grey, 126, 94, 132, 100);
    };
    paint();
    const std::vector<uint32_t> fast = Post(post);
    SaveScreenshot("speed_blur", kWidth, kHeight, fast);
    EXPECT_GT(Red(fast, 222, 96), 8) << "drawn out past the bar's outer side";
    EXPECT_EQ(Red(fast, 128, 96), 160) << "the middle keeps the frame";
    EXPECT_EQ(Red(fast, 122, 96), 0);
    EXPECT_EQ(Red(fast, 30, 30), 0);

    velocity = Vec3(14.0f, 0.0f, 0.0f);
    paint();
    const std::vector<uint32_t> slow = Post(post);
    EXPECT_EQ(Red(slow, 222, 96), 0);
    EXPECT_EQ(Red(slow, 210, 96), 160);
}

} // namespace
