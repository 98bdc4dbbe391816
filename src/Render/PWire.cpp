/*
 * Turns a wire's key points into a sagging vertex polyline: Build emits the first point, then
 * AddSagCurve appends each span's points.
 */
#include "Render/PWire.h"

namespace {

SPVertex WireVertex(const Vec3& p, uint32_t colour)
{
    SPVertex v{};
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.diffuse = colour;
    return v;
}

} // namespace

void CPWire::Build()
{
    m_vertices.clear();
    // Fewer than two key points give no vertices; each span adds its end but not its start, so the
    // start is added once here.
    for (size_t k = 0; k + 1 < m_keyPoints.size(); ++k) {
        if (k == 0)
            m_vertices.push_back(WireVertex(m_keyPoints[0], m_colour));
        AddSagCurve(&m_keyPoints[k], &m_keyPoints[k + 1], kMinimumSpan, 1.0f, &m_vertices, m_colour);
    }
}

void CPWire::AddSagCurve(const Vec3* from, const Vec3* to, float minimumSpan, float sagFactor,
                         std::vector<SPVertex>* vertices, uint32_t colour)
{
    static constexpr float kDrop[5] = {0.5f, 0.9f, 1.0f, 0.9f, 0.5f};
    const Vec3 d = *to - *from;
    const float length = Vec3Length(d);
    if (length >= minimumSpan) {
        // A 60-unit span with factor 1 sags 2: the middle point, at half the span, drops 2 and
        // those at 1/6 and 5/6 drop 1.
        const float sag = length / minimumSpan * sagFactor;
        for (int i = 1; i <= 5; ++i) {
            Vec3 p = *from + d * (static_cast<float>(i) / 6.0f);
            p.z -= kDrop[i - 1] * sag;
            vertices->push_back(WireVertex(p, colour));
        }
    }
    vertices->push_back(WireVertex(*to, colour));
}
