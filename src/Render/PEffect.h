#pragma once
#include <array>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Platform/Image.h"
#include "Render/EffectReader.h"
#include "Render/IPDeviceListener.h"

class CPTextureBlock;

// One loaded effect file: its parameters, its compiled shaders, the first valid technique and
// the states its passes set. The shader code is compiled once, when the file is loaded; Begin
// saves what the technique touches and End puts it back.
class CPEffect : public IPMMObject, public IPDeviceListener {
public:
    // A parameter's number in the effect; kNoHandle when there is none.
    using Handle = int;
    static constexpr Handle kNoHandle = -1;

    CPEffect() = default;
    ~CPEffect() override;
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPEffect - " + m_name; }

    // Loads "Data\Effects\<file>" from a specification "file[,option...]"; a missing file takes
    // "simple.fx". False only when that replacement was read but does not build.
    bool Load(const std::string& specification);
    // Builds the effect from text the program holds, named `name`; the pictures become its
    // "tex0", "tex1"... whatever texture block it draws with. False when it does not build.
    bool LoadBuiltIn(const std::string& name, const std::string& text, std::vector<Platform::Image> pictures);
    // Binds the block's textures to "tex0", "tex1"... as far as both go; an effect with pictures
    // of its own keeps them.
    void SetTextures(const CPTextureBlock* block);

    void OnLostDevice() override {}  // programs and values live through a reset
    void OnResetDevice() override {}

    // Passes of the current technique (0 when the effect has none); saves the touched states.
    // An effect that cannot be used draws with its stand-in, when it has one.
    int Begin();
    // Sets the pass's shaders, shader values and states; false (draw nothing) when the pass's
    // shaders cannot be used.
    bool BeginPass(int pass);
    void EndPass() {}
    void End();
    // Whether the effect itself draws: built, with a technique the device runs.
    bool IsUsable() const { return m_valid && m_technique >= 0; }
    // What draws in place of this effect while it is not usable (the manager's, which outlives it).
    void SetStandIn(CPEffect* standIn) { m_standIn = standIn; }
    const CPEffect* GetStandIn() const { return m_standIn; }

    Handle GetParameterByName(const std::string& name) const;
    // Setters by handle; false when the handle names no parameter of that kind. Matrices are
    // taken row by row as far as the parameter's rows and columns go.
    bool SetFloat(Handle h, float value);
    bool SetInt(Handle h, int value);
    bool SetBool(Handle h, bool value);
    bool SetVector(Handle h, const Vec4& value);
    bool SetMatrix(Handle h, const Mat4& value);
    bool SetValue(Handle h, const float* values, size_t count);
    bool SetTexture(Handle h, Platform::GfxTexture* texture);
    // The same by name.
    bool SetFloat(const std::string& name, float value) { return SetFloat(GetParameterByName(name), value); }
    bool SetInt(const std::string& name, int value) { return SetInt(GetParameterByName(name), value); }
    bool SetVector(const std::string& name, const Vec4& value) { return SetVector(GetParameterByName(name), value); }
    bool SetMatrix(const std::string& name, const Mat4& value) { return SetMatrix(GetParameterByName(name), value); }
    bool SetTexture(const std::string& name, Platform::GfxTexture* texture)
    {
        return SetTexture(GetParameterByName(name), texture);
    }
    // The value of a number parameter (the pool's for a shared one), or null.
    const std::vector<float>* GetValue(const std::string& name) const;

    // A built effect: the file read and its shader code compiled.
    bool IsValid() const { return m_valid; }
    bool IsShared() const { return m_shared; }
    const std::string& GetName() const { return m_name; }
    const SPEffectDesc& GetDesc() const { return m_desc; }
    int GetTechnique() const { return m_technique; }
    const std::vector<Handle>& GetTextureHandles() const { return m_textureHandles; }
    bool HasTimeParameter() const { return m_timeHandle != kNoHandle; }
    // Why the effect draws nothing ("" when it draws): the reader's or compiler's message with
    // the file and line, or the reason no technique can be used.
    const std::string& GetError() const { return m_error; }
    // What loads but deserves a word: the reader's warnings, errors in functions no shader reaches.
    const std::vector<std::string>& GetWarnings() const { return m_warnings; }

private:
    struct Sampler {
        int unit;
        Handle parameter;  // the sampler parameter whose block applies to the unit
    };
    struct Program {
        std::unique_ptr<Platform::GfxShaderProgram> program;
        std::vector<std::pair<int, Handle>> bindings;  // program uniform <- parameter
        std::vector<Sampler> samplers;
        bool failed = false;
    };

    bool Build(const std::vector<uint8_t>& bytes, const std::string& file, bool usePool);
    bool Compile(const std::string& file);
    std::string ShaderErrors(const std::vector<Platform::GfxShaderError>& errors,
                             const std::vector<SPEffectDesc::Origin>& lines, const SPEffectShader& s) const;
    void WarnUnreached(const std::string& file);
    void Warn(const std::string& file, const std::string& what);
    void ChooseTechnique(const std::string& file);
    void Fail(const std::string& file, const std::string& what);
    Platform::GfxDevice* Device() const;
    std::vector<float>* Values(Handle h) const;
    // The program of a vertex and pixel shader pair (-1: the fixed-function stage), made on
    // first use; null when both are missing or it cannot be made.
    Program* ProgramFor(int vertex, int pixel, std::string* error);
    bool SamplerUnits(const Platform::GfxShaderCode* vs, const Platform::GfxShaderCode* ps, int limit,
                      std::vector<Platform::GfxSamplerUnit>* units, std::string* error) const;
    void BindSamplers(Program& p, const std::vector<Platform::GfxSamplerUnit>& units) const;
    void BindUniforms(Program& p, int vertex, int pixel) const;
    bool SetArgument(Platform::GfxShaderProgram& program, int uniform, int vertex, int pixel) const;
    // The shader a shader state selects now.
    int ShaderOf(const SPEffectState& state) const;
    uint32_t StateValue(const SPEffectState& state, bool isFloatState, bool isColor) const;
    std::vector<double> VectorValue(const SPEffectState& state) const;
    void Apply(const SPEffectState& state);
    void ApplySamplerBlock(Handle sampler, int unit);
    void Restore(const SPEffectState& state);
    // Uploads the effect's own pictures to the device (again when the device changed).
    void BindPictures(Platform::GfxDevice* device);

    std::vector<Handle> m_textureHandles;
    bool m_valid = false;
    Handle m_timeHandle = kNoHandle;
    std::string m_name;
    bool m_shared = false;
    bool m_inPool = false;
    SPEffectDesc m_desc;
    int m_technique = -1;
    std::string m_error;
    std::vector<std::string> m_warnings;
    // Values by parameter: own storage, or the pool's for a shared parameter.
    std::vector<std::vector<float>> m_own;
    std::vector<std::vector<float>*> m_storage;
    std::vector<Platform::GfxTexture*> m_textures;
    // Compiled code by shader of the description (several may share one function's code).
    std::vector<std::shared_ptr<Platform::GfxShaderCode>> m_code;
    std::map<std::pair<int, int>, Program> m_programs;
    Platform::GfxDevice* m_programDevice = nullptr;
    // Begin..End: the device's states before, and the shaders the passes have set.
    Platform::GfxStateBlock m_saved;
    std::array<Platform::GfxTexture*, Platform::kGfxMaxSamplers> m_savedTextures{};
    Platform::GfxShaderProgram* m_savedProgram = nullptr;
    bool m_begun = false;
    int m_vertexShader = -1;
    int m_pixelShader = -1;
    uint32_t m_unitsTouched = 0;  // sampler units the shaders' sampler blocks set
    CPEffect* m_standIn = nullptr;
    // A built-in effect's own pictures, and their textures on the device they were made on.
    std::vector<Platform::Image> m_pictures;
    std::vector<std::unique_ptr<Platform::GfxTexture>> m_pictureTextures;
    Platform::GfxDevice* m_pictureDevice = nullptr;
};

// The effect cache: one effect per specification text, and the pool of shared parameters.
class CPEffectManager {
public:
    CPEffectManager();
    virtual ~CPEffectManager();
    static CPEffectManager* GetInstance() { return s_instance; }

    // A built-in effect of that name, else the effect cached under that "file[,option...]" text,
    // loaded the first time it is asked for.
    CPSmartPointer<CPEffect> GetEffect(const std::string& specification);
    // An effect built from the program's own text and pictures (see CPEffect::LoadBuiltIn), found
    // by its name before any file, so that no data file replaces or breaks it: what the engine
    // draws its own words with. Built on the first call; later calls return it as it is.
    CPSmartPointer<CPEffect> AddBuiltInEffect(const std::string& name, const std::string& text,
                                              std::vector<Platform::Image> pictures = {});
    // The text of a built-in effect drawn over everything (no lighting, depth, fog or culling,
    // blended by its alpha): its first texture stage as `stageZero` gives it, the second off.
    static std::string OverlayEffectText(const std::string& stageZero);
    void RemoveEffect(CPEffect* effect);

    CPEffectPool& GetPool() { return m_pool; }
    // The first effect loaded with "shared": the frame sets the shared values through it.
    CPEffect* GetSharedEffect() const { return m_sharedEffect; }
    void SetSharedEffect(CPEffect* effect);
    // Of g_mViewInv, g_vLight, g_vLightColor, g_mWorldViewProjection, g_mWorldView, g_vAmbient,
    // g_vCameraPos: those the shared effect declares.
    const std::vector<std::string>& GetSharedHandles() const { return m_sharedHandles; }
    size_t GetCount() const { return m_effects.size(); }

private:
    // "error.fx", loaded once when an effect first needs it; null when it cannot be used either.
    CPEffect* StandIn();

    static CPEffectManager* s_instance;
    std::unordered_map<std::string, CPEffect*> m_effects;
    std::unordered_map<std::string, CPEffect*> m_builtIn;
    std::vector<CPEffect*> m_owned;
    CPEffectPool m_pool;
    CPEffect* m_sharedEffect = nullptr;
    std::vector<std::string> m_sharedHandles;
    // Outlives the effects it stands in for, which point to it without a count.
    std::unique_ptr<CPEffect> m_standIn;
};
