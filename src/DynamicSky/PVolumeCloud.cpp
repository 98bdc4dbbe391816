/*
 * Gathers camera-facing quads from every cloud into one multimap keyed by depth, then draws them
 * in a single batch. Draw copies the nearest quads, up to kMaxQuads, into two function-static
 * lists, builds two triangles per quad, uploads them through FillBuffers and draws with the cloud
 * texture and effect.
 */
#include "DynamicSky/PVolumeCloud.h"

#include <algorithm>
#include <vector>

namespace {
// Shared by every volume cloud so their storage is reused from frame to frame.
std::vector<SPVertex>& SharedVertices()
{
    static std::vector<SPVertex> list;
    return list;
}
std::vector<uint16_t>& SharedIndices()
{
    static std::vector<uint16_t> list;
    return list;
}
} // namespace

CPVolumeCloud::CPVolumeCloud()
{
    // Paths are given from the game's folder, as LoadTexture and LoadEffect expect.
    LoadTexture("data\\textures\\cloud.tga");
    LoadEffect("data\\effects\\volume_cloud.fx");
}

CPVolumeCloud::~CPVolumeCloud() = default;

int32_t CPVolumeCloud::Draw(float time)
{
    const size_t n = std::min(m_quads.size(), kMaxQuads);
    std::vector<SPVertex>& vertices = SharedVertices();
    std::vector<uint16_t>& indices = SharedIndices();
    // Each quad takes 4 vertices and 6 indices; resizing reuses the shared lists' storage.
    vertices.resize(4 * n);
    indices.resize(6 * n);
    size_t i = 0;
    // The multimap iterates by ascending depth key, so when quads are cut off the largest keys are
    // the ones lost.
    for (auto it = m_quads.begin(); i < n; ++it, ++i) {
        for (size_t k = 0; k < 4; ++k)
            vertices[4 * i + k] = it->second[k];
        // At most 5000 quads, so the base index stops at 19996 and fits in 16 bits.
        const auto d = static_cast<uint16_t>(4 * i);
        // Two triangles per quad, corners (0,2,1) and (0,3,2), both turning the same way.
        const uint16_t quad[6] = {d, static_cast<uint16_t>(d + 2), static_cast<uint16_t>(d + 1),
                                  d, static_cast<uint16_t>(d + 3), static_cast<uint16_t>(d + 2)};
        std::copy(quad, quad + 6, indices.begin() + static_cast<std::ptrdiff_t>(6 * i));
    }
    // keepDrawn is false, so the quads are uploaded as given; the fill's result is not checked,
    // and the draw runs regardless.
    FillBuffers(vertices, indices, false);
    return CPVertexObject::Draw(time);
}
