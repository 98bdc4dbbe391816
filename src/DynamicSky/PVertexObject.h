#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gfx.h"
#include "Render/SPVertex.h"

class CPEffect;

// A small mesh of the sky with its own buffers, one texture and two effects; drawn with one
// indexed triangle-list draw per effect pass.
class CPVertexObject {
public:
    static constexpr uint32_t kMaxVertices = 20000;
    static constexpr uint32_t kMaxIndices = 60000;

    CPVertexObject();
    virtual ~CPVertexObject();
    CPVertexObject(const CPVertexObject&) = delete;
    CPVertexObject& operator=(const CPVertexObject&) = delete;

    // File names are paths from the game's folder; a missing file leaves no texture or effect.
    void LoadTexture(const std::string& file);
    void LoadEffect(const std::string& file);
    void LoadLightEffect(const std::string& file);
    // 0, or a failure when the lists exceed the buffers (nothing is then uploaded).
    int32_t FillBuffers(const std::vector<SPVertex>& vertices, const std::vector<uint16_t>& indices, bool keepDrawn);
    void TransformVertices(const Mat4& matrix);
    int32_t Draw(float);

    const std::vector<SPVertex>& GetDrawnVertices() const { return m_drawn; }
    const std::vector<SPVertex>& GetWorkingVertices() const { return m_working; }
    const std::vector<uint16_t>& GetIndices() const { return m_indices; }
    Platform::GfxTexture* GetTexture() const { return m_texture.get(); }
    CPEffect* GetEffect() const { return m_effect.get(); }
    CPEffect* GetLightEffect() const { return m_lightEffect.get(); }
    void UseLightEffect(bool use) { m_useLightEffect = use; }

protected:
    friend class CPVertexObjectRenderer;

    void ReserveBuffers(size_t vertices, size_t indices);

    std::vector<SPVertex> m_drawn;
    std::vector<SPVertex> m_working;
    std::vector<uint16_t> m_indices;
    Mat4 m_matrix;
    std::unique_ptr<Platform::GfxTexture> m_texture;
    std::unique_ptr<CPEffect> m_effect;
    std::unique_ptr<CPEffect> m_lightEffect;
    bool m_useLightEffect = false;
    std::unique_ptr<Platform::GfxVertexBuffer> m_vertexBuffer;
    std::unique_ptr<Platform::GfxIndexBuffer> m_indexBuffer;
    size_t m_vertexCapacity = 0;
    size_t m_indexCapacity = 0;
};

// Draws vertex objects on the renderer's device.
class CPVertexObjectRenderer {
public:
    static int32_t Render(CPVertexObject& object);
};
