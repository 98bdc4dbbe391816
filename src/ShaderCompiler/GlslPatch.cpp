#include "ShaderCompiler/GlslPatch.h"

using namespace Platform;

namespace {

// Replaces the line that ends with "tail" by text; false when there is no such line.
bool ReplaceLineEnding(std::string& glsl, const std::string& tail, const std::string& text)
{
    size_t at = 0;
    while ((at = glsl.find(tail, at)) != std::string::npos) {
        const size_t end = at + tail.size();
        const bool atLineEnd = end == glsl.size() || glsl[end] == '\n';
        const bool wordStart = at > 0 && (glsl[at - 1] == ' ' || glsl[at - 1] == '\t');
        if (atLineEnd && wordStart) {
            const size_t begin = glsl.rfind('\n', at);
            const size_t from = begin == std::string::npos ? 0 : begin + 1;
            glsl.replace(from, end - from, text);
            return true;
        }
        at = end;
    }
    return false;
}

// The GLSL type of the output with this semantic.
std::string OutputType(const GfxShaderCode& code, const std::string& semantic)
{
    for (const GfxShaderVarying& v : code.outputs) {
        if (v.semantic == semantic)
            return v.components == 1 ? std::string("float") : "vec" + std::to_string(v.components);
    }
    return "vec4";
}

// The position and point size are the device's to write, so they are no outputs.
bool PatchVertex(GfxShaderCode& code, std::string* error)
{
    if (code.position != "gl_Position" &&
        !ReplaceLineEnding(code.glsl, "dm_position;", OutputType(code, "POSITION") + " dm_position;")) {
        *error = "the translated vertex shader has no position";
        return false;
    }
    if (!code.pointSize.empty() &&
        !ReplaceLineEnding(code.glsl, "dm_psize;", OutputType(code, "PSIZE") + " dm_psize;")) {
        *error = "the translated vertex shader has no point size";
        return false;
    }
    return true;
}

// Each input's declaration becomes a marker the device swaps for the connection it makes.
bool PatchPixel(GfxShaderCode& code, std::string* error)
{
    for (GfxShaderVarying& v : code.inputs) {
        const std::string marker = "//@input " + v.semantic;
        if (!ReplaceLineEnding(code.glsl, "dm_in_" + v.semantic + ";", marker)) {
            *error = "the translated pixel shader lost an input";
            return false;
        }
        v.declaration = marker;
    }
    return true;
}

} // namespace

bool PatchTranslatedGlsl(GfxShaderCode* code, std::string* error)
{
    const size_t main = code->glsl.find("\nvoid main()\n");
    if (main == std::string::npos) {
        *error = "the translated shader has no main";
        return false;
    }
    code->glsl.replace(main, 13, "\nvoid dm_main()\n");
    return code->stage == GfxShaderStage::Vertex ? PatchVertex(*code, error) : PatchPixel(*code, error);
}
