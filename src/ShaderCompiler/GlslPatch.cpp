#include "ShaderCompiler/GlslPatch.h"

#include <algorithm>

using namespace Platform;

namespace {

// A global's declaration: a line at the left margin (a function's lines are indented) whose
// last word is the name, with an array size or without, and ';'.
struct Declaration {
    size_t begin = 0;  // the line, without its line break
    size_t end = 0;
    std::string type;  // the word before the name
    size_t elements = 0;  // 0 for one value
};

bool FindDeclaration(const std::string& glsl, const std::string& name, Declaration* d)
{
    for (size_t at = glsl.find(name); at != std::string::npos; at = glsl.find(name, at + 1)) {
        const size_t begin = at == 0 ? 0 : glsl.rfind('\n', at - 1) + 1;
        const size_t end = std::min(glsl.find('\n', at), glsl.size());
        if (at == begin || glsl[at - 1] != ' ' || glsl[begin] == ' ' || glsl[begin] == '\t')
            continue;
        const std::string tail = glsl.substr(at + name.size(), end - at - name.size());
        size_t elements = 0;
        if (tail.size() > 3 && tail.size() < 10 && tail.front() == '[' && tail.compare(tail.size() - 2, 2, "];") == 0 &&
            std::all_of(tail.begin() + 1, tail.end() - 2, [](char c) { return c >= '0' && c <= '9'; }))
            elements = std::stoul(tail.substr(1, tail.size() - 3));
        else if (tail != ";")
            continue;
        const size_t typeBegin = glsl.rfind(' ', at - 2);
        d->begin = begin;
        d->end = end;
        d->type = typeBegin == std::string::npos || typeBegin < begin ? glsl.substr(begin, at - 1 - begin)
                                                                      : glsl.substr(typeBegin + 1, at - 2 - typeBegin);
        d->elements = elements;
        return true;
    }
    return false;
}

// Replaces the line declaring the global `name` (one value) by text; false when there is none.
bool ReplaceDeclaration(std::string& glsl, const std::string& name, const std::string& text)
{
    Declaration d;
    if (!FindDeclaration(glsl, name, &d) || d.elements != 0)
        return false;
    glsl.replace(d.begin, d.end - d.begin, text);
    return true;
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

// An output array ("dm_outarray_TEXCOORD1[5]", one output per element in the list) becomes a
// plain array the code writes, and an output per element, copied from it after the shader's
// own main.
bool PatchOutputArrays(GfxShaderCode& code)
{
    std::string copies;
    for (size_t i = 0; i < code.outputs.size();) {
        Declaration d;
        if (!FindDeclaration(code.glsl, "dm_outarray_" + code.outputs[i].semantic, &d) || d.elements == 0 ||
            d.elements > code.outputs.size() - i) {
            ++i;
            continue;
        }
        const std::string array = "dm_outarray_" + code.outputs[i].semantic;
        std::string text = d.type + " " + array + "[" + std::to_string(d.elements) + "];";
        for (size_t k = 0; k < d.elements; ++k) {
            const std::string name = "v_" + code.outputs[i + k].semantic;
            text += "\nout " + d.type + " " + name + ";";
            copies += "    " + name + " = " + array + "[" + std::to_string(k) + "];\n";
        }
        code.glsl.replace(d.begin, d.end - d.begin, text);
        i += d.elements;
    }
    if (copies.empty())
        return true;
    const size_t main = code.glsl.find("\nvoid dm_main()\n");
    if (main == std::string::npos)
        return false;
    code.glsl.replace(main, 16, "\nvoid dm_shader_main()\n");
    code.glsl += "\nvoid dm_main()\n{\n    dm_shader_main();\n" + copies + "}\n";
    return true;
}

// The position and point size are the device's to write, so they are no outputs.
bool PatchVertex(GfxShaderCode& code, std::string* error)
{
    if (code.position != "gl_Position" &&
        !ReplaceDeclaration(code.glsl, "dm_position", OutputType(code, "POSITION") + " dm_position;")) {
        *error = "the translated vertex shader has no position";
        return false;
    }
    if (!code.pointSize.empty() &&
        !ReplaceDeclaration(code.glsl, "dm_psize", OutputType(code, "PSIZE") + " dm_psize;")) {
        *error = "the translated vertex shader has no point size";
        return false;
    }
    if (!PatchOutputArrays(code)) {
        *error = "the translated shader has no main";
        return false;
    }
    return true;
}

// Each input's declaration becomes a marker the device swaps for the connection it makes. An
// input array ("dm_inarray_TEXCOORD1[5]", one input per element in the list) becomes a marker
// per element and a macro that gathers the elements the device connects into the array.
bool PatchPixel(GfxShaderCode& code, std::string* error)
{
    for (size_t i = 0; i < code.inputs.size();) {
        const std::string semantic = code.inputs[i].semantic;
        const std::string marker = "//@input " + semantic;
        if (ReplaceDeclaration(code.glsl, "dm_in_" + semantic, marker)) {
            code.inputs[i++].declaration = marker;
            continue;
        }
        Declaration d;
        if (!FindDeclaration(code.glsl, "dm_inarray_" + semantic, &d) || d.elements == 0 ||
            d.elements > code.inputs.size() - i) {
            *error = "the translated pixel shader lost an input";
            return false;
        }
        std::string text, gather;
        for (size_t k = 0; k < d.elements; ++k) {
            GfxShaderVarying& v = code.inputs[i + k];
            v.declaration = "//@input " + v.semantic;
            text += v.declaration + "\n";
            gather += (k > 0 ? ", dm_in_" : "dm_in_") + v.semantic;
        }
        text += "#define dm_inarray_" + semantic + " (" + d.type + "[" + std::to_string(d.elements) + "](" + gather + "))";
        code.glsl.replace(d.begin, d.end - d.begin, text);
        i += d.elements;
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
