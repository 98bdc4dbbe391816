#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Gfx.h"
#include "Platform/Window.h"

// The device over OpenGL 3.3 core on the main window. The fixed-function pipeline is emulated by
// GLSL generated from the current states and cached by state key; engine conventions (row-vector
// matrices, depth [0, 1], pixel centres at integers, y down, clockwise front faces) are converted
// here. GL never loses its device: CheckState is always Ok and Reset only puts the states back.

namespace Platform {

struct GfxOpenGLStats {
    uint64_t glCalls = 0;          // GL entry points called
    uint64_t programSwitches = 0;  // program binds
    uint64_t programsBuilt = 0;    // shaders generated and linked (cache misses)
    uint64_t draws = 0;
    uint64_t bufferStorages = 0;   // buffer storages made (a dynamic buffer makes more while the GPU lags)
    uint64_t bufferWaits = 0;      // locks that had to wait for the GPU to finish with a buffer
};

struct GfxOpenGLOptions {
    // Dynamic buffers mapped for good where the driver has buffer storage; off, they are
    // mapped at every lock.
    bool persistentBuffers = true;
};

class GfxOpenGLDevice : public GfxDevice {
public:
    virtual GfxOpenGLStats GetStats() const = 0;
    virtual void ResetStats() = 0;
    // Reads the current colour target as A8R8G8B8 values, row 0 at the top (the engine's y).
    virtual int32_t ReadPixels(int x, int y, int width, int height, std::vector<uint32_t>* argb) = 0;
    // Whether dynamic buffers are persistently mapped (known once the device is created).
    virtual bool PersistentBuffers() const = 0;
};

// The window must have been opened with OpenGL (CreateMainWindow does). Create makes the context.
std::unique_ptr<GfxOpenGLDevice> CreateGfxOpenGL(WindowHandle window, const GfxOpenGLOptions& options = {});

} // namespace Platform
