#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Render/BatchWrite.h"

namespace {

// Vertices with awkward values in every field, colours whose bits are not numbers as floats
// (a signalling NaN pattern) so a path that reads them as numbers shows.
std::vector<SPVertex> Sample(size_t count)
{
    std::vector<SPVertex> v(count);
    for (size_t i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        v[i] = SPVertex{0.1f * f - 3.7f, 1e-7f * f + 2.0f, -1234.5f + f, 0.267f, -0.534f, 0.802f,
                        0x7F800001u + static_cast<uint32_t>(i), 0xFFA00000u, f * 0.25f, -f, 1.5f, 3e8f};
    }
    return v;
}

} // namespace

// The batch transforms write what Vec3Transform and Vec3TransformNormal give, to the bit, for
// every count (the wide path takes two vertices at a time and leaves one over for odd counts;
// the writer into a locked batch streams meshes of 64 vertices and more) and wherever the output
// starts (it streams only onto 16-byte boundaries).
TEST(BatchWrite, TransformMatchesTheScalarFormsBitForBit)
{
    Mat4 m = MatMultiply(MatMultiply(MatScaling(1.3f, 0.7f, 2.1f), MatRotationY(0.83f)), MatTranslation(10.1f, -3.3f, 7.7f));
    m.m[0][3] = 0.001f;  // a last column that is not 0 0 0 1 is still ignored, as the scalar forms do
    for (size_t count : {0u, 1u, 2u, 3u, 8u, 33u, 64u, 101u}) {
        const std::vector<SPVertex> in = Sample(count);
        std::vector<SPVertex> expected(count);
        for (size_t i = 0; i < count; ++i) {
            const SPVertex& v = in[i];
            const Vec4 p = Vec3Transform(Vec3(v.x, v.y, v.z), m);
            const Vec3 n = Vec3TransformNormal(Vec3(v.nx, v.ny, v.nz), m);
            expected[i] = SPVertex{p.x, p.y, p.z, n.x, n.y, n.z, v.diffuse, v.specular, v.u, v.v, v.u2, v.v2};
        }
        for (auto write : {&BatchTransformVertices, &BatchWriteTransformed}) {
            for (size_t shift : {0u, 4u, 16u}) {
                std::vector<unsigned char> bytes(sizeof(SPVertex) * (count + 1) + 16, 0xEE);
                auto* out = reinterpret_cast<SPVertex*>(bytes.data() + shift);
                write(out, in.data(), count, m);
                EXPECT_EQ(count ? std::memcmp(out, expected.data(), count * sizeof(SPVertex)) : 0, 0)
                    << count << " vertices, output shifted " << shift;
                // Nothing is written outside the vertices.
                for (size_t b = 0; b < bytes.size(); ++b) {
                    if (b < shift || b >= shift + count * sizeof(SPVertex)) {
                        ASSERT_EQ(bytes[b], 0xEE) << count << " vertices, byte " << b;
                    }
                }
            }
        }
    }
}

TEST(BatchWrite, OffsetIndicesWrapAtSixteenBits)
{
    std::vector<uint16_t> in(21);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<uint16_t>(65530 + i);
    std::vector<uint16_t> out(in.size() + 1, 7);
    BatchOffsetIndices(out.data() + 1, in.data(), in.size(), 3);
    EXPECT_EQ(out[0], 7);
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(out[i + 1], static_cast<uint16_t>(in[i] + 3)) << i;
}
