#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/TempDir.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"
#include "Render/PRender.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kBarRow = 763;  // the bar fills rows 758..767

// Writes the frame as a binary PPM, for scripts/screenshot to turn into a PNG.
void SavePpm(const std::string& path, const std::vector<uint32_t>& argb)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (uint32_t pixel : argb) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

} // namespace

// The loading screen on the real device with the sample data's pictures: the bar grows with the
// percentage and the publisher picture stays behind it.
TEST(LoadingScreenGl, BarGrowsWithThePercentage)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string error;
    ASSERT_TRUE(Platform::InitVideo(&error)) << error;
    Platform::KeepLoadedLibraries();
    Platform::WindowHandle window = Platform::CreateMainWindow("loading", kWidth, kHeight, true, &error);
    ASSERT_NE(window, nullptr) << error;

    TempDataFolder folder;
    std::filesystem::copy(std::filesystem::path(DM_SOURCE_DIR) / "data", folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    const int savedWidth = screenWidth, savedHeight = screenHeight, savedFull = fullScreen;
    screenWidth = kWidth;
    screenHeight = kHeight;
    fullScreen = 0;
    Platform::GfxOpenGLDevice* device = nullptr;
    {
        CPRender render([window, &device]() {
            auto created = Platform::CreateGfxOpenGL(window);
            device = created.get();
            return std::unique_ptr<Platform::GfxDevice>(std::move(created));
        });
        ASSERT_TRUE(render.Start());
        const char* shots = std::getenv("DM_SCREENSHOT_DIR");
        for (int percent : {10, 45, 100}) {
            render.DrawLoadingScreen(percent);
            std::vector<uint32_t> frame;
            ASSERT_GE(device->ReadPixels(0, 0, kWidth, kHeight, &frame), 0);
            ASSERT_EQ(frame.size(), static_cast<size_t>(kWidth * kHeight));
            const int barEnd = kWidth * percent / 100;
            // The sample bar is orange to yellow; the picture's ground under it is dark green.
            const auto red = [&frame](int x) { return (frame[kBarRow * kWidth + x] >> 16) & 0xFF; };
            EXPECT_GT(red(barEnd - 4), 150u) << percent << "%: the bar reaches its end";
            if (barEnd + 4 < kWidth)
                EXPECT_LT(red(barEnd + 4), 100u) << percent << "%: and no further";
            EXPECT_NE(frame[(kHeight / 2) * kWidth + kWidth / 2] & 0xFFFFFF, 0u) << "the picture is drawn";
            if (shots)
                SavePpm(std::string(shots) + "/loading" + std::to_string(percent) + ".ppm", frame);
        }
        render.Stop();
    }
    screenWidth = savedWidth;
    screenHeight = savedHeight;
    fullScreen = savedFull;
}
