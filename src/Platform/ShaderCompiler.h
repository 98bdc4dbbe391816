#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Compiles the shader code of effect files (HLSL of shader models 1.1 to 3.0, with sampler2D and
// tex2D) into GLSL 3.30 for the GL device, through glslang's HLSL front end and SPIRV-Cross, run
// in the compiler program (src/ShaderCompiler) as a child process. The result names what the code
// reads, so the device can feed it:
// - the parameters as members of one uniform structure, "dm_vs.u_<name>" in a vertex shader and
//   "dm_ps.u_<name>" in a pixel shader (GLSL matCxR for HLSL floatCxR, bools as uint);
// - samplers as "dm_s_<name>";
// - vertex inputs at fixed attribute locations by semantic (see GfxAttributeLocation);
// - vertex outputs as "v_<SEMANTIC>" (the clip position in the plain variable named by
//   GfxShaderCode::position);
// - pixel outputs as "dm_out_<SEMANTIC>" ("dm_out_COLOR0" at draw buffer 0);
// - the shader's own main renamed "dm_main", so the device can finish in its own main (the
//   vertex's place on the target; alpha test and fog of a pixel);
// - pixel inputs as "dm_in_<SEMANTIC>", left undeclared: a marker line stands in for each
//   declaration, for the device to connect to what the vertex stage gives.

namespace Platform {

enum class GfxShaderStage { Vertex, Pixel };

struct GfxShaderUniform {
    enum Kind { Float, Int, Uint } kind = Float;
    std::string name;      // the HLSL name
    std::string glslName;  // the uniform's name in the GLSL ("dm_ps.u_tint")
    int rows = 1;      // HLSL shape: rows x columns (a vector is 1 x n)
    int columns = 1;
    int elements = 0;  // array length, 0 for one value
};

struct GfxShaderSampler {
    std::string name;      // the HLSL name
    std::string glslName;  // "dm_s_<name>"
    bool cube = false;
    bool volume = false;
};

struct GfxShaderVarying {
    std::string semantic;  // upper case with its number: "TEXCOORD0", "COLOR0", "POSITION"
    int components = 4;
    std::string declaration;  // pixel inputs: the line standing where the device declares it
};

struct GfxShaderCode {
    GfxShaderStage stage = GfxShaderStage::Vertex;
    int model = 2;  // the shader model asked for; below 3 the device fogs a pixel shader's colour
    std::string glsl;
    std::vector<GfxShaderUniform> uniforms;
    std::vector<GfxShaderSampler> samplers;
    std::vector<GfxShaderVarying> inputs;
    std::vector<GfxShaderVarying> outputs;
    // Vertex shaders: the variable holding the clip position after dm_main ("gl_Position" when
    // the code writes it itself), and the point size one ("" without).
    std::string position = "gl_Position";
    std::string pointSize;
};

struct GfxShaderError {
    int line = 0;  // line of the HLSL text, 0 when the message names none
    std::string message;
};

// The attribute location of a vertex input semantic: POSITION 0, NORMAL 1, COLOR0 2, COLOR1 3,
// TEXCOORD0 4, TEXCOORD1 5; others get locations the vertex layouts never fill (they read 0).
int GfxAttributeLocation(const std::string& semantic);

// "COLOR" -> "COLOR0", "texcoord1" -> "TEXCOORD1", "SV_Target" -> "COLOR0", "POSITION0" -> "POSITION".
std::string GfxNormalSemantic(const std::string& semantic);

// The result of one compile as bytes, and back: what the compiler program writes and the cache
// keeps. Decoding checks every count and length and refuses what does not fit.
std::string EncodeShaderResult(bool ok, const GfxShaderCode& code, const std::vector<GfxShaderError>& errors);
bool DecodeShaderResult(const std::string& bytes, bool* ok, GfxShaderCode* code, std::vector<GfxShaderError>* errors);

// The compiler's version as cache entries record it: this code's own and the compiler libraries'
// it was built with. An entry of another version is compiled again.
const std::string& ShaderCompilerVersion();

// The compiler program's build as it names itself when asked ("--identity"): a hash the build
// takes of the sources that decide its answers, with the version above and the build's variant.
// Two builds of the same sources name themselves alike; one of changed sources does not,
// whatever its file's size and time.
const std::string& ShaderCompilerBuild();

// How effects' shader code is compiled: by the compiler program, a child process under memory
// and time limits, whatever the text does to it; results are kept in a folder by the exact text
// and the build the program names (asked once a start, and again when its file changes), so a
// start that finds them runs only that question, and a program of other sources compiles again.
// A program that names no build keeps nothing. Only a result the same text would give again is
// kept: a compiled shader, the compiler's errors, or its own crash; not a child stopped from
// outside (out of time, killed).
struct GfxShaderCompilerSetup {
    std::string program;      // the compiler program's path
    std::string cacheFolder;  // where results are kept; "" keeps none
    int memoryMegabytes = 1024;
    int cpuSeconds = 20;
    int wallSeconds = 40;     // a child still running then is stopped, whatever it is doing
    // The folder is kept within these, the results no start has used for longest going first.
    int cacheEntries = 2048;
    int cacheMegabytes = 64;
};

// The compiler's answer may be at most this long; a cache entry, its key and one answer.
constexpr size_t kShaderAnswerBytes = size_t{32} << 20;

// Where the cache keeps the result of one compile, and the key the entry starts with (both ""
// without a cache folder or when the compiler program names no build). The entry is written as
// "<path>.<pid>.tmp" first and renamed into place.
struct GfxShaderCacheEntry {
    std::string path;
    std::string key;
};
GfxShaderCacheEntry ShaderCacheEntry(const GfxShaderCompilerSetup& setup, const std::string& hlsl,
                                     const std::string& entry, GfxShaderStage stage);

// The compiler program beside the running program; the cache in the working folder.
constexpr const char* kShaderCompilerProgram = "dravenmoor-shaderc";
constexpr const char* kShaderCacheFolder = "ShaderCache";
GfxShaderCompilerSetup DefaultShaderCompilerSetup();

// Compiles the function entry of the HLSL text for the stage. On failure returns false with the
// compiler's messages by line; a compiler that fails itself (stops on a signal, runs out of time
// or memory, cannot be started) gives a message of line 0 that says so.
bool CompileShader(const GfxShaderCompilerSetup& setup, const std::string& hlsl, const std::string& entry,
                   GfxShaderStage stage, GfxShaderCode* out, std::vector<GfxShaderError>* errors);
// The same with the default setup.
bool CompileShader(const std::string& hlsl, const std::string& entry, GfxShaderStage stage, GfxShaderCode* out,
                   std::vector<GfxShaderError>* errors);

} // namespace Platform
