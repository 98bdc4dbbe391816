/*
 * Checks the 3-vector's component-wise arithmetic, its length, the dot product written as vector
 * times vector, and that normalizing the zero vector gives zero.
 */
#include <gtest/gtest.h>

#include "Game/PVector3.h"

namespace {

void ExpectVector(const CPVector3& v, float x, float y, float z, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

}  // namespace

TEST(Vector3, ArithmeticWorksComponentWise)
{
    const CPVector3 a(1.0f, 2.0f, 3.0f);
    const CPVector3 b(4.0f, -5.0f, 6.0f);
    ExpectVector(a + b, 5.0f, -3.0f, 9.0f, "sum");
    ExpectVector(a - b, -3.0f, 7.0f, -3.0f, "difference");
    ExpectVector(a * 2.0f, 2.0f, 4.0f, 6.0f, "scale");
    ExpectVector(b / 2.0f, 2.0f, -2.5f, 3.0f, "division");
    ExpectVector(-a, -1.0f, -2.0f, -3.0f, "negation");
    // Dot product: 4 - 10 + 18 = 12.
    EXPECT_FLOAT_EQ(a * b, 12.0f);
    EXPECT_FLOAT_EQ(CPVector3(3.0f, 0.0f, 4.0f).Length(), 5.0f);
}

TEST(Vector3, NormalizingZeroStaysZeroInsteadOfNaN)
{
    ExpectVector(CPVector3().Normalized(), 0.0f, 0.0f, 0.0f, "zero");
    // The length is 5, so each component is divided by 5.
    ExpectVector(CPVector3(0.0f, -3.0f, 4.0f).Normalized(), 0.0f, -0.6f, 0.8f, "unit");
}
