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

namespace {

const std::string kTooMuchWork = "the effect takes more than 4194304 steps to read";
const std::string kTooManyTokens = "the effect expands to more than 262144 tokens";
const std::string kTooManyBytes = "the effect holds more than 4194304 bytes of text";

// Reads the text; the cost is set whether it is read or not.
bool Read(const std::string& text, SPEffectCost* cost, std::string* error = nullptr,
          const EffectIncludeReader& include = {})
{
    SPEffectSource s;
    std::string e;
    const bool read = PreprocessEffect(text.data(), text.size(), include, &s, error ? error : &e, cost);
    EXPECT_LE(cost->steps, kEffectWorkSteps);
    EXPECT_LE(cost->held, kEffectHeldTokens);
    EXPECT_LE(cost->bytes, kEffectHeldBytes);
    return read;
}

// Each token's kind and text, as one line.
std::string Kinds(const std::string& text)
{
    SPEffectSource s;
    std::string error;
    EXPECT_TRUE(PreprocessEffect(text.data(), text.size(), {}, &s, &error)) << error << "\n" << text;
    std::string out;
    for (const SPEffectToken& t : s.tokens)
        out += std::to_string(t.kind) + ":" + t.text + " ";
    return out;
}

} // namespace

TEST(EffectPreprocessor, APasteReadsAsTheTextOfBoth)
{
    // What '##' makes is what the lexer reads of the two tokens' text written together, whichever
    // kinds they are: an identifier takes in place what the right one starts with that an
    // identifier may hold, and the rest is read as it stands. (A number before what is no number,
    // "1" and "x", is one preprocessing number as in C: see the test below.)
    const char* pairs[][2] = {
        {"x", "y"},   {"x", "12"},  {"x", "1.5f"}, {"x", "0x1F"},  {"_", "_1e5"}, {"x", "\"s\""}, {"x", "'c'"},
        {"x", "+"},   {"12", "34"}, {"1", ".5e3"}, {"1", "+"},     {"0", "x1F"},  {"+", "+"},     {"-", ">"},
        {".", "5"},   {"/", "/"},   {"/", "*"},    {"\"s\"", "x"}, {"'c'", "d"},
    };
    for (const auto& pair : pairs) {
        const std::string left = pair[0], right = pair[1];
        if (left + right == "/*")
            continue;  // an unclosed comment: refused either way
        EXPECT_EQ(Kinds("#define CAT(a, b) a##b\nCAT(" + left + ", " + right + ")"), Kinds(left + right))
            << left << " ## " << right;
    }
}

TEST(EffectPreprocessor, APasteChainCostsWhatItAdds)
{
    // Each '##' copied the token pasted so far and read it again whole: a chain of n pastes took
    // n squared steps, and a macro of 21,700 pastes called 100 times kept the reading busy for
    // more than a minute.
    for (int n : {1000, 4000, 16000}) {
        SPEffectCost cost;
        std::string error;
        const std::string text = PasteChain(n, 1);
        SPEffectSource s;
        ASSERT_TRUE(PreprocessEffect(text.data(), text.size(), {}, &s, &error, &cost)) << error;
        ASSERT_EQ(s.tokens.size(), 2u);
        EXPECT_EQ(s.tokens[0].text, std::string(static_cast<size_t>(n) + 1, 'x'));
        // The three bytes of each "##x" read, the body's step and the byte it adds.
        EXPECT_LE(cost.steps, 6u * static_cast<size_t>(n)) << n;
    }
}

TEST(EffectPreprocessor, EveryCostlyTextIsRefusedByTheOneBudget)
{
    // Texts that kept the reading busy for seconds to minutes under the bounds the preprocessor
    // had, each on work it counted apart or not at all (the pastes and calls' bodies have tests of
    // their own): each is now refused within the steps of one budget.
    const std::string skipped = "#if 0\n" + Repeat("x ", 30000) + "\n#endif\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a macro of 6,000 parameters naming the last 7,000 times, called on", ManyParameters(6000, 7000, 16)},
        {"a chain of 49,000 macros, each looked for in the hide set of all before it", Chain(49000) + "M48999\n"},
        {"60 KB of skipped tokens included again and again", Repeat("#include \"skipped.fxh\"\n", 1000)},
    };
    for (const Case& c : cases) {
        SPEffectCost cost;
        std::string error;
        EXPECT_FALSE(Read(c.text, &cost, &error, Files({{"skipped.fxh", skipped}}))) << c.what;
        EXPECT_EQ(error.rfind("line ", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(": " + kTooMuchWork), std::string::npos) << c.what << ": " << error;
    }
}

TEST(EffectPreprocessor, EachTokenOfACallsBodyIsAStep)
{
    // A call walked its macro's whole body uncounted when the body wrote nothing (its parameter
    // empty), and looked each token up among all the parameters: a body of 30,000 tokens called
    // 50,000 times took seconds.
    for (int passes : {1000, 4000}) {
        SPEffectCost cost;
        ASSERT_TRUE(Read(LongBodies(passes, 0, 1, false), &cost));
        EXPECT_GE(cost.steps, 10u * static_cast<size_t>(passes)) << passes;
        EXPECT_LE(cost.steps, 13u * static_cast<size_t>(passes)) << passes;
    }
}

TEST(EffectPreprocessor, ArgumentNamedManyTimesStopsAtTheBoundAsItGrows)
{
    // A body naming its argument a thousand times, applied three deep to a thousand tokens: a
    // billion tokens if built before the bound is checked.
    const std::string body = Repeat(" x", 1000);
    const std::string argument = Repeat(" 1", 1000);
    EXPECT_EQ(Error("#define A(x)" + body + "\nA(A(A(" + argument + ")))"), "line 2: " + kTooManyTokens);
    // One level of sixty thousand tokens is within the bound, each argument expanded once.
    SPEffectSource s;
    std::string error;
    const std::string one = "#define A(x)" + body + "\nA(" + argument.substr(0, 2 * 60) + ")";
    ASSERT_TRUE(PreprocessEffect(one.data(), one.size(), {}, &s, &error)) << error;
    EXPECT_EQ(s.tokens.size(), 60u * 1000u + 1u);
}

TEST(EffectPreprocessor, MacroCallsNestedInArgumentsAreBoundedInDepthAndInWhatTheyHold)
{
    // Each argument is expanded before it is substituted, so F(F(F(...))) n deep recurses n deep
    // and copies the rest of the text at each level: n squared tokens of one byte each.
    // Parentheses nest in one argument as deep as they are written.
    const std::string parentheses = std::string(300, '(') + "1" + std::string(300, ')');
    EXPECT_EQ(Expand("#define F(x) x\nfloat a = F(" + parentheses + ");"), "float a = " + parentheses + ";");
    EXPECT_EQ(Expand(NestedCalls(200)), "float a = 1;");
    EXPECT_EQ(Error(NestedCalls(201)), "line 2: arguments of macro 'F' nest macro calls more than 200 deep");
    // A thousand deep is within the depth at first, but holds its 3,000 tokens level after level.
    EXPECT_EQ(Error(NestedCalls(1000)), "line 2: " + kTooManyTokens);

    // Object-like macros that call F on the next one: one token an argument, nested as deep.
    std::string chain = "#define F(x) x\n";
    for (int i = 0; i < 250; ++i)
        chain += "#define A" + std::to_string(i) + " F(A" + std::to_string(i + 1) + ")\n";
    chain += "#define A250 1\n\nfloat b = A0;";
    EXPECT_EQ(Error(chain), "line 254: arguments of macro 'F' nest macro calls more than 200 deep");
}

TEST(EffectPreprocessor, TextMadeIsCountedByteByByte)
{
    // '##' through two macros doubles one identifier at each level: 2^n bytes from a few hundred,
    // in a handful of tokens, each byte a step as it is written.
    const std::string doubling = "#define CAT(a, b) a##b\n#define X(a, b) CAT(a, b)\n#define D(a) X(a, a)\n\n";
    // Eighteen deep makes one identifier of 256 KB, within the budget.
    SPEffectCost cost;
    SPEffectSource s;
    std::string error;
    const std::string within = doubling + Nested("D", 18, "x") + "\n";
    ASSERT_TRUE(PreprocessEffect(within.data(), within.size(), {}, &s, &error, &cost)) << error;
    ASSERT_EQ(s.tokens.size(), 2u);
    EXPECT_EQ(s.tokens[0].text, std::string(size_t{1} << 18, 'x'));
    EXPECT_GT(cost.steps, size_t{4} << 18);
    // Twenty-four deep is refused before an identifier is copied that would take the reading past
    // its budget: one of a quarter of a megabyte or more, with more than an eighth of the budget
    // left.
    EXPECT_FALSE(Read(doubling + Nested("D", 24, "x") + "\n", &cost, &error));
    EXPECT_EQ(error, "line 5: " + kTooMuchWork);
    EXPECT_LT(cost.steps, kEffectWorkSteps - (size_t{1} << 17));
}

TEST(EffectPreprocessor, ATokenReadOutOfAnArgumentCostsWhatItCopies)
{
    // Each call nested in an argument reads its own arguments out of the argument being expanded,
    // a copy of each token, charged one step whatever its length: an identifier of 64 KB passed 55
    // times down 198 calls to one that drops it was read within the budget after 3 seconds,
    // holding 690 MB.
    const size_t kb4 = size_t{1} << 12;
    struct Case {
        int depth;
        bool dropped;
    };
    for (const Case c : {Case{10, true}, Case{100, true}, Case{100, false}}) {
        SPEffectCost cost;
        SPEffectSource s;
        std::string error;
        const std::string text = LongTokenDownCalls(12, c.depth, 1, 1, c.dropped);
        ASSERT_TRUE(PreprocessEffect(text.data(), text.size(), {}, &s, &error, &cost)) << error;
        EXPECT_EQ(s.tokens.size(), c.dropped ? 1u : 2u);
        // The identifier copied out of each level's argument, and written at each when not dropped.
        const size_t copies = static_cast<size_t>(c.depth) * (c.dropped ? 1 : 2);
        EXPECT_GE(cost.steps, copies * kb4) << c.depth;
        EXPECT_LE(cost.steps, copies * kb4 + 32 * kb4) << c.depth;
    }
    SPEffectCost cost;
    std::string error;
    EXPECT_FALSE(Read(LongTokenDownCalls(16, 198, 1, 55, true), &cost, &error));
    EXPECT_EQ(error, "line 8: " + kTooMuchWork);
}

TEST(EffectPreprocessor, AnIncludeCostsAShareOfTheBudgetBesideItsBytes)
{
    // An include was charged its bytes only, though the game looks for the file in each folder on
    // its way and reads it each time: an empty file included 65,025 times through a second file
    // was read, seconds of look-ups.
    size_t reads = 0;
    const auto reader = [&reads](const std::string& empty) {
        const std::string second = SecondFileOfIncludes(255, empty);
        return [&reads, second](const std::string& name, std::string* bytes) {
            ++reads;
            *bytes = name == "second.fxh" ? second : "";
            return true;
        };
    };
    for (const size_t folders : {0, 100}) {
        reads = 0;
        SPEffectCost cost;
        std::string error;
        const EffectIncludeReader include = reader(Repeat("a/", static_cast<int>(folders)) + "empty.fxh");
        EXPECT_FALSE(Read(IncludesThroughASecondFile(255), &cost, &error, include)) << folders;
        EXPECT_EQ(error.rfind("second.fxh line ", 0), 0u) << error;
        EXPECT_NE(error.find(": " + kTooMuchWork), std::string::npos) << error;
        EXPECT_LE(reads, kEffectWorkSteps / 1024 / (1 + folders)) << folders;
    }
    // Hundreds of includes are still read.
    reads = 0;
    SPEffectCost cost;
    std::string error;
    EXPECT_TRUE(Read(IncludesThroughASecondFile(3), &cost, &error, reader("empty.fxh"))) << error;
    EXPECT_EQ(reads, 3u * 256u);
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

    // An effect may hold 262,144 tokens, its macros' bodies among them, not one more; the refusal
    // gives the effect's total, not the macro that crossed it last.
    const std::string text = "#define T" + Repeat(" x", 1000) + "\n" + Repeat("T\n", 261);
    const std::string full = text + Repeat(" x", 144);
    ASSERT_TRUE(PreprocessEffect(full.data(), full.size(), {}, &s, &error)) << error;
    EXPECT_EQ(s.tokens.size(), kEffectHeldTokens - 1000 + 1);
    EXPECT_EQ(Error(text + "T\n"), "line 263: " + kTooManyTokens);

    // The macros' bodies and a directive's line, skipped or not, were held uncounted: an included
    // file of 4,000 KB of #define lines, read within the budget, held 300 MB.
    std::string defines;
    for (int i = 0; i < 4; ++i)
        defines += "#define M" + std::to_string(i) + Repeat(" x", 70000) + "\n";
    const std::string line = Repeat(" x", 270000);
    const EffectIncludeReader include = Files({{"defines.fxh", defines}, {"line.fxh", "#if 0\n#pragma" + line}});
    EXPECT_EQ(Error("#include \"defines.fxh\"", include), "defines.fxh line 4: " + kTooManyTokens);
    EXPECT_EQ(Error("#include \"line.fxh\"", include), "line.fxh line 2: " + kTooManyTokens);
    // In bytes, an included file is held while it is read: a #define of one identifier of 2.5 MB
    // is within the budget's steps, but the file and the line hold twice that.
    const std::string longName = "#define L " + std::string(size_t{5} << 19, 'x') + "\n";
    EXPECT_EQ(Error("#include \"long.fxh\"", Files({{"long.fxh", longName}})), "long.fxh line 1: " + kTooManyBytes);
    // A macro defined again or undefined lets its body go.
    const std::string body = Repeat(" x", 100000);
    EXPECT_EQ(Expand("#define A" + body + "\n#undef A\n#define A" + body + "\n#define A" + body + "\ny"), "y");
}

TEST(EffectPreprocessor, TokensMadeAndLetGoAreCounted)
{
    // Tokens an expansion makes are let go when nothing writes them (a macro that drops its
    // argument) or kept a while in an argument: the work of the one and the tokens of the other
    // are counted, though the effect holds little.
    const std::string macros =
        "#define B" + Repeat(" x", 1000) + "\n#define DROP(x)\n#define USE(x) DROP(x)\n#define F(x) x\n";
    SPEffectCost cost;
    ASSERT_TRUE(Read(macros + Repeat("USE(B) ", 100), &cost));
    EXPECT_GE(cost.steps, 100u * 4000u);  // B's thousand tokens made, copied into USE's, read by DROP
    EXPECT_LT(cost.held, 3100u);          // B's body, its tokens and their copy, at most
    EXPECT_EQ(Error(macros + "F(" + Repeat("B ", 300) + ")"), "line 5: " + kTooManyTokens);
}

TEST(EffectPreprocessor, CopiesOfATokenShareItsHideSet)
{
    // The token out of a chain of 150 macros carries all 150 in its hide set, and sixteen
    // doublings copy it 65,536 times: each copy got a set of its own, built in the square of its
    // length, 19.7 million entries in all (470 MB, seconds).
    SPEffectCost cost;
    SPEffectSource s;
    std::string error;
    const std::string text = Chain(150) + "#define D(a) a a\n" + Nested("D", 16, "M149");
    ASSERT_TRUE(PreprocessEffect(text.data(), text.size(), {}, &s, &error, &cost)) << error;
    ASSERT_EQ(s.tokens.size(), 65537u);
    EXPECT_EQ(s.tokens[65535].text, "x");
    // Some 400,000 steps, most of them the copies written.
    EXPECT_LT(cost.steps, 1000000u);
}

TEST(EffectPreprocessor, AnIfLinesEvaluationIsCountedTokenByToken)
{
    // An #if line's tokens were evaluated without a step beside those of their expansion: 64 KB
    // of #if lines over a doubling macro took seconds within the budget.
    const std::string macros = "#define D(a) a + a\n";
    const std::string expression = Nested("D", 10, "1");  // 1,024 ones and 1,023 '+'
    SPEffectCost asText, asCondition;
    ASSERT_TRUE(Read(macros + expression + "\n", &asText));
    ASSERT_TRUE(Read(macros + "#if " + expression + "\n#endif\n", &asCondition));
    // A step for each token evaluated and for each byte of a constant.
    EXPECT_GE(asCondition.steps, asText.steps + 2047 + 1024);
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
    // A set 2,500 macros long, within the budget, on a thread of 32 KB of stack: freed node by node
    // in a few frames. Each node freeing the next took a frame a node, more than the stack holds in
    // either build.
    ChainRun run;
    run.text = Chain(2500) + "M2499\n";
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 32 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, ReadChain, &run), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(run.ok) << run.error;
}

// What follows is each place an effect's author writes C and the preprocessor read it otherwise:
// each expected result is what a C preprocessor (GCC's cpp) gives for the same text.

namespace {

// A text and what C makes of it.
struct FromC {
    const char* text;
    const char* fromC;
};

// "1" when the #if expression holds, else "0".
std::string Holds(const std::string& macros, const std::string& expression)
{
    return Expand(macros + "#if " + expression + "\n1\n#else\n0\n#endif\n");
}

} // namespace

TEST(EffectPreprocessor, LinesAreSplicedBeforeTokensAreCutAsInC)
{
    // A backslash ending a line joined it to the next only between tokens: it cut a word, a
    // number, a string or a directive's name in two, and a line comment ended at it.
    const FromC cases[] = {
        {"fl\\\noat a;", "float a;"},
        {"fl\\\r\noat a;", "float a;"},
        {"#define N 1\\\n2\nN", "12"},
        {"\"ab\\\ncd\"", "\"abcd\""},
        {"#def\\\nine X 1\nX", "1"},
        {"// note \\\nhidden\nshown", "shown"},
        {"/* a *\\\n/ b", "b"},
        {"#if 1 &\\\n& 1\nand\n#endif", "and"},
        {"#if 'a\\\n' == 97\nchar\n#endif", "char"},
        {"#define CAT(a, b) a #\\\n# b\nCAT(x, y)", "xy"},
    };
    for (const FromC& c : cases)
        EXPECT_EQ(Expand(c.text), c.fromC) << c.text;
    // A token is on the line it starts on, and the lines a splice joins still count.
    EXPECT_EQ(Error("x\\\ny \\\n\n#error here"), "line 4: #error here");
}

TEST(EffectPreprocessor, IfLeavesUnevaluatedWhatCLeavesUnevaluated)
{
    // Both operands of '&&' and '||' and all three of '?:' were evaluated: a division by zero
    // there refused the effect.
    const FromC cases[] = {
        {"0 && 1 / N", "0"},
        {"1 || 1 % N", "1"},
        {"N ? 1 / N : 2", "1"},
        {"N == 0 ? 0 : 1 / N", "0"},  // the branch not taken, whichever it is
        {"0 && (1 / N || 1 / N) || 1", "1"},
        {"(1 || 1 / N) && (0 && 1 % N ? 1 / N : 1)", "1"},
    };
    for (const FromC& c : cases)
        EXPECT_EQ(Holds("#define N 0\n", c.text), c.fromC) << c.text;
    // An operand that C evaluates still fails.
    EXPECT_EQ(Error("#define N 0\n#if 1 && 1 / N\n#endif"), "line 2: division by zero in #if");
    EXPECT_EQ(Error("#if 0 ? 1 : 1 % 0\n#endif"), "line 1: division by zero in #if");
}

TEST(EffectPreprocessor, IfArithmeticIsCs)
{
    // #if had no unsigned values, read octal as decimal and each integer through a double, and
    // refused character constants.
    const FromC cases[] = {
        {"-1 < 0u", "0"},
        {"1 > 0u ? 0 : 1", "0"},
        {"010 == 8 && 0x1F == 31 && 0X1f == 31", "1"},
        {"18446744073709551615 == -1 && 0xffffffffffffffff > 0", "1"},
        {"9007199254740993 != 9007199254740992", "1"},
        {"(1 ? -1 : 0u) > 0", "1"},
        {"(0 ? 1u : -1) == 18446744073709551615u", "1"},
        {"-1u > 0 && ~0u == 18446744073709551615u", "1"},
        {"(0u - 1) / 2 == 9223372036854775807 && (0u - 8) >> 1 == 9223372036854775804", "1"},
        {"-1 >> 1 == -1 && -7 / 2 == -3 && -7 % 2 == -1", "1"},
        {"(1 << 63) < 0 && 0x7fffffffffffffff + 1 < 0", "1"},
        {"8 << -1 == 4 && 1 << 64 == 0 && -8 >> 100 == -1", "1"},
        {"(-9223372036854775807 - 1) / -1 < 0", "1"},
        {"1ULL == 1 && 1lu == 1 && 1Ul == 1 && 0x10LL == 16", "1"},
        {"'a' == 97 && '\\0' == 0 && '0' == 48", "1"},
        {"'\\377' < 0 && '\\xff' == -1", "1"},
        {"'\\n' == 10 && '\\\\' == 92 && '\\'' == 39 && '\"' == 34 && '\\x41' == 65 && '\\101' == 65", "1"},
        {"'ab' == 24930 && 'abcde' == 'bcde' && '\\xff\\xff\\xff\\xff' == -1", "1"},
        {"(2 || 0) == 1 && (0u - 1 && 3) == 1", "1"},
    };
    for (const FromC& c : cases)
        EXPECT_EQ(Holds("", c.text), c.fromC) << c.text;

    // What C refuses, each with the reason given here (GCC only warns of a constant too large for
    // 64 bits, and cuts it).
    const FromC refused[] = {
        {"1.5", "floating constant '1.5' in #if"},
        {"1e5", "floating constant '1e5' in #if"},
        {"09", "bad digit in octal constant '09' in #if"},
        {"1f", "bad integer constant '1f' in #if"},
        {"0x", "bad integer constant '0x' in #if"},
        {"1lL", "bad integer constant '1lL' in #if"},
        {"''", "empty character constant in #if"},
        {"'\\x'", "bad character constant '\\x' in #if"},
        {"99999999999999999999", "integer constant '99999999999999999999' is too large in #if"},
    };
    for (const FromC& c : refused)
        EXPECT_EQ(Error("#if " + std::string(c.text) + "\n#endif"), "line 1: " + std::string(c.fromC));
}

TEST(EffectPreprocessor, ANumberPastedBeforeAnIdentifierIsOnePreprocessingNumber)
{
    // "2" ## "G" made the number 2 and the identifier G, which expanded. In C it is one
    // preprocessing number, which no macro expands; it is a number only when it reads as one.
    const std::string macros = "#define G 5\n#define CAT(a, b) a ## b\n";
    EXPECT_EQ(Expand(macros + "CAT(2, G) CAT(1, x) CAT(0x, 1F) CAT(1, e5) CAT(1, .5)"), "2G 1x 0x1F 1e5 1.5");
    EXPECT_EQ(Kinds(macros + "CAT(2, G) CAT(0x, 1F)"), "4:2G 1:0x1F 5: ");
    EXPECT_EQ(Holds(macros, "CAT(0x, 1F) == 31 && CAT(1, 0) == 10"), "1");
    EXPECT_EQ(Error(macros + "#if CAT(2, G)\n#endif"), "line 3: bad integer constant '2G' in #if");
}
