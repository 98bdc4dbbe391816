#include "Render/PShadowDecal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "Core/PGameObject.h"
#include "Render/PRenderObject.h"

namespace {

constexpr float kMargin = 0.1f;
constexpr float kLift = 0.03f;
constexpr float kTiny = 1e-30f;

// Frame coordinates (u, v) of points P = origin + u * a + v * b, from the inverted 2 x 2 part.
struct SPFrameInverse {
    Vec2 origin, a, b;
    float det = 0.0f;

    SPFrameInverse(const Vec2& o, const Vec2& edgeA, const Vec2& edgeB)
        : origin(o), a(edgeA), b(edgeB), det(edgeA.x * edgeB.y - edgeA.y * edgeB.x)
    {
    }
    bool IsInvertible() const { return std::fabs(det) > kTiny; }
    Vec2 ToFrame(const Vec2& p) const
    {
        const Vec2 d = p - origin;
        return {(d.x * b.y - d.y * b.x) / det, (a.x * d.y - a.y * d.x) / det};
    }
};

CPRenderObject* ShadowMesh(const CPSmartPointer<CPGameObject>& shadow)
{
    if (!shadow.IsValid())
        return nullptr;
    return dynamic_cast<CPRenderObject*>(shadow->GetVisual().Get());
}

} // namespace

bool FitShadowFrame(Vec2* origin, Vec2* edgeA, Vec2* edgeB, const Vec2* corner)
{
    const SPFrameInverse frame(*origin, *edgeA, *edgeB);
    if (frame.IsInvertible()) {
        // The frame-aligned rectangle over the frame's own unit square and the same square
        // placed at the corner.
        const Vec2 c = frame.ToFrame(*corner);
        const float u0 = std::min(0.0f, c.x), u1 = std::max(1.0f, c.x + 1.0f);
        const float v0 = std::min(0.0f, c.y), v1 = std::max(1.0f, c.y + 1.0f);
        const Vec2 a = *edgeA, b = *edgeB;
        *origin = *origin + a * u0 + b * v0;
        *edgeA = a * (u1 - u0);
        *edgeB = b * (v1 - v0);
        return true;
    }
    if (Vec2LengthSq(*edgeA) <= kTiny) {
        *edgeA = *corner - *origin;
    } else if (Vec2LengthSq(*edgeB) <= kTiny) {
        *edgeB = *corner - *origin;
    } else {
        const float t = Vec2Dot(*edgeA, *edgeB) / Vec2LengthSq(*edgeA);
        if (t > 1.0f) {
            *edgeA = *edgeB;
        } else if (t < 0.0f) {
            *origin = *origin + *edgeA * t;
            *edgeA = *edgeA * (1.0f - t);
        }
        *edgeB = *corner - *origin;
    }
    return SPFrameInverse(*origin, *edgeA, *edgeB).IsInvertible();
}

void BuildShadowMesh(const CPSmartPointer<CPGameObject>& shadow, Vec2 origin, const Vec2* corner, Vec2 edgeA,
                     Vec2 edgeB, const SPShadowTerrain& terrain)
{
    CPRenderObject* mesh = ShadowMesh(shadow);
    if (!mesh)
        return;
    FitShadowFrame(&origin, &edgeA, &edgeB, corner);
    const SPFrameInverse frame(origin, edgeA, edgeB);
    if (!frame.IsInvertible())
        return;

    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
    std::set<std::array<int32_t, 3>> taken;
    for (int32_t n = 0; n < terrain.listCount && terrain.list; ++n) {
        const int32_t t = terrain.list[n];
        if (t < 0 || t >= terrain.triangleCount || !terrain.triangles)
            continue;
        const PhysTriangle& triangle = terrain.triangles[t];
        const std::array<int32_t, 3> corners{triangle.indices[0], triangle.indices[1], triangle.indices[2]};
        const bool inRange = std::all_of(corners.begin(), corners.end(),
                                         [&](int32_t i) { return i >= 0 && i < terrain.vertexCount; });
        // The index list is 16-bit: a mesh that would outgrow it stops where it is.
        if (!inRange || !terrain.vertices || vertices.size() + 3 > 0xffff || !taken.insert(corners).second)
            continue;
        for (int32_t i : corners) {
            const Vec4& p = terrain.vertices[i];
            const Vec2 uv = frame.ToFrame(Vec2(p.x, p.y));
            SPVertex v{};
            v.x = p.x;
            v.y = p.y;
            v.z = p.z + kLift;
            v.nz = 1.0f;
            v.diffuse = 0xffffffffu;
            v.u = uv.x - 1.0f;
            v.v = uv.y;
            indices.push_back(static_cast<uint16_t>(vertices.size()));
            vertices.push_back(v);
        }
    }
    // Sets the vertex list and its copy alike, in world space: the ground's own triangles, under
    // which the texture slides as the car goes, from step to step and between them.
    mesh->SetWorldGeometry(std::move(vertices), std::move(indices), CPRenderObject::WorldBlend::kInPlace);
}

void BuildShadowQuad(const CPSmartPointer<CPGameObject>& shadow, const Mat4* carWorld, const SPShadowTerrain& terrain)
{
    if (!shadow.IsValid() || !carWorld)
        return;
    const Vec3& h = shadow->GetCollisionBounds().halfSize;
    Vec3 c[4] = {Vec3(-h.x - kMargin, -h.y - kMargin, -h.z), Vec3(h.x + kMargin, -h.y - kMargin, -h.z),
                 Vec3(-h.x - kMargin, kMargin - h.y, -h.z), Vec3(-h.x - kMargin, h.y - kMargin, -h.z)};
    for (Vec3& corner : c)
        corner = Vec3TransformCoord(corner, *carWorld);
    const Vec2 origin(c[0].x, c[0].y);
    const Vec2 edgeA(c[1].x - c[0].x, c[1].y - c[0].y);
    const Vec2 edgeB(c[2].x - c[0].x, c[2].y - c[0].y);
    const Vec2 corner(c[3].x, c[3].y);
    BuildShadowMesh(shadow, origin, &corner, edgeA, edgeB, terrain);
}
