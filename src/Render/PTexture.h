#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPMMObject.h"
#include "Core/PSmartPointer.h"
#include "Platform/Gfx.h"
#include "Render/SPVertex.h"

// A texture loaded once per specification "file[,nomip][,cube]" from "Data\Textures".
class CPTexture : public IPMMObject {
public:
    CPTexture() = default;
    ~CPTexture() override;
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPTexture - " + m_name; }

    // False when the file cannot be read or decoded, why then naming the file and the reason; false
    // and nothing said for a specification that names no file.
    bool Load(const std::string& specification, std::string* why = nullptr);
    // The device texture (2D or cube), or null for a placeholder.
    Platform::GfxTexture* GetDeviceTexture() const { return m_texture.get(); }
    bool IsCube() const { return m_cube; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name) { m_name = name; }

private:
    std::unique_ptr<Platform::GfxTexture> m_texture;
    std::string m_name;
    bool m_cube = false;
    int m_width = 0;
    int m_height = 0;
};

// An ordered list of textures a material binds to its effect's "tex0", "tex1"...
class CPTextureBlock : public IPMMObject {
public:
    explicit CPTextureBlock(const std::vector<CPTexture*>& textures);
    ~CPTextureBlock() override;
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CPTextureBlock"; }

    size_t GetCount() const { return m_textures.size(); }
    CPTexture* GetTexture(int i) const { return m_textures[static_cast<size_t>(i)].Get(); }

private:
    std::vector<CPSmartPointer<CPTexture>> m_textures;
};

// The texture cache and the list of texture blocks; "error.tga" stands in for what cannot load.
class CPTextureManager {
public:
    CPTextureManager();
    virtual ~CPTextureManager();
    static CPTextureManager* GetInstance() { return s_instance; }

    CPSmartPointer<CPTexture> GetTexture(const std::string& specification);
    CPSmartPointer<CPTextureBlock> GetTextureBlock(const std::vector<std::string>& specifications);
    void RemoveTexture(CPTexture* texture);
    void RemoveTextureBlock(CPTextureBlock* block);
    size_t GetTextureCount() const { return m_textures.size(); }

private:
    static CPTextureManager* s_instance;
    std::vector<CPTextureBlock*> m_blocks;
    std::unordered_map<std::string, CPTexture*> m_textures;
    std::vector<CPTexture*> m_owned;
};

// Changes the vertices of a renderable each frame while they are copied out.
class IPTextureModifier {
public:
    virtual void Update(float seconds) = 0;
    virtual ~IPTextureModifier() = default;
    virtual void Apply(SPVertex* destination, const SPVertex* source, int count) = 0;
    virtual std::unique_ptr<IPTextureModifier> Clone() const = 0;
    virtual void Restart() {}
};

// "anim", "flick", "movingtex", "fade" or "environment" (any case) with exactly their numeric
// parameters; null otherwise.
std::unique_ptr<IPTextureModifier> CreateTextureModifier(const std::string& name,
                                                         const std::vector<std::string>& parameters);
