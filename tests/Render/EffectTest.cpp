/*
 * Runs effects on a recording device to check four things: which technique is chosen, how
 * parameters and compile arguments reach the linked program, how a shader array indexed by a
 * parameter picks a program at each pass, and that pass states applied by BeginPass are restored
 * by End. Further tests keep includes inside the effects folder and refuse effects that take too
 * many steps to read. The fixture copies two sample effects into the test folder, starts
 * rendering, then creates the manager. Each test writes its own text to a file and loads it by
 * name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures/EffectTexts.h"
#include "Platform/GfxRecorder.h"
#include "Platform/Results.h"
#include "Render/PEffect.h"
#include "RenderFixture.h"

using namespace Platform;

namespace {

// Reads a whole file, in binary, from the data folder of the source tree.
std::string SampleFile(const std::string& relative)
{
    std::ifstream in(std::string(DM_SOURCE_DIR "/data/") + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Effects with shader code on the recording device (vertex and pixel shaders 2.0).
class EffectTest : public RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        for (const char* f : {"Data/Effects/simple.fx", "Data/Effects/error.fx"})
            folder.Write(f, SampleFile(f));
        ASSERT_TRUE(StartRender());
        effects = std::make_unique<CPEffectManager>();
    }
    void TearDown() override
    {
        // Effects are released before the fixture's own teardown, reversing SetUp's order.
        effects.reset();
        RenderFixture::TearDown();
    }
    // Writes the text under Data/Effects and loads it by file name alone, so any string becomes an
    // effect.
    CPSmartPointer<CPEffect> Effect(const std::string& file, const std::string& text)
    {
        folder.Write("Data/Effects/" + file, text);
        return effects->GetEffect(file);
    }
    const GfxRecordedProgram* Program() const
    {
        // dynamic_cast gives null when no program is bound or the bound one is not a recorded
        // program.
        return dynamic_cast<const GfxRecordedProgram*>(recorder->GetShaderProgram());
    }

    std::unique_ptr<CPEffectManager> effects;
};

// Scaled takes a uniform scale from its compile argument and reads Bones and Tint; Colour reads
// Flip.
const char* const kShaders = R"(
float4 Tint = {1, 1, 1, 1};
float4x3 Bones;
bool Flip;
struct VsOut { float4 position : POSITION; float4 colour : COLOR0; };
VsOut Scaled(float4 p : POSITION, uniform float scale)
{
    VsOut o;
    o.position = float4(mul(p, Bones) * scale, 1);
    o.colour = Tint;
    return o;
}
VsOut Plain(float4 p : POSITION) { VsOut o; o.position = p; o.colour = 1; return o; }
float4 Colour(float4 c : COLOR0) : COLOR { return Flip ? c.bgra : c; }
float4 Fancy(float4 c : COLOR0) : COLOR { return c * 2; }
)";

} // namespace

TEST_F(EffectTest, FirstValidTechniqueIsTheFirstTheDeviceRunsAndLinks)
{
    // Three needs ps_3_0, which this device lacks, so Two at index 1 is the first usable
    // technique; Fixed is index 2.
    const std::string techniques = std::string(kShaders) + R"(
technique Three { pass p { PixelShader = compile ps_3_0 Fancy(); } }
technique Two { pass p { VertexShader = compile vs_2_0 Plain(); PixelShader = compile ps_2_0 Colour(); } }
technique Fixed { pass p { Lighting = false; } }
)";
    CPSmartPointer<CPEffect> e = Effect("pick.fx", techniques);
    EXPECT_EQ(e->GetTechnique(), 1);
    EXPECT_EQ(e->GetError(), "");
    EXPECT_EQ(recorder->Count(GfxCall::CreateShaderProgram), 1u);  // made when chosen, not per draw

    // A program the device cannot make rules its technique out.
    recorder->FailNext(GfxCall::CreateShaderProgram, kResultFail);
    CPSmartPointer<CPEffect> fallback = Effect("fallback.fx", techniques);
    EXPECT_EQ(fallback->GetTechnique(), 2);

    // With no technique left the effect cannot be used, and says why: on stderr too, the log off.
    // The stand-in draws in its place.
    testing::internal::CaptureStderr();
    CPSmartPointer<CPEffect> none = Effect("none.fx", std::string(kShaders) +
                                                          "technique Three { pass p { PixelShader = compile ps_3_0 Fancy(); } }");
    // With the log off, the error goes to stderr after a fixed name prefix, ending in a newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Dravenmoor: " + none->GetError() + "\n");
    EXPECT_TRUE(none->IsValid());
    EXPECT_EQ(none->GetTechnique(), -1);
    ASSERT_NE(none->GetStandIn(), nullptr);
    EXPECT_EQ(none->GetStandIn()->GetName(), "error.fx");
    EXPECT_NE(none->GetError().find("technique 'Three' asks for ps_3_0"), std::string::npos) << none->GetError();
}

TEST_F(EffectTest, ParametersAndCompileArgumentsReachTheProgram)
{
    CPSmartPointer<CPEffect> e = Effect("values.fx", std::string(kShaders) + R"(
technique T { pass p { VertexShader = compile vs_2_0 Scaled(2.5); PixelShader = compile ps_2_0 Colour(); } }
)");
    ASSERT_EQ(e->GetError(), "");
    ASSERT_TRUE(e->SetVector(e->GetParameterByName("Tint"), Vec4(0.25f, 0.5f, 0.75f, 1.0f)));
    ASSERT_TRUE(e->SetBool(e->GetParameterByName("Flip"), true));
    Mat4 m = MatIdentity();
    // Each entry is r * 10 + c, so row 2 is {20, 21, 22, 23}, of which the 4 x 3 parameter keeps
    // {20, 21, 22}.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = static_cast<float>(r * 10 + c);
    // A 4 x 3 matrix takes the first three columns of each row.
    ASSERT_TRUE(e->SetMatrix("Bones", m));
    ASSERT_EQ(e->Begin(), 1);
    ASSERT_TRUE(e->BeginPass(0));
    const GfxRecordedProgram* p = Program();
    ASSERT_NE(p, nullptr);
    // scale comes from the compile argument 2.5 rather than from a parameter, and Flip set true
    // arrives as 1.
    EXPECT_EQ(p->Values("scale"), (std::vector<float>{2.5f}));
    EXPECT_EQ(p->Values("Tint"), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(p->Values("Flip"), (std::vector<float>{1.0f}));
    EXPECT_EQ(p->Values("Bones"), (std::vector<float>{0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32}));
    e->EndPass();
    e->End();
    // End unbinds the program.
    EXPECT_EQ(recorder->GetShaderProgram(), nullptr);
    // Handles and names refuse what the effect does not have.
    EXPECT_FALSE(e->SetFloat("Nothing", 1.0f));
    EXPECT_FALSE(e->SetFloat(CPEffect::kNoHandle, 1.0f));
    // Setting a texture on the float4 Tint is refused.
    EXPECT_FALSE(e->SetTexture(e->GetParameterByName("Tint"), nullptr));
}

TEST_F(EffectTest, ShaderArrayIndexedByAParameterPicksTheProgramAtEachPass)
{
    CPSmartPointer<CPEffect> e = Effect("array.fx", std::string(kShaders) + R"(
int Which = 0;
VertexShader Shaders[2] = { compile vs_2_0 Plain(), compile vs_2_0 Scaled(1) };
technique T {
    pass p { VertexShader = (Shaders[Which]); PixelShader = compile ps_2_0 Colour(); }
    pass q { ZEnable = false; }
}
)");
    ASSERT_EQ(e->GetError(), "");
    // Sets Which, begins, runs BeginPass from 0 up to pass, and returns the program bound after
    // the last call.
    auto programOf = [&](int which, int pass) {
        e->SetInt("Which", which);
        e->Begin();
        const GfxShaderProgram* p = nullptr;
        for (int k = 0; k <= pass; ++k) {
            EXPECT_TRUE(e->BeginPass(k));
            p = recorder->GetShaderProgram();
        }
        e->End();
        return p;
    };
    const GfxShaderProgram* first = programOf(0, 0);
    const GfxShaderProgram* second = programOf(1, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Asking again for Which = 0 returns the same program; with the repeats, only two programs are
    // ever created.
    EXPECT_EQ(programOf(0, 0), first);
    // A pass naming no shader keeps the one the pass before set, as device state does.
    EXPECT_EQ(programOf(1, 1), second);
    EXPECT_EQ(recorder->Count(GfxCall::CreateShaderProgram), 2u);
    // An element past the end selects no vertex shader: the fixed stage with the pixel shader.
    e->SetInt("Which", 5);
    e->Begin();
    ASSERT_TRUE(e->BeginPass(0));
    ASSERT_NE(Program(), nullptr);
    // A program is still bound for the pixel shader, but with no vertex part.
    EXPECT_EQ(Program()->Vertex(), nullptr);
    e->End();
}

TEST_F(EffectTest, PassStatesReachTheDeviceAndEndPutsThemBack)
{
    CPSmartPointer<CPEffect> e = Effect("states.fx", R"(
float4x4 Model;
float4 Border = {1, 0, 0, 1};
int Level = 3;
texture tex0;
sampler2D Picture = sampler_state { Texture = <tex0>; AddressU = Border; BorderColor = Border; };
float4 Sample(float2 uv : TEXCOORD0) : COLOR { return tex2D(Picture, uv); }
technique T { pass p {
    LightEnable[2] = true; LightType[2] = Point; LightDiffuse[2] = {0, 1, 0, 1}; LightRange[2] = 40;
    MaterialPower = 12; MaterialEmissive = float4(0.5, 0.5, 0.5, 1);
    WorldTransform[0] = <Model>; TextureTransform[1] = <Model>;
    StencilEnable = true; StencilRef = Level * 2; TexCoordIndex[1] = CameraSpacePosition;
    PixelShader = compile ps_2_0 Sample();
} }
)");
    ASSERT_EQ(e->GetError(), "");
    // MatTranslation(1, 2, 3) puts 3 at m[3][2] and 2 at m[3][1], which the checks read for World
    // and Texture1.
    const Mat4 model = MatTranslation(1, 2, 3);
    ASSERT_TRUE(e->SetMatrix("Model", model));
    const GfxStateBlock before = recorder->GetStates();
    ASSERT_EQ(e->Begin(), 1);
    ASSERT_TRUE(e->BeginPass(0));
    const GfxStateBlock& s = recorder->GetStates();
    EXPECT_TRUE(s.lightEnabled[2]);
    EXPECT_EQ(s.lights[2].type, GfxLightType::Point);
    EXPECT_EQ(s.lights[2].diffuse, (GfxColor{0, 1, 0, 1}));
    EXPECT_EQ(s.lights[2].range, 40.0f);
    EXPECT_EQ(s.material.power, 12.0f);
    EXPECT_EQ(s.material.emissive, (GfxColor{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(s.transform[size_t(GfxTransform::World)].m[3][2], 3.0f);
    EXPECT_EQ(s.transform[size_t(GfxTransform::Texture1)].m[3][1], 2.0f);
    // StencilRef = Level * 2 with Level 3 gives 6.
    EXPECT_EQ(s.Render(GfxRenderState::StencilRef), 6u);
    EXPECT_EQ(s.Stage(1, GfxStageState::TexCoordIndex), uint32_t(kTexCoordCameraPosition));
    // The shader's sampler took unit 0 with its block's states.
    ASSERT_NE(Program(), nullptr);
    ASSERT_EQ(Program()->Units().size(), 1u);
    EXPECT_EQ(Program()->Units()[0].unit, 0);
    EXPECT_EQ(s.Sampler(0, GfxSamplerState::AddressU), uint32_t(kAddressBorder));
    // BorderColor from Border {1, 0, 0, 1} packs to 0xFFFF0000.
    EXPECT_EQ(s.Sampler(0, GfxSamplerState::BorderColor), 0xFFFF0000u);
    e->EndPass();
    e->End();
    const GfxStateBlock& after = recorder->GetStates();
    // End puts back render, stage and sampler states, lights, material and transforms, returning
    // Texture1's m[3][1] to 0.
    EXPECT_EQ(after.render, before.render);
    EXPECT_EQ(after.stage, before.stage);
    EXPECT_EQ(after.sampler, before.sampler);
    EXPECT_EQ(after.lightEnabled, before.lightEnabled);
    EXPECT_EQ(after.lights[2].type, before.lights[2].type);
    EXPECT_EQ(after.material.power, before.material.power);
    EXPECT_EQ(after.transform[size_t(GfxTransform::World)].m[3][2], before.transform[size_t(GfxTransform::World)].m[3][2]);
    EXPECT_EQ(after.transform[size_t(GfxTransform::Texture1)].m[3][1], 0.0f);
    EXPECT_EQ(recorder->GetShaderProgram(), nullptr);
}

TEST_F(EffectTest, IncludesStayInsideTheEffectsFolder)
{
    folder.Write("Data/Effects/lib/colour.fxh", "float4 Colour() : COLOR { return float4(1, 0, 0, 1); }\n");
    folder.Write("Data/secret.fxh", "float4 Colour() : COLOR { return 0; }\n");
    const std::string technique = "\ntechnique T { pass p { PixelShader = compile ps_2_0 Colour(); } }";
    // A backslash separator in the include path still finds lib/colour.fxh.
    CPSmartPointer<CPEffect> good = Effect("good.fx", "#include \"lib\\colour.fxh\"" + technique);
    EXPECT_EQ(good->GetError(), "");
    EXPECT_EQ(good->GetTechnique(), 0);
    int n = 0;
    // Parent steps, a path that enters lib then climbs out, an absolute path and a drive path must
    // each be refused with "cannot include".
    for (const char* path : {"../secret.fxh", "lib/../../secret.fxh", "/etc/passwd", "C:\\secret.fxh"}) {
        const std::string name = "bad" + std::to_string(n++) + ".fx";
        CPSmartPointer<CPEffect> bad = Effect(name, std::string("#include \"") + path + "\"" + technique);
        EXPECT_FALSE(bad->IsValid()) << path;
        EXPECT_NE(bad->GetError().find("cannot include"), std::string::npos) << bad->GetError();
    }
}

TEST_F(EffectTest, AnEffectPastItsReadingBudgetFailsNamingItsFile)
{
    // A body of 30,000 tokens called on and on: refused once its reading takes its budget.
    CPSmartPointer<CPEffect> costly = Effect("costly.fx", LongBodies(30000, 0, 20, false));
    EXPECT_FALSE(costly->IsValid());
    EXPECT_EQ(costly->GetError(), "effect costly.fx: line 22: the effect takes more than 4194304 steps to read");
}
