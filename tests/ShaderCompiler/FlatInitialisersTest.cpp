#include <gtest/gtest.h>

#include <string>

#include "ShaderCompiler/FlatInitialisers.h"

TEST(FlatInitialisers, EachElementOfAVectorOrMatrixArrayGetsItsBraces)
{
    struct Case {
        const char* text;
        const char* grouped;
    };
    const Case cases[] = {
        {"static const float4 w[2] = { 1, 2, 3, 4, -5, 6.5f, 7e-1, +8 };",
         "static const float4 w[2] = { {1, 2, 3, 4}, {-5, 6.5f, 7e-1, +8} };"},
        {"float2x2 m[1] = {1, 0,\n 0, 1};", "float2x2 m[1] = {{1, 0,\n 0, 1}};"},  // lines stay where they were
        {"half3 u[] = { 1, 2, 3, 4, 5, 6 };", "half3 u[] = { {1, 2, 3}, {4, 5, 6} };"},
        // The size given, the items may be any scalars; without it, numbers only.
        {"float2 a[2] = { x, y, sin(z), w[1] };", "float2 a[2] = { {x, y}, {sin(z), w[1]} };"},
        {"float2 a[N] = { x, y, z, w };", "float2 a[N] = { x, y, z, w };"},
        {"float2 a[N] = { 1, 2, 3, 4 }, b[1] = { 5, 6 };", "float2 a[N] = { {1, 2}, {3, 4} }, b[1] = { {5, 6} };"},
        // Already grouped, of another length, not an array of vectors: as written.
        {"float2 a[2] = { {1, 2}, {3, 4} };", "float2 a[2] = { {1, 2}, {3, 4} };"},
        {"float2 a[2] = { float2(1, 2), float2(3, 4) };", "float2 a[2] = { float2(1, 2), float2(3, 4) };"},
        {"float2 a[2] = { 1, 2, 3 };", "float2 a[2] = { 1, 2, 3 };"},
        {"float a[4] = { 1, 2, 3, 4 };", "float a[4] = { 1, 2, 3, 4 };"},
        {"float4 v = { 1, 2, 3, 4 };", "float4 v = { 1, 2, 3, 4 };"},
        {"float4 f(float4 a[2]) { return a[0]; }", "float4 f(float4 a[2]) { return a[0]; }"},
        // Comments and directive lines are not read.
        {"// float2 a[1] = { 1, 2 };\n#define X float2 b[1] = { 1, 2 }\n/* float2 c[1] = { 1, 2 }; */",
         "// float2 a[1] = { 1, 2 };\n#define X float2 b[1] = { 1, 2 }\n/* float2 c[1] = { 1, 2 }; */"},
        {"float2 a[2] = { 1, 2, 3, 4", "float2 a[2] = { 1, 2, 3, 4"},
        // What follows a size this cannot read is read on from where the size ends.
        {"float2 a[M], b[1] = { 1, 2 };", "float2 a[M], b[1] = { {1, 2} };"},
        {"float2 a[M; float2 b[1] = { 1, 2 };", "float2 a[M; float2 b[1] = { {1, 2} };"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupFlatInitialisers(c.text), c.grouped) << c.text;
}

TEST(FlatInitialisers, ASizeWhoseScalarsDoNotFitIsNoMatchForAShortList)
{
    // 4611686018427387905 float4 are 2^64 + 4 scalars, and 6148914691236517206 float3 are
    // 2^64 + 2: a product taken modulo 2^64 matched these lists (the second read past its two
    // items).
    const char* const texts[] = {
        "float4 q[4611686018427387905] = { 0, 1, 2, 3 };",
        "float3 p[6148914691236517206] = { 0, 1 };",
        "float2 r[9223372036854775809] = { 0, 1 };",  // past the largest size read
    };
    for (const char* text : texts)
        EXPECT_EQ(GroupFlatInitialisers(text), text);
}

TEST(FlatInitialisers, EachTokenIsReadOnceForSizesWithoutAnEnd)
{
    // Each "a[" of "float2 a[a[a[..." began a search for its ']' that went on to the end of the
    // text, each token read again for every name before it (320 KB took 48 s).
    std::string text = "float2 ";
    for (int i = 0; i < 20000; ++i)
        text += "a[";
    // Balanced, each size ends at the first ']', far inside the one before.
    const std::string balanced = text + "1" + std::string(20000, ']') + " = { 1, 2 };";
    for (const std::string& t : {text, balanced}) {
        size_t looked = 0;
        EXPECT_EQ(GroupFlatInitialisers(t, &looked), t);
        EXPECT_LE(looked, t.size());  // no more than a look for each token, fewer than the bytes
    }
}
