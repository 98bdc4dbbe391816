/*
 * Draws through the OpenGL device into a 64 x 64 offscreen window and reads the pixels back to
 * check what was drawn. One window and one device are created for the whole suite. Before every
 * test, SetUp calls Reset and clears to opaque black with depth 1.0, and then the test sets its
 * own states. The helpers build screen-space quads, set a shared unlit draw state with no depth
 * test and no culling, upload single-level images, and compare read pixels channel by channel
 * within a tolerance. The tests cover lighting and culling, texture stages, pixel-centre
 * alignment, mip generation, fog, blending, decoded and compressed images, render targets and
 * copies, indexed draws, shader caching and buffer release.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Formats/ImageWriter.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Image.h"
#include "Platform/Results.h"
#include "Fixtures/GlScreen.h"
#include "Platform/Window.h"

using namespace Platform;

namespace {

// Side of the square window and back buffer in pixels. The tests place quads and choose sample
// pixels relative to it: 32 is the centre, and 8 and 56 lie in the top and bottom halves.
constexpr int kSize = 64;

// One window and device for the whole program: SDL's offscreen driver needs no display.
class GfxGl : public ::testing::Test {
protected:
    // Runs once before any test. If the window fails to open, s_device stays null, and the ASSERT
    // in SetUp then turns that into a failure of every test instead of a crash.
    static void SetUpTestSuite()
    {
        std::string error;
        s_window = OpenOffscreenWindow("gl test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
        // release() hands the device to the raw static pointer, which owns it until
        // TearDownTestSuite deletes it.
        s_device = CreateGfxOpenGL(s_window).release();
        GfxPresentParams params;
        params.width = kSize;
        params.height = kSize;
        ASSERT_EQ(s_device->Create(params), kResultOk);
    }
    // Creates a buffer and a render-target texture only to delete the device under them. The lock
    // and unlock that follow, and both destructors at the closing brace, all run with no device
    // left.
    static void TearDownTestSuite()
    {
        // Resources that outlive their device are released without touching GL.
        std::unique_ptr<GfxVertexBuffer> vb;
        std::unique_ptr<GfxTexture> texture;
        if (s_device) {
            s_device->CreateVertexBuffer(48, 0, &vb);
            s_device->CreateTexture(4, 4, 0, kUsageRenderTarget, GfxFormat::A8R8G8B8, &texture);
        }
        delete s_device;
        s_device = nullptr;
        void* data = nullptr;
        // A result below zero marks failure, so Unlock only follows a successful Lock. A vb left
        // null by a failed creation is skipped.
        if (vb && vb->Lock(0, 0, &data, 0) >= 0)
            vb->Unlock();
    }
    // Every test starts from the same 64 x 64 Reset and a full clear of colour and depth, so the
    // pixels a test reads come only from its own draws.
    void SetUp() override
    {
        ASSERT_NE(s_device, nullptr);
        GfxPresentParams params;
        params.width = kSize;
        params.height = kSize;
        ASSERT_EQ(s_device->Reset(params), kResultOk);
        ASSERT_EQ(s_device->Clear(kClearTarget | kClearDepth, GfxArgb(255, 0, 0, 0), 1.0f, 0), kResultOk);
    }

    // Reads one pixel of whatever render target is bound. A failed read is reported through EXPECT
    // and yields 0, which ExpectColor then compares as black.
    uint32_t Pixel(int x, int y)
    {
        std::vector<uint32_t> p;
        EXPECT_EQ(s_device->ReadPixels(x, y, 1, 1, &p), kResultOk);
        return p.empty() ? 0 : p[0];
    }
    // Compares only red, green and blue of an A8R8G8B8 value, each within tolerance steps of 0 to
    // 255, so rounding in blending and filtering still passes. Alpha is ignored, and where labels
    // the failure message.
    static void ExpectColor(uint32_t argb, int r, int g, int b, const char* where, int tolerance = 3)
    {
        const int pr = (argb >> 16) & 0xFF, pg = (argb >> 8) & 0xFF, pb = argb & 0xFF;
        EXPECT_NEAR(pr, r, tolerance) << where;
        EXPECT_NEAR(pg, g, tolerance) << where;
        EXPECT_NEAR(pb, b, tolerance) << where;
    }
    // A quad over the pixels [x0, x1) x [y0, y1) as a two-triangle strip.
    static void ScreenQuad(float x0, float y0, float x1, float y1, uint32_t color, GfxScreenVertex out[4])
    {
        // The half-pixel shift puts the edges on pixel borders when pixel centres are at whole
        // coordinates. For example, ScreenQuad(0, 0, 32, 64) spans x from -0.5 to 31.5 and covers
        // columns 0 to 31, which AlphaBlendOverClearColour checks at columns 31 and 32. z is 0.5,
        // rhw is 1, and u, v run 0 to 1 across the corners.
        out[0] = {x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, 0.0f, 0.0f};
        out[1] = {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, color, 1.0f, 0.0f};
        out[2] = {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, 0.0f, 1.0f};
        out[3] = {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, color, 1.0f, 1.0f};
    }
    // Sets up pre-transformed vertices with no lighting, no depth test and no culling, so neither
    // winding nor the cleared depth can hide a quad. Texture stages are left for each test to set.
    static void UnlitScreenDraw()
    {
        s_device->SetVertexLayout(GfxVertexLayout::Screen);
        s_device->SetRenderState(GfxRenderState::Lighting, 0);
        s_device->SetRenderState(GfxRenderState::DepthEnable, 0);
        s_device->SetRenderState(GfxRenderState::CullMode, kCullNone);
    }
    // Wraps one level of raw bytes in an Image and uploads it with a level count of 1, so no mips
    // are built. A failed upload is an EXPECT failure and returns null, which the callers catch
    // with ASSERT_TRUE.
    static std::unique_ptr<GfxTexture> Upload(GfxFormat format, int w, int h, std::vector<uint8_t> bytes)
    {
        Image image;
        image.format = format;
        image.width = w;
        image.height = h;
        image.levelCount = 1;
        image.levels.push_back({w, h, std::move(bytes)});
        std::unique_ptr<GfxTexture> texture;
        EXPECT_EQ(s_device->CreateTextureFromImage(image, 1, &texture), kResultOk);
        return texture;
    }

    static inline WindowHandle s_window = nullptr;
    // Owned from SetUpTestSuite until TearDownTestSuite deletes it, and null before and after.
    static inline GfxOpenGLDevice* s_device = nullptr;
};

// Normal (0, 0, -1) points back toward the origin from the positive z the tests use. Colour is the
// given diffuse, and the remaining fields are zero.
GfxSceneVertex SceneVertex(float x, float y, float z, uint32_t color)
{
    return {x, y, z, 0.0f, 0.0f, -1.0f, color, 0, 0.0f, 0.0f, 0.0f, 0.0f};
}

TEST_F(GfxGl, TriangleLitByPointAndDirectionalLight)
{
    // A 90-degree field of view with aspect 1 spans -5 to 5 at z = 5. The triangle's corners at
    // plus or minus 2 therefore fall inside the view, and it covers the centre pixel 32, 32.
    s_device->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.5707964f, 1.0f, 0.1f, 100.0f));
    GfxMaterial material;
    material.diffuse = material.ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    s_device->SetMaterial(material);
    // Diffuse comes from the white material rather than the vertex colour, which SceneVertex sets
    // to 0 here.
    s_device->SetRenderState(GfxRenderState::DiffuseMaterialSource, kSourceMaterial);
    GfxLight red;
    red.type = GfxLightType::Directional;
    red.diffuse = {0.5f, 0.0f, 0.0f, 1.0f};
    // Shining along +z, against the normal (0, 0, -1), this light reaches every vertex fully, so
    // its 0.5 red gives 127.
    red.direction = {0.0f, 0.0f, 1.0f};
    GfxLight blue;
    blue.type = GfxLightType::Point;
    blue.diffuse = {0.0f, 0.0f, 1.0f, 1.0f};
    blue.position = {0.0f, 0.0f, 0.0f};
    blue.range = 100.0f;
    s_device->SetLight(0, red);
    // The lights sit in slots 0 and 3, with slots 1 and 2 neither set nor enabled.
    s_device->SetLight(3, blue);
    s_device->EnableLight(0, true);
    s_device->EnableLight(3, true);
    // Stage 0 passes the lit diffuse colour straight through, so the pixel shows lighting alone.
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);

    // Clockwise on screen: the front face under the default culling.
    const GfxSceneVertex front[3] = {SceneVertex(0, 2, 5, 0), SceneVertex(2, -2, 5, 0), SceneVertex(-2, -2, 5, 0)};
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 1, front), kResultOk);
    // Lit per vertex: the point light meets the corners at about 25 degrees, so blue is ~0.9.
    ExpectColor(Pixel(32, 32), 127, 0, 232, "front face", 6);

    s_device->Clear(kClearTarget | kClearDepth, 0, 1.0f, 0);
    // Swapping two corners reverses the winding, so this triangle is culled and the cleared black
    // remains.
    const GfxSceneVertex back[3] = {front[0], front[2], front[1]};
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 1, back), kResultOk);
    ExpectColor(Pixel(32, 32), 0, 0, 0, "back face culled");
}

TEST_F(GfxGl, TexturedQuadThroughTwoStages)
{
    // 2 x 2 A8R8G8B8: top row red, bottom row blue (bytes B, G, R, A).
    auto texture = Upload(GfxFormat::A8R8G8B8, 2, 2,
                          {0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255});
    ASSERT_TRUE(texture);
    UnlitScreenDraw();
    s_device->SetTexture(0, texture.get());
    // Stage 0 multiplies the texel by the vertex grey 128, so top red gives 255 x 128/255 = 128,
    // 0, 0. Stage 1 adds the factor's green 64, giving 128, 64, 0 on top and 0, 64, 128 below.
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpModulate);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgTexture);
    s_device->SetStageState(0, GfxStageState::ColorArg2, kArgDiffuse);
    s_device->SetStageState(1, GfxStageState::ColorOp, kOpAdd);
    s_device->SetStageState(1, GfxStageState::ColorArg1, kArgFactor);
    s_device->SetStageState(1, GfxStageState::ColorArg2, kArgCurrent);
    s_device->SetRenderState(GfxRenderState::TextureFactor, GfxArgb(255, 0, 64, 0));
    GfxScreenVertex quad[4];
    ScreenQuad(0, 0, kSize, kSize, GfxArgb(255, 128, 128, 128), quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(32, 8), 128, 64, 0, "top half");
    ExpectColor(Pixel(32, 56), 0, 64, 128, "bottom half");
    // Unbinds the texture before it is destroyed at the closing brace.
    s_device->SetTexture(0, nullptr);
}

// Transformed geometry keeps the engine's pixel centres (whole coordinates) as pre-transformed
// geometry does: a quad through the screen camera's projection whose top edge lies half a pixel
// above a pixel's centre, as a screen's texts are placed, meets its texture's rows at their
// centres. Drawn half a pixel off, every row fell on a border between two texel rows and a glyph's
// stroke came out blurred or stepped ("-" as "~").
TEST_F(GfxGl, TransformedQuadOnTheEnginesPixelCentresSamplesTexelCentres)
{
    // 1 x 8 A8R8G8B8: white and black rows in turn, white first.
    std::vector<uint8_t> rows;
    // Row 0 is white, row 1 black, and so on. Each texel is B, G, R, A, so c fills all three
    // colour bytes.
    for (int row = 0; row < 8; ++row) {
        const uint8_t c = row % 2 == 0 ? 255 : 0;
        rows.insert(rows.end(), {c, c, c, 255});
    }
    auto texture = Upload(GfxFormat::A8R8G8B8, 1, 8, rows);
    ASSERT_TRUE(texture);
    s_device->SetVertexLayout(GfxVertexLayout::Scene);
    s_device->SetRenderState(GfxRenderState::Lighting, 0);
    s_device->SetRenderState(GfxRenderState::DepthEnable, 0);
    s_device->SetRenderState(GfxRenderState::CullMode, kCullNone);
    s_device->SetTransform(GfxTransform::World, MatIdentity());
    s_device->SetTransform(GfxTransform::View, MatIdentity());
    // Orthographic projection over 0 to 64 with bottom 64 and top 0, so y grows downward as on
    // screen and one unit is one pixel.
    s_device->SetTransform(GfxTransform::Projection, MatOrthoOffCenterLH(0.0f, kSize, kSize, 0.0f, 0.0f, 1.0f));
    s_device->SetTexture(0, texture.get());
    // With linear filtering, a sample half a texel off mixes a white and a black row into grey,
    // which the checks below would reject.
    s_device->SetSamplerState(0, GfxSamplerState::MinFilter, kFilterLinear);
    s_device->SetSamplerState(0, GfxSamplerState::MagFilter, kFilterLinear);
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgTexture);
    // Pixels 11 to 18 of the engine's device (their centres 11.0 to 18.0), on every column.
    const float top = 10.5f, bottom = 18.5f;
    // Left and right edges at -0.5 and 63.5 cover columns 0 to 63. Eight pixel rows over eight
    // texel rows put row 11's centre at v = 0.5/8, the centre of texel row 0.
    GfxSceneVertex quad[4] = {SceneVertex(-0.5f, top, 0.5f, 0), SceneVertex(kSize - 0.5f, top, 0.5f, 0),
                              SceneVertex(-0.5f, bottom, 0.5f, 0), SceneVertex(kSize - 0.5f, bottom, 0.5f, 0)};
    // u runs 0 to 1 from left to right and v 0 to 1 from top to bottom, following the strip's
    // order: top-left, top-right, bottom-left, bottom-right.
    quad[1].u = quad[3].u = 1.0f;
    quad[2].v = quad[3].v = 1.0f;
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    std::vector<uint32_t> frame;
    ASSERT_EQ(s_device->ReadPixels(0, 0, kSize, kSize, &frame), kResultOk);
    ASSERT_EQ(frame.size(), static_cast<size_t>(kSize * kSize));
    // Row 11 takes white texel row 0, row 12 takes black row 1, and so on to row 18. Six columns,
    // both edges included, are checked with tolerance 8.
    for (int y = 11; y <= 18; ++y) {
        const int want = (y - 11) % 2 == 0 ? 255 : 0;
        for (int x : {0, 1, kSize / 3, kSize / 2, kSize - 2, kSize - 1}) {
            const std::string where = "row " + std::to_string(y) + ", column " + std::to_string(x);
            ExpectColor(frame[y * kSize + x], want, want, want, where.c_str(), 8);
        }
    }
    s_device->SetTexture(0, nullptr);
}

// A picture without mips gets its chain at upload: a 4 x 4 picture, red in its middle 2 x 2 and
// blue around it, drawn into one pixel reads its smallest level, a quarter red.
TEST_F(GfxGl, PictureWithoutMipsGetsItsChain)
{
    // Bytes are B, G, R, A: the four middle texels get R 255 (red), and the twelve border texels
    // get B 255 (blue).
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool middle = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            bytes.insert(bytes.end(), {uint8_t(middle ? 0 : 255), 0, uint8_t(middle ? 255 : 0), 255});
        }
    }
    Image image;
    image.format = GfxFormat::A8R8G8B8;
    image.width = image.height = 4;
    image.levelCount = 1;
    image.levels.push_back({4, 4, std::move(bytes)});
    std::unique_ptr<GfxTexture> texture;
    // A level count of 0 asks for the full chain: 4 x 4, 2 x 2 and 1 x 1 make 3 levels.
    ASSERT_EQ(s_device->CreateTextureFromImage(image, 0, &texture), kResultOk);
    ASSERT_EQ(texture->GetLevelCount(), 3);
    UnlitScreenDraw();
    s_device->SetTexture(0, texture.get());
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgTexture);
    s_device->SetSamplerState(0, GfxSamplerState::MinFilter, kFilterLinear);
    s_device->SetSamplerState(0, GfxSamplerState::MipFilter, kFilterLinear);
    GfxScreenVertex quad[4];
    // A one-pixel quad shrinks the 4 x 4 picture fourfold, so with linear mip filtering the sample
    // comes from the 1 x 1 level. That level averages 4 red and 12 blue texels: red 255 x 4/16 ≈
    // 64, blue 255 x 12/16 ≈ 191.
    ScreenQuad(10, 10, 11, 11, GfxArgb(255, 255, 255, 255), quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(10, 10), 64, 0, 191, "one pixel");
    // Returns the sampler to point filtering with no mips before the texture is released.
    s_device->SetSamplerState(0, GfxSamplerState::MinFilter, kFilterPoint);
    s_device->SetSamplerState(0, GfxSamplerState::MipFilter, kFilterNone);
    s_device->SetTexture(0, nullptr);
}

TEST_F(GfxGl, LinearFogHalfWay)
{
    s_device->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.5707964f, 1.0f, 0.1f, 100.0f));
    s_device->SetRenderState(GfxRenderState::Lighting, 0);
    s_device->SetRenderState(GfxRenderState::CullMode, kCullNone);
    // Linear vertex fog from depth 0 to 10. The quad at z = 5 sits halfway, so white mixes half
    // and half with the blue fog: 128, 128, 255. Start and end pass as float bits because render
    // states hold uint32_t values.
    s_device->SetRenderState(GfxRenderState::FogEnable, 1);
    s_device->SetRenderState(GfxRenderState::FogVertexMode, kFogLinear);
    s_device->SetRenderState(GfxRenderState::FogStart, GfxFloatBits(0.0f));
    s_device->SetRenderState(GfxRenderState::FogEnd, GfxFloatBits(10.0f));
    s_device->SetRenderState(GfxRenderState::FogColor, GfxArgb(255, 0, 0, 255));
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
    const uint32_t white = GfxArgb(255, 255, 255, 255);
    // A 20 x 20 quad at z = 5 is wider than the 10-unit view there, so it fills the window.
    // Culling is off, so its winding does not matter.
    const GfxSceneVertex quad[4] = {SceneVertex(-10, 10, 5, white), SceneVertex(10, 10, 5, white),
                                    SceneVertex(-10, -10, 5, white), SceneVertex(10, -10, 5, white)};
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(32, 32), 128, 128, 255, "half fogged");
}

TEST_F(GfxGl, AlphaBlendOverClearColour)
{
    // Only colour is cleared, to opaque blue, which becomes the blend's destination.
    s_device->Clear(kClearTarget, GfxArgb(255, 0, 0, 255), 1.0f, 0);
    UnlitScreenDraw();
    s_device->SetRenderState(GfxRenderState::AlphaBlendEnable, 1);
    s_device->SetRenderState(GfxRenderState::SrcBlend, kBlendSrcAlpha);
    s_device->SetRenderState(GfxRenderState::DestBlend, kBlendInvSrcAlpha);
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
    s_device->SetStageState(0, GfxStageState::AlphaOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::AlphaArg1, kArgDiffuse);
    GfxScreenVertex quad[4];
    // Alpha 128 of 255 is about half. Source red gives 255 x 128/255 = 128, and the blue kept
    // gives 255 x 127/255 = 127.
    ScreenQuad(0, 0, kSize / 2, kSize, GfxArgb(128, 255, 0, 0), quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(8, 32), 128, 0, 127, "blended");
    ExpectColor(Pixel(31, 32), 128, 0, 127, "last covered column");
    ExpectColor(Pixel(32, 32), 0, 0, 255, "first uncovered column");
}

TEST_F(GfxGl, Dxt1TextureKeepsRowOrder)
{
    // One 4 x 4 block: colour 0 red, colour 1 blue; rows 0-1 use colour 0, rows 2-3 colour 1.
    auto texture = Upload(GfxFormat::Dxt1, 4, 4, {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x55, 0x55});
    ASSERT_TRUE(texture);
    UnlitScreenDraw();
    s_device->SetTexture(0, texture.get());
    // Only ColorOp is set here. The expected red and blue need stage 0's ColorArg1 to be the
    // texture as Reset leaves it.
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    GfxScreenVertex quad[4];
    ScreenQuad(0, 0, kSize, kSize, 0xFFFFFFFF, quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    // Pixel rows 4 and 60 map into the block's first and last rows, so a block uploaded upside
    // down would swap red and blue.
    ExpectColor(Pixel(32, 4), 255, 0, 0, "top rows");
    ExpectColor(Pixel(32, 60), 0, 0, 255, "bottom rows");
    s_device->SetTexture(0, nullptr);
}

// Pictures of the kinds the game was written to read draw as they decode: a run-length BMP
// (stored bottom row first) keeps its row order, and a one-channel float DDS gives its value in
// red with green, blue and alpha at 1, as the device the game was written against sampled it.
TEST_F(GfxGl, RunLengthBmpAndFloatDdsDrawAsTheyDecode)
{
    // 4 x 4, two runs of four blue rows at the bottom, two of red at the top.
    std::string runs;
    // Each group is an RLE8 run of four pixels of one palette index, followed by 0, 0 to end the
    // line. Rows are stored bottom first, so the two index-2 runs (blue) become the bottom rows
    // and the index-1 runs (red) the top.
    for (int index : {2, 2, 1, 1})
        runs += std::string{4, static_cast<char>(index), 0, 0};
    runs.back() = 1;  // the last row ends the picture
    ImageBytes::BmpHeader bmp;
    bmp.width = bmp.height = 4;
    bmp.bits = 8;
    bmp.compression = 1;
    bmp.palette = {0x000000, 0xFF0000, 0x0000FF};
    ImageBytes::DdsHeader dds;
    dds.width = dds.height = 4;
    dds.fourCc = 114;
    // Four rows of four 32-bit floats, top row first. The 0.25 rows sample as red 64 and the 0.75
    // rows as red 191.
    std::string texels;
    for (float v : {0.25f, 0.25f, 0.75f, 0.75f})
        for (int x = 0; x < 4; ++x)
            texels.append(reinterpret_cast<const char*>(&v), sizeof v);
    struct Case {
        const char* what;
        std::string file;
        int top[3], bottom[3];
    };
    const Case cases[] = {
        {"run-length BMP", ImageBytes::Bmp(bmp, runs), {255, 0, 0}, {0, 0, 255}},
        {"float DDS", ImageBytes::Dds(dds, texels), {64, 255, 255}, {191, 255, 255}},
    };
    UnlitScreenDraw();
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    // Each case decodes the file, uploads one level, fills the window with it, and checks rows 4
    // and 60, which map to the picture's top and bottom rows.
    for (const Case& c : cases) {
        Image image;
        std::string why;
        ASSERT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size(), &image, &why), kResultOk)
            << c.what << ": " << why;
        std::unique_ptr<GfxTexture> texture;
        ASSERT_EQ(s_device->CreateTextureFromImage(image, 1, &texture), kResultOk) << c.what;
        s_device->SetTexture(0, texture.get());
        GfxScreenVertex quad[4];
        ScreenQuad(0, 0, kSize, kSize, 0xFFFFFFFF, quad);
        ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
        ExpectColor(Pixel(32, 4), c.top[0], c.top[1], c.top[2], c.what);
        ExpectColor(Pixel(32, 60), c.bottom[0], c.bottom[1], c.bottom[2], c.what);
        s_device->SetTexture(0, nullptr);
    }
}

TEST_F(GfxGl, RenderTargetRoundTrip)
{
    std::unique_ptr<GfxTexture> target;
    // A 16 x 16 render-target texture with one level. Its level-0 surface is what SetRenderTarget
    // and CopySurface take.
    ASSERT_EQ(s_device->CreateTexture(16, 16, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &target), kResultOk);
    GfxSurface* surface = target->GetSurface(0);
    ASSERT_NE(surface, nullptr);
    // Keeps the back buffer's surface so it can be compared once nullptr restores it, and used as
    // the copy destination.
    GfxSurface* back = s_device->GetRenderTarget();

    ASSERT_EQ(s_device->SetRenderTarget(surface), kResultOk);
    // From here Pixel reads the bound 16 x 16 target, so the coordinates below are in its pixels.
    s_device->Clear(kClearTarget, GfxArgb(255, 0, 255, 0), 1.0f, 0);
    UnlitScreenDraw();
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
    GfxScreenVertex quad[4];
    // Yellow over target rows 0 to 7, leaving rows 8 to 15 at the cleared green.
    ScreenQuad(0, 0, 16, 8, GfxArgb(255, 255, 255, 0), quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(4, 2), 255, 255, 0, "target top");
    ExpectColor(Pixel(4, 13), 0, 255, 0, "target bottom");

    // Drawn back as a texture...
    ASSERT_EQ(s_device->SetRenderTarget(nullptr), kResultOk);
    EXPECT_EQ(s_device->GetRenderTarget(), back);
    s_device->SetTexture(0, target.get());
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgTexture);
    // Stretched over the 64 x 64 window, window row 8 samples target row 2 and window row 56
    // samples row 14, so yellow must stay on top.
    ScreenQuad(0, 0, kSize, kSize, 0xFFFFFFFF, quad);
    ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
    ExpectColor(Pixel(32, 8), 255, 255, 0, "drawn top");
    ExpectColor(Pixel(32, 56), 0, 255, 0, "drawn bottom");
    s_device->SetTexture(0, nullptr);

    // ...and copied with a filter into the back buffer's left half.
    s_device->Clear(kClearTarget, 0, 1.0f, 0);
    const GfxDevice::Rect half{0, 0, kSize / 2, kSize};
    // A null source rect copies the whole 16 x 16 target, stretched into the 32 x 64 left half.
    // The right half keeps the black clear.
    ASSERT_EQ(s_device->CopySurface(surface, nullptr, back, &half), kResultOk);
    ExpectColor(Pixel(8, 8), 255, 255, 0, "copied top");
    ExpectColor(Pixel(8, 56), 0, 255, 0, "copied bottom");
    ExpectColor(Pixel(48, 32), 0, 0, 0, "outside the copy");
}

// A target whose framebuffer does not exist yet: making it must not lose the read binding.
TEST_F(GfxGl, CopyIntoATargetNeverBoundBefore)
{
    std::unique_ptr<GfxTexture> target;
    ASSERT_EQ(s_device->CreateTexture(16, 16, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &target), kResultOk);
    GfxSurface* surface = target->GetSurface(0);
    GfxSurface* back = s_device->GetRenderTarget();
    s_device->Clear(kClearTarget, GfxArgb(255, 255, 0, 0), 1.0f, 0);
    // Copies the red back buffer into a target that no draw has bound yet.
    ASSERT_EQ(s_device->CopySurface(back, nullptr, surface, nullptr), kResultOk);
    // Binding the target makes Pixel read from it, showing where the copy landed.
    ASSERT_EQ(s_device->SetRenderTarget(surface), kResultOk);
    ExpectColor(Pixel(8, 8), 255, 0, 0, "copied");
    // Puts the back buffer back as the target.
    ASSERT_EQ(s_device->SetRenderTarget(nullptr), kResultOk);
}

TEST_F(GfxGl, IndexedDrawFromBuffersWithBaseVertex)
{
    std::unique_ptr<GfxVertexBuffer> vb;
    std::unique_ptr<GfxIndexBuffer> ib;
    // Room for eight screen vertices (two quads) and twelve 16-bit indices.
    ASSERT_EQ(s_device->CreateVertexBuffer(8 * sizeof(GfxScreenVertex), kUsageDynamic, &vb), kResultOk);
    ASSERT_EQ(s_device->CreateIndexBuffer(12 * 2, kUsageDynamic, &ib), kResultOk);
    void* data = nullptr;
    // Discard hands out storage whose earlier contents need not be kept. All eight vertices are
    // written below.
    ASSERT_EQ(vb->Lock(0, 0, &data, kLockDiscard), kResultOk);
    auto* v = static_cast<GfxScreenVertex*>(data);
    ScreenQuad(0, 0, 8, 8, GfxArgb(255, 255, 0, 0), v);            // a decoy at the corner
    ScreenQuad(16, 16, 48, 48, GfxArgb(255, 0, 255, 0), v + 4);     // the quad drawn
    ASSERT_EQ(vb->Unlock(), kResultOk);
    // Six indices naming corners 0 to 3 of one quad, counted from the base vertex passed to the
    // draw.
    ASSERT_EQ(ib->Lock(6, 0, &data, 0), kResultOk);  // the second half of the indices
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(ib->Unlock(), kResultOk);
    UnlitScreenDraw();
    s_device->SetStageState(0, GfxStageState::ColorOp, kOpSelectArg1);
    s_device->SetStageState(0, GfxStageState::ColorArg1, kArgDiffuse);
    s_device->SetStreamSource(vb.get(), 0);
    s_device->SetIndices(ib.get());
    // The base vertex 4 shifts every index by four, so 0 to 3 draw vertices 4 to 7, the green
    // quad, and the red decoy at 0 to 3 stays undrawn.
    ASSERT_EQ(s_device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 4, 0, 4, 3, 2), kResultOk);
    ExpectColor(Pixel(32, 32), 0, 255, 0, "quad from vertices 4..7");
    ExpectColor(Pixel(2, 2), 0, 0, 0, "decoy not drawn");
    // Starting at index 9, six indices would run past the twelve the buffer holds, so the call is
    // refused.
    EXPECT_EQ(s_device->DrawIndexedPrimitive(GfxPrimitive::TriangleList, 4, 0, 4, 9, 2), kResultInvalidCall);
}

TEST_F(GfxGl, ShadersAreBuiltOncePerStateKey)
{
    UnlitScreenDraw();
    GfxScreenVertex quad[4];
    ScreenQuad(0, 0, 8, 8, 0xFFFFFFFF, quad);
    // Two draws per call, one per stage-0 colour op, so the program in use changes on every draw.
    auto drawBoth = [&] {
        for (uint32_t op : {kOpSelectArg1, kOpModulate}) {
            s_device->SetStageState(0, GfxStageState::ColorOp, op);
            s_device->SetRenderState(GfxRenderState::TextureFactor, op);  // a value, not a new shader
            ASSERT_EQ(s_device->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, quad), kResultOk);
        }
    };
    // The first round builds both programs. ResetStats then zeroes the counters so only the cached
    // rounds are counted.
    drawBoth();
    s_device->ResetStats();
    for (int i = 0; i < 5; ++i)
        drawBoth();
    // Five rounds of two draws give 10 draws and 10 switches, since the op alternates at every
    // draw, including the first after the reset. No program is built because both came from the
    // first round.
    const GfxOpenGLStats stats = s_device->GetStats();
    EXPECT_EQ(stats.programsBuilt, 0u);
    EXPECT_EQ(stats.programSwitches, 10u);
    EXPECT_EQ(stats.draws, 10u);
}

TEST_F(GfxGl, ReleasedBufferIsUnboundFromTheStream)
{
    // A draw after the release fails cleanly instead of reading a freed buffer.
    std::unique_ptr<GfxVertexBuffer> vb;
    ASSERT_EQ(s_device->CreateVertexBuffer(48 * 3, kUsageDynamic | kUsageWriteOnly, &vb), kResultOk);
    s_device->SetStreamSource(vb.get(), 0);
    // Destroying the buffer while it is the stream source must clear that binding inside the
    // device.
    vb.reset();
    EXPECT_EQ(s_device->DrawPrimitive(GfxPrimitive::TriangleList, 0, 1), kResultInvalidCall);
}

} // namespace
