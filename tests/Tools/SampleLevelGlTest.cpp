/*
 * Renders the sample level offscreen through the real OpenGL device and judges the frame by its
 * pixels. The ground model goes on layer 17 with its terrain material, and every scene object and
 * bonus in the level file goes on layer 20, placed and turned as listed. One camera serves both
 * layers from behind the player start. The draw helper queues a light and the first count roots,
 * renders two passes and reads the frame back. A ground-only frame and a full frame from the same
 * eye are compared pixel by pixel, so the road is known both by its grey and by differing from the
 * bare ground.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Fixtures/GlScreen.h"
#include "Game/PLevelFile.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Window.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRender.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PRenderObjectLoader.h"
#include "Render/SampleDataRender.h"

namespace {

// The frame size is shared by the window, the renderer and every pixel index below, which is y *
// kWidth + x.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Not the black the frame is cleared to.
bool Lit(uint32_t pixel)
{
    // Channels are taken as the code names them: red from bits 16-23, green from 8-15 and blue
    // from 0-7. The top byte is ignored.
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    // A summed brightness above 30 counts as lit. So (10, 10, 10) is not lit, while (12, 10, 10),
    // summing to 32, is.
    return r + g + b > 30;
}

// Two pixels that a glance tells apart.
bool Apart(uint32_t a, uint32_t b)
{
    // Sums the absolute differences of the three low bytes, with shifts of 0, 8 and 16. The top
    // byte is never compared.
    int difference = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        difference += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    // More than 24 in total counts as apart. (100,100,100) against (110,110,110) differs by 30 and
    // is apart; against (108,108,108) it differs by 24 and is not.
    return difference > 24;
}

// Only the r-g and g-b gaps are checked, so (40, 55, 70) passes although red and blue are 30
// apart. Red above 20 keeps near-black out.
bool Greyish(uint32_t pixel)
{
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    return std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 20;
}

} // namespace

// The sample level drawn on the real device as the level sets it up: the ground with its own
// effect and pictures, the road, the tunnel and the props, seen from behind the player's start.
// The road's surface faces up and its pictures load, so the road ahead is grey asphalt drawn over
// the ground.
TEST(SampleLevelGl, RoadAndGroundAreDrawnFromTheStart)
{
    // The window must open and the renderer start before anything is loaded; otherwise the test
    // stops with the window's error.
    std::string error;
    Platform::WindowHandle window = OpenOffscreenWindow("level1", kWidth, kHeight, &error);
    ASSERT_NE(window, nullptr) << error;
    SampleDataRender sample(window, kWidth, kHeight);
    CPRender& render = sample.Render();
    ASSERT_TRUE(render.Start());
    Platform::GfxOpenGLDevice* device = sample.Device();
    {
        CPMaterialManager materials;
        CPRenderObjectLoader loader;
        SPLevelFile level;
        // The level's placements give the player start and every prop; a load failure stops the
        // test with its message.
        ASSERT_TRUE(LoadLevelFile("level1", level, error)) << error;

        std::vector<CPSmartPointer<CPGameObject>> roots;
        // The ground is root 0, so draw(eye, target, 1) renders the ground alone.
        roots.push_back(loader.LoadRenderObject("land.rdf", 17));
        ASSERT_TRUE(roots[0].IsValid());
        auto* land = dynamic_cast<CPRenderObject*>(roots[0]->GetVisual().Get());
        ASSERT_NE(land, nullptr);
        // The ground's visual gets the terrain effect with the level's colour and detail pictures,
        // on layer 17 like its model.
        land->SetMaterial(materials.GetMaterial(17, "terrain2.fx", {"level1\\color.dds", "level1\\detail1.dds"}));
        Vec3 start;
        // start keeps its initial value if no PlayerStart is listed. Only scene objects and
        // bonuses are loaded, on layer 20.
        for (const SPLevelPlacement& p : level.placements) {
            if (p.kind == EPLevelObjectKind::PlayerStart)
                start = p.position;
            if (p.kind != EPLevelObjectKind::SceneObject && p.kind != EPLevelObjectKind::Bonus)
                continue;
            CPSmartPointer<CPGameObject> object = loader.LoadRenderObject(p.model, 20);
            ASSERT_TRUE(object.IsValid()) << p.model;
            object->SetPositionRecursive(p.position);
            object->SetRotationRecursive(p.AppliedRotation());
            roots.push_back(object);
        }
        // Matrices are built once, after every position and rotation is set, since nothing moves
        // afterwards.
        for (const auto& root : roots)
            root->UpdateMatrices();

        CPPerspectiveCamera camera;
        camera.m_near = 0.5f;
        // World up is +z, so the eye offsets below raise the eye along z.
        camera.m_up = Vec3(0.0f, 0.0f, 1.0f);
        // The global camera points at this local one until the end of the scope, where it is set
        // back to nullptr before the camera is destroyed.
        g_pPerspectiveCamera = &camera;
        render.SetLayerCamera(17, &camera);
        render.SetLayerCamera(20, &camera);
        render.SetAmbientLight(0xff606060u, 0.4f, 0.4f, 0.4f);
        // draw renders the first count roots from eye towards target and returns the frame read
        // after the last pass.
        const auto draw = [&](const Vec3& eye, const Vec3& target, size_t count) {
            camera.m_eye = eye;
            camera.m_target = target;
            // Both dirty flags make Update rebuild the view and the projection for the new eye and
            // target.
            camera.m_viewDirty = true;
            camera.m_projectionDirty = true;
            camera.Update();
            std::vector<uint32_t> frame;
            // Two passes are drawn and the second pass's pixels are kept. The sun and the objects
            // are queued again before each Update.
            for (int pass = 0; pass < 2; ++pass) {
                Platform::GfxLight sun;
                sun.type = Platform::GfxLightType::Directional;
                sun.diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
                sun.direction = Vec3Normalize(Vec3(0.3f, 0.5f, -1.0f));
                render.QueueLight(sun);
                for (size_t i = 0; i < count; ++i)
                    render.GetRenderBlock()->AddGameObject(roots[i]);
                render.Update();
                // ReadPixels must not return a negative value; frame is overwritten on each pass.
                EXPECT_GE(device->ReadPixels(0, 0, kWidth, kHeight, &frame), 0);
            }
            return frame;
        };
        // Behind the start, looking along the road (+x) as the chase camera does.
        const Vec3 eye = start + Vec3(-9.0f, 0.0f, 3.5f), target = start + Vec3(12.0f, 0.0f, 0.0f);
        // Both frames use the same eye and target, so one index shows the same spot with and
        // without the props.
        const std::vector<uint32_t> groundOnly = draw(eye, target, 1);
        const std::vector<uint32_t> all = draw(eye, target, roots.size());
        // Checked before anything indexes the frames below.
        ASSERT_EQ(all.size(), static_cast<size_t>(kWidth * kHeight));
        SaveScreenshot("level1", kWidth, kHeight, all);
        SaveScreenshot("level1_above", kWidth, kHeight, draw(Vec3(0.0f, -150.0f, 180.0f), Vec3(0.0f, 0.0f, 0.0f),
                                                             roots.size()));

        const auto count = [&](const std::vector<uint32_t>& frame, int x0, int y0, int x1, int y1,
                               bool (*test)(uint32_t)) {
            size_t n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += test(frame[static_cast<size_t>(y * kWidth + x)]);
            return n;
        };
        // Half the frame is 640 * 480 / 2 = 153600 pixels, the lower half.
        const size_t lower = static_cast<size_t>(kWidth * kHeight / 2);
        // More than nine tenths of that, over 138240 pixels, must be lit by the ground alone.
        EXPECT_GT(count(groundOnly, 0, kHeight / 2, kWidth, kHeight, Lit), lower * 9 / 10)
            << "the ground drawn below the horizon";
        // Straight ahead, below the horizon: the road, drawn over the ground there.
        const int cx = kWidth / 2, cy = kHeight * 3 / 4;
        // Over 600 of those 800 pixels must be grey.
        EXPECT_GT(count(all, cx - 20, cy - 10, cx + 20, cy + 10, Greyish), 600u) << "grey road ahead";
        size_t covered = 0;
        for (int y = cy - 10; y < cy + 10; ++y)
            for (int x = cx - 20; x < cx + 20; ++x) {
                const size_t at = static_cast<size_t>(y * kWidth + x);
                // A pixel counts as covered when the full frame differs there from the ground-only
                // frame.
                covered += Apart(all[at], groundOnly[at]);
            }
        EXPECT_GT(covered, 600u) << "the grey ahead is the road's, not the ground's";

        g_pPerspectiveCamera = nullptr;
        for (auto& root : roots) {
            CPGameObject* tree = root.Get();
            // The smart pointer is emptied before the tree is deleted through the raw pointer kept
            // in tree.
            root = nullptr;
            DeleteObjectTree(tree);
        }
    }
}
