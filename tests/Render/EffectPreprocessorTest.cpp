#include <gtest/gtest.h>
#include <pthread.h>

#include <map>
#include <string>

#include "Fixtures/EffectTexts.h"
#include "Render/EffectPreprocessor.h"

namespace {

// The tokens as one text, a space where the source had one.
std::string Spell(const SPEffectSource& s)
{
    std::string out;
    for (const SPEffectToken& t : s.tokens) {
        if (t.kind == SPEffectToken::End)
            break;
        if (!out.empty() && t.spaceBefore)
            out += ' ';
        out += t.kind == SPEffectToken::String ? "\"" + t.text + "\"" : t.text;
    }
    return out;
}

EffectIncludeReader Files(std::map<std::string, std::string> files)
{
    return [files](const std::string& name, std::string* bytes) {
        auto it = files.find(name);
        if (it == files.end())
            return false;
        *bytes = it->second;
        return true;
    };
}

std::string Expand(const std::string& text, const EffectIncludeReader& include = {})
{
    SPEffectSource s;
    std::string error;
    EXPECT_TRUE(PreprocessEffect(text.data(), text.size(), include, &s, &error)) << error << "\n" << text;
    return Spell(s);
}

std::string Error(const std::string& text, const EffectIncludeReader& include = {})
{
    SPEffectSource s;
    std::string error;
    EXPECT_FALSE(PreprocessEffect(text.data(), text.size(), include, &s, &error)) << text;
    EXPECT_TRUE(s.tokens.empty());
    return error;
}

} // namespace

TEST(EffectPreprocessor, DirectivesAndMacros)
{
    struct Case {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {"#define N 4\nfloat a[N];", "float a[4];"},
        {"#define MUL(a, b) ((a) * (b))\nx = MUL(1 + 2, y);", "x = ((1 + 2) * (y));"},
        {"#define F(x) x\nF (1) F", "1 F"},  // a function-like name without '(' stays
        {"#define EMPTY\na EMPTY b", "a b"},
        {"#define STR(x) #x\nSTR(a  +  b)", "\"a + b\""},
        {"#define TEX(n) tex##n\nTEX(0) TEX(12)", "tex0 tex12"},
        {"#define A B\n#define B 7\nA", "7"},
        {"#define A A + 1\nA", "A + 1"},          // a macro does not expand inside itself
        {"#define A B\n#define B A\nA B", "A B"},  // nor through another
        {"#define V(...) f(__VA_ARGS__)\nV(1, 2)", "f(1, 2)"},
        {"#define X 1\n#undef X\nX", "X"},
        {"#define LONG 1 + \\\n 2\nLONG", "1 + 2"},
        {"#if 0\nskipped\n#else\nkept\n#endif", "kept"},
        {"#if 1\nkept\n#elif 1\nnot\n#else\nnot\n#endif", "kept"},
        {"#define Q 3\n#if Q * 2 == 6 && defined(Q) && !defined Z\nyes\n#endif", "yes"},
        {"#if (1 << 4) > 15 || 0 / 1\na\n#endif\n#if UNKNOWN\nb\n#endif", "a"},
        {"#ifdef Z\nno\n#elif 2 > 1 ? 0 : 1\nno\n#elif -1 < 0\nyes\n#endif", "yes"},
        {"#ifndef Z\n#if 0\n#error never\n#garbage\n#endif\nok\n#endif", "ok"},
        {"#pragma pack_matrix(row_major)\n#line 40\na", "a"},
        {"#if 0\n'\"unclosed\n#endif\nb", "b"},  // skipped text is not read
        // An #undef of the macro whose arguments are being read: the expansion keeps its macro.
        {"#define F(x) [x]\nF(\n#undef F\n1) F(2)", "[1] F(2)"},
        // Text a macro makes is never a directive.
        {"#define H #\nH define A 1\nA", "# define A 1 A"},
        // A token out of an argument keeps the macros it came through, with the call's.
        {"#define f(a) a*g\n#define g(a) f(a)\nf(2)(9)", "2*9*g"},
        {"#define AA BB\n#define BB F(AA)\n#define F(x) x\nBB AA", "BB AA"},
        {"#define P(x) x Q\n#define Q(x) P(x)\nP(P(1))(2)(3)", "1 Q 2 Q(3)"},
        // Pasted into a comment: what follows has nothing to paste onto.
        {"#define CAT3(a, b, c) a ## b ## c\n[CAT3(/, /, x)]", "[x]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.text), c.result) << c.text;
}

TEST(EffectPreprocessor, PasteAndStringizeAgreeWithC)
{
    // What a C preprocessor makes of each text. An empty argument beside '##' pasted onto the
    // token before it, or was refused at the start of a body; '#' dropped a string's quotes.
    const std::string macros = "#define VAR(type, prefix, name) type prefix ## name\n"
                               "#define CAT(a, b) a ## b\n"
                               "#define CAT3(a, b, c) a ## b ## c\n"
                               "#define ONE(a, b) [a ## b ## 1]\n"
                               "#define XY 7\n"
                               "#define S(x) #x\n"
                               "#define XS(x) S(x)\n";
    struct Case {
        const char* text;
        const char* fromC;
    };
    const Case cases[] = {
        {"VAR(float, , x); VAR(float, g_, x); VAR(float, g_, );", "float x; float g_x; float g_;"},
        {"x CAT(, y) z CAT(y, ) [CAT(, )]", "x y z y []"},
        {"[CAT3(, , )] CAT3(a, , c) CAT3(, b, ) CAT3(, , c)", "[] ac b c"},
        {"CAT(a b, c d) CAT(a b, ) CAT(, c d)", "a bc d a b c d"},
        {"ONE(, ) ONE(2, ) ONE(, 3)", "[1] [21] [31]"},
        {"CAT(, XY) CAT(X, Y) S(CAT(, x)) XS(CAT(, x)) XS(CAT3(, , ))", "7 7 \"CAT(, x)\" \"x\" \"\""},
        {R"(S("rim") S("a\"b") S("a\\b") S("a\\"))", R"("\"rim\"" "\"a\\\"b\"" "\"a\\\\b\"" "\"a\\\\\"")"},
        {R"(S('"') S('\'') S( '\\'  "\\\"" ))", R"("'\"'" "'\\''" "'\\\\' \"\\\\\\\"\"")"},
        {R"(S(  a  "x y"   b ) S() S("") S("\n") S(L"x"))", R"("a \"x y\" b" "" "\"\"" "\"\\n\"" "L\"x\"")"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(macros + c.text), c.fromC) << c.text;
}

TEST(EffectPreprocessor, IncludesComeThroughTheReaderWithTheirLines)
{
    const EffectIncludeReader include = Files({{"common.fxh", "#define K 2\nfloat k = K;\n#include \"deep.fxh\"\n"},
                                               {"deep.fxh", "\nfloat deep;"}});
    SPEffectSource s;
    std::string error;
    const std::string text = "#include \"common.fxh\"\nfloat main;\n#include <deep.fxh>";
    ASSERT_TRUE(PreprocessEffect(text.data(), text.size(), include, &s, &error)) << error;
    EXPECT_EQ(Spell(s), "float k = 2; float deep; float main; float deep;");
    EXPECT_EQ(s.files, (std::vector<std::string>{"", "common.fxh", "deep.fxh", "deep.fxh"}));
    ASSERT_GT(s.tokens.size(), 6u);
    EXPECT_EQ(EffectLocation(s, s.tokens[5].file, s.tokens[5].line), "deep.fxh line 2");
    EXPECT_EQ(EffectLocation(s, s.tokens[8].file, s.tokens[8].line), "line 2");
}

TEST(EffectPreprocessor, ErrorsNameTheFileAndLine)
{
    const EffectIncludeReader include = Files({{"self.fxh", "#include \"self.fxh\""}, {"bad.fxh", "\n#error stop"}});
    struct Case {
        const char* text;
        const char* starts;
    };
    const Case cases[] = {
        {"a\n#error no \"good\"", "line 2: #error no \"good\""},
        {"#if 1\na", "line 1: #if has no #endif"},
        {"#endif", "line 1: #endif without #if"},
        {"#if 1\n#else\n#else\n#endif", "line 3: #else after #else"},
        {"#if 1\n#else\n#elif 1\n#endif", "line 3: #elif after #else"},
        {"#if 1 +\n#endif", "line 1: the expression ends early in #if"},
        {"#if 4 / 0\n#endif", "line 1: division by zero in #if"},
        {"#if\n#endif", "line 1: #if has no expression"},
        {"#frobnicate", "line 1: unknown directive #frobnicate"},
        {"#define\n", "line 1: #define takes a macro name"},
        {"#define F(a, b) a\n\nF(1)", "line 3: macro 'F' takes 2 arguments, given 1"},
        {"#define F(a) a\nF(1", "line 2: arguments of macro 'F' are not closed"},
        {"#include \"none.fxh\"", "line 1: cannot include 'none.fxh'"},
        {"#include \"bad.fxh\"", "bad.fxh line 2: #error stop"},
        {"#include \"self.fxh\"", "self.fxh line 1: #include nests deeper than 16 files"},
        {"/* open", "line 1: comment is not closed"},
        {"#if ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
         "((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1\n#endif",
         "line 1: the expression nests too deeply in #if"},
        {"#define A B B\n#define B C C\n#define C D D\n#define D E E\n#define E F F\n#define F G G\n#define G H H\n"
         "#define H I I\n#define I J J\n#define J K K\n#define K L L\n#define L M M\n#define M N N\n#define N O O\n"
         "#define O P P\n#define P Q Q\n#define Q R R\n#define R S S\n#define S T T\n#define T U U\n#define U V V\n"
         "#define V W W\nA",
         "line 23: "},  // doubling twenty-two times stops at a bound
        {"#define F()\nF(\n#undef F\n1)", "line 2: macro 'F' takes 0 arguments, given 1"},
        {"#define P(a) ## a\nP(1)", "line 2: '##' at an end of macro 'P'"},
        {"#define P(a) a ##\n\nP()", "line 3: '##' at an end of macro 'P'"},
    };
    for (const Case& c : cases) {
        const std::string error = Error(c.text, include);
        EXPECT_EQ(error.rfind(c.starts, 0), 0u) << c.text << "\n  gave: " << error;
    }
}

TEST(EffectPreprocessor, ArgumentNamedManyTimesStopsAtTheBoundAsItGrows)
{
    // A body naming its argument a thousand times, applied three deep to a thousand tokens: a
    // billion tokens if built before the bound is checked.
    std::string body;
    for (int i = 0; i < 1000; ++i)
        body += " x";
    std::string argument;
    for (int i = 0; i < 1000; ++i)
        argument += " 1";
    const std::string text = "#define A(x)" + body + "\nA(A(A(" + argument + ")))";
    EXPECT_EQ(Error(text), "line 2: macro 'A' expands too far");
    // One level of sixty thousand tokens is within the bound, each argument expanded once.
    SPEffectSource s;
    std::string error;
    const std::string one = "#define A(x)" + body + "\nA(" + argument.substr(0, 2 * 60) + ")";
    ASSERT_TRUE(PreprocessEffect(one.data(), one.size(), {}, &s, &error)) << error;
    EXPECT_EQ(s.tokens.size(), 60u * 1000u + 1u);
}

TEST(EffectPreprocessor, MacroCallsNestedInArgumentsAreBoundedInDepthAndCopies)
{
    // Each argument is expanded before it is substituted, so F(F(F(...))) n deep recurses n deep
    // and copies the rest of the text at each level: n squared tokens of one byte each.
    auto calls = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "F(";
        return "#define F(x) x\nfloat a = " + s + "1" + std::string(static_cast<size_t>(n), ')') + ";\n";
    };
    // Parentheses nest in one argument as deep as they are written.
    const std::string parentheses = std::string(300, '(') + "1" + std::string(300, ')');
    EXPECT_EQ(Expand("#define F(x) x\nfloat a = F(" + parentheses + ");"), "float a = " + parentheses + ";");
    EXPECT_EQ(Expand(calls(200)), "float a = 1;");
    EXPECT_EQ(Error(calls(201)), "line 2: arguments of macro 'F' nest macro calls more than 200 deep");
    // A thousand deep is within the depth at first, but copies its 3,000 tokens level after level.
    EXPECT_EQ(Error(calls(1000)), "line 2: arguments of macro 'F' nest macro calls that copy more than 262144 tokens");

    // Object-like macros that call F on the next one: one token an argument, nested as deep.
    std::string chain = "#define F(x) x\n";
    for (int i = 0; i < 250; ++i)
        chain += "#define A" + std::to_string(i) + " F(A" + std::to_string(i + 1) + ")\n";
    chain += "#define A250 1\n\nfloat b = A0;";
    EXPECT_EQ(Error(chain), "line 254: arguments of macro 'F' nest macro calls more than 200 deep");
}

TEST(EffectPreprocessor, TextMadeIsBoundedInBytesWhateverTheTokenCount)
{
    // '##' through two macros doubles one identifier at each level: 2^n bytes from a few hundred,
    // in a handful of tokens.
    const std::string doubling = "#define CAT(a, b) a##b\n#define X(a, b) CAT(a, b)\n#define D(a) X(a, a)\n\n";
    auto nested = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "D(";
        return s + "x" + std::string(static_cast<size_t>(n), ')') + "\n";
    };
    // Twenty-one deep makes one identifier of 2 MB, within the bound.
    SPEffectSource s;
    std::string error;
    const std::string within = doubling + nested(21);
    ASSERT_TRUE(PreprocessEffect(within.data(), within.size(), {}, &s, &error)) << error;
    ASSERT_EQ(s.tokens.size(), 2u);
    EXPECT_EQ(s.tokens[0].text, std::string(size_t{1} << 21, 'x'));

    const std::string megabyte = "//" + std::string((size_t{1} << 20) - 3, '-') + "\n";
    std::string includes;
    for (int i = 0; i < 17; ++i)
        includes += "#include \"big.fxh\"\n";
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"one expansion", doubling + nested(24), "line 5: macro 'D' expands to more than 4 MB"},
        {"expansions together", doubling + nested(21) + nested(21), "line 6: the effect makes more than 16 MB of text"},
        {"one file included again and again", includes, "line 17: the effect makes more than 16 MB of text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.text, Files({{"big.fxh", megabyte}})), c.error) << c.what;
}

TEST(EffectPreprocessor, TheTokenBoundCountsWhatTheEffectHolds)
{
    // Each expansion's tokens were added to a total never taken back, though the expansion only
    // takes its macro's place: nine tables were refused at the ninth, at some 76,000 tokens.
    SPEffectSource s;
    std::string error;
    const std::string nine = RingTables(9);
    ASSERT_TRUE(PreprocessEffect(nine.data(), nine.size(), {}, &s, &error)) << error;
    EXPECT_EQ(s.tokens.size(), 9u * 9483u + 1u);

    // An effect may hold 262,144 tokens, not one more; the refusal gives the effect's total, not
    // the macro that crossed it last.
    const std::string text = "#define T" + Repeat(" x", 1000) + "\n" + Repeat("T\n", 262);
    const std::string full = text + Repeat(" x", 144);
    ASSERT_TRUE(PreprocessEffect(full.data(), full.size(), {}, &s, &error)) << error;
    EXPECT_EQ(s.tokens.size(), kEffectTokenLimit + 1);
    EXPECT_EQ(Error(text + "T\n"), "line 264: the effect expands to more than 262144 tokens");
}

TEST(EffectPreprocessor, TokensMadeAndLetGoAreBounded)
{
    // Tokens an expansion makes are let go when nothing writes them (a macro that drops its
    // argument) or kept a while in an argument: both are bounded, though the effect holds little.
    const std::string macros =
        "#define B" + Repeat(" x", 1000) + "\n#define DROP(x)\n#define USE(x) DROP(x)\n#define F(x) x\n";
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {macros + Repeat("USE(B) ", 1100), "line 5: macros make more than 2097152 tokens"},
        {macros + "F(" + Repeat("B ", 300) + ")",
         "line 5: the arguments of the macros being expanded expand to more than 262144 tokens"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Error(c.text), c.error);
}

TEST(EffectPreprocessor, CopiesOfATokenShareItsHideSet)
{
    // The token out of a chain of 150 macros carries all 150 in its hide set, and sixteen
    // doublings copy it 65,536 times: each copy got a set of its own, built in the square of its
    // length, 19.7 million entries in all (470 MB, seconds).
    const std::string text = Chain(150) + "#define D(a) a a\n" + Nested("D", 16, "M149");
    SPEffectSource s;
    std::string error;
    SPEffectHideCost cost;
    ASSERT_TRUE(PreprocessEffect(text.data(), text.size(), {}, &s, &error, &cost)) << error;
    ASSERT_EQ(s.tokens.size(), 65537u);
    EXPECT_EQ(s.tokens[65535].text, "x");
    // An entry for each of the 166 expansions, one more where the chain's set first takes D.
    EXPECT_LT(cost.entries, 200u);
    EXPECT_LT(cost.steps, 20000u);
}

TEST(EffectPreprocessor, HideSetWorkIsBoundedAsLongChainsGrow)
{
    // Each macro of a chain is looked for in the set of all before it: 49,000 of them took 1.2
    // billion steps (and overflowed the stack freeing the set, under the sanitizers).
    const std::string chain = Chain(49000) + "M48999\n";
    SPEffectSource s;
    std::string error;
    SPEffectHideCost cost;
    EXPECT_FALSE(PreprocessEffect(chain.data(), chain.size(), {}, &s, &error, &cost));
    EXPECT_EQ(error.rfind("line 49001: macros nest too deeply at 'M", 0), 0u) << error;
    EXPECT_NE(error.find("their hide sets take more than 16777216 steps"), std::string::npos) << error;
    EXPECT_LE(cost.steps, kEffectHideSteps + 49000);
}

namespace {

struct ChainRun {
    std::string text;
    bool ok = false;
    std::string error;
};

void* ReadChain(void* arg)
{
    auto* run = static_cast<ChainRun*>(arg);
    SPEffectSource s;
    run->ok = PreprocessEffect(run->text.data(), run->text.size(), {}, &s, &run->error);
    return nullptr;
}

} // namespace

TEST(EffectPreprocessor, ALongHideSetIsFreedWithoutRecursion)
{
    // A set 5,500 macros long, within the bound, on a thread of 64 KB of stack: freed node by node
    // in a few frames. Each node freeing the next took a frame a node, more than the stack holds in
    // either build.
    ChainRun run;
    run.text = Chain(5500) + "M5499\n";
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, ReadChain, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.ok) << run.error;
}
