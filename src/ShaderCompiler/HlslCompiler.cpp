/*
 * Compiles HLSL source for one stage into GLSL 3.30 text, together with the reflection the device
 * needs. CompileHlsl first regroups flat array initialisers, then parses and links the text with
 * glslang into SPIR-V. ToGlsl hands that to the SPIRV-Cross C API, where Reflect renames the
 * uniform blocks, samplers and varyings and records them in the GfxShaderCode before the GLSL is
 * emitted. PatchTranslatedGlsl then reshapes the emitted text, relying on the names and on the
 * position and point size fields set during reflection. Each failure returns false and, when an
 * error list is given, appends GfxShaderError entries.
 */
#include "ShaderCompiler/HlslCompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "ShaderCompiler/FlatInitialisers.h"
#include "ShaderCompiler/GlslPatch.h"

using namespace Platform;

namespace {

// glslang keeps process-wide tables: made once, released at exit.
class GlslangProcess {
public:
    GlslangProcess() { glslang::InitializeProcess(); }
    ~GlslangProcess() { glslang::FinalizeProcess(); }
};

// The function-local static is constructed on the first call only, and C++ makes that construction
// thread-safe, so glslang is set up once before any TShader is made.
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
        // Warnings and other log lines are dropped; only "ERROR: " lines become entries.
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

// Owns the SPIRV-Cross context. Destroying it frees everything made from it, including the
// compiler and the emitted GLSL string, which is why ToGlsl copies the source into out->glsl
// before returning.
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

// The resources of one kind, as a range.
struct ResourceList {
    const spvc_reflected_resource* items = nullptr;
    size_t count = 0;
    const spvc_reflected_resource* begin() const { return items; }
    const spvc_reflected_resource* end() const { return items + count; }
};

ResourceList Resources(spvc_resources resources, spvc_resource_type type)
{
    ResourceList list;
    spvc_resources_get_resource_list_for_type(resources, type, &list.items, &list.count);
    return list;
}

// Uniforms: every block becomes a structure of plain uniforms with names we choose.
void ReflectUniforms(spvc_compiler compiler, spvc_resources resources, const char* prefix, GfxShaderCode* out)
{
    const ResourceList blocks = Resources(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
    for (size_t i = 0; i < blocks.count; ++i) {
        const spvc_reflected_resource& r = blocks.items[i];
        // The first block is named by the prefix alone ("dm_vs") and later ones take a suffix
        // ("dm_vs_1", "dm_vs_2"). Each block's type takes the instance name plus "_t".
        const std::string instance = i == 0 ? prefix : std::string(prefix) + "_" + std::to_string(i);
        spvc_compiler_set_name(compiler, r.id, instance.c_str());
        spvc_compiler_set_name(compiler, r.base_type_id, (instance + "_t").c_str());
        spvc_type block = spvc_compiler_get_type_handle(compiler, r.base_type_id);
        const unsigned members = spvc_type_get_num_member_types(block);
        for (unsigned m = 0; m < members; ++m) {
            const char* memberName = spvc_compiler_get_member_name(compiler, r.base_type_id, m);
            const std::string name = memberName ? memberName : "";
            const std::string glslName = "u_" + name;
            // Every member is renamed before its type is checked, so skipped members are renamed
            // too. Because blocks are emitted as plain uniforms, glslName below (for example
            // "dm_ps.u_Color") is the path the GLSL uses to reach the member.
            spvc_compiler_set_member_name(compiler, r.base_type_id, m, glslName.c_str());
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
            // Only the first array dimension is kept; a non-array member leaves elements as
            // constructed.
            if (spvc_type_get_num_array_dimensions(member) > 0)
                u.elements = static_cast<int>(spvc_type_get_array_dimension(member, 0));
            out->uniforms.push_back(std::move(u));
        }
    }
}

// Samplers: our names; the unit is set by the device, so no binding is written.
void ReflectSamplers(spvc_compiler compiler, spvc_resources resources, GfxShaderCode* out)
{
    for (const spvc_reflected_resource& r : Resources(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE)) {
        GfxShaderSampler s;
        s.name = r.name;
        s.glslName = "dm_s_" + s.name;
        // The descriptor set goes as well as the binding, so neither reaches the emitted
        // declaration.
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationDescriptorSet);
        spvc_type type = spvc_compiler_get_type_handle(compiler, r.type_id);
        const SpvDim dim = spvc_type_get_image_dimension(type);
        // Any dimension other than cube or 3D leaves both flags false.
        s.cube = dim == SpvDimCube;
        s.volume = dim == SpvDim3D;
        spvc_compiler_set_name(compiler, r.id, s.glslName.c_str());
        out->samplers.push_back(std::move(s));
    }
}

GfxShaderVarying Varying(spvc_compiler compiler, const spvc_reflected_resource& r)
{
    GfxShaderVarying v;
    // The user semantic survives into the SPIR-V because CompileHlsl enables the HLSL
    // functionality extension. When the decoration is missing or empty, the variable's name is
    // used instead.
    const char* s = spvc_compiler_get_decoration_string(compiler, r.id, SpvDecorationUserSemantic);
    v.semantic = GfxNormalSemantic(s && *s ? s : r.name);
    v.components = Components(compiler, r.type_id);
    return v;
}

// The semantic `k` places after this one: an array takes one per element ("TEXCOORD1" and 2
// give "TEXCOORD3").
std::string SemanticAfter(const std::string& semantic, size_t k)
{
    size_t digits = semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(semantic[digits - 1])))
        --digits;
    // Only trailing digits form the number. "TEXCOORD1" with k 2 splits after 8 characters, so n
    // is 1 and the result is "TEXCOORD3". "COLOR" with k 1 has no digits, so n is 0 and the result
    // is "COLOR1". The clamp stops a huge written number (strtol gives LONG_MAX) from overflowing
    // when k is added.
    const long n = digits < semantic.size() ? std::strtol(semantic.c_str() + digits, nullptr, 10) : 0;
    return GfxNormalSemantic(semantic.substr(0, digits) + std::to_string(std::clamp(n, 0L, 1L << 20) + static_cast<long>(k)));
}

// The length of a one-dimensional varying array, 0 for any other type (and for an array longer
// than any shader model has registers, which the translated text then fails on).
size_t ArrayLength(spvc_compiler compiler, spvc_type_id typeId)
{
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    // An array with more than one dimension, or one whose size is not a literal, counts as 0.
    if (!type || spvc_type_get_num_array_dimensions(type) != 1 || !spvc_type_array_dimension_is_literal(type, 0))
        return 0;
    const size_t length = spvc_type_get_array_dimension(type, 0);
    return length <= 32 ? length : 0;
}

// Each varying's semantic in one direction. glslang makes a variable of each element of an
// array in a structure, every one with the array's semantic: each repeat takes the next number.
class Semantics {
public:
    GfxShaderVarying Of(spvc_compiler compiler, const spvc_reflected_resource& r)
    {
        GfxShaderVarying v = Varying(compiler, r);
        // Counts are keyed by the unadjusted semantic. The first "TEXCOORD1" keeps it (repeat 0),
        // the second becomes "TEXCOORD2" and the third "TEXCOORD3". Each Reflect function makes
        // its own Semantics, so inputs and outputs count separately.
        const size_t repeat = m_seen[v.semantic]++;
        if (repeat > 0)
            v.semantic = SemanticAfter(v.semantic, repeat);
        return v;
    }

private:
    std::map<std::string, size_t> m_seen;
};

// A varying array's elements, one a semantic, counting up from the array's.
void AddElements(const GfxShaderVarying& v, size_t elements, std::vector<GfxShaderVarying>* list)
{
    // An element count of 0 or 1 adds the varying once. A count of 3 from "TEXCOORD1" adds
    // TEXCOORD1, TEXCOORD2 and TEXCOORD3, which are the per-element entries the GLSL patch step
    // walks by index.
    list->push_back(v);
    for (size_t k = 1; k < elements; ++k) {
        list->push_back(v);
        list->back().semantic = SemanticAfter(v.semantic, k);
    }
}

// Vertex inputs are attributes at the device's locations; pixel inputs are connected by name.
void ReflectInputs(spvc_compiler compiler, spvc_resources resources, bool vertex, GfxShaderCode* out)
{
    Semantics semantics;
    for (const spvc_reflected_resource& r : Resources(resources, SPVC_RESOURCE_TYPE_STAGE_INPUT)) {
        GfxShaderVarying v = semantics.Of(compiler, r);
        if (vertex) {
            // Vertex inputs are not split into elements: an array input stays one entry, at the
            // location of its own semantic.
            spvc_compiler_set_decoration(compiler, r.id, SpvDecorationLocation,
                                         static_cast<unsigned>(GfxAttributeLocation(v.semantic)));
            spvc_compiler_set_name(compiler, r.id, ("a_" + v.semantic).c_str());
            out->inputs.push_back(std::move(v));
            continue;
        }
        // Pixel inputs lose their location. The dm_in_ and dm_inarray_ names are what the GLSL
        // patch step searches for when it places its markers.
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationLocation);
        const size_t elements = ArrayLength(compiler, r.type_id);
        spvc_compiler_set_name(compiler, r.id, ((elements > 0 ? "dm_inarray_" : "dm_in_") + v.semantic).c_str());
        AddElements(v, elements, &out->inputs);
    }
}

void ReflectOutputs(spvc_compiler compiler, spvc_resources resources, bool vertex, GfxShaderCode* out)
{
    Semantics semantics;
    for (const spvc_reflected_resource& r : Resources(resources, SPVC_RESOURCE_TYPE_STAGE_OUTPUT)) {
        GfxShaderVarying v = semantics.Of(compiler, r);
        if (vertex) {
            spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationLocation);
            const size_t elements = ArrayLength(compiler, r.type_id);
            // The patch step looks for these names. POSITION and PSIZE also set position and
            // pointSize, which decide whether those declarations must be found in the text.
            std::string name = (elements > 0 ? "dm_outarray_" : "v_") + v.semantic;
            if (v.semantic == "POSITION")
                name = out->position = "dm_position";
            else if (v.semantic == "PSIZE")
                name = out->pointSize = "dm_psize";
            spvc_compiler_set_name(compiler, r.id, name.c_str());
            AddElements(v, elements, &out->outputs);
        } else {
            // Colour n is draw buffer n.
            int location = 0;
            // An output "COLOR1" gets location 1. Plain "COLOR" reads an empty number as 0, and
            // any other semantic also keeps location 0.
            if (v.semantic.rfind("COLOR", 0) == 0)
                location = std::atoi(v.semantic.c_str() + 5);
            spvc_compiler_set_decoration(compiler, r.id, SpvDecorationLocation, static_cast<unsigned>(location));
            spvc_compiler_set_name(compiler, r.id, ("dm_out_" + v.semantic).c_str());
            out->outputs.push_back(std::move(v));
        }
    }
}

// Names every resource of the shader as the device expects and records what the device must know.
void Reflect(spvc_compiler compiler, GfxShaderStage stage, GfxShaderCode* out)
{
    spvc_resources resources = nullptr;
    // One resource set serves all four passes. Renaming and redecorating must happen here, before
    // spvc_compiler_compile, because those names and decorations shape the emitted text.
    spvc_compiler_create_shader_resources(compiler, &resources);
    const bool vertex = stage == GfxShaderStage::Vertex;
    ReflectUniforms(compiler, resources, vertex ? "dm_vs" : "dm_ps", out);
    ReflectSamplers(compiler, resources, out);
    ReflectInputs(compiler, resources, vertex, out);
    ReflectOutputs(compiler, resources, vertex, out);
}

// A GLSL 3.30 translator of the SPIR-V; null, with what failed, when it cannot be made.
spvc_compiler MakeTranslator(spvc_context ctx, const std::vector<unsigned>& spirv, const char** failure)
{
    spvc_parsed_ir ir = nullptr;
    *failure = "cannot read the compiled shader";
    if (spvc_context_parse_spirv(ctx, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return nullptr;
    spvc_compiler compiler = nullptr;
    *failure = "cannot translate the shader";
    // Taking ownership moves the parsed IR into the compiler, so ir is not used again.
    if (spvc_context_create_compiler(ctx, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
        SPVC_SUCCESS)
        return nullptr;
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Uniform blocks come out as a structure type with one uniform instance, the shape
    // ReflectUniforms names. With the 420pack extension off, no binding layouts are written.
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS, SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);
    return compiler;
}

bool ToGlsl(const std::vector<unsigned>& spirv, GfxShaderStage stage, GfxShaderCode* out,
            std::vector<GfxShaderError>* errors)
{
    Context c;
    auto fail = [&](const std::string& what) {
        if (errors)
            errors->push_back({0, what + ": " + (c.ctx ? spvc_context_get_last_error_string(c.ctx) : "")});
        return false;
    };
    if (spvc_context_create(&c.ctx) != SPVC_SUCCESS)
        return fail("cannot translate the shader");
    const char* failure = nullptr;
    spvc_compiler compiler = MakeTranslator(c.ctx, spirv, &failure);
    if (!compiler)
        return fail(failure);
    Reflect(compiler, stage, out);
    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
        return fail("cannot translate the shader");
    out->glsl = source;
    std::string why;
    // fail runs only when patching fails, and its false becomes the result. Even then, out may
    // already hold the translated GLSL and the reflection.
    return PatchTranslatedGlsl(out, &why) || fail(why);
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
    // glslang keeps the pointer given below until parsing, so grouped must outlive shader.parse,
    // which it does within this scope.
    const std::string grouped = GroupFlatInitialisers(hlsl);
    const char* text = grouped.c_str();
    const int length = static_cast<int>(grouped.size());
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
        // A generic message is added only when the list is still empty. A log with no "ERROR: "
        // lines therefore still leaves one entry, while a list that already held entries gets
        // none.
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
    // With the optimiser off, SPIRV-Cross translates the SPIR-V as glslang produced it.
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);
    // An empty result is the only failure checked here.
    if (spirv.empty()) {
        if (errors)
            errors->push_back({0, "the shader gave no code"});
        return false;
    }
    return ToGlsl(spirv, stage, out, errors);
}

