#pragma once
#include <cmath>

// pi as every angle in the game uses it, and the factor that turns degrees into radians.
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kDegreesToRadians = kPi / 180.0f;

// Vectors, matrices, quaternions and planes with the classic Direct3D conventions: row vectors
// transformed as v * M, row-major storage (m[row][column], translation in row 3), left-handed
// view and projection helpers with clip depth [0, 1]. Normalising a zero vector gives zero.
//
// Every operation has a value form (Vec3Cross(a, b)) and an out-pointer form
// (Vec3Cross(&out, &a, &b)) that returns out and allows out to alias an input.
// Where this differs from the original library it says so beside the declaration.

struct Vec2 {
    float x = 0.0f, y = 0.0f;

    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

    Vec2& operator+=(const Vec2& v) { x += v.x; y += v.y; return *this; }
    Vec2& operator-=(const Vec2& v) { x -= v.x; y -= v.y; return *this; }
    Vec2& operator*=(float f) { x *= f; y *= f; return *this; }
    Vec2& operator/=(float f) { const float inv = 1.0f / f; x *= inv; y *= inv; return *this; }
    Vec2 operator+() const { return *this; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator+(const Vec2& v) const { return {x + v.x, y + v.y}; }
    Vec2 operator-(const Vec2& v) const { return {x - v.x, y - v.y}; }
    Vec2 operator*(float f) const { return {x * f, y * f}; }
    Vec2 operator/(float f) const { const float inv = 1.0f / f; return {x * inv, y * inv}; }
    friend Vec2 operator*(float f, const Vec2& v) { return v * f; }
    bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    Vec3& operator+=(const Vec3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vec3& operator-=(const Vec3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vec3& operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
    Vec3& operator/=(float f) { const float inv = 1.0f / f; x *= inv; y *= inv; z *= inv; return *this; }
    Vec3 operator+() const { return *this; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator+(const Vec3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec3 operator-(const Vec3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec3 operator*(float f) const { return {x * f, y * f, z * f}; }
    Vec3 operator/(float f) const { const float inv = 1.0f / f; return {x * inv, y * inv, z * inv}; }
    friend Vec3 operator*(float f, const Vec3& v) { return v * f; }
    bool operator==(const Vec3&) const = default;
};

struct Vec4 {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr Vec4(const Vec3& v, float w_) : x(v.x), y(v.y), z(v.z), w(w_) {}

    Vec4& operator+=(const Vec4& v) { x += v.x; y += v.y; z += v.z; w += v.w; return *this; }
    Vec4& operator-=(const Vec4& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return *this; }
    Vec4& operator*=(float f) { x *= f; y *= f; z *= f; w *= f; return *this; }
    Vec4& operator/=(float f) { return *this *= 1.0f / f; }
    Vec4 operator+() const { return *this; }
    Vec4 operator-() const { return {-x, -y, -z, -w}; }
    Vec4 operator+(const Vec4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    Vec4 operator-(const Vec4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    Vec4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    Vec4 operator/(float f) const { return *this * (1.0f / f); }
    friend Vec4 operator*(float f, const Vec4& v) { return v * f; }
    bool operator==(const Vec4&) const = default;
};

// x, y, z the vector part, w the scalar part. The product a * b is the rotation a followed by b.
struct Quat {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    Quat operator+(const Quat& q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    Quat operator-(const Quat& q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    Quat operator-() const { return {-x, -y, -z, -w}; }
    Quat operator*(float f) const { return {x * f, y * f, z * f, w * f}; }
    Quat operator/(float f) const { return *this * (1.0f / f); }
    Quat operator*(const Quat& q) const;
    friend Quat operator*(float f, const Quat& q) { return q * f; }
    bool operator==(const Quat&) const = default;
};

// a x + b y + c z + d = 0; (a, b, c) is the normal.
struct Plane {
    float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}

    Vec3 Normal() const { return {a, b, c}; }
    bool operator==(const Plane&) const = default;
};

// All zeros until set.
struct Mat4 {
    float m[4][4] = {};

    constexpr Mat4() = default;
    constexpr Mat4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                   float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    float& operator()(int row, int column) { return m[row][column]; }
    float operator()(int row, int column) const { return m[row][column]; }
    Mat4 operator*(const Mat4& other) const;
    Mat4& operator*=(const Mat4& other) { return *this = *this * other; }
    bool operator==(const Mat4& other) const;
};

// --- Vec2 -------------------------------------------------------------------------------------
inline float Vec2Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
inline float Vec2LengthSq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
inline float Vec2Length(const Vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline Vec2 Vec2Normalize(const Vec2& v)
{
    const float length = Vec2Length(v);
    return length == 0.0f ? Vec2() : Vec2(v.x / length, v.y / length);
}
inline Vec2 Vec2Lerp(const Vec2& a, const Vec2& b, float s) { return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)}; }

// --- Vec3 -------------------------------------------------------------------------------------
inline float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Vec3Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float Vec3LengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Vec3Length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
inline Vec3 Vec3Normalize(const Vec3& v)
{
    const float length = Vec3Length(v);
    return length == 0.0f ? Vec3() : Vec3(v.x / length, v.y / length, v.z / length);
}
inline Vec3 Vec3Lerp(const Vec3& a, const Vec3& b, float s)
{
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z)};
}
inline Vec3 Vec3Minimize(const Vec3& a, const Vec3& b)
{
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
}
inline Vec3 Vec3Maximize(const Vec3& a, const Vec3& b)
{
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
}
// (v, 1) * M, all four components.
inline Vec4 Vec3Transform(const Vec3& v, const Mat4& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3]};
}
// (v, 1) * M divided by the resulting w. A w of 0 gives infinities or NaN, as in the original.
inline Vec3 Vec3TransformCoord(const Vec3& v, const Mat4& m)
{
    const Vec4 r = Vec3Transform(v, m);
    return {r.x / r.w, r.y / r.w, r.z / r.w};
}
// (v, 0) * M: rotation and scale only.
inline Vec3 Vec3TransformNormal(const Vec3& v, const Mat4& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// --- Vec4 -------------------------------------------------------------------------------------
inline float Vec4Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float Vec4LengthSq(const Vec4& v) { return Vec4Dot(v, v); }
inline float Vec4Length(const Vec4& v) { return std::sqrt(Vec4Dot(v, v)); }
inline Vec4 Vec4Normalize(const Vec4& v)
{
    const float length = Vec4Length(v);
    return length == 0.0f ? Vec4() : Vec4(v.x / length, v.y / length, v.z / length, v.w / length);
}
inline Vec4 Vec4Lerp(const Vec4& a, const Vec4& b, float s) { return a + (b - a) * s; }
inline Vec4 Vec4Transform(const Vec4& v, const Mat4& m)
{
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2],
            v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3]};
}

// --- Matrices ---------------------------------------------------------------------------------
Mat4 MatIdentity();
bool MatIsIdentity(const Mat4& m);
// a * b: transforming by the result is transforming by a, then by b.
Mat4 MatMultiply(const Mat4& a, const Mat4& b);
Mat4 MatTranspose(const Mat4& m);
// The determinant goes to *determinant when given. A singular matrix (determinant 0) gives the
// identity here; the out-pointer form below keeps the original's contract (returns null, out untouched).
Mat4 MatInverse(const Mat4& m, float* determinant = nullptr);
Mat4 MatTranslation(float x, float y, float z);
Mat4 MatScaling(float x, float y, float z);
// Angles in radians; positive angles turn y towards z, z towards x and x towards y.
Mat4 MatRotationX(float angle);
Mat4 MatRotationY(float angle);
Mat4 MatRotationZ(float angle);
// The axis is normalised first; a zero axis leaves cos(angle) on the diagonal.
Mat4 MatRotationAxis(const Vec3& axis, float angle);
// Roll about z first, then pitch about x, then yaw about y.
Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll);
Mat4 MatRotationQuat(const Quat& q);
Mat4 MatLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Mat4 MatPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);
Mat4 MatOrthoOffCenterLH(float left, float right, float bottom, float top, float zNear, float zFar);
// Flattens geometry onto plane along light: a direction when light.w is 0, a point when it is 1.
Mat4 MatShadow(const Vec4& light, const Plane& plane);
// Not in the original library: the placement a fraction t of the way from a to b, for a picture
// drawn between two steps of the world. Translation and scale blend linearly and the rotation by a
// shortest-arc slerp, so a spinning wheel keeps its size (an entry-by-entry blend would shrink it
// half way through a half turn). t 0 or below gives a, 1 or above gives b, exactly. A matrix that
// is not a scale, rotation and translation (a shear, a projection, a zero scale) blends entry by entry.
Mat4 MatBlend(const Mat4& a, const Mat4& b, float t);
// Not in the original library: where a placement puts the origin (its translation row).
inline Vec3 MatOrigin(const Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// --- Quaternions ------------------------------------------------------------------------------
inline Quat QuatIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
inline float QuatDot(const Quat& a, const Quat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float QuatLengthSq(const Quat& q) { return QuatDot(q, q); }
inline float QuatLength(const Quat& q) { return std::sqrt(QuatDot(q, q)); }
inline Quat QuatConjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
Quat QuatNormalize(const Quat& q);
// The rotation a followed by the rotation b (the Hamilton product b a).
Quat QuatMultiply(const Quat& a, const Quat& b);
// Shortest-arc spherical interpolation; falls back to a linear blend when a and b nearly coincide.
Quat QuatSlerp(const Quat& a, const Quat& b, float t);
Quat QuatRotationAxis(const Vec3& axis, float angle);
Quat QuatRotationYawPitchRoll(float yaw, float pitch, float roll);
// The rotation part of m, which must be orthonormal.
Quat QuatRotationMatrix(const Mat4& m);

inline Quat Quat::operator*(const Quat& q) const { return QuatMultiply(*this, q); }

// --- Planes -----------------------------------------------------------------------------------
inline float PlaneDot(const Plane& p, const Vec4& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d * v.w; }
inline float PlaneDotCoord(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }
inline float PlaneDotNormal(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }
// Scales the plane to a unit normal; a zero normal gives the zero plane.
Plane PlaneNormalize(const Plane& p);
Plane PlaneFromPointNormal(const Vec3& point, const Vec3& normal);
// Unit normal (b - a) x (c - a).
Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);

// --- Out-pointer forms ------------------------------------------------------------------------
inline float Vec2Dot(const Vec2* a, const Vec2* b) { return Vec2Dot(*a, *b); }
inline float Vec2Length(const Vec2* v) { return Vec2Length(*v); }
inline float Vec2LengthSq(const Vec2* v) { return Vec2LengthSq(*v); }
inline Vec2* Vec2Normalize(Vec2* out, const Vec2* v) { *out = Vec2Normalize(*v); return out; }
inline Vec2* Vec2Lerp(Vec2* out, const Vec2* a, const Vec2* b, float s) { *out = Vec2Lerp(*a, *b, s); return out; }

inline float Vec3Dot(const Vec3* a, const Vec3* b) { return Vec3Dot(*a, *b); }
inline Vec3* Vec3Cross(Vec3* out, const Vec3* a, const Vec3* b) { *out = Vec3Cross(*a, *b); return out; }
inline float Vec3Length(const Vec3* v) { return Vec3Length(*v); }
inline float Vec3LengthSq(const Vec3* v) { return Vec3LengthSq(*v); }
inline Vec3* Vec3Normalize(Vec3* out, const Vec3* v) { *out = Vec3Normalize(*v); return out; }
inline Vec3* Vec3Lerp(Vec3* out, const Vec3* a, const Vec3* b, float s) { *out = Vec3Lerp(*a, *b, s); return out; }
inline Vec3* Vec3Minimize(Vec3* out, const Vec3* a, const Vec3* b) { *out = Vec3Minimize(*a, *b); return out; }
inline Vec3* Vec3Maximize(Vec3* out, const Vec3* a, const Vec3* b) { *out = Vec3Maximize(*a, *b); return out; }
inline Vec4* Vec3Transform(Vec4* out, const Vec3* v, const Mat4* m) { *out = Vec3Transform(*v, *m); return out; }
inline Vec3* Vec3TransformCoord(Vec3* out, const Vec3* v, const Mat4* m) { *out = Vec3TransformCoord(*v, *m); return out; }
inline Vec3* Vec3TransformNormal(Vec3* out, const Vec3* v, const Mat4* m) { *out = Vec3TransformNormal(*v, *m); return out; }

inline float Vec4Dot(const Vec4* a, const Vec4* b) { return Vec4Dot(*a, *b); }
inline float Vec4Length(const Vec4* v) { return Vec4Length(*v); }
inline float Vec4LengthSq(const Vec4* v) { return Vec4LengthSq(*v); }
inline Vec4* Vec4Normalize(Vec4* out, const Vec4* v) { *out = Vec4Normalize(*v); return out; }
inline Vec4* Vec4Lerp(Vec4* out, const Vec4* a, const Vec4* b, float s) { *out = Vec4Lerp(*a, *b, s); return out; }
inline Vec4* Vec4Transform(Vec4* out, const Vec4* v, const Mat4* m) { *out = Vec4Transform(*v, *m); return out; }

inline Mat4* MatIdentity(Mat4* out) { *out = MatIdentity(); return out; }
inline bool MatIsIdentity(const Mat4* m) { return MatIsIdentity(*m); }
inline Mat4* MatMultiply(Mat4* out, const Mat4* a, const Mat4* b) { *out = MatMultiply(*a, *b); return out; }
inline Mat4* MatTranspose(Mat4* out, const Mat4* m) { *out = MatTranspose(*m); return out; }
// Null, with out left as it was, when m is singular.
Mat4* MatInverse(Mat4* out, float* determinant, const Mat4* m);
inline Mat4* MatTranslation(Mat4* out, float x, float y, float z) { *out = MatTranslation(x, y, z); return out; }
inline Mat4* MatScaling(Mat4* out, float x, float y, float z) { *out = MatScaling(x, y, z); return out; }
inline Mat4* MatRotationX(Mat4* out, float angle) { *out = MatRotationX(angle); return out; }
inline Mat4* MatRotationY(Mat4* out, float angle) { *out = MatRotationY(angle); return out; }
inline Mat4* MatRotationZ(Mat4* out, float angle) { *out = MatRotationZ(angle); return out; }
inline Mat4* MatRotationAxis(Mat4* out, const Vec3* axis, float angle) { *out = MatRotationAxis(*axis, angle); return out; }
inline Mat4* MatRotationYawPitchRoll(Mat4* out, float yaw, float pitch, float roll)
{
    *out = MatRotationYawPitchRoll(yaw, pitch, roll);
    return out;
}
inline Mat4* MatRotationQuat(Mat4* out, const Quat* q) { *out = MatRotationQuat(*q); return out; }
inline Mat4* MatLookAtLH(Mat4* out, const Vec3* eye, const Vec3* at, const Vec3* up)
{
    *out = MatLookAtLH(*eye, *at, *up);
    return out;
}
inline Mat4* MatPerspectiveFovLH(Mat4* out, float fovY, float aspect, float zNear, float zFar)
{
    *out = MatPerspectiveFovLH(fovY, aspect, zNear, zFar);
    return out;
}
inline Mat4* MatOrthoOffCenterLH(Mat4* out, float left, float right, float bottom, float top, float zNear, float zFar)
{
    *out = MatOrthoOffCenterLH(left, right, bottom, top, zNear, zFar);
    return out;
}
inline Mat4* MatShadow(Mat4* out, const Vec4* light, const Plane* plane) { *out = MatShadow(*light, *plane); return out; }

inline Quat* QuatIdentity(Quat* out) { *out = QuatIdentity(); return out; }
inline float QuatDot(const Quat* a, const Quat* b) { return QuatDot(*a, *b); }
inline float QuatLength(const Quat* q) { return QuatLength(*q); }
inline float QuatLengthSq(const Quat* q) { return QuatLengthSq(*q); }
inline Quat* QuatConjugate(Quat* out, const Quat* q) { *out = QuatConjugate(*q); return out; }
inline Quat* QuatNormalize(Quat* out, const Quat* q) { *out = QuatNormalize(*q); return out; }
inline Quat* QuatMultiply(Quat* out, const Quat* a, const Quat* b) { *out = QuatMultiply(*a, *b); return out; }
inline Quat* QuatSlerp(Quat* out, const Quat* a, const Quat* b, float t) { *out = QuatSlerp(*a, *b, t); return out; }
inline Quat* QuatRotationAxis(Quat* out, const Vec3* axis, float angle) { *out = QuatRotationAxis(*axis, angle); return out; }
inline Quat* QuatRotationYawPitchRoll(Quat* out, float yaw, float pitch, float roll)
{
    *out = QuatRotationYawPitchRoll(yaw, pitch, roll);
    return out;
}
inline Quat* QuatRotationMatrix(Quat* out, const Mat4* m) { *out = QuatRotationMatrix(*m); return out; }

inline float PlaneDot(const Plane* p, const Vec4* v) { return PlaneDot(*p, *v); }
inline float PlaneDotCoord(const Plane* p, const Vec3* v) { return PlaneDotCoord(*p, *v); }
inline float PlaneDotNormal(const Plane* p, const Vec3* v) { return PlaneDotNormal(*p, *v); }
inline Plane* PlaneNormalize(Plane* out, const Plane* p) { *out = PlaneNormalize(*p); return out; }
inline Plane* PlaneFromPointNormal(Plane* out, const Vec3* point, const Vec3* normal)
{
    *out = PlaneFromPointNormal(*point, *normal);
    return out;
}
inline Plane* PlaneFromPoints(Plane* out, const Vec3* a, const Vec3* b, const Vec3* c)
{
    *out = PlaneFromPoints(*a, *b, *c);
    return out;
}
