/*
 * Bounding-volume geometry for oriented and axis-aligned boxes. UpdateCorners turns a
 * CPBoundingBox's centre, half-size and m_world matrix into eight world corners, six outward face
 * planes and a world-space min/max. IntersectRay then tests those faces one by one with
 * RayPlaneDistance and PointInTriangle. SPAxisBox holds min/max plus centre/halfSize; it is built
 * from oriented boxes, grown by merging or by shadow projection, and answers point, sphere and
 * segment tests. UpdateCorners must run after any change to a box or its matrix before rays are
 * cast at it.
 */
#include "Core/Geometry.h"

#include <algorithm>
#include <cmath>

// Projection read by SPAxisBox::AddShadow; it must hold the shadow transform before that runs.
Mat4 g_ShadowMatrix;

namespace {

// Smallest half-size UpdateCorners allows, so a flat box still has face edges of nonzero length
// whose cross products give a normal.
constexpr float kMinHalfSize = 0.001f;

// Sign of the half-size per axis for each corner.
constexpr float kCornerSigns[8][3] = {
    {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
};

// Per face: the corners a, b, c that span its plane as (c - a) x (b - a), then the two triangles
// that cover it. The x- face takes 3, 7, 4 so that its normal, like the others, points out.
struct FaceCorners {
    int a, b, c;
    int first[3];
    int second[3];
};
constexpr FaceCorners kFaces[6] = {
    {0, 1, 2, {0, 1, 2}, {0, 2, 3}},  // z-
    {1, 5, 6, {1, 5, 6}, {1, 2, 6}},  // x+
    {2, 6, 7, {2, 6, 7}, {2, 7, 3}},  // y+
    {3, 7, 4, {3, 4, 7}, {3, 4, 0}},  // x-
    {0, 4, 5, {0, 4, 5}, {0, 5, 1}},  // y-
    {5, 4, 7, {4, 5, 6}, {4, 6, 7}},  // z+
};

// 0 is x, 1 is y, anything else z.
float Axis(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Whether the edge (a, b) counts for a point at (u, w) in the triangle's projection: p.u lies
// within the edge's u range and p.w is not above the edge there.
bool EdgeCounts(float pu, float pw, float au, float aw, float bu, float bw)
{
    // Only an edge whose u span covers p.u can lie above or below p.
    if (pu < std::min(au, bu) || pu > std::max(au, bu))
        return false;
    // An edge along the w axis has no single height at p.u; it never counts (it would be 0 / 0).
    if (au == bu)
        return false;
    // Height of the edge at p.u by linear interpolation. Example: edge (2,0)-(0,2) at u = 0.5
    // gives 0 + (0.5 - 2) * 2 / -2 = 1.5.
    const float edgeW = aw + (pu - au) * (bw - aw) / (bu - au);
    return pw <= edgeW;
}

} // namespace

// m_min and m_max start as the untransformed extents. Corners and planes are filled only by
// UpdateCorners, which must have run before IntersectRay.
CPBoundingBox::CPBoundingBox(const Vec3& centre, const Vec3& halfSize)
    : m_centre(centre), m_halfSize(halfSize), m_min(centre - halfSize), m_max(centre + halfSize)
{
}

void CPBoundingBox::UpdateCorners()
{
    // Clamps each half-size up to kMinHalfSize in place, so the stored box itself changes.
    for (float* h : {&m_halfSize.x, &m_halfSize.y, &m_halfSize.z})
        if (!(*h >= kMinHalfSize))  // also catches NaN
            *h = kMinHalfSize;

    for (int i = 0; i < 8; ++i) {
        const Vec3 local(m_centre.x + kCornerSigns[i][0] * m_halfSize.x, m_centre.y + kCornerSigns[i][1] * m_halfSize.y,
                         m_centre.z + kCornerSigns[i][2] * m_halfSize.z);
        // Corners are moved into world space by m_world, so the planes and extents below are
        // world-space too.
        m_corners[i] = Vec3TransformCoord(local, m_world);
    }

    for (int k = 0; k < 6; ++k) {
        const Vec3& a = m_corners[kFaces[k].a];
        const Vec3& b = m_corners[kFaces[k].b];
        const Vec3& c = m_corners[kFaces[k].c];
        // With the table's corner order the cross product points out of the box; the plane passes
        // through corner a.
        m_planes[k] = PlaneFromPointNormal(a, Vec3Cross(c - a, b - a));
    }

    // The world-space min/max of the eight corners replaces the constructor's untransformed
    // extents.
    m_min = m_max = m_corners[0];
    for (int i = 1; i < 8; ++i) {
        m_min = Vec3Minimize(m_min, m_corners[i]);
        m_max = Vec3Maximize(m_max, m_corners[i]);
    }
}

// distance is both input and output. Only hits nearer than its value on entry count, and it ends
// at the nearest hit, so the caller starts it at the farthest range wanted.
bool CPBoundingBox::IntersectRay(const Vec3& origin, const Vec3& direction, float& distance, Plane& hitPlane) const
{
    bool hit = false;
    for (int k = 0; k < 6; ++k) {
        // A face whose normal does not oppose the ray comes back as -1 and is skipped. With
        // outward normals, only faces the ray enters through count, and a ray starting inside the
        // box hits nothing.
        const float t = RayPlaneDistance(origin, direction, m_planes[k]);
        // The negated form also drops a NaN t.
        if (!(t >= 0.0f && t < distance))
            continue;
        const Vec3 p = origin + direction * t;
        const FaceCorners& face = kFaces[k];
        const bool inFirst = PointInTriangle(p, m_corners[face.first[0]], m_corners[face.first[1]], m_corners[face.first[2]]);
        if (inFirst ||
            PointInTriangle(p, m_corners[face.second[0]], m_corners[face.second[1]], m_corners[face.second[2]])) {
            distance = t;
            hitPlane = m_planes[k];
            hit = true;
        }
    }
    return hit;
}

void SPAxisBox::FromBoxes(const std::vector<CPBoundingBox>& boxes)
{
    // Empty input sets min to kEmptyExtent and max to its negation on each axis, and leaves centre
    // and halfSize as they were.
    if (boxes.empty()) {
        min = Vec3(kEmptyExtent, kEmptyExtent, kEmptyExtent);
        max = Vec3(-kEmptyExtent, -kEmptyExtent, -kEmptyExtent);
        return;
    }
    min = boxes[0].m_min;
    max = boxes[0].m_max;
    for (const CPBoundingBox& box : boxes) {
        min = Vec3Minimize(min, box.m_min);
        max = Vec3Maximize(max, box.m_max);
    }
    UpdateCentre();
}

void SPAxisBox::FromOrientedBox(const CPBoundingBox& box)
{
    // Takes the oriented box's stored extents, which are world-space only after its UpdateCorners.
    min = box.m_min;
    max = box.m_max;
    halfSize = (max - min) / 2.0f;
    centre = min + halfSize;
}

void SPAxisBox::Merge(const SPAxisBox& other)
{
    min = Vec3Minimize(min, other.min);
    max = Vec3Maximize(max, other.max);
    UpdateCentre();
}

void SPAxisBox::UpdateCentre()
{
    centre = (min + max) / 2.0f;
    halfSize = (max - min) / 2.0f;
}

void SPAxisBox::AddShadow()
{
    // Each bit of i picks hi or lo on one axis (bit 0 x, bit 1 y, bit 2 z); for example, i = 5 is
    // (hi.x, lo.y, hi.z).
    const Vec3 lo = min, hi = max;
    for (int i = 0; i < 8; ++i) {
        const Vec3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        const Vec4 h = Vec3Transform(corner, g_ShadowMatrix);
        // Skips a corner the projection sends to infinity instead of dividing by zero.
        if (h.w == 0.0f)
            continue;
        const Vec3 p(h.x / h.w, h.y / h.w, h.z / h.w);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            continue;
        // The box grows to hold the projected corners as well as its own. Centre and halfSize are
        // not updated here, and ContainsPoint and IntersectSegment read them, so UpdateCentre must
        // come before those calls.
        min = Vec3Minimize(min, p);
        max = Vec3Maximize(max, p);
    }
}

bool SPAxisBox::ContainsPoint(const Vec3& p) const
{
    // The comparisons are strict, so a point exactly on a face is outside. The test reads centre
    // and halfSize, not min and max.
    return std::fabs(centre.x - p.x) < halfSize.x && std::fabs(centre.y - p.y) < halfSize.y &&
           std::fabs(centre.z - p.z) < halfSize.z;
}

bool SPAxisBox::IntersectSphere(const Vec3& point, float radius) const
{
    // Squared distance from the point to the nearest point of the box, summed per axis. Example:
    // box 0..1 on every axis and point (3, 0.5, 0.5): only x is outside, by 2, so distanceSq is 4
    // and a radius of 2 just touches and counts.
    float distanceSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float v = Axis(point, i);
        float outside = 0.0f;
        if (v < Axis(min, i))
            outside = Axis(min, i) - v;
        else if (v > Axis(max, i))
            outside = v - Axis(max, i);
        distanceSq += outside * outside;
    }
    return distanceSq <= radius * radius;
}

bool SPAxisBox::IntersectSegment(const Vec3& origin, const Vec3& direction, float length) const
{
    // Separating axes: the three box axes, then the segment crossed with each of them.
    const float h = length / 2.0f;
    // The segment runs from origin to origin + direction * length; mid is its centre and h its
    // half length, in lengths of direction.
    const Vec3 mid = origin + direction * h;
    const Vec3 d = centre - mid;
    const Vec3& e = halfSize;
    const Vec3 a(std::fabs(direction.x), std::fabs(direction.y), std::fabs(direction.z));
    // Box axes: the two are apart if their centres are farther apart on an axis than the box's
    // half-size plus the segment's projected half-length.
    if (a.x * h + e.x < std::fabs(d.x) || a.y * h + e.y < std::fabs(d.y) || a.z * h + e.z < std::fabs(d.z))
        return false;
    // Axes of the segment crossed with x, y and z: the segment projects to a point on each, so
    // only the box's radius there, made of the other two half-sizes, is compared.
    if (a.z * e.y + a.y * e.z < std::fabs(d.y * direction.z - d.z * direction.y))
        return false;
    if (a.x * e.z + a.z * e.x < std::fabs(d.z * direction.x - d.x * direction.z))
        return false;
    if (a.x * e.y + a.y * e.x < std::fabs(d.x * direction.y - d.y * direction.x))
        return false;
    return true;
}

float RayPlaneDistance(const Vec3& origin, const Vec3& direction, const Plane& plane)
{
    const float denominator = PlaneDotNormal(plane, direction);
    // A ray parallel to the plane (0) or running along its normal gets -1. This avoids the
    // division by zero, and IntersectRay rejects the value.
    if (denominator >= 0.0f)
        return -1.0f;
    // Example: plane z = 0 with normal (0, 0, 1), origin (0, 0, 5), direction (0, 0, -1):
    // denominator -1, origin's value 5, so t = 5.
    return -(PlaneDotCoord(plane, origin) / denominator);
}

bool PointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c)
{
    // The normal picks the projection: the axis on which it is largest is dropped, which keeps the
    // projected triangle as large as possible.
    const Vec3 n = Vec3Cross(a - b, c - b);
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int u = 0, w = 0;
    if (nz >= nx && nz >= ny) {
        u = 0;
        w = 1;
    } else if (ny >= nz && ny >= nx) {
        u = 0;
        w = 2;
    } else if (nx >= nz && nx >= ny) {
        u = 1;
        w = 2;
    } else {
        return false;  // a normal with NaN in it
    }

    const float pu = Axis(p, u), pw = Axis(p, w);
    int counted = 0;
    counted += EdgeCounts(pu, pw, Axis(a, u), Axis(a, w), Axis(b, u), Axis(b, w));
    counted += EdgeCounts(pu, pw, Axis(b, u), Axis(b, w), Axis(c, u), Axis(c, w));
    counted += EdgeCounts(pu, pw, Axis(c, u), Axis(c, w), Axis(a, u), Axis(a, w));
    // A vertical line through p meets the outline above p exactly once only when p is inside.
    // Example: triangle (0,0), (2,0), (0,2) and p (0.5, 0.5): the bottom edge lies below p, the
    // slanted edge at 1.5 lies above it, and the vertical edge never counts, so counted is 1.
    return counted == 1;
}

// Clamping keeps rounding such as 1.0000001 from turning the result into NaN.
float SafeAcos(float x) { return std::acos(std::clamp(x, -1.0f, 1.0f)); }

float SafeAsin(float x) { return std::asin(std::clamp(x, -1.0f, 1.0f)); }
