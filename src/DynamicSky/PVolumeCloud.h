#pragma once
#include <array>
#include <map>

#include "DynamicSky/PVertexObject.h"

// The one drawable of all clouds: camera-facing puff quads sorted by view depth, nearest first,
// drawn as one list with the cloud texture and effect.
class CPVolumeCloud : public CPVertexObject {
public:
    using Quad = std::array<SPVertex, 4>;
    static constexpr size_t kMaxQuads = kMaxVertices / 4;

    CPVolumeCloud();
    ~CPVolumeCloud() override;

    void AddQuad(float depth, const Quad& quad) { m_quads.emplace(depth, quad); }
    void Clear() { m_quads.clear(); }
    size_t GetQuadCount() const { return m_quads.size(); }
    // Beyond what the buffers hold, the farthest quads are left out.
    int32_t Draw(float time);

private:
    std::multimap<float, Quad> m_quads;
};
