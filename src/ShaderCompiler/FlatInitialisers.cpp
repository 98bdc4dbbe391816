#include "ShaderCompiler/FlatInitialisers.h"

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "Platform/CharClass.h"

namespace {

struct Token {
    enum Kind { Ident, Number, Punct } kind;
    size_t begin;
    size_t end;
};

// Comments, strings and directive lines are passed over: nothing in them is rewritten.
std::vector<Token> Tokens(const std::string& s)
{
    std::vector<Token> out;
    size_t i = 0;
    bool lineStart = true;
    while (i < s.size()) {
        const char c = s[i];
        if (IsSpace(c)) {
            lineStart |= c == '\n';
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n')
                i += s[i] == '\\' && i + 1 < s.size() ? 2 : 1;
            continue;
        }
        lineStart = false;
        if (s.compare(i, 2, "//") == 0) {
            i = s.find('\n', i);
            i = i == std::string::npos ? s.size() : i;
        } else if (s.compare(i, 2, "/*") == 0) {
            i = s.find("*/", i + 2);
            i = i == std::string::npos ? s.size() : i + 2;
        } else if (c == '"') {
            for (++i; i < s.size() && s[i] != '"' && s[i] != '\n'; ++i)
                i += s[i] == '\\' ? 1 : 0;
            ++i;
        } else if (IsIdentStart(c)) {
            const size_t from = i;
            while (i < s.size() && IsIdentChar(s[i]))
                ++i;
            out.push_back({Token::Ident, from, i});
        } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
            const size_t from = i;
            while (i < s.size() && (IsIdentChar(s[i]) || s[i] == '.' ||
                                    ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
            out.push_back({Token::Number, from, i});
        } else {
            out.push_back({Token::Punct, i, i + 1});
            ++i;
        }
    }
    return out;
}

class Grouper {
public:
    explicit Grouper(const std::string& s) : m_s(s), m_t(Tokens(s)) {}

    size_t Looked() const { return m_looked; }

    std::string Run()
    {
        size_t components = 0;  // of the type of the declaration being read, 0 outside one
        for (size_t i = 0; i < m_t.size(); ++i) {
            if (m_t[i].kind == Token::Ident && Components(i) > 0) {
                components = Components(i);
            } else if (IsPunct(i, ";") || IsPunct(i, "(") || IsPunct(i, ")") || IsPunct(i, "{") || IsPunct(i, "}")) {
                components = 0;
            } else if (components > 1 && m_t[i].kind == Token::Ident && IsPunct(i + 1, "[")) {
                i = Declarator(i, components);
            }
        }
        std::string out;
        size_t at = 0;
        for (const auto& [offset, text] : m_inserts) {
            out.append(m_s, at, offset - at);
            out += text;
            at = offset;
        }
        out.append(m_s, at, std::string::npos);
        return out;
    }

private:
    bool IsPunct(size_t i, const char* p) const
    {
        return i < m_t.size() && m_t[i].kind == Token::Punct && m_s[m_t[i].begin] == p[0];
    }
    std::string Text(size_t i) const { return m_s.substr(m_t[i].begin, m_t[i].end - m_t[i].begin); }

    // The scalars of a vector or matrix type ("float4" 4, "half3x3" 9), 0 for any other name.
    size_t Components(size_t i) const
    {
        static const char* const scalars[] = {"bool", "int", "uint", "dword", "half", "float", "double",
                                              "min16float", "min10float", "min16int", "min12int", "min16uint"};
        const std::string name = Text(i);
        auto dimension = [&](size_t at) -> size_t {
            return at < name.size() && name[at] >= '1' && name[at] <= '4' ? static_cast<size_t>(name[at] - '0') : 0;
        };
        for (const char* scalar : scalars) {
            const size_t n = std::strlen(scalar);
            if (name.compare(0, n, scalar) != 0 || dimension(n) == 0)
                continue;
            if (name.size() == n + 1)
                return dimension(n);
            if (name.size() == n + 3 && name[n + 1] == 'x' && dimension(n + 2) > 0)
                return dimension(n) * dimension(n + 2);
        }
        return 0;
    }

    // "name [ N ] : semantic = { list }" from the name on; returns the last token read, so that
    // no token is read again for the next name: "a[a[a[..." without a ']' reads to the end once,
    // not once for each name.
    size_t Declarator(size_t i, size_t components)
    {
        size_t k = i + 2;
        long long size = -1;  // unknown
        if (k + 1 < m_t.size() && m_t[k].kind == Token::Number && IsPunct(k + 1, "]")) {
            char* end = nullptr;
            const std::string n = Text(k);
            size = std::strtoll(n.c_str(), &end, 10);
            if (*end != '\0')
                size = -1;
            k += 2;
        } else {
            // No size, or one this cannot read (a constant's name, an expression). A ';' or '{'
            // before any ']' is left for the caller, which ends a declaration there.
            for (; k < m_t.size() && !IsPunct(k, "]") && !IsPunct(k, ";") && !IsPunct(k, "{"); ++k)
                ++m_looked;
            if (!IsPunct(k, "]"))
                return k - 1;
            ++k;
        }
        while (IsPunct(k, ":") && k + 1 < m_t.size() && m_t[k + 1].kind == Token::Ident)
            k += 2;
        if (!IsPunct(k, "=") || !IsPunct(k + 1, "{"))
            return k - 1;
        const size_t open = k + 1;
        std::vector<std::pair<size_t, size_t>> items;  // first and last token of each
        bool literals = true;
        size_t close = 0;
        if (!Items(open, &items, &literals, &close))
            return close;
        const size_t n = items.size();
        // A list of the array's length in scalars; without a size known here, a list of
        // numbers only, since names in it may be vectors already. Compared by division: the
        // product of a size as large as the text may write wraps.
        const bool fits = n > 0 && n % components == 0 &&
                          (size > 0 ? n / components == static_cast<size_t>(size) : literals);
        if (!fits)
            return close;
        for (size_t e = 0; e < n; e += components) {
            m_inserts.push_back({m_t[items[e].first].begin, "{"});
            m_inserts.push_back({m_t[items[e + components - 1].second].end, "}"});
        }
        return close;
    }

    // The items of the list opened at `open`, split at its own commas. False (with `close` at
    // the end of the list) when one holds braces or the list is not closed.
    bool Items(size_t open, std::vector<std::pair<size_t, size_t>>* items, bool* literals, size_t* close)
    {
        int depth = 0;
        bool braces = false;
        size_t first = open + 1;
        for (size_t k = open + 1; k < m_t.size(); ++k) {
            ++m_looked;
            if (IsPunct(k, "{")) {
                braces = true;
                ++depth;
            } else if (IsPunct(k, "(") || IsPunct(k, "[")) {
                ++depth;
            } else if ((IsPunct(k, ")") || IsPunct(k, "]") || IsPunct(k, "}")) && depth > 0) {
                --depth;
            } else if (depth == 0 && (IsPunct(k, ",") || IsPunct(k, "}"))) {
                if (k > first) {
                    items->push_back({first, k - 1});
                    *literals &= Literal(first, k - 1);
                } else if (IsPunct(k, ",")) {
                    braces = true;  // an empty item: not a list this reads
                }
                first = k + 1;
                if (IsPunct(k, "}")) {
                    *close = k;
                    return !braces;
                }
            }
        }
        *close = m_t.size();
        return false;
    }

    bool Literal(size_t first, size_t last) const
    {
        if (first < last && (IsPunct(first, "-") || IsPunct(first, "+")))
            ++first;
        return first == last && m_t[first].kind == Token::Number;
    }

    const std::string& m_s;
    std::vector<Token> m_t;
    std::vector<std::pair<size_t, std::string>> m_inserts;  // in order of their offsets
    size_t m_looked = 0;  // tokens read past the declarators' names
};

} // namespace

std::string GroupFlatInitialisers(const std::string& hlsl, size_t* looked)
{
    Grouper grouper(hlsl);
    std::string out = grouper.Run();
    if (looked)
        *looked = grouper.Looked();
    return out;
}
