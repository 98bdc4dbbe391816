/*
 * Tests for the vector, matrix, quaternion, camera, plane and blend functions of the math library,
 * mostly against values worked by hand. Matrices act on row vectors, so a point is transformed as
 * v * M and the product A * B applies A first; the scale-then-translate cases rely on that order.
 * Float results are compared with absolute tolerances through the helpers below, and quaternions
 * are compared as rotations, up to sign. The blend tests compare bits exactly where the ends must
 * come back unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Platform/Math.h"

namespace {

// Default absolute tolerance for each component; the checks built from several trigonometric steps
// pass the looser 1e-4f instead.
constexpr float kTol = 1e-5f;

// Each of the three components must lie within tol of its expected value, checked on its own, so
// one failure names the axis.
void ExpectNear(const Vec3& actual, const Vec3& expected, float tol = kTol)
{
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Walks all sixteen entries and labels any mismatch with its row and column.
void ExpectNear(const Mat4& actual, const Mat4& expected, float tol = kTol)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tol) << "element [" << r << "][" << c << "]";
}

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const Quat& actual, const Quat& expected, float tol = kTol)
{
    // A negative dot product means the two lie in opposite hemispheres, so actual is negated
    // first; for example actual (0, 0, -h, -h) against (0, 0, h, h) gives a dot of -1, a sign of
    // -1, and then matches.
    const float sign = QuatDot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x * sign, expected.x, tol);
    EXPECT_NEAR(actual.y * sign, expected.y, tol);
    EXPECT_NEAR(actual.z * sign, expected.z, tol);
    EXPECT_NEAR(actual.w * sign, expected.w, tol);
}

} // namespace

TEST(MathVector, BasicOperations)
{
    // Worked values: dot = 4 - 10 + 18 = 12; cross = (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4) = (27, 6,
    // -13).
    const Vec3 a(1, 2, 3), b(4, -5, 6);
    EXPECT_EQ(a + b, Vec3(5, -3, 9));
    EXPECT_EQ(a - b, Vec3(-3, 7, -3));
    EXPECT_EQ(2.0f * a, Vec3(2, 4, 6));
    EXPECT_EQ(a / 2.0f, Vec3(0.5f, 1, 1.5f));
    EXPECT_EQ(-a, Vec3(-1, -2, -3));
    EXPECT_FLOAT_EQ(Vec3Dot(a, b), 12.0f);
    EXPECT_EQ(Vec3Cross(a, b), Vec3(27, 6, -13));
    EXPECT_EQ(Vec3Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(Vec3Length(Vec3(2, 3, 6)), 7.0f);
    EXPECT_FLOAT_EQ(Vec3LengthSq(Vec3(2, 3, 6)), 49.0f);
    // a + 0.25 * (b - a) = (1 + 0.75, 2 - 1.75, 3 + 0.75).
    ExpectNear(Vec3Lerp(a, b, 0.25f), Vec3(1.75f, 0.25f, 3.75f));
    EXPECT_FLOAT_EQ(Vec2Length(Vec2(3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(Vec4Dot(Vec4(1, 2, 3, 4), Vec4(1, 1, 1, 1)), 10.0f);
}

TEST(MathVector, NormalizingZeroGivesZero)
{
    // Zero-length inputs of every kind come back as zero rather than as a division by zero.
    EXPECT_EQ(Vec3Normalize(Vec3()), Vec3());
    EXPECT_EQ(Vec2Normalize(Vec2()), Vec2());
    EXPECT_EQ(Vec4Normalize(Vec4()), Vec4());
    EXPECT_EQ(QuatNormalize(Quat()), Quat());
    ExpectNear(Vec3Normalize(Vec3(0, 3, 4)), Vec3(0, 0.6f, 0.8f));

    Vec3 v(0, 0, -2);
    // The pointer overload returns its out pointer, here the input itself.
    EXPECT_EQ(Vec3Normalize(&v, &v), &v);  // out may alias the input
    EXPECT_EQ(v, Vec3(0, 0, -1));
}

TEST(MathTransform, RowVectorsTranslateAndDivideByW)
{
    const Mat4 t = MatTranslation(10, 20, 30);
    // TransformCoord treats the vector as w = 1 and so picks up the translation row;
    // TransformNormal treats it as a direction and ignores it.
    EXPECT_EQ(Vec3TransformCoord(Vec3(1, 2, 3), t), Vec3(11, 22, 33));
    EXPECT_EQ(Vec3TransformNormal(Vec3(1, 2, 3), t), Vec3(1, 2, 3));

    // Scale then translate: v * S * T.
    const Mat4 st = MatScaling(2, 3, 4) * t;
    // Row vectors apply S before T: (1, 1, 1) scales to (2, 3, 4) and then moves to (12, 23, 34).
    EXPECT_EQ(Vec3TransformCoord(Vec3(1, 1, 1), st), Vec3(12, 23, 34));
    EXPECT_EQ(Vec3TransformNormal(Vec3(1, 1, 1), st), Vec3(2, 3, 4));

    Mat4 halfW = MatIdentity();
    halfW.m[3][3] = 2.0f;
    // Setting m[3][3] to 2 makes w = 2, and the result is divided by it: (4, 6, 8) / 2.
    EXPECT_EQ(Vec3TransformCoord(Vec3(4, 6, 8), halfW), Vec3(2, 3, 4));

    const Vec4 h = Vec4Transform(Vec4(1, 2, 3, 0), t);  // w = 0: a direction, no translation
    EXPECT_EQ(h, Vec4(1, 2, 3, 0));
}

TEST(MathMatrix, MultiplyIsRowTimesColumn)
{
    const Mat4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Mat4 b(17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32);
    // Entry [0][0] as a check: 1*17 + 2*21 + 3*25 + 4*29 = 250.
    const Mat4 expected(250, 260, 270, 280, 618, 644, 670, 696, 986, 1028, 1070, 1112, 1354, 1412, 1470, 1528);
    EXPECT_EQ(MatMultiply(a, b), expected);
    EXPECT_EQ(a * MatIdentity(), a);
    EXPECT_TRUE(MatIsIdentity(MatIdentity()));
    // The transpose swaps [0][3] with [3][0], which holds 13.
    EXPECT_EQ(MatTranspose(a).m[0][3], 13.0f);
}

TEST(MathMatrix, InverseMatchesHandValues)
{
    float det = 0.0f;
    // The inverse of v * S + T is (v - T) / S: the diagonal becomes 1/2, 1/4, 1/8 and the last row
    // -T/S = (-0.5, -0.5, -0.375); the determinant is 2 * 4 * 8.
    const Mat4 m = MatScaling(2, 4, 8) * MatTranslation(1, 2, 3);
    const Mat4 expected(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1);
    ExpectNear(MatInverse(m, &det), expected);
    EXPECT_FLOAT_EQ(det, 64.0f);

    // Undoing a quarter turn about z is the quarter turn the other way.
    ExpectNear(MatInverse(MatRotationZ(kPi / 2)), MatRotationZ(-kPi / 2));

    const Mat4 general(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1);
    // No hand values here: the product with its own inverse must come out as the identity.
    ExpectNear(general * MatInverse(general), MatIdentity());
}

TEST(MathMatrix, SingularInverseFailsWithoutTouchingOutput)
{
    Mat4 singular = MatIdentity();
    singular.m[2][2] = 0.0f;
    Mat4 out = MatTranslation(1, 2, 3);
    float det = 5.0f;
    // On failure the determinant is still written, as 0, the output is left as it was, and nullptr
    // comes back.
    EXPECT_EQ(MatInverse(&out, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, MatTranslation(1, 2, 3));
    // The by-value overload returns the identity for a matrix with no inverse.
    EXPECT_EQ(MatInverse(singular), MatIdentity());

    Mat4 scale = MatScaling(2, 2, 2);
    // The determinant pointer may be null.
    EXPECT_EQ(MatInverse(&out, nullptr, &scale), &out);
    EXPECT_EQ(out, MatScaling(0.5f, 0.5f, 0.5f));
}

TEST(MathRotation, AxisRotationsTurnTheNextAxis)
{
    // Positive angles turn y to z (about x), z to x (about y) and x to y (about z).
    ExpectNear(Vec3TransformCoord(Vec3(0, 1, 0), MatRotationX(kPi / 2)), Vec3(0, 0, 1));
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 1), MatRotationY(kPi / 2)), Vec3(1, 0, 0));
    ExpectNear(Vec3TransformCoord(Vec3(1, 0, 0), MatRotationZ(kPi / 2)), Vec3(0, 1, 0));
    // The axis is normalised, so (0, 0, 5) gives the same turn as the unit z axis.
    ExpectNear(MatRotationAxis(Vec3(0, 0, 5), 0.7f), MatRotationZ(0.7f));

    // A zero axis leaves cos(angle) on the diagonal: a half turn negates.
    ExpectNear(Vec3TransformNormal(Vec3(1, 2, 3), MatRotationAxis(Vec3(), kPi)), Vec3(-1, -2, -3));
}

TEST(MathRotation, YawPitchRollRollsFirstThenPitchesThenYaws)
{
    const Mat4 m = MatRotationYawPitchRoll(kPi / 2, kPi / 2, kPi / 2);
    // x: roll -> y, pitch -> z, yaw -> x.   y: roll -> -x, pitch -> -x, yaw -> z.
    ExpectNear(Vec3TransformNormal(Vec3(1, 0, 0), m), Vec3(1, 0, 0));
    // Only the images of x and y are checked; the three quarter turns are applied roll first.
    ExpectNear(Vec3TransformNormal(Vec3(0, 1, 0), m), Vec3(0, 0, 1));
}

TEST(MathQuaternion, MatrixFromQuaternionMatchesHandValues)
{
    const float h = std::sqrt(0.5f);
    // A quarter turn about z: rows are the images of x, y and z.
    const Mat4 expected(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Quat takes (x, y, z, w): w = cos(45 degrees) = h and z = sin(45 degrees) = h make a quarter
    // turn about z.
    ExpectNear(MatRotationQuat(Quat(0, 0, h, h)), expected);
    // The axis of length 2 is normalised first; either sign of the result is accepted.
    ExpectSameRotation(QuatRotationAxis(Vec3(0, 0, 2), kPi / 2), Quat(0, 0, h, h));
}

TEST(MathQuaternion, QuaternionFromMatrixRoundTrips)
{
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* name;
        Mat4 matrix;
        Quat expected;
    };
    // Each matrix is turned into a quaternion, compared with the expected one up to sign, then
    // turned back and compared with the matrix itself.
    const Case cases[] = {
        {"identity", MatIdentity(), Quat(0, 0, 0, 1)},
        {"quarter turn about z", MatRotationZ(kPi / 2), Quat(0, 0, h, h)},
        // Half turns take the branches that build from the largest diagonal entry.
        {"half turn about x", MatRotationX(kPi), Quat(1, 0, 0, 0)},
        {"half turn about y", MatRotationY(kPi), Quat(0, 1, 0, 0)},
        {"half turn about z", MatRotationZ(kPi), Quat(0, 0, 1, 0)},
        {"yaw pitch roll", MatRotationYawPitchRoll(0.3f, -1.1f, 2.5f), QuatRotationYawPitchRoll(0.3f, -1.1f, 2.5f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quat q = QuatRotationMatrix(c.matrix);
        ExpectSameRotation(q, c.expected);
        ExpectNear(MatRotationQuat(q), c.matrix);
    }
}

TEST(MathQuaternion, MultiplyComposesLikeMatrices)
{
    const Quat a = QuatRotationYawPitchRoll(0.4f, 0.2f, -0.9f);
    const Quat b = QuatRotationAxis(Vec3(1, 2, 3), 1.3f);
    // The product a * b gives the same matrix as the row-vector product of a's and b's matrices,
    // so it too applies a first.
    ExpectNear(MatRotationQuat(a * b), MatRotationQuat(a) * MatRotationQuat(b));
    // A quaternion times its conjugate must give no rotation.
    ExpectNear(MatRotationQuat(QuatMultiply(a, QuatConjugate(a))), MatIdentity());
}

TEST(MathQuaternion, SlerpTakesTheShortArc)
{
    const Quat quarter = QuatRotationAxis(Vec3(0, 0, 1), kPi / 2);
    const Quat eighth = QuatRotationAxis(Vec3(0, 0, 1), kPi / 4);
    // Halfway between no turn and a quarter turn about z is an eighth turn.
    ExpectSameRotation(QuatSlerp(QuatIdentity(), quarter, 0.5f), eighth);
    // -quarter is the same rotation; the blend must not go the long way round.
    ExpectSameRotation(QuatSlerp(QuatIdentity(), -quarter, 0.5f), eighth);
    // Equal ends give that same rotation for any t.
    ExpectSameRotation(QuatSlerp(quarter, quarter, 0.3f), quarter);
}

TEST(MathCamera, LookAtMapsWorldIntoViewSpace)
{
    // Z-up world, looking along +x from (2, 3, 4): world y is view right, z view up, x view depth.
    const Mat4 view = MatLookAtLH(Vec3(2, 3, 4), Vec3(3, 3, 4), Vec3(0, 0, 1));
    const Mat4 expected(0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, -3, -4, -2, 1);
    ExpectNear(view, expected);
    // (5, 3, 4) lies 3 ahead of the eye along +x, so only the view depth is 3.
    ExpectNear(Vec3TransformCoord(Vec3(5, 3, 4), view), Vec3(0, 0, 3));
    // (3, 4, 5) lies (1, 1, 1) from the eye: one along y (right), one along z (up), one along x
    // (depth).
    ExpectNear(Vec3TransformCoord(Vec3(3, 4, 5), view), Vec3(1, 1, 1));
}

TEST(MathCamera, PerspectiveDepthRunsFromZeroToOne)
{
    const Mat4 proj = MatPerspectiveFovLH(kPi / 2, 2.0f, 1.0f, 11.0f);
    // Worked: y scale = cot(pi/4) = 1, x scale = 1 / aspect 2 = 0.5, zf / (zf - zn) = 11 / 10 =
    // 1.1, and -zn * zf / (zf - zn) = -1.1.
    const Mat4 expected(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.1f, 1, 0, 0, -1.1f, 0);
    ExpectNear(proj, expected);
    // (2, 1, 1): x = 1, y = 1, z = 1.1 - 1.1 = 0 and w = 1, so the near plane maps to depth 0.
    ExpectNear(Vec3TransformCoord(Vec3(2, 1, 1), proj), Vec3(1, 1, 0));
    // At the far plane z = 12.1 - 1.1 = 11 and w = 11, so depth is 1.
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 11), proj), Vec3(0, 0, 1));
}

TEST(MathCamera, OrthoOffCenterMapsPixelsToClipSpace)
{
    // Top 0 and bottom 600 flip y, so the top-left pixel maps to (-1, 1).
    const Mat4 proj = MatOrthoOffCenterLH(0, 800, 600, 0, 0, 1);
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 0), proj), Vec3(-1, 1, 0));
    ExpectNear(Vec3TransformCoord(Vec3(800, 600, 1), proj), Vec3(1, -1, 1));
    ExpectNear(Vec3TransformCoord(Vec3(400, 300, 0.5f), proj), Vec3(0, 0, 0.5f));
}

TEST(MathShadow, FlattensAlongTheLightOntoThePlane)
{
    // Light running along (1, 0, -1) onto z = 0: (0, 0, 1) lands at (1, 0, 0).
    const Mat4 ground = MatShadow(Vec4(1, 0, -1, 0), Plane(0, 0, 1, 0));
    const Mat4 expected(-1, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 0, -1);
    ExpectNear(ground, expected);
    // (0, 0, 1, 1) times the matrix gives (-1, 0, 0, -1); dividing by w = -1 gives (1, 0, 0).
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 1), ground), Vec3(1, 0, 0));

    // The plane is normalised first; (0, 0, -2, 1) is z = 0.5.
    const Mat4 raised = MatShadow(Vec4(1, 0, -1, 0), Plane(0, 0, -2, 1));
    // The normalised plane is (0, 0, -1, 0.5); the point moves one step along the light, from z =
    // 1.5 down to 0.5.
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 1.5f), raised), Vec3(1, 0, 0.5f));
    // A point already on the plane stays where it is.
    ExpectNear(Vec3TransformCoord(Vec3(3, 7, 0.5f), raised), Vec3(3, 7, 0.5f));
}

TEST(MathPlane, FromPointsNormaliseAndDot)
{
    const Plane p = PlaneFromPoints(Vec3(0, 0, 2), Vec3(1, 0, 2), Vec3(0, 1, 2));
    // The normal is the cross of (1, 0, 0) and (0, 1, 0); d = -2 puts the plane at z = 2.
    EXPECT_EQ(p, Plane(0, 0, 1, -2));
    // DotCoord adds d: 7 - 2 = 5; DotNormal and Dot with w = 0 leave d out.
    EXPECT_FLOAT_EQ(PlaneDotCoord(p, Vec3(5, 5, 7)), 5.0f);
    EXPECT_FLOAT_EQ(PlaneDotNormal(p, Vec3(5, 5, 7)), 7.0f);
    EXPECT_FLOAT_EQ(PlaneDot(p, Vec4(5, 5, 7, 0)), 7.0f);
    // All four values are divided by the normal's length, 5.
    EXPECT_EQ(PlaneNormalize(Plane(0, 3, 4, 10)), Plane(0, 0.6f, 0.8f, 2));
    // A plane with a zero normal normalises to the all-zero plane.
    EXPECT_EQ(PlaneNormalize(Plane(0, 0, 0, 3)), Plane());
}

TEST(MathBlend, HalfTurnSpinPassesTheQuarterTurnAtFullSize)
{
    // A wheel of radius 2 turning half a turn about its axle between two steps: entry by entry the
    // halfway matrix would be all zeros about that axis, and the wheel would vanish.
    const Mat4 from = MatMultiply(MatScaling(2, 2, 2), MatTranslation(5, 0, 1));
    const Mat4 to = MatMultiply(MatMultiply(MatScaling(2, 2, 2), MatRotationX(kPi)), MatTranslation(5, 0, 1));
    // Halfway through a half turn about x is a quarter turn, with the scale of 2 kept and the
    // translation unchanged.
    const Mat4 half = MatBlend(from, to, 0.5f);
    const Vec3 spoke = Vec3TransformNormal(Vec3(0, 1, 0), half);
    EXPECT_NEAR(Vec3Length(spoke), 2.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(spoke.z), 2.0f, 1e-4f) << "a quarter turn: the spoke along y now points along z";
    ExpectNear(Vec3TransformCoord(Vec3(0, 0, 0), half), Vec3(5, 0, 1));
    ExpectNear(Vec3TransformNormal(Vec3(1, 0, 0), half), Vec3(2, 0, 0), 1e-4f);
}

TEST(MathBlend, TranslationAndScaleGoLinearlyAndTheEndsAreExact)
{
    const Mat4 from = MatMultiply(MatRotationZ(0.25f), MatTranslation(0, 0, 0));
    const Mat4 to = MatMultiply(MatMultiply(MatScaling(3, 3, 3), MatRotationZ(0.75f)), MatTranslation(10, -4, 2));
    struct Case {
        float t;
        Vec3 at;
        float scale;
        float angle;
    } cases[] = {{0.25f, {2.5f, -1.0f, 0.5f}, 1.5f, 0.375f}, {0.5f, {5, -2, 1}, 2.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const Mat4 m = MatBlend(from, to, c.t);
        ExpectNear(Vec3TransformCoord(Vec3(0, 0, 0), m), c.at);
        ExpectNear(Vec3TransformNormal(Vec3(1, 0, 0), m), Vec3(std::cos(c.angle), std::sin(c.angle), 0) * c.scale, 1e-4f);
    }
    // Compared byte for byte, not within a tolerance, since the ends must be returned exactly.
    const auto same = [](const Mat4& a, const Mat4& b) { return std::memcmp(&a, &b, sizeof(Mat4)) == 0; };
    // t at or below 0, and NaN, give back from itself.
    for (const float t : {0.0f, -1.0f, NAN})
        EXPECT_TRUE(same(MatBlend(from, to, t), from)) << t;
    EXPECT_TRUE(same(MatBlend(from, to, 1.0f), to));
}

TEST(MathBlend, MirroredPlacementsKeepTheirMirrorAndShearsBlendEntryByEntry)
{
    const Mat4 mirror = MatMultiply(MatScaling(-1, 1, 1), MatTranslation(0, 0, 0));
    const Mat4 moved = MatMultiply(MatScaling(-1, 1, 1), MatTranslation(4, 0, 0));
    // Both ends are mirrored in x; the blend keeps the mirror and moves halfway, to (2, 0, 0).
    ExpectNear(MatBlend(mirror, moved, 0.5f), MatMultiply(MatScaling(-1, 1, 1), MatTranslation(2, 0, 0)));
    Mat4 shear = MatIdentity();
    shear.m[1][0] = 1.0f;
    Mat4 expected = MatIdentity();
    expected.m[1][0] = 0.5f;
    // A shear is blended entry by entry, so the sheared entry is 0.5 halfway.
    ExpectNear(MatBlend(MatIdentity(), shear, 0.5f), expected);
}
