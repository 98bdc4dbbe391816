/*
 * Tests PatchTranslatedGlsl, which reshapes the translator's GLSL for the device. It renames main
 * to dm_main and keeps position and point size as plain globals. It replaces each pixel input with
 * a "//@input SEMANTIC" marker, stored also in that input's declaration, and spreads array
 * varyings over one semantic per element. Vertex and Pixel build a GfxShaderCode whose stage,
 * varyings and position names match kVertex and kPixel, and each test changes the text or fields
 * it needs. Text of an unexpected shape makes the call return false with a message in error.
 */
#include <gtest/gtest.h>

#include <string>

#include "ShaderCompiler/GlslPatch.h"

using namespace Platform;

namespace {

// Texts shaped as the translator writes them.
const char* const kVertex =
    "#version 330\n\nout vec4 dm_position;\nout float dm_psize;\nout vec2 v_TEXCOORD0;\n\n"
    "void main()\n{\n    dm_position = vec4(0.0);\n    dm_psize = 2.0;\n}\n\n";
const char* const kPixel =
    "#version 330\n\nin vec2 dm_in_TEXCOORD0;\nin vec4 dm_in_COLOR0;\nlayout(location = 0) out vec4 dm_out_COLOR0;\n\n"
    "void main()\n{\n    dm_out_COLOR0 = dm_in_COLOR0;\n}\n\n";

// The position and point-size outputs are named through code.position and code.pointSize.
// TEXCOORD0 is an ordinary output.
GfxShaderCode Vertex(const std::string& glsl = kVertex)
{
    GfxShaderCode code;
    code.stage = GfxShaderStage::Vertex;
    code.glsl = glsl;
    code.outputs = {{"POSITION", 4, ""}, {"PSIZE", 1, ""}, {"TEXCOORD0", 2, ""}};
    code.position = "dm_position";
    code.pointSize = "dm_psize";
    return code;
}

GfxShaderCode Pixel(const std::string& glsl = kPixel)
{
    GfxShaderCode code;
    code.stage = GfxShaderStage::Pixel;
    code.glsl = glsl;
    code.inputs = {{"TEXCOORD0", 2, ""}, {"COLOR0", 4, ""}};
    code.outputs = {{"COLOR0", 4, ""}};
    return code;
}

} // namespace

// The "out" qualifier is removed only from the position and point-size declarations. v_TEXCOORD0
// keeps its "out", and the body is unchanged apart from the renamed main.
TEST(GlslPatch, VertexShaderKeepsPositionAndPointSizeForTheDevice)
{
    GfxShaderCode code = Vertex();
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\nvec4 dm_position;\nfloat dm_psize;\nout vec2 v_TEXCOORD0;\n\n"
                         "void dm_main()\n{\n    dm_position = vec4(0.0);\n    dm_psize = 2.0;\n}\n\n");
}

// gl_Position is built in, so no declaration is looked for. With pointSize empty, no point size is
// required either.
TEST(GlslPatch, VertexShaderWritingGlPositionItselfNeedsNoDeclaration)
{
    GfxShaderCode code = Vertex("#version 330\n\nvoid main()\n{\n    gl_Position = vec4(0.0);\n}\n");
    code.position = "gl_Position";
    code.pointSize.clear();
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\nvoid dm_main()\n{\n    gl_Position = vec4(0.0);\n}\n");
}

// Each "in" line is replaced in place by its marker, keeping the order. The body still reads
// dm_in_COLOR0 unchanged.
TEST(GlslPatch, PixelInputsBecomeMarkersTheDeviceReplaces)
{
    GfxShaderCode code = Pixel();
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\n//@input TEXCOORD0\n//@input COLOR0\nlayout(location = 0) out vec4 dm_out_COLOR0;\n\n"
                         "void dm_main()\n{\n    dm_out_COLOR0 = dm_in_COLOR0;\n}\n\n");
    EXPECT_EQ(code.inputs[0].declaration, "//@input TEXCOORD0");
    EXPECT_EQ(code.inputs[1].declaration, "//@input COLOR0");
}

// The array of three at TEXCOORD1 takes TEXCOORD1 to TEXCOORD3, the inputs that follow it in the
// list. It gets one marker per element and a #define that builds the array from the per-element
// dm_in_ names. The copy into j inside main is left as written.
TEST(GlslPatch, PixelInputArrayTakesAMarkerAnElementAndIsGatheredFromThem)
{
    // The translator copies the array in main: that line ends in the array's name too.
    GfxShaderCode code = Pixel("#version 330\n\nin vec2 dm_in_TEXCOORD0;\nin vec2 dm_inarray_TEXCOORD1[3];\n"
                               "layout(location = 0) out vec4 dm_out_COLOR0;\n\n"
                               "void main()\n{\n    vec2 uv = dm_in_TEXCOORD0;\n    vec2 j[3] = dm_inarray_TEXCOORD1;\n"
                               "    dm_out_COLOR0 = vec4(j[2], uv);\n}\n");
    code.inputs = {{"TEXCOORD0", 2, ""}, {"TEXCOORD1", 2, ""}, {"TEXCOORD2", 2, ""}, {"TEXCOORD3", 2, ""}};
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\n//@input TEXCOORD0\n//@input TEXCOORD1\n//@input TEXCOORD2\n//@input TEXCOORD3\n"
                         "#define dm_inarray_TEXCOORD1 (vec2[3](dm_in_TEXCOORD1, dm_in_TEXCOORD2, dm_in_TEXCOORD3))\n"
                         "layout(location = 0) out vec4 dm_out_COLOR0;\n\n"
                         "void dm_main()\n{\n    vec2 uv = dm_in_TEXCOORD0;\n    vec2 j[3] = dm_inarray_TEXCOORD1;\n"
                         "    dm_out_COLOR0 = vec4(j[2], uv);\n}\n");
    // Every input, array elements included, ends with its marker as its declaration.
    for (const GfxShaderVarying& v : code.inputs)
        EXPECT_EQ(v.declaration, "//@input " + v.semantic);
}

// The output array of two at TEXCOORD1 becomes a plain global with one out v_ per element. The
// translator's main is renamed dm_shader_main, and a new dm_main calls it and then copies element
// 0 to v_TEXCOORD1 and element 1 to v_TEXCOORD2.
TEST(GlslPatch, VertexOutputArrayReachesTheDeviceAsOneOutputAnElement)
{
    GfxShaderCode code = Vertex("#version 330\n\nout vec2 dm_outarray_TEXCOORD1[2];\n\n"
                                "void main()\n{\n    gl_Position = vec4(0.0);\n    dm_outarray_TEXCOORD1[1] = vec2(1.0);\n}\n");
    code.position = "gl_Position";
    code.pointSize.clear();
    code.outputs = {{"TEXCOORD1", 2, ""}, {"TEXCOORD2", 2, ""}};
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\nvec2 dm_outarray_TEXCOORD1[2];\nout vec2 v_TEXCOORD1;\nout vec2 v_TEXCOORD2;\n\n"
                         "void dm_shader_main()\n{\n    gl_Position = vec4(0.0);\n    dm_outarray_TEXCOORD1[1] = vec2(1.0);\n}\n"
                         "\nvoid dm_main()\n{\n    dm_shader_main();\n    v_TEXCOORD1 = dm_outarray_TEXCOORD1[0];\n"
                         "    v_TEXCOORD2 = dm_outarray_TEXCOORD1[1];\n}\n");
}

// Each case pairs a text with the exact message expected.
TEST(GlslPatch, TextNotShapedAsTheTranslatorWritesIsRefused)
{
    struct Case {
        GfxShaderCode code;
        const char* error;
    };
    // In order: no function named main; a position under another name; a name that only ends in
    // dm_position; no point-size declaration; COLOR0 never declared; declarations indented inside
    // main; and an array of three at TEXCOORD0 when only two inputs are listed.
    const Case cases[] = {
        {Vertex("#version 330\nvoid main2()\n{\n}\n"), "the translated shader has no main"},
        {Vertex("#version 330\nout vec4 v_POSITION;\nvoid main()\n{\n}\n"), "the translated vertex shader has no position"},
        // A longer name that ends the same is not the declaration.
        {Vertex("#version 330\nout vec4 xdm_position;\nvoid main()\n{\n}\n"), "the translated vertex shader has no position"},
        {Vertex("#version 330\nout vec4 dm_position;\nvoid main()\n{\n}\n"), "the translated vertex shader has no point size"},
        {Pixel("#version 330\nin vec2 dm_in_TEXCOORD0;\nvoid main()\n{\n}\n"), "the translated pixel shader lost an input"},
        // Only a declaration at the left margin is one, and an array has no more elements than inputs.
        {Pixel("#version 330\nvoid main()\n{\n    in vec2 dm_in_TEXCOORD0;\n    in vec4 dm_in_COLOR0;\n}\n"),
         "the translated pixel shader lost an input"},
        {Pixel("#version 330\nin vec2 dm_inarray_TEXCOORD0[3];\nvoid main()\n{\n}\n"), "the translated pixel shader lost an input"},
    };
    for (const Case& c : cases) {
        // A copy is needed because the cases are const and the patch rewrites code in place.
        GfxShaderCode code = c.code;
        std::string error;
        EXPECT_FALSE(PatchTranslatedGlsl(&code, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}
