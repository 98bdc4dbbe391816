#include "Render/EffectCondition.h"

#include <cstring>
#include <string>

namespace EffectPreprocessing {

namespace {

// Reads the expression by recursive descent, an operator's precedence from its level.
class Condition {
public:
    Condition(const std::vector<Tok>& tokens, uint16_t file, int line) : m_tokens(tokens), m_file(file), m_line(line) {}

    int64_t Value()
    {
        if (m_tokens.empty())
            EffectPreprocessing::Fail(m_file, m_line, "#if has no expression");
        const int64_t v = Conditional();
        if (m_pos != m_tokens.size())
            Refuse("unexpected '" + m_tokens[m_pos].t.text + "'");
        return v;
    }

private:
    static constexpr int kDepth = 200;

    // Operators are single-character tokens; two written together ("&&", "<=") form one.
    bool Op(const char* op)
    {
        const size_t n = std::strlen(op);
        if (m_pos + n > m_tokens.size())
            return false;
        for (size_t k = 0; k < n; ++k) {
            const Tok& t = m_tokens[m_pos + k];
            if (t.t.kind != SPEffectToken::Punct || t.t.text[0] != op[k] || (k > 0 && t.t.spaceBefore))
                return false;
        }
        // "<" is not "<=" or "<<", "&" is not "&&"...
        if (n == 1 && m_pos + 1 < m_tokens.size()) {
            const Tok& next = m_tokens[m_pos + 1];
            if (next.t.kind == SPEffectToken::Punct && !next.t.spaceBefore) {
                const char c = next.t.text[0];
                const char o = op[0];
                if ((o == '<' && (c == '<' || c == '=')) || (o == '>' && (c == '>' || c == '=')) ||
                    (o == '&' && c == '&') || (o == '|' && c == '|') || ((o == '=' || o == '!') && c == '='))
                    return false;
            }
        }
        m_pos += n;
        return true;
    }
    [[noreturn]] void Refuse(const std::string& what) const { Fail(m_file, m_line, what + " in #if"); }

    // Nesting is bounded, so no text can run the reader out of stack.
    struct Nest {
        explicit Nest(Condition& c) : m_c(c)
        {
            if (++m_c.m_depth > kDepth)
                m_c.Refuse("the expression nests too deeply");
        }
        ~Nest() { --m_c.m_depth; }
        Condition& m_c;
    };

    int64_t Conditional()
    {
        const Nest nest(*this);
        const int64_t c = Binary(0);
        if (!Op("?"))
            return c;
        const int64_t a = Conditional();
        if (!Op(":"))
            Refuse("'?' without ':'");
        const int64_t b = Conditional();
        return c ? a : b;
    }

    int64_t Binary(int level)
    {
        static const std::vector<std::vector<const char*>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        if (level >= static_cast<int>(levels.size()))
            return Unary();
        int64_t v = Binary(level + 1);
        for (bool more = true; more;) {
            more = false;
            for (const char* op : levels[static_cast<size_t>(level)]) {
                if (!Op(op))
                    continue;
                const int64_t r = Binary(level + 1);
                const std::string o = op;
                if ((o == "/" || o == "%") && r == 0)
                    Refuse("division by zero");
                const uint64_t ul = static_cast<uint64_t>(v), ur = static_cast<uint64_t>(r);
                if (o == "||") v = v || r;
                else if (o == "&&") v = v && r;
                else if (o == "|") v = v | r;
                else if (o == "^") v = v ^ r;
                else if (o == "&") v = v & r;
                else if (o == "==") v = v == r;
                else if (o == "!=") v = v != r;
                else if (o == "<=") v = v <= r;
                else if (o == ">=") v = v >= r;
                else if (o == "<") v = v < r;
                else if (o == ">") v = v > r;
                else if (o == "<<") v = static_cast<int64_t>(ul << (ur & 63));
                else if (o == ">>") v = v >> (ur & 63);
                else if (o == "+") v = static_cast<int64_t>(ul + ur);
                else if (o == "-") v = static_cast<int64_t>(ul - ur);
                else if (o == "*") v = static_cast<int64_t>(ul * ur);
                else if (o == "/") v = (v == INT64_MIN && r == -1) ? v : v / r;
                else v = (v == INT64_MIN && r == -1) ? 0 : v % r;
                more = true;
                break;
            }
        }
        return v;
    }

    int64_t Unary()
    {
        const Nest nest(*this);
        if (Op("!"))
            return !Unary();
        if (Op("~"))
            return ~Unary();
        if (Op("-"))
            return static_cast<int64_t>(0 - static_cast<uint64_t>(Unary()));
        if (Op("+"))
            return Unary();
        if (Op("(")) {
            const int64_t v = Conditional();
            if (!Op(")"))
                Refuse("')' missing");
            return v;
        }
        if (m_pos >= m_tokens.size())
            Refuse("the expression ends early");
        const Tok& t = m_tokens[m_pos++];
        if (t.t.kind == SPEffectToken::Number) {
            const double n = t.t.number;
            return n >= 9.2e18 ? INT64_MAX : n <= -9.2e18 ? INT64_MIN : static_cast<int64_t>(n);
        }
        if (t.t.kind == SPEffectToken::Ident)
            return t.t.text == "true" ? 1 : 0;  // a name that is no macro counts as 0
        Refuse("unexpected '" + t.t.text + "'");
    }


    const std::vector<Tok>& m_tokens;
    uint16_t m_file;
    int m_line;
    size_t m_pos = 0;
    int m_depth = 0;
};

} // namespace

int64_t EvaluateCondition(const std::vector<Tok>& expr, uint16_t file, int line)
{
    return Condition(expr, file, line).Value();
}

} // namespace EffectPreprocessing
