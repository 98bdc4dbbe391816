#pragma once
#include <cstdint>
#include <vector>

#include "Render/SPVertex.h"

// A cable strung through key points: a polyline that sags between each pair of them.
class CPWire {
public:
    static constexpr uint32_t kDefaultColour = 0xff4e4e4e;
    static constexpr float kMinimumSpan = 30.0f;

    CPWire() = default;
    ~CPWire() = default;

    // Rebuilds the vertices from the key points: the first point once, then each span's curve.
    void Build();
    // Appends the curve from `from` to `to` (not `from` itself): five lowered points when the
    // span is at least minimumSpan long, then the end point.
    static void AddSagCurve(const Vec3* from, const Vec3* to, float minimumSpan, float sagFactor,
                            std::vector<SPVertex>* vertices, uint32_t colour);

    std::vector<Vec3> m_keyPoints;
    std::vector<SPVertex> m_vertices;
    uint32_t m_colour = kDefaultColour;
};
