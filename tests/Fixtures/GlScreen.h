#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Gfx.h"
#include "Platform/Window.h"

// The window of a GL test program: SDL's offscreen driver through EGL, so no display is needed.
// Null, with the reason in error, when no GL context can be had.
Platform::WindowHandle OpenOffscreenWindow(const char* title, int width, int height, std::string* error);

// Saves ARGB pixels (row 0 at the top) as <name>.ppm into $DM_SCREENSHOT_DIR when that is set, so
// scripts/screenshot can show what a GL test drew; does nothing otherwise.
void SaveScreenshot(const std::string& name, int width, int height, const std::vector<uint32_t>& argb);

// Screen-layout vertices drawn in their own colour: no lighting, depth test or culling, the first
// stage taking the vertex colour.
void UseVertexColourOnScreen(Platform::GfxDevice& device);
