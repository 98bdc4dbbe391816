/*
 * Drives CPRender and CPRenderBlock against the recording graphics device that RenderFixture
 * provides, and checks the recorded calls, states and transforms rather than pixels. SetUp writes
 * the sample and inline effect files and starts the renderer. Each test builds meshes, lamps and
 * materials through the helpers, which remember roots and visuals for TearDown, and hands them to
 * the main block. It then calls Frame, which advances g_FrameCount, draws one picture and drops
 * the held draw requests when draws stand till the next step. Picture alone draws again without
 * starting a step. The tests cover batching per material, layer order and cameras, skipping
 * unchanged menu frames, entry expiry, broken effects, the fade quad, projection, lost devices,
 * slot overflow, blending between world steps, debug lines, shared effect values and baked static
 * scenery.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "Core/FrameGlobals.h"
#include "Core/PGameObject.h"
#include "Core/PTaskManager.h"
#include "Fixtures/GameObjectTrees.h"
#include "Platform/Results.h"
#include "Platform/Window.h"
#include "RenderFixture.h"
#include "Render/PEffect.h"
#include "Render/PLight.h"
#include "Render/PMaterialManager.h"
#include "Render/PPerspectiveCamera.h"
#include "Render/PRenderBlock.h"
#include "Render/PRenderObject.h"
#include "Render/PTexture.h"

using namespace Platform;

namespace {

// Reads a file from the source tree's data folder as raw bytes; if the file cannot be opened, the
// stream yields nothing and the result is empty.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Takes the first vertex's diffuse from a draw's recorded vertex bytes. After six floats (x, y, z
// and the normal, 24 bytes), the colour sits at offset 24, as in the SPVertex initialiser the
// quads use. A record shorter than 28 bytes returns 0.
uint32_t FirstDiffuse(const GfxRecord& r)
{
    uint32_t colour = 0;
    if (r.vertices.size() >= 28)
        std::memcpy(&colour, r.vertices.data() + 24, 4);
    return colour;
}

// A renderable whose size can change between being counted into its bucket and being filled,
// as a vertex animation's frame can.
class ChangingRenderable : public IPRenderable {
public:
    explicit ChangingRenderable(CPMaterial* material) : m_material(material) {}
    // Reports its own object size as the size of the renderable.
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "ChangingRenderable"; }
    IPVisual* CreateCopy(CPGameObject*) const override { return nullptr; }
    bool GetFlag() const override { return false; }
    void SetFlag(bool) override {}
    // Both counts are read from the vertices field, so one index per vertex is assumed; a test can
    // change the field between counting and filling.
    int GetVertexCount() override { return vertices; }
    int GetIndexCount() override { return vertices; }
    void Fill(SPVertex* v, uint16_t* i, uint16_t base, const SPPicture&) override
    {
        // Each vertex is zeroed apart from its colour, and each index points at base + k, so a
        // fill of n vertices uses indices base..base+n-1.
        for (int k = 0; k < vertices; ++k) {
            v[k] = SPVertex{};
            v[k].diffuse = colour;
            i[k] = static_cast<uint16_t>(base + k);
        }
    }
    void FillSecond(uint16_t*, int, int*, int*) override {}
    CPSmartPointer<CPMaterial> GetMaterial() const override { return m_material; }

    // Public so that a test can resize the renderable after handing it to a block, and recolour
    // it.
    int vertices = 3;
    uint32_t colour = 0xFF00FF00u;

private:
    CPMaterial* m_material;
};

class FrameTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The global frame counter is saved for TearDown and set to 100, so every test starts from
        // a known step number.
        m_savedFrame = g_FrameCount;
        g_FrameCount = 100;
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/error.fx", "Data/Textures/error.tga"})
            folder.Write(f, SampleFile(f));
        // "one.fx" has a single pass, "two.fx" has two passes, so each of its buckets draws twice,
        // and "broken.fx" does not parse.
        folder.Write("Data/Effects/one.fx", "technique T { pass P0 { Lighting = false; } }");
        folder.Write("Data/Effects/two.fx", "technique T { pass P0 { Lighting = false; } pass P1 { FogEnable = false; } }");
        folder.Write("Data/Effects/broken.fx", "technique { pass { Lighting = ; } }");
        ASSERT_TRUE(StartRender());
        materials = std::make_unique<CPMaterialManager>();
    }
    void TearDown() override
    {
        // Any kernel made by DrawsStandTillTheNextStep is destroyed before the base fixture tears
        // down the renderer.
        kernel.reset();
        RenderFixture::TearDown();
        for (CPGameObject* root : roots)
            DeleteTree(root);
        for (IPVisual* visual : visuals)
            delete visual;
        materials.reset();
        g_pPerspectiveCamera = nullptr;
        g_FrameCount = m_savedFrame;
    }

    // Materials are keyed by layer, effect and texture, so the same effect with "a.tga" and
    // "b.tga" gives two materials and two buckets.
    CPMaterial* Material(int layer, const std::string& effect, const std::string& texture = "a.tga")
    {
        return materials->GetMaterial(layer, effect, {texture}).Get();
    }
    // A mesh of triangles in one colour, under parent or as a new root.
    CPGameObject* Mesh(CPMaterial* material, uint32_t colour, int triangles = 1, CPGameObject* parent = nullptr)
    {
        auto* object = new CPGameObject("mesh");
        auto* mesh = new CPRenderObject(object);
        // One vertex and one index per corner with no sharing, so triangles * 3 vertices with
        // indices 0..n-1.
        std::vector<SPVertex> v(static_cast<size_t>(triangles) * 3);
        std::vector<uint16_t> i(v.size());
        for (size_t k = 0; k < v.size(); ++k) {
            // The first vertex sits at x = 0 in object space, so after a move its drawn x equals
            // the object's x, which is what DrawnX reads.
            v[k].x = static_cast<float>(k);
            v[k].diffuse = colour;
            i[k] = static_cast<uint16_t>(k);
        }
        mesh->SetGeometry(v, i);
        mesh->SetMaterial(material);
        object->SetVisualType(CPGameObject::kVisualMesh);
        object->SetVisual(mesh);
        visuals.push_back(mesh);
        // Only roots are tracked, because DeleteTree frees each root together with the children
        // added under it.
        if (parent)
            parent->AddChild(object);
        else
            roots.push_back(object);
        object->UpdateMatrices();
        return object;
    }
    CPGameObject* Lamp(float x)
    {
        auto* object = new CPGameObject("lamp");
        auto* light = new CPLight();
        light->SetOwner(object);
        // A point light: its position comes from the lamp's world matrix, and ApplyLights hands
        // that position to the device.
        light->Record().type = GfxLightType::Point;
        object->SetVisualType(CPGameObject::kVisualLight);
        object->SetVisual(light);
        object->SetPositionRecursive(Vec3(x, 0, 0));
        object->UpdateMatrices();
        visuals.push_back(light);
        roots.push_back(object);
        return object;
    }
    CPRenderBlock& Block() { return *render->GetRenderBlock(); }
    // A picture of what a step handed over, then the next step begins: what was handed over is
    // forgotten, as the kernel's step-start hook forgets it (without a stepping kernel, the
    // picture forgets it itself).
    void Frame()
    {
        // Each Frame is a new world step, so the renderer sees a new step number.
        ++g_FrameCount;
        Picture();
        if (CPRender::DrawsStandTillNextStep())
            render->ForgetDraws();
    }
    // A picture alone, of the step that ran last: the next step has not begun.
    void Picture()
    {
        // Records are cleared first, so that Draws and the counts see only this picture's calls.
        recorder->ClearRecords();
        render->Update();
    }
    // The x of the first vertex of that colour among the frame's draws (the meshes' first vertex
    // stands at their origin); NaN when none was drawn.
    float DrawnX(uint32_t colour) const
    {
        for (const GfxRecord* r : Draws()) {
            // Steps through the recorded vertex bytes one SPVertex at a time and stops before a
            // partial vertex at the end.
            for (size_t at = 0; at + sizeof(SPVertex) <= r->vertices.size(); at += sizeof(SPVertex)) {
                SPVertex v;
                std::memcpy(&v, r->vertices.data() + at, sizeof(v));
                if (v.diffuse == colour)
                    return v.x;
            }
        }
        return std::numeric_limits<float>::quiet_NaN();
    }
    // The pointers point into the recorder's records and last only until ClearRecords, that is,
    // until the next Picture.
    std::vector<const GfxRecord*> Draws() const
    {
        std::vector<const GfxRecord*> out;
        for (const GfxRecord& r : recorder->Records()) {
            if (r.call == GfxCall::DrawIndexedPrimitive)
                out.push_back(&r);
        }
        return out;
    }
    std::vector<uint32_t> DrawColours() const
    {
        std::vector<uint32_t> out;
        for (const GfxRecord* r : Draws()) {
            // Each draw is also checked to have succeeded, since a draw with a negative result
            // would not show its colour.
            EXPECT_GE(r->result, 0);
            out.push_back(FirstDiffuse(*r));
        }
        return out;
    }

    // A kernel stepping a world, as the game's: the draw requests then stand from one step to the
    // next, across the pictures between (no task runs; the tests draw by hand). The frame globals
    // its making resets are put back.
    void DrawsStandTillTheNextStep()
    {
        // Making the task manager resets the frame globals, so they are saved first and restored
        // after SetWorldBand.
        const int frame = g_FrameCount;
        const double total = g_TotalTime;
        const float delta = g_DeltaTime;
        kernel = std::make_unique<CPTaskManager>();
        kernel->SetWorldBand(1, 2);
        g_FrameCount = frame;
        g_TotalTime = total;
        g_DeltaTime = delta;
    }

    std::unique_ptr<CPMaterialManager> materials;
    std::vector<CPGameObject*> roots;
    std::vector<IPVisual*> visuals;
    std::unique_ptr<CPTaskManager> kernel;

private:
    int m_savedFrame = 0;
};

TEST_F(FrameTest, InvisibleParentHidesItsSubtreeAndVisibleObjectsBatchPerMaterial)
{
    CPMaterial* m = Material(1, "one.fx");
    // Parent and child share one material, so when the parent is visible the pair fills a single
    // bucket.
    CPGameObject* parent = Mesh(m, 0xFF0000FFu);
    Mesh(m, 0xFF0000FFu, 2, parent);
    parent->SetVisible(false);
    Block().AddGameObject(parent);
    // A hidden parent keeps its whole subtree out of the frame's buckets: no bucket is made at
    // all.
    EXPECT_TRUE(Block().GetFrameBuckets().empty());
    Frame();
    EXPECT_TRUE(Draws().empty());
    // A frame with nothing to draw is still presented.
    EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);

    parent->SetVisible(true);
    Block().AddGameObject(parent);
    Frame();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "one draw for the material's bucket";
    // args[3] is 9, the parent's 3 vertices plus the child's 6, and args[5] is 3, its one triangle
    // plus the child's two.
    EXPECT_EQ(draws[0]->args[3], 9u);
    EXPECT_EQ(draws[0]->args[5], 3u);
    EXPECT_GE(draws[0]->result, 0);
}

TEST_F(FrameTest, SameObjectTwiceIsCopiedTwice)
{
    CPGameObject* object = Mesh(Material(1, "one.fx"), 0xFF112233u);
    Block().AddGameObject(object);
    Block().AddGameObject(object);
    ASSERT_EQ(Block().GetFrameBuckets().size(), 1u);
    // Adding the same object twice puts two renderables in the bucket rather than one.
    EXPECT_EQ(Block().GetFrameBuckets()[0]->GetRenderables().size(), 2u);
    Frame();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args[3], 6u);
    // The second copy's indices continue from the first copy's: first..first+5 over 6 vertices.
    const uint16_t first = static_cast<uint16_t>(draws[0]->args[2]);
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{first, uint16_t(first + 1), uint16_t(first + 2),
                                                        uint16_t(first + 3), uint16_t(first + 4), uint16_t(first + 5)}));
}

TEST_F(FrameTest, LightsQueueUpToThirtyAndAddNoGeometry)
{
    CPGameObject* lamp = Lamp(4.0f);
    Block().AddGameObject(lamp);
    // A light adds no bucket; it only lengthens the renderer's light queue.
    EXPECT_TRUE(Block().GetFrameBuckets().empty());
    EXPECT_EQ(render->GetLightCount(), 1);
    // With 41 lamps added in all, only the first 30 are kept.
    for (int i = 0; i < 40; ++i)
        Block().AddGameObject(lamp);
    EXPECT_EQ(render->GetLightCount(), 30) << "lights beyond 30 are dropped";
    Frame();
    EXPECT_EQ(render->GetLightCount(), 0) << "the queue is emptied as each step begins";
    EXPECT_TRUE(Draws().empty());

    for (int i = 0; i < 3; ++i)
        Block().AddGameObject(lamp);
    recorder->ClearRecords();
    // ApplyLights hands the 3 queued lights to the device. The third light's position is the
    // lamp's (4, 0, 0), and only slots 0..2 are enabled.
    render->ApplyLights();
    EXPECT_EQ(recorder->Count(GfxCall::SetLight), 3u);
    const GfxStateBlock& s = recorder->GetStates();
    EXPECT_EQ(s.lights[2].position, Vec3(4, 0, 0));
    for (int i = 0; i < kGfxMaxLights; ++i)
        EXPECT_EQ(s.lightEnabled[static_cast<size_t>(i)], i < 3) << i;
    // Applying the lights also empties the queue.
    EXPECT_EQ(render->GetLightCount(), 0);
}

TEST_F(FrameTest, BucketsWithNothingToDrawAreNotDrawn)
{
    CPMaterial* a = Material(1, "one.fx", "a.tga");
    CPMaterial* b = Material(1, "one.fx", "b.tga");
    CPGameObject* ma = Mesh(a, 0xFFAA0000u);
    CPGameObject* mb = Mesh(b, 0xFFBB0000u);
    Block().AddGameObject(ma);
    Block().AddGameObject(mb);
    Frame();
    // Different textures make different materials, so each mesh gets its own bucket and its own
    // draw.
    EXPECT_EQ(Draws().size(), 2u);

    // b's bucket stays in the block but is not in this frame: it is not offered to b.
    Block().AddGameObject(ma);
    // A render object with no geometry and material b stands for b's particles this frame.
    auto* empty = new CPRenderObject(ma);
    visuals.push_back(empty);
    empty->SetMaterial(b);
    Block().AddParticles(empty);
    // Prepare offers each bucket's renderables to its material; b is offered the empty renderable
    // even though it will draw nothing.
    render->GetRenderBlock()->Prepare();
    EXPECT_EQ(a->GetObjects().size(), 1u);
    EXPECT_EQ(b->GetObjects().size(), 1u) << "a bucket with a renderable is offered";
    // The lists filled by this hand-made Prepare are cleared, so the Frame below starts from empty
    // lists.
    b->ClearObjects();
    a->ClearObjects();
    Frame();
    EXPECT_EQ(DrawColours(), (std::vector<uint32_t>{0xFFAA0000u})) << "an empty renderable draws nothing";
}

TEST_F(FrameTest, LayersDrawInOrderWithTheirCamerasAndEachEffectOnce)
{
    Config::bloom = 1;
    CPBaseCamera chase;
    Mat4 view = MatTranslation(1, 2, 3);
    // Layer 10's camera is set to a known view, so the view seen at bloom time shows which camera
    // was last applied.
    chase.SetMatrix(&view);
    render->SetLayerCamera(10, &chase);
    std::vector<size_t> bloomAt;
    Mat4 viewAtBloom;
    // The hook records how many draws came before bloom, and the view matrix bound at that moment.
    render->SetBloomHook([&] {
        bloomAt.push_back(Draws().size());
        viewAtBloom = recorder->GetTransform(GfxTransform::View);
    });

    struct Placed {
        int layer;
        const char* effect;
        const char* texture;
        uint32_t colour;
    };
    // Each colour encodes where it was placed. For layer 16 the byte at bits 8..15 is 0x16; for
    // layer 30 the byte at bits 16..23 is 0x03. In layer 30 the low byte is 1 or 4 for one.fx and
    // 2 or 3 for two.fx.
    const Placed placed[] = {
        {200, "one.fx", "a.tga", 0xFF000200u}, {30, "two.fx", "a.tga", 0xFF030002u}, {16, "one.fx", "a.tga", 0xFF001601u},
        {30, "one.fx", "b.tga", 0xFF030001u},  {16, "one.fx", "b.tga", 0xFF001602u}, {30, "two.fx", "b.tga", 0xFF030003u},
        {-5, "one.fx", "a.tga", 0xFFFFFFFFu},  {30, "one.fx", "a.tga", 0xFF030004u},
    };
    for (const Placed& p : placed)
        Block().AddGameObject(Mesh(Material(p.layer, p.effect, p.texture), p.colour));
    Frame();

    const std::vector<uint32_t> colours = DrawColours();
    // Counting the draws: layer 16 has 2 one.fx buckets, so 2 draws. Layer 30 has 2 one.fx buckets
    // and 2 two.fx buckets drawn twice, so 6. Layer 200 has 1, and layer -5 has 0. That makes 9.
    ASSERT_EQ(colours.size(), 9u) << "two.fx draws each bucket once per pass; layer -5 never draws";
    // Layers ascend: 16 twice, then 30 (six draws), then 200.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ((colours[i] >> 8) & 0xFF, 0x16u) << i;
    for (size_t i = 2; i < 8; ++i)
        EXPECT_EQ((colours[i] >> 16) & 0xFF, 0x03u) << i;
    EXPECT_EQ(colours[8], 0xFF000200u);
    // Within layer 30 each effect's materials come together: one.fx's two, two.fx's two (x2 passes).
    std::vector<bool> isTwo;
    for (size_t i = 2; i < 8; ++i)
        isTwo.push_back((colours[i] & 0xFF) == 2 || (colours[i] & 0xFF) == 3);
    // Whichever effect comes first in layer 30, its draws are together: if two.fx is first, it
    // takes positions 0..3 of the six; otherwise 2..5.
    const bool twoFirst = isTwo[0];
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(isTwo[i], twoFirst ? i < 4 : i >= 2) << i;
    // Bloom runs after the eight scene draws and before layer 200's draw.
    EXPECT_EQ(bloomAt, (std::vector<size_t>{8u})) << "bloom runs once, before the first layer of 195 or above";

    // Layers 16 and 30 have no camera: they keep the one of layer 10; the screen layer has its own.
    EXPECT_EQ(viewAtBloom, view);
    // By the end of the frame, the view bound is the one from layer 195's own camera.
    EXPECT_EQ(recorder->GetTransform(GfxTransform::View), render->GetLayerCamera(195)->GetView());
    EXPECT_TRUE(Material(-5, "one.fx")->GetObjects().empty()) << "a negative layer's lists do not grow";
}

// A menu's frame draws on the screen layers only: below them the frame is the cleared black,
// and a post-process over it would add nothing, so none is run.
TEST_F(FrameTest, PostProcessRunsOnlyOverAScene)
{
    Config::bloom = 1;
    int runs = 0;
    // The hook counts how many times the post-process runs.
    render->SetBloomHook([&] { ++runs; });
    Block().AddGameObject(Mesh(Material(200, "one.fx"), 0xFF000200u));
    Frame();
    // A frame with only layer 200 (a screen layer) runs no post-process.
    EXPECT_EQ(runs, 0);
    Block().AddGameObject(Mesh(Material(200, "one.fx"), 0xFF000200u));
    Block().AddGameObject(Mesh(Material(30, "one.fx"), 0xFF030001u));
    Frame();
    // Adding a layer 30 mesh puts a scene under the screen layer, so bloom runs once.
    EXPECT_EQ(runs, 1);
}

// Gives every vertex of the object's mesh the colour: a change on screen.
void Recolour(CPGameObject& object, uint32_t colour)
{
    // Only render objects are recoloured; the vertices are copied, recoloured and set again with
    // the same indices, and other visuals are left as they are.
    if (auto* mesh = dynamic_cast<CPRenderObject*>(object.GetVisual().Get())) {
        std::vector<SPVertex> v = mesh->GetVertices();
        for (SPVertex& vertex : v)
            vertex.diffuse = colour;
        mesh->SetGeometry(v, mesh->GetIndices());
    }
}

// A menu (no level) whose frame would show the picture already on screen draws nothing new:
// no draw, no present, no buffer touched. Anything it shows changing, a repaint the window
// system asks for, or a level draws again.
TEST_F(FrameTest, AnUnchangedMenuFrameIsNotDrawnAgain)
{
    // Skipping unchanged frames only takes effect while no level is loaded, as the last frames
    // below show.
    render->SetSkipUnchangedFrames(true);
    CPGameObject* button = Mesh(Material(200, "one.fx"), 0xFF000200u);
    auto frame = [&](uint32_t colour) {
        // The button is handed in and recoloured every frame, so only the colour passed in decides
        // whether the picture changes.
        Block().AddGameObject(button);
        button->SetVisible(true);
        Recolour(*button, colour);
        Frame();
        const size_t presents = std::count_if(recorder->Records().begin(), recorder->Records().end(),
                                              [](const GfxRecord& r) { return r.call == GfxCall::Present; });
        const size_t locks = std::count_if(recorder->Records().begin(), recorder->Records().end(), [](const GfxRecord& r) {
            // Lock calls count writes to the vertex and index buffers; a skipped frame writes
            // neither.
            return r.call == GfxCall::LockVertexBuffer || r.call == GfxCall::LockIndexBuffer;
        });
        return std::tuple{Draws().size(), presents, locks};
    };
    // The first frame draws once, presents once, and locks each buffer once.
    EXPECT_EQ(frame(0xFF000200u), (std::tuple{size_t{1}, size_t{1}, size_t{2}}));
    EXPECT_EQ(frame(0xFF000200u), (std::tuple{size_t{0}, size_t{0}, size_t{0}})) << "the same picture";
    EXPECT_EQ(render->GetUnchangedFramesSkipped(), 1);
    EXPECT_EQ(frame(0xFF000300u), (std::tuple{size_t{1}, size_t{1}, size_t{2}})) << "a new colour";
    EXPECT_EQ(frame(0xFF000300u), (std::tuple{size_t{0}, size_t{0}, size_t{0}}));
    // A new fade forces one drawn frame; the frame after it is skipped again.
    render->SetFade(0.5f);
    EXPECT_EQ(std::get<1>(frame(0xFF000300u)), 1u) << "a fade";
    EXPECT_EQ(std::get<1>(frame(0xFF000300u)), 0u);
    Platform::RequestRepaint();
    EXPECT_EQ(std::get<1>(frame(0xFF000300u)), 1u) << "the window system's request";
    render->SetLevelLoaded(true);
    // With a level loaded, identical frames are presented every time.
    EXPECT_EQ(std::get<1>(frame(0xFF000300u)), 1u) << "a level's frames are always drawn";
    EXPECT_EQ(std::get<1>(frame(0xFF000300u)), 1u);
    // The level flag is cleared again before the next test.
    render->SetLevelLoaded(false);
}

// Each menu frame drawn is counted with what kept it from being left undrawn, for the reports the
// log gets once a second; a frame left undrawn is counted as such.
TEST_F(FrameTest, ADrawnMenuFrameCountsWhyItWasDrawn)
{
    using Causes = CPRender::SPFrameCauses;
    render->SetSkipUnchangedFrames(true);
    CPGameObject* button = Mesh(Material(200, "one.fx"), 0xFF000200u);
    // The cause counters add up over the renderer's life, so each step's figures are the
    // difference between before and after its frame.
    const auto frame = [&](uint32_t colour) {
        const Causes before = render->GetFrameCauses();
        Block().AddGameObject(button);
        Recolour(*button, colour);
        Frame();
        return render->GetFrameCauses() - before;
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        uint32_t colour;
        int Causes::*cause;  // null: not drawn
        int causes;          // how many causes the frame had
    };
    // The first picture has three causes at once; each later drawn frame has exactly one.
    const Step steps[] = {
        {"the first picture", [] {}, 0xFF000200u, &Causes::firstPicture, 3},
        {"the same picture", [] {}, 0xFF000200u, nullptr, 0},
        {"a new colour", [] {}, 0xFF000300u, &Causes::batchesChanged, 1},
        {"a fade", [&] { render->SetFade(0.5f); }, 0xFF000300u, &Causes::queueChanged, 1},
        {"the window system's request", [] { Platform::RequestRepaint(); }, 0xFF000300u, &Causes::repaint, 1},
        {"a level", [&] { render->SetLevelLoaded(true); }, 0xFF000300u, &Causes::levelLoaded, 1},
        {"skipping off", [&] { render->SetSkipUnchangedFrames(false); }, 0xFF000300u, &Causes::skipOff, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const Causes c = frame(step.colour);
        EXPECT_EQ(c.drawn, step.cause ? 1 : 0);
        // A skipped frame counts as undrawn and adds no cause.
        EXPECT_EQ(c.undrawn, step.cause ? 0 : 1);
        if (step.cause) {
            EXPECT_EQ(c.*step.cause, 1);
        }
        // All seven causes are added up, so a cause other than the expected one would show in the
        // total.
        EXPECT_EQ(c.levelLoaded + c.skipOff + c.overOneSlot + c.firstPicture + c.repaint + c.batchesChanged +
                      c.queueChanged,
                  step.causes);
    }
    render->SetLevelLoaded(false);
}

TEST_F(FrameTest, UnusedEntriesExpireAfterTenFramesAndRegisterAgain)
{
    CPMaterial* m = Material(5, "one.fx");
    CPGameObject* object = Mesh(m, 0xFF000001u);
    Block().AddGameObject(object);
    Frame();
    ASSERT_TRUE(m->IsRegistered());
    // The reference to layer 5's entry stays in use across the frames below.
    const SPLayerEntry& layer = render->GetLayers().at(5);
    EXPECT_EQ(layer.useCount, 1);
    // The object is not handed in again, so from here on the material has no bucket.
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(m->IsRegistered()) << "ten frames without a bucket: still queued";
    EXPECT_EQ(layer.effects.size(), 1u);
    // This is the eleventh frame without a bucket: the material is dropped, the layer's use count
    // falls to 0, and the effect's entry stays with an empty material list.
    Frame();
    EXPECT_FALSE(m->IsRegistered()) << "the eleventh frame drops it";
    EXPECT_EQ(layer.useCount, 0);
    EXPECT_EQ(layer.effects.at(m->GetEffect()).materials.size(), 0u);

    // Handing the object in again registers the material anew, and it draws in the same frame.
    Block().AddGameObject(object);
    Frame();
    EXPECT_TRUE(m->IsRegistered());
    EXPECT_EQ(layer.useCount, 1);
    EXPECT_EQ(Draws().size(), 1u);
}

// What a broken effect would draw is drawn once a frame, in the stand-in's flat colour.
TEST_F(FrameTest, BrokenEffectDrawsWithTheStandInAndItsListsAreClearedEveryFrame)
{
    CPMaterial* m = Material(3, "broken.fx");
    // broken.fx does not parse, so its effect is not valid.
    ASSERT_FALSE(m->GetEffect()->IsValid());
    CPGameObject* object = Mesh(m, 0xFF000003u);
    for (int i = 0; i < 3; ++i) {
        Block().AddGameObject(object);
        Frame();
        EXPECT_EQ(DrawColours(), (std::vector<uint32_t>{0xFF000003u})) << "frame " << i;
        // The last TextureFactor set before the first draw is the flat colour the broken effect is
        // drawn in.
        uint32_t factor = 0;
        for (const GfxRecord& r : recorder->Records()) {
            if (r.call == GfxCall::DrawIndexedPrimitive)
                break;
            if (r.call == GfxCall::SetRenderState && r.args[0] == static_cast<uint32_t>(GfxRenderState::TextureFactor))
                factor = r.args[1];
        }
        EXPECT_EQ(factor, 0xFFFF00FFu) << "frame " << i;
        // The material's list is empty after each frame, so nothing piles up from one frame to the
        // next.
        EXPECT_TRUE(m->GetObjects().empty()) << "frame " << i;
    }
}

TEST_F(FrameTest, FadeQuadAlphaFollowsTheFadeValue)
{
    struct Case {
        float amount;
        bool drawn;
        uint32_t alpha;
    };
    // The alpha is (1 - amount) * 255, cut to an integer. For example, 0.5 gives 127 and 0.999
    // gives 0. Negative amounts and NaN draw as 0 (alpha 255), and 1 or more draws no quad.
    const Case cases[] = {
        {0.0f, true, 255}, {0.5f, true, 127}, {1.0f, false, 0}, {-3.0f, true, 255},
        {std::numeric_limits<float>::quiet_NaN(), true, 255}, {0.999f, true, 0}, {7.0f, false, 0},
    };
    for (const Case& c : cases) {
        render->SetFade(c.amount);
        Frame();
        const GfxRecord* quad = recorder->Last(GfxCall::DrawPrimitiveFrom);
        ASSERT_EQ(quad != nullptr, c.drawn) << c.amount;
        if (!quad)
            continue;
        // The fade quad is 4 screen vertices drawn straight from memory.
        ASSERT_EQ(quad->vertices.size(), 4u * sizeof(GfxScreenVertex));
        GfxScreenVertex v[4];
        std::memcpy(v, quad->vertices.data(), sizeof(v));
        EXPECT_EQ(v[0].diffuse, c.alpha << 24) << c.amount;
        // The last corner is at (1023.5, 767.5): the far corner of a 1024 by 768 screen less half
        // a pixel.
        EXPECT_FLOAT_EQ(v[3].x, 1023.5f);
        EXPECT_FLOAT_EQ(v[3].y, 767.5f);
    }
    // After the quad, culling, blending and the vertex layout are set back to what the scene draws
    // expect.
    const GfxStateBlock& s = recorder->GetStates();
    EXPECT_EQ(s.Render(GfxRenderState::CullMode), kCullCounterClockwise);
    EXPECT_EQ(s.Render(GfxRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(s.layout, GfxVertexLayout::Scene);
}

TEST_F(FrameTest, ProjectToScreenThroughTheSkyCamera)
{
    CPPerspectiveCamera camera;
    // The eye sits away from the origin and looks along +z, so a direction projects the same way
    // wherever the eye is.
    camera.m_eye = Vec3(50, 60, 70);
    camera.m_target = Vec3(50, 60, 71);
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.Update();
    g_pPerspectiveCamera = &camera;
    Frame();
    // 60 degrees, 4:3: x/w = d.x / (d.z tan 30 * 4/3), y/w = d.y / (d.z tan 30).
    const float t = std::tan(0.5235988f);
    struct Case {
        Vec3 direction;
        float x, y;
    };
    // Worked numbers, with t ≈ 0.5774. The direction (1,0,2) gives 0.5 / 0.7698 ≈ 0.6495, so x ≈
    // 844.5. The direction (0,-1,4) gives 0.25 / t ≈ 0.433, so y ≈ 550.3. Screen y grows
    // downwards.
    const Case cases[] = {
        {{0, 0, 1}, 512.0f, 384.0f},
        {{1, 0, 2}, (0.5f / (t * 4.0f / 3.0f) + 1.0f) * 512.0f, 384.0f},
        {{0, -1, 4}, 512.0f, 384.0f + 384.0f * 0.25f / t},
    };
    for (const Case& c : cases) {
        // The output is filled with 9s first, which shows that all three coordinates are written
        // (z becomes 0).
        Vec3 out(9, 9, 9);
        // The return value is the output pointer that was passed in.
        EXPECT_EQ(render->ProjectToScreen(&out, &c.direction), &out);
        EXPECT_NEAR(out.x, c.x, 1e-3f);
        EXPECT_NEAR(out.y, c.y, 1e-3f);
        EXPECT_EQ(out.z, 0.0f);
    }
}

// A picture between two steps sees the sun through the view it shows: the camera turned in the last
// step from +z towards +x is seen half turned half way there.
TEST_F(FrameTest, APictureSeesTheSunThroughTheViewItShows)
{
    CPPerspectiveCamera camera;
    // The camera looks along +z at the first step, then along (1,0,1) at the next one, 45 degrees
    // round.
    camera.m_target = Vec3(0, 0, 1);
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.Update();
    ++g_FrameCount;
    camera.m_target = Vec3(1, 0, 1);
    camera.m_viewDirty = true;
    camera.Update();
    g_pPerspectiveCamera = &camera;
    struct Case {
        float blend;
        Vec3 seenInTheMiddle;
    } cases[] = {{0.0f, {0, 0, 1}}, {0.5f, {0.5f, 0, 1}}, {1.0f, {1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        Vec3 out;
        render->ProjectToScreen(&out, &c.seenInTheMiddle, SPPicture{g_FrameCount, c.blend});
        EXPECT_NEAR(out.x, 512.0f, 1e-3f);
        EXPECT_NEAR(out.y, 384.0f, 1e-3f);
    }
    g_pPerspectiveCamera = nullptr;
}

TEST_F(FrameTest, LostDeviceSkipsTheFrameAndEverythingIsRebuiltAfterReset)
{
    CPMaterial* m = Material(2, "one.fx");
    CPGameObject* object = Mesh(m, 0xFF000022u);
    Block().AddGameObject(object);
    Frame();
    ASSERT_EQ(DrawColours(), (std::vector<uint32_t>{0xFF000022u}));

    // With the device lost, the frame is skipped: no draw and no present. The frame's bucket lists
    // and the light queue are still emptied.
    recorder->LoseDevice();
    Block().AddGameObject(object);
    Block().AddGameObject(Lamp(1.0f));
    Frame();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(recorder->Count(GfxCall::Present), 0u);
    EXPECT_TRUE(m->GetObjects().empty()) << "the skipped frame's bucket is not drawn later";
    EXPECT_EQ(render->GetLightCount(), 0);

    // After the reset the renderer no longer needs one, and its buffers are rebuilt before the
    // next frame.
    render->ResetDevice();
    ASSERT_FALSE(render->NeedsReset());
    Block().AddGameObject(object);
    Frame();
    EXPECT_EQ(DrawColours(), (std::vector<uint32_t>{0xFF000022u})) << "one draw, from rebuilt buffers";
    EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);
}

TEST_F(FrameTest, BuildDoesNothingWithoutBuffersOrWhenTheLockFails)
{
    CPMaterial* m = Material(2, "one.fx");
    CPGameObject* object = Mesh(m, 0xFF000022u);
    Block().AddGameObject(object);
    // A failed vertex buffer lock leaves the frame with no draws, but it is still presented.
    recorder->FailNext(GfxCall::LockVertexBuffer, kResultInvalidCall);
    Frame();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);

    // The failed index buffer leaves the block with no buffer set at all.
    recorder->FailNext(GfxCall::CreateIndexBuffer, kResultOutOfVideoMemory);
    CPRenderBlock orphan;
    EXPECT_FALSE(orphan.CreateVertexBuffer(false, 2, 16, 16));
    EXPECT_EQ(orphan.GetBufferSet(), nullptr);
    orphan.AddGameObject(object);
    orphan.Prepare();
    // Without buffers, Build reports failure and draws nothing.
    EXPECT_FALSE(orphan.Build(SPPicture{}));
    // The block and the material's list that its Prepare filled are cleared, so the following
    // Frame sees only the main block.
    orphan.Clear();
    m->ClearObjects();
    Frame();
}

TEST_F(FrameTest, BucketsNeverSpanSlotsAndGrownRenderablesStayInsideTheirSlice)
{
    CPMaterial* a = Material(2, "one.fx", "a.tga");
    CPMaterial* b = Material(2, "one.fx", "b.tga");
    CPMaterial* c = Material(2, "one.fx", "c.tga");
    CPRenderBlock block;
    // Two slots of 16 vertices each.
    ASSERT_TRUE(block.CreateVertexBuffer(false, 2, 16, 64));
    ChangingRenderable first(a), grows(a), second(b), third(c);
    second.colour = 0xFF0000BBu;
    // first (9 vertices) and grows (3 vertices) share material a, so a's bucket is counted at 12
    // vertices.
    first.vertices = 9;
    block.AddParticles(&first);
    block.AddParticles(&grows);
    block.AddParticles(&second);
    block.AddParticles(&third);
    // Counted at 3, it would write 12 at the fill: past the slot's 16 vertices.
    grows.vertices = 12;
    // second (b) and third (c) have 9 vertices each. Slot 0 already holds a's 9, so 9 + 9 = 18
    // does not fit and b moves to slot 1. c would then need a third slot.
    second.vertices = 9;
    third.vertices = 9;
    block.Prepare();
    ASSERT_TRUE(block.Build(SPPicture{}));
    const auto& buckets = block.GetFrameBuckets();
    ASSERT_EQ(buckets.size(), 3u);
    // 9 + 12 = 21 would pass 16, so a's bucket is filled with first only.
    EXPECT_EQ(buckets[0]->GetVertexCount(), 9) << "the grown renderable is left out this frame";
    EXPECT_EQ(buckets[1]->GetFirstVertex(), 0) << "a bucket that does not fit moves to the next slot whole";
    EXPECT_NE(buckets[1]->GetVertexBuffer(), buckets[0]->GetVertexBuffer());
    EXPECT_FALSE(buckets[2]->IsFilled()) << "a third slot would overwrite the first: left out this frame";
    Frame();
    std::vector<uint32_t> colours = DrawColours();
    std::sort(colours.begin(), colours.end());
    // Only a's and b's buckets draw: first's default green and second's blue.
    EXPECT_EQ(colours, (std::vector<uint32_t>{0xFF0000BBu, 0xFF00FF00u})) << "materials of an effect have no order";
    for (const GfxRecord* r : Draws())
        EXPECT_EQ(r->args[3], 9u);
    block.Clear();
}

TEST_F(FrameTest, OwnBufferMeshesDrawWithTheirWorldMatrix)
{
    CPMaterial* m = Material(2, "one.fx");
    CPGameObject* object = Mesh(m, 0xFF000044u, 2);
    auto* mesh = dynamic_cast<CPRenderObject*>(object->GetVisual().Get());
    // The mesh gets buffers of its own, made from its 6 vertices and 6 indices; with the flag set,
    // it draws from them instead of a batch.
    mesh->SetMeshBuffers(render->GetMeshBuffers("crate", mesh->GetVertices().data(), mesh->GetIndices().data(), 6, 6));
    mesh->SetFlag(true);
    object->SetPositionRecursive(Vec3(7, 8, 9));
    object->UpdateMatrices();
    Block().AddGameObject(object);
    Frame();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->args[3], 6u);
    EXPECT_EQ(draws[0]->args[5], 2u);
    // The draw reads the mesh's own vertex buffer, and the world transform is the object's
    // translation.
    EXPECT_EQ(draws[0]->object, mesh->GetMeshBuffers()->vertexBuffer.get());
    EXPECT_EQ(recorder->GetTransform(GfxTransform::World), MatTranslation(7, 8, 9));
}

// The pictures come at the display's pace between the world's steps, and each draws what the last
// step handed over: what that step moved between where the step before left it and where it left
// it, at the picture's blend (a batched mesh through its vertices, an own-buffers mesh through its
// world matrix, the camera through its view, a light where it shows the lamp carrying it); what
// stood still from its kept copy. Nothing of it is handed over again, and the next step forgets it.
TEST_F(FrameTest, PicturesBetweenTwoStepsShowWhatTheLastStepMovedAtTheirBlend)
{
    // A kernel exists, so the draw requests stand across several pictures until ForgetDraws.
    DrawsStandTillTheNextStep();
    const float savedBlend = g_StepBlend;
    CPMaterial* m = Material(2, "one.fx");
    CPGameObject* still = Mesh(m, 0xFF000001u);
    CPGameObject* moving = Mesh(m, 0xFF000002u);
    // Past the lines' layer (20), whose matrix would be the last set.
    CPGameObject* crate = Mesh(Material(30, "one.fx"), 0xFF000003u, 2);
    auto* crateMesh = dynamic_cast<CPRenderObject*>(crate->GetVisual().Get());
    crateMesh->SetMeshBuffers(
        render->GetMeshBuffers("crate", crateMesh->GetVertices().data(), crateMesh->GetIndices().data(), 6, 6));
    crateMesh->SetFlag(true);
    CPPerspectiveCamera camera;
    camera.m_target = Vec3(0, 1, 0);
    camera.m_up = Vec3(0, 0, 1);
    camera.m_viewDirty = camera.m_projectionDirty = true;
    camera.Update();
    render->SetLayerCamera(1, &camera);
    // still is placed at x = 3 before the step, so it does not move during the step.
    still->SetPositionRecursive(Vec3(3, 0, 0));
    still->UpdateMatrices();
    CPGameObject* lamp = Lamp(4.0f);

    // During this step, moving goes from 0 to 10, the lamp from 4 to 8, and the eye from the
    // origin to (0,-8,0).
    ++g_FrameCount;  // the step that moves them
    moving->SetPositionRecursive(Vec3(10, 0, 0));
    moving->UpdateMatrices();
    lamp->SetPositionRecursive(Vec3(8, 0, 0));
    lamp->UpdateMatrices();
    Block().AddGameObject(lamp);
    camera.m_eye = Vec3(0, -8, 0);
    camera.m_viewDirty = true;
    camera.Update();
    Block().AddGameObject(still);
    Block().AddGameObject(moving);
    // The debug line is added under layer 20's matrix, so it draws with that matrix.
    render->SetLayerMatrix(MatIdentity(), 20);
    const Vec3 from(1, 2, 3), to(4, 5, 6);
    render->AddDebugLine(0xFFFF00FFu, &from, &to);
    // Worked example at blend 0.25: moving is drawn at x 2.5, still stays at 3, the eye's y is -2,
    // and the lamp's x is 5.
    for (const float blend : {0.25f, 0.75f, 1.0f}) {
        SCOPED_TRACE(blend);
        g_StepBlend = blend;
        Picture();
        EXPECT_NE(recorder->Last(GfxCall::DrawPrimitiveFrom), nullptr) << "the step's lines, in every picture";
        EXPECT_FLOAT_EQ(DrawnX(0xFF000002u), 10.0f * blend);
        EXPECT_FLOAT_EQ(DrawnX(0xFF000001u), 3.0f);
        const Mat4 eye = MatInverse(render->GetPictureView());
        EXPECT_NEAR(eye.m[3][1], -8.0f * blend, 1e-4f);
        // Each picture is presented once, even though no new step has begun.
        EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);
        render->ApplyLights();
        EXPECT_FLOAT_EQ(recorder->GetStates().lights[0].position.x, 4.0f + 4.0f * blend);
    }
    // This is what the next step does on starting; the picture after it has nothing left to draw.
    render->ForgetDraws();
    Picture();
    EXPECT_TRUE(Draws().empty()) << "the next step forgets what the last one handed over";

    ++g_FrameCount;
    // The crate goes from the origin to (0,20,0) in one step, so at blend 0.25 its world
    // translation is (0,5,0).
    crate->SetPositionRecursive(Vec3(0, 20, 0));
    crate->UpdateMatrices();
    Block().AddGameObject(crate);
    g_StepBlend = 0.25f;
    Picture();
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(recorder->GetTransform(GfxTransform::World), MatTranslation(0, 5, 0));
    render->ForgetDraws();
    // The layer camera and the blend are set back before the stack camera goes out of scope.
    render->SetLayerCamera(1, nullptr);
    g_StepBlend = savedBlend;
}

// The menus: a picture of the same step that would show what is on screen is not drawn again.
TEST_F(FrameTest, AMenuPictureOfTheSameStepIsNotDrawnAgain)
{
    DrawsStandTillTheNextStep();
    render->SetSkipUnchangedFrames(true);
    Block().AddGameObject(Mesh(Material(200, "one.fx"), 0xFF000200u));
    // The mesh is handed over in this step, and the first picture of the step draws it.
    ++g_FrameCount;
    Picture();
    EXPECT_EQ(DrawColours(), (std::vector<uint32_t>{0xFF000200u}));
    // Further pictures of the same step show the same thing, so each is skipped without a present.
    for (int picture = 0; picture < 3; ++picture) {
        Picture();
        EXPECT_TRUE(Draws().empty());
        EXPECT_EQ(recorder->Count(GfxCall::Present), 0u);
    }
    EXPECT_EQ(render->GetUnchangedFramesSkipped(), 3);
    render->ForgetDraws();
}

// A renderable freed while the last step's draw requests hold it (an object deleted between two
// pictures) leaves them: the next picture draws the rest.
TEST_F(FrameTest, ARenderableFreedBetweenPicturesLeavesTheDrawRequests)
{
    DrawsStandTillTheNextStep();
    CPMaterial* m = Material(2, "one.fx");
    // Both meshes share material m, so the first picture makes one draw holding both.
    Block().AddGameObject(Mesh(m, 0xFF000005u));
    CPGameObject* gone = Mesh(m, 0xFF000006u);
    Block().AddGameObject(gone);
    ++g_FrameCount;
    Picture();
    ASSERT_EQ(DrawColours().size(), 1u);
    EXPECT_FLOAT_EQ(DrawnX(0xFF000006u), 0.0f);
    IPVisual* visual = gone->GetVisualObject();
    gone->SetVisual(nullptr);
    // The visual is removed from the fixture's list so that TearDown does not delete it a second
    // time.
    visuals.erase(std::find(visuals.begin(), visuals.end(), visual));
    delete visual;
    Picture();
    // The next picture still draws the surviving mesh, but no longer draws the freed one.
    EXPECT_EQ(DrawColours(), (std::vector<uint32_t>{0xFF000005u}));
    EXPECT_TRUE(std::isnan(DrawnX(0xFF000006u)));
    render->ForgetDraws();
}

TEST_F(FrameTest, DebugLinesDrawAfterLayerTwentyUnderOneCameraLayer)
{
    CPBaseCamera chase, other;
    // Layer 16 is the only layer with a camera.
    render->SetLayerCamera(16, &chase);
    render->SetLayerMatrix(MatIdentity(), 20);
    const Vec3 from(1, 2, 3), to(4, 5, 6);
    render->AddDebugLine(0xFFFF00FFu, &from, &to);
    Block().AddGameObject(Mesh(Material(30, "one.fx"), 0xFF000030u));
    Frame();
    const GfxRecord* lines = recorder->Last(GfxCall::DrawPrimitiveFrom);
    ASSERT_NE(lines, nullptr);
    // The line is drawn as a line list of 2 SPVertex: the start and the end, in the line's colour.
    EXPECT_EQ(lines->args[0], static_cast<uint32_t>(GfxPrimitive::LineList));
    ASSERT_EQ(lines->vertices.size(), 2u * sizeof(SPVertex));
    SPVertex v[2];
    std::memcpy(v, lines->vertices.data(), sizeof(v));
    EXPECT_EQ(v[1].x, 4.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFF00FFu);
    // Once drawn, the pending line vertices are released.
    EXPECT_EQ(render->GetPendingDebugVertices(), 0u);
    // The lines come before layer 30's draw.
    const auto& records = recorder->Records();
    EXPECT_LT(lines - records.data(), Draws()[0] - records.data());

    // A second camera layer (18) holds the lines back: their 2 vertices stay pending.
    render->SetLayerCamera(18, &other);
    render->AddDebugLine(0xFFFF00FFu, &from, &to);
    Frame();
    EXPECT_EQ(recorder->Last(GfxCall::DrawPrimitiveFrom), nullptr) << "two camera layers: the lines wait";
    EXPECT_EQ(render->GetPendingDebugVertices(), 2u);
}

TEST_F(FrameTest, SharedEffectValuesAndSkyMatricesComeFromTheCameraAndTheLights)
{
    folder.Write("Data/Effects/shared.fx", R"(
shared float4 g_vLight;
shared float4 g_vLightColor;
shared float4 g_vAmbient;
shared float4 g_vCameraPos;
shared float4x4 g_mViewInv;
technique T { pass P0 { Lighting = false; } }
)");
    // The material's effect turns out to be the manager's shared effect, which is where the values
    // checked below are read.
    CPMaterial* m = Material(1, "shared.fx,shared");
    CPEffect* shared = CPEffectManager::GetInstance()->GetSharedEffect();
    ASSERT_EQ(shared, m->GetEffect());
    GfxLight sun;
    sun.type = GfxLightType::Directional;
    sun.direction = Vec3(0, -1, 0);
    sun.diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    // Queuing succeeds; ApplyLights then passes the sun on before the frame runs.
    ASSERT_TRUE(render->QueueLight(sun));
    render->ApplyLights();
    render->SetAmbientLight(0xFF102030u, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::Ambient), 0xFF102030u);
    CPPerspectiveCamera camera;
    camera.m_eye = Vec3(1, 2, 3);
    camera.m_target = Vec3(1, 2, 13);
    camera.m_viewDirty = true;
    camera.Update();
    g_pPerspectiveCamera = &camera;
    Frame();
    struct Case {
        const char* name;
        std::vector<float> value;
    };
    // The colour values come out doubled. Light colour: (0.5, 0.25, 1, 1) becomes (1, 0.5, 2, 2).
    // Ambient: (0.1, 0.2, 0.3) becomes (0.2, 0.4, 0.6) with w = 2. The light vector is the sun's
    // direction with w = 1.
    const Case cases[] = {
        {"g_vLight", {0, -1, 0, 1}},
        {"g_vLightColor", {1.0f, 0.5f, 2.0f, 2.0f}},
        {"g_vAmbient", {0.2f, 0.4f, 0.6f, 2.0f}},
        {"g_vCameraPos", {1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<float>* v = shared->GetValue(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        ASSERT_EQ(v->size(), 4u) << c.name;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ((*v)[i], c.value[i]) << c.name << " " << i;
    }
    const std::vector<float>* viewInv = shared->GetValue("g_mViewInv");
    ASSERT_NE(viewInv, nullptr);
    // Element 14 is row 3, column 2 of the row-major 4 by 4 matrix.
    EXPECT_FLOAT_EQ((*viewInv)[14], 3.0f) << "the eye's z in the inverse view's translation row";
    // Looking along +z with +y up, the rotation-only view is the identity.
    EXPECT_EQ(g_mSkyView, MatIdentity());
    EXPECT_EQ(g_mSkyViewInverse, MatIdentity());
}

TEST_F(FrameTest, StaticTreesAreBakedOnceAndDrawnFromTheBakedVertices)
{
    CPMaterial* m = Material(2, "one.fx");
    CPGameObject* root = Mesh(m, 0xFF000001u);
    CPGameObject* child = Mesh(m, 0xFF000002u, 2, root);
    CPGameObject* far = Mesh(m, 0xFF000003u);
    // The root shows itself up close and the far mesh from distance 50, so far is baked along with
    // it.
    root->AddLod(root, 0);
    root->AddLod(far, 50);
    CPGameObject* moving = Mesh(m, 0xFF000004u, 1, root);
    // A non-static child is left out of the bake.
    moving->SetStatic(false);
    CPRenderBlock level;
    ASSERT_TRUE(level.CreateVertexBuffer(true, 1, 64, 64));
    ASSERT_TRUE(level.LockBuffers());
    // The second add of the same root bakes nothing more.
    level.AddStaticObject(root);
    level.AddStaticObject(root);
    ASSERT_TRUE(level.UnlockBuffers());
    // 3 + 6 + 3 = 12 vertices: root, child and far, with moving left out.
    EXPECT_EQ(level.GetBufferSet()->GetBakedVertexCount(), 3 + 6 + 3) << "root, child and the far level, once each";

    // A static block takes static objects only; their indices point at the baked vertices.
    level.AddGameObject(child);
    // A static block takes static objects only, so moving adds no bucket here.
    level.AddGameObject(moving);
    level.Prepare();
    ASSERT_TRUE(level.Build(SPPicture{}));
    Frame();
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_GE(draws[0]->result, 0);
    // The child's vertices were baked after the root's 3, so its indices are 3..8.
    EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{3, 4, 5, 6, 7, 8}));
    // Clearing the block gives its static objects back to the main block.
    level.Clear();
}

// The renderer's static blocks: the still scenery's meshes (not an object with levels of detail,
// whose shown mesh depends on the camera) are written once, grouped by material, and drawn whole
// every frame; handed to the main block they are passed over; no frame writes a static buffer
// again. Clearing gives them back to the main block.
TEST_F(FrameTest, StillSceneryIsBakedOnceAndDrawnWholeEveryFrame)
{
    CPMaterial* a = Material(2, "one.fx", "a.tga");
    CPMaterial* b = Material(2, "one.fx", "b.tga");
    CPGameObject* rock = Mesh(a, 0xFF000001u);
    // The rock's child uses material b, so the rock spans two slices of the baked buffer.
    Mesh(b, 0xFF000002u, 2, rock);
    CPGameObject* bank = Mesh(a, 0xFF000003u);
    CPGameObject* pole = Mesh(b, 0xFF000004u);
    // An object with levels of detail is not baked; it stays in the main block.
    pole->AddLod(pole, 0);
    pole->AddLod(Mesh(b, 0xFF000005u), 50);
    render->BakeStaticObjects({rock, bank, pole});
    ASSERT_EQ(render->GetStaticBlocks().size(), 1u);
    // The vertex buffer a draw reads is the last one bound by SetStreamSource before it.
    const auto buffer = [&](const GfxRecord* draw) {
        const void* bound = nullptr;
        for (const GfxRecord& r : recorder->Records()) {
            if (&r == draw)
                break;
            if (r.call == GfxCall::SetStreamSource)
                bound = r.object;
        }
        return bound;
    };
    // The baked vertex buffer is the one the static block keeps in slot 0.
    const void* baked = render->GetStaticBlocks()[0]->GetBufferSet()->GetVertexBuffer(0);
    for (int frame = 0; frame < 3; ++frame) {
        // The three objects are handed to the main block each frame; the main block passes over
        // the ones the static blocks already hold.
        for (CPGameObject* object : {rock, bank, pole})
            Block().AddGameObject(object);
        Frame();
        const auto draws = Draws();
        // a: rock and bank in one slice; b: the rock's child; the pole from the main block.
        ASSERT_EQ(draws.size(), 3u) << frame;
        int fromBaked = 0;
        for (const GfxRecord* draw : draws)
            fromBaked += buffer(draw) == baked ? 1 : 0;
        // Two of the three draws come from the baked buffer, and no frame locks that buffer for
        // writing.
        EXPECT_EQ(fromBaked, 2) << frame;
        for (const GfxRecord& r : recorder->Records())
            EXPECT_FALSE(r.call == GfxCall::LockVertexBuffer && r.object == baked) << frame;
    }
    // Clearing the static objects removes every static block.
    render->ClearStaticObjects();
    EXPECT_TRUE(render->GetStaticBlocks().empty());
    for (CPGameObject* object : {rock, bank, pole})
        Block().AddGameObject(object);
    Frame();
    // With no static blocks, the main block draws a: rock and bank, and b: the rock's child and
    // the pole.
    EXPECT_EQ(Draws().size(), 2u) << "the main block takes them all again, a bucket a material";
}

} // namespace
