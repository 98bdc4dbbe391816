#pragma once
#include <vector>

#include "Platform/Math.h"

// An oriented box: centre and half-size in the owner's local space, placed in the world by
// m_world. UpdateCorners precomputes the world corners, face planes and extent so that the
// tests do no matrix work.
//
// Corner i takes -/+ half-size per axis: 0 ---, 1 +--, 2 ++-, 3 -+-, 4 --+, 5 +-+, 6 +++, 7 -++.
// Planes, outward and not normalised: 0 z-, 1 x+, 2 y+, 3 x-, 4 y-, 5 z+.
class CPBoundingBox {
public:
    CPBoundingBox() = default;
    CPBoundingBox(const Vec3& centre, const Vec3& halfSize);
    virtual ~CPBoundingBox() = default;

    void UpdateCorners();
    // Tests the ray against the six faces. A face hit nearer than distance shortens distance and
    // sets hitPlane; a ray starting inside the box hits nothing. Calling it on several boxes with
    // the same distance leaves the nearest hit.
    bool IntersectRay(const Vec3& origin, const Vec3& direction, float& distance, Plane& hitPlane) const;

    Vec3 m_centre;
    Vec3 m_halfSize;
    Mat4 m_transform = MatIdentity();  // carried with the box; the box itself never reads it
    Vec3 m_corners[8];
    Plane m_planes[6];
    Vec3 m_min;
    Vec3 m_max;
    Mat4 m_world = MatIdentity();  // local matrix times the owner's world matrix
    Mat4 m_local = MatIdentity();
};

// Axis-aligned bounds kept by every game object.
struct SPAxisBox {
    static constexpr float kEmptyExtent = 1000000.0f;

    Vec3 min;
    Vec3 max;
    Vec3 halfSize;
    Vec3 centre;

    // No boxes give the empty extent (min 1000000, max -1000000), leaving centre and half-size.
    void FromBoxes(const std::vector<CPBoundingBox>& boxes);
    void FromOrientedBox(const CPBoundingBox& box);
    void Merge(const SPAxisBox& other);
    void UpdateCentre();
    // Grows min and max by the eight corners projected with g_ShadowMatrix. Corners the matrix
    // cannot project (w of 0, as while the matrix is still all zeros) are left out.
    void AddShadow();

    bool ContainsPoint(const Vec3& p) const;
    bool IntersectSphere(const Vec3& point, float radius) const;
    // direction must be of unit length.
    bool IntersectSegment(const Vec3& origin, const Vec3& direction, float length) const;
};

// Projects geometry along the sun onto the ground; all zeros until a level sets it.
extern Mat4 g_ShadowMatrix;

// Distance along the ray to the plane, or -1 when the ray runs parallel to it or leaves through
// its front; negative when the plane lies behind the origin.
float RayPlaneDistance(const Vec3& origin, const Vec3& direction, const Plane& plane);
// For a point already on the triangle's plane.
bool PointInTriangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c);
// acos and asin with the argument clamped to [-1, 1].
float SafeAcos(float x);
float SafeAsin(float x);
