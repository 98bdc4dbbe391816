#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Render/EffectReader.h"
#include "Render/IPDeviceListener.h"

class CPTextureBlock;

// One loaded effect file: its parameters, the first valid technique and the states its passes
// set. Begin saves the states the technique touches, End puts them back.
class CPEffect : public IPMMObject, public IPDeviceListener {
public:
    CPEffect() = default;
    ~CPEffect() override;
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPEffect - " + m_name; }

    // Loads "Data\Effects\<file>" from a specification "file[,option...]"; a missing file takes
    // "simple.fx". False only when that replacement was read but does not build.
    bool Load(const std::string& specification);
    // Binds the block's textures to "tex0", "tex1"... as far as both go.
    void SetTextures(const CPTextureBlock* block);

    void OnLostDevice() override {}  // an effect keeps nothing in the device
    void OnResetDevice() override {}

    // Passes of the current technique (0 when the effect has none); saves the touched states.
    int Begin();
    void BeginPass(int pass);
    void EndPass() {}
    void End();

    // Setters by parameter name; false when the effect has no such parameter.
    bool SetFloat(const std::string& name, float value);
    bool SetVector(const std::string& name, const Vec4& value);
    bool SetMatrix(const std::string& name, const Mat4& value);
    bool SetTexture(const std::string& name, Platform::GfxTexture* texture);
    // The value of a float parameter (the pool's for a shared one), or null.
    const std::vector<float>* GetValue(const std::string& name) const;

    bool IsValid() const { return m_valid; }
    bool IsShared() const { return m_shared; }
    const std::string& GetName() const { return m_name; }
    const SPEffectDesc& GetDesc() const { return m_desc; }
    int GetTechnique() const { return m_technique; }
    const std::vector<std::string>& GetTextureHandles() const { return m_textureHandles; }
    bool HasTimeParameter() const { return m_hasTime; }

private:
    bool Build(const std::vector<uint8_t>& bytes, const std::string& file, bool usePool);
    std::vector<float>* Values(const std::string& name);
    uint32_t StateValue(const SPEffectState& state, bool isFloatState) const;
    void Apply(const SPEffectState& state);

    std::vector<std::string> m_textureHandles;
    bool m_valid = false;
    bool m_hasTime = false;
    std::string m_name;
    bool m_shared = false;
    bool m_inPool = false;
    SPEffectDesc m_desc;
    int m_technique = -1;
    std::unordered_map<std::string, std::vector<float>> m_values;
    std::unordered_map<std::string, Platform::GfxTexture*> m_textures;
    Platform::GfxStateBlock m_saved;
    bool m_begun = false;
    std::array<Platform::GfxTexture*, Platform::kGfxMaxStages> m_savedTextures{};
};

// The effect cache: one effect per specification text, and the pool of shared parameters.
class CPEffectManager {
public:
    CPEffectManager();
    virtual ~CPEffectManager();
    static CPEffectManager* GetInstance() { return s_instance; }

    CPSmartPointer<CPEffect> GetEffect(const std::string& specification);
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
    static CPEffectManager* s_instance;
    std::unordered_map<std::string, CPEffect*> m_effects;
    std::vector<CPEffect*> m_owned;
    CPEffectPool m_pool;
    CPEffect* m_sharedEffect = nullptr;
    std::vector<std::string> m_sharedHandles;
    bool m_closing = false;
};
