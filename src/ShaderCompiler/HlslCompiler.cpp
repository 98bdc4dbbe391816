#include "ShaderCompiler/HlslCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace Platform;

namespace {

// glslang keeps process-wide tables: made once, released at exit.
class GlslangProcess {
public:
    GlslangProcess() { glslang::InitializeProcess(); }
    ~GlslangProcess() { glslang::FinalizeProcess(); }
};

void EnsureGlslang()
{
    static GlslangProcess process;
}

// "ERROR: 0:12: 'x' : undeclared identifier" -> line 12 and the rest.
void ParseLog(const char* log, std::vector<GfxShaderError>* errors)
{
    if (!errors || !log)
        return;
    const std::string text = log;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("ERROR: ", 0) != 0)
            continue;
        line = line.substr(7);
        GfxShaderError e;
        // "0:12: message": the string number, then the line.
        const size_t colon1 = line.find(':');
        const size_t colon2 = colon1 == std::string::npos ? std::string::npos : line.find(':', colon1 + 1);
        if (colon1 != std::string::npos && colon2 != std::string::npos &&
            std::all_of(line.begin(), line.begin() + static_cast<ptrdiff_t>(colon1), ::isdigit) &&
            colon2 > colon1 + 1 &&
            std::all_of(line.begin() + static_cast<ptrdiff_t>(colon1 + 1), line.begin() + static_cast<ptrdiff_t>(colon2), ::isdigit)) {
            e.line = std::atoi(line.c_str() + colon1 + 1);
            line = line.substr(colon2 + 1);
        }
        while (!line.empty() && line[0] == ' ')
            line.erase(0, 1);
        // The closing summary ("2 compilation errors.  No code generated.") says nothing new.
        if (line.find("compilation errors") != std::string::npos || line.find("compilation error") != std::string::npos)
            continue;
        e.message = line;
        errors->push_back(std::move(e));
    }
}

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

struct Context {
    spvc_context ctx = nullptr;
    ~Context()
    {
        if (ctx)
            spvc_context_destroy(ctx);
    }
};

int Components(spvc_compiler compiler, spvc_type_id typeId)
{
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    return type ? static_cast<int>(spvc_type_get_vector_size(type)) : 4;
}

bool ToGlsl(const std::vector<unsigned>& spirv, GfxShaderStage stage, GfxShaderCode* out,
            std::vector<GfxShaderError>* errors)
{
    Context c;
    auto fail = [&](const char* what) {
        if (errors)
            errors->push_back({0, std::string(what) + ": " + (c.ctx ? spvc_context_get_last_error_string(c.ctx) : "")});
        return false;
    };
    if (spvc_context_create(&c.ctx) != SPVC_SUCCESS)
        return fail("cannot translate the shader");
    spvc_parsed_ir ir = nullptr;
    if (spvc_context_parse_spirv(c.ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return fail("cannot read the compiled shader");
    spvc_compiler compiler = nullptr;
    if (spvc_context_create_compiler(c.ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
        SPVC_SUCCESS)
        return fail("cannot translate the shader");
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);

    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    const bool vertex = stage == GfxShaderStage::Vertex;
    const char* prefix = vertex ? "dm_vs" : "dm_ps";

    // Uniforms: every block becomes a structure of plain uniforms with names we choose.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        const std::string instance = i == 0 ? prefix : std::string(prefix) + "_" + std::to_string(i);
        spvc_compiler_set_name(compiler, list[i].id, instance.c_str());
        spvc_compiler_set_name(compiler, list[i].base_type_id, (instance + "_t").c_str());
        spvc_type block = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
        const unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned m = 0; m < members; ++m) {
            const char* memberName = spvc_compiler_get_member_name(compiler, list[i].base_type_id, m);
            const std::string name = memberName ? memberName : "";
            const std::string glslName = "u_" + name;
            spvc_compiler_set_member_name(compiler, list[i].base_type_id, m, glslName.c_str());
            spvc_type member = spvc_compiler_get_type_handle(compiler, spvc_type_get_member_type(block, m));
            GfxShaderUniform u;
            switch (spvc_type_get_basetype(member)) {
            case SPVC_BASETYPE_FP32: u.kind = GfxShaderUniform::Float; break;
            case SPVC_BASETYPE_INT32: u.kind = GfxShaderUniform::Int; break;
            case SPVC_BASETYPE_UINT32:
            case SPVC_BASETYPE_BOOLEAN: u.kind = GfxShaderUniform::Uint; break;
            default: continue;  // structures and the like are left at zero
            }
            u.name = name;
            u.glslName = instance + "." + glslName;
            const unsigned columns = spvc_type_get_columns(member);
            const unsigned size = spvc_type_get_vector_size(member);
            // GLSL matCxR holds HLSL floatCxR: its C columns are the HLSL rows.
            u.rows = columns > 1 ? static_cast<int>(columns) : 1;
            u.columns = static_cast<int>(size);
            if (spvc_type_get_num_array_dimensions(member) > 0)
                u.elements = static_cast<int>(spvc_type_get_array_dimension(member, 0));
            out->uniforms.push_back(std::move(u));
        }
    }

    // Samplers: our names; the unit is set by the device, so no binding is written.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        GfxShaderSampler s;
        s.name = list[i].name;
        s.glslName = "dm_s_" + s.name;
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
        spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].type_id);
        const SpvDim dim = spvc_type_get_image_dimension(type);
        s.cube = dim == SpvDimCube;
        s.volume = dim == SpvDim3D;
        spvc_compiler_set_name(compiler, list[i].id, s.glslName.c_str());
        out->samplers.push_back(std::move(s));
    }

    auto semanticOf = [&](spvc_variable_id id, const char* fallback) {
        const char* s = spvc_compiler_get_decoration_string(compiler, id, SpvDecorationUserSemantic);
        return GfxNormalSemantic(s && *s ? s : fallback);
    };

    // Inputs.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        GfxShaderVarying v;
        v.semantic = semanticOf(list[i].id, list[i].name);
        v.components = Components(compiler, list[i].type_id);
        if (vertex) {
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation,
                                         static_cast<unsigned>(GfxAttributeLocation(v.semantic)));
            spvc_compiler_set_name(compiler, list[i].id, ("a_" + v.semantic).c_str());
        } else {
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            spvc_compiler_set_name(compiler, list[i].id, ("dm_in_" + v.semantic).c_str());
        }
        out->inputs.push_back(std::move(v));
    }
    // Outputs.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        GfxShaderVarying v;
        v.semantic = semanticOf(list[i].id, list[i].name);
        v.components = Components(compiler, list[i].type_id);
        if (vertex) {
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            std::string name = "v_" + v.semantic;
            if (v.semantic == "POSITION")
                name = out->position = "dm_position";
            else if (v.semantic == "PSIZE")
                name = out->pointSize = "dm_psize";
            spvc_compiler_set_name(compiler, list[i].id, name.c_str());
        } else {
            // Colour n is draw buffer n.
            int location = 0;
            if (v.semantic.rfind("COLOR", 0) == 0)
                location = std::atoi(v.semantic.c_str() + 5);
            spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, static_cast<unsigned>(location));
            spvc_compiler_set_name(compiler, list[i].id, ("dm_out_" + v.semantic).c_str());
        }
        out->outputs.push_back(std::move(v));
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
        return fail("cannot translate the shader");
    out->glsl = source;

    std::string& glsl = out->glsl;
    // The device finishes the vertex or pixel in its own main.
    const size_t main = glsl.find("\nvoid main()\n");
    if (main == std::string::npos)
        return fail("the translated shader has no main");
    glsl.replace(main, 13, "\nvoid dm_main()\n");
    if (vertex) {
        // The position and point size are the device's to write, so they are no outputs.
        auto vec = [&](const std::string& semantic) {
            for (const GfxShaderVarying& v : out->outputs) {
                if (v.semantic == semantic)
                    return v.components == 1 ? std::string("float") : "vec" + std::to_string(v.components);
            }
            return std::string("vec4");
        };
        if (out->position != "gl_Position" && !ReplaceLineEnding(glsl, "dm_position;", vec("POSITION") + " dm_position;"))
            return fail("the translated vertex shader has no position");
        if (!out->pointSize.empty() && !ReplaceLineEnding(glsl, "dm_psize;", vec("PSIZE") + " dm_psize;"))
            return fail("the translated vertex shader has no point size");
    } else {
        for (GfxShaderVarying& v : out->inputs) {
            // The declaration becomes a marker the device swaps for the connection it makes.
            const std::string marker = "//@input " + v.semantic;
            if (!ReplaceLineEnding(glsl, "dm_in_" + v.semantic + ";", marker))
                return fail("the translated pixel shader lost an input");
            v.declaration = marker;
        }
    }
    return true;
}

} // namespace

bool CompileHlsl(const std::string& hlsl, const std::string& entry, GfxShaderStage stage, GfxShaderCode* out,
                 std::vector<GfxShaderError>* errors)
{
    EnsureGlslang();
    *out = GfxShaderCode{};
    out->stage = stage;
    const EShLanguage language = stage == GfxShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    const char* text = hlsl.c_str();
    const int length = static_cast<int>(hlsl.size());
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Keeps each variable's semantic in the SPIR-V, so stages can be connected by semantic.
    shader.setEnvTargetHlslFunctionality1();
    shader.setAutoMapLocations(true);
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) {
        ParseLog(shader.getInfoLog(), errors);
        if (errors && errors->empty())
            errors->push_back({0, "the shader does not compile"});
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) {
        ParseLog(program.getInfoLog(), errors);
        if (errors && errors->empty())
            errors->push_back({0, std::string("the shader does not link: ") + program.getInfoLog()});
        return false;
    }
    std::vector<unsigned> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    if (spirv.empty()) {
        if (errors)
            errors->push_back({0, "the shader gave no code"});
        return false;
    }
    return ToGlsl(spirv, stage, out, errors);
}

