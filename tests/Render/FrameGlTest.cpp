/*
 * Renders real frames through the OpenGL device into a small offscreen window and checks the
 * colours it reads back. The window is opened once for the whole suite. Each test builds its own
 * CPRender, whose device factory also hands the concrete GfxOpenGLDevice back to the test, so the
 * test can clear the frame, switch render targets and read pixels itself. Quad builds one-colour
 * quads and records every object and visual it makes, so TearDown can free them after the base
 * fixture has torn down the renderer. One test checks two materials, a directional light and a
 * half fade in one frame. The other checks that bloom over a menu with no level keeps the frame
 * stable across many frames.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Results.h"
#include "Fixtures/GlScreen.h"
#include "Platform/Window.h"
#include "RenderFixture.h"
#include "Render/PLight.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderObject.h"

using namespace Platform;

namespace {

// Width and height in pixels of the window, the render target and every read-back, so pixel
// coordinates in the cases run from 0 to 63.
constexpr int kSize = 64;

// Unlit effect: the stage's colour and alpha are taken straight from the vertex diffuse, so a quad
// shows its vertex colour unchanged; with culling off, the winding of the quad does not matter.
const char* const kFlat = R"(
technique T { pass P0 {
    Lighting = false; FogEnable = false; CullMode = None;
    ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;
} }
)";
// Same stages as kFlat but with Lighting on, so the diffuse reaching the stage is the vertex
// colour as lit by the applied lights and the ambient.
const char* const kLit = R"(
technique T { pass P0 {
    Lighting = true; FogEnable = false; CullMode = None;
    ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;
} }
)";

// Stands in for the level's sky: it sets the ambient light and the lights, as the sky does.
class TestSky : public IPSky {
public:
    // The sky has nothing to load; it is only here so that Update runs.
    bool Load(const std::string&) override { return true; }
    // Black ambient with zero components leaves the lit quad only the queued lights: the white
    // quad under the green light keeps 0 red and 0 blue, as its case expects.
    void Update(float) override
    {
        GetRender()->SetAmbientLight(0xFF000000u, 0.0f, 0.0f, 0.0f);
        GetRender()->ApplyLights();
    }
};

// Adds to RenderFixture a real GL window shared by the suite, plus the objects, visuals and
// material manager that one test builds and TearDown frees.
class FrameGl : public RenderFixture {
protected:
    // Runs once before the suite's tests; each test asserts s_window again before it uses the
    // window.
    static void SetUpTestSuite()
    {
        // Filled by OpenOffscreenWindow when it fails, and streamed into the assertion's message.
        std::string error;
        s_window = OpenOffscreenWindow("frame test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
    }

    // A quad in the z = 0 plane facing the camera, in one colour.
    CPGameObject* Quad(CPMaterial* material, float x0, float x1, uint32_t colour)
    {
        // The mesh is built against its owner object, then attached to it as the object's visual
        // below.
        auto* object = new CPGameObject("quad");
        auto* mesh = new CPRenderObject(object);
        // Every quad spans y from -3 to 3; only its x range varies, so quads placed side by side
        // never overlap.
        const float y0 = -3.0f, y1 = 3.0f;
        std::vector<SPVertex> v(4);
        // Corners run bottom-left, top-left, top-right, bottom-right, so the indices 0,1,2 and
        // 0,2,3 split the quad into two triangles; the normal (0,0,-1) points back towards the eye
        // at z = -10.
        const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        for (int i = 0; i < 4; ++i)
            v[static_cast<size_t>(i)] = SPVertex{corners[i][0], corners[i][1], 0.0f, 0.0f, 0.0f, -1.0f, colour, 0, 0, 0, 0, 0};
        mesh->SetGeometry(v, {0, 1, 2, 0, 2, 3});
        mesh->SetMaterial(material);
        object->SetVisualType(CPGameObject::kVisualMesh);
        object->SetVisual(mesh);
        // The world matrices are computed before the quad is handed to a render block.
        object->UpdateMatrices();
        // The object goes into m_objects for DeleteTree and the mesh into m_visuals, so TearDown
        // frees both separately.
        m_objects.push_back(object);
        m_visuals.push_back(mesh);
        return object;
    }
    // The base fixture tears the renderer down first, so the objects and visuals handed to its
    // render block are freed only after that.
    void TearDown() override
    {
        RenderFixture::TearDown();
        for (CPGameObject* o : m_objects)
            DeleteTree(o);
        for (IPVisual* v : m_visuals)
            delete v;
        m_materials.reset();
        // The tests point this global at a camera on their own stack, so it is cleared before the
        // next test runs.
        g_pPerspectiveCamera = nullptr;
    }

    // Static and inline so that a single window outlives the individual tests.
    static inline WindowHandle s_window = nullptr;
    std::unique_ptr<CPMaterialManager> m_materials;
    std::vector<CPGameObject*> m_objects;
    std::vector<IPVisual*> m_visuals;
};

TEST_F(FrameGl, SmallSceneWithTwoMaterialsALightAndAHalfFade)
{
    ASSERT_NE(s_window, nullptr);
    // The configured screen size matches the window and the render target, so the frame covers
    // exactly the 64 by 64 pixels that are read back.
    Config::screenWidth = kSize;
    Config::screenHeight = kSize;
    // The material manager loads "flat.fx" and "lit.fx" by name from the fixture folder's
    // Data/Effects.
    folder.Write("Data/Effects/flat.fx", kFlat);
    folder.Write("Data/Effects/lit.fx", kLit);
    GfxOpenGLDevice* gl = nullptr;
    // gl captures the device pointer when the render calls the factory, while the render keeps
    // ownership of the device; gl is only used after Start has succeeded.
    render = std::make_unique<CPRender>([&gl]() {
        auto device = CreateGfxOpenGL(s_window);
        gl = device.get();
        return std::unique_ptr<GfxDevice>(std::move(device));
    });
    ASSERT_TRUE(render->Start());
    m_materials = std::make_unique<CPMaterialManager>();
    // Drawn into a texture so the read-back does not depend on what a swap leaves behind.
    std::unique_ptr<GfxTexture> target;
    // The scene is drawn into this texture; read-back happens from it while it is still bound.
    ASSERT_EQ(gl->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &target), kResultOk);
    // The window's own surface is kept so it can be bound again before the texture is released.
    GfxSurface* back = gl->GetRenderTarget();
    ASSERT_EQ(gl->SetRenderTarget(target->GetSurface(0)), kResultOk);
    // Cleared to opaque blue with depth 1, so any pixel no quad covers shows blue, and blue only.
    gl->Clear(kClearTarget | kClearDepth, GfxArgb(255, 0, 0, 255), 1.0f, 0);

    CPPerspectiveCamera camera;
    camera.m_eye = Vec3(0, 0, -10);
    camera.m_target = Vec3(0, 0, 0);
    // About π/2. With the eye 10 units back, the z = 0 plane spans roughly -10..10 across the 64
    // pixels, 3.2 pixels per unit. The red quad (-9..-5) covers about pixels 3..16, the yellow one
    // (5..9) about 48..61 and the lit one (-2..2) about 26..38. The quads' y band of -3..3 covers
    // about rows 22..42, so row 4 is background.
    camera.m_fov = 1.5707964f;
    // Both flags are set so that Update rebuilds the view and the projection from the new eye,
    // target and field of view.
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.Update();
    g_pPerspectiveCamera = &camera;
    // The materials are created on layer 10, so their draws use this camera.
    render->SetLayerCamera(10, &camera);
    // LoadSky makes the sky through this factory, so the level's ambient and lights come from
    // TestSky.
    render->SetSkyFactory([] { return std::make_unique<TestSky>(); });
    render->LoadSky(1);
    render->SetLevelLoaded(true);

    CPMaterial* flat = m_materials->GetMaterial(10, "flat.fx", {}).Get();
    CPMaterial* lit = m_materials->GetMaterial(10, "lit.fx", {}).Get();
    CPRenderBlock* block = render->GetRenderBlock();
    block->AddGameObject(Quad(flat, -9, -5, 0xFFFF0000u));
    block->AddGameObject(Quad(flat, 5, 9, 0xFFFFFF00u));
    // The lit quad is white, so whatever colour the light gives is what reaches the screen.
    block->AddGameObject(Quad(lit, -2, 2, 0xFFFFFFFFu));
    auto* lamp = new CPGameObject("lamp");
    auto* light = new CPLight();
    light->SetOwner(lamp);
    // The light points along +z and the quad's normal along -z, so the normal dotted with the
    // reversed direction is 1: the white quad takes the full green diffuse (0, 255, 0).
    light->Record().type = GfxLightType::Directional;
    light->Record().direction = Vec3(0, 0, 1);
    light->Record().diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    lamp->SetVisualType(CPGameObject::kVisualLight);
    lamp->SetVisual(light);
    m_objects.push_back(lamp);
    m_visuals.push_back(light);
    block->AddGameObject(lamp);
    // A fade of 0.5 gives the black fade quad an alpha of 127, as FadeQuadAlphaFollowsTheFadeValue
    // checks, leaving 128/255 of each colour. For example, red 255 becomes 128.
    render->SetFade(0.5f);
    render->Update();

    std::vector<uint32_t> pixels;
    // Pixels come back as 32-bit values with red in bits 16..23, green in bits 8..15 and blue in
    // bits 0..7, as the checks below unpack them.
    ASSERT_EQ(gl->ReadPixels(0, 0, kSize, kSize, &pixels), kResultOk);
    SaveScreenshot("frame", kSize, kSize, pixels);
    // Row-major indexing: pixel (x, y) is at y * 64 + x.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * kSize + x)]; };
    struct Case {
        int x, y, r, g, b;
        const char* what;
    };
    // Everything under black at alpha 127: each channel keeps 128/255 of its value.
    const Case cases[] = {
        {11, 32, 128, 0, 0, "red flat quad"},
        {54, 32, 128, 128, 0, "yellow flat quad"},
        {32, 32, 0, 128, 0, "white quad lit green"},
        {32, 4, 0, 0, 128, "background"},
    };
    for (const Case& c : cases) {
        const uint32_t p = at(c.x, c.y);
        // A tolerance of 4 absorbs rounding in the lighting and in the fade's blend.
        EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), c.r, 4) << c.what;
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), c.g, 4) << c.what;
        EXPECT_NEAR(static_cast<int>(p & 0xFF), c.b, 4) << c.what;
    }
    // The window's surface is bound again before the render-target texture is destroyed.
    gl->SetRenderTarget(back);
    target.reset();
}

// With bloom on and no level, nothing covers the whole frame as the sky does: a screen over a
// frame left bright (the loading screen) must not wash to white as the bloom adds the frame's
// glow onto it frame after frame. After 30 s of frames it looks as it did after 2 s.
TEST_F(FrameGl, ScreenWithoutALevelKeepsItsLookWithBloomOn)
{
    ASSERT_NE(s_window, nullptr);
    Config::screenWidth = kSize;
    Config::screenHeight = kSize;
    // Bloom is on and blur is off, so only the bloom passes feed back into the frame.
    Config::bloom = 1;
    Config::blur = 0;
    // The real bloom effects are copied from the source tree's data into the test folder, where
    // the renderer loads them.
    for (const char* f : {"Data/Effects/bloom.fx", "Data/Effects/bloom2.fx", "Data/Effects/bloomblur.fx"}) {
        std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + f, std::ios::binary);
        folder.Write(f, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    folder.Write("Data/Effects/flat.fx", kFlat);
    GfxOpenGLDevice* gl = nullptr;
    render = std::make_unique<CPRender>([&gl]() {
        auto device = CreateGfxOpenGL(s_window);
        gl = device.get();
        return std::unique_ptr<GfxDevice>(std::move(device));
    });
    ASSERT_TRUE(render->Start());
    m_materials = std::make_unique<CPMaterialManager>();
    // The frame starts light grey (220) and is never cleared here, so any glow carried from one
    // frame to the next would build on it.
    gl->Clear(kClearTarget | kClearDepth, GfxArgb(255, 220, 220, 220), 1.0f, 0);

    // A menu's panel: a screen layer with its own camera, and no level.
    CPPerspectiveCamera camera;
    camera.m_eye = Vec3(0, 0, -10);
    camera.m_target = Vec3(0, 0, 0);
    camera.m_fov = 1.5707964f;
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.Update();
    // Layer 205 counts as a screen layer: like the layers of 195 and above in FrameTest, it draws
    // after the post-process step.
    constexpr int kMenuLayer = 205;
    render->SetLayerCamera(kMenuLayer, &camera);
    CPMaterial* flat = m_materials->GetMaterial(kMenuLayer, "flat.fx", {}).Get();
    // A grey (0xC0) panel over x -4..4 and y -3..3 covers the middle of the frame and leaves the
    // corners showing what lies beneath it.
    CPGameObject* panel = Quad(flat, -4, 4, 0xFFC0C0C0u);

    std::vector<uint32_t> after2s, after30s;
    constexpr int kFramesPerSecond = 30;
    // 900 frames at 30 frames per second give 30 seconds; the comparison image is read at frame
    // 60, the 2-second mark.
    for (int frame = 1; frame <= 30 * kFramesPerSecond; ++frame) {
        // The block's list holds one frame's objects, so the panel is handed in again before every
        // Update.
        render->GetRenderBlock()->AddGameObject(panel);
        render->Update();
        if (frame == 2 * kFramesPerSecond)
            ASSERT_EQ(gl->ReadPixels(0, 0, kSize, kSize, &after2s), kResultOk);
    }
    ASSERT_EQ(gl->ReadPixels(0, 0, kSize, kSize, &after30s), kResultOk);
    SaveScreenshot("menu_bloom_30s", kSize, kSize, after30s);
    int differing = 0;
    for (size_t i = 0; i < after2s.size(); ++i)
        differing += (after2s[i] & 0xFFFFFF) != (after30s[i] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    const auto red = [&](int x, int y) { return static_cast<int>((after30s[static_cast<size_t>(y * kSize + x)] >> 16) & 0xFF); };
    // The panel itself keeps its own red of 0xC0.
    EXPECT_NEAR(red(32, 32), 0xC0, 4) << "the panel";
    // Pixel (2, 2) lies outside the panel; a red under 40 there means the starting grey of 220 has
    // neither stayed nor built up.
    EXPECT_LT(red(2, 2), 40) << "around it, no glow left over from the frame before";
}

} // namespace
