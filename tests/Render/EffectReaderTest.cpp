/*
 * Checks the effect reader, which turns effect source text into an SPEffectDesc holding typed
 * parameters with values and sampler blocks, techniques made of passes of states, compiled-shader
 * entries, and plain shader code with a map from each of its lines back to the source. Two helpers
 * wrap ReadEffect: one expects success, the other expects failure and an untouched description.
 * Later tests evaluate state expressions that read parameters at run time. They also cover the
 * functions reached from a shader entry, include callbacks, and the pool that keeps one value per
 * shared parameter across effects.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Render/EffectReader.h"

using namespace Platform;

namespace {

// Reads text that must parse and returns the description. EXPECT_TRUE is used rather than
// ASSERT_TRUE because gtest's fatal assertions only compile in functions returning void. A failed
// read therefore still returns whatever desc holds, and the message shows both the error and the
// source.
SPEffectDesc Read(const std::string& text)
{
    SPEffectDesc desc;
    std::string error;
    EXPECT_TRUE(ReadEffect(text.data(), text.size(), &desc, &error)) << error << "\n" << text;
    return desc;
}

// Reads text that must fail and returns the error message; a failed read must also leave no
// parameters or techniques in the description.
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
    // The seven are g_mViewInv, g_vLight, time, tint, tex0, tex1 and s1; the struct VsOut and the
    // function Vs add none.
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
    // The sampler block keeps its three states in source order: Texture, AddressU, MipFilter.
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
    // A function in the text does not by itself set hasShaderCode; with compiled shaders, as in
    // ShadersCompiledByPassesAndVariables, it is true.
    EXPECT_FALSE(d.hasShaderCode);
    EXPECT_TRUE(d.ignored.empty());
}

TEST(EffectReader, StateValuesInEveryForm)
{
    // One state assignment and the kind, state id, index and 32-bit value it must produce.
    struct Case {
        const char* text;
        EffectStateKind kind;
        uint32_t state;
        int index;
        uint32_t value;
    };
    // Numeric and named values agree (ZFunc = 4 and zfunc = LESSEQUAL both give
    // kCompareLessEqual), names ignore case, and a D3DBLEND_ prefix is accepted. Float states
    // store the float's bits from forms like 50, 692.5f and -0.5. Bracketed states become stage or
    // sampler states carrying their index, up to sampler 15.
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
        // Shader model 3.0 has sixteen samplers.
        {"MagFilter[15] = Point;", EffectStateKind::Sampler, uint32_t(GfxSamplerState::MagFilter), 15, kFilterPoint},
    };
    for (const Case& c : cases) {
        // Wrapping each case in a one-technique, one-pass effect puts its single state at
        // states[0].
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
        {"technique t { pass p {\n MagFilter[16] = Point; } }", "line 2: index 16 of 'MagFilter'"},
        {"texture t;\ntechnique t { pass p {\n Texture[16] = <t>; } }", "line 3: index 16 of 'Texture'"},
        {"float3 v = {1, 2};", "line 1: 'v' has 2 values for 3"},
        {"technique t {\n pass p { Lighting = true; }\n", "line 1: technique 't' is not closed"},
        {"float notTex;\ntechnique t { pass p {\n Texture[0] = <notTex>; } }", "line 3: 'notTex' is not a texture"},
        {"float a;\nfloat a;", "line 2: parameter 'a' is declared twice"},
        {"technique t { pass p { Lighting = true\n } }", "line 2: expected ';'"},
        {"string s = \"open;\n", "line 1: string is not closed"},
        {"float a = 1;\n@", "line 2: unexpected character"},
        {"technique t { pass p { PixelShader = compile xs_9 f(); } }", "line 1: unknown pixel shader profile"},
        {"technique t { pass p { VertexShader = compile ps_2_0 f(); } }", "line 1: unknown vertex shader profile"},
        {"technique t { pass p { ZFunc = 2.5; } }", "line 1: 'ZFunc' takes a whole number"},
        {"technique t { Lighting = true; }", "line 1: expected a pass"},
        {"technique t { pass p {\n PixelShader = asm { ps_1_1 mov r0, v0 }; } }", "line 2: assembly shaders"},
        {"float k = 1;\ntechnique t { pass p { VertexShader = (k); } }", "line 2: 'k' is not a vertex shader"},
        {"VertexShader v[2];\ntechnique t { pass p { VertexShader = (v[2]); } }", "line 2: element 2 of 'v'"},
        {"float w[n];", "line 1: unknown name 'n'"},
        {"float x = y + 1;", "line 1: unknown name 'y'"},
        {"float4 a[];", "line 1: array 'a' has no size"},
        {"technique t { pass p { ViewTransform = {1, 2}; } }", "line 1: 'ViewTransform' takes a 4 x 4 matrix"},
        {"texture f;\ntechnique t { pass p { VertexShader = compile vs_2_0 F(f); } }", "line 2: an argument of a compiled shader must be a constant"},
        {"float3 d = normalize(1, 2);", "line 1: 'normalize' takes 1 argument"},
        {"float4 p;\ntechnique t { pass p { FogStart = p.xq; } }", "line 2: bad swizzle '.xq'"},
        {"struct S { float a; };\nS s;\ntechnique t { pass p { FogStart = s.b; } }", "line 3: 'S' has no member 'b'"},
        {"#if 1\nfloat a;", "line 1: #if has no #endif"},
        {"vector<vector<float, 2>, 2> v;", "line 1: bad element type of 'vector'"},
        {"float4x4 a[65536];\nfloat4x4 b[65536];", "line 2: the parameters hold more than"},
        // A directive made by a macro would be read again by the shader compiler.
        {"#define H #\nfloat a;\nH define A1 A0 A0", "line 3: '#' outside a directive"},
    };
    for (const Case& c : cases) {
        const std::string error = ReadError(c.text);
        // rfind with start position 0 matches only at the beginning, so this is a prefix check
        // that leaves the rest of the message free.
        EXPECT_EQ(error.rfind(c.starts, 0), 0u) << c.text << "\n  gave: " << error;
    }
    // Values nest only so deep.
    const std::string deep = "float x = " + std::string(1000, '(') + "1" + std::string(1000, ')') + ";";
    EXPECT_EQ(ReadError(deep), "line 1: the value nests too deeply");
}

TEST(EffectReader, DeclarationsInEveryForm)
{
    struct Case {
        const char* text;
        const char* name;
        EffectType type;
        int rows, columns, elements;
        std::vector<float> values;
        const char* semantic;
    };
    // Worked values: N * 2 - 1 with N = 2 gives 3 elements. {1, 2, 3, 4, {5, 6}, 7, 8} flattens to
    // eight floats, so float4 a[] sizes to 2 elements. float4(1, 2, 3, 4) * 0.5 + -1 gives {-0.5,
    // 0, 0.5, 1}. A scalar 1 fills both components of float2. elements stays 0 for a non-array,
    // and register(...) and annotations leave semantic empty.
    const Case cases[] = {
        {"texture tex0, tex1;", "tex1", EffectType::Texture, 1, 1, 0, {}, ""},
        {"float a = 1, b = 2;", "b", EffectType::Float, 1, 1, 0, {2}, ""},
        {"static const int N = 3; float w[N];", "w", EffectType::Float, 1, 1, 3, {}, ""},
        {"static const int N = 2; float w[N * 2 - 1] = {1, 2, 3};", "w", EffectType::Float, 1, 1, 3, {1, 2, 3}, ""},
        {"float4 a[] = {1, 2, 3, 4, {5, 6}, 7, 8};", "a", EffectType::Float, 1, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}, ""},
        {"matrix<float, 4, 3> m;", "m", EffectType::Float, 4, 3, 0, {}, ""},
        {"vector<int, 2> v = {1, 2};", "v", EffectType::Int, 1, 2, 0, {1, 2}, ""},
        {"float x = 3.0f / 4.0f;", "x", EffectType::Float, 1, 1, 0, {0.75f}, ""},
        {"float4 c = float4(1, 2, 3, 4) * 0.5 + -1;", "c", EffectType::Float, 1, 4, 0, {-0.5f, 0, 0.5f, 1}, ""},
        {"float2 h = 1;", "h", EffectType::Float, 1, 2, 0, {1, 1}, ""},
        {"bool on = true;", "on", EffectType::Bool, 1, 1, 0, {1}, ""},
        {"float4x4 m : WORLD : register(c0);", "m", EffectType::Float, 4, 4, 0, {}, "WORLD"},
        {"float4 k : register(vs, c4) < string UIName = \"k\"; > = {1, 2, 3, 4};", "k", EffectType::Float, 1, 4, 0,
         {1, 2, 3, 4}, ""},
        {"#define SIZE 2\nhalf3 s[SIZE];", "s", EffectType::Float, 1, 3, 2, {}, ""},
    };
    for (const Case& c : cases) {
        const SPEffectDesc d = Read(c.text);
        const SPEffectParameter* p = d.FindParameter(c.name);
        ASSERT_NE(p, nullptr) << c.text;
        EXPECT_EQ(p->type, c.type) << c.text;
        EXPECT_EQ(p->rows, c.rows) << c.text;
        EXPECT_EQ(p->columns, c.columns) << c.text;
        EXPECT_EQ(p->elements, c.elements) << c.text;
        EXPECT_EQ(p->values, c.values) << c.text;
        EXPECT_EQ(p->semantic, c.semantic) << c.text;
    }
    // register(s3) on a sampler sets samplerRegister to 3, and a bare parameter name is accepted
    // as a value inside the sampler block.
    const SPEffectDesc s = Read("float4 c; sampler2D s : register(s3) = sampler_state { BorderColor = c; };");
    EXPECT_EQ(s.FindParameter("s")->samplerRegister, 3);
}

TEST(EffectReader, StatesFromExpressionsAndParameters)
{
    const SPEffectDesc d = Read(R"(
float4 BorderCol = {1, 0, 0, 1};
int level = 2;
float4x4 Model;
sampler s = sampler_state { BorderColor = BorderCol; AddressU = Border; };
technique t { pass p {
    ColorWriteEnable = RED | GREEN | BLUE | ALPHA;
    Ambient = float4(0.2, 0.4, 0.6, 1);
    FogEnd = 3.0f / 4.0f;
    AlphaRef = (level > 1) ? 128 : 0;
    TexCoordIndex[1] = CAMERASPACEPOSITION;
    TexCoordIndex[2] = D3DTSS_TCI_CAMERASPACENORMAL | 1;
    StencilEnable = true; StencilFunc = Equal; StencilPass = IncrSat; Ccw_StencilFail = Replace;
    PointSize_Min = 2.5; PointSpriteEnable = true;
    LightEnable[1] = true; LightType[1] = POINT; LightDiffuse[1] = {1, 0.5, 0, 1};
    MaterialPower = 8;
    WorldTransform[0] = <Model>;
    TextureTransform[1] = Model;
    WorldTransform[1] = <Model>;
    Sampler[0] = (s);
} }
)");
    ASSERT_EQ(d.techniques.size(), 1u);
    const std::vector<SPEffectState>& st = d.techniques[0].passes[0].states;
    // Twenty assignments give nineteen states, because the blended WorldTransform[1] goes to
    // ignored instead.
    ASSERT_EQ(st.size(), 19u);
    // RED, GREEN, BLUE and ALPHA combine to 15. float4(0.2, 0.4, 0.6, 1) packs as GfxArgb(255, 51,
    // 102, 153), each component times 255, and 3.0f / 4.0f folds to the bits of 0.75.
    EXPECT_EQ(st[0].value, 15u);
    EXPECT_EQ(st[1].value, GfxArgb(255, 51, 102, 153));
    EXPECT_EQ(st[2].value, GfxFloatBits(0.75f));
    // Values that read parameters are worked out when the pass begins.
    ASSERT_NE(st[3].expr, nullptr);
    const std::vector<float> two = {2}, one = {1};
    // The lookup ignores the name and returns a value for level: 2 makes (level > 1) true and
    // picks 128, while 1 picks 0.
    EXPECT_EQ(EvaluateEffectExpr(*st[3].expr, [&](const std::string&) { return &two; }), std::vector<double>{128});
    EXPECT_EQ(EvaluateEffectExpr(*st[3].expr, [&](const std::string&) { return &one; }), std::vector<double>{0});
    // TexCoordIndex takes the name with or without the D3DTSS_TCI_ prefix, and OR'd with a number.
    EXPECT_EQ(st[4].index, 1);
    EXPECT_EQ(st[4].value, uint32_t(kTexCoordCameraPosition));
    EXPECT_EQ(st[5].value, uint32_t(kTexCoordCameraNormal | 1));
    EXPECT_EQ(st[7].value, uint32_t(kCompareEqual));
    EXPECT_EQ(st[8].value, uint32_t(kStencilIncrSat));
    EXPECT_EQ(st[9].state, uint32_t(GfxRenderState::CcwStencilFail));
    EXPECT_EQ(st[10].value, GfxFloatBits(2.5f));
    EXPECT_EQ(st[12].kind, EffectStateKind::LightEnable);
    EXPECT_EQ(st[13].kind, EffectStateKind::Light);
    EXPECT_EQ(st[13].value, uint32_t(GfxLightType::Point));
    EXPECT_EQ(st[14].values, (std::vector<float>{1, 0.5f, 0, 1}));
    EXPECT_EQ(st[15].kind, EffectStateKind::Material);
    EXPECT_EQ(st[16].kind, EffectStateKind::Transform);
    EXPECT_EQ(st[16].parameter, "Model");
    EXPECT_EQ(st[17].state, uint32_t(GfxTransform::Texture1));
    EXPECT_EQ(st[17].parameter, "Model");
    EXPECT_EQ(st[18].kind, EffectStateKind::SamplerBlock);
    EXPECT_EQ(d.FindParameter("s")->samplerStates[0].parameter, "BorderCol");
    // Blended world matrices are the one transform this device does not have.
    EXPECT_EQ(d.ignored, (std::vector<std::string>{"line 19: WorldTransform"}));
}

TEST(EffectReader, TheRestOfTheEffectLanguage)
{
    struct Case {
        const char* what;
        const char* text;
        std::function<void(const SPEffectDesc&)> check;
    };
    const std::vector<float> none;
    // Evaluates a state's expression by looking each name up among the description's parameters,
    // giving null for an unknown name.
    auto evaluate = [](const SPEffectDesc& d, const SPEffectState& s) {
        return EvaluateEffectExpr(*s.expr, [&d](const std::string& name) {
            const SPEffectParameter* p = d.FindParameter(name);
            return p ? &p->values : nullptr;
        });
    };
    // at() throws on a missing technique, pass or state instead of reading past the end.
    auto state = [](const SPEffectDesc& d, size_t i) -> const SPEffectState& { return d.techniques.at(0).passes.at(0).states.at(i); };
    // Worked values: normalize(3, 4, 0) is (0.6, 0.8, 0); times max(1, 2) = 2 gives (1.2, 1.6, 0);
    // plus saturate(-1) = 0. Light packs Dir then Colour with no padding, for a Size of 7.
    // Params[1] is {6, 7, 8, 9}, so .y is 7. Colour is {0.1, 0.2, 0.3, 1}, so .bgra starts with
    // 0.3 and has 0.1 at index 2.
    const Case cases[] = {
        {"an intrinsic function in an initial value", "float3 d = normalize(float3(3, 4, 0)) * max(1, 2) + saturate(-1);",
         [](const SPEffectDesc& d) { EXPECT_EQ(d.FindParameter("d")->values, (std::vector<float>{1.2f, 1.6f, 0.0f})); }},
        {"a static constant named by a state",
         "static const float4x4 Ident = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};\n"
         "technique t { pass p { VertexShaderConstant[0] = <Ident>; WorldTransform[0] = <Ident>; TextureTransform[1] = Ident; } }",
         [&](const SPEffectDesc& d) {
             // Three assignments naming the static constant give two states, each holding its
             // sixteen values copied in; element 5 is the second diagonal entry.
             ASSERT_EQ(d.techniques[0].passes[0].states.size(), 2u);
             EXPECT_EQ(state(d, 0).values.size(), 16u);
             EXPECT_EQ(state(d, 0).values[5], 1.0f);
             EXPECT_EQ(state(d, 1).values, state(d, 0).values);
         }},
        {"a list in parentheses takes its last value", "float2 Amount = (0.25, 0.5);",
         [](const SPEffectDesc& d) {
             // (0.25, 0.5) keeps 0.5, which then fills both components, and a warning records it.
             EXPECT_EQ(d.FindParameter("Amount")->values, (std::vector<float>{0.5f, 0.5f}));
             EXPECT_EQ(d.warnings, (std::vector<std::string>{"line 1: a list in parentheses takes its last value"}));
         }},
        {"an element, member or swizzle of a parameter as a state's value",
         "struct LightInfo { float3 Dir; float4 Colour; };\nLightInfo Light = {0, 0, 1, 0.1, 0.2, 0.3, 1};\n"
         "float4 Params[2] = {2, 3, 4, 5, 6, 7, 8, 9};\n"
         "technique t { pass p { LightDirection[0] = <Light.Dir>; FogStart = Params[1].y; LightDiffuse[0] = Light.Colour.bgra; } }",
         [&](const SPEffectDesc& d) {
             EXPECT_EQ(d.FindParameter("Light")->Size(), 7);
             EXPECT_EQ(evaluate(d, state(d, 0)), (std::vector<double>{0, 0, 1}));
             EXPECT_EQ(evaluate(d, state(d, 1)), (std::vector<double>{7}));
             const std::vector<double> bgra = evaluate(d, state(d, 2));
             ASSERT_EQ(bgra.size(), 4u);
             EXPECT_FLOAT_EQ(static_cast<float>(bgra[0]), 0.3f);
             EXPECT_FLOAT_EQ(static_cast<float>(bgra[2]), 0.1f);
             EXPECT_TRUE(d.ignored.empty());
         }},
        {"0 as a matrix state's value is the zero matrix", "technique t { pass p { TextureTransform[0] = 0; } }",
         [&](const SPEffectDesc& d) { EXPECT_EQ(state(d, 0).values, std::vector<float>(16, 0.0f)); }},
        {"a compiled shader's argument from a parameter",
         "int NumLights = 2;\nfloat4 V(float4 p : POSITION, uniform int n) : POSITION { return p * n; }\n"
         "technique t { pass p { VertexShader = compile vs_2_0 V(NumLights); } }",
         [](const SPEffectDesc& d) { EXPECT_EQ(d.shaders.at(0).args, (std::vector<std::vector<double>>{{2}})); }},
        {"a vector cast to an array",
         "float4 P(float4 v : TEXCOORD0) : COLOR { float a[4] = (float[4])v; return a[1]; }",
         [](const SPEffectDesc& d) {
             // The shader code replaces the array cast with a call to a generated helper and emits
             // that helper.
             EXPECT_NE(d.hlsl.find("float a[4] = dm_cast_float_4(v);"), std::string::npos) << d.hlsl;
             EXPECT_NE(d.hlsl.find("dm_array_float_4 dm_cast_float_4(float4 v)"), std::string::npos) << d.hlsl;
         }},
        {"a constructor assigned to",
         "float4 F(float x) { return x; }\n"
         "float4 P(float4 v : TEXCOORD0) : COLOR { float2 a; float b, c; float4(a, b, c) = F(v.x); return 0; }",
         [](const SPEffectDesc& d) {
             // A constructor used as an assignment target becomes a generated function with one
             // out parameter per target.
             EXPECT_NE(d.hlsl.find("dm_split_float4(F(v.x), a, b, c);"), std::string::npos) << d.hlsl;
             EXPECT_NE(d.hlsl.find("void dm_split_float4(float4 v, out float2 a0, out float a1, out float a2)"),
                       std::string::npos) << d.hlsl;
         }},
        {"a one-component vector added into one component",
         "float4 P(float4 v : TEXCOORD0) : COLOR { float4 r = 0; r.y += float1(v.x); return r; }",
         [](const SPEffectDesc& d) {
             EXPECT_NE(d.hlsl.find("r.y += float(v.x);"), std::string::npos) << d.hlsl;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.check(Read(c.text));
    }
}

TEST(EffectReader, ShadersCompiledByPassesAndVariables)
{
    // Shader indices follow the order compiles appear: vsArray's elements are 0 and 1, ps is 2,
    // and the compile in technique Direct is 3.
    const SPEffectDesc d = Read(R"(
int i = 1;
struct VsOut { float4 pos : POSITION; };
VsOut Vs(float4 p : POSITION, uniform float scale, uniform bool flip) { VsOut o; o.pos = p * scale; return o; }
float4 Ps() : COLOR { return 1; }
VertexShader vsArray[2] = { compile vs_1_1 Vs(1, false), compile vs_2_0 Vs(2.5, true) };
PixelShader ps = compile ps_3_0 Ps();
technique Indexed { pass p { VertexShader = (vsArray[i]); PixelShader = (ps); } }
technique Fixed { pass p { VertexShader = <vsArray[1]>; PixelShader = NULL; } pass q { VertexShader = 0; } }
technique Direct { pass p { PixelShader = compile ps_2_a Ps(); } }
)");
    EXPECT_TRUE(d.hasShaderCode);
    ASSERT_EQ(d.shaders.size(), 4u);
    EXPECT_EQ(d.shaders[1].entry, "Vs");
    // vs_2_0 gives 0x200, ps_3_0 gives 0x300 and ps_2_a gives 0x201. args holds one vector per
    // uniform argument, with true stored as 1.
    EXPECT_EQ(d.shaders[1].version, 0x200u);
    EXPECT_EQ(d.shaders[1].args, (std::vector<std::vector<double>>{{2.5}, {1}}));
    EXPECT_EQ(d.shaders[2].version, 0x300u);
    EXPECT_TRUE(d.shaders[3].pixel);
    EXPECT_EQ(d.shaders[3].version, 0x201u);
    EXPECT_EQ(d.functions.at("Vs").uniformParams, (std::vector<std::string>{"scale", "flip"}));
    EXPECT_EQ(d.FindParameter("vsArray")->shaders, (std::vector<int>{0, 1}));

    // Indexing by the parameter i keeps the array's name plus an expression that picks the element
    // each time the pass begins.
    const SPEffectState& indexed = d.techniques[0].passes[0].states[0];
    EXPECT_EQ(indexed.parameter, "vsArray");
    ASSERT_NE(indexed.expr, nullptr);
    EXPECT_EQ(d.techniques[0].passes[0].states[1].shader, 2);
    EXPECT_EQ(d.techniques[1].passes[0].states[0].shader, 1);
    // NULL and 0 both give shader -1, while <vsArray[1]> resolves at read time to index 1.
    EXPECT_EQ(d.techniques[1].passes[0].states[1].shader, -1);
    EXPECT_EQ(d.techniques[1].passes[1].states[0].shader, -1);
    EXPECT_EQ(d.techniques[2].passes[0].states[0].shader, 3);

    // The shader code keeps functions, structures and uniforms, and none of the effect's own syntax.
    EXPECT_NE(d.hlsl.find("struct VsOut"), std::string::npos);
    // The uniform keeps its declaration but not its initial value, since "int i = 1;" would not
    // contain "int i;".
    EXPECT_NE(d.hlsl.find("int i;"), std::string::npos);
    for (const char* absent : {"technique", "VertexShader", "compile", "sampler_state"})
        EXPECT_EQ(d.hlsl.find(absent), std::string::npos) << absent << "\n" << d.hlsl;
    // Each line of it maps back to the line it came from.
    const size_t at = d.hlsl.find("float4 Ps()");
    ASSERT_NE(at, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(d.hlsl.begin(), d.hlsl.begin() + static_cast<ptrdiff_t>(at), '\n'));
    EXPECT_EQ(d.HlslLocation(line), "line 5");
}

TEST(EffectReader, ShaderCodeHoldsTheFunctionsItsEntryReaches)
{
    const SPEffectDesc d = Read(R"(float4 tint;
struct Lit { float4 colour; }; float4 Scale(float4 c) { return c * tint; } float4 Scale(float c) { return c; }
float4 Shade(float4 c) { return Scale(c) + Scale(0.5); }
float4 Unused() : COLOR { return nothing; }
float4 Ps(float4 c : COLOR0) : COLOR { Lit l; l.colour = Shade(c); return l.colour; }
float4 Other() : COLOR { return Ps(1); }
)");
    // Reached lists functions in the order first reached from the entry, naming Scale once despite
    // its two overloads. Unused is never reached, and reading still succeeds although it names an
    // unknown identifier.
    EXPECT_EQ(d.Reached("Ps"), (std::vector<std::string>{"Ps", "Shade", "Scale"}));
    EXPECT_EQ(d.Reached("Other"), (std::vector<std::string>{"Other", "Ps", "Shade", "Scale"}));
    std::vector<SPEffectDesc::Origin> lines;
    // ShaderCode keeps the uniform, the struct and both Scale overloads along with the reached
    // functions, and fills lines with one origin per output line.
    const std::string code = d.ShaderCode("Ps", &lines);
    for (const char* kept : {"float4 tint;", "struct Lit", "float4 Scale(float4 c)", "float4 Scale(float c)", "float4 Shade",
                             "float4 Ps"})
        EXPECT_NE(code.find(kept), std::string::npos) << kept << "\n" << code;
    for (const char* left : {"Unused", "nothing", "Other"})
        EXPECT_EQ(code.find(left), std::string::npos) << left << "\n" << code;
    // Each line still maps back to its own.
    const size_t at = code.find("float4 Ps");
    // Here the newline count serves directly as a 0-based index into lines, unlike the 1-based
    // line passed to HlslLocation.
    const size_t line = static_cast<size_t>(std::count(code.begin(), code.begin() + static_cast<ptrdiff_t>(at), '\n'));
    ASSERT_LT(line, lines.size());
    EXPECT_EQ(lines[line].line, 5);
    EXPECT_EQ(d.ShaderCode("Other", &lines).find("Unused"), std::string::npos);
}

TEST(EffectReader, IncludedCodeMapsToItsFile)
{
    // The callback answers only light.fxh, filling bytes and returning true; for any other name it
    // returns false, which the reader reports as "cannot include".
    const EffectIncludeReader include = [](const std::string& name, std::string* bytes) {
        if (name != "light.fxh")
            return false;
        *bytes = "// shared lighting\nfloat3 Light(float3 n) { return n; }\n";
        return true;
    };
    SPEffectDesc d;
    std::string error;
    const std::string text = "#include \"light.fxh\"\nfloat4 Ps() : COLOR { return float4(Light(0), 1); }";
    ASSERT_TRUE(ReadEffect(text.data(), text.size(), &d, &error, include)) << error;
    const size_t at = d.hlsl.find("float3 Light");
    ASSERT_NE(at, std::string::npos);
    const int line = 1 + static_cast<int>(std::count(d.hlsl.begin(), d.hlsl.begin() + static_cast<ptrdiff_t>(at), '\n'));
    EXPECT_EQ(d.HlslLocation(line), "light.fxh line 2");
    const std::string missing = "#include \"nothere.fxh\"";
    EXPECT_FALSE(ReadEffect(missing.data(), missing.size(), &d, &error, include));
    EXPECT_EQ(error, "line 1: cannot include 'nothere.fxh'");
}

TEST(EffectPool, SharedParametersAreOneValueAcrossEffects)
{
    CPEffectPool pool;
    std::string error;
    // The shared parameter enters the pool with its values; local is not shared and stays out.
    ASSERT_TRUE(pool.Add(Read("shared float4 g_vAmbient = {0.1, 0.2, 0.3, 1}; float local;"), &error)) << error;
    // Redeclaring g_vAmbient with the same type and no value keeps the pool's value, and the new
    // shared float3 gets three floats.
    ASSERT_TRUE(pool.Add(Read("shared float4 g_vAmbient; shared float3 g_vCameraPos;"), &error)) << error;
    ASSERT_NE(pool.Find("g_vAmbient"), nullptr);
    EXPECT_EQ(*pool.Find("g_vAmbient"), (std::vector<float>{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(pool.Find("g_vCameraPos")->size(), 3u);
    EXPECT_EQ(pool.Find("local"), nullptr);
    (*pool.Find("g_vAmbient"))[0] = 0.5f;

    // A float3 against the pool's float4 is refused. The refused effect adds nothing, so g_new
    // stays absent and the 0.5 written earlier survives.
    EXPECT_FALSE(pool.Add(Read("shared float3 g_vAmbient;\nshared float g_new;"), &error));
    EXPECT_NE(error.find("g_vAmbient"), std::string::npos);
    EXPECT_EQ(pool.Find("g_new"), nullptr);  // a refused effect adds nothing
    EXPECT_EQ((*pool.Find("g_vAmbient"))[0], 0.5f);
}
