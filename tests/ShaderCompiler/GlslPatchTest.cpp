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

TEST(GlslPatch, VertexShaderKeepsPositionAndPointSizeForTheDevice)
{
    GfxShaderCode code = Vertex();
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\nvec4 dm_position;\nfloat dm_psize;\nout vec2 v_TEXCOORD0;\n\n"
                         "void dm_main()\n{\n    dm_position = vec4(0.0);\n    dm_psize = 2.0;\n}\n\n");
}

TEST(GlslPatch, VertexShaderWritingGlPositionItselfNeedsNoDeclaration)
{
    GfxShaderCode code = Vertex("#version 330\n\nvoid main()\n{\n    gl_Position = vec4(0.0);\n}\n");
    code.position = "gl_Position";
    code.pointSize.clear();
    std::string error;
    ASSERT_TRUE(PatchTranslatedGlsl(&code, &error)) << error;
    EXPECT_EQ(code.glsl, "#version 330\n\nvoid dm_main()\n{\n    gl_Position = vec4(0.0);\n}\n");
}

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

TEST(GlslPatch, TextNotShapedAsTheTranslatorWritesIsRefused)
{
    struct Case {
        GfxShaderCode code;
        const char* error;
    };
    const Case cases[] = {
        {Vertex("#version 330\nvoid main2()\n{\n}\n"), "the translated shader has no main"},
        {Vertex("#version 330\nout vec4 v_POSITION;\nvoid main()\n{\n}\n"), "the translated vertex shader has no position"},
        // A longer name that ends the same is not the declaration.
        {Vertex("#version 330\nout vec4 xdm_position;\nvoid main()\n{\n}\n"), "the translated vertex shader has no position"},
        {Vertex("#version 330\nout vec4 dm_position;\nvoid main()\n{\n}\n"), "the translated vertex shader has no point size"},
        {Pixel("#version 330\nin vec2 dm_in_TEXCOORD0;\nvoid main()\n{\n}\n"), "the translated pixel shader lost an input"},
    };
    for (const Case& c : cases) {
        GfxShaderCode code = c.code;
        std::string error;
        EXPECT_FALSE(PatchTranslatedGlsl(&code, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}
