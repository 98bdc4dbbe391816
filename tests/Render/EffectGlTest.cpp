/*
 * Runs effects on a real OpenGL device and checks the pixels they produce. One offscreen 64 x 64
 * window serves the suite. Each test starts a renderer on it and keeps a raw pointer to the OpenGL
 * device the renderer's factory creates. Every draw goes into a render-target texture cleared to
 * black; each effect is run through Begin, BeginPass, EndPass and End over screen quads or scene
 * triangles, and the result is read back and compared channel by channel within a tolerance.
 * PostEffectGl builds on this: it paints white spots into target-sized pictures, runs the bloom
 * and speed-blur effect files over them and measures how the light spreads.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Core/PConfigManager.h"
#include "Fixtures/GlScreen.h"
#include "Platform/GfxOpenGL.h"
#include "Platform/Image.h"
#include "Platform/Results.h"
#include "Platform/Window.h"
#include "Render/Bloom.h"
#include "Render/PEffect.h"
#include "RenderFixture.h"

using namespace Platform;

namespace {

// Edge of the window and of the default target, in pixels.
constexpr int kSize = 64;

// A file that cannot be opened yields an empty string, since the stream iterator starts at its
// end.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Channel extractors for packed ARGB words, as ReadPixels returns them; alpha is never compared.
int Red(uint32_t argb) { return static_cast<int>((argb >> 16) & 0xFF); }
int Green(uint32_t argb) { return static_cast<int>((argb >> 8) & 0xFF); }
int Blue(uint32_t argb) { return static_cast<int>(argb & 0xFF); }

// Effects on the real device: a renderer on the offscreen GL window, drawing into a target
// texture so what is read back does not depend on a swap.
class EffectGl : public RenderFixture {
protected:
    // The window is opened once for the whole suite. Because a failed assertion here does not stop
    // the tests, SetUp checks the handle again.
    static void SetUpTestSuite()
    {
        std::string error;
        s_window = OpenOffscreenWindow("effect test", kSize, kSize, &error);
        ASSERT_NE(s_window, nullptr) << error;
    }
    void SetUp() override
    {
        RenderFixture::SetUp();
        ASSERT_NE(s_window, nullptr);
        // The config is matched to the window before the renderer starts, and bloom and blur are
        // off, so the renderer makes no post-process passes into the pictures these tests read.
        Config::screenWidth = kSize;
        Config::screenHeight = kSize;
        Config::bloom = 0;
        Config::blur = 0;
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/error.fx"})
            folder.Write(f, SampleFile(f));
        // The factory hands ownership of the device to the renderer. gl is only a borrowed
        // pointer, and it is valid while render lives.
        render = std::make_unique<CPRender>([this]() {
            auto device = CreateGfxOpenGL(s_window);
            gl = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        });
        ASSERT_TRUE(render->Start());
        effects = std::make_unique<CPEffectManager>();
        // The first target, so even a test that never calls Target draws into a texture.
        Target(kSize, kSize);
    }
    void TearDown() override
    {
        // Effects go first. The target is then unbound before the textures are freed, so the
        // device is not left holding a freed texture's surface.
        effects.reset();
        if (gl)
            gl->SetRenderTarget(nullptr);
        targets.clear();
        textures.clear();
        RenderFixture::TearDown();
    }

    // A new render target the draws go to, cleared to black.
    GfxTexture* Target(int w, int h)
    {
        std::unique_ptr<GfxTexture> t;
        EXPECT_EQ(gl->CreateTexture(w, h, 1, kUsageRenderTarget, GfxFormat::A8R8G8B8, &t), kResultOk);
        gl->SetRenderTarget(t->GetSurface(0));
        gl->Clear(kClearTarget | kClearDepth | kClearStencil, GfxArgb(255, 0, 0, 0), 1.0f, 0);
        targets.push_back(std::move(t));
        return targets.back().get();
    }
    GfxTexture* Texture(int w, int h, const std::vector<uint32_t>& argb)
    {
        // Each ARGB word is stored lowest byte first, so blue, green, red, alpha: 0xFF204060
        // becomes the bytes 60 40 20 FF.
        Image image;
        image.format = GfxFormat::A8R8G8B8;
        image.width = w;
        image.height = h;
        image.levelCount = 1;
        ImageLevel level{w, h, {}};
        for (uint32_t p : argb) {
            for (int k = 0; k < 4; ++k)
                level.bytes.push_back(static_cast<uint8_t>(p >> (8 * k)));
        }
        image.levels.push_back(std::move(level));
        std::unique_ptr<GfxTexture> t;
        EXPECT_EQ(gl->CreateTextureFromImage(image, 1, &t), kResultOk);
        textures.push_back(std::move(t));
        return textures.back().get();
    }
    CPSmartPointer<CPEffect> Effect(const std::string& specification, const std::string& text)
    {
        // The file name is the specification up to its first comma: "a.fx,shared" writes a.fx. The
        // whole specification still goes to the manager.
        folder.Write("Data/Effects/" + specification.substr(0, specification.find(',')), text);
        CPSmartPointer<CPEffect> e = effects->GetEffect(specification);
        EXPECT_EQ(e->GetError(), "") << specification;
        return e;
    }
    // A screen quad over pixels [x0, x1) x [y0, y1), texture coordinates 0..1 across it.
    void Quad(float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF)
    {
        // The half-pixel shift makes the quad cover pixel centres x0 to x1 - 1: a quad from 8 to
        // 56 fills pixels 8 to 55. The corners are in strip order: top-left, top-right,
        // bottom-left, bottom-right.
        const GfxScreenVertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour, 0.0f, 0.0f},
                                      {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, colour, 1.0f, 0.0f},
                                      {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, colour, 0.0f, 1.0f},
                                      {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, colour, 1.0f, 1.0f}};
        gl->SetVertexLayout(GfxVertexLayout::Screen);
        // Depth testing is off and culling is none, so the quad shows whatever the depth buffer
        // holds and whatever its winding.
        gl->SetRenderState(GfxRenderState::DepthEnable, 0);
        gl->SetRenderState(GfxRenderState::CullMode, kCullNone);
        ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleStrip, 2, v), kResultOk);
    }
    // Every pass of the effect over a quad.
    void Draw(CPEffect& effect, float x0, float y0, float x1, float y1, uint32_t colour = 0xFFFFFFFF)
    {
        // Begin returns the pass count. Zero or less means the effect cannot run, and its error is
        // printed.
        const int passes = effect.Begin();
        ASSERT_GT(passes, 0) << effect.GetError();
        for (int p = 0; p < passes; ++p) {
            ASSERT_TRUE(effect.BeginPass(p));
            Quad(x0, y0, x1, y1, colour);
            effect.EndPass();
        }
        effect.End();
    }
    uint32_t Pixel(int x, int y)
    {
        std::vector<uint32_t> p;
        EXPECT_EQ(gl->ReadPixels(x, y, 1, 1, &p), kResultOk);
        // A failed read gives 0 rather than indexing an empty vector, so the colour checks fail
        // instead of crashing.
        return p.empty() ? 0 : p[0];
    }
    std::vector<uint32_t> Row(int y, int width)
    {
        std::vector<uint32_t> p;
        EXPECT_EQ(gl->ReadPixels(0, y, width, 1, &p), kResultOk);
        return p;
    }

    static inline WindowHandle s_window = nullptr;
    GfxOpenGLDevice* gl = nullptr;
    std::unique_ptr<CPEffectManager> effects;
    std::vector<std::unique_ptr<GfxTexture>> targets;
    std::vector<std::unique_ptr<GfxTexture>> textures;
};

// The pixel is read once into p_, so one ReadPixels serves all three channel checks.
#define EXPECT_RGB(pixel, r, g, b, tolerance)                                                                        \
    do {                                                                                                             \
        const uint32_t p_ = (pixel);                                                                                 \
        EXPECT_NEAR(Red(p_), r, tolerance);                                                                          \
        EXPECT_NEAR(Green(p_), g, tolerance);                                                                        \
        EXPECT_NEAR(Blue(p_), b, tolerance);                                                                         \
    } while (0)

TEST_F(EffectGl, PixelShaderGivesItsColour)
{
    CPSmartPointer<CPEffect> e = Effect("flat.fx", R"(
float4 Tint = {1, 0.5, 0, 1};
float4 Flat() : COLOR { return Tint * 0.5 + float4(0.5, 0.25, 0, 0.5); }
technique T { pass P { PixelShader = compile ps_2_0 Flat(); } }
)");
    Draw(*e, 8, 8, 56, 56);
    // Tint × 0.5 + (0.5, 0.25, 0, 0.5) with Tint (1, 0.5, 0, 1) gives (1, 0.5, 0, 1), that is 255,
    // 128, 0.
    EXPECT_RGB(Pixel(32, 32), 255, 128, 0, 2);
    EXPECT_RGB(Pixel(2, 2), 0, 0, 0, 0);
    // A value set on the parameter reaches the shader at the next pass.
    ASSERT_TRUE(e->SetVector("Tint", Vec4(0, 0, 1, 1)));
    Draw(*e, 8, 8, 56, 56);
    // With Tint (0, 0, 1, 1) the sum is (0.5, 0.25, 0.5, 1), that is 128, 64, 128.
    EXPECT_RGB(Pixel(32, 32), 128, 64, 128, 2);
}

TEST_F(EffectGl, TheRestOfTheEffectLanguageCompilesAndDraws)
{
    struct Case {
        const char* what;
        const char* text;
        int r, g, b;
    };
    // Expected colours follow from the values. normalize(3, 4, 0) is (0.6, 0.8, 0), giving 153 and
    // 204. Level 2 gives 0.5, which is 128. Swizzling 0.25, 0.5, 0.75 into blue, green, red gives
    // 191, 128, 64.
    const Case cases[] = {
        {"an intrinsic function in an initial value",
         "float3 Dir = normalize(float3(3, 4, 0));\n"
         "float4 P() : COLOR { return float4(Dir, 1); }", 153, 204, 0},
        {"a compiled shader's argument from a parameter",
         "int Level = 2;\n"
         "float4 P(uniform int n) : COLOR { return float4(n * 0.25, 0, 0, 1); }", 128, 0, 0},
        {"a vector cast to an array",
         "float4 P() : COLOR { float a[4] = (float[4])float4(0.25, 0.5, 0.75, 1); return float4(a[2], a[1], a[0], 1); }",
         191, 128, 64},
        {"a constructor assigned to",
         "float4 F() { return float4(0.25, 0.5, 0.75, 1); }\n"
         "float4 P() : COLOR { float2 a; float b; float c; float4(a, b, c) = F(); return float4(b, a.y, a.x, c); }",
         191, 128, 64},
        {"a one-component vector added into one component",
         "float4 P() : COLOR { float h = 0.5; float4 r = float4(0, 0, 0, 1); r.y += float1(h); return r; }", 0, 128, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the case with a uniform argument is compiled as P(Level), so that Level's value
        // reaches n.
        const std::string entry = std::string(c.text).find("uniform int n") != std::string::npos ? "P(Level)" : "P()";
        CPSmartPointer<CPEffect> e = Effect("language" + std::to_string(n++) + ".fx",
                                            std::string(c.text) + "\ntechnique T { pass P { PixelShader = compile ps_2_0 " +
                                                entry + "; } }\n");
        // A fresh target per case, so pixels from an earlier case cannot make this one pass.
        Target(kSize, kSize);
        Draw(*e, 8, 8, 56, 56);
        EXPECT_RGB(Pixel(32, 32), c.r, c.g, c.b, 2);
    }
}

TEST_F(EffectGl, VertexShaderPlacesByTheMatrixItIsGiven)
{
    CPSmartPointer<CPEffect> e = Effect("transform.fx", R"(
float4x4 g_mWorldViewProjection;
struct VsOut { float4 position : POSITION; float4 colour : COLOR0; };
VsOut Transform(float3 position : POSITION, float4 colour : COLOR0)
{
    VsOut o;
    o.position = mul(float4(position, 1), g_mWorldViewProjection);
    o.colour = colour;
    return o;
}
float4 Colour(float4 c : COLOR0) : COLOR { return c; }
technique T { pass P { CullMode = None; ZEnable = False;
    VertexShader = compile vs_2_0 Transform(); PixelShader = compile ps_2_0 Colour(); } }
)");
    // The camera a script would set: 10 units behind the origin looking at it, a square up and
    // to the left of the centre, moved there by the world matrix.
    const Mat4 world = MatTranslation(-3.5f, 3.5f, 0.0f);
    const Mat4 view = MatLookAtLH(Vec3(0, 0, -10), Vec3(0, 0, 0), Vec3(0, 1, 0));
    const Mat4 projection = MatPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f);
    // Matrices combine in row-vector order, world then view then projection, to match
    // mul(float4(position, 1), M) in the shader.
    ASSERT_TRUE(e->SetMatrix("g_mWorldViewProjection", MatMultiply(MatMultiply(world, view), projection)));
    const uint32_t green = GfxArgb(255, 0, 255, 0);
    // Two triangles, each vertex green with its normal facing the camera.
    const GfxSceneVertex square[6] = {
        {-2.5f, 2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}, {2.5f, 2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0},
        {-2.5f, -2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}, {2.5f, 2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0},
        {2.5f, -2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}, {-2.5f, -2.5f, 0, 0, 0, -1, green, 0, 0, 0, 0, 0}};
    ASSERT_EQ(e->Begin(), 1);
    ASSERT_TRUE(e->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Scene);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, square), kResultOk);
    e->End();
    // The square spans 1 to 6 units left of and above the centre, of the 10 each way the view
    // holds at that distance: pixels 13 to 28 across and down.
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_RGB(Pixel(14, 14), 0, 255, 0, 2);
        EXPECT_RGB(Pixel(27, 27), 0, 255, 0, 2);
        // Points 11 and 30 lie just beyond the square's edges at 13 and 28; 45 lies well away from
        // it.
        for (auto [x, y] : {std::pair{11, 20}, {20, 11}, {30, 20}, {20, 30}, {45, 20}, {20, 45}, {45, 45}})
            EXPECT_RGB(Pixel(x, y), 0, 0, 0, 0);
    };
    check("both stages compiled");
    // The same vertex shader before the fixed pixel stage, which takes its colour.
    CPSmartPointer<CPEffect> half = Effect("vertexonly.fx", R"(
float4x4 g_mWorldViewProjection;
struct VsOut { float4 position : POSITION; float4 colour : COLOR0; };
VsOut Transform(float3 position : POSITION, float4 colour : COLOR0)
{
    VsOut o;
    o.position = mul(float4(position, 1), g_mWorldViewProjection);
    o.colour = colour;
    return o;
}
technique T { pass P { CullMode = None; ZEnable = False; ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse;
    VertexShader = compile vs_1_1 Transform(); } }
)");
    ASSERT_TRUE(half->SetMatrix("g_mWorldViewProjection", MatMultiply(MatMultiply(world, view), projection)));
    // A cleared target, so the second check cannot pass on the first draw's pixels.
    Target(kSize, kSize);
    ASSERT_EQ(half->Begin(), 1);
    ASSERT_TRUE(half->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Scene);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, square), kResultOk);
    half->End();
    check("vertex shader only");
}

TEST_F(EffectGl, LongSemanticStillConnectsTheVertexOutputToThePixelInput)
{
    // The connection's lines carry the semantic: a long one must not be cut.
    const std::string semantic = "SHADE_" + std::string(300, 'X');
    CPSmartPointer<CPEffect> e = Effect("longsemantic.fx",
        "struct VsOut { float4 position : POSITION; float4 shade : " + semantic + "; };\n"
        "VsOut Vs(float3 p : POSITION) { VsOut o; o.position = float4(p, 1); o.shade = float4(0, 1, 0, 1); return o; }\n"
        "float4 Ps(float4 shade : " + semantic + ") : COLOR { return shade; }\n"
        "technique T { pass P { CullMode = None; ZEnable = False;\n"
        "    VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }\n");
    // The positions go out unchanged as clip coordinates with w = 1, so the square covers the
    // middle half of the target. Pixel 32 falls inside and pixel 4 outside.
    const GfxSceneVertex square[6] = {
        {-0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {-0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {-0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}};
    ASSERT_EQ(e->Begin(), 1);
    ASSERT_TRUE(e->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Scene);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, square), kResultOk);
    e->End();
    EXPECT_RGB(Pixel(32, 32), 0, 255, 0, 2);
    EXPECT_RGB(Pixel(4, 4), 0, 0, 0, 0);
}

TEST_F(EffectGl, VaryingArraysAndFlatInitialListsCompileAndDraw)
{
    // Element k of an array of five texture coordinates holds 0.1 + 0.2 k; the pixel shows
    // elements 0, 2 and 4.
    const std::string pixelArray =
        "float4 Ps(float2 j[5] : TEXCOORD1) : COLOR { return float4(j[0].x, j[2].x, j[4].x, 1); }\n";
    struct Case {
        const char* what;
        std::string text;
    };
    // Outputs a to e sit at TEXCOORD1 to TEXCOORD5 and are read as j[0] to j[4], so j[0], j[2] and
    // j[4] are 0.1, 0.5 and 0.9.
    const Case cases[] = {
        {"a pixel input array from one output a semantic",
         "struct VsOut { float4 position : POSITION; float2 a : TEXCOORD1; float2 b : TEXCOORD2; float2 c : TEXCOORD3;\n"
         "    float2 d : TEXCOORD4; float2 e : TEXCOORD5; };\n"
         "VsOut Vs(float3 p : POSITION)\n"
         "{ VsOut o; o.position = float4(p, 1); o.a = 0.1; o.b = 0.3; o.c = 0.5; o.d = 0.7; o.e = 0.9; return o; }\n" +
             pixelArray},
        {"an output array to an input array",
         "void Vs(float3 p : POSITION, out float4 position : POSITION, out float2 j[5] : TEXCOORD1)\n"
         "{ position = float4(p, 1); for (int k = 0; k < 5; k++) j[k] = 0.1 + 0.2 * k; }\n" + pixelArray},
        {"an array in the one structure both stages use",
         "struct Between { float4 position : POSITION; float2 j[5] : TEXCOORD1; };\n"
         "Between Vs(float3 p : POSITION)\n"
         "{ Between o; o.position = float4(p, 1); for (int k = 0; k < 5; k++) o.j[k] = 0.1 + 0.2 * k; return o; }\n"
         "float4 Ps(Between i) : COLOR { return float4(i.j[0].x, i.j[2].x, i.j[4].x, 1); }\n"},
        {"arrays of vectors and matrices from flat lists of scalars",
         "static const float4 Weights[2] = { 0, 0, 0, 0,  0.1, 0.5, 0.9, 1 };\n"
         "static const float2x2 Swaps[2] = { 1, 0, 0, 1,  0, 1, 1, 0 };\n"
         "float4 Vs(float3 p : POSITION) : POSITION { return float4(p, 1); }\n"
         "float4 Ps() : COLOR\n"
         "{\n"
         "    float3 pick[2] = { 0, 1, 0,  1, 0, 0 };\n"
         "    float2 unsized[] = { 0, 0,  1, 1 };\n"
         "    return float4(mul(float2(Weights[1].y, Weights[1].x), Swaps[1]), Weights[1].z * pick[1].x * unsized[1].y, 1);\n"
         "}\n"},
    };
    const GfxSceneVertex square[6] = {
        {-0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {-0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {0.5f, 0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0},
        {0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}, {-0.5f, -0.5f, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPSmartPointer<CPEffect> e = Effect("arrays" + std::to_string(n++) + ".fx",
                                            c.text + "technique T { pass P { CullMode = None; ZEnable = False;\n"
                                                     "    VertexShader = compile vs_3_0 Vs(); PixelShader = compile ps_3_0 Ps(); } }\n");
        Target(kSize, kSize);
        ASSERT_EQ(e->Begin(), 1);
        ASSERT_TRUE(e->BeginPass(0));
        gl->SetVertexLayout(GfxVertexLayout::Scene);
        ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, square), kResultOk);
        e->End();
        // 0.1, 0.5 and 0.9 of 255 round to 26, 128 and 230.
        EXPECT_RGB(Pixel(32, 32), 26, 128, 230, 2);
        EXPECT_RGB(Pixel(4, 4), 0, 0, 0, 0);
    }
}

TEST_F(EffectGl, TextureReachesTheShaderThroughItsSampler)
{
    const uint32_t r = GfxArgb(255, 255, 0, 0), g = GfxArgb(255, 0, 255, 0), b = GfxArgb(255, 0, 0, 255),
                   w = 0xFFFFFFFF;
    // With point filtering, each texel of the 2 x 2 picture fills one 32-pixel quadrant: red
    // top-left, green top-right, blue bottom-left, white bottom-right.
    CPSmartPointer<CPEffect> e = Effect("textured.fx", R"(
texture tex0;
sampler2D Picture = sampler_state { Texture = <tex0>; MinFilter = Point; MagFilter = Point; };
float4 Sample(float2 uv : TEXCOORD0) : COLOR { return tex2D(Picture, uv); }
technique T { pass P { PixelShader = compile ps_3_0 Sample(); } }
)");
    ASSERT_TRUE(e->SetTexture("tex0", Texture(2, 2, {r, g, b, w})));
    Draw(*e, 0, 0, kSize, kSize);
    EXPECT_RGB(Pixel(16, 16), 255, 0, 0, 0);
    EXPECT_RGB(Pixel(48, 16), 0, 255, 0, 0);
    EXPECT_RGB(Pixel(16, 48), 0, 0, 255, 0);
    EXPECT_RGB(Pixel(48, 48), 255, 255, 255, 0);
    // End put the unit back as it was.
    EXPECT_EQ(gl->GetTexture(0), nullptr);
    EXPECT_EQ(gl->GetShaderProgram(), nullptr);
}

TEST_F(EffectGl, SixteenSamplersEachReadTheirOwnTexture)
{
    // The test needs all 16 units, as the device reports them.
    EXPECT_EQ(gl->GetCaps().maxSamplers, 16);
    // Sampler n reads a texture whose red is 16 n; the weights pick one sampler a draw.
    std::string text = "float Weight[16];\n";
    std::string sum = "0";
    for (int n = 0; n < 16; ++n) {
        const std::string i = std::to_string(n);
        text += "texture t" + i + ";\nsampler2D s" + i + " : register(s" + i + ") = sampler_state { Texture = <t" + i +
                ">; MinFilter = Point; MagFilter = Point; };\n";
        // The sum becomes "0 + tex2D(s0, uv).r * Weight[0] + ...", one term per sampler.
        sum += " + tex2D(s" + i + ", uv).r * Weight[" + i + "]";
    }
    text += "float4 Pick(float2 uv : TEXCOORD0) : COLOR { return float4(" + sum + ", 0, 0, 1); }\n"
            "technique T { pass P { PixelShader = compile ps_3_0 Pick(); } }\n";
    CPSmartPointer<CPEffect> e = Effect("sixteen.fx", text);
    for (int n = 0; n < 16; ++n)
        ASSERT_TRUE(e->SetTexture("t" + std::to_string(n), Texture(1, 1, {GfxArgb(255, static_cast<uint32_t>(16 * n), 0, 0)})));
    // Strip n is 4 pixels wide at x = 4 n. It is drawn with only Weight[n] set to 1, so it shows
    // only sampler n's red.
    for (int n = 0; n < 16; ++n) {
        std::vector<float> weight(16, 0.0f);
        weight[static_cast<size_t>(n)] = 1.0f;
        ASSERT_TRUE(e->SetValue(e->GetParameterByName("Weight"), weight.data(), weight.size()));
        Draw(*e, static_cast<float>(4 * n), 0, static_cast<float>(4 * n + 4), kSize);
    }
    for (int n = 0; n < 16; ++n) {
        SCOPED_TRACE(n);
        EXPECT_RGB(Pixel(4 * n + 2, 32), 16 * n, 0, 0, 1);
    }
    // Every unit is put back after the effect.
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(gl->GetTexture(n), nullptr) << n;
}

TEST_F(EffectGl, SharedParameterSetOnceReachesEveryEffectOfThePool)
{
    const char* first = R"(
shared float4 g_vAmbient;
float4 Ambient() : COLOR { return g_vAmbient; }
technique T { pass P { PixelShader = compile ps_2_0 Ambient(); } }
)";
    const char* second = R"(
shared float4 g_vAmbient;
float4 Swapped() : COLOR { return g_vAmbient.bgra; }
technique T { pass P { PixelShader = compile ps_2_0 Swapped(); } }
)";
    // Both load with the shared suffix into one pool, and the first to load becomes the pool's
    // shared effect.
    CPSmartPointer<CPEffect> a = Effect("a.fx,shared", first);
    CPSmartPointer<CPEffect> b = Effect("b.fx,shared", second);
    ASSERT_EQ(effects->GetSharedEffect(), a.Get());
    // As the frame does: once, on the pool's shared effect.
    ASSERT_TRUE(effects->GetSharedEffect()->SetVector("g_vAmbient", Vec4(1.0f, 0.5f, 0.0f, 1.0f)));
    Draw(*a, 0, 0, 32, kSize);
    Draw(*b, 32, 0, kSize, kSize);
    EXPECT_RGB(Pixel(16, 32), 255, 128, 0, 2);
    // The second effect swizzles (1, 0.5, 0, 1) as bgra, giving (0, 0.5, 1, 1), that is 0, 128,
    // 255.
    EXPECT_RGB(Pixel(48, 32), 0, 128, 255, 2);
}

TEST_F(EffectGl, BrokenShaderIsReportedWithItsLineAndTheStandInDrawsInItsPlace)
{
    folder.Write("Data/Effects/broken.fx", "texture tex0;\n"
                                           "float4 Fine() : COLOR { return 1; }\n"
                                           "float4 Broken() : COLOR\n"
                                           "{\n"
                                           "    return undefinedColour;\n"
                                           "}\n"
                                           "technique T { pass P { PixelShader = compile ps_2_0 Broken(); } }\n");
    CPSmartPointer<CPEffect> e = effects->GetEffect("broken.fx");
    EXPECT_FALSE(e->IsValid());
    EXPECT_NE(e->GetError().find("broken.fx: line 5: "), std::string::npos) << e->GetError();
    EXPECT_NE(e->GetError().find("undefinedColour"), std::string::npos) << e->GetError();
    // The cache keeps the broken effect under its name: it is not replaced, and what it would
    // draw shows in the stand-in's flat magenta, whatever the vertex colour.
    EXPECT_EQ(effects->GetEffect("broken.fx").Get(), e.Get());
    Draw(*e, 8, 8, 56, 56, 0xFF204060u);
    EXPECT_RGB(Pixel(32, 32), 255, 0, 255, 0);
    EXPECT_RGB(Pixel(4, 4), 0, 0, 0, 0);
}

TEST_F(EffectGl, AShaderThatBringsTheCompilerDownFailsOnlyItsEffect)
{
    // A post-decrement of an undeclared name as an argument crashes glslang: only the compiler
    // program goes down.
    folder.Write("Data/Effects/crash.fx", "float4 Q() : COLOR { return 1; }\n"
                                          "float4 P() : COLOR { return pow(1, P--); }\n"
                                          "technique T { pass P { PixelShader = compile ps_2_0 P(); } }\n");
    CPSmartPointer<CPEffect> crash = effects->GetEffect("crash.fx");
    EXPECT_FALSE(crash->IsValid());
    // The reported line is 3, the technique line that compiles P.
    EXPECT_NE(crash->GetError().find("effect crash.fx: line 3: the shader compiler"), std::string::npos) << crash->GetError();
    EXPECT_NE(crash->GetStandIn(), nullptr);
    // A later, valid effect still compiles and draws, which shows the manager keeps working after
    // the failure.
    CPSmartPointer<CPEffect> fine = Effect("fine.fx", "float4 P() : COLOR { return float4(0, 0, 1, 1); }\n"
                                                      "technique T { pass P { PixelShader = compile ps_2_0 P(); } }\n");
    Draw(*fine, 8, 8, 56, 56);
    EXPECT_RGB(Pixel(32, 32), 0, 0, 255, 0);
}

TEST_F(EffectGl, AnErrorInAFunctionNoShaderReachesIsOnlyAWarning)
{
    folder.Write("Data/Effects/halfbroken.fx", "float4 Tint = {0, 1, 0, 1};\n"
                                               "float4 Green() { return Tint; }\n"
                                               "float4 Broken() : COLOR\n"
                                               "{\n"
                                               "    return undefinedColour;\n"
                                               "}\n"
                                               "float4 Fine() : COLOR { return Green(); }\n"
                                               "technique T { pass P { PixelShader = compile ps_2_0 Fine(); } }\n");
    CPSmartPointer<CPEffect> e = effects->GetEffect("halfbroken.fx");
    ASSERT_TRUE(e->IsValid()) << e->GetError();
    ASSERT_EQ(e->GetWarnings().size(), 1u);
    EXPECT_NE(e->GetWarnings()[0].find("halfbroken.fx: line 5: "), std::string::npos) << e->GetWarnings()[0];
    EXPECT_NE(e->GetWarnings()[0].find("undefinedColour"), std::string::npos) << e->GetWarnings()[0];
    Draw(*e, 8, 8, 56, 56);
    EXPECT_RGB(Pixel(32, 32), 0, 255, 0, 0);
}

TEST_F(EffectGl, StencilStatesMaskAQuad)
{
    CPSmartPointer<CPEffect> mask = Effect("mask.fx", R"(
technique T { pass P {
    StencilEnable = true; StencilFunc = Always; StencilPass = Replace; StencilRef = 1;
    ColorWriteEnable = 0;
} }
)");
    CPSmartPointer<CPEffect> fill = Effect("fill.fx", R"(
technique T { pass P {
    StencilEnable = true; StencilFunc = Equal; StencilRef = 1; StencilPass = Keep;
    ColorWriteEnable = RED | ALPHA;
    Lighting = false; ColorOp[0] = SelectArg1; ColorArg1[0] = Diffuse;
} }
)");
    // The mask marks stencil 1 over pixels 16 to 31 across and 16 to 47 down, on a stencil that
    // Target cleared to 0.
    Draw(*mask, 16, 16, 32, 48);
    EXPECT_RGB(Pixel(20, 20), 0, 0, 0, 0);  // the mask writes no colour
    // White is drawn over the whole target, but only where the stencil equals 1, and only into red
    // and alpha.
    Draw(*fill, 0, 0, kSize, kSize, 0xFFFFFFFF);
    EXPECT_RGB(Pixel(20, 20), 255, 0, 0, 0);  // white, with only red written
    EXPECT_RGB(Pixel(31, 47), 255, 0, 0, 0);
    // Pixels 15, 32 and 48 lie just outside the masked rectangle.
    for (auto [x, y] : {std::pair{15, 20}, {32, 20}, {20, 15}, {20, 48}, {50, 50}})
        EXPECT_RGB(Pixel(x, y), 0, 0, 0, 0);
    // The test is off again after the effect.
    EXPECT_EQ(gl->GetRenderState(GfxRenderState::StencilEnable), 0u);
}

TEST_F(EffectGl, LitMaterialLightsEachPixelFromTheSharedValues)
{
    // The effect comes from the shipped sample file and becomes the pool's shared effect, so the
    // values below are set on it as the frame would set them.
    CPSmartPointer<CPEffect> lit = Effect("lit.fx,shared", SampleFile("Data/Effects/lit.fx"));
    ASSERT_EQ(effects->GetSharedEffect(), lit.Get());
    ASSERT_TRUE(lit->SetTexture("tex0", Texture(1, 1, {0xFFFFFFFF})));
    // The camera 10 units back looks along +z; the sun shines along +z too, onto faces turned to
    // the camera. What the frame sets on the shared effect each frame:
    const Vec3 eye(0, 0, -10);
    const Mat4 view = MatLookAtLH(eye, Vec3(0, 0, 0), Vec3(0, 1, 0));
    lit->SetMatrix("g_mViewInv", MatInverse(view));
    lit->SetVector("g_vLight", Vec4(0, 0, 1, 1));
    lit->SetVector("g_vLightColor", Vec4(0.5f, 0.5f, 0.5f, 2.0f));
    lit->SetVector("g_vAmbient", Vec4(0.2f, 0.2f, 0.2f, 2.0f));
    lit->SetVector("g_vCameraPos", Vec4(eye, 1.0f));
    gl->SetTransform(GfxTransform::View, view);
    gl->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f));
    gl->SetRenderState(GfxRenderState::FogEnable, 0);
    gl->SetRenderState(GfxRenderState::CullMode, kCullNone);
    gl->SetRenderState(GfxRenderState::DepthEnable, 0);
    // Left: a square facing the camera and the sun. Right: one whose normals lie across the light.
    auto square = [](float x0, float x1, float nx, float nz) {
        std::vector<GfxSceneVertex> v;
        for (auto [x, y] : {std::pair{x0, 4.0f}, {x1, 4.0f}, {x0, -4.0f}, {x1, 4.0f}, {x1, -4.0f}, {x0, -4.0f}})
            v.push_back({x, y, 0, nx, 0, nz, 0xFFFFFFFFu, 0, 0.5f, 0.5f, 0, 0});
        return v;
    };
    // At distance 10 and 90 degrees, x -8 to -1 maps to pixels 6.4 to 28.8, and x 1 to 8 maps to
    // 35.2 to 57.6. Pixels 16 and 48 fall inside each.
    const std::vector<GfxSceneVertex> facing = square(-8, -1, 0, -1), across = square(1, 8, 1, 0);
    ASSERT_EQ(lit->Begin(), 1);
    ASSERT_TRUE(lit->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Scene);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, facing.data()), kResultOk);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, across.data()), kResultOk);
    lit->End();
    // Ambient plus the full light (and a little highlight where the half-way vector meets the
    // normal), against ambient alone.
    EXPECT_GE(Red(Pixel(16, 32)), 178);
    EXPECT_NEAR(Red(Pixel(48, 32)), 51, 3);
    // The fixed stage's texture coordinate settings are put back.
    EXPECT_EQ(gl->GetStageState(1, GfxStageState::TexCoordIndex), 1u);
}

TEST_F(EffectGl, FixedStagesMakeTextureCoordinatesAndPointSprites)
{
    const uint32_t r = GfxArgb(255, 255, 0, 0), g = GfxArgb(255, 0, 255, 0), b = GfxArgb(255, 0, 0, 255),
                   w = 0xFFFFFFFF;
    // Coordinates made from the eye-space position through a texture matrix: x from -4 to 4
    // becomes u from 0 to 1, so the left half of the quad reads the red texel.
    CPSmartPointer<CPEffect> generated = Effect("generated.fx", R"(
texture tex0;
float4x4 ToTexture;
technique T { pass P {
    Lighting = false; FogEnable = false; CullMode = None; ZEnable = false;
    Texture[0] = <tex0>; MinFilter[0] = Point; MagFilter[0] = Point; AddressU[0] = Clamp; AddressV[0] = Clamp;
    ColorOp[0] = SelectArg1; ColorArg1[0] = Texture;
    TexCoordIndex[0] = CameraSpacePosition; TextureTransformFlags[0] = Count2;
    TextureTransform[0] = <ToTexture>;
} }
)");
    ASSERT_TRUE(generated->SetTexture("tex0", Texture(2, 1, {r, g})));
    // u = 0.125 x + 0.5, so x from -4 to 4 gives u from 0 to 1. The zeroed y scale and the 0.5 in
    // m[3][1] hold v at 0.5, on the single row of the 2 x 1 picture.
    Mat4 toTexture = MatScaling(0.125f, 0.0f, 0.0f);
    toTexture.m[3][0] = 0.5f;
    toTexture.m[3][1] = 0.5f;
    ASSERT_TRUE(generated->SetMatrix("ToTexture", toTexture));
    gl->SetTransform(GfxTransform::View, MatIdentity());
    gl->SetTransform(GfxTransform::Projection, MatPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 100.0f));
    std::vector<GfxSceneVertex> quad;
    // At z = 4 with a 90-degree field, x and y of ±4 reach the screen's edges, so the quad fills
    // the target.
    for (auto [x, y] : {std::pair{-4.0f, 4.0f}, {4.0f, 4.0f}, {-4.0f, -4.0f}, {4.0f, 4.0f}, {4.0f, -4.0f}, {-4.0f, -4.0f}})
        quad.push_back({x, y, 4.0f, 0, 0, -1, 0xFFFFFFFFu, 0, 0, 0, 0, 0});
    ASSERT_EQ(generated->Begin(), 1);
    ASSERT_TRUE(generated->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Scene);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::TriangleList, 2, quad.data()), kResultOk);
    generated->End();
    // Pixel 12 lies near x = -2.5, so u is about 0.19 and reads the red texel. Pixel 52 gives u
    // about 0.8 and reads green.
    EXPECT_RGB(Pixel(12, 32), 255, 0, 0, 0);
    EXPECT_RGB(Pixel(52, 32), 0, 255, 0, 0);

    // A point sprite of 16 pixels spreads the whole texture over its square.
    CPSmartPointer<CPEffect> sprite = Effect("sprite.fx", R"(
texture tex0;
technique T { pass P {
    Lighting = false; ZEnable = false;
    PointSpriteEnable = true; PointSize = 16; PointSize_Min = 1; PointSize_Max = 64;
    Texture[0] = <tex0>; MinFilter[0] = Point; MagFilter[0] = Point;
    ColorOp[0] = SelectArg1; ColorArg1[0] = Texture;
} }
)");
    ASSERT_TRUE(sprite->SetTexture("tex0", Texture(2, 2, {r, g, b, w})));
    Target(kSize, kSize);
    // A 16-pixel sprite centred on 32, 32 spans pixels 24 to 39. Its quadrants show the four
    // texels, and pixel 20 lies outside it.
    const GfxScreenVertex point = {32.0f, 32.0f, 0.5f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
    ASSERT_EQ(sprite->Begin(), 1);
    ASSERT_TRUE(sprite->BeginPass(0));
    gl->SetVertexLayout(GfxVertexLayout::Screen);
    ASSERT_EQ(gl->DrawPrimitiveFrom(GfxPrimitive::PointList, 1, &point), kResultOk);
    sprite->End();
    EXPECT_RGB(Pixel(28, 28), 255, 0, 0, 0);
    EXPECT_RGB(Pixel(36, 28), 0, 255, 0, 0);
    EXPECT_RGB(Pixel(28, 36), 0, 0, 255, 0);
    EXPECT_RGB(Pixel(36, 36), 255, 255, 255, 0);
    EXPECT_RGB(Pixel(20, 20), 0, 0, 0, 0);
}

// The post-process effects read a copy of the frame; a picture with bright spots is their input.
// The bloom's effects work in texels of the renderer's copy, the speed blur in shares of the
// picture whatever its size.
class PostEffectGl : public EffectGl {
protected:
    GfxTexture* Spots(const std::vector<std::pair<int, int>>& spots, int size, int width = CPBloom::kTargetWidth,
                      int height = CPBloom::kTargetHeight)
    {
        // The white spots are drawn into a new target that stays alive in targets and is returned
        // as the effect's input.
        GfxTexture* source = Target(width, height);
        for (auto [x, y] : spots)
            Quad(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + size), static_cast<float>(y + size));
        return source;
    }
    void Run(CPEffect& effect, GfxTexture* source, int width = CPBloom::kTargetWidth, int height = CPBloom::kTargetHeight)
    {
        // The effect draws into yet another new target, which stays current, so the Pixel and Row
        // reads after Run see its output. targets.back() is that output.
        Target(width, height);
        ASSERT_TRUE(effect.SetTexture("tex0", source));
        Draw(effect, 0, 0, width, height);
    }
};

TEST_F(PostEffectGl, GlowSpreadsABrightPixelToItsNeighbours)
{
    // The bright pass spreads along the row, the glow down the column, both at the copy's size.
    constexpr int kWidth = CPBloom::kTargetWidth, kHeight = CPBloom::kTargetHeight;
    CPSmartPointer<CPEffect> bright = Effect("bloom.fx", SampleFile("Data/Effects/bloom.fx"));
    CPSmartPointer<CPEffect> glow = Effect("bloom2.fx", SampleFile("Data/Effects/bloom2.fx"));
    // A single white texel in the middle of the copy.
    GfxTexture* source = Spots({{128, 96}}, 1);
    Run(*bright, source, kWidth, kHeight);
    // The glow reads what the bright pass just drew, from the last target Run made.
    Run(*glow, targets.back().get(), kWidth, kHeight);
    const std::vector<uint32_t> row = Row(96, kWidth);
    EXPECT_GT(Red(row[128]), 0);
    for (int d = 1; d <= 3; ++d) {
        EXPECT_GT(Red(row[static_cast<size_t>(128 - d)]), 0) << d;
        EXPECT_GT(Red(row[static_cast<size_t>(128 + d)]), 0) << d;
        EXPECT_GT(Red(Pixel(128, 96 - d)), 0) << d;
        EXPECT_GT(Red(Pixel(128, 96 + d)), 0) << d;
        // Moving out from the spot on the left, each texel is no brighter than its inner
        // neighbour.
        EXPECT_GE(Red(row[static_cast<size_t>(129 - d)]), Red(row[static_cast<size_t>(128 - d)])) << d;
    }
    EXPECT_GT(Red(Pixel(130, 98)), 0);  // and across
    // Twelve texels along the row and fourteen down the column, the glow has died out.
    EXPECT_EQ(Red(row[140]), 0);
    EXPECT_EQ(Red(Pixel(128, 110)), 0);
    // Dim parts give no glow.
    GfxTexture* dim = Target(CPBloom::kTargetWidth, CPBloom::kTargetHeight);
    // An even mid grey of 128 over the whole picture gives no output at all from the bright pass.
    Quad(0, 0, CPBloom::kTargetWidth, CPBloom::kTargetHeight, GfxArgb(255, 128, 128, 128));
    Run(*bright, dim, kWidth, kHeight);
    EXPECT_EQ(Red(Pixel(128, 96)), 0);
}

TEST_F(PostEffectGl, SpeedBlurSmearsAlongTheRadiusByTheSpeedRatio)
{
    CPSmartPointer<CPEffect> blur = Effect("bloomblur.fx", SampleFile("Data/Effects/bloomblur.fx"));
    // A spot right of the centre (256, 192) of a 512 x 384 picture: the blur draws it out along
    // the row, away from the centre.
    constexpr int kWidth = 512, kHeight = 384;
    // The 4 x 4 spot covers 400 to 403 across and 190 to 193 down. The smear is measured from 404
    // outwards, along row 192.
    GfxTexture* source = Spots({{400, 190}}, 4, kWidth, kHeight);
    auto smear = [&](float ratio) {
        blur->SetFloat("SpeedRatio", ratio);
        Run(*blur, source, kWidth, kHeight);
        const std::vector<uint32_t> row = Row(192, kWidth);
        int extent = 0;
        // Extent counts the pixels past the spot whose red stays above 8.
        while (404 + extent < kWidth && Red(row[static_cast<size_t>(404 + extent)]) > 8)
            ++extent;
        // Nothing moves across the radius.
        EXPECT_EQ(Red(Pixel(401, 184)), 0) << ratio;
        EXPECT_EQ(Red(Pixel(401, 199)), 0) << ratio;
        EXPECT_EQ(Red(Pixel(396, 192)), 0) << ratio;
        return extent;
    };
    const int still = smear(0.0f), half = smear(0.5f), full = smear(1.0f);
    EXPECT_EQ(still, 0);
    EXPECT_GE(half, 5);
    // The full-speed smear must run 1.6 to 2.6 times as far as the half-speed one, in integer
    // steps. A half of 5, for example, allows a full of 8 to 13.
    EXPECT_GE(full, half * 16 / 10);
    EXPECT_LE(full, half * 26 / 10);
}

} // namespace
