#pragma once
#include <string>

// Effect texts that cost the preprocessor much, for its tests and the effect text benchmark.

// n object-like macros, M0 to M<n-1>, each naming the one before it.
inline std::string Chain(int n)
{
    std::string text = "#define M0 x\n";
    for (int i = 1; i < n; ++i)
        text += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
    return text;
}

// n tables of 64 rows made by macros four levels deep (ROW64 to ROW), each row worked out from its
// index: 9,483 tokens a table.
inline std::string RingTables(int n)
{
    std::string text = "#define TAU 6.2831853\n"
                       "#define SCALE 1.25\n"
                       "#define ANGLE(i) (TAU * ((i) + 0.5) / 64.0)\n"
                       "#define C(r, i) r * cos(ANGLE(i))\n"
                       "#define S(r, i) r * sin(ANGLE(i))\n"
                       "#define ROW(r, i) float4(C(r, i), S(r, i), -S(r, i), C(r, i)),\n"
                       "#define ROW4(r, i) ROW(r, 4 * (i)) ROW(r, 4 * (i) + 1) ROW(r, 4 * (i) + 2) "
                       "ROW(r, 4 * (i) + 3)\n"
                       "#define ROW16(r, i) ROW4(r, 4 * (i)) ROW4(r, 4 * (i) + 1) ROW4(r, 4 * (i) + 2) "
                       "ROW4(r, 4 * (i) + 3)\n"
                       "#define ROW64(r) ROW16(r, 0) ROW16(r, 1) ROW16(r, 2) ROW16(r, 3)\n"
                       "#define TABLE(name, rows) static const float4 name[64] = { rows };\n"
                       "#define K(n, r) TABLE(g_turn##n, ROW64((r) * (SCALE)))\n";
    for (int i = 0; i < n; ++i)
        text += "K(" + std::to_string(i) + ", " + std::to_string((i + 1) / 2) + ((i + 1) % 2 ? ".5" : ".0") + ")\n";
    return text;
}
