/*
 * Builds linked GL programs from the current device state and keeps their uniforms up to date.
 * BuildProgram compiles and links a vertex and pixel pair, then looks up the fixed-function
 * uniform locations. GlDevice::UseProgram caches one generated program per shader key.
 * GlShaderProgram::Get caches variants of a supplied program, keyed only by the state that its
 * generated or finished stages read. Upload and UploadUniforms send a group of values only when
 * the program's copy of a version counter lags the device's, so switching back to a program sends
 * only what changed while it was away. A failed build is cached under its key or remembered in
 * m_failed, so later lookups fail at once instead of linking again.
 */
#include "Platform/GfxOpenGLPrivate.h"
#include <cstdio>

namespace Platform::OpenGL {

namespace {

// Compiles and links a program and finds the device's uniforms in it; false with the reason.
bool BuildProgram(const std::string& vs, const std::string& fs, Program* p, std::string* error)
{
    // Returns the shader name even when compiling failed, so linking still runs and fails; error
    // is written only while empty, so only the first failure's log is kept, whether it came from a
    // stage or from the link.
    auto compile = [error](GLenum type, const std::string& text) {
        GLuint sh = GL(glCreateShader(type));
        const char* src = text.c_str();
        GL(glShaderSource(sh, 1, &src, nullptr));
        GL(glCompileShader(sh));
        GLint ok = 0;
        GL(glGetShaderiv(sh, GL_COMPILE_STATUS, &ok));
        if (!ok) {
            // The buffer is zero-filled so the text stays terminated even if the driver writes no
            // log; a longer log is cut at 2048 bytes.
            char log[2048] = {};
            GL(glGetShaderInfoLog(sh, sizeof log, nullptr, log));
            if (error && error->empty())
                *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "pixel") + " stage: " + log;
        }
        return sh;
    };
    *p = Program{};
    const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    p->name = GL(glCreateProgram());
    GL(glAttachShader(p->name, v));
    GL(glAttachShader(p->name, f));
    GL(glLinkProgram(p->name));
    // Deleting right after the link only flags the shaders; GL keeps them alive while they are
    // attached, so they are freed together with the program.
    GL(glDeleteShader(v));
    GL(glDeleteShader(f));
    GLint linked = 0;
    GL(glGetProgramiv(p->name, GL_LINK_STATUS, &linked));
    if (!linked) {
        char log[2048] = {};
        GL(glGetProgramInfoLog(p->name, sizeof log, nullptr, log));
        if (error && error->empty())
            *error = std::string("link: ") + log;
        GL(glDeleteProgram(p->name));
        p->name = 0;
        return false;
    }
    // A uniform that the linked code lacks or has optimised away gets -1, and GL silently ignores
    // uniform calls made on location -1.
    auto loc = [&](const char* n) { return GL(glGetUniformLocation(p->name, n)); };
    p->worldView = loc("u_worldView");
    p->projection = loc("u_projection");
    p->target = loc("u_target");
    p->matDiffuse = loc("u_matDiffuse");
    p->matAmbient = loc("u_matAmbient");
    p->matSpecular = loc("u_matSpecular");
    p->matEmissive = loc("u_matEmissive");
    p->power = loc("u_power");
    p->ambient = loc("u_ambient");
    p->lightPosition = loc("u_lightPosition");
    p->lightDirection = loc("u_lightDirection");
    p->lightDiffuse = loc("u_lightDiffuse");
    p->lightSpecular = loc("u_lightSpecular");
    p->lightAmbient = loc("u_lightAmbient");
    p->lightAttenuation = loc("u_lightAttenuation");
    p->fog = loc("u_fog");
    p->factor = loc("u_factor");
    p->fogColor = loc("u_fogColor");
    p->alphaRef = loc("u_alphaRef");
    p->texture[0] = loc("u_texture0");
    p->texture[1] = loc("u_texture1");
    p->point = loc("u_point");
    p->pointScale = loc("u_pointScale");
    p->texMatrix = loc("u_texMatrix");
    // glUniform acts on the bound program, so the program is bound before u_texture0 and
    // u_texture1 are set to units 0 and 1; it stays bound when this returns, which is why callers
    // reset their cached current program.
    GL(glUseProgram(p->name));
    for (int i = 0; i < 2; ++i) {
        if (p->texture[i] >= 0)
            GL(glUniform1i(p->texture[i], i));
    }
    return true;
}

// Uploads one uniform of HLSL shape u from values kept row by row.
void UploadUniform(GLint location, const GfxShaderUniform& u, const std::vector<float>& values)
{
    // A negative location means the stage does not use this uniform, and an empty value array
    // gives nothing to send.
    if (location < 0 || values.empty())
        return;
    // elements is 0 for a non-array uniform, which counts as one. For example, a float4x3 array of
    // 5 needs 4*3*5 = 60 floats; if fewer are held, nothing is sent.
    const GLsizei count = static_cast<GLsizei>(std::max(u.elements, 1));
    const size_t size = static_cast<size_t>(u.rows * u.columns) * static_cast<size_t>(count);
    if (values.size() < size)
        return;
    if (u.kind == GfxShaderUniform::Float) {
        const float* v = values.data();
        // An HLSL floatRxC is a GLSL matRxC whose columns are the HLSL rows: the rows go up as
        // GL columns, unchanged.
        if (u.rows == 1) {
            switch (u.columns) {
            case 1: GL(glUniform1fv(location, count, v)); break;
            case 2: GL(glUniform2fv(location, count, v)); break;
            case 3: GL(glUniform3fv(location, count, v)); break;
            default: GL(glUniform4fv(location, count, v)); break;
            }
            return;
        }
        // Shapes that match no case below send nothing. For example, float2x3 holds 6 floats and
        // goes up as one mat2x3 with transpose off.
        const int r = u.rows, c = u.columns;
        if (r == 2 && c == 2) GL(glUniformMatrix2fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 3) GL(glUniformMatrix3fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 4) GL(glUniformMatrix4fv(location, count, GL_FALSE, v));
        else if (r == 2 && c == 3) GL(glUniformMatrix2x3fv(location, count, GL_FALSE, v));
        else if (r == 2 && c == 4) GL(glUniformMatrix2x4fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 2) GL(glUniformMatrix3x2fv(location, count, GL_FALSE, v));
        else if (r == 3 && c == 4) GL(glUniformMatrix3x4fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 2) GL(glUniformMatrix4x2fv(location, count, GL_FALSE, v));
        else if (r == 4 && c == 3) GL(glUniformMatrix4x3fv(location, count, GL_FALSE, v));
        return;
    }
    // Int and the remaining kinds go up as arrays of vectors, one HLSL row per element: an int3x2
    // array of 4 sends 4*3 = 12 ivec2 values.
    const size_t n = size;
    if (u.kind == GfxShaderUniform::Int) {
        std::vector<GLint> iv(n);
        for (size_t k = 0; k < n; ++k) {
            const float f = values[k];
            // Clamps to the GLint range, because an out-of-range float-to-int cast is undefined,
            // and turns NaN (the only value where f == f is false) into 0. For example, 3.9
            // becomes 3 and -1e20 becomes INT_MIN.
            iv[k] = f >= 2147483647.0f ? 2147483647 : f <= -2147483648.0f ? (-2147483647 - 1) : f == f ? static_cast<GLint>(f) : 0;
        }
        switch (u.columns) {
        case 1: GL(glUniform1iv(location, count * u.rows, iv.data())); break;
        case 2: GL(glUniform2iv(location, count * u.rows, iv.data())); break;
        case 3: GL(glUniform3iv(location, count * u.rows, iv.data())); break;
        default: GL(glUniform4iv(location, count * u.rows, iv.data())); break;
        }
        return;
    }
    // Any other kind is sent as unsigned 0 or 1: every non-zero float, NaN included, becomes 1.
    std::vector<GLuint> uv(n);
    for (size_t k = 0; k < n; ++k)
        uv[k] = values[k] != 0.0f ? 1u : 0u;
    switch (u.columns) {
    case 1: GL(glUniform1uiv(location, count * u.rows, uv.data())); break;
    case 2: GL(glUniform2uiv(location, count * u.rows, uv.data())); break;
    case 3: GL(glUniform3uiv(location, count * u.rows, uv.data())); break;
    default: GL(glUniform4uiv(location, count * u.rows, uv.data())); break;
    }
}

} // namespace

// Returns the cached variant for the reduced key, or links a new one and stores it. Each new link
// adds one to *built, and the returned pointer stays valid while the variant stays in m_variants.
GlShaderProgram::Variant* GlShaderProgram::Get(const GfxShaderKey& stateKey, bool remapDepth, uint64_t* built,
                                               std::string* error)
{
    // Only what the generated stages and the finishing code read selects the variant.
    GfxShaderKey key = stateKey;
    // A supplied vertex shader reads none of the fixed-function vertex state, so those fields are
    // cleared; states that differ only there then share one variant.
    if (m_vertex) {
        key.screen = key.lighting = key.lights = key.normalize = key.localViewer = key.pointScale = key.fog = 0;
        key.diffuseSource = key.specularSource = key.ambientSource = key.emissiveSource = 0;
    }
    // A supplied pixel shader ignores the texture stages and specular; its coordinate count comes
    // from m_texCoords only when the vertex stage is generated.
    if (m_pixel) {
        std::memset(key.stage, 0, sizeof key.stage);
        key.specular = 0;
        key.texCoords = m_vertex ? 0 : static_cast<uint8_t>(m_texCoords);
    }
    // Slots past the coordinate count are cleared, so leftover formats in unused slots cannot
    // split one variant into several.
    for (int i = key.texCoords; i < kGfxMaxStages; ++i)
        key.texCoord[i] = {};
    auto it = m_variants.find(key);
    if (it != m_variants.end())
        return it->second.get();
    // After any link failure, every new key returns the same message without linking again; keys
    // that were already built still resolve above.
    if (!m_failed.empty()) {
        if (error)
            *error = m_failed;
        return nullptr;
    }
    // These are the varyings the pixel stage may read: the generated vertex stage's outputs, or
    // the supplied vertex shader's declared outputs.
    const std::vector<GfxVarying> vertexOutputs = [&] {
        if (!m_vertex)
            return FixedVertexOutputs(key);
        std::vector<GfxVarying> out;
        for (const GfxShaderVarying& v : m_vertex->outputs)
            out.push_back({v.semantic, v.components});
        return out;
    }();
    const std::string vs = m_vertex ? FinishVertexShader(*m_vertex, remapDepth) : GenerateVertexShader(key, remapDepth);
    const std::string fs = m_pixel ? FinishPixelShader(*m_pixel, key, vertexOutputs) : GenerateFragmentShader(key, vertexOutputs);
    auto variant = std::make_unique<Variant>();
    std::string why;
    // The message is remembered in m_failed before it is returned, and that is what ends all later
    // builds of this program.
    if (!BuildProgram(vs, fs, &variant->program, &why)) {
        m_failed = why;
        if (error)
            *error = why;
        return nullptr;
    }
    ++*built;
    const GLuint name = variant->program.name;
    // BuildProgram left the new program bound, so each sampler's unit can be set here once,
    // without another glUseProgram.
    for (const Sampler& smp : m_samplers) {
        const GLint l = GL(glGetUniformLocation(name, smp.name.c_str()));
        if (l >= 0)
            GL(glUniform1i(l, smp.unit));
    }
    // For each program-level uniform, records which of this stage's uniforms carries it and where
    // it sits in the linked program. An entry is left at Stage{} when the stage lacks it or the
    // stage is absent, and an array is looked up by the name of its element 0.
    auto stage = [&](const GfxShaderCode* code, std::vector<Stage>& out) {
        out.assign(m_uniforms.size(), Stage{});
        if (!code)
            return;
        for (size_t i = 0; i < m_uniforms.size(); ++i) {
            for (size_t k = 0; k < code->uniforms.size(); ++k) {
                const GfxShaderUniform& u = code->uniforms[k];
                if (u.name != m_uniforms[i].name)
                    continue;
                out[i].uniform = static_cast<int>(k);
                out[i].location = GL(glGetUniformLocation(name, (u.glslName + (u.elements > 0 ? "[0]" : "")).c_str()));
            }
        }
    };
    stage(m_vertex.get(), variant->vs);
    stage(m_pixel.get(), variant->ps);
    // uploaded starts at 0, so the first Upload sends every uniform whose version is not 0.
    variant->uploaded.assign(m_uniforms.size(), 0);
    return m_variants.emplace(key, std::move(variant)).first->second.get();
}

// Sends only the uniforms whose version moved since this variant last took them. One value array
// feeds both stages, and each stage uses its own shape and location.
void GlShaderProgram::Upload(Variant& v)
{
    for (size_t i = 0; i < m_uniforms.size(); ++i) {
        if (v.uploaded[i] == m_versions[i])
            continue;
        v.uploaded[i] = m_versions[i];
        // A negative index marks a stage that has no uniform of this name.
        if (v.vs[i].uniform >= 0)
            UploadUniform(v.vs[i].location, m_vertex->uniforms[static_cast<size_t>(v.vs[i].uniform)], m_values[i]);
        if (v.ps[i].uniform >= 0)
            UploadUniform(v.ps[i].location, m_pixel->uniforms[static_cast<size_t>(v.ps[i].uniform)], m_values[i]);
    }
}

// GL is touched only while the device lives: the device first forgets this program, then each
// variant's GL program is deleted.
GlShaderProgram::~GlShaderProgram()
{
    if (GlDevice* device = m_link.Device()) {
        device->ForgetProgram(this);
        for (auto& [key, v] : m_variants)
            GL(glDeleteProgram(v->program.name));
    }
}

// Also stores the enabled light count in m_activeLights, which UploadUniforms reads, so the key
// must be built before uniforms are sent.
GfxShaderKey GlDevice::CurrentKey()
{
    bool bound[2] = {}, cube[2] = {};
    for (int i = 0; i < 2; ++i) {
        if (m_textures[i]) {
            bound[i] = true;
            cube[i] = m_textures[i]->IsCube();
        }
    }
    int lights = 0;
    if (m_state.Render(GfxRenderState::Lighting)) {
        // Lights count only while lighting is on; otherwise the key carries zero lights.
        for (bool on : m_state.lightEnabled)
            lights += on ? 1 : 0;
    }
    m_activeLights = lights;
    return MakeShaderKey(m_state, bound, cube, lights);
}

// Skips glUseProgram when p is already current; setting m_program to null forces the next call to
// bind.
void GlDevice::Use(Program* p)
{
    if (p != m_program) {
        GL(glUseProgram(p->name));
        m_program = p;
        ++m_stats.programSwitches;
    }
}

Program* GlDevice::UseProgram()
{
    const GfxShaderKey key = CurrentKey();
    auto it = m_programs.find(key);
    if (it == m_programs.end()) {
        Program p{};
        std::string error;
        // A failed build is still cached, with name 0, so its message is printed once per key and
        // later draws in that state get nullptr at once.
        if (!BuildProgram(GenerateVertexShader(key, !m_clipControl), GenerateFragmentShader(key, FixedVertexOutputs(key)),
                          &p, &error))
            std::fprintf(stderr, "Dravenmoor: generated shader does not build: %s\n", error.c_str());
        it = m_programs.emplace(key, p).first;
        ++m_stats.programsBuilt;
        // After a build, GL's bound program may differ from m_program; clearing it makes the next
        // Use bind whatever program is asked for.
        m_program = nullptr;
    }
    Program* p = &it->second;
    if (!p->name)
        return nullptr;
    Use(p);
    // An unbound stage is never read by the generated code.
    for (int i = 0; i < 2; ++i) {
        if (m_textures[i])
            BindTexture(i, GL_TEXTURE_2D, m_textures[i]);
    }
    return p;
}

// Picks the variant for the current state, binds it, sends its stale uniforms and binds each
// declared sampler's texture on its unit.
Program* GlDevice::UseShaderProgram()
{
    std::string error;
    GlShaderProgram::Variant* v = m_shader->Get(CurrentKey(), !m_clipControl, &m_stats.programsBuilt, &error);
    if (!v)
        return nullptr;  // reported when the program was made
    Use(&v->program);
    m_shader->Upload(*v);
    for (const GlShaderProgram::Sampler& smp : m_shader->Samplers())
        BindTexture(smp.unit, smp.target, m_textures[static_cast<size_t>(smp.unit)]);
    // Without a pixel shader, the generated fragment code samples units 0 and 1, so their textures
    // are bound as well.
    if (!m_shader->Pixel()) {
        for (int i = 0; i < 2; ++i) {
            if (m_textures[i])
                BindTexture(i, GL_TEXTURE_2D, m_textures[i]);
        }
    }
    return &v->program;
}

// out is reset first, so it holds nothing on any failure. A program needs at least one stage, and
// each stage given must be of its slot's kind.
int32_t GlDevice::CreateShaderProgram(const GfxShaderCode* vertex, const GfxShaderCode* pixel,
                                      const std::vector<GfxSamplerUnit>& units, std::unique_ptr<GfxShaderProgram>* out,
                                      std::string* error)
{
    if (out)
        out->reset();
    if (!m_context)
        return kResultNoDevice;
    if (!out || (!vertex && !pixel) || (vertex && vertex->stage != GfxShaderStage::Vertex) ||
        (pixel && pixel->stage != GfxShaderStage::Pixel))
        return kResultInvalidCall;
    for (const GfxSamplerUnit& u : units) {
        // Every sampler unit must fall within the driver's count; the first one that does not is
        // named in the error.
        if (u.unit < 0 || u.unit >= m_caps.maxSamplers) {
            if (error)
                *error = "sampler '" + u.name + "' on unit " + std::to_string(u.unit) + ": the driver offers " +
                         std::to_string(m_caps.maxSamplers) + " units";
            return kResultInvalidCall;
        }
    }
    auto program = std::make_unique<GlShaderProgram>(MakeLink(), vertex, pixel, units);
    // Linked now for the current states, so a program that cannot link is known at once.
    std::string why;
    if (!program->Get(CurrentKey(), !m_clipControl, &m_stats.programsBuilt, &why)) {
        if (error)
            *error = why;
        m_program = nullptr;
        return kResultBadData;
    }
    // A successful Get left the new variant bound in GL, so the cached current program is dropped
    // to force a rebind on the next Use.
    m_program = nullptr;
    *out = std::move(program);
    return kResultOk;
}

// Each group is sent only when the program's copy of a device version counter lags, and then the
// copy is brought level; a program thus catches up on every change made while another program was
// bound.
void GlDevice::UploadUniforms(Program& p)
{
    using R = GfxRenderState;
    auto vec4 = [](GLint l, const GfxColor& c) {
        if (l >= 0)
            GL(glUniform4f(l, c.r, c.g, c.b, c.a));
    };
    const bool targetChanged = p.targetVersion != m_targetVersion;
    if (targetChanged) {
        // x and y are 2/width and 2/height, z is 1 on the window's buffer and -1 on any other
        // target, and w is the height. For example, an 800x600 window gives (0.0025, 0.00333, 1,
        // 600).
        if (p.target >= 0)
            GL(glUniform4f(p.target, 2.0f / m_target->GetWidth(), 2.0f / m_target->GetHeight(),
                           m_target->IsBackBuffer() ? 1.0f : -1.0f, static_cast<float>(m_target->GetHeight())));
        p.targetVersion = m_targetVersion;
    }
    if (p.textureMatrixVersion != m_textureMatrixVersion) {
        // All kGfxMaxStages texture matrices go up in one call, read one after another from the
        // Texture0 entry onward.
        if (p.texMatrix >= 0)
            GL(glUniformMatrix4fv(p.texMatrix, kGfxMaxStages, GL_FALSE,
                                  &m_state.transform[static_cast<size_t>(GfxTransform::Texture0)].m[0][0]));
        p.textureMatrixVersion = m_textureMatrixVersion;
    }
    // Point sizes depend on render states and on the target height, so a target change resends
    // them. This block must run before the misc block below, which brings miscVersion level.
    // Render states hold floats as bits, hence GfxBitsFloat.
    if ((targetChanged || p.miscVersion != m_miscVersion) && (p.point >= 0 || p.pointScale >= 0)) {
        auto f = [&](R r) { return GfxBitsFloat(m_state.Render(r)); };
        if (p.point >= 0)
            GL(glUniform4f(p.point, f(R::PointSize), f(R::PointSizeMin), f(R::PointSizeMax), 0.0f));
        if (p.pointScale >= 0)
            GL(glUniform4f(p.pointScale, f(R::PointScaleA), f(R::PointScaleB), f(R::PointScaleC),
                           static_cast<float>(m_target->GetHeight())));
    }
    if (p.transformVersion != m_transformVersion) {
        if (p.worldView >= 0) {
            // Transform 0 times transform 1 is composed on the CPU, so the shader gets one matrix.
            const Mat4 wv = MatMultiply(m_state.transform[0], m_state.transform[1]);
            // Row-major rows uploaded as GL columns: the shader's M * v is the engine's v * M.
            GL(glUniformMatrix4fv(p.worldView, 1, GL_FALSE, &wv.m[0][0]));
            // Projection is sent only together with worldView, inside the same location test.
            GL(glUniformMatrix4fv(p.projection, 1, GL_FALSE, &m_state.transform[2].m[0][0]));
        }
        p.transformVersion = m_transformVersion;
    }
    if (p.materialVersion != m_materialVersion) {
        vec4(p.matDiffuse, m_state.material.diffuse);
        vec4(p.matAmbient, m_state.material.ambient);
        vec4(p.matSpecular, m_state.material.specular);
        vec4(p.matEmissive, m_state.material.emissive);
        if (p.power >= 0)
            GL(glUniform1f(p.power, m_state.material.power));
        // The ambient render state is a packed colour, spread into four floats.
        if (p.ambient >= 0) {
            float a[4];
            ColorToVec4(m_state.Render(R::Ambient), a);
            GL(glUniform4fv(p.ambient, 1, a));
        }
        p.materialVersion = m_materialVersion;
    }
    // Skipped while no light is on; lightVersion then stays behind, so the lights are sent once
    // lighting comes back.
    if (p.lightVersion != m_lightVersion && m_activeLights > 0 && p.lightPosition >= 0) {
        float pos[kGfxMaxLights][4], dir[kGfxMaxLights][4], dif[kGfxMaxLights][4], spe[kGfxMaxLights][4],
            amb[kGfxMaxLights][4], att[kGfxMaxLights][4];
        const Mat4& view = m_state.transform[1];
        int n = 0;
        // Enabled lights are packed from slot 0 upward, so shader slot n holds the nth enabled
        // light, not light n.
        for (int i = 0; i < kGfxMaxLights && n < m_activeLights; ++i) {
            if (!m_state.lightEnabled[i])
                continue;
            const GfxLight& l = m_state.lights[i];
            // Positions and directions are taken through transform 1, which serves as the view
            // matrix here; w is 1 for any light that is not directional.
            const Vec3 p3 = Vec3TransformCoord(l.position, view);
            const Vec3 d3 = Vec3TransformNormal(l.direction, view);
            const bool point = l.type != GfxLightType::Directional;
            // A range of zero or less counts as unlimited and is sent as a value near the float
            // maximum.
            const float range = l.range > 0.0f ? l.range : 3.4e38f;
            const float rows[6][4] = {{p3.x, p3.y, p3.z, point ? 1.0f : 0.0f},
                                      {d3.x, d3.y, d3.z, 0.0f},
                                      {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a},
                                      {l.specular.r, l.specular.g, l.specular.b, l.specular.a},
                                      {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a},
                                      {l.attenuation0, l.attenuation1, l.attenuation2, range}};
            // Each row is 16 bytes, four floats, copied into slot n of its array.
            std::memcpy(pos[n], rows[0], 16);
            std::memcpy(dir[n], rows[1], 16);
            std::memcpy(dif[n], rows[2], 16);
            std::memcpy(spe[n], rows[3], 16);
            std::memcpy(amb[n], rows[4], 16);
            std::memcpy(att[n], rows[5], 16);
            ++n;
        }
        // Only the first n entries of each array are sent.
        GL(glUniform4fv(p.lightPosition, n, &pos[0][0]));
        GL(glUniform4fv(p.lightDirection, n, &dir[0][0]));
        GL(glUniform4fv(p.lightDiffuse, n, &dif[0][0]));
        if (p.lightSpecular >= 0)
            GL(glUniform4fv(p.lightSpecular, n, &spe[0][0]));
        GL(glUniform4fv(p.lightAmbient, n, &amb[0][0]));
        GL(glUniform4fv(p.lightAttenuation, n, &att[0][0]));
        p.lightVersion = m_lightVersion;
    }
    if (p.miscVersion != m_miscVersion) {
        float c[4];
        if (p.factor >= 0) {
            ColorToVec4(m_state.Render(R::TextureFactor), c);
            GL(glUniform4fv(p.factor, 1, c));
        }
        if (p.fogColor >= 0) {
            ColorToVec4(m_state.Render(R::FogColor), c);
            GL(glUniform4fv(p.fogColor, 1, c));
        }
        if (p.fog >= 0)
            GL(glUniform4f(p.fog, GfxBitsFloat(m_state.Render(R::FogStart)), GfxBitsFloat(m_state.Render(R::FogEnd)),
                           GfxBitsFloat(m_state.Render(R::FogDensity)), 0.0f));
        // Only the low byte of AlphaRef is used, scaled to 0..1: 128 becomes 0.502.
        if (p.alphaRef >= 0)
            GL(glUniform1f(p.alphaRef, static_cast<float>(m_state.Render(R::AlphaRef) & 0xFF) / 255.0f));
        p.miscVersion = m_miscVersion;
    }
}

} // namespace Platform::OpenGL
