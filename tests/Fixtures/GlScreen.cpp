/*
 * Helpers for the GL test programs, each standing alone with no shared state: one opens a window
 * that needs no display, one writes drawn pixels to disk for viewing, one sets a device to draw
 * screen-space vertices in their own colour.
 */
#include "Fixtures/GlScreen.h"

#include <cstdio>
#include <cstdlib>

Platform::WindowHandle OpenOffscreenWindow(const char* title, int width, int height, std::string* error)
{
    // Overwrites any driver named in the environment, and must come before InitVideo, which picks
    // the driver.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!Platform::InitVideo(error))
        return nullptr;
    Platform::KeepLoadedLibraries();
    return Platform::CreateMainWindow(title, width, height, true, error);
}

void SaveScreenshot(const std::string& name, int width, int height, const std::vector<uint32_t>& argb)
{
    const char* folder = std::getenv("DM_SCREENSHOT_DIR");
    if (!folder || !*folder)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (!file)
        return;
    // Binary PPM header, then each pixel's red, green and blue bytes in the vector's order, alpha
    // dropped: 0xFF112233 writes 0x11, 0x22, 0x33.
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    for (uint32_t pixel : argb) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                                      static_cast<unsigned char>(pixel)};
        std::fwrite(rgb, 1, 3, file);
    }
    std::fclose(file);
}

void UseVertexColourOnScreen(Platform::GfxDevice& device)
{
    using namespace Platform;
    device.SetVertexLayout(GfxVertexLayout::Screen);
    device.SetRenderState(GfxRenderState::Lighting, 0);
    device.SetRenderState(GfxRenderState::DepthEnable, 0);
    device.SetRenderState(GfxRenderState::CullMode, kCullNone);
    device.SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    device.SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
}
