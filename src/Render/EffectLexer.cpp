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
    }
}

void Lexer::Step()
{
    if (m_data[m_pos] == '\n')
        ++m_line;
    ++m_pos;
    SkipSplices();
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

// The text from `from` to the cursor, its splices left out.
std::string Lexer::Text(size_t from) const
{
    const char* begin = m_data + from;
    const size_t n = m_pos - from;
    if (!std::memchr(begin, '\\', n))
        return std::string(begin, n);
    std::string text;
    text.reserve(n);
    for (size_t p = from; p < m_pos;) {
        if (const size_t splice = SpliceAt(p))
            p += splice;
        else
            text += m_data[p++];
    }
    return text;
}

// Passes a line break, white space or a comment at the cursor; false when none is there.
bool Lexer::SkipBlank()
{
    const char c = Cur();
    if (c == '/' && Ahead(1) == '/') {
        while (!AtEnd() && Cur() != '\n')
            Step();
    } else if (c == '/' && Ahead(1) == '*') {
        SkipBlockComment();
    } else if (c == '\n') {
        Step();
        m_bol = true;
    } else if (IsSpace(c) || c == '\0') {
        Step();
    } else {
        return false;
    }
    m_space = true;
    return true;
}

void Lexer::SkipBlockComment()
{
    const int start = m_line;
    Step();
    Step();
    while (!AtEnd() && !(Cur() == '*' && Ahead(1) == '/'))
        Step();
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
        *out = Token();
        return true;
    }
    return false;
}

Tok Lexer::Token()
{
    Tok t;
    t.bol = m_bol;
    t.t.spaceBefore = m_space || m_bol;
    t.t.line = m_line;
    t.t.file = m_file;
    m_bol = false;
    m_space = false;
    const char c = Cur();
    if (IsIdentStart(c)) {
        Word(t);
    } else if (IsDigit(c) || (c == '.' && IsDigit(Ahead(1)))) {
        Number(t);
    } else if (c == '"' || c == '\'') {
        Quoted(t);
    } else {
        // Left for the reader to refuse when no punctuator: inside a skipped #if block it does no
        // harm.
        t.t.kind = std::strchr("{}()<>[];,=:|-+*/.!&?%^~#", c) ? SPEffectToken::Punct : SPEffectToken::Other;
        t.t.text = std::string(1, c);
        Step();
    }
    return t;
}

void Lexer::Word(Tok& t)
{
    const size_t from = m_pos;
    while (IsIdentChar(Cur()))
        Step();
    t.t.kind = SPEffectToken::Ident;
    t.t.text = Text(from);
}

void Lexer::Number(Tok& t)
{
    const size_t from = m_pos;
    if (Cur() == '0' && (Ahead(1) == 'x' || Ahead(1) == 'X')) {
        Step();
        Step();
        const size_t digits = m_pos;
        while (IsHexDigit(Cur()))
            Step();
        t.t.number = static_cast<double>(std::strtoull(Text(digits).c_str(), nullptr, 16));
    } else {
        while (IsDigit(Cur()) || Cur() == '.')
            Step();
        const char sign = Ahead(1);
        if ((Cur() == 'e' || Cur() == 'E') && (IsDigit(sign) || ((sign == '+' || sign == '-') && IsDigit(Ahead(2))))) {
            Step();
            Step();
            while (IsDigit(Cur()))
                Step();
        }
        const std::string text = Text(from);
        char* end = nullptr;
        t.t.number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size())
            Fail(m_file, t.t.line, "bad number '" + text + "'");
    }
    while (IsNumberSuffix(Cur()))
        Step();
    t.t.kind = SPEffectToken::Number;
    t.t.text = Text(from);
}

// A string or character constant, closed on its line; a backslash takes the character after it,
// so an escaped quote does not close it. A quote left open is a token of its own.
void Lexer::Quoted(Tok& t)
{
    const char quote = Cur();
    const size_t open = m_pos;
    const int line = m_line;
    Step();
    const size_t from = m_pos;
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
        t.t.text = std::string(1, quote);
        Step();
    } else if (quote == '"') {
        // Kept as written, escapes and all: include paths use backslashes as folder separators.
        t.t.kind = SPEffectToken::String;
        t.t.text = Text(from);
        Step();
    } else {
        // A character constant: '#' makes a string of it whole, and #if reads its value.
        Step();
        t.t.text = Text(open);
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
