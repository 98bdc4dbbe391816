/*
 * Turns eye, target, up, field of view and clip distances into view, projection and sky matrices,
 * then derives six inward-facing frustum planes from the inverse view-projection. Update must run
 * after the owner changes those values and sets a dirty flag. IsBoxVisible and GetScreenRay read
 * what the last Update built. The drawn-view getters let a picture show a pose blended through
 * m_pose, caching the blended matrices per picture in mutable members.
 */
#include "Render/PPerspectiveCamera.h"

#include "Core/PConfigManager.h"

namespace {

// The normal is the cross product of two edges from p0, so which side is positive depends on the
// winding of the three points; d puts p0 on the plane.
Plane PlaneThrough(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    const Vec3 n = Vec3Cross(p1 - p0, p2 - p0);
    return {n.x, n.y, n.z, -Vec3Dot(n, p0)};
}

} // namespace

bool CPPerspectiveCamera::Update()
{
    if (!m_viewDirty && !m_projectionDirty)
        return false;
    if (m_viewDirty) {
        // Resetting m_drawnFor makes SettleDrawn rebuild its cached matrices instead of serving
        // ones made for the old pose.
        m_pose.Place({m_eye, m_target, m_up});
        m_drawnFor = kNoPicture;
        m_view = MatLookAtLH(m_eye, m_target, m_up);
        m_viewDirty = false;
        m_viewInverse = MatInverse(m_view);
        const Vec3 direction = m_target - m_eye;
        // The sky view looks from the origin along the same direction, so the sky turns with the
        // camera but never moves with the eye.
        m_skyView = MatLookAtLH(Vec3(0.0f, 0.0f, 0.0f), direction, m_up);
        m_skyViewInverse = MatInverse(m_skyView);
    }
    if (m_projectionDirty) {
        // A zero screen height would divide by zero, so the aspect falls back to 1; 1024 by 768
        // gives about 1.333.
        const float aspect = Config::screenHeight != 0 ? static_cast<float>(Config::screenWidth) / static_cast<float>(Config::screenHeight) : 1.0f;
        m_projection = MatPerspectiveFovLH(m_fov, aspect, m_near, m_far);
        m_skyProjection = MatPerspectiveFovLH(m_fov, aspect, m_near, 1000.0f);
        m_projectionDirty = false;
    }
    // Both products and the inverse depend on view and projection alike, so they are rebuilt after
    // either change.
    m_viewProjection = MatMultiply(m_view, m_projection);
    m_skyViewProjection = MatMultiply(m_skyView, m_skyProjection);
    m_viewProjectionInverse = MatInverse(m_viewProjection);

    // Corners of the clip volume back in world space: c[z][y][x], x and y from -1 to 1.
    Vec3 c[2][2][2];
    for (int z = 0; z < 2; ++z) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 2; ++x) {
                // z is 0 for the near face and 1 for the far face; dividing by w below brings each
                // corner back to world space.
                const Vec4 p = Vec4Transform(Vec4(x ? 1.0f : -1.0f, y ? 1.0f : -1.0f, static_cast<float>(z), 1.0f),
                                             m_viewProjectionInverse);
                const float w = p.w != 0.0f ? p.w : 1.0f;
                c[z][y][x] = Vec3(p.x / w, p.y / w, p.z / w);
            }
        }
    }
    m_planes[0] = PlaneThrough(c[0][0][0], c[0][1][0], c[0][1][1]);  // near
    m_planes[1] = PlaneThrough(c[1][0][0], c[1][1][1], c[1][1][0]);  // far
    m_planes[2] = PlaneThrough(c[0][0][0], c[1][0][0], c[1][1][0]);  // left
    m_planes[3] = PlaneThrough(c[0][0][1], c[1][1][1], c[1][0][1]);  // right
    m_planes[4] = PlaneThrough(c[0][1][0], c[1][1][0], c[1][1][1]);  // top
    m_planes[5] = PlaneThrough(c[0][0][0], c[1][0][1], c[1][0][0]);  // bottom
    // The winding of a triple depends on the handedness the matrices give; the inside is what
    // counts, so each plane is turned to face the frustum's centre.
    Vec3 centre(0.0f, 0.0f, 0.0f);
    for (const auto& face : c)
        for (const auto& row : face)
            for (const Vec3& corner : row)
                centre += corner;
    centre = centre * 0.125f;
    for (Plane& p : m_planes) {
        // Flipping any plane with the centre behind it leaves the inside positive for every plane,
        // which IsBoxVisible relies on.
        if (PlaneDotCoord(p, centre) < 0.0f)
            p = Plane(-p.a, -p.b, -p.c, -p.d);
    }
    return true;
}

bool CPPerspectiveCamera::IsBoxVisible(const Vec3* min, const Vec3* max) const
{
    for (const Plane& p : m_planes) {
        bool inFront = false;
        for (int i = 0; i < 8 && !inFront; ++i) {
            // Bits 0, 1 and 2 of i pick max or min for x, y and z; for example, i = 5 is (max.x,
            // min.y, max.z).
            const Vec3 corner((i & 1) ? max->x : min->x, (i & 2) ? max->y : min->y, (i & 4) ? max->z : min->z);
            inFront = PlaneDotCoord(p, corner) > 0.0f;
        }
        if (!inFront)
            return false;
    }
    return true;
}

Vec3 CPPerspectiveCamera::GetScreenRay(float x, float y) const
{
    // Screen fractions become clip coordinates with y flipped, so (0, 0) maps to (-1, 1) and (1,
    // 1) to (1, -1).
    const Vec4 p = Vec4Transform(Vec4(2.0f * x - 1.0f, 1.0f - 2.0f * y, 1.0f, 1.0f), MatInverse(m_viewProjection));
    const float w = p.w != 0.0f ? p.w : 1.0f;
    return Vec3Normalize(Vec3(p.x / w, p.y / w, p.z / w) - m_eye);
}

CPPerspectiveCamera::SPPose BlendPlacement(const CPPerspectiveCamera::SPPose& from, const CPPerspectiveCamera::SPPose& to,
                                           float t)
{
    // Two opposite ups blend to nothing: the later one stands then.
    const Vec3 up = Vec3Normalize(Vec3Lerp(from.up, to.up, t));
    return {Vec3Lerp(from.eye, to.eye, t), Vec3Lerp(from.target, to.target, t), Vec3LengthSq(up) > 0.0f ? up : to.up};
}

CPPerspectiveCamera::SPPose CPPerspectiveCamera::GetDrawnPose(const SPPicture& picture) const
{
    return m_pose.Blends(picture) ? m_pose.Shown(picture) : SPPose{m_eye, m_target, m_up};
}

const Mat4& CPPerspectiveCamera::GetDrawnView(const SPPicture& picture) const
{
    if (!m_pose.Blends(picture))
        return m_view;
    SettleDrawn(picture);
    return m_drawnView;
}

const Mat4& CPPerspectiveCamera::GetDrawnViewInverse(const SPPicture& picture) const
{
    if (!m_pose.Blends(picture))
        return m_viewInverse;
    SettleDrawn(picture);
    return m_drawnViewInverse;
}

void CPPerspectiveCamera::SettleDrawn(const SPPicture& picture) const
{
    // The cache is keyed by picture, so repeated calls for one picture reuse the matrices built
    // here.
    if (m_drawnFor == picture)
        return;
    const SPPose pose = m_pose.Shown(picture);
    m_drawnView = MatLookAtLH(pose.eye, pose.target, pose.up);
    m_drawnViewInverse = MatInverse(m_drawnView);
    m_drawnFor = picture;
}
