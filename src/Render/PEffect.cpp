#include "Render/PEffect.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <set>

#include "Core/PFile.h"
#include "Core/PLog.h"
#include "Core/PTokenizer.h"
#include "Render/PRender.h"
#include "Render/PTexture.h"

using namespace Platform;

CPEffectManager* CPEffectManager::s_instance = nullptr;

namespace {

const char* const kSharedNames[] = {"g_mViewInv", "g_vLight", "g_vLightColor", "g_mWorldViewProjection",
                                    "g_mWorldView", "g_vAmbient", "g_vCameraPos"};

bool ReadEffectFile(const std::string& file, std::vector<uint8_t>* bytes)
{
    CPFile f("Data\\Effects\\" + file, false);
    if (f.Load() < 0)
        return false;
    bytes->assign(f.GetData(), f.GetData() + f.GetSize());
    return true;
}

bool IsFloatRenderState(uint32_t s)
{
    const auto r = static_cast<GfxRenderState>(s);
    return r == GfxRenderState::FogStart || r == GfxRenderState::FogEnd || r == GfxRenderState::FogDensity ||
           r == GfxRenderState::DepthBias;
}

} // namespace

CPEffect::~CPEffect()
{
    if (CPEffectManager* manager = CPEffectManager::GetInstance())
        manager->RemoveEffect(this);
}

bool CPEffect::Load(const std::string& specification)
{
    m_name = specification;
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
    if (!ReadEffectFile("simple.fx", &bytes))
        return true;
    return Build(bytes, "simple.fx", false);
}

bool CPEffect::Build(const std::vector<uint8_t>& bytes, const std::string& file, bool usePool)
{
    SPEffectDesc desc;
    std::string error;
    CPEffectManager* manager = CPEffectManager::GetInstance();
    bool ok = ReadEffect(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &desc, &error);
    if (ok && usePool && manager)
        ok = manager->GetPool().Add(desc, &error);
    if (!ok) {
        REPORT_RESULT(kResultBadData);
        if (CPLog::Instance().IsEnabled())
            std::fprintf(stderr, "Dravenmoor: effect %s: %s\n", file.c_str(), error.c_str());
        return false;
    }
    if (desc.hasShaderCode && CPLog::Instance().IsEnabled()) {
        static std::set<std::string> told;
        if (told.insert(file).second)
            std::fprintf(stderr, "Dravenmoor: effect %s: shader code is not compiled; its passes draw with their "
                                 "fixed-function states\n", file.c_str());
    }
    m_desc = std::move(desc);
    m_inPool = usePool && manager;
    m_valid = true;
    for (const SPEffectParameter& p : m_desc.parameters) {
        if (p.type == EffectType::Float || p.type == EffectType::Int || p.type == EffectType::Bool) {
            std::vector<float> v = p.values;
            v.resize(static_cast<size_t>(p.rows * p.columns * std::max(p.elements, 1)), 0.0f);
            m_values[p.name] = std::move(v);
        }
    }
    if (m_inPool && !manager->GetSharedEffect())
        manager->SetSharedEffect(this);
    uint32_t ps = 0;
    if (CPRender* render = GetRender(); render && render->GetDevice()) {
        const GfxCaps caps = render->GetDevice()->GetCaps();
        ps = static_cast<uint32_t>(caps.pixelShaderMajor * 256 + caps.pixelShaderMinor);
    }
    m_technique = FirstValidTechnique(m_desc, ps);
    m_textureHandles.clear();
    m_hasTime = m_desc.FindParameter("time") != nullptr;
    for (int n = 0;; ++n) {
        const std::string name = "tex" + std::to_string(n);
        if (!m_desc.FindParameter(name))
            break;
        m_textureHandles.push_back(name);
    }
    return true;
}

void CPEffect::SetTextures(const CPTextureBlock* block)
{
    if (!block)
        return;
    for (size_t i = 0; i < m_textureHandles.size() && i < block->GetCount(); ++i) {
        const CPTexture* t = block->GetTexture(static_cast<int>(i));
        SetTexture(m_textureHandles[i], t ? t->GetDeviceTexture() : nullptr);
    }
}

std::vector<float>* CPEffect::Values(const std::string& name)
{
    const SPEffectParameter* p = m_desc.FindParameter(name);
    if (!p)
        return nullptr;
    if (p->shared && m_inPool) {
        if (CPEffectManager* manager = CPEffectManager::GetInstance())
            return manager->GetPool().Find(name);
    }
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

const std::vector<float>* CPEffect::GetValue(const std::string& name) const
{
    return const_cast<CPEffect*>(this)->Values(name);
}

bool CPEffect::SetFloat(const std::string& name, float value)
{
    std::vector<float>* v = Values(name);
    if (!v || v->empty())
        return false;
    (*v)[0] = value;
    return true;
}

bool CPEffect::SetVector(const std::string& name, const Vec4& value)
{
    std::vector<float>* v = Values(name);
    if (!v)
        return false;
    const float f[4] = {value.x, value.y, value.z, value.w};
    std::memcpy(v->data(), f, std::min<size_t>(v->size(), 4) * sizeof(float));
    return true;
}

bool CPEffect::SetMatrix(const std::string& name, const Mat4& value)
{
    std::vector<float>* v = Values(name);
    if (!v)
        return false;
    std::memcpy(v->data(), &value.m[0][0], std::min<size_t>(v->size(), 16) * sizeof(float));
    return true;
}

bool CPEffect::SetTexture(const std::string& name, GfxTexture* texture)
{
    const SPEffectParameter* p = m_desc.FindParameter(name);
    if (!p || p->type != EffectType::Texture)
        return false;
    m_textures[name] = texture;
    return true;
}

int CPEffect::Begin()
{
    GfxDevice* device = GetRender() ? GetRender()->GetDevice() : nullptr;
    if (!m_valid || m_technique < 0 || !device)
        return 0;
    m_saved = device->GetStates();
    for (int i = 0; i < kGfxMaxStages; ++i)
        m_savedTextures[i] = device->GetTexture(i);
    m_begun = true;
    return static_cast<int>(m_desc.techniques[m_technique].passes.size());
}

uint32_t CPEffect::StateValue(const SPEffectState& state, bool isFloatState) const
{
    if (state.parameter.empty())
        return state.value;
    const std::vector<float>* v = GetValue(state.parameter);
    const float f = v && !v->empty() ? (*v)[0] : 0.0f;
    return isFloatState ? GfxFloatBits(f) : static_cast<uint32_t>(static_cast<int64_t>(f));
}

void CPEffect::Apply(const SPEffectState& s)
{
    GfxDevice* d = GetRender()->GetDevice();
    auto texture = [this](const std::string& name) -> GfxTexture* {
        auto it = m_textures.find(name);
        return it == m_textures.end() ? nullptr : it->second;
    };
    switch (s.kind) {
    case EffectStateKind::Render:
        d->SetRenderState(static_cast<GfxRenderState>(s.state), StateValue(s, IsFloatRenderState(s.state)));
        break;
    case EffectStateKind::Stage:
        d->SetStageState(s.index, static_cast<GfxStageState>(s.state), StateValue(s, false));
        break;
    case EffectStateKind::Sampler:
        d->SetSamplerState(s.index, static_cast<GfxSamplerState>(s.state),
                           StateValue(s, static_cast<GfxSamplerState>(s.state) == GfxSamplerState::MipLodBias));
        break;
    case EffectStateKind::Texture:
        d->SetTexture(s.index, texture(s.parameter));
        break;
    case EffectStateKind::SamplerBlock:
        if (const SPEffectParameter* p = m_desc.FindParameter(s.parameter)) {
            for (const SPEffectState& inner : p->samplerStates) {
                if (inner.kind == EffectStateKind::Texture)
                    d->SetTexture(s.index, texture(inner.parameter));
                else if (inner.kind == EffectStateKind::Sampler)
                    d->SetSamplerState(s.index, static_cast<GfxSamplerState>(inner.state), StateValue(inner, false));
            }
        }
        break;
    default:
        break;  // shader code is not compiled
    }
}

void CPEffect::BeginPass(int pass)
{
    if (!m_valid || m_technique < 0 || !GetRender() || !GetRender()->GetDevice())
        return;
    const auto& passes = m_desc.techniques[m_technique].passes;
    if (pass < 0 || pass >= static_cast<int>(passes.size()))
        return;
    for (const SPEffectState& s : passes[pass].states)
        Apply(s);
}

void CPEffect::End()
{
    GfxDevice* d = GetRender() ? GetRender()->GetDevice() : nullptr;
    // Without a Begin there is nothing saved to put back.
    if (!m_begun || !d)
        return;
    m_begun = false;
    // Only what the technique touched goes back.
    auto restore = [&](const SPEffectState& s) {
        switch (s.kind) {
        case EffectStateKind::Render:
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
            d->SetTexture(s.index, m_savedTextures[s.index]);
            break;
        default:
            break;
        }
    };
    for (const SPEffectPass& pass : m_desc.techniques[m_technique].passes) {
        for (const SPEffectState& s : pass.states) {
            if (s.kind == EffectStateKind::SamplerBlock) {
                d->SetTexture(s.index, m_savedTextures[s.index]);
                if (const SPEffectParameter* p = m_desc.FindParameter(s.parameter)) {
                    for (SPEffectState inner : p->samplerStates) {
                        inner.index = s.index;
                        restore(inner);
                    }
                }
            } else {
                restore(s);
            }
        }
    }
}

CPEffectManager::CPEffectManager()
{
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
    if (s_instance == this)
        s_instance = nullptr;
}

CPSmartPointer<CPEffect> CPEffectManager::GetEffect(const std::string& specification)
{
    auto it = m_effects.find(specification);
    if (it != m_effects.end())
        return it->second;
    auto* effect = new CPEffect;
    if (!effect->Load(specification)) {
        delete effect;
        effect = new CPEffect;
        effect->Load("error.fx");
    }
    m_owned.push_back(effect);
    m_effects[specification] = effect;
    return effect;
}

void CPEffectManager::RemoveEffect(CPEffect* effect)
{
    // By object, not only by name: an effect standing in for a missing one is cached under the
    // requested text, and no entry may outlive its effect.
    for (auto it = m_effects.begin(); it != m_effects.end();) {
        if (it->first == effect->GetName() || it->second == effect)
            it = m_effects.erase(it);
        else
            ++it;
    }
    m_owned.erase(std::remove(m_owned.begin(), m_owned.end(), effect), m_owned.end());
    if (m_sharedEffect == effect)
        m_sharedEffect = nullptr;
}

void CPEffectManager::SetSharedEffect(CPEffect* effect)
{
    m_sharedEffect = effect;
    m_sharedHandles.clear();
    for (const char* name : kSharedNames) {
        if (effect->GetDesc().FindParameter(name))
            m_sharedHandles.push_back(name);
    }
}
