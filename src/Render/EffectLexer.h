#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Render/EffectPreprocessor.h"

// The effect preprocessor's tokens, and the lexer that cuts a text into them: shared by its parts
// (the macros and directives, hide sets, #if expressions).
namespace EffectPreprocessing {

struct HideNode;
// The macros a token may not expand again (see EffectHideSets.h).
using HideSet = std::shared_ptr<const HideNode>;

// A token while the preprocessor works on it: where its line starts, and its hide set.
struct Tok {
    SPEffectToken t;
    bool bol = false;  // first token of a line (so '#' starts a directive)
    HideSet hide;
};

// What stops a reading: thrown where it is found, said as "<where>: what" by PreprocessEffect.
struct PreprocessError {
    uint16_t file;
    int line;
    std::string what;
};

[[noreturn]] void Fail(uint16_t file, int line, const std::string& what);
[[noreturn]] void Fail(const Tok& at, const std::string& what);

// Cuts a text into tokens one at a time, as they are read, so a file's tokens are never all held at
// once. A backslash ending a line joins it to the next before anything else is read, as C splices
// lines: inside a word, a number, a string or a comment too. The text stays the caller's.
class Lexer {
public:
    Lexer(const char* data, size_t size, uint16_t file) : m_data(data), m_size(size), m_file(file) {}
    // The next token; false at the end of the text.
    bool Next(Tok* out);

private:
    // The cursor never rests on a splice: each is passed, its line counted, as the cursor moves.
    bool AtEnd() const { return m_pos >= m_size; }
    char Cur() const { return AtEnd() ? '\0' : m_data[m_pos]; }
    char Ahead(size_t k) const;
    void Step();
    template <class Keep>
    void StepWhile(Keep keep);
    void SkipSplices();
    size_t SpliceAt(size_t p) const;
    void AssignText(std::string& text, size_t from, size_t splices) const;

    bool SkipBlank();
    void SkipLineComment();
    void SkipBlockComment();
    void Token(Tok& t);
    void Number(Tok& t);
    void Quoted(Tok& t);

    const char* m_data;
    size_t m_size;
    uint16_t m_file;
    size_t m_pos = 0;
    int m_line = 1;
    size_t m_splices = 0;  // splices passed
    bool m_bol = true;     // at the start of a line
    bool m_space = false;
};

// A whole short text cut into tokens (what a paste reads).
std::vector<Tok> Lex(const char* data, size_t size, uint16_t file);

bool IsPunct(const Tok& t, const char* p);

// A preprocessing number, as C reads one: a number, or what a paste made of one that reads as no
// number ("2G", a token the reader refuses).
bool IsPpNumber(const Tok& t);
// How many of `right`'s first characters a preprocessing number ending in `last` takes in.
size_t PpNumberLength(char last, const std::string& right);

// A token as the text writes it: a string with its quotes.
std::string Spelling(const SPEffectToken& t);

} // namespace EffectPreprocessing
