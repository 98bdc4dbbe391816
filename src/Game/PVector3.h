#pragma once
#include <cmath>

#include "Platform/Math.h"

// The game code's own 3-vector, used beside Vec3 where game logic does its arithmetic.
struct CPVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    CPVector3() = default;
    CPVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    explicit CPVector3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}

    Vec3 ToVec3() const { return Vec3(x, y, z); }

    CPVector3 operator+(const CPVector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    CPVector3 operator-(const CPVector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    CPVector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    CPVector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    CPVector3 operator-() const { return {-x, -y, -z}; }
    // Dot product.
    float operator*(const CPVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // This vector scaled to unit length; a zero vector stays zero rather than becoming NaN.
    CPVector3 Normalized() const
    {
        const float length = Length();
        return length != 0.0f ? *this / length : *this;
    }
};
