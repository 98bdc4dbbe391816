#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Fixtures/GameObjectTrees.h"
#include "Fixtures/GlScreen.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Results.h"
#include "Platform/Window.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "RenderFixture.h"

using namespace Platform;

namespace {

constexpr int kSize = 64;
// A frame without the sky is cleared to opaque black by the renderer itself.
constexpr uint32_t kBackground = 0xFF000000u;

const char* const kFlat = R"(
technique T { pass P0 {
    Lighting = false; FogEnable = false; CullMode = None;
    ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse; AlphaOp[0] = SelectArg1; AlphaArg1[0] = Diffuse;
} }
)";

// The frame's batches on the real device, with dynamic buffers persistently mapped (true) or
// mapped at every lock (false).
class BatchGl : public RenderFixture, public ::testing::WithParamInterface<bool> {
protected:
    static void SetUpTestSuite()
    {
        std::string error;
        s_window = OpenOffscreenWindow("batch test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
    }
    void TearDown() override
    {
        m_target.reset();
        RenderFixture::TearDown();
        for (CPGameObject* o : m_objects)
            DeleteTree(o);
        for (IPVisual* v : m_visuals)
            delete v;
        m_materials.reset();
        g_pPerspectiveCamera = nullptr;
    }

    GfxOpenGLOptions Options() const
    {
        GfxOpenGLOptions options;
        options.persistentBuffers = GetParam();
        return options;
    }
    // A renderer on GL drawing into a texture, so reading back does not depend on what a swap
    // leaves behind, under a camera that shows x and y in [-10, 10] across the picture.
    void StartGl()
    {
        Config::screenWidth = Config::screenHeight = kSize;
        folder.Write("Data/Effects/flat.fx", kFlat);
        const GfxOpenGLOptions options = Options();
        render = std::make_unique<CPRender>([this, options]() {
            auto device = CreateGfxOpenGL(s_window, options);
            m_gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        });
        ASSERT_TRUE(render->Start());
        m_materials = std::make_unique<CPMaterialManager>();
        ASSERT_EQ(m_gl->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &m_target), kResultOk);
        ASSERT_EQ(m_gl->SetRenderTarget(m_target->GetSurface(0)), kResultOk);
        m_camera.m_eye = Vec3(0, 0, -10);
        m_camera.m_target = Vec3(0, 0, 0);
        m_camera.m_fov = 1.5707964f;
        m_camera.m_viewDirty = m_camera.m_projectionDirty = true;
        m_camera.Update();
        g_pPerspectiveCamera = &m_camera;
        render->SetLayerCamera(10, &m_camera);
    }
    CPGameObject* Object(CPMaterial* material)
    {
        auto* object = new CPGameObject("quad");
        auto* mesh = new CPRenderObject(object);
        mesh->SetMaterial(material);
        object->SetVisualType(CPGameObject::kVisualMesh);
        object->SetVisual(mesh);
        m_objects.push_back(object);
        m_visuals.push_back(mesh);
        return object;
    }
    // A 3 x 3 square centred on (cx, cy) in one colour.
    static std::vector<SPVertex> Square(float cx, float cy, uint32_t colour)
    {
        std::vector<SPVertex> v(4);
        const float corners[4][2] = {{-1.5f, -1.5f}, {-1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, -1.5f}};
        for (size_t i = 0; i < 4; ++i)
            v[i] = SPVertex{cx + corners[i][0], cy + corners[i][1], 0.0f, 0, 0, -1, colour, 0, 0, 0, 0, 0};
        return v;
    }
    // The pixel showing the point (x, y) of the z = 0 plane.
    uint32_t PixelAt(float x, float y)
    {
        const int px = static_cast<int>((x + 10.0f) * kSize / 20.0f);
        const int py = static_cast<int>((10.0f - y) * kSize / 20.0f);
        std::vector<uint32_t> p;
        EXPECT_EQ(m_gl->ReadPixels(px, py, 1, 1, &p), kResultOk);
        return p.empty() ? 0 : p[0];
    }
    static void ExpectColour(uint32_t got, uint32_t want, const std::string& what)
    {
        for (int shift : {16, 8, 0})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 3) << what;
    }

    static inline WindowHandle s_window = nullptr;
    GfxOpenGLDevice* m_gl = nullptr;
    std::unique_ptr<GfxTexture> m_target;
    CPPerspectiveCamera m_camera;
    std::unique_ptr<CPMaterialManager> m_materials;
    std::vector<CPGameObject*> m_objects;
    std::vector<IPVisual*> m_visuals;
};

// A ring of two slots of 9 vertices: a frame's first two squares fill slot 0 and the third
// moves on to slot 1, and every next frame writes both slots again while the frame before was
// drawn from them. Squares move (written through their owner's matrix) on even frames and are
// rewritten where they stand (copied as they are) on odd ones, and change place and colour every
// frame: each frame must show its own squares only.
TEST_P(BatchGl, RingDrawsEachFramesOwnGeometryAcrossWrapAndFrames)
{
    ASSERT_NE(s_window, nullptr);
    StartGl();
    ASSERT_NE(m_gl, nullptr);
    EXPECT_EQ(m_gl->PersistentBuffers(), GetParam());
    CPRenderBlock block;
    ASSERT_TRUE(block.CreateVertexBuffer(false, 2, 9, 64));
    std::vector<CPGameObject*> squares;
    for (const char* texture : {"a.tga", "b.tga", "c.tga"})
        squares.push_back(Object(m_materials->GetMaterial(10, "flat.fx", {texture}).Get()));
    m_gl->ResetStats();

    float previousFirst = 0.0f;
    for (int frame = 0; frame < 6; ++frame) {
        m_gl->Clear(kClearTarget | kClearDepth, kBackground, 1.0f, 0);
        std::vector<Vec3> centres;
        std::vector<uint32_t> colours;
        for (size_t i = 0; i < squares.size(); ++i) {
            const Vec3 centre(-6.0f + 6.0f * static_cast<float>(i) + 3.0f * static_cast<float>(frame % 2), 0.0f, 0.0f);
            const uint32_t colour = GfxArgb(255, 40u * static_cast<uint32_t>(frame) + 20u, 100u * static_cast<uint32_t>(i),
                                            200u - 30u * static_cast<uint32_t>(frame));
            auto* mesh = dynamic_cast<CPRenderObject*>(squares[i]->GetVisual().Get());
            const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
            if (frame % 2 == 0) {
                mesh->SetGeometry(Square(0.0f, 0.0f, colour), indices);
                squares[i]->SetPositionRecursive(centre);
                squares[i]->UpdateMatrices();
            } else {
                mesh->SetGeometry(Square(centre.x, centre.y, colour), indices);
            }
            block.AddGameObject(squares[i]);
            centres.push_back(centre);
            colours.push_back(colour);
        }
        block.Prepare();
        ++g_FrameCount;
        render->Update();
        const auto& buckets = block.GetFrameBuckets();
        ASSERT_EQ(buckets.size(), 3u);
        EXPECT_EQ(buckets[0]->GetVertexBuffer(), buckets[1]->GetVertexBuffer());
        EXPECT_NE(buckets[2]->GetVertexBuffer(), buckets[0]->GetVertexBuffer()) << "the third square wraps to slot 1";
        block.Clear();

        const std::string when = "frame " + std::to_string(frame);
        for (size_t i = 0; i < squares.size(); ++i)
            ExpectColour(PixelAt(centres[i].x, centres[i].y), colours[i], when + ", square " + std::to_string(i));
        ExpectColour(PixelAt(0.0f, 7.0f), kBackground, when + ", background");
        if (frame > 0)
            ExpectColour(PixelAt(previousFirst, 0.0f), kBackground, when + ", where the first square stood before");
        previousFirst = centres[0].x;
    }
    EXPECT_EQ(m_gl->GetStats().bufferWaits, 0u) << "no lock waited for the GPU";
}

// Eight squares in one frame, each written after a discarding lock of the same dynamic buffer
// that the draws before it read: every draw keeps what it was given, however far the GPU lags.
TEST_P(BatchGl, DiscardingLocksNeverChangeWhatEarlierDrawsRead)
{
    ASSERT_NE(s_window, nullptr);
    std::unique_ptr<GfxOpenGLDevice> gl = CreateGfxOpenGL(s_window, Options());
    GfxPresentParams params;
    params.width = params.height = kSize;
    ASSERT_EQ(gl->Create(params), kResultOk);
    std::unique_ptr<GfxVertexBuffer> vb;
    ASSERT_EQ(gl->CreateVertexBuffer(4 * sizeof(GfxScreenVertex), kUsageDynamic | kUsageWriteOnly, &vb), kResultOk);
    UseVertexColourOnScreen(*gl);
    gl->Clear(kClearTarget, 0xFF000000u, 1.0f, 0);
    EXPECT_EQ(gl->GetStats().bufferStorages, 0u) << "a dynamic buffer's storage waits for its first use";
    gl->ResetStats();
    auto colour = [](int i) { return GfxArgb(255, 30u * static_cast<uint32_t>(i), 255u - 30u * static_cast<uint32_t>(i), 128); };
    for (int i = 0; i < 8; ++i) {
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, kLockDiscard), kResultOk);
        auto* v = static_cast<GfxScreenVertex*>(data);
        const float x0 = static_cast<float>(i * 8) - 0.5f, x1 = x0 + 8.0f;
        v[0] = {x0, -0.5f, 0.5f, 1.0f, colour(i), 0, 0};
        v[1] = {x1, -0.5f, 0.5f, 1.0f, colour(i), 0, 0};
        v[2] = {x0, 15.5f, 0.5f, 1.0f, colour(i), 0, 0};
        v[3] = {x1, 15.5f, 0.5f, 1.0f, colour(i), 0, 0};
        ASSERT_EQ(vb->Unlock(), kResultOk);
        gl->SetStreamSource(vb.get(), 0);
        ASSERT_EQ(gl->DrawPrimitive(GfxPrimitive::TriangleStrip, 0, 2), kResultOk);
    }
    std::vector<uint32_t> row;
    ASSERT_EQ(gl->ReadPixels(0, 8, kSize, 1, &row), kResultOk);
    for (int i = 0; i < 8; ++i)
        ExpectColour(row[static_cast<size_t>(i * 8 + 4)], colour(i), "square " + std::to_string(i));
    EXPECT_GE(gl->GetStats().bufferStorages, 1u);
    EXPECT_LE(gl->GetStats().bufferStorages, 4u) << "a buffer keeps at most four storages in flight";
}

INSTANTIATE_TEST_SUITE_P(Buffers, BatchGl, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& buffers) {
                             return buffers.param ? "Persistent" : "MappedPerLock";
                         });

} // namespace
