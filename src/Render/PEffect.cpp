#include "Render/PEffect.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTokenizer.h"
#include "Core/StringUtil.h"
#include "Render/EffectVocabulary.h"
#include "Render/PRender.h"
#include "Render/PTexture.h"

using namespace Platform;

CPEffectManager* CPEffectManager::s_instance = nullptr;

namespace {

// Compiled shaders by the effect's text, function, stage and model, for the whole run: an effect
// loaded again (the post-process's own copies, one file under several cache names, the next
// level) takes the code it had instead of compiling the same text again, the slowest part of
// loading an effect. Only successful compiles are kept, so a failure reports its lines each time.
using ShaderKey = std::tuple<std::string, std::string, bool, uint32_t>;
// A function-local map, built on first use. Because the key includes the full text, an edited file
// compiles again.
std::map<ShaderKey, std::shared_ptr<GfxShaderCode>>& CompiledShaders()
{
    static std::map<ShaderKey, std::shared_ptr<GfxShaderCode>> shaders;
    return shaders;
}

// Of these names, SetSharedEffect records the ones the shared effect declares.
const char* const kSharedNames[] = {"g_mViewInv", "g_vLight", "g_vLightColor", "g_mWorldViewProjection",
                                    "g_mWorldView", "g_vAmbient", "g_vCameraPos"};

bool ReadFile(const std::string& path, std::string* bytes)
{
    CPFile f(path, false);
    // A negative Load result is a failure. The bytes are copied out before the file object goes
    // away.
    if (f.Load() < 0)
        return false;
    bytes->assign(reinterpret_cast<const char*>(f.GetData()), f.GetSize());
    return true;
}

bool ReadEffectFile(const std::string& file, std::vector<uint8_t>* bytes)
{
    std::string text;
    if (!ReadFile("Data\\Effects\\" + file, &text))
        return false;
    bytes->assign(text.begin(), text.end());
    return true;
}

// Included files come from the effects folder and never from outside it. The name is written
// with the archives' separator, so an include finds its file in a pack archive too.
bool ReadInclude(const std::string& name, std::string* bytes)
{
    // A name that is rejected reads nothing.
    if (!StrIsNameInsideFolder(name))
        return false;
    std::string path;
    size_t start = 0;
    // The name is split on either separator, and empty and "." parts are dropped. The condition
    // uses <= so the part after the last separator is still read. For example,
    // "common//lib/./a.fxh" becomes "common\lib\a.fxh".
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".")
            path += (path.empty() ? "" : "\\") + part;
        start = end + 1;
    }
    // A name made only of separators and dots reads nothing.
    return !path.empty() && ReadFile("Data\\Effects\\" + path, bytes);
}

// The 32 bits of these render states hold a float's bits, not an integer, and StateValue writes
// them with GfxFloatBits.
bool IsFloatRenderState(uint32_t s)
{
    using R = GfxRenderState;
    switch (static_cast<R>(s)) {
    case R::FogStart:
    case R::FogEnd:
    case R::FogDensity:
    case R::DepthBias:
    case R::PointSize:
    case R::PointSizeMin:
    case R::PointSizeMax:
    case R::PointScaleA:
    case R::PointScaleB:
    case R::PointScaleC:
        return true;
    default:
        return false;
    }
}

// These states take a packed colour when a parameter or expression gives them three or more
// components.
bool IsColorRenderState(uint32_t s)
{
    using R = GfxRenderState;
    const auto r = static_cast<R>(s);
    return r == R::FogColor || r == R::Ambient || r == R::TextureFactor;
}

GfxColor ToColor(const std::vector<double>& v)
{
    // Missing components are 0, except alpha, which is 1. So {1, 0.5} gives (1, 0.5, 0, 1).
    auto at = [&](size_t i, double fallback) { return static_cast<float>(i < v.size() ? v[i] : fallback); };
    return {at(0, 0.0), at(1, 0.0), at(2, 0.0), at(3, 1.0)};
}

Vec3 ToVec3(const std::vector<double>& v)
{
    auto at = [&](size_t i) { return static_cast<float>(i < v.size() ? v[i] : 0.0); };
    return Vec3(at(0), at(1), at(2));
}

} // namespace

CPEffect::~CPEffect()
{
    // The manager drops every cache entry naming or holding this effect.
    if (CPEffectManager* manager = CPEffectManager::GetInstance())
        manager->RemoveEffect(this);
}

GfxDevice* CPEffect::Device() const
{
    CPRender* render = GetRender();
    return render ? render->GetDevice() : nullptr;
}

bool CPEffect::Load(const std::string& specification)
{
    m_name = specification;
    // The specification is "file,option,...". For example, "water.fx,shared" puts the effect's
    // shared parameters in the manager's pool.
    CPTokenizer fields(specification, ",", true);
    std::string file, option;
    fields.GetNextToken(file);
    while (fields.GetNextToken(option)) {
        if (option == "shared")
            m_shared = true;
    }
    std::vector<uint8_t> bytes;
    if (ReadEffectFile(file, &bytes)) {
        Build(bytes, file, m_shared);
        return true;  // a file that does not build stays an effect with nothing to draw
    }
    // A node that names no effect draws with the plain one; one whose named file is missing is
    // said to be so.
    const bool plain = ReadEffectFile("simple.fx", &bytes);
    if (!file.empty()) {
        const std::string path = "Data\\Effects\\" + file;
        ReportFailure(FileDoesNotLoad(path) + (plain ? "; simple.fx stands in" : "; it draws nothing"));
    }
    // This returns false only when simple.fx was read and fails to build. The manager then
    // replaces the effect with one loaded from error.fx.
    return plain ? Build(bytes, "simple.fx", false) : true;
}

bool CPEffect::LoadBuiltIn(const std::string& name, const std::string& text, std::vector<Image> pictures)
{
    m_name = name;
    m_pictures = std::move(pictures);
    // A built-in effect also counts as failed when it builds but has no usable technique.
    return Build(std::vector<uint8_t>(text.begin(), text.end()), name, false) && IsUsable();
}

void CPEffect::Fail(const std::string& file, const std::string& what)
{
    // m_error keeps only the latest failure.
    m_error = "effect " + file + ": " + what;
    REPORT_RESULT(kResultBadData);
    ReportFailure(m_error);
}

bool CPEffect::Build(const std::vector<uint8_t>& bytes, const std::string& file, bool usePool)
{
    SPEffectDesc desc;
    std::string error;
    CPEffectManager* manager = CPEffectManager::GetInstance();
    // Includes are resolved by ReadInclude, relative to the effects folder.
    bool ok = ReadEffect(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &desc, &error, ReadInclude);
    if (ok && usePool && manager)
        ok = manager->GetPool().Add(desc, &error);
    if (!ok) {
        Fail(file, error);
        return false;
    }
    // A failed read or pool merge returns before m_desc is touched.
    m_desc = std::move(desc);
    for (const std::string& warning : m_desc.warnings)
        Warn(file, warning);
    if (!Compile(file)) {
        // After a failed compile, no description or code is left for the technique choice or for
        // drawing.
        m_desc = SPEffectDesc{};
        m_code.clear();
        return false;
    }
    m_inPool = usePool && manager;
    m_valid = true;
    const size_t count = m_desc.parameters.size();
    // There is one slot per parameter for own values, for the storage pointer and for a texture.
    m_own.assign(count, {});
    m_storage.assign(count, nullptr);
    m_textures.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const SPEffectParameter& p = m_desc.parameters[i];
        // Non-numeric parameters keep null storage, so Values returns null for them.
        if (p.type != EffectType::Float && p.type != EffectType::Int && p.type != EffectType::Bool)
            continue;
        if (p.shared && m_inPool) {
            // A shared numeric parameter points into the pool, so every pooled effect reads and
            // writes the same values.
            m_storage[i] = manager->GetPool().Find(p.name);
            continue;
        }
        m_own[i] = p.values;
        // Own values start from the written defaults and are padded with zeros to the parameter's
        // size.
        m_own[i].resize(static_cast<size_t>(p.Size()), 0.0f);
        m_storage[i] = &m_own[i];
    }
    // The first effect that enters the pool becomes the shared effect.
    if (m_inPool && !manager->GetSharedEffect())
        manager->SetSharedEffect(this);
    // The technique is chosen only after storage is set, because linking a program binds uniforms
    // only to parameters that have values.
    ChooseTechnique(file);
    m_textureHandles.clear();
    m_timeHandle = GetParameterByName("time");
    // Texture parameters are taken as tex0, tex1 and so on up to the first gap. Declaring tex0 and
    // tex2 yields only tex0.
    for (int n = 0;; ++n) {
        const Handle h = GetParameterByName("tex" + std::to_string(n));
        if (h == kNoHandle)
            break;
        m_textureHandles.push_back(h);
    }
    return true;
}

std::string CPEffect::ShaderErrors(const std::vector<GfxShaderError>& errors,
                                   const std::vector<SPEffectDesc::Origin>& lines, const SPEffectShader& s) const
{
    std::string what;
    for (const GfxShaderError& e : errors) {
        if (!what.empty())
            what += "\n";
        // Compiler lines are 1-based indexes into the map back to the source. A line outside the
        // map falls back to where the shader is declared.
        const bool mapped = e.line > 0 && static_cast<size_t>(e.line) <= lines.size();
        const SPEffectDesc::Origin at = mapped ? lines[static_cast<size_t>(e.line - 1)] : SPEffectDesc::Origin{s.file, s.line};
        what += m_desc.Location(at.file, at.line) + ": " + e.message;
    }
    return what.empty() ? "shader '" + s.entry + "' does not compile" : what;
}

bool CPEffect::Compile(const std::string& file)
{
    // Every shader is compiled now (or taken from an earlier load of the same text); shaders of
    // one function and stage share the code. Each compiles only the functions its entry reaches.
    std::map<std::pair<bool, std::string>, std::shared_ptr<GfxShaderCode>> byEntry;
    m_code.assign(m_desc.shaders.size(), nullptr);
    for (size_t i = 0; i < m_desc.shaders.size(); ++i) {
        const SPEffectShader& s = m_desc.shaders[i];
        // Shaders of one stage and entry share a single code object; their compile arguments are
        // set later as uniforms by SetArgument.
        auto& code = byEntry[{s.pixel, s.entry}];
        if (!code) {
            std::vector<SPEffectDesc::Origin> lines;
            const std::string text = m_desc.ShaderCode(s.entry, &lines);
            // The whole-run cache is keyed by text, entry, stage and version.
            std::shared_ptr<GfxShaderCode>& compiled = CompiledShaders()[{text, s.entry, s.pixel, s.version}];
            if (!compiled) {
                auto made = std::make_shared<GfxShaderCode>();
                std::vector<GfxShaderError> errors;
                if (!CompileShader(text, s.entry, s.pixel ? GfxShaderStage::Pixel : GfxShaderStage::Vertex, made.get(),
                                   &errors)) {
                    // Compiling stops at the first failing shader, and nothing is cached for it.
                    Fail(file, ShaderErrors(errors, lines, s));
                    return false;
                }
                // The shader model is the version's major part. For "ps_2_a", 2 * 256 + 1 = 513
                // gives model 2.
                made->model = static_cast<int>(s.version >> 8);
                compiled = made;
            }
            code = compiled;
        }
        m_code[i] = code;
    }
    WarnUnreached(file);
    return true;
}

void CPEffect::WarnUnreached(const std::string& file)
{
    // Functions no shader reaches are compiled by none; an error in one is worth a warning.
    std::vector<std::string> reached;
    // Names reached from any shader's entry count as reached.
    for (const SPEffectShader& s : m_desc.shaders) {
        for (const std::string& name : m_desc.Reached(s.entry))
            reached.push_back(name);
    }
    std::vector<const SPEffectDesc::FunctionCode*> unreached;
    for (const SPEffectDesc::FunctionCode& f : m_desc.functionCode) {
        if (std::find(reached.begin(), reached.end(), f.name) == reached.end())
            unreached.push_back(&f);
    }
    if (unreached.empty() || m_desc.shaders.empty())
        return;
    const SPEffectShader& first = m_desc.shaders[0];
    GfxShaderCode code;
    std::vector<GfxShaderError> errors;
    // The whole HLSL is compiled with the first shader's entry and stage only to collect its
    // errors. If it compiles, there is nothing to warn about.
    if (CompileShader(m_desc.hlsl, first.entry, first.pixel ? GfxShaderStage::Pixel : GfxShaderStage::Vertex, &code,
                      &errors))
        return;
    // The first error of each such function: the rest follow from it.
    for (const SPEffectDesc::FunctionCode* f : unreached) {
        // An error belongs to a function when its line falls within that function's first and last
        // lines.
        auto e = std::find_if(errors.begin(), errors.end(), [&](const GfxShaderError& x) {
            return x.line >= f->firstLine && x.line <= f->lastLine;
        });
        if (e != errors.end())
            Warn(file, m_desc.HlslLocation(e->line) + ": " + e->message + " (in '" + f->name + "', which no shader reaches)");
    }
}

void CPEffect::Warn(const std::string& file, const std::string& what)
{
    m_warnings.push_back("effect " + file + ": " + what);
    // Each warning is kept on the effect and also written to the debug log.
    DebugOutput(CPLog::Instance(), 0, "Dravenmoor: warning: %s\n", m_warnings.back().c_str());
}

void CPEffect::ChooseTechnique(const std::string& file)
{
    // The first technique whose every pass the device can run and link.
    GfxDevice* device = Device();
    GfxCaps caps;
    if (device)
        caps = device->GetCaps();
    // Versions are encoded as major * 256 + minor, matching the shaders' version field, so 3.0 is
    // 768. Without a device the caps are not read and no version check is made.
    const uint32_t vsVersion = static_cast<uint32_t>(caps.vertexShaderMajor * 256 + caps.vertexShaderMinor);
    const uint32_t psVersion = static_cast<uint32_t>(caps.pixelShaderMajor * 256 + caps.pixelShaderMinor);
    std::string why = "it has no technique";
    m_technique = -1;
    // The search stops at the first technique that passes.
    for (size_t t = 0; t < m_desc.techniques.size() && m_technique < 0; ++t) {
        bool valid = true;
        // These are declared per technique, so a shader set in one pass carries into the next, as
        // it does in BeginPass.
        int vertex = -1, pixel = -1;
        for (const SPEffectPass& pass : m_desc.techniques[t].passes) {
            for (const SPEffectState& s : pass.states) {
                if (s.kind != EffectStateKind::VertexShader && s.kind != EffectStateKind::PixelShader)
                    continue;
                // Every shader the state may select must run here.
                std::vector<int> shaders = {s.shader};
                // A state that selects from a shader-array parameter requires every element to fit
                // the device.
                if (!s.parameter.empty()) {
                    if (const SPEffectParameter* p = m_desc.FindParameter(s.parameter))
                        shaders = p->shaders;
                }
                for (int shader : shaders) {
                    // Negative entries select no shader and need no check.
                    if (shader < 0)
                        continue;
                    const SPEffectShader& code = m_desc.shaders[static_cast<size_t>(shader)];
                    if (device && code.version > (code.pixel ? psVersion : vsVersion)) {
                        valid = false;
                        why = "technique '" + m_desc.techniques[t].name + "' asks for " + code.profile;
                    }
                }
                (s.kind == EffectStateKind::VertexShader ? vertex : pixel) = ShaderOf(s);
            }
            std::string error;
            // The link goes through ProgramFor, so a chosen technique already has its programs
            // built.
            if (valid && device && (vertex >= 0 || pixel >= 0) && !ProgramFor(vertex, pixel, &error)) {
                valid = false;
                why = "technique '" + m_desc.techniques[t].name + "' does not link: " + error;
            }
            if (!valid)
                break;
        }
        if (valid)
            m_technique = static_cast<int>(t);
    }
    if (m_technique < 0)
        Fail(file, "no technique can be used here: " + why);
}

CPEffect::Handle CPEffect::GetParameterByName(const std::string& name) const
{
    // A handle is the parameter's index, or kNoHandle.
    return m_desc.FindParameterIndex(name);
}

std::vector<float>* CPEffect::Values(Handle h) const
{
    // Null for an out-of-range handle and for any parameter without numeric storage.
    if (h < 0 || static_cast<size_t>(h) >= m_storage.size())
        return nullptr;
    return m_storage[static_cast<size_t>(h)];
}

const std::vector<float>* CPEffect::GetValue(const std::string& name) const
{
    return Values(GetParameterByName(name));
}

bool CPEffect::SetValue(Handle h, const float* values, size_t count)
{
    std::vector<float>* v = Values(h);
    if (!v || !values)
        return false;
    // At most the parameter's size is written. Extra values are dropped, and fewer values leave
    // the rest unchanged, so SetVector on a float2 writes only x and y.
    std::copy_n(values, std::min(count, v->size()), v->begin());
    return true;
}

bool CPEffect::SetFloat(Handle h, float value)
{
    return SetValue(h, &value, 1);
}

bool CPEffect::SetInt(Handle h, int value)
{
    // Ints and bools are stored as floats, because all numeric storage is float.
    const float f = static_cast<float>(value);
    return SetValue(h, &f, 1);
}

bool CPEffect::SetBool(Handle h, bool value)
{
    const float f = value ? 1.0f : 0.0f;
    return SetValue(h, &f, 1);
}

bool CPEffect::SetVector(Handle h, const Vec4& value)
{
    const float f[4] = {value.x, value.y, value.z, value.w};
    return SetValue(h, f, 4);
}

bool CPEffect::SetMatrix(Handle h, const Mat4& value)
{
    std::vector<float>* v = Values(h);
    if (!v)
        return false;
    const SPEffectParameter& p = m_desc.parameters[static_cast<size_t>(h)];
    // A smaller matrix takes the top left of the 4 x 4 one, row by row.
    const int rows = std::min(p.rows, 4), columns = std::min(p.columns, 4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const size_t at = static_cast<size_t>(r * p.columns + c);
            if (at < v->size())
                (*v)[at] = value.m[r][c];
        }
    }
    return true;
}

bool CPEffect::SetTexture(Handle h, GfxTexture* texture)
{
    // Only texture-type parameters take a texture.
    if (h < 0 || static_cast<size_t>(h) >= m_textures.size() ||
        m_desc.parameters[static_cast<size_t>(h)].type != EffectType::Texture)
        return false;
    m_textures[static_cast<size_t>(h)] = texture;
    return true;
}

void CPEffect::SetTextures(const CPTextureBlock* block)
{
    if (!IsUsable() && m_standIn) {
        m_standIn->SetTextures(block);
        return;
    }
    // An effect with its own pictures keeps the textures made from them.
    if (!block || !m_pictures.empty())
        return;
    // Texture i of the block goes to tex_i, for as many as both sides have.
    for (size_t i = 0; i < m_textureHandles.size() && i < block->GetCount(); ++i) {
        const CPTexture* t = block->GetTexture(static_cast<int>(i));
        SetTexture(m_textureHandles[i], t ? t->GetDeviceTexture() : nullptr);
    }
}

CPEffect::Program* CPEffect::ProgramFor(int vertex, int pixel, std::string* error)
{
    if (vertex < 0 && pixel < 0)
        return nullptr;
    GfxDevice* device = Device();
    if (!device)
        return nullptr;
    // Programs belong to the device they were made on, so a new device drops them all.
    if (device != m_programDevice) {
        // Programs belong to the device they were made on.
        m_programs.clear();
        m_programDevice = device;
    }
    // Programs are made once per shader pair. A failed pair is remembered and not retried on every
    // pass.
    Program& p = m_programs[{vertex, pixel}];
    if (p.program)
        return &p;
    if (p.failed)
        return nullptr;
    const GfxShaderCode* vs = vertex >= 0 ? m_code[static_cast<size_t>(vertex)].get() : nullptr;
    const GfxShaderCode* ps = pixel >= 0 ? m_code[static_cast<size_t>(pixel)].get() : nullptr;

    // The unit limit is the smaller of the constant and what the device offers.
    const int limit = std::min(kGfxMaxSamplers, device->GetCaps().maxSamplers);
    std::vector<GfxSamplerUnit> units;
    std::string why;
    if (!SamplerUnits(vs, ps, limit, &units, &why) ||
        device->CreateShaderProgram(vs, ps, units, &p.program, &why) < 0 || !p.program) {
        p.failed = true;
        p.program.reset();
        if (error)
            *error = why;
        return nullptr;
    }
    BindSamplers(p, units);
    BindUniforms(p, vertex, pixel);
    return &p;
}

// Sampler units: the register a sampler names, else the lowest free unit in the order met;
// as many as the device offers (sixteen, shader model 3.0's count, on a GL 3.3 driver).
bool CPEffect::SamplerUnits(const GfxShaderCode* vs, const GfxShaderCode* ps, int limit,
                            std::vector<GfxSamplerUnit>* units, std::string* error) const
{
    uint32_t taken = 0;
    std::vector<std::string> unplaced;
    for (const GfxShaderCode* code : {vs, ps}) {
        if (!code)
            continue;
        for (const GfxShaderSampler& s : code->samplers) {
            // A sampler that both stages use is placed only once.
            if (std::any_of(units->begin(), units->end(), [&](const GfxSamplerUnit& u) { return u.name == s.name; }) ||
                std::find(unplaced.begin(), unplaced.end(), s.name) != unplaced.end())
                continue;
            const SPEffectParameter* param = m_desc.FindParameter(s.name);
            // A written register is used only if it is in range and still free; otherwise the
            // sampler takes the lowest free unit later. With s0 at register 2, s1 with none and s2
            // at register 2, s0 gets 2, s1 gets 0 and s2 gets 1.
            if (param && param->samplerRegister >= 0 && param->samplerRegister < limit &&
                !(taken & (1u << param->samplerRegister))) {
                units->push_back({s.name, param->samplerRegister});
                taken |= 1u << param->samplerRegister;
            } else {
                unplaced.push_back(s.name);
            }
        }
    }
    for (const std::string& name : unplaced) {
        int unit = 0;
        while (unit < limit && (taken & (1u << unit)))
            ++unit;
        // Placement fails when every unit up to the limit is taken.
        if (unit >= limit) {
            *error = "more than " + std::to_string(limit) + " samplers";
            return false;
        }
        units->push_back({name, unit});
        taken |= 1u << unit;
    }
    return true;
}

void CPEffect::BindSamplers(Program& p, const std::vector<GfxSamplerUnit>& units) const
{
    for (const GfxSamplerUnit& u : units) {
        const Handle h = GetParameterByName(u.name);
        // Only sampler-type parameters get a sampler block applied. Other names keep their unit
        // but nothing more.
        if (h != kNoHandle && m_desc.parameters[static_cast<size_t>(h)].type == EffectType::Sampler)
            p.samplers.push_back({u.unit, h});
    }
}

// A compiled function's uniform arguments are fixed now; the rest are parameters.
void CPEffect::BindUniforms(Program& p, int vertex, int pixel) const
{
    const std::vector<GfxShaderUniform>& uniforms = p.program->GetUniforms();
    for (size_t i = 0; i < uniforms.size(); ++i) {
        const Handle h = GetParameterByName(uniforms[i].name);
        // A uniform set from a compile argument stays fixed in the program. Any other uniform is
        // bound to a parameter that has storage, and gets its values at each BeginPass.
        if (!SetArgument(*p.program, static_cast<int>(i), vertex, pixel) && h != kNoHandle && Values(h))
            p.bindings.push_back({static_cast<int>(i), h});
    }
}

// Sets uniform i from the compile arguments of the pair's entry functions; false when none names it.
bool CPEffect::SetArgument(GfxShaderProgram& program, int i, int vertex, int pixel) const
{
    const std::string& uniform = program.GetUniforms()[static_cast<size_t>(i)].name;
    bool argument = false;
    for (int shader : {vertex, pixel}) {
        if (shader < 0)
            continue;
        const SPEffectShader& s = m_desc.shaders[static_cast<size_t>(shader)];
        auto f = m_desc.functions.find(s.entry);
        if (f == m_desc.functions.end())
            continue;
        const std::vector<std::string>& names = f->second.uniformParams;
        // The k-th uniform parameter of the entry takes the k-th compile argument. When both
        // stages name the same uniform, the pixel shader's value is set last.
        for (size_t k = 0; k < names.size() && k < s.args.size(); ++k) {
            if (names[k] != uniform)
                continue;
            const std::vector<float> value(s.args[k].begin(), s.args[k].end());
            program.SetUniform(i, value.data(), value.size());
            argument = true;
        }
    }
    return argument;
}

int CPEffect::ShaderOf(const SPEffectState& s) const
{
    // Without a parameter, the state names the shader index directly.
    if (s.parameter.empty())
        return s.shader;
    const SPEffectParameter* p = m_desc.FindParameter(s.parameter);
    if (!p || p->shaders.empty())
        return -1;
    size_t index = 0;
    if (s.expr) {
        // The index is evaluated against the current parameter values. With shaders {4, 7}, a
        // value of 1.7 truncates to 1 and selects 7. A value of 2, a negative or NaN selects none.
        const std::vector<double> v = EvaluateEffectExpr(*s.expr, [this](const std::string& name) {
            return static_cast<const std::vector<float>*>(Values(GetParameterByName(name)));
        });
        const double n = v.empty() ? 0.0 : v[0];
        // An element past the end selects none, as an unset shader does.
        if (!(n >= 0.0) || n >= static_cast<double>(p->shaders.size()))
            return -1;
        index = static_cast<size_t>(n);
    }
    return p->shaders[index];
}

int CPEffect::Begin()
{
    if (!IsUsable())
        return m_standIn ? m_standIn->Begin() : 0;
    GfxDevice* device = Device();
    if (!device)
        return 0;
    // Picture textures are made before the snapshot, once per device.
    BindPictures(device);
    // The device state, the program and every unit's texture are saved so that End can put back
    // what the passes change.
    m_saved = device->GetStates();
    m_savedProgram = device->GetShaderProgram();
    for (int i = 0; i < kGfxMaxSamplers; ++i)
        m_savedTextures[static_cast<size_t>(i)] = device->GetTexture(i);
    m_begun = true;
    m_vertexShader = m_pixelShader = -1;
    m_unitsTouched = 0;
    // The pass count is what the caller loops over with BeginPass.
    return static_cast<int>(m_desc.techniques[static_cast<size_t>(m_technique)].passes.size());
}

void CPEffect::BindPictures(GfxDevice* device)
{
    // Textures are made once per device; on a new device the old ones are released.
    if (m_pictures.empty() || device == m_pictureDevice)
        return;
    m_pictureDevice = device;
    m_pictureTextures.clear();
    for (size_t i = 0; i < m_pictures.size() && i < m_textureHandles.size(); ++i) {
        std::unique_ptr<GfxTexture> texture;
        // The creation result is reported, and whatever texture came back, even null, goes to
        // tex_i.
        REPORT_RESULT(device->CreateTextureFromImage(m_pictures[i], 1, &texture));
        SetTexture(m_textureHandles[i], texture.get());
        m_pictureTextures.push_back(std::move(texture));
    }
}

std::vector<double> CPEffect::VectorValue(const SPEffectState& s) const
{
    auto lookup = [this](const std::string& name) {
        return static_cast<const std::vector<float>*>(Values(GetParameterByName(name)));
    };
    // A parameter wins over an expression, an expression over a written list, and a list over the
    // single value. A missing parameter reads as {0}.
    if (!s.parameter.empty()) {
        const std::vector<float>* v = lookup(s.parameter);
        return v ? std::vector<double>(v->begin(), v->end()) : std::vector<double>{0.0};
    }
    if (s.expr)
        return EvaluateEffectExpr(*s.expr, lookup);
    if (!s.values.empty())
        return std::vector<double>(s.values.begin(), s.values.end());
    return {static_cast<double>(s.value)};
}

uint32_t CPEffect::StateValue(const SPEffectState& s, bool isFloatState, bool isColor) const
{
    // A written literal is already in the state's 32-bit form and is returned as is.
    if (s.parameter.empty() && !s.expr)
        return s.value;
    const std::vector<double> v = VectorValue(s);
    // A colour state with three or more components is packed as a colour; with fewer, the first
    // component is treated as a number.
    if (isColor && v.size() >= 3)
        return EffectFormat::PackColor(v);
    const double f = v.empty() ? 0.0 : v[0];
    // A float state gets the float's bits, for example 0.5f for a fog density of 0.5. Other states
    // take the number saturated to 32 bits.
    return isFloatState ? GfxFloatBits(static_cast<float>(f)) : EffectFormat::ToState(f);
}

void CPEffect::ApplySamplerBlock(Handle sampler, int unit)
{
    GfxDevice* d = Device();
    // Units outside range are ignored. The applied unit is recorded so that End restores its
    // texture and sampler states.
    if (sampler < 0 || unit < 0 || unit >= kGfxMaxSamplers)
        return;
    m_unitsTouched |= 1u << unit;
    for (const SPEffectState& inner : m_desc.parameters[static_cast<size_t>(sampler)].samplerStates) {
        if (inner.kind == EffectStateKind::Texture) {
            const Handle t = GetParameterByName(inner.parameter);
            // The texture comes from the named parameter's slot; an unknown name sets no texture.
            d->SetTexture(unit, t >= 0 ? m_textures[static_cast<size_t>(t)] : nullptr);
        } else if (inner.kind == EffectStateKind::Sampler) {
            // MipLodBias is written as float bits and BorderColor as a packed colour.
            const auto state = static_cast<GfxSamplerState>(inner.state);
            d->SetSamplerState(unit, state,
                               StateValue(inner, state == GfxSamplerState::MipLodBias, state == GfxSamplerState::BorderColor));
        }
    }
}

void CPEffect::Apply(const SPEffectState& s)
{
    GfxDevice* d = Device();
    switch (s.kind) {
    case EffectStateKind::Render:
        d->SetRenderState(static_cast<GfxRenderState>(s.state),
                          StateValue(s, IsFloatRenderState(s.state), IsColorRenderState(s.state)));
        break;
    case EffectStateKind::Stage:
        d->SetStageState(s.index, static_cast<GfxStageState>(s.state), StateValue(s, false, false));
        break;
    case EffectStateKind::Sampler: {
        const auto state = static_cast<GfxSamplerState>(s.state);
        d->SetSamplerState(s.index, state,
                           StateValue(s, state == GfxSamplerState::MipLodBias, state == GfxSamplerState::BorderColor));
        break;
    }
    case EffectStateKind::Texture: {
        const Handle t = GetParameterByName(s.parameter);
        d->SetTexture(s.index, t >= 0 ? m_textures[static_cast<size_t>(t)] : nullptr);
        break;
    }
    case EffectStateKind::SamplerBlock:
        ApplySamplerBlock(GetParameterByName(s.parameter), s.index);
        break;
    case EffectStateKind::LightEnable:
        d->EnableLight(s.index, StateValue(s, false, false) != 0);
        break;
    case EffectStateKind::Light: {
        // The light is read from the device, one field is changed, and it is written back, so
        // several states on one light add up within a pass.
        GfxLight light = d->GetStates().lights[static_cast<size_t>(s.index)];
        const std::vector<double> v = VectorValue(s);
        const float f = static_cast<float>(v.empty() ? 0.0 : v[0]);
        switch (static_cast<EffectLightField>(s.state)) {
        // The type is clamped to 1..3, so 0 becomes 1 and 7 becomes 3.
        case EffectLightField::Type: light.type = static_cast<GfxLightType>(std::clamp<uint32_t>(EffectFormat::ToState(f), 1, 3)); break;
        case EffectLightField::Diffuse: light.diffuse = ToColor(v); break;
        case EffectLightField::Specular: light.specular = ToColor(v); break;
        case EffectLightField::Ambient: light.ambient = ToColor(v); break;
        case EffectLightField::Position: light.position = ToVec3(v); break;
        case EffectLightField::Direction: light.direction = ToVec3(v); break;
        case EffectLightField::Range: light.range = f; break;
        case EffectLightField::Falloff: light.falloff = f; break;
        case EffectLightField::Attenuation0: light.attenuation0 = f; break;
        case EffectLightField::Attenuation1: light.attenuation1 = f; break;
        case EffectLightField::Attenuation2: light.attenuation2 = f; break;
        case EffectLightField::Theta: light.theta = f; break;
        case EffectLightField::Phi: light.phi = f; break;
        }
        d->SetLight(s.index, light);
        break;
    }
    case EffectStateKind::Material: {
        GfxMaterial m = d->GetStates().material;
        const std::vector<double> v = VectorValue(s);
        switch (static_cast<EffectMaterialField>(s.state)) {
        case EffectMaterialField::Diffuse: m.diffuse = ToColor(v); break;
        case EffectMaterialField::Ambient: m.ambient = ToColor(v); break;
        case EffectMaterialField::Specular: m.specular = ToColor(v); break;
        case EffectMaterialField::Emissive: m.emissive = ToColor(v); break;
        case EffectMaterialField::Power: m.power = static_cast<float>(v.empty() ? 0.0 : v[0]); break;
        }
        d->SetMaterial(m);
        break;
    }
    case EffectStateKind::Transform: {
        const std::vector<double> v = VectorValue(s);
        // Up to sixteen values fill the matrix row by row, and missing entries keep identity.
        Mat4 m = MatIdentity();
        for (size_t i = 0; i < 16 && i < v.size(); ++i)
            m.m[i / 4][i % 4] = static_cast<float>(v[i]);
        d->SetTransform(static_cast<GfxTransform>(s.state), m);
        break;
    }
    case EffectStateKind::VertexShader:
    case EffectStateKind::PixelShader:
        break;  // set with the program before the states
    }
}

bool CPEffect::BeginPass(int pass)
{
    if (!IsUsable())
        return m_standIn && m_standIn->BeginPass(pass);
    GfxDevice* d = Device();
    if (!d || !m_begun)
        return false;
    const auto& passes = m_desc.techniques[static_cast<size_t>(m_technique)].passes;
    if (pass < 0 || pass >= static_cast<int>(passes.size()))
        return false;
    const SPEffectPass& p = passes[static_cast<size_t>(pass)];
    // Shaders are device state: a pass that names none keeps the last pass's.
    for (const SPEffectState& s : p.states) {
        if (s.kind == EffectStateKind::VertexShader)
            m_vertexShader = ShaderOf(s);
        else if (s.kind == EffectStateKind::PixelShader)
            m_pixelShader = ShaderOf(s);
    }
    Program* program = nullptr;
    if (m_vertexShader >= 0 || m_pixelShader >= 0) {
        std::string error;
        program = ProgramFor(m_vertexShader, m_pixelShader, &error);
        if (!program)
            return false;
        // Bound uniforms are refreshed from the current parameter values on every pass.
        for (const auto& [uniform, parameter] : program->bindings) {
            const std::vector<float>* v = Values(parameter);
            // Only parameters that had storage when the program was linked are bound, so v points
            // at values.
            program->program->SetUniform(uniform, v->data(), v->size());
        }
        for (const Sampler& s : program->samplers)
            ApplySamplerBlock(s.parameter, s.unit);
    }
    // Without a program of its own, the pass clears the device's program, but only when one is
    // set.
    if (program || d->GetShaderProgram())
        d->SetShaderProgram(program ? program->program.get() : nullptr);
    for (const SPEffectState& s : p.states)
        Apply(s);
    return true;
}

void CPEffect::Restore(const SPEffectState& s)
{
    GfxDevice* d = Device();
    switch (s.kind) {
    case EffectStateKind::Render:
        // Each state goes back to its value in the Begin snapshot.
        d->SetRenderState(static_cast<GfxRenderState>(s.state), m_saved.Render(static_cast<GfxRenderState>(s.state)));
        break;
    case EffectStateKind::Stage:
        d->SetStageState(s.index, static_cast<GfxStageState>(s.state),
                         m_saved.Stage(s.index, static_cast<GfxStageState>(s.state)));
        break;
    case EffectStateKind::Sampler:
        d->SetSamplerState(s.index, static_cast<GfxSamplerState>(s.state),
                           m_saved.Sampler(s.index, static_cast<GfxSamplerState>(s.state)));
        break;
    case EffectStateKind::Texture:
        d->SetTexture(s.index, m_savedTextures[static_cast<size_t>(s.index)]);
        break;
    case EffectStateKind::SamplerBlock:
        // Only the unit is marked here; the unit loop in End restores its texture and sampler
        // states.
        m_unitsTouched |= 1u << s.index;
        break;
    case EffectStateKind::Light:
        d->SetLight(s.index, m_saved.lights[static_cast<size_t>(s.index)]);
        break;
    case EffectStateKind::LightEnable:
        d->EnableLight(s.index, m_saved.lightEnabled[static_cast<size_t>(s.index)]);
        break;
    case EffectStateKind::Material:
        d->SetMaterial(m_saved.material);
        break;
    case EffectStateKind::Transform:
        d->SetTransform(static_cast<GfxTransform>(s.state), m_saved.transform[s.state]);
        break;
    case EffectStateKind::VertexShader:
    case EffectStateKind::PixelShader:
        break;
    }
}

void CPEffect::End()
{
    if (!IsUsable()) {
        if (m_standIn)
            m_standIn->End();
        return;
    }
    GfxDevice* d = Device();
    // Without a Begin there is nothing saved to put back.
    if (!m_begun || !d)
        return;
    // This is cleared first, so a second End does nothing.
    m_begun = false;
    // Only what the technique touched goes back.
    for (const SPEffectPass& pass : m_desc.techniques[static_cast<size_t>(m_technique)].passes) {
        for (const SPEffectState& s : pass.states)
            Restore(s);
    }
    // Units whose sampler blocks were applied get their texture and sampler states back.
    for (int unit = 0; unit < kGfxMaxSamplers; ++unit) {
        if (!(m_unitsTouched & (1u << unit)))
            continue;
        d->SetTexture(unit, m_savedTextures[static_cast<size_t>(unit)]);
        for (int k = 0; k < static_cast<int>(GfxSamplerState::Count); ++k)
            d->SetSamplerState(unit, static_cast<GfxSamplerState>(k), m_saved.Sampler(unit, static_cast<GfxSamplerState>(k)));
    }
    // The program is set again only when it differs from the saved one.
    if (d->GetShaderProgram() != m_savedProgram)
        d->SetShaderProgram(m_savedProgram);
    m_vertexShader = m_pixelShader = -1;
    m_unitsTouched = 0;
}

CPEffectManager::CPEffectManager()
{
    // Effects reach the manager through this static on destruction.
    s_instance = this;
}

CPEffectManager::~CPEffectManager()
{
    // The cache owns its effects; each one's destructor would otherwise edit the map being walked.
    m_effects.clear();
    std::vector<CPEffect*> owned;
    owned.swap(m_owned);
    for (CPEffect* e : owned)
        delete e;
    m_standIn.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

CPSmartPointer<CPEffect> CPEffectManager::GetEffect(const std::string& specification)
{
    // Built-in names take precedence over file specifications.
    if (auto builtIn = m_builtIn.find(specification); builtIn != m_builtIn.end())
        return builtIn->second;
    auto it = m_effects.find(specification);
    if (it != m_effects.end())
        return it->second;
    auto* effect = new CPEffect;
    // A failed load is replaced by an error.fx effect, which is still cached under the requested
    // specification.
    if (!effect->Load(specification)) {
        delete effect;
        effect = new CPEffect;
        effect->Load("error.fx");
    }
    // An effect that cannot be used keeps its name, its error and its place in the cache, and
    // draws with the stand-in, so that what it would draw shows and shows the fault.
    if (!effect->IsUsable())
        effect->SetStandIn(StandIn());
    // The manager owns every effect it makes and deletes them when it is destroyed.
    m_owned.push_back(effect);
    m_effects[specification] = effect;
    return effect;
}

CPSmartPointer<CPEffect> CPEffectManager::AddBuiltInEffect(const std::string& name, const std::string& text,
                                                           std::vector<Image> pictures)
{
    // The existing effect of that name is returned, and any new text is ignored.
    CPEffect*& effect = m_builtIn[name];
    if (effect)
        return effect;
    effect = new CPEffect;
    m_owned.push_back(effect);
    if (!effect->LoadBuiltIn(name, text, std::move(pictures)))
        effect->SetStandIn(StandIn());
    return effect;
}

std::string CPEffectManager::OverlayEffectText(const std::string& stageZero)
{
    // The caller's stage-zero lines go in the middle. Stage 1 is disabled so the texture stages
    // end after stage 0.
    return "texture tex0;\n"
           "technique Overlay\n"
           "{\n"
           "    pass P0\n"
           "    {\n"
           "        Lighting = False;\n"
           "        ZEnable = False;\n"
           "        ZWriteEnable = False;\n"
           "        FogEnable = False;\n"
           "        CullMode = None;\n"
           "        AlphaBlendEnable = True;\n"
           "        SrcBlend = SrcAlpha;\n"
           "        DestBlend = InvSrcAlpha;\n"
           "        AlphaTestEnable = False;\n" +
           stageZero +
           "        ColorOp[1] = Disable;\n"
           "        AlphaOp[1] = Disable;\n"
           "    }\n"
           "}\n";
}

CPEffect* CPEffectManager::StandIn()
{
    // Kept even when it cannot be used: it is loaded and said once.
    if (!m_standIn) {
        m_standIn = std::make_unique<CPEffect>();
        m_standIn->Load("error.fx");
    }
    return m_standIn->IsUsable() ? m_standIn.get() : nullptr;
}

void CPEffectManager::RemoveEffect(CPEffect* effect)
{
    // By object, not only by name: an effect standing in for a missing one is cached under the
    // requested text, and no entry may outlive its effect.
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        // An entry is dropped when its name matches or when it holds this effect.
        if (it->first == effect->GetName() || it->second == effect)
            it = m_effects.erase(it);
        else
            ++it;
    }
    std::erase_if(m_builtIn, [effect](const auto& entry) { return entry.second == effect; });
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), effect), m_owned.end());
    // Without this, the manager would keep a pointer to a deleted effect.
    if (m_sharedEffect == effect)
        m_sharedEffect = nullptr;
}

void CPEffectManager::SetSharedEffect(CPEffect* effect)
{
    m_sharedEffect = effect;
    // Of the shared names, only those the new shared effect declares are kept.
    m_sharedHandles.clear();
    for (const char* name : kSharedNames) {
        if (effect->GetDesc().FindParameter(name))
            m_sharedHandles.push_back(name);
    }
}
