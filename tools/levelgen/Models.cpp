#include "Models.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Hash.h"

namespace LevelGen {

namespace {

// Coordinates are rounded to 1/4096 so that the last bits of the maths library's sines never
// change the bytes written (the committed files are compared with a fresh run).
float Snap(double value) { return static_cast<float>(std::round(value * 4096.0) / 4096.0); }

Vec3 SnapVec(const Vec3& v) { return Vec3(Snap(v.x), Snap(v.y), Snap(v.z)); }

SPMeshGeometry BoxGeometry(float a, float b, float c, const Vec3& base, float mass)
{
    SPMeshGeometry g;
    g.shape = SPMeshGeometry::kBox;
    g.a = a;
    g.b = b;
    g.c = c;
    g.position = base;
    g.mass = mass;
    return g;
}

// One strip of the road's cross-section from the offset `left` to `right` (to the left of the
// direction of travel), at heights hLeft and hRight, for every sample; a side marked as lifted
// rises with the ramps.
void RoadStrip(MeshBuilder& mesh, const Track& track, const std::vector<double>& samples, const RoadShape& s,
               double left, double hLeft, bool liftLeft, double right, double hRight, bool liftRight, float uLeft,
               float uRight, double vPerUnit)
{
    const size_t first = mesh.VertexCount();
    for (double d : samples) {
        const TrackPoint p = track.At(d);
        const double lift = RoadLift(s, d);
        const double zLeft = hLeft + (liftLeft ? lift : 0.0), zRight = hRight + (liftRight ? lift : 0.0);
        const double slope = (zLeft - zRight) / (left - right);
        const double nx = -std::sin(p.heading), ny = std::cos(p.heading);
        const Vec3 normal = Vec3Normalize(Vec3(static_cast<float>(-slope * nx), static_cast<float>(-slope * ny), 1.0f));
        const float v = static_cast<float>(d * vPerUnit);
        mesh.Vertex(Vec3(static_cast<float>(p.x + nx * left), static_cast<float>(p.y + ny * left),
                         static_cast<float>(zLeft)),
                    normal, uLeft, v);
        mesh.Vertex(Vec3(static_cast<float>(p.x + nx * right), static_cast<float>(p.y + ny * right),
                         static_cast<float>(zRight)),
                    normal, uRight, v);
    }
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
        const auto l0 = static_cast<uint16_t>(first + 2 * i), r0 = static_cast<uint16_t>(l0 + 1);
        const auto l1 = static_cast<uint16_t>(l0 + 2), r1 = static_cast<uint16_t>(l0 + 3);
        mesh.Triangle(l0, r0, r1);
        mesh.Triangle(l0, r1, l1);
    }
}

// The road surface and both shoulders; u follows the road picture's columns (gravel, asphalt,
// gravel) and v repeats the centre line's dash a whole number of times along the road. With
// walls, flat gravel verges at the road's height run out to the walls instead of the shoulders.
void RoadSurface(MeshBuilder& mesh, const Track& track, const RoadShape& s)
{
    const std::vector<double> samples = RoadSamples(track, s, 10.0, 2.5);
    const double dash = 8.0;
    const double vPerUnit = std::max(1.0, std::round(track.Length() / dash)) / track.Length();
    const double half = s.width / 2.0;
    const bool walled = s.walls.kind != WallKind::None;
    const double outer = walled ? s.walls.width / 2.0 : half + s.shoulder;
    const double edge = walled ? s.height : s.ground;
    RoadStrip(mesh, track, samples, s, outer, edge, walled, half, s.height, true, 0.0f, 0.125f, vPerUnit);
    RoadStrip(mesh, track, samples, s, half, s.height, true, -half, s.height, true, 0.125f, 0.875f, vPerUnit);
    RoadStrip(mesh, track, samples, s, -half, s.height, true, -outer, edge, walled, 0.875f, 1.0f, vPerUnit);
}

// A point of a wall's cross-section: how far beyond the corridor's edge, how high above the
// corridor's floor (or on the ground beside it), and its column of the wall's picture.
struct ProfilePoint {
    double out;
    double z;
    bool onGround;
    float u;
};

// The cross-section of a kind of wall from the corridor outwards: the inner face, the top and
// the back down to the ground. The inner faces are steep, so a car that meets one at a slant
// slides along it rather than climbing it.
std::vector<ProfilePoint> WallProfile(WallKind kind, double h)
{
    switch (kind) {
    case WallKind::Bank:  // stone-faced below, grass on the top and down the long back
        return {{0.0, 0.0, false, 0.0f}, {0.5, h, false, 0.45f}, {1.7, h, false, 0.6f}, {2.7 + h, 0.0, true, 1.0f}};
    case WallKind::Rock:  // a quarry's cliff with a broad rough top
        return {{0.0, 0.0, false, 0.0f}, {0.4, h, false, 0.5f}, {3.0, h + 0.6, false, 0.8f}, {3.5, 0.0, true, 1.0f}};
    case WallKind::Fence:  // boards on the inside, a thin top, the back straight down
        return {{0.0, 0.0, false, 0.0f}, {0.0, h, false, 0.8f}, {0.3, h, false, 0.85f}, {0.3, 0.0, true, 1.0f}};
    case WallKind::None:
        break;
    }
    return {};
}

// Adds a triangle wound so that it faces along `normal`.
void FacingTriangle(MeshBuilder& mesh, const std::vector<Vec3>& at, size_t first, size_t a, size_t b, size_t c,
                    const Vec3& normal)
{
    const Vec3 face = Vec3Cross(at[b] - at[a], at[c] - at[a]);
    const auto index = [first](size_t i) { return static_cast<uint16_t>(first + i); };
    if (Vec3Dot(face, normal) >= 0.0f)
        mesh.Triangle(index(a), index(b), index(c));
    else
        mesh.Triangle(index(a), index(c), index(b));
}

// One side's wall (sign 1 on the side of positive offsets, -1 on the other): a strip between each
// two neighbouring points of the profile, along every sample of the road. `back` false leaves out
// the last strip, the one down to the ground behind the wall.
void WallSide(MeshBuilder& mesh, const Track& track, const std::vector<double>& samples, const RoadShape& s,
              double sign, const std::vector<ProfilePoint>& profile, double vPerUnit, bool back = true)
{
    const double inner = s.walls.width / 2.0;
    const size_t strips = back ? profile.size() - 1 : profile.size() - 2;
    for (size_t k = 0; k < strips; ++k) {
        const ProfilePoint& a = profile[k];
        const ProfilePoint& b = profile[k + 1];
        const size_t first = mesh.VertexCount();
        std::vector<Vec3> at;
        std::vector<Vec3> normals;
        for (double d : samples) {
            const TrackPoint p = track.At(d);
            const double floor = s.height + RoadLift(s, d);
            const Vec3 outward(static_cast<float>(-sign * std::sin(p.heading)),
                               static_cast<float>(sign * std::cos(p.heading)), 0.0f);
            const auto place = [&](const ProfilePoint& q, double& z) {
                z = q.onGround ? s.ground : floor + q.z;
                const double lateral = inner + q.out;
                return Vec3(static_cast<float>(p.x + outward.x * lateral), static_cast<float>(p.y + outward.y * lateral),
                            static_cast<float>(z));
            };
            double za = 0.0, zb = 0.0;
            const Vec3 A = place(a, za), B = place(b, zb);
            // The section's direction turned a quarter: inwards on the inner face, up on the top.
            const Vec3 normal = Vec3Normalize(outward * static_cast<float>(-(zb - za)) +
                                              Vec3(0.0f, 0.0f, static_cast<float>(b.out - a.out)));
            const float v = static_cast<float>(d * vPerUnit);
            mesh.Vertex(A, normal, a.u, v);
            mesh.Vertex(B, normal, b.u, v);
            at.insert(at.end(), {A, B});
            normals.push_back(normal);
        }
        for (size_t i = 0; i + 1 < samples.size(); ++i) {
            const size_t a0 = 2 * i, b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
            FacingTriangle(mesh, at, first, a0, b0, b1, normals[i]);
            FacingTriangle(mesh, at, first, a0, b1, a1, normals[i]);
        }
    }
}

// A block across the corridor at a distance along the road, `depth` long along it, as high and
// a little wider than the walls: the corridor's ends are closed.
void EndBlock(MeshBuilder& mesh, const Track& track, const RoadShape& s, double from, double depth)
{
    const double reach = s.walls.width / 2.0 + 1.0;
    std::vector<Vec3> corners;
    Vec3 centre(0.0f, 0.0f, 0.0f);
    for (double d : {from, from + depth}) {
        const TrackPoint p = track.At(d);
        const double floor = s.height + RoadLift(s, d);
        for (double lateral : {-reach, reach})
            for (double z : {s.ground, floor + s.walls.height}) {
                const Vec3 c(static_cast<float>(p.x - std::sin(p.heading) * lateral),
                             static_cast<float>(p.y + std::cos(p.heading) * lateral), static_cast<float>(z));
                corners.push_back(c);
                centre = centre + c * 0.125f;
            }
    }
    // Corner i: bit 2 the distance along, bit 1 the side, bit 0 low or high.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    std::vector<Vec3> triangles;
    for (const auto& f : faces)
        triangles.insert(triangles.end(), {corners[f[0]], corners[f[1]], corners[f[2]], corners[f[0]], corners[f[2]],
                                           corners[f[3]]});
    mesh.Solid(triangles, centre, 0.25f);
}

SPMeshNode Named(const std::string& name)
{
    SPMeshNode node;
    node.name = name;
    return node;
}

// A drum standing on its axis (z), centred on its origin.
void Drum(MeshBuilder& mesh, float radius, float halfHeight, int sides)
{
    for (int i = 0; i <= sides; ++i) {
        const double a = 2.0 * M_PI * i / sides;
        const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
        const float u = static_cast<float>(i) / sides;
        mesh.Vertex(Vec3(radius * c, radius * s, -halfHeight), Vec3(c, s, 0.0f), u, 1.0f);
        mesh.Vertex(Vec3(radius * c, radius * s, halfHeight), Vec3(c, s, 0.0f), u, 0.0f);
    }
    for (int i = 0; i < sides; ++i) {
        const auto b0 = static_cast<uint16_t>(2 * i), t0 = static_cast<uint16_t>(b0 + 1);
        const auto b1 = static_cast<uint16_t>(b0 + 2), t1 = static_cast<uint16_t>(b0 + 3);
        mesh.Triangle(b0, b1, t1);
        mesh.Triangle(b0, t1, t0);
    }
    for (float z : {-halfHeight, halfHeight}) {
        const Vec3 normal(0.0f, 0.0f, z > 0.0f ? 1.0f : -1.0f);
        const uint16_t centre = mesh.Vertex(Vec3(0.0f, 0.0f, z), normal, 0.5f, 0.5f);
        for (int i = 0; i <= sides; ++i) {
            const double a = 2.0 * M_PI * i / sides;
            const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
            mesh.Vertex(Vec3(radius * c, radius * s, z), normal, 0.5f + 0.5f * c, 0.5f + 0.5f * s);
        }
        for (int i = 0; i < sides; ++i) {
            const auto p0 = static_cast<uint16_t>(centre + 1 + i), p1 = static_cast<uint16_t>(p0 + 1);
            if (z > 0.0f)
                mesh.Triangle(centre, p0, p1);
            else
                mesh.Triangle(centre, p1, p0);
        }
    }
}

// An octahedron with every face cut in four, pushed out to a sphere of radius 1 and each corner
// moved in or out by up to `jitter`.
std::vector<Vec3> Pebble(float jitter, uint32_t seed)
{
    const Vec3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const auto onSphere = [&](const Vec3& v) {
        const Vec3 n = Vec3Normalize(v);
        // The same corner gets the same push from every face that shares it.
        const auto key = static_cast<uint32_t>(std::lround(n.x * 1000) * 7919 + std::lround(n.y * 1000) * 104729 +
                                               std::lround(n.z * 1000) * 1299709);
        const float push = 1.0f + jitter * (static_cast<float>(Hash(key ^ seed) % 2001) / 1000.0f - 1.0f);
        return Vec3(n.x * push, n.y * push, n.z * push);
    };
    std::vector<Vec3> out;
    for (int sx : {0, 1})
        for (int sy : {2, 3})
            for (int sz : {4, 5}) {
                const Vec3 a = axes[sx], b = axes[sy], c = axes[sz];
                const Vec3 ab = (a + b) * 0.5f, bc = (b + c) * 0.5f, ca = (c + a) * 0.5f;
                const Vec3 faces[4][3] = {{a, ab, ca}, {ab, b, bc}, {ca, bc, c}, {ab, bc, ca}};
                for (const auto& f : faces)
                    for (const Vec3& v : f)
                        out.push_back(onSphere(v));
            }
    return out;
}

std::vector<Vec3> Scaled(std::vector<Vec3> points, const Vec3& scale, const Vec3& offset)
{
    for (Vec3& p : points)
        p = Vec3(p.x * scale.x + offset.x, p.y * scale.y + offset.y, p.z * scale.z + offset.z);
    return points;
}

}  // namespace

double RoadLift(const RoadShape& shape, double d)
{
    double lift = 0.0;
    for (const HillDesc& h : shape.hills)
        if (d > h.at && d < h.at + h.length)
            lift += h.height * 0.5 * (1.0 - std::cos(2.0 * M_PI * (d - h.at) / h.length));
    // A jump rises evenly to its top and falls back evenly to its end.
    for (const RampDesc& r : shape.ramps) {
        const double top = r.at + r.length, end = r.End();
        if (d > r.at && d < end)
            lift += d <= top ? r.height * (d - r.at) / r.length : r.height * (end - d) / (end - top);
    }
    return lift;
}

std::vector<double> RoadSamples(const Track& track, const RoadShape& shape, double straightStep, double turnStep)
{
    std::vector<double> samples = track.Samples(straightStep, turnStep);
    // A ramp's foot, top and end are corners of the surface; a hill is a curve.
    for (const RampDesc& r : shape.ramps)
        samples.insert(samples.end(), {r.at, r.at + r.length, r.End()});
    for (const HillDesc& h : shape.hills) {
        const int pieces = std::max(4, static_cast<int>(std::ceil(h.length / turnStep)));
        for (int k = 0; k <= pieces; ++k)
            samples.push_back(h.at + h.length * k / pieces);
    }
    std::sort(samples.begin(), samples.end());
    // Sums of lengths may miss each other by a rounding: such near twins would make slivers.
    samples.erase(std::unique(samples.begin(), samples.end(), [](double a, double b) { return b - a < 1e-6; }),
                  samples.end());
    return samples;
}

uint16_t MeshBuilder::Vertex(const Vec3& position, const Vec3& normal, float u, float v)
{
    SPVertex vertex{};
    const Vec3 p = SnapVec(position), n = SnapVec(normal);
    vertex.x = p.x;
    vertex.y = p.y;
    vertex.z = p.z;
    vertex.nx = n.x;
    vertex.ny = n.y;
    vertex.nz = n.z;
    vertex.diffuse = 0xffffffffu;
    vertex.u = Snap(u);
    vertex.v = Snap(v);
    m_node.vertices.push_back(vertex);
    return static_cast<uint16_t>(m_node.vertices.size() - 1);
}

void MeshBuilder::Triangle(uint16_t a, uint16_t b, uint16_t c)
{
    m_node.indices.insert(m_node.indices.end(), {a, b, c});
}

void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const float uv[8])
{
    const Vec3 normal = Vec3Normalize(Vec3Cross(b - a, c - a));
    const uint16_t i0 = Vertex(a, normal, uv[0], uv[1]);
    const uint16_t i1 = Vertex(b, normal, uv[2], uv[3]);
    const uint16_t i2 = Vertex(c, normal, uv[4], uv[5]);
    const uint16_t i3 = Vertex(d, normal, uv[6], uv[7]);
    Triangle(i0, i1, i2);
    Triangle(i0, i2, i3);
}

void MeshBuilder::Box(const Vec3& centre, const Vec3& half, float texelUnit, unsigned faces)
{
    // Each face: its outward normal and the two axes spanning it, ordered so that corners
    // (-s,-t), (+s,-t), (+s,+t), (-s,+t) run counter-clockwise seen from outside.
    struct Face {
        Vec3 normal, s, t;
    };
    const Face sides[6] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const auto along = [&](const Vec3& axis) { return std::fabs(Vec3Dot(axis, half)) * 2.0f; };
    for (int k = 0; k < 6; ++k) {
        if ((faces & (1u << k)) == 0)
            continue;
        const Face& f = sides[k];
        const float su = texelUnit > 0.0f ? along(f.s) / texelUnit : 1.0f;
        const float tv = texelUnit > 0.0f ? along(f.t) / texelUnit : 1.0f;
        Vec3 corners[4];
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) {
            const Vec3 unit = f.normal + f.s * signs[i][0] + f.t * signs[i][1];
            corners[i] = centre + Vec3(unit.x * half.x, unit.y * half.y, unit.z * half.z);
        }
        const float uv[8] = {0.0f, tv, su, tv, su, 0.0f, 0.0f, 0.0f};
        Quad(corners[0], corners[1], corners[2], corners[3], uv);
    }
}

void MeshBuilder::Solid(const std::vector<Vec3>& triangles, const Vec3& inside, float uvScale)
{
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        Vec3 a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        Vec3 normal = Vec3Cross(b - a, c - a);
        const Vec3 centroid = (a + b + c) * (1.0f / 3.0f);
        if (Vec3Dot(normal, centroid - inside) < 0.0f) {
            std::swap(b, c);
            normal = normal * -1.0f;
        }
        normal = Vec3Normalize(normal);
        // Each face takes the plane it faces most for its texture coordinates.
        const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
        const auto uv = [&](const Vec3& p, float& u, float& v) {
            if (az >= ax && az >= ay) {
                u = p.x * uvScale;
                v = p.y * uvScale;
            } else if (ax >= ay) {
                u = p.y * uvScale;
                v = p.z * uvScale;
            } else {
                u = p.x * uvScale;
                v = p.z * uvScale;
            }
        };
        float u[3], v[3];
        uv(a, u[0], v[0]);
        uv(b, u[1], v[1]);
        uv(c, u[2], v[2]);
        const uint16_t i0 = Vertex(a, normal, u[0], v[0]);
        const uint16_t i1 = Vertex(b, normal, u[1], v[1]);
        const uint16_t i2 = Vertex(c, normal, u[2], v[2]);
        Triangle(i0, i1, i2);
    }
}

SPMeshNode RoadMesh(const Track& track, const RoadShape& shape)
{
    SPMeshNode node = Named("road");
    MeshBuilder mesh(node);
    RoadSurface(mesh, track, shape);
    return node;
}

std::string WallPicture(WallKind kind)
{
    switch (kind) {
    case WallKind::Bank:
        return "bank.tga";
    case WallKind::Rock:
        return "rock.tga";
    case WallKind::Fence:
        return "fence.tga";
    case WallKind::None:
        break;
    }
    return "";
}

double CorridorReach(const RoadShape& shape)
{
    if (shape.walls.kind == WallKind::None)
        return shape.width / 2.0 + shape.shoulder;
    const std::vector<ProfilePoint> profile = WallProfile(shape.walls.kind, shape.walls.height);
    return shape.walls.width / 2.0 + profile.back().out;
}

namespace {

// nearBack false leaves out the back of the wall on the side of positive offsets (see WallsMesh).
void AddWalls(MeshBuilder& mesh, const Track& track, const RoadShape& shape, bool nearBack = true)
{
    if (shape.walls.kind == WallKind::None)
        return;
    const std::vector<double> samples = RoadSamples(track, shape, 10.0, 2.5);
    const std::vector<ProfilePoint> profile = WallProfile(shape.walls.kind, shape.walls.height);
    // The picture repeats every 4 units along the road, a whole number of times.
    const double vPerUnit = std::max(1.0, std::round(track.Length() / 4.0)) / track.Length();
    for (double sign : {1.0, -1.0})
        WallSide(mesh, track, samples, shape, sign, profile, vPerUnit, sign < 0.0 || nearBack);
    EndBlock(mesh, track, shape, 0.0, 1.0);
    EndBlock(mesh, track, shape, track.Length() - 1.0, 1.0);
}

}  // namespace

SPMeshNode WallsMesh(const Track& track, const RoadShape& shape)
{
    SPMeshNode node = Named("walls");
    MeshBuilder mesh(node);
    // The chase camera stands on the +y side of a track along +x, some 10 units across from the
    // car: with the car in the near lane its eye is beyond the near wall, lower than a cliff's
    // top, and the wall's back would fill the picture. The near wall is drawn from the road's side
    // only (its inner face and its top, both culled from behind and below), as the tunnels are;
    // its body keeps the back (RoadCollisionMesh).
    AddWalls(mesh, track, shape, false);
    return node;
}

SPMeshNode RoadCollisionMesh(const Track& track, const RoadShape& shape)
{
    SPMeshNode node = Named("road_phys");
    MeshBuilder mesh(node);
    RoadSurface(mesh, track, shape);
    AddWalls(mesh, track, shape);
    // The ground around the road, so that a car leaving it has somewhere to land.
    float minX = node.vertices[0].x, maxX = minX, minY = node.vertices[0].y, maxY = minY;
    for (const SPVertex& v : node.vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y);
        maxY = std::max(maxY, v.y);
    }
    const double cell = 10.0;
    const auto down = [&](double v) { return std::floor((v - shape.margin) / cell) * cell; };
    const auto up = [&](double v) { return std::ceil((v + shape.margin) / cell) * cell; };
    const double x0 = down(minX), x1 = up(maxX), y0 = down(minY), y1 = up(maxY);
    const int columns = static_cast<int>(std::lround((x1 - x0) / cell));
    const int rows = static_cast<int>(std::lround((y1 - y0) / cell));
    const size_t first = mesh.VertexCount();
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c)
            mesh.Vertex(Vec3(static_cast<float>(x0 + c * cell), static_cast<float>(y0 + r * cell),
                             static_cast<float>(shape.ground)),
                        Vec3(0.0f, 0.0f, 1.0f), static_cast<float>(c), static_cast<float>(r));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const auto a = static_cast<uint16_t>(first + r * (columns + 1) + c);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto d = static_cast<uint16_t>(a + columns + 1);
            mesh.Triangle(a, b, static_cast<uint16_t>(d + 1));
            mesh.Triangle(a, static_cast<uint16_t>(d + 1), d);
        }
    return node;
}

SPMeshNode LandMesh(float extent, float height)
{
    SPMeshNode node = Named("land");
    MeshBuilder mesh(node);
    const float h = extent / 2.0f;
    const Vec3 up(0.0f, 0.0f, 1.0f);
    const float corners[4][4] = {{-h, -h, 0, 0}, {h, -h, 1, 0}, {h, h, 1, 1}, {-h, h, 0, 1}};
    for (const auto& c : corners) {
        mesh.Vertex(Vec3(c[0], c[1], height), up, c[2], c[3]);
        node.vertices.back().u2 = Snap(c[2] * 0.2 * extent);
        node.vertices.back().v2 = Snap(c[3] * 0.2 * extent);
    }
    mesh.Triangle(0, 1, 2);
    mesh.Triangle(0, 2, 3);
    return node;
}

SPMeshNode TunnelMesh(double length, const RoadShape& shape, double height)
{
    SPMeshNode node = Named("tunnel");
    MeshBuilder mesh(node);
    const float half = static_cast<float>(length / 2.0);
    // Between walls the tunnel is as wide as the corridor: its mouths would catch a car that
    // wandered towards a wall.
    const float inner = static_cast<float>(shape.walls.kind != WallKind::None ? shape.walls.width / 2.0
                                                                             : shape.width / 2.0 + shape.shoulder / 2.0);
    const float bottom = static_cast<float>(shape.ground - shape.height);  // the ground, from the road's height
    const float top = static_cast<float>(height);
    const float roof = 0.8f;
    const float texel = 4.0f;
    // The walls reach into the roof, so no wall face lies on a roof face.
    const float wallTop = top + roof / 2.0f;
    // The chase camera stands on the +y side of a track along +x, a little above and beyond the
    // near wall, and looks across the road: that wall and the roof are cut away, drawn only from
    // inside (the wall's face towards the road, the roof's ceiling), so from the camera's side the
    // tunnel is open and the cars in it stay in view. Their bodies stay whole.
    for (float side : {1.0f, -1.0f})
        mesh.Box(Vec3(0.0f, side * (inner + 0.5f), (bottom + wallTop) / 2.0f),
                 Vec3(half, 0.5f, (wallTop - bottom) / 2.0f), texel,
                 side > 0.0f ? MeshBuilder::kMinusY : MeshBuilder::kAllFaces);
    mesh.Box(Vec3(0.0f, 0.0f, top + roof / 2.0f), Vec3(half, inner + 1.0f, roof / 2.0f), texel, MeshBuilder::kMinusZ);

    // A negative mass makes the body an animated one: it holds still and is never simulated.
    const float mass = -1.0f;
    const float length2 = static_cast<float>(length);
    node.body = BoxGeometry(length2, top + roof - bottom, 2.0f * (inner + 1.0f), Vec3(0.0f, 0.0f, bottom), mass);
    for (float side : {1.0f, -1.0f})
        node.geometries.push_back(
            BoxGeometry(length2, top - bottom, 1.0f, Vec3(0.0f, side * (inner + 0.5f), bottom), mass));
    node.geometries.push_back(BoxGeometry(length2, roof, 2.0f * (inner + 1.0f), Vec3(0.0f, 0.0f, top), mass));
    return node;
}

bool CatalogueModel(const std::string& name, Model& out)
{
    Model m;
    m.name = name;
    if (name == "crate") {
        SPMeshNode node = Named("crate");
        MeshBuilder(node).Box(Vec3(0.0f, 0.0f, 0.0f), Vec3(0.5f, 0.5f, 0.5f), 0.0f);
        node.body = BoxGeometry(1.0f, 1.0f, 1.0f, Vec3(0.0f, 0.0f, -0.5f), 50.0f);
        node.geometries.push_back(node.body);
        m.nodes.push_back(node);
        m.p3d = true;
        m.restHeight = 0.5f;
        m.texture = "crate.tga";
    } else if (name == "barrel") {
        SPMeshNode node = Named("barrel");
        MeshBuilder mesh(node);
        Drum(mesh, 0.4f, 0.6f, 16);
        node.body = BoxGeometry(0.8f, 1.2f, 0.8f, Vec3(0.0f, 0.0f, -0.6f), 80.0f);
        node.geometries.push_back(node.body);
        m.nodes.push_back(node);
        m.p3d = true;
        m.restHeight = 0.6f;
        m.texture = "barrel.tga";
    } else if (name == "rock") {
        SPMeshNode node = Named("rock");
        MeshBuilder(node).Solid(Scaled(Pebble(0.12f, 7u), Vec3(1.6f, 1.2f, 0.9f), Vec3(0.0f, 0.0f, 0.0f)),
                                Vec3(0.0f, 0.0f, 0.0f), 0.5f);
        // A still obstacle: an animated body that cars cannot push.
        node.body = BoxGeometry(3.0f, 1.7f, 2.2f, Vec3(0.0f, 0.0f, -0.9f), -1.0f);
        node.geometries.push_back(node.body);
        m.nodes.push_back(node);
        m.p3d = true;
        m.restHeight = 0.5f;  // partly sunk into the ground
        m.texture = "rock.tga";
    } else if (name == "gate") {
        // A checkpoint arch across the road: two posts and a banner, facing along local x.
        SPMeshNode node = Named("gate");
        MeshBuilder mesh(node);
        for (float side : {1.0f, -1.0f})
            mesh.Box(Vec3(0.0f, side * 8.0f, 2.5f), Vec3(0.3f, 0.3f, 2.5f), 0.0f);
        mesh.Box(Vec3(0.0f, 0.0f, 5.3f), Vec3(0.2f, 8.3f, 0.6f), 0.0f);
        m.nodes.push_back(node);
        m.texture = "paint.tga";
    } else if (name == "pole") {
        // A wooden pole with a cross-arm across the road's direction (local y); the level strings
        // one wire through each end of the arm, pole to pole (the level file's wire groups).
        SPMeshNode node = Named("pole");
        MeshBuilder mesh(node);
        mesh.Box(Vec3(0.0f, 0.0f, 3.5f), Vec3(0.12f, 0.12f, 3.5f), 0.0f);
        mesh.Box(Vec3(0.0f, 0.0f, 6.6f), Vec3(0.08f, 1.1f, 0.08f), 0.0f);
        m.nodes.push_back(node);
        m.texture = "crate.tga";
        m.keys = {{"linekeypoint", "0, 1, 6.7"}, {"linekeypoint", "0, -1, 6.7"}, {"linecolor", "ff1a1a1a"}};
    } else if (name == "barrier") {
        // A bank of earth across the road's end, as wide as the road and its shoulders: a still
        // body (an animated one: cars cannot push it), deep along the road.
        SPMeshNode node = Named("barrier");
        const Vec3 half(6.0f, 9.0f, 3.0f);
        MeshBuilder(node).Box(Vec3(0.0f, 0.0f, 0.0f), half, 2.0f);
        node.body = BoxGeometry(2.0f * half.x, 2.0f * half.z, 2.0f * half.y, Vec3(0.0f, 0.0f, -half.z), -1.0f);
        node.geometries.push_back(node.body);
        m.nodes.push_back(node);
        m.p3d = true;
        m.restHeight = 2.4f;  // sunk to the ground beside the road
        m.texture = "rock.tga";
    } else if (name == "bonus_fast") {
        SPMeshNode node = Named("bonus");
        const Vec3 e[6] = {{0.5f, 0, 0}, {-0.5f, 0, 0}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 0, 0.7f}, {0, 0, -0.7f}};
        std::vector<Vec3> faces;
        for (int x : {0, 1})
            for (int y : {2, 3})
                for (int z : {4, 5})
                    faces.insert(faces.end(), {e[x], e[y], e[z]});
        MeshBuilder(node).Solid(faces, Vec3(0.0f, 0.0f, 0.0f), 1.0f);
        m.nodes.push_back(node);
        m.restHeight = 1.2f;  // floats above the road
        m.texture = "bonus.tga";
    } else {
        return false;
    }
    out = std::move(m);
    return true;
}

std::vector<std::string> CatalogueNames() { return {"barrel", "barrier", "bonus_fast", "crate", "gate", "pole", "rock"}; }

}  // namespace LevelGen
