#pragma once
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Core/IPMaterial.h"
#include "Core/PSmartPointer.h"

class CPEffect;
class CPEffectManager;
class CPTextureBlock;
class CPTextureManager;
class CPRender;

// A batch of one frame that draws with a material (the render queue fills it).
class CPIVBlock;

// The unit the renderer draws by: a render layer, an effect and a texture block, with the
// batches that use it in the current frame.
class CPMaterial : public IPMaterial {
public:
    CPMaterial(int layer, const CPSmartPointer<CPEffect>& effect, const CPSmartPointer<CPTextureBlock>& block);
    ~CPMaterial() override;
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override;

    // vertexCount / hasRenderables: what the bucket holds; an empty bucket is ignored.
    void AddObject(CPIVBlock* bucket, int vertexCount, bool hasRenderables);
    void ClearObjects() { m_buckets.clear(); }

    int GetLayer() const { return m_layer; }
    CPEffect* GetEffect() const { return m_effect.Get(); }
    CPTextureBlock* GetTextureBlock() const { return m_textureBlock.Get(); }
    const std::vector<CPIVBlock*>& GetObjects() const { return m_buckets; }
    bool IsRegistered() const { return m_registered; }
    void SetRegistered(bool registered) { m_registered = registered; }

private:
    CPRender* m_render;
    CPSmartPointer<CPEffect> m_effect;
    CPSmartPointer<CPTextureBlock> m_textureBlock;
    std::vector<CPIVBlock*> m_buckets;
    int m_layer;
    bool m_registered = false;
};

// The material cache: one shared material per (layer, effect, texture block). It makes the
// texture and effect caches and ends them.
class CPMaterialManager {
public:
    CPMaterialManager();
    virtual ~CPMaterialManager();
    static CPMaterialManager* GetInstance() { return s_instance; }

    CPSmartPointer<CPMaterial> GetMaterial(int layer, const std::string& effect, const std::vector<std::string>& textures);
    // Empties every material's per-frame object list; the main loop's end calls it.
    void ClearObjectLists();
    void ClearFrameObjects() { ClearObjectLists(); }
    size_t GetCount() const { return m_materials.size(); }

private:
    inline static CPMaterialManager* s_instance = nullptr;
    std::list<CPMaterial*> m_materials;
    std::unique_ptr<CPTextureManager> m_textures;
    std::unique_ptr<CPEffectManager> m_effects;
};

CPMaterialManager* GetMaterialManager();
