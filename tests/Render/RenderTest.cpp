/*
 * Drives the renderer on the recording device from the fixture and checks what it asked of that
 * device: states and matrices after Start, the back-buffer format and mode list picked from what
 * the display offers, the loading-screen quads, device loss and reset, and the buffer ring and
 * named mesh buffers. Each test configures Config before StartRender, because the fixture's
 * defaults (1024 by 768, windowed, 32 bits) are what Start reads. After Start, the recorder holds
 * both the state the device was left in and the list of calls, which ClearRecords empties so that
 * later calls can be counted alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RenderFixture.h"
#include "Core/PLog.h"
#include "Platform/Results.h"
#include "Render/IPDeviceListener.h"
#include "Render/PIVertexBuffer.h"

using namespace Platform;

namespace {

using R = GfxRenderState;
using S = GfxStageState;

TEST_F(RenderFixture, DefaultStatesAfterStart)
{
    ASSERT_TRUE(StartRender());
    const GfxStateBlock& s = recorder->GetStates();
    struct Case {
        R state;
        uint32_t value;
    };
    // Each expected value is the state the recorder holds once Start returns. Float states such as
    // the fog range are compared as their bit patterns through GfxFloatBits, because the block
    // stores every state as a uint32_t.
    const Case cases[] = {
        {R::SpecularEnable, 0}, {R::Lighting, 1}, {R::AlphaBlendEnable, 0}, {R::DepthEnable, 1},
        {R::DepthWrite, 1}, {R::SrcBlend, kBlendSrcAlpha}, {R::DestBlend, kBlendInvSrcAlpha},
        {R::DepthFunc, kCompareLessEqual}, {R::DitherEnable, 0}, {R::Clipping, 1},
        {R::CullMode, kCullCounterClockwise}, {R::DiffuseMaterialSource, kSourceMaterial},
        {R::SpecularMaterialSource, kSourceMaterial}, {R::AmbientMaterialSource, kSourceMaterial},
        {R::FogEnable, 1}, {R::FogVertexMode, kFogLinear}, {R::FogStart, GfxFloatBits(50.0f)},
        {R::FogEnd, GfxFloatBits(692.0f)}, {R::FogDensity, GfxFloatBits(0.0f)}, {R::FogColor, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Render(c.state), c.value) << static_cast<int>(c.state);
    EXPECT_EQ(s.Stage(0, S::ColorOp), kOpModulate);
    EXPECT_EQ(s.Stage(0, S::ColorArg2), kArgDiffuse);
    EXPECT_EQ(s.Stage(0, S::AlphaOp), kOpDisable);
    EXPECT_EQ(s.Stage(1, S::ColorOp), kOpDisable);
    EXPECT_EQ(s.Stage(2, S::AlphaOp), kOpDisable);
    EXPECT_EQ(s.Sampler(0, GfxSamplerState::AddressU), kAddressWrap);
    EXPECT_EQ(s.Sampler(1, GfxSamplerState::AddressV), kAddressClamp);
    EXPECT_EQ(s.Sampler(1, GfxSamplerState::MinFilter), kFilterLinear);
    EXPECT_FLOAT_EQ(s.material.specular.r, 0.3f);
    EXPECT_FLOAT_EQ(s.material.power, 10.0f);
    EXPECT_EQ(s.layout, GfxVertexLayout::Scene);
    // The default view is a usable matrix: the origin lies 14.5 ahead.
    const Vec3 origin = Vec3TransformCoord(Vec3(0, 0, 0), s.transform[static_cast<size_t>(GfxTransform::View)]);
    EXPECT_FLOAT_EQ(origin.z, 14.5f);
    // The screen camera maps pixel (1024, 768) to the clip corner (1, -1).
    CPSmartPointer<CPBaseCamera> screen = render->GetLayerCamera(195);
    ASSERT_TRUE(screen.IsValid());
    const Vec3 corner = Vec3TransformCoord(Vec3(1024, 768, 0), screen->GetView());
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
}

TEST_F(RenderFixture, AnisotropicFilteringTakesTheDeviceMaximum)
{
    // The fixture sets aniso to 0, so this test alone turns it on; both sampler 0 and sampler 1
    // are then expected to use anisotropic minification with the recorder's maximum of 16.
    Config::aniso = 1.0f;
    ASSERT_TRUE(StartRender());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(recorder->GetSamplerState(i, GfxSamplerState::MinFilter), kFilterAnisotropic);
        EXPECT_EQ(recorder->GetSamplerState(i, GfxSamplerState::MaxAnisotropy), 16u);
    }
}

TEST_F(RenderFixture, VsyncKeyOffPresentsAtOnce)
{
    // The fixture does not save vsync, so the test saves it itself and puts it back at the end.
    const int32_t vsync = Config::vsync;
    Config::vsync = 0;
    ASSERT_TRUE(StartRender());
    EXPECT_EQ(recorder->GetParams().swapInterval, 0);
    Config::vsync = vsync;
}

TEST_F(RenderFixture, BackBufferFormatByModeAndAdapter)
{
    struct Case {
        int full, bpp;
        std::vector<GfxFormat> adapter;
        bool starts;
        GfxFormat expected;
        // The failure the player is told of, if any.
        const char* said = nullptr;
    };
    // The cases show the selection. Windowed mode takes A8R8G8B8 even at 16 bits. A 16-bit
    // full-screen request takes the 16-bit format the adapter offers. With none it falls back to
    // 32 bits and tells the player. A 32-bit request with only R5G6B5 offered takes that format
    // without a message. An empty list stops Start with a message.
    const Case cases[] = {
        {0, 16, {GfxFormat::R5G6B5}, true, GfxFormat::A8R8G8B8},  // windowed is always 32 bits
        {1, 32, {GfxFormat::X8R8G8B8, GfxFormat::R5G6B5}, true, GfxFormat::X8R8G8B8},
        {1, 16, {GfxFormat::A1R5G5B5, GfxFormat::R5G6B5}, true, GfxFormat::A1R5G5B5},
        {1, 16, {GfxFormat::A8R8G8B8, GfxFormat::R5G6B5}, true, GfxFormat::R5G6B5},
        {1, 16, {GfxFormat::A8R8G8B8}, true, GfxFormat::A8R8G8B8,
         "the display offers no 16-bit full-screen format; the game runs in 32 bits"},
        {1, 32, {GfxFormat::R5G6B5}, true, GfxFormat::R5G6B5},
        {1, 32, {}, false, GfxFormat::Unknown,
         "the display offers no full-screen format this game can use; the game cannot start"},
    };
    for (const Case& c : cases) {
        Config::fullScreen = c.full;
        Config::screenBPP = c.bpp;
        // The failure count is read before Start so that a told failure can be seen to raise it,
        // since the log keeps failures as well as printing them.
        const uint64_t failures = CPLog::Instance().GetFailureCount();
        testing::internal::CaptureStderr();
        const bool started = StartRender([&](GfxRecorder& r) { r.SetDisplayFormats(c.adapter); });
        const std::string said = testing::internal::GetCapturedStderr();
        // Checked in both directions: cases without a message must print nothing about a
        // full-screen format.
        EXPECT_EQ(said.find("full-screen format") != std::string::npos, c.said != nullptr) << said;
        if (c.said) {
            EXPECT_NE(said.find(std::string("Dravenmoor: ") + c.said + "\n"), std::string::npos) << said;
            EXPECT_GT(CPLog::Instance().GetFailureCount(), failures) << "kept for the window";
        }
        EXPECT_EQ(started, c.starts) << c.full << " " << c.bpp;
        if (started) {
            EXPECT_EQ(recorder->GetParams().backBufferFormat, c.expected) << c.full << " " << c.bpp;
            EXPECT_EQ(recorder->GetParams().swapInterval, 1) << "with the display's refresh";
        }
        // Each case builds a fresh renderer, so the previous one is released before the config
        // changes for the next case.
        render.reset();
    }
}

TEST_F(RenderFixture, ModeListKeepsTheFourSizesOnce)
{
    Config::fullScreen = 1;
    // The list holds a duplicate 640 by 480 entry and two larger sizes. The renderer is expected
    // to keep each accepted size once and to drop the two larger ones.
    ASSERT_TRUE(StartRender([](GfxRecorder& r) {
        r.SetDisplayModes({{1280, 1024, GfxFormat::X8R8G8B8}, {1600, 1200, GfxFormat::X8R8G8B8},
                           {640, 480, GfxFormat::R5G6B5}, {640, 480, GfxFormat::R5G6B5},
                           {800, 600, GfxFormat::A8R8G8B8}});
    }));
    const std::vector<GfxDisplayMode> expected = {{640, 480, GfxFormat::R5G6B5}, {800, 600, GfxFormat::A8R8G8B8}};
    EXPECT_EQ(render->GetDisplayModes(), expected);  // A8R8G8B8 is the 32-bit choice here
    render.reset();

    // Windowed, the mode list is expected to hold only the configured window size.
    Config::fullScreen = 0;
    ASSERT_TRUE(StartRender());
    ASSERT_EQ(render->GetDisplayModes().size(), 1u);
    EXPECT_EQ(render->GetDisplayModes()[0].width, 1024);
}

TEST_F(RenderFixture, LoadingScreenGeometryAndStatesAfterwards)
{
    Config::screenWidth = 800;
    Config::screenHeight = 600;
    ASSERT_TRUE(StartRender());
    // The records from Start are cleared, so that only the loading screen's calls are seen.
    recorder->ClearRecords();
    render->DrawLoadingScreen(50);
    std::vector<const GfxRecord*> draws;
    for (const GfxRecord& r : recorder->Records()) {
        if (r.call == GfxCall::DrawPrimitiveFrom)
            draws.push_back(&r);
    }
    // The loading screen is drawn from client memory as two strips: the full-screen picture first,
    // then the progress bar.
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(draws[0]->vertices.size(), 4 * sizeof(GfxScreenVertex));
    GfxScreenVertex picture[4], bar[4];
    std::memcpy(picture, draws[0]->vertices.data(), sizeof picture);
    std::memcpy(bar, draws[1]->vertices.data(), sizeof bar);
    // The picture spans the 800 by 600 screen shifted by half a pixel: -0.5 to 799.5 across and
    // down to 599.5.
    EXPECT_FLOAT_EQ(picture[0].x, -0.5f);
    EXPECT_FLOAT_EQ(picture[3].x, 799.5f);
    EXPECT_FLOAT_EQ(picture[3].y, 599.5f);
    EXPECT_FLOAT_EQ(picture[3].v, 0.75f);
    // At progress 50 the bar is expected to be 512 wide (half of 1024) and to lie between 758 and
    // 768 down.
    EXPECT_FLOAT_EQ(bar[0].x, 0.0f);
    EXPECT_FLOAT_EQ(bar[3].x, 512.0f);
    EXPECT_FLOAT_EQ(bar[0].y, 758.0f);
    EXPECT_FLOAT_EQ(bar[3].y, 768.0f);
    EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);
    // No pictures in this folder: both quads draw untextured, and the next call tries again.
    EXPECT_EQ(draws[0]->args[0], static_cast<uint32_t>(GfxPrimitive::TriangleStrip));
    // After the loading screen, the scene states it changed (depth, lighting, fog, culling, stage
    // 0, the vertex layout and the projection) are expected back at their scene values, so the
    // next frame draws as if no loading screen had been drawn.
    const GfxStateBlock& s = recorder->GetStates();
    for (R state : {R::DepthEnable, R::DepthWrite, R::Lighting, R::FogEnable})
        EXPECT_EQ(s.Render(state), 1u) << static_cast<int>(state);
    EXPECT_EQ(s.Render(R::CullMode), kCullCounterClockwise);
    EXPECT_EQ(s.Stage(0, S::ColorOp), kOpModulate);
    EXPECT_EQ(s.layout, GfxVertexLayout::Scene);
    EXPECT_EQ(s.transform[static_cast<size_t>(GfxTransform::Projection)].m[0][0],
              MatPerspectiveFovLH(1.0995574f, 4.0f / 3.0f, 0.1f, 1000.0f).m[0][0]);
}

TEST_F(RenderFixture, LoadingScreenPicturesComeFromTheDataFolder)
{
    // Copies the two real pictures into the temporary data folder under data/textures, where Start
    // looks for them.
    const std::string root = DM_SOURCE_DIR "/data/Data/Textures/";
    for (const char* name : {"publisher.tga", "load.tga"}) {
        std::ifstream in(root + name, std::ios::binary);
        folder.Write(std::string("data/textures/") + name,
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    ASSERT_TRUE(StartRender());
    // Both pictures are loaded during Start, and DrawLoadingScreen is expected to reuse them
    // rather than create them again.
    EXPECT_EQ(recorder->Count(GfxCall::CreateTextureFromImage), 2u);
    recorder->ClearRecords();
    render->DrawLoadingScreen(10);
    EXPECT_EQ(recorder->Count(GfxCall::CreateTextureFromImage), 0u);  // loaded once
    EXPECT_NE(recorder->Last(GfxCall::SetTexture), nullptr);
}

// Appends "<name> lost" or "<name> reset" to a shared log, so that the order in which the renderer
// tells its listeners can be compared as one list.
struct OrderListener : IPDeviceListener {
    OrderListener(std::vector<std::string>* calls, std::string listener) : log(calls), name(std::move(listener)) {}
    void OnLostDevice() override { log->push_back(name + " lost"); }
    void OnResetDevice() override { log->push_back(name + " reset"); }
    std::vector<std::string>* log;
    std::string name;
};

TEST_F(RenderFixture, ResetTellsListenersInOrderAndAFailedResetDrawsNothing)
{
    ASSERT_TRUE(StartRender());
    std::vector<std::string> log;
    // The listeners are made after Start and stay alive for the whole test. The log shows them
    // told in the order they were made.
    OrderListener a(&log, "A"), b(&log, "B"), c(&log, "C");
    CPIVertexBuffer* ring = render->GetMainBuffers();
    ASSERT_NE(ring->GetVertexBuffer(0), nullptr);

    // Only the first Reset fails. The renderer must still tell every listener the device was lost,
    // release the ring's buffers and remember that a reset is owed.
    recorder->FailNext(GfxCall::Reset, kResultDeviceLost);
    render->ResetDevice();
    EXPECT_EQ(log, (std::vector<std::string>{"A lost", "B lost", "C lost"}));
    EXPECT_TRUE(render->NeedsReset());
    EXPECT_EQ(ring->GetVertexBuffer(0), nullptr);
    recorder->ClearRecords();
    // While a reset is owed, Update and DrawLoadingScreen are expected to record no device calls
    // at all.
    render->Update();
    render->DrawLoadingScreen(20);
    EXPECT_TRUE(recorder->Records().empty());
    EXPECT_FALSE(ring->Lock(0, 0, true, -1));  // released buffers cannot be filled

    log.clear();
    // The second attempt runs the lost calls again before the reset calls. Once it succeeds, the
    // buffers, the screen camera and the screen texture exist again and a frame presents.
    render->ResetDevice();
    EXPECT_EQ(log, (std::vector<std::string>{"A lost", "B lost", "C lost", "A reset", "B reset", "C reset"}));
    EXPECT_FALSE(render->NeedsReset());
    EXPECT_NE(ring->GetVertexBuffer(0), nullptr);
    EXPECT_TRUE(render->GetLayerCamera(195).IsValid());
    EXPECT_NE(render->GetScreenTexture(), nullptr);
    recorder->ClearRecords();
    render->Update();
    EXPECT_EQ(recorder->Count(GfxCall::Present), 1u);
}

TEST_F(RenderFixture, BufferRingCreatesLocksAndWraps)
{
    ASSERT_TRUE(StartRender());
    // A ring of two slots. Sizes of 0 in Create give the buffers of the default sizes checked
    // below.
    CPIVertexBuffer ring(2);
    ASSERT_TRUE(ring.Create(false, 0, 0));
    EXPECT_EQ(ring.GetVertexBuffer(1)->GetSize(), 3145728u);
    EXPECT_EQ(ring.GetIndexBuffer(1)->GetSize(), 524288u);
    EXPECT_NE(ring.GetVertexBuffer(0)->GetUsage() & kUsageDynamic, 0u);
    GfxVertexBuffer* first = ring.GetVertexBuffer(0);
    // A second Create on a ring that already has buffers fails and leaves the existing buffers in
    // place.
    EXPECT_FALSE(ring.Create(false, 10, 10));
    EXPECT_EQ(ring.GetVertexBuffer(0), first);

    std::vector<int> slots;
    // Each Lock takes the next slot, and a second Lock while locked fails. With two slots the
    // slots run 0, 1, 0.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ring.Lock(0, 0, true, -1));
        slots.push_back(ring.GetCurrentSlot());
        EXPECT_FALSE(ring.Lock(0, 0, true, -1));
        EXPECT_TRUE(ring.Unlock(true));
    }
    EXPECT_EQ(slots, (std::vector<int>{0, 1, 0}));
    // Unlock without a matching Lock fails.
    EXPECT_FALSE(ring.Unlock(true));
    // Ring locks discard the old contents and pass no-sys-lock.
    EXPECT_EQ(recorder->Last(GfxCall::LockVertexBuffer)->args[2], kLockDiscard | kLockNoSysLock);

    ASSERT_TRUE(ring.Lock(0, 0, true, -1));
    // Moves the fill position to 65526 vertices, so that 9 more still fit (65535) but 10 would
    // reach 65536.
    ring.Advance(65536 - 10, 30);
    EXPECT_TRUE(ring.Fits(9, 3));
    EXPECT_FALSE(ring.Fits(10, 3));  // would reach 65536 vertices
    ring.Unlock(true);

    CPIVertexBuffer fixed(1);
    // A fixed buffer, created with true, is not dynamic, and its lock keeps the old contents: no
    // discard flag.
    ASSERT_TRUE(fixed.Create(true, 4, 6));
    EXPECT_EQ(fixed.GetVertexBuffer(0)->GetUsage() & kUsageDynamic, 0u);
    ASSERT_TRUE(fixed.Lock(0, 0, true, -1));
    EXPECT_EQ(recorder->Last(GfxCall::LockVertexBuffer)->args[2], kLockNoSysLock);
    fixed.Unlock(true);
}

TEST_F(RenderFixture, FailedIndexLockLeavesNothingLocked)
{
    ASSERT_TRUE(StartRender());
    CPIVertexBuffer ring(2);
    ASSERT_TRUE(ring.Create(false, 16, 16));
    // The vertex buffer locks, then the index lock fails. The ring must undo the vertex lock,
    // which the next Lock succeeding proves.
    recorder->FailNext(GfxCall::LockIndexBuffer, kResultInvalidCall);
    EXPECT_FALSE(ring.Lock(0, 0, true, -1));
    EXPECT_FALSE(ring.IsLocked());
    EXPECT_TRUE(ring.Lock(0, 0, true, -1));  // the vertex buffer was unlocked again
}

TEST_F(RenderFixture, MeshBuffersByNameAnyCaseAndEmptyMeshes)
{
    ASSERT_TRUE(StartRender());
    const SPVertex v[3] = {};
    const uint16_t idx[3] = {0, 1, 2};
    // Buffers are looked up by name without regard to case, so the second call with no data
    // returns the first call's buffers.
    SPMeshBuffers* wheel = render->GetMeshBuffers("Wheel", v, idx, 3, 3);
    EXPECT_EQ(render->GetMeshBuffers("wheel", nullptr, nullptr, 0, 0), wheel);
    EXPECT_EQ(wheel->triangleCount, 1);
    ASSERT_NE(wheel->indexBuffer, nullptr);
    // Three uint16 indices give one triangle, stored as two bytes each, low byte first.
    EXPECT_EQ(*GfxRecorder::Contents(wheel->indexBuffer.get()), std::vector<uint8_t>({0, 0, 1, 0, 2, 0}));

    const size_t made = recorder->Count(GfxCall::CreateVertexBuffer);
    // A mesh with no indices gets no buffers, and no vertex buffer is created for it.
    SPMeshBuffers* empty = render->GetMeshBuffers("nothing", v, nullptr, 3, 0);
    EXPECT_EQ(empty->vertexBuffer, nullptr);
    EXPECT_EQ(empty->indexBuffer, nullptr);
    EXPECT_EQ(recorder->Count(GfxCall::CreateVertexBuffer), made);
}

TEST_F(RenderFixture, StopReleasesTheDeviceAndLaterReleasesAreHarmless)
{
    ASSERT_TRUE(StartRender());
    CPIVertexBuffer ring(2);
    ASSERT_TRUE(ring.Create(false, 16, 16));
    // After Stop there is no device, and Update, DrawLoadingScreen, ResetDevice and the ring's
    // later release must all pass without a device.
    render->Stop();
    EXPECT_EQ(render->GetDevice(), nullptr);
    render->Update();
    render->DrawLoadingScreen(30);
    render->ResetDevice();
}

} // namespace
