#include <gtest/gtest.h>

#include <string>

#include "Render/EffectReader.h"

using namespace Platform;

namespace {

SPEffectDesc Read(const std::string& text)
{
    SPEffectDesc desc;
    std::string error;
    EXPECT_TRUE(ReadEffect(text.data(), text.size(), &desc, &error)) << error << "\n" << text;
    return desc;
}

std::string ReadError(const std::string& text)
{
    SPEffectDesc desc;
    std::string error;
    EXPECT_FALSE(ReadEffect(text.data(), text.size(), &desc, &error)) << text;
    EXPECT_TRUE(desc.parameters.empty() && desc.techniques.empty());
    return error;
}

const char* const kLitTextured = R"(// A lit, textured, fogged surface.
shared float4x4 g_mViewInv : ViewInverse;
shared float3 g_vLight = {0.0, -1.0, 0.5};
float time = 0;
float4 tint = float4(1, 0.5, 0.25, 1);
texture tex0 < string file = "a>b.tga"; >;
texture tex1;
sampler s1 = sampler_state { Texture = <tex1>; AddressU = Clamp; MipFilter = Linear; };

struct VsOut { float4 pos : POSITION; };
VsOut Vs(float4 p : POSITION) { VsOut o; o.pos = mul(p, g_mViewInv); return o; }

technique Lit
{
    pass P0
    {
        Lighting = TRUE;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;  DestBlend = InvSrcAlpha;
        Texture[0] = <tex0>;
        ColorOp[0] = Modulate;
        Sampler[1] = (s1);
    }
    pass P1 { ZWriteEnable = false; }
}
)";

} // namespace

TEST(EffectReader, ReadsParametersSamplersTechniquesAndPasses)
{
    const SPEffectDesc d = Read(kLitTextured);
    ASSERT_EQ(d.parameters.size(), 7u);
    const SPEffectParameter* view = d.FindParameter("g_mViewInv");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->shared);
    EXPECT_EQ(view->rows, 4);
    EXPECT_EQ(view->columns, 4);
    EXPECT_EQ(view->semantic, "ViewInverse");
    EXPECT_EQ(d.FindParameter("g_vLight")->values, (std::vector<float>{0.0f, -1.0f, 0.5f}));
    EXPECT_FALSE(d.FindParameter("time")->shared);
    EXPECT_EQ(d.FindParameter("tint")->values, (std::vector<float>{1, 0.5f, 0.25f, 1}));
    EXPECT_EQ(d.FindParameter("tex0")->type, EffectType::Texture);
    const SPEffectParameter* s1 = d.FindParameter("s1");
    ASSERT_EQ(s1->samplerStates.size(), 3u);
    EXPECT_EQ(s1->samplerStates[0].kind, EffectStateKind::Texture);
    EXPECT_EQ(s1->samplerStates[0].parameter, "tex1");
    EXPECT_EQ(s1->samplerStates[1].value, kAddressClamp);
    EXPECT_EQ(d.FindParameter("Vs"), nullptr);  // functions are read over

    ASSERT_EQ(d.techniques.size(), 1u);
    ASSERT_EQ(d.techniques[0].passes.size(), 2u);
    const SPEffectPass& p0 = d.techniques[0].passes[0];
    EXPECT_EQ(p0.name, "P0");
    ASSERT_EQ(p0.states.size(), 7u);
    EXPECT_EQ(p0.states[2].state, uint32_t(GfxRenderState::SrcBlend));
    EXPECT_EQ(p0.states[2].value, kBlendSrcAlpha);
    EXPECT_EQ(p0.states[2].line, 19);
    EXPECT_EQ(p0.states[4].kind, EffectStateKind::Texture);
    EXPECT_EQ(p0.states[6].kind, EffectStateKind::SamplerBlock);
    EXPECT_EQ(p0.states[6].index, 1);
    EXPECT_EQ(d.techniques[0].passes[1].states[0].value, 0u);
    EXPECT_FALSE(d.hasShaderCode);
    EXPECT_TRUE(d.ignored.empty());
}

TEST(EffectReader, StateValuesInEveryForm)
{
    struct Case {
        const char* text;
        EffectStateKind kind;
        uint32_t state;
        int index;
        uint32_t value;
    };
    const Case cases[] = {
        {"ZFunc = 4;", EffectStateKind::Render, uint32_t(GfxRenderState::DepthFunc), 0, kCompareLessEqual},
        {"zfunc = LESSEQUAL;", EffectStateKind::Render, uint32_t(GfxRenderState::DepthFunc), 0, kCompareLessEqual},
        {"DestBlend = D3DBLEND_ONE;", EffectStateKind::Render, uint32_t(GfxRenderState::DestBlend), 0, kBlendOne},
        {"CullMode = None;", EffectStateKind::Render, uint32_t(GfxRenderState::CullMode), 0, kCullNone},
        {"FogStart = 50;", EffectStateKind::Render, uint32_t(GfxRenderState::FogStart), 0, GfxFloatBits(50.0f)},
        {"FogEnd = 692.5f;", EffectStateKind::Render, uint32_t(GfxRenderState::FogEnd), 0, GfxFloatBits(692.5f)},
        {"DepthBias = -0.5;", EffectStateKind::Render, uint32_t(GfxRenderState::DepthBias), 0, GfxFloatBits(-0.5f)},
        {"FogColor = 0xFF808080;", EffectStateKind::Render, uint32_t(GfxRenderState::FogColor), 0, 0xFF808080u},
        {"Ambient = {1, 0, 0};", EffectStateKind::Render, uint32_t(GfxRenderState::Ambient), 0, 0xFFFF0000u},
        {"AlphaRef = 0x80;", EffectStateKind::Render, uint32_t(GfxRenderState::AlphaRef), 0, 0x80u},
        {"FogVertexMode = Linear;", EffectStateKind::Render, uint32_t(GfxRenderState::FogVertexMode), 0, kFogLinear},
        {"ColorArg1[1] = Texture | Complement;", EffectStateKind::Stage, uint32_t(GfxStageState::ColorArg1), 1,
         kArgTexture | kArgComplement},
        {"AlphaOp[0] = SelectArg2;", EffectStateKind::Stage, uint32_t(GfxStageState::AlphaOp), 0, kOpSelectArg2},
        {"TextureTransformFlags[0] = Count2;", EffectStateKind::Stage,
         uint32_t(GfxStageState::TextureTransformFlags), 0, 2},
        {"MinFilter[1] = Anisotropic;", EffectStateKind::Sampler, uint32_t(GfxSamplerState::MinFilter), 1,
         kFilterAnisotropic},
        {"AddressV[0] = Mirror;", EffectStateKind::Sampler, uint32_t(GfxSamplerState::AddressV), 0, kAddressMirror},
    };
    for (const Case& c : cases) {
        const SPEffectDesc d = Read(std::string("technique t { pass p { ") + c.text + " } }");
        ASSERT_EQ(d.techniques.size(), 1u) << c.text;
        ASSERT_EQ(d.techniques[0].passes[0].states.size(), 1u) << c.text;
        const SPEffectState& s = d.techniques[0].passes[0].states[0];
        EXPECT_EQ(s.kind, c.kind) << c.text;
        EXPECT_EQ(s.state, c.state) << c.text;
        EXPECT_EQ(s.index, c.index) << c.text;
        EXPECT_EQ(s.value, c.value) << c.text;
    }
    // A state may take its value from a parameter.
    const SPEffectDesc d = Read("float ref = 3; technique t { pass p { AlphaRef = <ref>; } }");
    EXPECT_EQ(d.techniques[0].passes[0].states[0].parameter, "ref");
}

TEST(EffectReader, ErrorsNameTheLine)
{
    struct Case {
        const char* text;
        const char* starts;
    };
    const Case cases[] = {
        {"float a;\n/* open", "line 2: comment is not closed"},
        {"technique t {\n pass p {\n SrcBlend = Sometimes;\n } }", "line 3: unknown value 'Sometimes'"},
        {"technique t { pass p {\n\n ColorOp[8] = Modulate; } }", "line 3: index 8"},
        {"float3 v = {1, 2};", "line 1: 'v' has 2 values for 3"},
        {"technique t {\n pass p { Lighting = true; }\n", "line 1: technique 't' is not closed"},
        {"float notTex;\ntechnique t { pass p {\n Texture[0] = <notTex>; } }", "line 3: 'notTex' is not a texture"},
        {"float a;\nfloat a;", "line 2: parameter 'a' is declared twice"},
        {"technique t { pass p { Lighting = true\n } }", "line 2: expected ';'"},
        {"string s = \"open;\n", "line 1: string is not closed"},
        {"float a = 1;\n@", "line 2: unexpected character"},
        {"technique t { pass p { PixelShader = compile xs_9 f(); } }", "line 1: unknown shader profile"},
        {"technique t { pass p { ZFunc = 2.5; } }", "line 1: 'ZFunc' takes a whole number"},
        {"technique t { Lighting = true; }", "line 1: expected a pass"},
    };
    for (const Case& c : cases) {
        const std::string error = ReadError(c.text);
        EXPECT_EQ(error.rfind(c.starts, 0), 0u) << c.text << "\n  gave: " << error;
    }
}

TEST(EffectReader, ShaderCodeIsReadOverAndPicksTheTechnique)
{
    const char* text = R"(
float4 Ps() : COLOR { return float4(1, 1, 1, 1); }
technique Fancy { pass p { VertexShader = compile vs_1_1 Vs(); PixelShader = compile ps_2_0 Ps(); } }
technique Middle { pass p { PixelShader = asm { ps_1_1 tex t0 mov r0, t0 }; } }
technique Plain { pass p { PixelShader = NULL; Lighting = true; } }
)";
    const SPEffectDesc d = Read(text);
    ASSERT_EQ(d.techniques.size(), 3u);
    EXPECT_TRUE(d.hasShaderCode);
    EXPECT_EQ(d.techniques[0].passes[0].states[1].value, 0x200u);
    EXPECT_EQ(FirstValidTechnique(d, 0x200), 0);
    EXPECT_EQ(FirstValidTechnique(d, 0x104), 1);
    EXPECT_EQ(FirstValidTechnique(d, 0), 2);

    const SPEffectDesc none = Read("technique t { pass p { PixelShader = compile ps_3_0 f(); } }");
    EXPECT_EQ(FirstValidTechnique(none, 0x200), -1);
    EXPECT_EQ(FirstValidTechnique(Read("float a;"), 0x200), -1);
}

TEST(EffectReader, UnsupportedStatesAndDirectivesAreListedNotFatal)
{
    const SPEffectDesc d = Read("#define X 1\n"
                                "technique t { pass p {\n"
                                "  StencilEnable = true;\n"
                                "  WorldTransform[0] = <m>;\n"
                                "  MaterialDiffuse = {1, 1, 1, 1};\n"
                                "  Lighting = false;\n"
                                "} }");
    ASSERT_EQ(d.techniques[0].passes[0].states.size(), 1u);
    EXPECT_EQ(d.ignored, (std::vector<std::string>{"line 1: #define X 1", "line 3: StencilEnable",
                                                   "line 4: WorldTransform", "line 5: MaterialDiffuse"}));
}

TEST(EffectPool, SharedParametersAreOneValueAcrossEffects)
{
    CPEffectPool pool;
    std::string error;
    ASSERT_TRUE(pool.Add(Read("shared float4 g_vAmbient = {0.1, 0.2, 0.3, 1}; float local;"), &error)) << error;
    ASSERT_TRUE(pool.Add(Read("shared float4 g_vAmbient; shared float3 g_vCameraPos;"), &error)) << error;
    ASSERT_NE(pool.Find("g_vAmbient"), nullptr);
    EXPECT_EQ(*pool.Find("g_vAmbient"), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(pool.Find("g_vCameraPos")->size(), 3u);
    EXPECT_EQ(pool.Find("local"), nullptr);
    (*pool.Find("g_vAmbient"))[0] = 0.5f;

    EXPECT_FALSE(pool.Add(Read("shared float3 g_vAmbient;\nshared float g_new;"), &error));
    EXPECT_NE(error.find("g_vAmbient"), std::string::npos);
    EXPECT_EQ(pool.Find("g_new"), nullptr);  // a refused effect adds nothing
    EXPECT_EQ((*pool.Find("g_vAmbient"))[0], 0.5f);
}
