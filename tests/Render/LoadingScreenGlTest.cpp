#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/GlScreen.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"
#include "Render/PRender.h"
#include "SampleDataRender.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kBarRow = 763;  // the bar fills rows 758..767

} // namespace

// The loading screen on the real device with the sample data's pictures: the bar grows with the
// percentage and the publisher picture stays behind it.
TEST(LoadingScreenGl, BarGrowsWithThePercentage)
{
    std::string error;
    Platform::WindowHandle window = OpenOffscreenWindow("loading", kWidth, kHeight, &error);
    ASSERT_NE(window, nullptr) << error;

    SampleDataRender sample(window, kWidth, kHeight);
    CPRender& render = sample.Render();
    ASSERT_TRUE(render.Start());
    Platform::GfxOpenGLDevice* device = sample.Device();
    {
        for (int percent : {10, 45, 100}) {
            render.DrawLoadingScreen(percent);
            std::vector<uint32_t> frame;
            ASSERT_GE(device->ReadPixels(0, 0, kWidth, kHeight, &frame), 0);
            ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
            const int barEnd = kWidth * percent / 100;
            // The sample bar is orange to yellow; the picture's ground under it is dark green.
            const auto red = [&frame](int x) { return (frame[kBarRow * kWidth + x] >> 16) & 0xFF; };
            EXPECT_GT(red(barEnd - 4), 150u) << percent << "%: the bar reaches its end";
            if (barEnd + 4 < kWidth) {
                EXPECT_LT(red(barEnd + 4), 100u) << percent << "%: and no further";
            }
            EXPECT_NE(frame[(kHeight / 2) * kWidth + kWidth / 2] & 0xFFFFFF, 0u) << "the picture is drawn";
            SaveScreenshot("loading" + std::to_string(percent), kWidth, kHeight, frame);
        }
    }
}
