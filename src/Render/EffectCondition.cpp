#include "Render/EffectCondition.h"

#include <cstdint>
#include <string>
#include <utility>

#include "Platform/CharClass.h"

namespace EffectPreprocessing {

namespace {

// A value of #if arithmetic: C's intmax_t, or its uintmax_t.
struct Integer {
    uint64_t bits = 0;
    bool isUnsigned = false;

    bool True() const { return bits != 0; }
    int64_t Signed() const { return static_cast<int64_t>(bits); }
};

Integer Int(int64_t v)
{
    return {static_cast<uint64_t>(v), false};
}

Integer Truth(bool b)
{
    return {b ? 1u : 0u, false};
}

// C's usual arithmetic conversions: both operands are unsigned when either is.
bool EitherUnsigned(Integer a, Integer b)
{
    return a.isUnsigned || b.isUnsigned;
}

bool Less(Integer a, Integer b)
{
    return EitherUnsigned(a, b) ? a.bits < b.bits : a.Signed() < b.Signed();
}

// The shifts C leaves undefined give what C preprocessors give: a negative count shifts the other
// way, and a count past the width leaves 0, or -1 of a negative value shifted right. The result
// has the left operand's type.
Integer Shift(Integer v, Integer count, bool left)
{
    uint64_t n = count.bits;
    if (!count.isUnsigned && count.Signed() < 0) {
        left = !left;
        n = 0 - n;
    }
    if (left)
        return {n >= 64 ? 0 : v.bits << n, v.isUnsigned};
    if (v.isUnsigned)
        return {n >= 64 ? 0 : v.bits >> n, true};
    const int64_t s = v.Signed();
    return Int(n >= 64 ? (s < 0 ? -1 : 0) : s >> n);
}

// b is not 0. The one signed quotient that overflows wraps, as the other operators' results do.
Integer Divide(Integer a, Integer b, bool remainder)
{
    if (EitherUnsigned(a, b))
        return {remainder ? a.bits % b.bits : a.bits / b.bits, true};
    const int64_t x = a.Signed(), y = b.Signed();
    if (x == INT64_MIN && y == -1)
        return Int(remainder ? 0 : x);
    return Int(remainder ? x % y : x / y);
}

enum class Op : uint8_t { None, Or, And, BitOr, BitXor, BitAnd, Eq, Ne, Lt, Gt, Le, Ge, Shl, Shr, Add, Sub, Mul, Div, Mod };

// How tightly a binary operator binds, C's order: the higher, the tighter.
int Precedence(Op op)
{
    switch (op) {
    case Op::None: return 0;
    case Op::Or: return 1;
    case Op::And: return 2;
    case Op::BitOr: return 3;
    case Op::BitXor: return 4;
    case Op::BitAnd: return 5;
    case Op::Eq: case Op::Ne: return 6;
    case Op::Lt: case Op::Gt: case Op::Le: case Op::Ge: return 7;
    case Op::Shl: case Op::Shr: return 8;
    case Op::Add: case Op::Sub: return 9;
    case Op::Mul: case Op::Div: case Op::Mod: return 10;
    }
    return 0;
}

// Any binary operator but the logical ones and division, on operands already converted.
Integer Arithmetic(Op op, Integer a, Integer b)
{
    const bool u = EitherUnsigned(a, b);
    switch (op) {
    case Op::BitOr: return {a.bits | b.bits, u};
    case Op::BitXor: return {a.bits ^ b.bits, u};
    case Op::BitAnd: return {a.bits & b.bits, u};
    case Op::Eq: return Truth(a.bits == b.bits);
    case Op::Ne: return Truth(a.bits != b.bits);
    case Op::Lt: return Truth(Less(a, b));
    case Op::Gt: return Truth(Less(b, a));
    case Op::Le: return Truth(!Less(b, a));
    case Op::Ge: return Truth(!Less(a, b));
    case Op::Shl: return Shift(a, b, true);
    case Op::Shr: return Shift(a, b, false);
    case Op::Add: return {a.bits + b.bits, u};
    case Op::Sub: return {a.bits - b.bits, u};
    case Op::Mul: return {a.bits * b.bits, u};
    default: return {};
    }
}

// ------------------------------------------------------------ constants

// The suffix C allows an integer: u, l or ll (one case), the u before or after. Sets whether it
// makes the integer unsigned.
bool IntegerSuffix(std::string s, bool* isUnsigned)
{
    *isUnsigned = !s.empty() && (s.front() == 'u' || s.front() == 'U' || s.back() == 'u' || s.back() == 'U');
    if (*isUnsigned)
        s.erase(s.front() == 'u' || s.front() == 'U' ? 0 : s.size() - 1, 1);
    return s.empty() || s == "l" || s == "L" || s == "ll" || s == "LL";
}

unsigned DigitValue(char c)
{
    return IsDigit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// An integer constant as C reads it: octal after a 0, hexadecimal after 0x, never through a
// double, unsigned when its suffix or its value makes it so. Returns what is wrong with it, or "".
std::string ReadInteger(const std::string& text, Integer* out)
{
    const bool hex = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!hex && text.find_first_of(".eE") != std::string::npos)
        return "floating constant '" + text + "'";
    const unsigned base = hex ? 16 : text[0] == '0' ? 8 : 10;
    size_t k = hex ? 2 : 0;
    const size_t first = k;
    uint64_t v = 0;
    bool tooLarge = false;
    for (; k < text.size() && (hex ? IsHexDigit(text[k]) : IsDigit(text[k])); ++k) {
        const unsigned d = DigitValue(text[k]);
        if (d >= base)
            return "bad digit in octal constant '" + text + "'";
        tooLarge |= v > (UINT64_MAX - d) / base;
        v = v * base + d;
    }
    bool isUnsigned = false;
    if (k == first || !IntegerSuffix(text.substr(k), &isUnsigned))
        return "bad integer constant '" + text + "'";
    if (tooLarge)
        return "integer constant '" + text + "' is too large";
    *out = {v, isUnsigned || v > uint64_t{INT64_MAX}};
    return "";
}

// The character the escape at text[*k] (after its backslash) stands for; *k moves past it.
// False on "\x" without a digit.
bool Escape(const std::string& text, size_t end, size_t* k, uint32_t* c)
{
    const char e = text[(*k)++];
    if (e >= '0' && e <= '7') {
        *c = static_cast<uint32_t>(e - '0');
        for (int n = 1; n < 3 && *k < end && text[*k] >= '0' && text[*k] <= '7'; ++n)
            *c = *c * 8 + static_cast<uint32_t>(text[(*k)++] - '0');
        return true;
    }
    if (e == 'x') {
        const size_t from = *k;
        for (*c = 0; *k < end && IsHexDigit(text[*k]); ++*k)
            *c = (*c * 16 + DigitValue(text[*k])) & 0xFF;
        return *k > from;
    }
    static const std::pair<char, char> named[] = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'}, {'a', '\a'}, {'b', '\b'},
                                                  {'f', '\f'}, {'v', '\v'}, {'e', 27},   {'E', 27}};
    *c = static_cast<unsigned char>(e);  // \\, \', \", \? and an escape C does not name are the character
    for (const auto& [name, value] : named)
        if (e == name)
            *c = static_cast<unsigned char>(value);
    return true;
}

// A character constant as C reads it: one character is a signed char, more make an int of their
// last four, a byte each.
std::string ReadCharacter(const std::string& text, Integer* out)
{
    const size_t end = text.size() - 1;  // the closing quote
    uint32_t v = 0;
    size_t count = 0;
    for (size_t k = 1; k < end; ++count) {
        uint32_t c = static_cast<unsigned char>(text[k++]);
        if (c == '\\' && (k >= end || !Escape(text, end, &k, &c)))
            return "bad character constant " + text;
        v = (v << 8) | (c & 0xFF);
    }
    if (count == 0)
        return "empty character constant";
    *out = Int(count == 1 ? static_cast<int8_t>(v) : static_cast<int32_t>(v));
    return "";
}

bool IsCharacter(const Tok& t)
{
    const std::string& s = t.t.text;
    return t.t.kind == SPEffectToken::Other && s.size() >= 2 && s.front() == '\'' && s.back() == '\'';
}

// ------------------------------------------------------------ the expression

// Reads the expression by precedence climbing, evaluating what C evaluates: an operand C leaves
// unevaluated ('0 && x', '1 || x', the branch of '?:' not taken) is read and typed, but cannot
// fail on a division by zero. It looks at most two tokens ahead.
class Condition {
public:
    Condition(const ConditionTokens& next, uint16_t file, int line, Budget& budget)
        : m_next(next), m_file(file), m_line(line), m_budget(budget)
    {
    }

    int64_t Value()
    {
        if (!Peek(0))
            EffectPreprocessing::Fail(m_file, m_line, "#if has no expression");
        const Integer v = Conditional(true);
        if (const Tok* t = Peek(0))
            Refuse("unexpected '" + t->t.text + "'");
        return v.Signed();
    }

private:
    static constexpr int kDepth = 200;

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

    // The token k ahead (0 or 1), read when first looked at; null past the line's end.
    const Tok* Peek(size_t k)
    {
        for (; m_count <= k; ++m_count)
            if (m_ended || !m_next(&m_ahead[(m_first + m_count) % 2])) {
                m_ended = true;
                return nullptr;
            }
        return &m_ahead[(m_first + k) % 2];
    }

    // Past the token at the cursor: a step.
    void Advance(size_t n)
    {
        for (; n > 0; --n) {
            m_budget.Spend(1, m_ahead[m_first]);
            m_first = (m_first + 1) % 2;
            --m_count;
        }
    }

    // The punctuator k ahead, or '\0'; with `joined`, only one written right after the token
    // before it (operators are single-character tokens, two together form one: "&&", "<=").
    char PunctAt(size_t k, bool joined = false)
    {
        const Tok* t = Peek(k);
        return t && t->t.kind == SPEffectToken::Punct && !(joined && t->t.spaceBefore) ? t->t.text[0] : '\0';
    }

    bool Take(char punct)
    {
        if (PunctAt(0) != punct)
            return false;
        Advance(1);
        return true;
    }

    // The binary operator at the cursor and how many tokens it takes.
    std::pair<Op, size_t> PeekBinary()
    {
        const char c = PunctAt(0);
        const char d = PunctAt(1, true);
        auto one = [](Op op) { return std::pair<Op, size_t>{op, 1}; };
        auto two = [](Op op) { return std::pair<Op, size_t>{op, 2}; };
        switch (c) {
        case '|': return d == '|' ? two(Op::Or) : one(Op::BitOr);
        case '&': return d == '&' ? two(Op::And) : one(Op::BitAnd);
        case '^': return one(Op::BitXor);
        case '=': return d == '=' ? two(Op::Eq) : one(Op::None);
        case '!': return d == '=' ? two(Op::Ne) : one(Op::None);
        case '<': return d == '<' ? two(Op::Shl) : d == '=' ? two(Op::Le) : one(Op::Lt);
        case '>': return d == '>' ? two(Op::Shr) : d == '=' ? two(Op::Ge) : one(Op::Gt);
        case '+': return one(Op::Add);
        case '-': return one(Op::Sub);
        case '*': return one(Op::Mul);
        case '/': return one(Op::Div);
        case '%': return one(Op::Mod);
        default: return one(Op::None);
        }
    }

    // `live` is false in an operand C does not evaluate.
    Integer Conditional(bool live)
    {
        const Nest nest(*this);
        const Integer c = Binary(1, live);
        if (!Take('?'))
            return c;
        const Integer a = Conditional(live && c.True());
        if (!Take(':'))
            Refuse("'?' without ':'");
        const Integer b = Conditional(live && !c.True());
        // Of the type of both branches, the one not taken too.
        return {(c.True() ? a : b).bits, EitherUnsigned(a, b)};
    }

    // The operators that bind at least as tightly as `least`, left to right.
    Integer Binary(int least, bool live)
    {
        Integer v = Unary(live);
        while (true) {
            const auto [op, length] = PeekBinary();
            if (op == Op::None || Precedence(op) < least)
                return v;
            Advance(length);
            v = Apply(op, v, live);
        }
    }

    // The right operand of `op` read, and `op` applied to both.
    Integer Apply(Op op, Integer left, bool live)
    {
        const int tighter = Precedence(op) + 1;
        if (op == Op::Or)
            return Truth(Binary(tighter, live && !left.True()).True() || left.True());
        if (op == Op::And)
            return Truth(Binary(tighter, live && left.True()).True() && left.True());
        const Integer right = Binary(tighter, live);
        if (op != Op::Div && op != Op::Mod)
            return Arithmetic(op, left, right);
        if (right.bits != 0)
            return Divide(left, right, op == Op::Mod);
        if (live)
            Refuse("division by zero");
        return {0, EitherUnsigned(left, right)};
    }

    Integer Unary(bool live)
    {
        const Nest nest(*this);
        const char c = PunctAt(0);
        if (c == '(') {
            Advance(1);
            const Integer v = Conditional(live);
            if (!Take(')'))
                Refuse("')' missing");
            return v;
        }
        if ((c == '!' && PunctAt(1, true) != '=') || c == '~' || c == '-' || c == '+') {
            Advance(1);
            const Integer v = Unary(live);
            if (c == '!')
                return Truth(!v.True());
            return {c == '~' ? ~v.bits : c == '-' ? 0 - v.bits : v.bits, v.isUnsigned};
        }
        return Primary();
    }

    Integer Primary()
    {
        const Tok* t = Peek(0);
        if (!t)
            Refuse("the expression ends early");
        const Integer v = Operand(*t);
        Advance(1);
        return v;
    }

    Integer Operand(const Tok& t)
    {
        if (t.t.kind == SPEffectToken::Ident)
            return Truth(t.t.text == "true");  // a name that is no macro counts as 0
        if (IsPpNumber(t))
            return Constant(t, ReadInteger);
        if (IsCharacter(t))
            return Constant(t, ReadCharacter);
        Refuse("unexpected '" + t.t.text + "'");
    }

    // A constant's value: a step for each of its bytes read.
    Integer Constant(const Tok& t, std::string (*read)(const std::string&, Integer*))
    {
        m_budget.Spend(t.t.text.size(), t);
        Integer v;
        const std::string wrong = read(t.t.text, &v);
        if (!wrong.empty())
            Refuse(wrong);
        return v;
    }

    const ConditionTokens& m_next;
    uint16_t m_file;
    int m_line;
    Budget& m_budget;
    Tok m_ahead[2];  // the tokens looked at ahead, from m_first on
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_ended = false;  // the line has no more tokens
    int m_depth = 0;
};

} // namespace

int64_t EvaluateCondition(const ConditionTokens& next, uint16_t file, int line, Budget& budget)
{
    return Condition(next, file, line, budget).Value();
}

} // namespace EffectPreprocessing
