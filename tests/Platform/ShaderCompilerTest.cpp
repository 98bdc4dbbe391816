#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fixtures/TempDir.h"
#include "Platform/ShaderCompiler.h"

using namespace Platform;

namespace {

const char* const kFlat = "float4 Flat() : COLOR { return float4(1, 0.5, 0, 1); }\n";

struct Compiled {
    bool ok = false;
    GfxShaderCode code;
    std::vector<GfxShaderError> errors;
    std::string Messages() const
    {
        std::string all;
        for (const GfxShaderError& e : errors)
            all += std::to_string(e.line) + ": " + e.message + "\n";
        return all;
    }
};

Compiled Compile(const GfxShaderCompilerSetup& setup, const std::string& hlsl, const std::string& entry,
                 GfxShaderStage stage = GfxShaderStage::Pixel)
{
    Compiled c;
    c.ok = CompileShader(setup, hlsl, entry, stage, &c.code, &c.errors);
    return c;
}

// A stand-in compiler program: a script that misbehaves as a broken compiler could.
std::string FakeProgram(const TempDataFolder& folder, const std::string& name, const std::string& body)
{
    folder.Write(name, "#!/bin/sh\n" + body + "\n");
    const std::string path = (folder.Path() / name).string();
    chmod(path.c_str(), 0755);
    return path;
}

} // namespace

TEST(ShaderCompiler, ResultsSurviveTheirEncodingAndBadBytesAreRefused)
{
    GfxShaderCode code;
    code.stage = GfxShaderStage::Pixel;
    code.model = 3;
    code.glsl = "#version 330\nvoid dm_main() {}\n";
    code.uniforms.push_back({GfxShaderUniform::Uint, "flip", "dm_ps.u_flip", 1, 1, 0});
    code.uniforms.push_back({GfxShaderUniform::Float, "m", "dm_ps.u_m", 4, 4, 2});
    code.samplers.push_back({"Picture", "dm_s_Picture", true, false});
    code.inputs.push_back({"TEXCOORD0", 2, "//@input TEXCOORD0"});
    code.outputs.push_back({"COLOR0", 4, ""});
    const std::string bytes = EncodeShaderResult(true, code, {{3, "a warning: with spaces\nand lines"}});
    bool ok = false;
    GfxShaderCode back;
    std::vector<GfxShaderError> errors;
    ASSERT_TRUE(DecodeShaderResult(bytes, &ok, &back, &errors));
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.glsl, code.glsl);
    EXPECT_EQ(back.model, 3);
    ASSERT_EQ(back.uniforms.size(), 2u);
    EXPECT_EQ(back.uniforms[1].glslName, "dm_ps.u_m");
    EXPECT_EQ(back.uniforms[1].elements, 2);
    EXPECT_EQ(back.uniforms[0].kind, GfxShaderUniform::Uint);
    ASSERT_EQ(back.samplers.size(), 1u);
    EXPECT_TRUE(back.samplers[0].cube);
    ASSERT_EQ(back.inputs.size(), 1u);
    EXPECT_EQ(back.inputs[0].declaration, "//@input TEXCOORD0");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "a warning: with spaces\nand lines");

    // Every cut of the bytes, and lengths and counts beyond them, are refused.
    for (size_t cut = 0; cut + 1 < bytes.size(); ++cut)  // all but the closing line break
        EXPECT_FALSE(DecodeShaderResult(bytes.substr(0, cut), &ok, &back, &errors)) << cut;
    for (const char* bad : {"dravenmoor-shader 1 errors 99999999999 ", "dravenmoor-shader 1 errors 1 3 900:x",
                            "dravenmoor-shader 2 errors 0 code 1 3 0: 0: 0: uniforms 0 samplers 0 inputs 0 outputs 0 end",
                            "dravenmoor-shader 1 errors 0 code 1 3 0: 0: 0: uniforms 1 0 1:a 1:b 9 1 0 samplers 0 inputs 0 "
                            "outputs 0 end"})
        EXPECT_FALSE(DecodeShaderResult(bad, &ok, &back, &errors)) << bad;
}

TEST(ShaderCompiler, CompilesInTheProgramBesideThisOneAndKeepsTheResult)
{
    TempDataFolder folder;
    const GfxShaderCompilerSetup setup = DefaultShaderCompilerSetup();
    EXPECT_EQ(setup.cacheFolder, "ShaderCache");
    const Compiled first = Compile(setup, kFlat, "Flat");
    ASSERT_TRUE(first.ok) << first.Messages();
    EXPECT_NE(first.code.glsl.find("dm_main"), std::string::npos);
    ASSERT_TRUE(folder.Exists("ShaderCache"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() / "ShaderCache"),
                            std::filesystem::directory_iterator()), 1);

    // Found in the cache, the same text needs no compiler at all; other text does.
    GfxShaderCompilerSetup none = setup;
    none.program = (folder.Path() / "no-such-compiler").string();
    const Compiled again = Compile(none, kFlat, "Flat");
    ASSERT_TRUE(again.ok) << again.Messages();
    EXPECT_EQ(again.code.glsl, first.code.glsl);
    const Compiled other = Compile(none, std::string(kFlat) + " ", "Flat");
    EXPECT_FALSE(other.ok);
    EXPECT_NE(other.Messages().find("cannot start the shader compiler"), std::string::npos) << other.Messages();

    // Errors are kept too, with their lines; a damaged entry is compiled again.
    const std::string broken = "float4 Broken() : COLOR\n{\n    return undefinedColour;\n}\n";
    const Compiled bad = Compile(setup, broken, "Broken");
    EXPECT_FALSE(bad.ok);
    ASSERT_FALSE(bad.errors.empty());
    EXPECT_EQ(bad.errors[0].line, 3);
    const Compiled kept = Compile(none, broken, "Broken");
    EXPECT_EQ(kept.Messages(), bad.Messages());
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "ShaderCache"))
        folder.Write("ShaderCache/" + entry.path().filename().string(), "dravenmoor-shader-cache damaged");
    EXPECT_TRUE(Compile(setup, kFlat, "Flat").ok);
}

TEST(ShaderCompiler, TextsThatBringTheCompilerDownFailOnlyTheirShader)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup = DefaultShaderCompilerSetup();
    setup.cacheFolder.clear();
    struct Case {
        const char* what;
        const char* hlsl;
        const char* entry;
        GfxShaderStage stage;
    };
    const Case cases[] = {
        {"mul of a float1 and a float4x4",
         "float4 V(float1 a : TEXCOORD0, float4x4 m : TEXCOORD1) : POSITION { return mul(a, m); }", "V",
         GfxShaderStage::Vertex},
        {"post-decrement of an undeclared name as an argument", "float4 P() : COLOR { return pow(1, P--); }", "P",
         GfxShaderStage::Pixel},
    };
    for (const Case& c : cases) {
        const Compiled r = Compile(setup, c.hlsl, c.entry, c.stage);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.Messages().find("the shader compiler"), std::string::npos) << c.what << "\n" << r.Messages();
    }
    // The next shader compiles as before.
    EXPECT_TRUE(Compile(setup, kFlat, "Flat").ok);
}

TEST(ShaderCompiler, ACompilerThatHangsOrCrashesIsStoppedAndNamed)
{
    TempDataFolder folder;
    GfxShaderCompilerSetup setup;
    setup.cacheFolder = "ShaderCache";
    setup.wallSeconds = 1;
    setup.program = FakeProgram(folder, "hangs", "exec sleep 30");
    Compiled r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("ran out of time on shader 'Flat'"), std::string::npos) << r.Messages();
    EXPECT_FALSE(folder.Exists("ShaderCache"));  // a busy machine may be why: not kept

    setup.wallSeconds = 20;
    setup.cacheFolder.clear();
    setup.program = FakeProgram(folder, "crashes", "kill -SEGV $$");
    r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("stopped on signal 11"), std::string::npos) << r.Messages();
    setup.program = FakeProgram(folder, "babbles", "cat; echo nonsense");
    r = Compile(setup, kFlat, "Flat");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.Messages().find("gave no result"), std::string::npos) << r.Messages();
}
