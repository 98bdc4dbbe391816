/*
 * Keeps one shared material for each layer, effect and texture block, and collects each frame the
 * buckets that draw with it. GetMaterial resolves names through the effect and texture caches,
 * then reuses a material whose three keys match or makes one that the manager owns until it is
 * destroyed. AddObject lists a bucket and queues the material for rendering unless it is marked as
 * queued; ClearObjectLists empties every list.
 */
#include "Render/PMaterialManager.h"

#include "Render/PEffect.h"
#include "Render/PRender.h"
#include "Render/PTexture.h"

CPMaterial::CPMaterial(int layer, const CPSmartPointer<CPEffect>& effect, const CPSmartPointer<CPTextureBlock>& block)
    : m_render(GetRender()), m_effect(effect), m_textureBlock(block), m_layer(layer)
{
}

CPMaterial::~CPMaterial() = default;

std::string CPMaterial::GetClassName() const
{
    // Without an effect the name is the prefix alone.
    return "CPMaterial - " + (m_effect.IsValid() ? m_effect->GetName() : std::string());
}

void CPMaterial::AddObject(CPIVBlock* bucket, int vertexCount, bool hasRenderables)
{
    // An empty bucket is not listed and does not queue the material.
    if (!bucket || (vertexCount == 0 && !hasRenderables))
        return;
    m_buckets.push_back(bucket);
    // The render queue sets the flag when it takes the material and clears it when it drops it.
    if (!m_registered && m_render)
        m_render->AddToRenderQueue(this);
}

CPMaterialManager::CPMaterialManager()
{
    // The last manager made is the one GetInstance and GetMaterialManager return; the destructor
    // clears it only if it still points here.
    s_instance = this;
    m_textures = std::make_unique<CPTextureManager>();
    m_effects = std::make_unique<CPEffectManager>();
}

CPMaterialManager::~CPMaterialManager()
{
    // Materials hold the blocks and effects; they go first, then the caches they came from.
    for (CPMaterial* m : m_materials)
        delete m;
    m_materials.clear();
    m_textures.reset();
    m_effects.reset();
    if (s_instance == this)
        s_instance = nullptr;
}

CPSmartPointer<CPMaterial> CPMaterialManager::GetMaterial(int layer, const std::string& effect,
                                                          const std::vector<std::string>& textures)
{
    CPSmartPointer<CPEffect> e = m_effects->GetEffect(effect);
    CPSmartPointer<CPTextureBlock> block = m_textures->GetTextureBlock(textures);
    // A linear search that compares effect and block by pointer, so materials are shared only when
    // the caches return the same objects.
    for (CPMaterial* m : m_materials) {
        if (m->GetLayer() == layer && m->GetEffect() == e.Get() && m->GetTextureBlock() == block.Get())
            return m;
    }
    // The list owns the raw pointer; the destructor deletes it.
    auto* material = new CPMaterial(layer, e, block);
    m_materials.push_back(material);
    return material;
}

void CPMaterialManager::ClearObjectLists()
{
    for (CPMaterial* m : m_materials)
        m->ClearObjects();
}

CPMaterialManager* GetMaterialManager() { return CPMaterialManager::GetInstance(); }
