/*
 * Checks the recording device and the shared state, size and format helpers without a GPU. The
 * recorder checks calls as a device would: scene brackets, lock rules, buffer bounds, render
 * targets and supported formats. It keeps a list of records holding call, result, object, and the
 * vertices and indices read, which tests query through Last, Count and Records. Test hooks steer
 * it: SetDisplayFormats and SetTextureFormats narrow what the adapter offers, LoseDevice and
 * FailNext inject failures, and KeepFrames bounds how many frames of records stay. CreatedRecorder
 * gives each test a windowed 1024 x 768 device already created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/GfxRecorder.h"
#include "Platform/Image.h"
#include "Platform/Results.h"

using namespace Platform;

namespace {

// Only width and height are set, 1024 x 768 by default; everything else keeps the GfxPresentParams
// defaults.
GfxPresentParams Windowed(int w = 1024, int h = 768)
{
    GfxPresentParams p;
    p.width = w;
    p.height = h;
    return p;
}

struct CreatedRecorder : ::testing::Test {
    GfxRecorder device;
    // An ASSERT in SetUp stops the test before its body if Create fails.
    void SetUp() override { ASSERT_EQ(device.Create(Windowed()), kResultOk); }
};

} // namespace

TEST(GfxStates, FreshDeviceStartsWithTheClassicDefaults)
{
    // Defaults() is read without any device. FogEnd holds the bit pattern of the float 1.0,
    // because render states are uint32_t values.
    const GfxStateBlock s = GfxStateBlock::Defaults();
    struct Case { GfxRenderState state; uint32_t value; };
    const Case cases[] = {
        {GfxRenderState::DepthEnable, 1},        {GfxRenderState::DepthWrite, 1},
        {GfxRenderState::DepthFunc, kCompareLessEqual}, {GfxRenderState::CullMode, kCullCounterClockwise},
        {GfxRenderState::Lighting, 1},           {GfxRenderState::AlphaBlendEnable, 0},
        {GfxRenderState::SrcBlend, kBlendOne},   {GfxRenderState::DestBlend, kBlendZero},
        {GfxRenderState::FogEnable, 0},          {GfxRenderState::FogEnd, GfxFloatBits(1.0f)},
        {GfxRenderState::ColorWriteEnable, 0xF}, {GfxRenderState::DiffuseMaterialSource, kSourceColor1},
        {GfxRenderState::SpecularMaterialSource, kSourceColor2},
        {GfxRenderState::AmbientMaterialSource, kSourceMaterial},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.Render(c.state), c.value) << static_cast<int>(c.state);
    // Stage 0 modulates colour and selects alpha, stage 1 starts disabled with texture coordinate
    // set 1, and the sampler starts with point filtering and wrap addressing.
    EXPECT_EQ(s.Stage(0, GfxStageState::ColorOp), kOpModulate);
    EXPECT_EQ(s.Stage(0, GfxStageState::AlphaOp), kOpSelectArg1);
    EXPECT_EQ(s.Stage(1, GfxStageState::ColorOp), kOpDisable);
    EXPECT_EQ(s.Stage(1, GfxStageState::TexCoordIndex), 1u);
    EXPECT_EQ(s.Sampler(0, GfxSamplerState::MinFilter), kFilterPoint);
    EXPECT_EQ(s.Sampler(0, GfxSamplerState::AddressU), kAddressWrap);
    EXPECT_TRUE(MatIsIdentity(s.transform[static_cast<size_t>(GfxTransform::View)]));
}

TEST(GfxFormats, LevelSizesAndPrimitiveCounts)
{
    // Level sizes in bytes. Block formats round up to whole 4 x 4 blocks, 8 bytes each for Dxt1
    // even at 1 x 1 and 16 for Dxt5, so 5 x 4 is two blocks, 32 bytes. A8R8G8B8 takes 4 bytes a
    // texel (3 x 2 x 4 = 24) and R5G6B5 takes 2 (12).
    EXPECT_EQ(GfxLevelBytes(GfxFormat::Dxt1, 1, 1), 8u);
    EXPECT_EQ(GfxLevelBytes(GfxFormat::Dxt5, 5, 4), 32u);
    EXPECT_EQ(GfxLevelBytes(GfxFormat::A8R8G8B8, 3, 2), 24u);
    EXPECT_EQ(GfxLevelBytes(GfxFormat::R5G6B5, 3, 2), 12u);
    // A strip of n triangles needs n + 2 vertices, a list 3n and a line list 2n. Strides are 48
    // bytes for a scene vertex and 28 for a screen vertex.
    EXPECT_EQ(GfxPrimitiveVertices(GfxPrimitive::TriangleStrip, 2), 4u);
    EXPECT_EQ(GfxPrimitiveVertices(GfxPrimitive::TriangleList, 2), 6u);
    EXPECT_EQ(GfxPrimitiveVertices(GfxPrimitive::LineList, 3), 6u);
    EXPECT_EQ(GfxVertexStride(GfxVertexLayout::Scene), 48u);
    EXPECT_EQ(GfxVertexStride(GfxVertexLayout::Screen), 28u);
}

TEST(GfxRecorderDevice, NothingButAdapterQueriesWorksBeforeCreation)
{
    GfxRecorder device;
    std::unique_ptr<GfxVertexBuffer> vb;
    // Resource and frame calls return kResultNoDevice until Create, but the display-mode query
    // answers anyway, with 4 modes for X8R8G8B8.
    EXPECT_EQ(device.CreateVertexBuffer(48, 0, &vb), kResultNoDevice);
    EXPECT_EQ(device.Present(), kResultNoDevice);
    EXPECT_EQ(device.GetDisplayModes(GfxFormat::X8R8G8B8).size(), 4u);
    EXPECT_EQ(device.CheckState(), kResultNoDevice);
}

TEST(GfxRecorderDevice, FullScreenNeedsADisplayFormatTheAdapterOffers)
{
    GfxRecorder device;
    // With only X8R8G8B8 offered, a full-screen A1R5G5B5 back buffer fails and leaves the device
    // uncreated. The same parameters with X8R8G8B8 succeed at 1024 wide.
    device.SetDisplayFormats({GfxFormat::X8R8G8B8});
    GfxPresentParams p = Windowed();
    p.windowed = false;
    p.backBufferFormat = GfxFormat::A1R5G5B5;
    EXPECT_LT(device.Create(p), 0);
    EXPECT_FALSE(device.IsCreated());
    p.backBufferFormat = GfxFormat::X8R8G8B8;
    EXPECT_EQ(device.Create(p), kResultOk);
    EXPECT_EQ(device.GetRenderTarget()->GetWidth(), 1024);
}

TEST_F(CreatedRecorder, BufferLocksKeepContentsUnlessDiscarded)
{
    std::unique_ptr<GfxVertexBuffer> dynamicVb, staticVb;
    ASSERT_EQ(device.CreateVertexBuffer(96, kUsageDynamic | kUsageWriteOnly, &dynamicVb), kResultOk);
    ASSERT_EQ(device.CreateVertexBuffer(96, kUsageWriteOnly, &staticVb), kResultOk);

    // Both buffers follow the same rules. One lock at a time, with the output left null on
    // refusal. No second Unlock. Without Discard, the 7s written earlier are still there.
    for (GfxVertexBuffer* vb : {dynamicVb.get(), staticVb.get()}) {
        void* p = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &p, 0), kResultOk);
        std::memset(p, 7, 96);
        void* again = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &again, 0), kResultInvalidCall);  // already locked
        EXPECT_EQ(again, nullptr);
        ASSERT_EQ(vb->Unlock(), kResultOk);
        EXPECT_EQ(vb->Unlock(), kResultInvalidCall);
        // Offset 48, size 48 is the second half of the 96-byte buffer, filled with 7 by the first
        // lock.
        ASSERT_EQ(vb->Lock(48, 48, &p, kLockNoOverwrite), kResultOk);
        EXPECT_EQ(static_cast<uint8_t*>(p)[0], 7);
        vb->Unlock();
    }
    void* p = nullptr;
    ASSERT_EQ(dynamicVb->Lock(0, 0, &p, kLockDiscard), kResultOk);
    dynamicVb->Unlock();
    EXPECT_EQ((*GfxRecorder::Contents(dynamicVb.get()))[0], 0xCD);  // discarded contents are not kept
    // Discard drops the contents of the dynamic buffer only; the static buffer keeps its 7s.
    ASSERT_EQ(staticVb->Lock(0, 0, &p, kLockDiscard), kResultOk);
    staticVb->Unlock();
    EXPECT_EQ((*GfxRecorder::Contents(staticVb.get()))[0], 7);

    // 48 + 49 = 97 bytes runs one past the 96-byte end, and offset 97 starts past it, so both are
    // refused. Last returns the newest LockVertexBuffer record, with the failing result and the
    // buffer as object.
    EXPECT_EQ(dynamicVb->Lock(48, 49, &p, 0), kResultInvalidCall);
    EXPECT_EQ(dynamicVb->Lock(97, 0, &p, 0), kResultInvalidCall);
    const GfxRecord* lock = device.Last(GfxCall::LockVertexBuffer);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->result, kResultInvalidCall);
    EXPECT_EQ(lock->object, dynamicVb.get());
}

TEST_F(CreatedRecorder, DrawsRecordTheVerticesAndIndicesTheyRead)
{
    std::unique_ptr<GfxVertexBuffer> vb;
    std::unique_ptr<GfxIndexBuffer> ib;
    // Four 48-byte scene vertices with x = 0, 1, 2, 3, and six 16-bit indices making two
    // triangles.
    ASSERT_EQ(device.CreateVertexBuffer(4 * 48, kUsageWriteOnly, &vb), kResultOk);
    ASSERT_EQ(device.CreateIndexBuffer(6 * 2, kUsageWriteOnly, &ib), kResultOk);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    for (int i = 0; i < 4; ++i)
        static_cast<GfxSceneVertex*>(p)[i] = {float(i), 0, 0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0};
    vb->Unlock();
    ib->Lock(0, 0, &p, 0);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(p, idx, sizeof idx);
    ib->Unlock();

    device.SetStreamSource(vb.get(), 0);
    device.SetIndices(ib.get());
    EXPECT_EQ(device.DrawPrimitive(GfxPrimitive::TriangleList, 0, 1), kResultInvalidCall);  // outside a scene
    ASSERT_EQ(device.BeginScene(), kResultOk);
    // A one-triangle strip from vertex 1 reads vertices 1 to 3: 3 x 48 bytes are recorded, and the
    // first has x = 1.
    EXPECT_EQ(device.DrawPrimitive(GfxPrimitive::TriangleStrip, 1, 1), kResultOk);
    const GfxRecord* draw = device.Last(GfxCall::DrawPrimitive);
    ASSERT_EQ(draw->vertices.size(), 3u * 48);
    EXPECT_EQ(reinterpret_cast<const GfxSceneVertex*>(draw->vertices.data())->x, 1.0f);
    // Starting at vertex 2, the strip would need vertices 2 to 4, but the buffer holds only 0 to
    // 3.
    EXPECT_EQ(device.DrawPrimitive(GfxPrimitive::TriangleStrip, 2, 1), kResultInvalidCall);  // runs off the end

    // Two triangles over a promised range of four vertices. The record keeps the six indices read.
    EXPECT_EQ(device.DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 4, 0, 2), kResultOk);
    EXPECT_EQ(device.Last(GfxCall::DrawIndexedPrimitive)->indices, std::vector<uint16_t>(idx, idx + 6));
    // An index outside the promised vertex range is refused rather than read.
    EXPECT_EQ(device.DrawIndexedPrimitive(GfxPrimitive::TriangleList, 0, 0, 3, 0, 2), kResultInvalidCall);

    // Vertices passed by pointer are recorded as well: four screen vertices, 4 x 28 bytes, with
    // the fourth one's x intact.
    GfxScreenVertex quad[4] = {};
    quad[3].x = 9.5f;
    device.SetVertexLayout(GfxVertexLayout::Screen);
    EXPECT_EQ(device.DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    const GfxRecord* up = device.Last(GfxCall::DrawPrimitiveFrom);
    ASSERT_EQ(up->vertices.size(), sizeof quad);
    EXPECT_EQ(reinterpret_cast<const GfxScreenVertex*>(up->vertices.data())[3].x, 9.5f);
    EXPECT_EQ(device.EndScene(), kResultOk);
}

// A run of thousands of frames keeps the calls of the last frames asked for, not every draw.
TEST_F(CreatedRecorder, KeepFramesForgetsTheCallsOfOlderFrames)
{
    GfxScreenVertex quad[4] = {};
    device.SetVertexLayout(GfxVertexLayout::Screen);
    // One frame is BeginScene, one draw, EndScene and Present, which makes four records. Each draw
    // is tagged by the x of its first vertex.
    auto frame = [&](float x) {
        quad[0].x = x;
        device.BeginScene();
        device.DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad);
        device.EndScene();
        device.Present();
    };
    auto drawnAt = [&] {
        std::vector<float> xs;
        for (const GfxRecord& r : device.Records())
            if (r.call == GfxCall::DrawPrimitiveFrom)
                xs.push_back(reinterpret_cast<const GfxScreenVertex*>(r.vertices.data())->x);
        return xs;
    };
    // Keeps the records of the last two presented frames, plus the frame in progress.
    device.KeepFrames(2);
    frame(1.0f);
    EXPECT_EQ(drawnAt(), std::vector<float>({1.0f})) << "until two frames are over, everything stays";
    for (int i = 2; i <= 500; ++i)
        frame(static_cast<float>(i));
    // After 500 frames only frames 499 and 500 remain, as 8 records. Opening a scene adds a ninth
    // for the unfinished frame.
    EXPECT_EQ(drawnAt(), std::vector<float>({499.0f, 500.0f}));
    EXPECT_EQ(device.Records().size(), 2u * 4u) << "each frame's scene, draw, end and present";
    device.BeginScene();
    EXPECT_EQ(device.Records().size(), 2u * 4u + 1u) << "and the frame being drawn";

    device.EndScene();
    // ClearRecords empties the list but keeps the two-frame limit, so frames 8 and 9 push 7 out.
    device.ClearRecords();
    frame(7.0f);
    EXPECT_EQ(drawnAt(), std::vector<float>({7.0f})) << "a cleared record starts again";
    frame(8.0f);
    frame(9.0f);
    EXPECT_EQ(drawnAt(), std::vector<float>({8.0f, 9.0f}));
}

TEST_F(CreatedRecorder, DestroyedResourcesAreUnboundAndOutliveTheDeviceHarmlessly)
{
    std::unique_ptr<GfxVertexBuffer> vb;
    std::unique_ptr<GfxTexture> target;
    ASSERT_EQ(device.CreateVertexBuffer(3 * 48, 0, &vb), kResultOk);
    ASSERT_EQ(device.CreateTexture(64, 32, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &target), kResultOk);
    // LiveResources counts the objects this device made that are not yet destroyed: here the
    // buffer and the texture.
    EXPECT_EQ(device.LiveResources(), 2);
    device.SetStreamSource(vb.get(), 0);
    ASSERT_EQ(device.SetRenderTarget(target->GetSurface(0)), kResultOk);
    EXPECT_EQ(device.GetRenderTarget()->GetWidth(), 64);

    // Destroying the bound target makes the 1024-wide back buffer the target again. Destroying the
    // stream's buffer leaves the draw below with nothing to read.
    vb.reset();
    target.reset();
    EXPECT_EQ(device.LiveResources(), 0);
    EXPECT_EQ(device.GetRenderTarget()->GetWidth(), 1024);
    device.BeginScene();
    EXPECT_EQ(device.DrawPrimitive(GfxPrimitive::TriangleList, 0, 1), kResultInvalidCall);

    // A buffer whose device is destroyed first still locks, unlocks and is destroyed without
    // error.
    auto other = std::make_unique<GfxRecorder>();
    ASSERT_EQ(other->Create(Windowed()), kResultOk);
    ASSERT_EQ(other->CreateVertexBuffer(48, 0, &vb), kResultOk);
    other.reset();
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &p, 0), kResultOk);
    EXPECT_EQ(vb->Unlock(), kResultOk);
    vb.reset();
}

TEST_F(CreatedRecorder, RenderTargetsAndCopiesAreChecked)
{
    std::unique_ptr<GfxTexture> plain, target;
    // Level count 0 builds the full chain: 64, 32, 16, 8, 4, 2, 1 makes 7 levels.
    ASSERT_EQ(device.CreateTexture(64, 64, 0, 0, GfxFormat::A8R8G8B8, &plain), kResultOk);
    EXPECT_EQ(plain->GetLevelCount(), 7);
    ASSERT_EQ(device.CreateTexture(128, 128, 1, kUsageRenderTarget, GfxFormat::X8R8G8B8, &target), kResultOk);
    // Only a texture created with kUsageRenderTarget can be bound as a target.
    EXPECT_EQ(device.SetRenderTarget(plain->GetSurface(0)), kResultInvalidCall);
    // A copy from the 1024 x 768 back buffer into the 128 x 128 target with null rects is
    // accepted. A destination rect reaching 129 lies outside the target and is refused.
    EXPECT_EQ(device.CopySurface(device.GetRenderTarget(), nullptr, target->GetSurface(0), nullptr), kResultOk);
    const GfxDevice::Rect outside{0, 0, 129, 10};
    EXPECT_EQ(device.CopySurface(device.GetRenderTarget(), nullptr, target->GetSurface(0), &outside), kResultInvalidCall);
    // The target has one level, so surface 1 does not exist.
    EXPECT_EQ(target->GetSurface(1), nullptr);
    // SetLod clamps to 6, the last index of the 7 levels, rather than failing.
    EXPECT_EQ(plain->SetLod(20), kResultOk);
    EXPECT_EQ(plain->GetLod(), 6);
}

TEST_F(CreatedRecorder, ResetPutsStatesBackAndEndsALoss)
{
    // Lighting is moved off its default of 1; a failed Reset keeps this value and a successful one
    // puts the default back.
    device.SetRenderState(GfxRenderState::Lighting, 0);
    // After a loss, Present reports the device lost and CheckState asks for a Reset.
    device.LoseDevice();
    EXPECT_EQ(device.Present(), kResultDeviceLost);
    EXPECT_EQ(device.CheckState(), kResultDeviceNotReset);

    // FailNext fails only the next Reset, which leaves the device waiting for a Reset with its
    // states unchanged.
    device.FailNext(GfxCall::Reset, kResultDeviceLost);
    EXPECT_EQ(device.Reset(Windowed()), kResultDeviceLost);
    EXPECT_EQ(device.CheckState(), kResultDeviceNotReset);
    EXPECT_EQ(device.GetRenderState(GfxRenderState::Lighting), 0u);

    EXPECT_EQ(device.Reset(Windowed(800, 600)), kResultOk);
    EXPECT_EQ(device.CheckState(), kResultOk);
    EXPECT_EQ(device.GetRenderState(GfxRenderState::Lighting), 1u);
    EXPECT_EQ(device.GetRenderTarget()->GetWidth(), 800);
    // Both the failed Reset and the successful one are recorded.
    EXPECT_EQ(device.Count(GfxCall::Reset), 2u);
}

TEST_F(CreatedRecorder, ImagesUploadWithTheirOwnOrRequestedLevels)
{
    Image image;
    image.format = GfxFormat::A8R8G8B8;
    image.width = 8;
    image.height = 4;
    image.levelCount = 1;
    image.levels.push_back({8, 4, std::vector<uint8_t>(8 * 4 * 4)});
    std::unique_ptr<GfxTexture> t;
    // Level count 0 builds the chain down from 8 x 4 (4 x 2, 2 x 1, 1 x 1), 4 levels in all. A
    // count of 1 keeps only the given level.
    ASSERT_EQ(device.CreateTextureFromImage(image, 0, &t), kResultOk);
    EXPECT_EQ(t->GetLevelCount(), 4);
    ASSERT_EQ(device.CreateTextureFromImage(image, 1, &t), kResultOk);
    EXPECT_EQ(t->GetLevelCount(), 1);

    image.levels.clear();  // a record that lies about its levels is refused
    EXPECT_EQ(device.CreateTextureFromImage(image, 0, &t), kResultInvalidCall);
    // The refused call also leaves t null rather than holding the previous texture.
    EXPECT_EQ(t, nullptr);

    // The adapter now takes only A8R8G8B8 textures, so a Dxt5 image with a well-sized 32-byte 8 x
    // 4 level is refused as unsupported.
    device.SetTextureFormats({GfxFormat::A8R8G8B8});
    image.format = GfxFormat::Dxt5;
    image.levels.push_back({8, 4, std::vector<uint8_t>(32)});
    EXPECT_EQ(device.CreateTextureFromImage(image, 0, &t), kResultUnsupportedFormat);
}
