/*
 * Positions and draws one orbiting sprite. The quad is built once in the x–z plane. Each Update
 * places it on a circle of the orbit distance about the orbit axis and turns its y axis toward the
 * origin. It then rolls, scales and moves the quad there, and uploads and draws the transformed
 * vertices. The owner sets angle and scale each frame and switches effect and texture on keyframe
 * entry.
 */
#include "DynamicSky/PSkyBillboard.h"

#include <algorithm>
#include <cmath>

// Identity until SetOrbitAxis sets it.
CPSkyBillboard::CPSkyBillboard() : m_axisRotation(MatIdentity()) {}

CPSkyBillboard::~CPSkyBillboard() = default;

Mat4 SkyRotationBetween(const Vec3& from, const Vec3& to)
{
    // The clamp keeps acos defined when rounding pushes the dot product past ±1.
    const float d = std::clamp(Vec3Dot(from, to), -1.0f, 1.0f);
    Vec3 axis = Vec3Cross(from, to);
    if (Vec3LengthSq(axis) < 1e-12f) {
        if (d > 0.0f)
            return MatIdentity();
        // Opposite: any axis perpendicular to from makes the half turn.
        axis = Vec3Cross(from, std::fabs(from.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0));
    }
    return MatRotationAxis(Vec3Normalize(axis), std::acos(d));
}

void CPSkyBillboard::SetEffectNames(const std::string& name0, const std::string& name1)
{
    m_effectNames[0] = name0;
    m_effectNames[1] = name1;
}

void CPSkyBillboard::SetOrbitAxis(const Vec3& direction)
{
    // A zero axis would leave the orbit undefined; such a billboard circles the z axis.
    m_orbitAxis = Vec3LengthSq(direction) > 0.0f ? Vec3Normalize(direction) : Vec3(0, 0, 1);
    m_axisRotation = SkyRotationBetween(Vec3(0, 0, 1), m_orbitAxis);
}

void CPSkyBillboard::BuildQuad(float s)
{
    // Corners as x, z, u, v around the origin, half-size s.
    const float corners[4][4] = {{-s, -s, 0, 0}, {s, -s, 1, 0}, {s, s, 1, 1}, {-s, s, 0, 1}};
    std::vector<SPVertex> quad(4);
    for (int i = 0; i < 4; ++i) {
        SPVertex& v = quad[static_cast<size_t>(i)];
        v = SPVertex{};
        v.x = corners[i][0];
        v.z = corners[i][1];
        v.u = corners[i][2];
        v.v = corners[i][3];
        v.nx = v.ny = v.nz = 1.0f;
        // Opaque; SetAlpha later replaces the top byte and keeps the low byte 0x14.
        v.diffuse = 0xFF000014u;
    }
    FillBuffers(quad, {0, 1, 2, 0, 2, 3}, false);
    if (!m_textureNames.empty())
        LoadTexture(m_textureNames[static_cast<size_t>(m_textureIndex)]);
    LoadEffect(m_effectNames[1]);
}

void CPSkyBillboard::SelectEffect(int index)
{
    if (index < 0 || index > 1)
        return;
    m_effectIndex = index;
    LoadEffect(m_effectNames[index]);
}

void CPSkyBillboard::NextTexture()
{
    if (m_textureNames.empty())
        return;
    // Wraps to the first texture after the last.
    if (++m_textureIndex >= static_cast<int>(m_textureNames.size()))
        m_textureIndex = 0;
    LoadTexture(m_textureNames[static_cast<size_t>(m_textureIndex)]);
}

void CPSkyBillboard::SetAlpha(int alpha)
{
    // Only the low 8 bits of alpha are used, e.g. 300 becomes 44.
    const uint32_t diffuse = (static_cast<uint32_t>(alpha) & 0xFFu) << 24 | 0x14u;
    for (size_t i = 0; i < 4 && i < m_drawn.size(); ++i)
        m_drawn[i].diffuse = diffuse;
}

void CPSkyBillboard::Update(float)
{
    const Mat4 orbit = MatMultiply(m_axisRotation,
                                   MatRotationAxis(m_orbitAxis, m_startAngle - m_angle + kPi));
    m_position = Vec3TransformCoord(Vec3(m_orbitDistance, 0, 0), orbit);

    const Vec3 toOrigin = Vec3Normalize(-m_position);
    const Mat4 facing = SkyRotationBetween(Vec3(0, 1, 0), toOrigin);

    const Vec3 u = Vec3Normalize(Vec3(-m_position.x, 0, -m_position.z));
    const Vec3 u2 = Vec3TransformNormal(u, MatRotationY(1.5707964f));
    Mat4 roll = MatIdentity();
    if (Vec3LengthSq(u2) > 0.0f) {
        const Vec3 v = Vec3Normalize(Vec3TransformNormal(-m_position, MatRotationAxis(u2, 1.5707964f)));
        const Vec3 z = Vec3TransformNormal(Vec3(0, 0, 1), facing);
        if (Vec3LengthSq(v) > 0.0f)
            roll = SkyRotationBetween(Vec3Normalize(z), v);
    }
    // Scale, face, roll, then move to the orbit position.
    const Mat4 world = MatMultiply(MatMultiply(MatMultiply(MatScaling(m_scale, m_scale, m_scale), facing), roll),
                                   MatTranslation(m_position.x, m_position.y, m_position.z));
    TransformVertices(world);
    FillBuffers(m_working, m_indices, true);
    Draw(0.0f);
}
