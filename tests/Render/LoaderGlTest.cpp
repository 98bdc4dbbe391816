/*
 * Draws the sample ground, car and prop through the loader on an offscreen OpenGL window and
 * checks the pixels read back. The renderer is started over the window first. The camera is then
 * made both the global perspective camera and the camera of layer 20, the layer the objects are
 * loaded into. One set of frames holds the ground alone and a second holds all three roots, and
 * the two read-backs are compared. The global camera is cleared and each tree freed before the
 * scope ends.
 */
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
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObjectLoader.h"
#include "SampleDataRender.h"

namespace {

// The read-back must hold exactly kWidth * kHeight pixels, 307200 here, which the size check below
// confirms before any indexing.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

} // namespace

// The sample objects loaded from the sample data and drawn on the real device: the ground fills
// the lower half and the car stands in the middle of the picture.
TEST(LoaderGl, SampleObjectsAreDrawn)
{
    std::string error;
    Platform::WindowHandle window = OpenOffscreenWindow("meshes", kWidth, kHeight, &error);
    ASSERT_NE(window, nullptr) << error;

    SampleDataRender sample(window, kWidth, kHeight);
    CPRender& render = sample.Render();
    ASSERT_TRUE(render.Start());
    Platform::GfxOpenGLDevice* device = sample.Device();
    {
        CPMaterialManager materials;
        CPRenderObjectLoader loader;

        CPPerspectiveCamera camera;
        camera.m_eye = Vec3(4.0f, 4.0f, -8.0f);
        camera.m_target = Vec3(0.0f, 0.5f, 0.0f);
        // Both dirty flags are set so that Update rebuilds view and projection from the eye and
        // target just assigned.
        camera.m_viewDirty = true;
        camera.m_projectionDirty = true;
        camera.Update();
        g_pPerspectiveCamera = &camera;
        render.SetLayerCamera(20, &camera);
        render.SetAmbientLight(0xff808080u, 0.5f, 0.5f, 0.5f);

        std::vector<CPSmartPointer<CPGameObject>> roots;
        // Loaded into layer 20, the layer given the camera; roots[0] must be the ground, since
        // draw(1) adds only the first root.
        for (const char* name : {"ground.rdf", "car.rdf", "prop.rdf"})
            roots.push_back(loader.LoadRenderObject(name, 20));
        for (const auto& root : roots)
            ASSERT_TRUE(root.IsValid());
        roots[1]->SetPositionRecursive(Vec3(0.0f, 0.7f, 0.0f));
        roots[2]->SetPositionRecursive(Vec3(2.5f, 0.5f, 1.5f));
        // Matrices are updated after the moves so the drawn positions include them.
        for (const auto& root : roots)
            root->UpdateMatrices();

        // Two frames of each set, so the second draws from a warmed-up queue.
        auto draw = [&](size_t count) {
            // Each pass overwrites frame, so the vector returned is the read-back of the second
            // pass.
            std::vector<uint32_t> frame;
            for (int pass = 0; pass < 2; ++pass) {
                Platform::GfxLight sun;
                sun.type = Platform::GfxLightType::Directional;
                sun.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
                sun.direction = Vec3Normalize(Vec3(0.3f, -1.0f, 0.5f));
                // The light and the objects are queued again on every pass, before each Update.
                render.QueueLight(sun);
                for (size_t i = 0; i < count; ++i)
                    render.GetRenderBlock()->AddGameObject(roots[i]);
                render.Update();
                EXPECT_GE(device->ReadPixels(0, 0, kWidth, kHeight, &frame), 0);
            }
            return frame;
        };
        const std::vector<uint32_t> groundOnly = draw(1);
        const std::vector<uint32_t> all = draw(roots.size());
        ASSERT_EQ(all.size(), static_cast<size_t>(kWidth * kHeight));
        SaveScreenshot("meshes", kWidth, kHeight, all);
        // The sample ground is grass: green well above red and blue.
        size_t grass = 0;
        for (uint32_t pixel : groundOnly) {
            // Red sits in bits 16-23, green in 8-15 and blue in 0-7: 0xff20a010 gives r 32, g 160,
            // b 16, and counts as grass.
            const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            grass += g > r + 20 && g > b + 20;
        }
        // A fifth of 640 * 480 is 61440 pixels.
        EXPECT_GT(grass, groundOnly.size() / 5) << "the ground covers the lower part";
        size_t changed = 0;
        // Only the central half in each direction is compared: x 160 to 479 and y 120 to 359,
        // 76800 pixels in all.
        for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
            for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x)
                changed += groundOnly[static_cast<size_t>(y * kWidth + x)] != all[static_cast<size_t>(y * kWidth + x)];
        EXPECT_GT(changed, 5000u) << "the car and the crate stand in the middle";

        // Cleared before camera leaves the scope.
        g_pPerspectiveCamera = nullptr;
        for (auto& root : roots) {
            // The smart pointer is cleared before DeleteObjectTree frees the tree, so no entry of
            // roots still refers to it.
            CPGameObject* tree = root.Get();
            root = nullptr;
            DeleteObjectTree(tree);
        }
    }
}
