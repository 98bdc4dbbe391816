#pragma once
#include <string>

// Effect texts that cost the preprocessor much, for its tests and the effect text benchmark.

// s written n times.
inline std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// name(name(...name(inner)...)), n deep.
inline std::string Nested(const std::string& name, int n, const std::string& inner)
{
    return Repeat(name + "(", n) + inner + std::string(static_cast<size_t>(n), ')');
}

// Macros name1 to name<n>, each writing the one before twice: name<n> calls name1 2^(n-1) times.
inline std::string Doublings(const std::string& name, int n)
{
    std::string text;
    for (int i = 2; i <= n; ++i) {
        const std::string before = name + std::to_string(i - 1);
        text += "#define " + name + std::to_string(i) + " " + before + " " + before + "\n";
    }
    return text;
}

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

// A macro of `pastes` pastes ("x##x##..."), called `calls` times: each call makes one identifier
// of pastes + 1 letters.
inline std::string PasteChain(int pastes, int calls)
{
    return "#define P x" + Repeat("##x", pastes) + "\n" + Repeat("P\n", calls);
}

// A macro of `params` parameters whose body names the last `uses` times, called with every
// argument empty (so it writes nothing) through a macro that writes the call, 2^(doublings - 1)
// times over.
inline std::string ManyParameters(int params, int uses, int doublings)
{
    auto name = [](int i) {
        const char* letters = "abcdefghijklmnopqrstuvwxyz";
        return std::string{letters[i / 676 % 26], letters[i / 26 % 26], letters[i % 26]};
    };
    std::string text = "#define F(";
    for (int i = 0; i < params; ++i)
        text += (i ? "," : "") + name(i);
    text += ")" + Repeat(" " + name(params - 1), uses) + "\n";
    text += "#define G1 F(" + std::string(static_cast<size_t>(params - 1), ',') + ")\n";
    return text + Doublings("G", doublings) + "G" + std::to_string(doublings) + "\n";
}

// A macro whose body names its empty parameter `passes` times and writes `written` tokens,
// called 10 * 2^(doublings - 1) times (ten calls to a macro doubled), in an argument when
// `inArgument`.
inline std::string LongBodies(int passes, int written, int doublings, bool inArgument)
{
    std::string text = "#define F(a)" + Repeat(" a", passes) + Repeat(" x", written) + "\n";
    text += "#define G1" + Repeat(" F()", 10) + "\n" + Doublings("G", doublings);
    const std::string calls = "G" + std::to_string(doublings);
    return text + (inArgument ? "#define USE(x) x\nUSE(" + calls + ")\n" : calls + "\n");
}

// F(F(...F(1)...)) with `#define F(x) x`, n deep: each argument expanded copies the rest of the
// calls, n squared tokens of one byte each.
inline std::string NestedCalls(int n)
{
    return "#define F(x) x\nfloat a = " + Nested("F", n, "1") + ";\n";
}

// Macros that paste an identifier onto itself: D(D(...D(x)...)) n deep is one identifier of 2^n
// letters.
inline std::string PasteDoublings()
{
    return "#define CAT(a, b) a##b\n#define X(a, b) CAT(a, b)\n#define D(a) X(a, a)\n";
}

// An identifier of 2^doublings letters handed `calls` times to a macro that passes it, `copies`
// times over, down `depth` calls nested in arguments (`#define F(x) x`) to one that drops them, or
// writes them when `dropped` is false.
inline std::string LongTokenDownCalls(int doublings, int depth, int calls, int copies, bool dropped)
{
    std::string text = PasteDoublings() + "#define F(x) x\n#define LAST(x)" + (dropped ? "" : " x") + "\n";
    text += "#define N(a) " + Nested("F", depth, "LAST(" + Repeat(" a", copies) + ")") + "\n";
    text += "#define R(a)" + Repeat(" N(a)", calls) + "\n";
    return text + "R(" + Nested("D", doublings, "x") + ")\n";
}

// `outer` includes of "second.fxh", which includes `name` `inner` times.
inline std::string IncludesThroughASecondFile(int outer)
{
    return Repeat("#include \"second.fxh\"\n", outer);
}
inline std::string SecondFileOfIncludes(int inner, const std::string& name)
{
    return Repeat("#include \"" + name + "\"\n", inner);
}
