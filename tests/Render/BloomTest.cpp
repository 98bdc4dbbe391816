#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Core/PGameObject.h"
#include "Platform/Results.h"
#include "Render/Bloom.h"
#include "Render/PEffect.h"
#include "Render/PMaterialManager.h"
#include "Render/PRenderObject.h"
#include "RenderFixture.h"

using namespace Platform;

namespace {

std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fixed-function stand-in for the speed blur with the parameters the pass sets.
const char* kSpeedBlurEffect =
    "texture tex0; texture tex1; float SpeedRatio = 0; int Forward = 0;\n"
    "technique T { pass P0 { Texture[0] = <tex0>; ColorOp[0] = SelectArg1; } }\n";

struct SPQuadEdges {
    float left, top, right, bottom;
};

SPQuadEdges Edges(const GfxRecord& draw)
{
    GfxScreenVertex v[4] = {};
    EXPECT_EQ(draw.vertices.size(), sizeof(v));
    if (draw.vertices.size() == sizeof(v))
        std::memcpy(v, draw.vertices.data(), sizeof(v));
    return {v[2].x, v[0].y, v[0].x, v[1].y};
}

class BloomTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/bloom.fx", "Data/Effects/bloom2.fx"})
            folder.Write(f, SampleFile(f));
        folder.Write("Data/Effects/bloomblur.fx", kSpeedBlurEffect);
        Config::bloom = 1;
        Config::blur = 1;
        ASSERT_TRUE(StartRender());
    }

    // One frame's post-process as the renderer's hook runs it; returns the draws it made.
    std::vector<const GfxRecord*> RunPasses(CPBloom& post)
    {
        recorder->ClearRecords();
        recorder->BeginScene();
        post.RenderSpeedBlur();
        post.Render();
        recorder->EndScene();
        return Calls(GfxCall::DrawPrimitiveFrom);
    }
    const void* TextureAt(const GfxRecord* draw) const
    {
        const void* texture = nullptr;
        for (const GfxRecord& r : recorder->Records()) {
            if (&r == draw)
                break;
            if (r.call == GfxCall::SetTexture && r.args[0] == 0)
                texture = r.object;
        }
        return texture;
    }
    std::vector<const GfxRecord*> Calls(GfxCall call) const
    {
        std::vector<const GfxRecord*> out;
        for (const GfxRecord& r : recorder->Records()) {
            if (r.call == call)
                out.push_back(&r);
        }
        return out;
    }
};

TEST_F(BloomTest, BloomCopiesTheFrameAtAQuarterOfItsSizeGlowsThereAndAdds)
{
    Config::blur = 0;
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    ASSERT_NE(post.GetBloomEffect(), nullptr);
    ASSERT_NE(post.GetGlowEffect(), nullptr);
    GfxSurface* back = recorder->GetRenderTarget();
    GfxSurface* a = post.GetTargetA()->GetSurface(0);
    GfxSurface* c = post.GetTargetC()->GetSurface(0);
    GfxSurface* d = post.GetTargetD()->GetSurface(0);
    EXPECT_EQ(post.GetTargetA()->GetWidth(), 256);
    EXPECT_EQ(post.GetTargetA()->GetHeight(), 192);
    EXPECT_EQ(post.GetTargetC()->GetWidth(), 256);
    EXPECT_EQ(post.GetTargetD()->GetHeight(), 192);

    // Blur clear: only the bloom runs, two effect passes over the quarter quad and the composite,
    // over the whole screen where the device cannot read the glow back.
    const auto draws = RunPasses(post);
    ASSERT_EQ(draws.size(), 3u);
    const auto copies = Calls(GfxCall::CopySurface);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->object, a);
    EXPECT_GE(copies[0]->result, 0);

    // The bright pass reads the copy into C, the glow reads C into D, the composite adds D.
    std::vector<const void*> targets;
    for (const GfxRecord* r : Calls(GfxCall::SetRenderTarget))
        targets.push_back(r->object);
    EXPECT_EQ(targets, (std::vector<const void*>{c, d, back}));
    EXPECT_EQ(Edges(*draws[0]).right, 255.5f);
    EXPECT_EQ(Edges(*draws[1]).bottom, 191.5f);
    const auto reads = Calls(GfxCall::ReadSurface);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]->object, d);
    const SPQuadEdges full = Edges(*draws[2]);
    EXPECT_EQ(full.left, -0.5f);
    EXPECT_EQ(full.top, -0.5f);
    EXPECT_EQ(full.right, 1023.5f);
    EXPECT_EQ(full.bottom, 767.5f);
    EXPECT_EQ(recorder->GetRenderTarget(), back);
    EXPECT_EQ(recorder->GetTexture(0), post.GetTargetD());

    EXPECT_EQ(TextureAt(draws[0]), post.GetTargetA());
    EXPECT_EQ(TextureAt(draws[1]), post.GetTargetC());
    EXPECT_EQ(TextureAt(draws[2]), post.GetTargetD());
    EXPECT_EQ(StateAt(draws[2], GfxRenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(StateAt(draws[2], GfxRenderState::SrcBlend), static_cast<uint32_t>(kBlendOne));
    EXPECT_EQ(StateAt(draws[2], GfxRenderState::DestBlend), static_cast<uint32_t>(kBlendOne));
    EXPECT_EQ(StateAt(draws[0], GfxRenderState::DepthEnable), 0u);
    EXPECT_EQ(StateAt(draws[0], GfxRenderState::Lighting), 0u);

    // Afterwards the scene states are back.
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::AlphaBlendEnable), 0u);
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::SrcBlend), static_cast<uint32_t>(kBlendSrcAlpha));
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::DestBlend), static_cast<uint32_t>(kBlendInvSrcAlpha));
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::DepthEnable), 1u);
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::DepthWrite), 1u);
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::Lighting), 1u);
    EXPECT_EQ(recorder->GetRenderState(GfxRenderState::FogEnable), 1u);
    EXPECT_EQ(recorder->GetStageState(0, GfxStageState::AlphaOp), static_cast<uint32_t>(kOpDisable));
    EXPECT_EQ(recorder->GetSamplerState(0, GfxSamplerState::AddressU), static_cast<uint32_t>(kAddressWrap));
    EXPECT_EQ(recorder->GetStates().layout, GfxVertexLayout::Scene);
}

// On a graphics processor the composite reads nothing back (the read would wait for the frame
// drawn so far) and covers the whole screen.
TEST_F(BloomTest, OnAGraphicsProcessorTheCompositeCoversTheScreenWithoutAReadBack)
{
    Config::blur = 0;
    GfxCaps caps = recorder->GetCaps();
    caps.cpuRaster = false;
    recorder->SetCaps(caps);
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    const auto draws = RunPasses(post);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_TRUE(Calls(GfxCall::ReadSurface).empty());
    const SPQuadEdges full = Edges(*draws[2]);
    EXPECT_EQ(full.left, -0.5f);
    EXPECT_EQ(full.top, -0.5f);
    EXPECT_EQ(full.right, 1023.5f);
    EXPECT_EQ(full.bottom, 767.5f);
    EXPECT_EQ(TextureAt(draws[2]), post.GetTargetD());
}

// While the car goes fast the speed blur runs first: it smears the frame's copy into B, and the
// bloom reads the same copy. The smear, by its share from the edges in (none within half the way
// to the edges' middles, all of it from those middles out), and the glow are made into one
// quarter-size picture, which one pass over the screen lays over the frame. Below the speed the
// smear starts at, and standing still, it draws nothing, and the bloom makes its own copy.
TEST_F(BloomTest, SpeedBlurRunsFirstWhileTheCarGoesFast)
{
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    ASSERT_NE(post.GetSpeedBlurEffect(), nullptr);
    EXPECT_EQ(post.GetTargetB()->GetWidth(), 256);
    Vec3 velocity(0.0f, 20.0f, 0.0f);
    post.SetVelocitySource([&](Vec3* v) { *v = velocity; return true; });

    auto draws = RunPasses(post);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(Calls(GfxCall::CopySurface).size(), 1u) << "the frame is copied once";
    EXPECT_EQ(TextureAt(draws[0]), post.GetTargetA());
    EXPECT_EQ(Edges(*draws[0]).right, 255.5f);
    EXPECT_EQ(TextureAt(draws[1]), post.GetTargetA()) << "the bright pass reads the same copy";
    // The share's mesh: 8 x 8 cells over the quarter-size target, two triangles each; the share
    // at the edges is half the way from the starting ratio 0.6 to full speed (0.8 at 20 units a
    // second) of the whole share 0.5, times the reach.
    const GfxRecord& share = *draws[3];
    EXPECT_EQ(TextureAt(&share), post.GetTargetB());
    std::vector<GfxScreenVertex> mesh(share.vertices.size() / sizeof(GfxScreenVertex));
    ASSERT_EQ(mesh.size(), 384u);
    std::memcpy(mesh.data(), share.vertices.data(), share.vertices.size());
    float right = 0.0f;
    for (const GfxScreenVertex& v : mesh) {
        const uint32_t alpha = v.diffuse >> 24;
        right = std::max(right, v.x);
        if (2.0f * std::hypot(v.u - 0.5f, v.v - 0.5f) <= 0.5f) {
            EXPECT_EQ(alpha, 0u) << "the middle keeps the frame: " << v.u << " " << v.v;
        }
        if (v.u == 0.0f || v.u == 1.0f || v.v == 0.0f || v.v == 1.0f) {
            EXPECT_EQ(alpha, 64u) << "the edges take the smear's whole share";
        }
    }
    EXPECT_EQ(right, 255.5f);
    // The screen pass: that picture over the frame by its alpha, the glow in it added.
    const GfxRecord& composite = *draws[4];
    EXPECT_EQ(Edges(composite).right, 1023.5f);
    EXPECT_EQ(TextureAt(&composite), post.GetTargetC());
    EXPECT_EQ(StateAt(&composite, GfxRenderState::SrcBlend), static_cast<uint32_t>(kBlendOne));
    EXPECT_EQ(StateAt(&composite, GfxRenderState::DestBlend), static_cast<uint32_t>(kBlendInvSrcAlpha));
    const std::vector<float>* ratio = post.GetSpeedBlurEffect()->GetValue("SpeedRatio");
    ASSERT_NE(ratio, nullptr);
    EXPECT_FLOAT_EQ((*ratio)[0], 0.8f);
    EXPECT_EQ((*post.GetSpeedBlurEffect()->GetValue("Forward"))[0], 1.0f);
    // The states go back.
    EXPECT_EQ(recorder->GetStageState(1, GfxStageState::ColorOp), static_cast<uint32_t>(kOpDisable));
    EXPECT_EQ(recorder->GetTexture(1), nullptr);

    // Below the starting speed, standing still, and with no level (no car): no smear is drawn.
    velocity = Vec3(0.0f, 14.0f, 0.0f);
    EXPECT_EQ(RunPasses(post).size(), 3u);
    velocity = Vec3();
    draws = RunPasses(post);
    EXPECT_EQ(draws.size(), 3u);
    EXPECT_EQ(Calls(GfxCall::CopySurface).size(), 1u) << "the bloom's own copy";
    post.SetVelocitySource([](Vec3*) { return false; });
    EXPECT_EQ(RunPasses(post).size(), 3u);
    EXPECT_EQ((*post.GetSpeedBlurEffect()->GetValue("SpeedRatio"))[0], 0.0f);
}

TEST(BloomSpeedRatio, FollowsTheSpeedUpToOne)
{
    const struct {
        Vec3 velocity;
        float ratio;
    } cases[] = {{{0.0f, 0.0f, 0.0f}, 0.0f}, {{0.0f, 12.5f, 0.0f}, 0.5f}, {{30.0f, 0.0f, 0.0f}, 1.0f},
                 {{0.0f, 0.0f, -90.0f}, 1.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(CPBloom::SpeedRatio(&c.velocity), c.ratio) << c.velocity.x << " " << c.velocity.y;
    EXPECT_EQ(CPBloom::SpeedRatio(nullptr), 0.0f);
}

// The smear's share follows the speed blur effect's tuning: none up to its starting ratio, its
// whole share at full speed; without the values the defaults hold.
TEST_F(BloomTest, SpeedBlurShareFollowsTheEffectsTuning)
{
    const struct {
        const char* values;
        float ratio, share;
    } cases[] = {
        {"", 0.3f, 0.0f}, {"", 0.6f, 0.0f}, {"", 0.8f, 0.25f}, {"", 1.0f, 0.5f},
        {"float Start = 0.2; float Share = 1; float Inner = 0;", 0.6f, 0.5f},
        {"float Start = 1; float Share = 0.4;", 0.99f, 0.0f},
        {"float Start = 1; float Share = 0.4;", 1.0f, 0.4f},
        {"float Start = -3; float Share = 7;", 0.5f, 0.5f},  // clamped to [0, 1]
    };
    for (const auto& c : cases) {
        folder.Write("Data/Effects/bloomblur.fx", std::string(c.values) + kSpeedBlurEffect);
        CPBloom post;
        ASSERT_EQ(post.Init(recorder), kResultOk);
        EXPECT_NEAR(post.BlurShare(c.ratio), c.share, 1e-6f) << c.values << " at " << c.ratio;
    }
}

// The composite covers a tile when a texel in it, or one just beside it that the linear filter
// blends in, has any of the bits asked for.
TEST(BloomTiles, CoverWhatTheFilterReads)
{
    constexpr int W = CPBloom::kTargetWidth, H = CPBloom::kTargetHeight, C = CPBloom::kTileColumns;
    const struct {
        int x, y;
        uint32_t texel, bits;
        std::vector<int> tiles;  // column + C * row
    } cases[] = {
        {20, 20, 0x00010000u, CPBloom::kColour, {2 + C * 2}},
        {0, 0, 0x00000001u, CPBloom::kColour, {0}},
        {15, 8, 0x00000100u, CPBloom::kColour, {1 + C, 2 + C, 1, 2}},  // on the edges of tiles 2 across, 0 up
        {W - 1, H - 1, 0x00ffffffu, CPBloom::kColour, {C * CPBloom::kTileRows - 1}},
        {20, 20, 0x80000000u, CPBloom::kColour, {}},  // alpha alone adds nothing
        {20, 20, 0x80000000u, CPBloom::kColourAndAlpha, {2 + C * 2}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> picture(static_cast<size_t>(W * H), 0xff000000u & ~c.bits);
        picture[static_cast<size_t>(c.y * W + c.x)] = c.texel;
        const std::vector<uint8_t> tiles = CPBloom::CoveredTiles(picture, W, H, c.bits);
        std::vector<int> covered;
        for (size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i])
                covered.push_back(static_cast<int>(i));
        }
        std::vector<int> expected = c.tiles;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(covered, expected) << c.x << "," << c.y;
    }
    // A picture of another size is not trusted: every tile.
    const std::vector<uint8_t> all = CPBloom::CoveredTiles(std::vector<uint32_t>(16), 4, 4, CPBloom::kColour);
    EXPECT_EQ(std::count(all.begin(), all.end(), 1), C * CPBloom::kTileRows);
}

TEST_F(BloomTest, MissingPiecesSkipTheirPass)
{
    folder.Write("Data/Effects/bloom2.fx", "technique { pass { Lighting = ; } }");
    std::remove((folder.Path() / "Data/Effects/bloomblur.fx").c_str());

    std::unique_ptr<CPEffect> effect;
    EXPECT_LT(CPBloom::LoadEffect("bloom2.fx", &effect), 0);
    EXPECT_EQ(effect, nullptr);
    EXPECT_LT(CPBloom::LoadEffect("bloomblur.fx", &effect), 0);
    EXPECT_EQ(effect, nullptr);

    // Without the glow (or the speed-blur effect) nothing is drawn nor copied.
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    EXPECT_EQ(post.GetGlowEffect(), nullptr);
    EXPECT_TRUE(RunPasses(post).empty());
    EXPECT_TRUE(Calls(GfxCall::CopySurface).empty());

    // Without a device nothing loads and nothing runs.
    CPBloom none;
    EXPECT_EQ(none.Init(nullptr), kResultFail);
    EXPECT_EQ(none.GetBloomEffect(), nullptr);
    EXPECT_TRUE(RunPasses(none).empty());

    // Switched off, a complete bloom stays idle too.
    folder.Write("Data/Effects/bloom2.fx", SampleFile("Data/Effects/bloom2.fx"));
    CPBloom off;
    ASSERT_EQ(off.Init(recorder), kResultOk);
    off.SetEnabled(false);
    EXPECT_TRUE(RunPasses(off).empty());
}

TEST_F(BloomTest, DeviceResetRemakesTheTargetsForTheNewBackBuffer)
{
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);

    // The renderer's reset: the old back buffer goes, the bloom follows the new one.
    render->ResetDevice();
    ASSERT_NE(post.GetTargetA(), nullptr);
    ASSERT_NE(post.GetTargetD(), nullptr);
    post.SetVelocitySource([](Vec3* v) { *v = Vec3(0.0f, 20.0f, 0.0f); return true; });
    RunPasses(post);
    const auto copies = Calls(GfxCall::CopySurface);
    ASSERT_EQ(copies.size(), 1u);
    for (const GfxRecord* copy : copies)
        EXPECT_GE(copy->result, 0);

    // A reset to 800 x 600 moves the full-screen quad's right and bottom edges.
    post.ReleaseTargets();
    GfxPresentParams params = recorder->GetParams();
    params.width = 800;
    params.height = 600;
    ASSERT_GE(recorder->Reset(params), 0);
    post.OnResetDevice(recorder);
    EXPECT_EQ(post.GetFullScreenQuad()[0].x, 799.5f);
    EXPECT_EQ(post.GetFullScreenQuad()[1].y, 599.5f);
    EXPECT_EQ(post.GetSmallQuad()[0].x, 255.5f);
    EXPECT_EQ(post.GetTargetB()->GetWidth(), 256);

    // Stopping forgets the effects and the device.
    post.OnLostDevice();
    EXPECT_EQ(post.GetBloomEffect(), nullptr);
    EXPECT_EQ(post.GetTargetA(), nullptr);
    EXPECT_TRUE(RunPasses(post).empty());
}

TEST_F(BloomTest, RendererHookRunsThePassesBeforeTheScreenLayer)
{
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    post.SetVelocitySource([](Vec3* v) { *v = Vec3(0.0f, 20.0f, 0.0f); return true; });
    render->SetBloomHook([&post]() {
        post.RenderSpeedBlur();
        post.Render();
    });
    // Something to post-process: a batch below the screen layers.
    CPMaterialManager materials;
    CPGameObject object("mesh");
    CPRenderObject mesh(&object);
    mesh.SetGeometry(std::vector<SPVertex>(3), {0, 1, 2});
    mesh.SetMaterial(materials.GetMaterial(20, "simple.fx", {}));
    object.SetVisualType(CPGameObject::kVisualMesh);
    object.SetVisual(&mesh);
    object.UpdateMatrices();
    render->Update();  // the first picture, after which the renderer readies its own passes
    render->GetRenderBlock()->AddGameObject(&object);
    recorder->ClearRecords();
    render->Update();
    object.SetVisual(nullptr);
    // The speed blur's copy, which the bloom reads too, and every pass drawn without failing.
    EXPECT_EQ(Calls(GfxCall::CopySurface).size(), 1u);
    EXPECT_EQ(Calls(GfxCall::DrawPrimitiveFrom).size(), 5u);
    for (const GfxRecord* draw : Calls(GfxCall::DrawPrimitiveFrom))
        EXPECT_GE(draw->result, 0);
    render->SetBloomHook(nullptr);
}

// Once its first picture is up the renderer readies its own passes, so a race's first frame
// does not pay for the driver's first run of each: in a scene of their own after the present,
// drawing into the post-process's targets only, and once. The next frame starts from the states
// and target the first one left, as it would without them.
TEST_F(BloomTest, AfterTheFirstPictureTheRendererReadiesItsPassesOnce)
{
    GfxSurface* back = recorder->GetRenderTarget();
    recorder->ClearRecords();
    render->Update();
    const std::vector<GfxRecord>& records = recorder->Records();
    const auto present = std::find_if(records.begin(), records.end(), [](const GfxRecord& r) { return r.call == GfxCall::Present; });
    ASSERT_NE(present, records.end());
    std::vector<GfxCall> after;
    for (auto r = present + 1; r != records.end(); ++r) {
        if (r->call == GfxCall::BeginScene || r->call == GfxCall::EndScene || r->call == GfxCall::CopySurface ||
            r->call == GfxCall::DrawPrimitiveFrom) {
            after.push_back(r->call);
            EXPECT_GE(r->result, 0);
        }
    }
    const std::vector<GfxCall> expected = {GfxCall::BeginScene, GfxCall::CopySurface, GfxCall::DrawPrimitiveFrom,
                                           GfxCall::DrawPrimitiveFrom, GfxCall::DrawPrimitiveFrom, GfxCall::EndScene};
    EXPECT_EQ(after, expected) << "the copy, the bright pass, the glow and the smear";
    EXPECT_EQ(recorder->GetRenderTarget(), back);
    const GfxStateBlock first = recorder->GetStates();

    recorder->ClearRecords();
    render->Update();
    EXPECT_TRUE(Calls(GfxCall::CopySurface).empty()) << "readied once";
    const GfxStateBlock second = recorder->GetStates();
    EXPECT_EQ(first.render, second.render);
    EXPECT_EQ(first.stage, second.stage);
    EXPECT_EQ(first.sampler, second.sampler);
    EXPECT_EQ(first.layout, second.layout);

    // The passes put back every state, texture and target they change.
    CPBloom post;
    ASSERT_EQ(post.Init(recorder), kResultOk);
    recorder->SetRenderState(GfxRenderState::FogEnable, 0);
    recorder->SetRenderState(GfxRenderState::Lighting, 0);
    recorder->SetTexture(0, post.GetTargetB());
    const GfxStateBlock before = recorder->GetStates();
    post.ReadyPasses();
    const GfxStateBlock readied = recorder->GetStates();
    EXPECT_EQ(readied.render, before.render);
    EXPECT_EQ(readied.stage, before.stage);
    EXPECT_EQ(readied.sampler, before.sampler);
    EXPECT_EQ(readied.layout, before.layout);
    EXPECT_EQ(recorder->GetTexture(0), post.GetTargetB());
    EXPECT_EQ(recorder->GetRenderTarget(), back);
}

TEST(ScreenGrid, VerticesIndicesAndDirections)
{
    CPScreenGrid grid;
    grid.Build(1024, 768);
    const auto& v = grid.GetVertices();
    auto at = [](int row, int column) { return row * 5 + column; };
    EXPECT_EQ(grid.GetVertexCount(), 25);
    EXPECT_EQ(v[at(0, 0)].x, -0.5f);
    EXPECT_EQ(v[at(0, 0)].y, -0.5f);
    EXPECT_EQ(v[at(2, 2)].x, 512.0f);
    EXPECT_EQ(v[at(2, 2)].y, 384.0f);
    EXPECT_EQ(v[at(4, 4)].x, 1023.5f);
    EXPECT_EQ(v[at(4, 4)].y, 767.5f);
    EXPECT_EQ(v[at(3, 1)].u, 0.25f);
    EXPECT_EQ(v[at(3, 1)].v, 0.75f);
    const auto& i = grid.GetIndices();
    EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 6), (std::vector<uint16_t>{0, 1, 5, 5, 1, 6}));
    EXPECT_EQ(i[95], at(4, 4));

    // 0 aims from the screen centre, -1 from the top edge's centre.
    const struct {
        float offset;
        Vec2 left;
    } cases[] = {{0.0f, {-1.0f, 0.0f}}, {-1.0f, Vec2Normalize(Vec2(-512.5f, 384.0f))}};
    for (const auto& c : cases) {
        grid.Update(c.offset);
        const Vec2 d = grid.GetDirections()[at(2, 0)];
        EXPECT_FLOAT_EQ(d.x, c.left.x) << c.offset;
        EXPECT_FLOAT_EQ(d.y, c.left.y) << c.offset;
        EXPECT_FLOAT_EQ(grid.GetDirections()[at(4, 2)].y, 1.0f);
    }
}

} // namespace
