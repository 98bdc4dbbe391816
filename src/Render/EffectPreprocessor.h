#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The first step of reading an effect file: the text is cut into tokens and the preprocessor is
// run over them (#define with arguments, # and ##, #undef, #include, #if/#ifdef/#ifndef/#elif/
// #else/#endif, #error; #pragma and #line are read over). A plain function over bytes: included
// files come through the reader the caller gives, so nothing here touches the disk.

struct SPEffectToken {
    enum Kind : uint8_t { Ident, Number, String, Punct, Other, End };
    Kind kind = End;
    bool spaceBefore = false;  // white space or a line break separates it from the token before
    uint16_t file = 0;         // index into SPEffectSource::files
    int line = 0;
    double number = 0.0;       // the value of a number
    std::string text;          // a string's contents as written, without quotes; otherwise the token as written
};

struct SPEffectSource {
    std::vector<SPEffectToken> tokens;  // ends with one End token
    std::vector<std::string> files;     // by token file index: [0] is the effect itself (""), then includes
};

// Reads an included file by the name its directive gives; false when there is no such file.
using EffectIncludeReader = std::function<bool(const std::string& name, std::string* bytes)>;

// What reading one effect may take. Its work is counted in steps, one for each byte of text read,
// copied or made and for each token read, written or passed over in a macro's body (a hide set's
// entries and an include cost more, see EffectBudget.h): the effects the game ships take under
// 2,000, and a text that asks for more than kEffectWorkSteps is refused in a fraction of a second.
// What it holds at once is bounded in tokens and in bytes of their text: the effect's own, those
// waiting to be read again, those of the arguments and expansions being made, the macros' bodies
// and the directive line being read, at most kEffectHeldTokens tokens; their text, the included
// files being read and their names, at most kEffectHeldBytes. Includes nest at most
// kEffectIncludeDepth deep and macro calls in arguments at most kEffectArgumentDepth, so no text
// runs out the stack.
constexpr size_t kEffectWorkSteps = size_t{1} << 22;
constexpr size_t kEffectHeldTokens = size_t{1} << 18;
constexpr size_t kEffectHeldBytes = size_t{1} << 22;
constexpr int kEffectIncludeDepth = 16;
constexpr int kEffectArgumentDepth = 200;

// Where a token comes from, as error messages write it: "line 12" or "common.fxh line 12".
std::string EffectLocation(const SPEffectSource& source, uint16_t file, int line);

// What one reading took, against the bounds above.
struct SPEffectCost {
    size_t steps = 0;
    size_t held = 0;   // the most tokens held at once
    size_t bytes = 0;  // the most bytes held at once
};

// On failure returns false and sets error to "<where>: what is wrong" (see EffectLocation).
// cost, when given, is set whether the reading succeeds or not.
bool PreprocessEffect(const char* data, size_t size, const EffectIncludeReader& include, SPEffectSource* out,
                      std::string* error, SPEffectCost* cost = nullptr);
