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

// Includes nest at most this deep. An effect holds at most kEffectTokenLimit tokens: those it has
// expanded to and those waiting to be read again, an expansion counted from when it takes its
// macro's place. One macro's expansion makes at most kEffectExpansionLimit tokens, and all
// expansions of one effect together at most kEffectTokensMade, which bounds the work of reading
// (an expansion may be dropped as soon as it is made, by a macro that drops its argument). Each
// argument is expanded before it is substituted: the arguments of the calls being expanded expand
// to at most kEffectTokenLimit tokens at once. Macro calls nest in arguments at most
// kEffectArgumentDepth deep, and the tokens such calls copy out of the arguments they stand in
// are at most kEffectTokenLimit at once, and count with the tokens expansions make. Tokens can be
// long ('##' doubles one at each level), so the text is bounded in bytes too: one expansion makes
// at most kEffectExpansionBytes, and the included files and every expansion of one effect together
// at most kEffectTextBytes (tens of megabytes at most, whatever the text).
constexpr int kEffectIncludeDepth = 16;
constexpr int kEffectArgumentDepth = 200;
constexpr size_t kEffectTokenLimit = 1u << 18;
constexpr size_t kEffectExpansionLimit = 1u << 16;
// Eight times what an effect may hold: tables made through macros nested a few levels deep make
// each row again at each level and copy arguments on the way (four levels, some four times the
// tokens they write).
constexpr size_t kEffectTokensMade = kEffectTokenLimit * 8;
constexpr size_t kEffectExpansionBytes = size_t{4} << 20;
constexpr size_t kEffectTextBytes = size_t{16} << 20;
// Each token carries its hide set: the macros it may not expand again, those whose expansions it
// came from, so a set is as long as expansions nest. Tokens that share a set share what is made of
// it, and the work on sets is bounded: for one effect at most kEffectHideSteps entries looked at or
// made (a chain of some 5,800 macros, each naming the one before, reaches it), and at most
// kEffectHideEntries made (about 25 MB).
constexpr size_t kEffectHideSteps = size_t{1} << 24;
constexpr size_t kEffectHideEntries = size_t{1} << 19;

// Where a token comes from, as error messages write it: "line 12" or "common.fxh line 12".
std::string EffectLocation(const SPEffectSource& source, uint16_t file, int line);

// The work one reading took on hide sets, against the bounds above.
struct SPEffectHideCost {
    size_t steps = 0;
    size_t entries = 0;
};

// On failure returns false and sets error to "<where>: what is wrong" (see EffectLocation).
// cost, when given, is set whether the reading succeeds or not.
bool PreprocessEffect(const char* data, size_t size, const EffectIncludeReader& include, SPEffectSource* out,
                      std::string* error, SPEffectHideCost* cost = nullptr);
