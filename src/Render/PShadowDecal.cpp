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

namespace {

// The triangles of the car's list, each once, lifted slightly off the ground, their texture
// coordinates still to be laid.
struct SPGroundPatch {
    std::vector<SPVertex> vertices;
    std::vector<uint16_t> indices;
};

SPGroundPatch GroundPatch(const SPShadowTerrain& terrain)
{
    SPGroundPatch patch;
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
        if (!inRange || !terrain.vertices || patch.vertices.size() + 3 > 0xffff || !taken.insert(corners).second)
            continue;
        for (int32_t i : corners) {
            const Vec4& p = terrain.vertices[i];
            SPVertex v{};
            v.x = p.x;
            v.y = p.y;
            v.z = p.z + kLift;
            v.nz = 1.0f;
            v.diffuse = 0xffffffffu;
            patch.indices.push_back(static_cast<uint16_t>(patch.vertices.size()));
            patch.vertices.push_back(v);
        }
    }
    return patch;
}

// The patch with the shadow's texture spread over the frame.
std::vector<SPVertex> Textured(const SPGroundPatch& patch, const SPFrameInverse& frame)
{
    std::vector<SPVertex> vertices = patch.vertices;
    for (SPVertex& v : vertices) {
        const Vec2 uv = frame.ToFrame(Vec2(v.x, v.y));
        v.u = uv.x - 1.0f;
        v.v = uv.y;
    }
    return vertices;
}

// The footprint's frame under a car placed so, fitted to cover its far corner.
SPFrameInverse FootprintFrame(const Vec3& h, const Mat4& car)
{
    Vec3 c[4] = {Vec3(-h.x - kMargin, -h.y - kMargin, -h.z), Vec3(h.x + kMargin, -h.y - kMargin, -h.z),
                 Vec3(-h.x - kMargin, kMargin - h.y, -h.z), Vec3(-h.x - kMargin, h.y - kMargin, -h.z)};
    for (Vec3& corner : c)
        corner = Vec3TransformCoord(corner, car);
    Vec2 origin(c[0].x, c[0].y);
    Vec2 edgeA(c[1].x - c[0].x, c[1].y - c[0].y);
    Vec2 edgeB(c[2].x - c[0].x, c[2].y - c[0].y);
    const Vec2 corner(c[3].x, c[3].y);
    FitShadowFrame(&origin, &edgeA, &edgeB, &corner);
    return {origin, edgeA, edgeB};
}

} // namespace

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
    const SPGroundPatch patch = GroundPatch(terrain);
    // Drawn as written, in world space: the ground's own triangles under a placement of the car
    // that stands.
    mesh->SetWorldGeometry(SPStepPlacement<std::vector<SPVertex>>(Textured(patch, frame)), patch.indices);
}

void BuildShadowQuad(const CPSmartPointer<CPGameObject>& shadow, const SPStepPlacement<Mat4>& car,
                     const SPShadowTerrain& terrain)
{
    CPRenderObject* mesh = ShadowMesh(shadow);
    if (!mesh)
        return;
    const Vec3& h = shadow->GetCollisionBounds().halfSize;
    const SPFrameInverse to = FootprintFrame(h, car.To());
    if (!to.IsInvertible())
        return;
    const SPFrameInverse from = FootprintFrame(h, car.From());
    // The ground's own triangles under the car, the texture sliding over them as the car goes: the
    // decal rides on the car, laid under where the step before left it and where the last step
    // left it, and each picture shows it under the car as it shows the car.
    const SPGroundPatch patch = GroundPatch(terrain);
    std::vector<SPVertex> laid = Textured(patch, to);
    std::vector<SPVertex> laidBefore = from.IsInvertible() ? Textured(patch, from) : laid;
    mesh->SetWorldGeometry(SPStepPlacement<std::vector<SPVertex>>::Riding(car, std::move(laidBefore), std::move(laid)),
                           patch.indices);
}
