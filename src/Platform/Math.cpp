/*
 * Implements the out-of-line parts of the math header: matrix products and inversion, the standard
 * transform builders, quaternion conversions, planes and an interpolation between two placements.
 * Points are row vectors, so translation sits in row 3 and a * b applies a first; every builder
 * here writes its entries in that layout. MatBlend ties the pieces together: SplitPlacement takes
 * a matrix apart into scale, a quaternion from QuatRotationMatrix and translation, and the blend
 * rebuilds a matrix through QuatSlerp and MatRotationQuat. Both inverse forms share one cofactor
 * routine and differ only in how they treat a singular matrix.
 */
#include "Platform/Math.h"

Mat4 Mat4::operator*(const Mat4& other) const { return MatMultiply(*this, other); }

// Exact float comparison of all sixteen entries: 0 and -0 compare equal, and any NaN entry makes
// the matrices unequal, even to themselves.
bool Mat4::operator==(const Mat4& other) const
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m[r][c] != other.m[r][c])
                return false;
    return true;
}

Mat4 MatIdentity()
{
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Exact match only, so a product that should be the identity but carries rounding error reports
// false.
bool MatIsIdentity(const Mat4& m) { return m == MatIdentity(); }

Mat4 MatMultiply(const Mat4& a, const Mat4& b)
{
    // Writing into a separate local lets a caller pass the same matrix as a, b and the
    // destination.
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

Mat4 MatTranspose(const Mat4& m)
{
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = m.m[c][r];
    return out;
}

namespace {

// Inverse by cofactors built from the 2x2 minors of the top and bottom row pairs.
bool Invert(const Mat4& in, Mat4& out, float& det)
{
    const auto& a = in.m;
    // s0..s5 are the 2x2 minors of rows 0 and 1 over the column pairs 01, 02, 03, 12, 13, 23;
    // c0..c5 are those of rows 2 and 3 over the same pairs in reverse order, so each s pairs with
    // its complementary c.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    // Laplace expansion over the complementary minor pairs gives the determinant without a
    // separate pass.
    det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    // Only an exact 0 is rejected, and out is left untouched in that case; the callers rely on
    // that to decide what a singular input returns.
    if (det == 0.0f)
        return false;
    const float inv = 1.0f / det;

    // Each entry is a 3x3 cofactor, written from one row's entries and the opposite pair's minors,
    // already transposed into the adjugate and scaled by 1/det.
    out = Mat4((a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv,
               (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv,
               (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv,
               (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv,

               (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv,
               (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv,
               (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv,
               (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv,

               (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv,
               (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv,
               (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv,
               (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv,

               (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv,
               (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv,
               (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv,
               (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv);
    return true;
}

} // namespace

Mat4 MatInverse(const Mat4& m, float* determinant)
{
    // Starting from the identity is what makes a singular input return the identity, because
    // Invert skips writing out.
    Mat4 out = MatIdentity();
    float det = 0.0f;
    Invert(m, out, det);
    if (determinant)
        *determinant = det;
    return out;
}

Mat4* MatInverse(Mat4* out, float* determinant, const Mat4* m)
{
    // Inverting into a local keeps *out unchanged when the matrix is singular, and also lets out
    // alias m.
    Mat4 result;
    float det = 0.0f;
    const bool ok = Invert(*m, result, det);
    if (determinant)
        *determinant = det;
    if (!ok)
        return nullptr;
    *out = result;
    return out;
}

Mat4 MatTranslation(float x, float y, float z)
{
    Mat4 out = MatIdentity();
    out.m[3][0] = x;
    out.m[3][1] = y;
    out.m[3][2] = z;
    return out;
}

Mat4 MatScaling(float x, float y, float z)
{
    // Mat4 starts all zeros, so only the diagonal needs setting, and m[3][3] must be 1 for points
    // to keep w = 1.
    Mat4 out;
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = z;
    out.m[3][3] = 1.0f;
    return out;
}

Mat4 MatRotationX(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 out = MatIdentity();
    out.m[1][1] = c;
    // With row vectors, (0, 1, 0) * M is row 1, so row 1 = (0, c, s) turns y towards z.
    out.m[1][2] = s;
    out.m[2][1] = -s;
    out.m[2][2] = c;
    return out;
}

Mat4 MatRotationY(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 out = MatIdentity();
    out.m[0][0] = c;
    out.m[0][2] = -s;
    out.m[2][0] = s;
    out.m[2][2] = c;
    return out;
}

Mat4 MatRotationZ(float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 out = MatIdentity();
    out.m[0][0] = c;
    out.m[0][1] = s;
    out.m[1][0] = -s;
    out.m[1][1] = c;
    return out;
}

Mat4 MatRotationAxis(const Vec3& axis, float angle)
{
    const Vec3 v = Vec3Normalize(axis);
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    Mat4 out = MatIdentity();
    out.m[0][0] = t * v.x * v.x + c;
    out.m[0][1] = t * v.x * v.y + s * v.z;
    out.m[0][2] = t * v.x * v.z - s * v.y;
    out.m[1][0] = t * v.x * v.y - s * v.z;
    out.m[1][1] = t * v.y * v.y + c;
    out.m[1][2] = t * v.y * v.z + s * v.x;
    out.m[2][0] = t * v.x * v.z + s * v.y;
    out.m[2][1] = t * v.y * v.z - s * v.x;
    out.m[2][2] = t * v.z * v.z + c;
    return out;
}

Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    // Row-vector order: the leftmost matrix acts first, so roll is applied before pitch, then yaw.
    return MatRotationZ(roll) * MatRotationX(pitch) * MatRotationY(yaw);
}

Mat4 MatRotationQuat(const Quat& q)
{
    // Assumes a unit quaternion; the formulas use 1 - 2(...) on the diagonal and do not divide by
    // the length.
    Mat4 out = MatIdentity();
    out.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    out.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
    out.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
    out.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
    out.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    out.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
    out.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
    out.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
    out.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    return out;
}

Mat4 MatLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up)
{
    // The camera basis goes into the columns so a point is projected onto each axis; the last row
    // moves eye to the origin. Example: eye (0, 0, -5), at the origin, up y gives x = (1, 0, 0), y
    // = (0, 1, 0), z = (0, 0, 1), last row (0, 0, 5), so eye maps to (0, 0, 0).
    const Vec3 z = Vec3Normalize(at - eye);
    const Vec3 x = Vec3Normalize(Vec3Cross(up, z));
    const Vec3 y = Vec3Cross(z, x);
    return {x.x, y.x, z.x, 0.0f,
            x.y, y.y, z.y, 0.0f,
            x.z, y.z, z.z, 0.0f,
            -Vec3Dot(x, eye), -Vec3Dot(y, eye), -Vec3Dot(z, eye), 1.0f};
}

Mat4 MatPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar)
{
    // yScale is the cotangent of half the vertical field of view; m[2][3] = 1 copies view z into w
    // for the perspective divide.
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    const float xScale = yScale / aspect;
    const float depth = zFar / (zFar - zNear);
    Mat4 out;
    out.m[0][0] = xScale;
    out.m[1][1] = yScale;
    out.m[2][2] = depth;
    out.m[2][3] = 1.0f;
    // Clip z is depth * (z - zNear), so after dividing by w = z it is 0 at zNear and 1 at zFar;
    // for zNear 1 and zFar 101, depth is 1.01.
    out.m[3][2] = -zNear * depth;
    return out;
}

Mat4 MatOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Mat4 out = MatIdentity();
    out.m[0][0] = 2.0f / (right - left);
    out.m[1][1] = 2.0f / (top - bottom);
    out.m[2][2] = 1.0f / (zFar - zNear);
    // Maps left to -1 and right to 1 (x = left gives (left - right) / (right - left) = -1),
    // likewise bottom and top, and z from zNear..zFar onto 0..1.
    out.m[3][0] = (left + right) / (left - right);
    out.m[3][1] = (top + bottom) / (bottom - top);
    out.m[3][2] = zNear / (zNear - zFar);
    return out;
}

Mat4 MatShadow(const Vec4& light, const Plane& plane)
{
    const Plane p = PlaneNormalize(plane);
    const float dot = PlaneDot(p, light);
    const float n[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light.x, light.y, light.z, light.w};
    Mat4 out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = (r == c ? dot : 0.0f) - n[r] * l[c];
    return out;
}

Quat QuatNormalize(const Quat& q)
{
    const float length = QuatLength(q);
    // A zero quaternion gives all zeros, not the identity rotation.
    return length == 0.0f ? Quat() : Quat(q.x / length, q.y / length, q.z / length, q.w / length);
}

Quat QuatMultiply(const Quat& a, const Quat& b)
{
    return {b.w * a.x + b.x * a.w + b.y * a.z - b.z * a.y,
            b.w * a.y - b.x * a.z + b.y * a.w + b.z * a.x,
            b.w * a.z + b.x * a.y - b.y * a.x + b.z * a.w,
            b.w * a.w - b.x * a.x - b.y * a.y - b.z * a.z};
}

Quat QuatSlerp(const Quat& a, const Quat& b, float t)
{
    // Weights start as a plain linear blend; a negative dot flips b's weight so the path takes the
    // shorter of the two arcs between the same rotations.
    float wa = 1.0f - t;
    float wb = t;
    float dot = QuatDot(a, b);
    if (dot < 0.0f) {
        wb = -wb;
        dot = -dot;
    }
    // Only when the angle is large enough for sin(theta) to be safely nonzero are the weights
    // replaced by sin((1 - t) theta) / sin(theta) and sin(t theta) / sin(theta). Example: dot 0, t
    // 0.5 gives theta pi/2 and both weights about 0.707. The linear path leaves the length off 1.
    if (1.0f - dot > 0.001f) {
        const float theta = std::acos(dot);
        const float s = std::sin(theta);
        wa = std::sin(theta * wa) / s;
        wb = std::sin(theta * wb) / s;
    }
    return a * wa + b * wb;
}

Quat QuatRotationAxis(const Vec3& axis, float angle)
{
    const Vec3 v = Vec3Normalize(axis);
    const float s = std::sin(angle / 2.0f);
    // Half angle: a unit axis gives a unit quaternion.
    return {v.x * s, v.y * s, v.z * s, std::cos(angle / 2.0f)};
}

Quat QuatRotationYawPitchRoll(float yaw, float pitch, float roll)
{
    const float sy = std::sin(yaw / 2.0f), cy = std::cos(yaw / 2.0f);
    const float sp = std::sin(pitch / 2.0f), cp = std::cos(pitch / 2.0f);
    const float sr = std::sin(roll / 2.0f), cr = std::cos(roll / 2.0f);
    return {sy * cp * sr + cy * sp * cr,
            sy * cp * cr - cy * sp * sr,
            cy * cp * sr - sy * sp * cr,
            cy * cp * cr + sy * sp * sr};
}

Quat QuatRotationMatrix(const Mat4& mat)
{
    const auto& m = mat.m;
    // trace > 1 means the 3x3 diagonal sum is positive, so w is the largest component and s = 4w
    // cannot be near 0; the identity gives s = 4 and w = 1.
    const float trace = m[0][0] + m[1][1] + m[2][2] + 1.0f;
    if (trace > 1.0f) {
        const float s = 2.0f * std::sqrt(trace);
        return {(m[1][2] - m[2][1]) / s, (m[2][0] - m[0][2]) / s, (m[0][1] - m[1][0]) / s, 0.25f * s};
    }
    // Near a half turn: build from the largest diagonal entry to keep the square root well away from 0.
    int i = 0;
    if (m[1][1] > m[0][0])
        i = 1;
    if (m[2][2] > m[i][i])
        i = 2;
    if (i == 0) {
        const float s = 2.0f * std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);
        return {0.25f * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] - m[2][1]) / s};
    }
    if (i == 1) {
        const float s = 2.0f * std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);
        return {(m[0][1] + m[1][0]) / s, 0.25f * s, (m[1][2] + m[2][1]) / s, (m[2][0] - m[0][2]) / s};
    }
    const float s = 2.0f * std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);
    return {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, 0.25f * s, (m[0][1] - m[1][0]) / s};
}

Plane PlaneNormalize(const Plane& p)
{
    // Dividing d by the same length keeps the plane in place, and with a unit normal PlaneDotCoord
    // becomes a signed distance.
    const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length == 0.0f)
        return {};
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

Plane PlaneFromPointNormal(const Vec3& point, const Vec3& normal)
{
    // d = -point . normal, so the given point satisfies the plane equation.
    return {normal.x, normal.y, normal.z, -Vec3Dot(point, normal)};
}

Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c)
{
    // Collinear or coincident points give a zero cross product, which normalises to zero and
    // yields the zero plane.
    return PlaneFromPointNormal(a, Vec3Normalize(Vec3Cross(b - a, c - a)));
}

namespace {

// A matrix as scale, then rotation, then translation (rows: v * M).
struct SPPlacement {
    Vec3 scale;
    Quat rotation;
    Vec3 translation;
};

// False for a matrix that is not such a placement: a projection, a zero scale or a shear.
bool SplitPlacement(const Mat4& m, SPPlacement* out)
{
    // Column 3 must be (0, 0, 0, 1); anything else is a projection or perspective term that has no
    // place in scale, rotation and translation.
    if (m.m[0][3] != 0.0f || m.m[1][3] != 0.0f || m.m[2][3] != 0.0f || m.m[3][3] != 1.0f)
        return false;
    Vec3 axes[3];
    float scale[3];
    for (int i = 0; i < 3; ++i) {
        axes[i] = Vec3(m.m[i][0], m.m[i][1], m.m[i][2]);
        // Each row's length is that axis's scale; the test is written as !(x > tiny) so a NaN
        // length is also rejected.
        scale[i] = Vec3Length(axes[i]);
        if (!(scale[i] > 1e-12f) || !std::isfinite(scale[i]))
            return false;
        axes[i] = axes[i] / scale[i];
    }
    // A mirror is a negative scale along x, so what is left turns.
    if (Vec3Dot(Vec3Cross(axes[0], axes[1]), axes[2]) < 0.0f) {
        scale[0] = -scale[0];
        axes[0] = -axes[0];
    }
    constexpr float kSkew = 1e-3f;
    // The unit axes must be nearly perpendicular (each dot at most 0.001); larger dots mean a
    // shear, which one quaternion cannot carry.
    if (std::fabs(Vec3Dot(axes[0], axes[1])) > kSkew || std::fabs(Vec3Dot(axes[0], axes[2])) > kSkew ||
        std::fabs(Vec3Dot(axes[1], axes[2])) > kSkew)
        return false;
    Mat4 turn = MatIdentity();
    for (int i = 0; i < 3; ++i) {
        turn.m[i][0] = axes[i].x;
        turn.m[i][1] = axes[i].y;
        turn.m[i][2] = axes[i].z;
    }
    out->scale = Vec3(scale[0], scale[1], scale[2]);
    // Normalised because rounding in the unit axes can leave the quaternion slightly off length.
    out->rotation = QuatNormalize(QuatRotationMatrix(turn));
    out->translation = Vec3(m.m[3][0], m.m[3][1], m.m[3][2]);
    return true;
}

} // namespace

Mat4 MatBlend(const Mat4& a, const Mat4& b, float t)
{
    // Written as !(t > 0) so a NaN t also returns a unchanged.
    if (!(t > 0.0f))
        return a;
    if (t >= 1.0f)
        return b;
    SPPlacement from, to;
    if (!SplitPlacement(a, &from) || !SplitPlacement(b, &to)) {
        Mat4 out;
        // Fallback when either matrix does not split: a straight entry-by-entry blend.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[r][c] = a.m[r][c] + t * (b.m[r][c] - a.m[r][c]);
        return out;
    }
    // The slerp result is renormalised because its near-parallel path returns a linear blend of
    // unequal length, and MatRotationQuat assumes unit length.
    Mat4 out = MatRotationQuat(QuatNormalize(QuatSlerp(from.rotation, to.rotation, t)));
    const Vec3 scale = Vec3Lerp(from.scale, to.scale, t);
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r][c] *= s[r];
    const Vec3 at = Vec3Lerp(from.translation, to.translation, t);
    out.m[3][0] = at.x;
    out.m[3][1] = at.y;
    out.m[3][2] = at.z;
    return out;
}
