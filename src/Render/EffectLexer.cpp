#include "Render/EffectLexer.h"

#include <cstdlib>
#include <cstring>

#include "Platform/CharClass.h"

namespace EffectPreprocessing {

void Fail(uint16_t file, int line, const std::string& what)
{
    throw PreprocessError{file, line, what};
}

void Fail(const Tok& at, const std::string& what)
{
    Fail(at.t.file, at.t.line, what);
}

namespace {

// The characters a number may end with: HLSL's float and half, C's unsigned and long.
bool IsNumberSuffix(char c)
{
    return c != '\0' && std::strchr("fFhHuUlL", c);
}

// White space within a line (a NUL byte reads as a space).
bool IsBlank(char c)
{
    return c != '\n' && (IsSpace(c) || c == '\0');
}

} // namespace

// How long the splice (a backslash ending a line) at p is, or 0 when none starts there.
size_t Lexer::SpliceAt(size_t p) const
{
    if (p + 1 >= m_size || m_data[p] != '\\')
        return 0;
    if (m_data[p + 1] == '\n')
        return 2;
    return p + 2 < m_size && m_data[p + 1] == '\r' && m_data[p + 2] == '\n' ? 3 : 0;
}

void Lexer::SkipSplices()
{
    while (const size_t n = SpliceAt(m_pos)) {
        m_pos += n;
        ++m_line;
        ++m_splices;
    }
}

void Lexer::Step()
{
    if (m_data[m_pos] == '\n')
        ++m_line;
    ++m_pos;
    SkipSplices();
}

// Past the characters `keep` takes, splices and all. `keep` takes neither a line break nor a
// backslash: the cursor stops at a backslash that starts no splice.
template <class Keep>
void Lexer::StepWhile(Keep keep)
{
    while (true) {
        while (m_pos < m_size && keep(m_data[m_pos]))
            ++m_pos;
        if (!SpliceAt(m_pos))
            return;
        SkipSplices();
    }
}

// The character k after the cursor's, splices left out; '\0' past the end.
char Lexer::Ahead(size_t k) const
{
    size_t p = m_pos;
    for (size_t j = 0; j < k && p < m_size; ++j) {
        ++p;
        while (const size_t n = SpliceAt(p))
            p += n;
    }
    return p < m_size ? m_data[p] : '\0';
}

// `text` becomes the text from `from` to the cursor, its splices left out; `splices` is how many
// the cursor had passed at `from`.
void Lexer::AssignText(std::string& text, size_t from, size_t splices) const
{
    if (splices == m_splices) {
        text.assign(m_data + from, m_pos - from);
        return;
    }
    text.clear();
    for (size_t p = from; p < m_pos;) {
        if (const size_t splice = SpliceAt(p))
            p += splice;
        else
            text += m_data[p++];
    }
}

// Passes a line break, white space or a comment at the cursor; false when none is there.
bool Lexer::SkipBlank()
{
    const char c = Cur();
    if (c == '/' && Ahead(1) == '/') {
        SkipLineComment();
    } else if (c == '/' && Ahead(1) == '*') {
        SkipBlockComment();
    } else if (c == '\n') {
        Step();
        m_bol = true;
    } else if (IsBlank(c)) {
        StepWhile(IsBlank);
    } else {
        return false;
    }
    m_space = true;
    return true;
}

// To the line's end: a splice takes the next line in, and a backslash that splices nothing is part
// of the comment.
void Lexer::SkipLineComment()
{
    auto inComment = [](char c) { return c != '\n' && c != '\\'; };
    StepWhile(inComment);
    while (Cur() == '\\') {
        Step();
        StepWhile(inComment);
    }
}

void Lexer::SkipBlockComment()
{
    const int start = m_line;
    Step();
    Step();
    while (!AtEnd() && !(Cur() == '*' && Ahead(1) == '/')) {
        Step();
        StepWhile([](char c) { return c != '*' && c != '\n' && c != '\\'; });
    }
    if (AtEnd())
        Fail(m_file, start, "comment is not closed");
    Step();
    Step();
}

bool Lexer::Next(Tok* out)
{
    SkipSplices();
    while (!AtEnd()) {
        if (SkipBlank())
            continue;
        Token(*out);
        return true;
    }
    return false;
}

// The token at the cursor, made in place of what `t` held.
void Lexer::Token(Tok& t)
{
    t.bol = m_bol;
    t.hide.reset();
    t.t.spaceBefore = m_space || m_bol;
    t.t.line = m_line;
    t.t.file = m_file;
    t.t.number = 0.0;
    m_bol = false;
    m_space = false;
    const char c = Cur();
    if (IsIdentStart(c)) {
        const size_t from = m_pos, splices = m_splices;
        StepWhile(IsIdentChar);
        t.t.kind = SPEffectToken::Ident;
        AssignText(t.t.text, from, splices);
    } else if (IsDigit(c) || (c == '.' && IsDigit(Ahead(1)))) {
        Number(t);
    } else if (c == '"' || c == '\'') {
        Quoted(t);
    } else {
        // Left for the reader to refuse when no punctuator: inside a skipped #if block it does no
        // harm.
        t.t.kind = std::strchr("{}()<>[];,=:|-+*/.!&?%^~#", c) ? SPEffectToken::Punct : SPEffectToken::Other;
        t.t.text.assign(1, c);
        Step();
    }
}

void Lexer::Number(Tok& t)
{
    const size_t from = m_pos, splices = m_splices;
    std::string text;
    if (Cur() == '0' && (Ahead(1) == 'x' || Ahead(1) == 'X')) {
        Step();
        Step();
        const size_t digits = m_pos, splicesAtDigits = m_splices;
        StepWhile(IsHexDigit);
        AssignText(text, digits, splicesAtDigits);
        t.t.number = static_cast<double>(std::strtoull(text.c_str(), nullptr, 16));
    } else {
        StepWhile([](char c) { return IsDigit(c) || c == '.'; });
        const char sign = Ahead(1);
        if ((Cur() == 'e' || Cur() == 'E') && (IsDigit(sign) || ((sign == '+' || sign == '-') && IsDigit(Ahead(2))))) {
            Step();
            Step();
            StepWhile(IsDigit);
        }
        AssignText(text, from, splices);
        char* end = nullptr;
        t.t.number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size())
            Fail(m_file, t.t.line, "bad number '" + text + "'");
    }
    StepWhile(IsNumberSuffix);
    t.t.kind = SPEffectToken::Number;
    AssignText(t.t.text, from, splices);
}

// A string or character constant, closed on its line; a backslash takes the character after it,
// so an escaped quote does not close it. A quote left open is a token of its own.
void Lexer::Quoted(Tok& t)
{
    const char quote = Cur();
    const size_t open = m_pos, splicesAtOpen = m_splices;
    const int line = m_line;
    Step();
    const size_t from = m_pos, splices = m_splices;
    while (!AtEnd() && Cur() != quote && Cur() != '\n') {
        const char c = Cur();
        Step();
        if (c == '\\' && !AtEnd() && Cur() != '\n')
            Step();
    }
    t.t.kind = SPEffectToken::Other;
    if (AtEnd() || Cur() != quote) {
        // Refused by the reader, unless a skipped #if block holds it.
        m_pos = open;
        m_line = line;
        m_splices = splicesAtOpen;
        t.t.text.assign(1, quote);
        Step();
    } else if (quote == '"') {
        // Kept as written, escapes and all: include paths use backslashes as folder separators.
        t.t.kind = SPEffectToken::String;
        AssignText(t.t.text, from, splices);
        Step();
    } else {
        // A character constant: '#' makes a string of it whole, and #if reads its value.
        Step();
        AssignText(t.t.text, open, splicesAtOpen);
    }
}

std::vector<Tok> Lex(const char* data, size_t size, uint16_t file)
{
    Lexer lexer(data, size, file);
    std::vector<Tok> out;
    Tok t;
    while (lexer.Next(&t))
        out.push_back(std::move(t));
    return out;
}

bool IsPunct(const Tok& t, const char* p)
{
    return t.t.kind == SPEffectToken::Punct && t.t.text == p;
}

bool IsPpNumber(const Tok& t)
{
    const std::string& s = t.t.text;
    const bool starts = !s.empty() && (IsDigit(s[0]) || (s[0] == '.' && s.size() > 1 && IsDigit(s[1])));
    return t.t.kind == SPEffectToken::Number || (t.t.kind == SPEffectToken::Other && starts);
}

size_t PpNumberLength(char last, const std::string& right)
{
    size_t n = 0;
    for (; n < right.size(); ++n) {
        const char c = right[n];
        const char before = n > 0 ? right[n - 1] : last;
        const bool sign = (c == '+' || c == '-') && std::strchr("eEpP", before) && before != '\0';
        if (!IsIdentChar(c) && c != '.' && !sign)
            break;
    }
    return n;
}

std::string Spelling(const SPEffectToken& t)
{
    return t.kind == SPEffectToken::String ? "\"" + t.text + "\"" : t.text;
}

} // namespace EffectPreprocessing
