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

// Where the string or character constant opening at data[from] closes, or size when it does
// not close on its line. A backslash takes the character after it, so an escaped quote does not
// close it.
size_t QuotedEnd(const char* data, size_t size, size_t from)
{
    for (size_t k = from + 1; k < size && data[k] != '\n'; ++k) {
        if (data[k] == data[from])
            return k;
        if (data[k] == '\\' && k + 1 < size && data[k + 1] != '\n')
            ++k;
    }
    return size;
}

} // namespace

bool Lexer::Next(Tok* out)
{
    // The lexer's state, under the names the cutting below reads.
    const char* data = m_data;
    const size_t size = m_size;
    const uint16_t file = m_file;
    size_t& i = m_pos;
    int& line = m_line;
    bool& bol = m_bol;
    bool& space = m_space;
    auto peek = [&](size_t k) { return i + k < size ? data[i + k] : '\0'; };
    while (i < size) {
        const char c = data[i];
        if (c == '\n') {
            ++line;
            ++i;
            bol = true;
            space = true;
            continue;
        }
        if (c == '\\' && (peek(1) == '\n' || (peek(1) == '\r' && peek(2) == '\n'))) {
            i += peek(1) == '\n' ? 2 : 3;
            ++line;
            space = true;
            continue;
        }
        if (IsSpace(c) || c == '\0') {
            ++i;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '/') {
            while (i < size && data[i] != '\n')
                ++i;
            space = true;
            continue;
        }
        if (c == '/' && peek(1) == '*') {
            const int start = line;
            i += 2;
            while (i < size && !(data[i] == '*' && peek(1) == '/')) {
                if (data[i] == '\n')
                    ++line;
                ++i;
            }
            if (i >= size)
                Fail(file, start, "comment is not closed");
            i += 2;
            space = true;
            continue;
        }
        Tok t;
        t.bol = bol;
        t.t.spaceBefore = space || bol;
        t.t.line = line;
        t.t.file = file;
        bol = false;
        space = false;
        if (IsIdentStart(c)) {
            const size_t from = i;
            while (i < size && IsIdentChar(data[i]))
                ++i;
            t.t.kind = SPEffectToken::Ident;
            t.t.text.assign(data + from, i - from);
        } else if (IsDigit(c) || (c == '.' && IsDigit(peek(1)))) {
            const size_t from = i;
            if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
                i += 2;
                while (i < size && IsHexDigit(data[i]))
                    ++i;
                t.t.number = static_cast<double>(std::strtoull(std::string(data + from + 2, i - from - 2).c_str(), nullptr, 16));
            } else {
                while (i < size && (IsDigit(data[i]) || data[i] == '.'))
                    ++i;
                if (i < size && (data[i] == 'e' || data[i] == 'E') &&
                    (IsDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && IsDigit(peek(2))))) {
                    i += 2;
                    while (i < size && IsDigit(data[i]))
                        ++i;
                }
                const std::string text(data + from, i - from);
                char* end = nullptr;
                t.t.number = std::strtod(text.c_str(), &end);
                if (end != text.c_str() + text.size())
                    Fail(file, line, "bad number '" + text + "'");
            }
            while (i < size && std::strchr("fFhHuUlL", data[i]) && data[i] != '\0')
                ++i;
            t.t.kind = SPEffectToken::Number;
            t.t.text.assign(data + from, i - from);
        } else if (c == '"' || c == '\'') {
            const size_t end = QuotedEnd(data, size, i);
            if (end < size && c == '"') {
                // Kept as written, escapes and all: include paths use backslashes as folder
                // separators.
                t.t.kind = SPEffectToken::String;
                t.t.text.assign(data + i + 1, end - i - 1);
                i = end + 1;
            } else if (end < size) {
                // A character constant: no effect has one, but '#' makes a string of it whole.
                t.t.kind = SPEffectToken::Other;
                t.t.text.assign(data + i, end + 1 - i);
                i = end + 1;
            } else {
                // Refused by the reader, unless a skipped #if block holds it.
                t.t.kind = SPEffectToken::Other;
                t.t.text = std::string(1, c);
                ++i;
            }
        } else if (std::strchr("{}()<>[];,=:|-+*/.!&?%^~#", c)) {
            t.t.kind = SPEffectToken::Punct;
            t.t.text = std::string(1, c);
            ++i;
        } else {
            // Left for the reader to refuse: inside a skipped #if block it does no harm.
            t.t.kind = SPEffectToken::Other;
            t.t.text = std::string(1, c);
            ++i;
        }
        *out = std::move(t);
        return true;
    }
    return false;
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

std::string Spelling(const SPEffectToken& t)
{
    return t.kind == SPEffectToken::String ? "\"" + t.text + "\"" : t.text;
}

} // namespace EffectPreprocessing
