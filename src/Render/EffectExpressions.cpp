/*
 * Reads the values written in an effect from a token vector into SPEffectExpr trees by recursive
 * descent, and evaluates those trees. Expression enters at Conditional, which descends through
 * Binary's precedence table to Unary, Postfix and Primary. Every node built passes through Fold,
 * which collapses any subtree that reads no Param into a Const by evaluating it at once.
 * m_lastStride and m_lastStruct carry the shape of the value just read from Primary through Member
 * to Postfix, so indexing and member access know element sizes. EvaluateEffectExpr treats every
 * value as a vector of doubles, a one-component value standing for all components, and errors
 * throw ReadError through Fail.
 */
#include "Render/EffectExpressions.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>
#include <map>

#include "Render/EffectVocabulary.h"

namespace EffectFormat {

namespace {

// Converts a component to int64 for the shift and bitwise operators. NaN is the only value for
// which v == v is false, and it becomes 0. Values beyond about ±9.2e18 saturate, because casting
// an out-of-range double to int64_t is undefined.
int64_t ToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// One binary operator on one pair of components. Arithmetic and comparisons work on the doubles,
// and the shift and bitwise operators on their ToInt values. Comparisons and the logical operators
// give 1.0 or 0.0.
double Apply(SPEffectExpr::Op op, double a, double b)
{
    using O = SPEffectExpr;
    const int64_t ia = ToInt(a), ib = ToInt(b);
    switch (op) {
    case O::Add: return a + b;
    case O::Sub: return a - b;
    case O::Mul: return a * b;
    case O::Div: return a / b;
    // Modulo by zero gives 0 rather than fmod's NaN.
    case O::Mod: return b != 0.0 ? std::fmod(a, b) : 0.0;
    // The count is masked to 0..63 so every count is defined, and shifting through uint64 avoids
    // signed overflow: 1 << 65 gives 1 << 1 = 2.
    case O::Shl: return static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(ia) << (ib & 63)));
    case O::Shr: return static_cast<double>(ia >> (ib & 63));
    case O::Less: return a < b;
    case O::Greater: return a > b;
    case O::LessEqual: return a <= b;
    case O::GreaterEqual: return a >= b;
    case O::Equal: return a == b;
    case O::NotEqual: return a != b;
    case O::BitAnd: return static_cast<double>(ia & ib);
    case O::BitOr: return static_cast<double>(ia | ib);
    case O::BitXor: return static_cast<double>(ia ^ ib);
    case O::And: return a != 0.0 && b != 0.0;
    case O::Or: return a != 0.0 || b != 0.0;
    // The operators that are not binary give 0 here.
    default: return 0.0;
    }
}

// Component k of a value, a single value standing for every component.
double At(const std::vector<double>& v, size_t k)
{
    // An empty value reads as 0, a single value is broadcast, and an index past the end clamps to
    // the last component: for v = {1, 2} and k = 3 it gives 2.
    return v.empty() ? 0.0 : v[v.size() == 1 ? 0 : std::min(k, v.size() - 1)];
}

double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    // Runs to the longer length, so a scalar is broadcast: dot((1,2,3), 2) = 2 + 4 + 6 = 12.
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        sum += At(a, k) * At(b, k);
    return sum;
}

double UnaryIntrinsic(const std::string& f, double x)
{
    // Built once, on the first call; an unknown name gives 0.
    static const std::map<std::string, double (*)(double)> functions = {
        {"abs", [](double v) { return std::fabs(v); }},   {"acos", [](double v) { return std::acos(v); }},
        {"asin", [](double v) { return std::asin(v); }},  {"atan", [](double v) { return std::atan(v); }},
        {"ceil", [](double v) { return std::ceil(v); }},  {"cos", [](double v) { return std::cos(v); }},
        {"cosh", [](double v) { return std::cosh(v); }},  {"degrees", [](double v) { return v * 57.29577951308232; }},
        {"exp", [](double v) { return std::exp(v); }},    {"exp2", [](double v) { return std::exp2(v); }},
        {"floor", [](double v) { return std::floor(v); }}, {"frac", [](double v) { return v - std::floor(v); }},
        {"log", [](double v) { return std::log(v); }},    {"log10", [](double v) { return std::log10(v); }},
        {"log2", [](double v) { return std::log2(v); }},  {"radians", [](double v) { return v * 0.017453292519943295; }},
        {"round", [](double v) { return std::round(v); }}, {"rsqrt", [](double v) { return 1.0 / std::sqrt(v); }},
        {"saturate", [](double v) { return std::clamp(v, 0.0, 1.0); }},
        {"sign", [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; }},
        {"sin", [](double v) { return std::sin(v); }},    {"sinh", [](double v) { return std::sinh(v); }},
        {"sqrt", [](double v) { return std::sqrt(v); }},  {"tan", [](double v) { return std::tan(v); }},
        {"tanh", [](double v) { return std::tanh(v); }},  {"trunc", [](double v) { return std::trunc(v); }},
    };
    auto it = functions.find(f);
    return it == functions.end() ? 0.0 : it->second(x);
}

// One component of a two- or three-argument intrinsic, with HLSL's argument order: step(a, b) is 1
// when b >= a, clamp(x, lo, hi), lerp(a, b, t). Any other name falls through to the one-argument
// table, applied to a.
double ComponentIntrinsic(const std::string& f, double a, double b, double c)
{
    if (f == "atan2") return std::atan2(a, b);
    if (f == "fmod") return b != 0.0 ? std::fmod(a, b) : 0.0;
    if (f == "max") return std::max(a, b);
    if (f == "min") return std::min(a, b);
    if (f == "pow") return std::pow(a, b);
    if (f == "step") return b >= a ? 1.0 : 0.0;
    // When lo > hi, the result is hi.
    if (f == "clamp") return std::min(std::max(a, b), c);
    if (f == "lerp") return a + (b - a) * c;
    if (f == "smoothstep") {
        // Equal edges would divide by zero, so they give a hard step at b. For smoothstep(0, 1,
        // 0.5), t = 0.5 and the result is 0.25 * (3 - 1) = 0.5.
        const double t = b != a ? std::clamp((c - a) / (b - a), 0.0, 1.0) : (c >= b ? 1.0 : 0.0);
        return t * t * (3.0 - 2.0 * t);
    }
    return UnaryIntrinsic(f, a);
}

// HLSL's intrinsics on constant values, component by component where they work so.
std::vector<double> CallIntrinsic(const std::string& f, const std::vector<std::vector<double>>& a)
{
    // a always has at least three entries, because EvaluateEffectExpr pads calls with zeros, so
    // a[1] is safe to read even for one-argument calls.
    if (f == "dot")
        return {Dot(a[0], a[1])};
    if (f == "length")
        return {std::sqrt(Dot(a[0], a[0]))};
    if (f == "distance") {
        std::vector<double> d(std::max(a[0].size(), a[1].size()));
        for (size_t k = 0; k < d.size(); ++k)
            d[k] = At(a[0], k) - At(a[1], k);
        return {std::sqrt(Dot(d, d))};
    }
    if (f == "normalize") {
        // As the math layer does: a zero vector stays zero.
        const double length = std::sqrt(Dot(a[0], a[0]));
        std::vector<double> v = a[0];
        for (double& x : v)
            x = length > 0.0 ? x / length : 0.0;
        return v;
    }
    // Components 0 to 2 are read through At, so shorter vectors are extended by their last
    // component; the result has three components.
    if (f == "cross")
        return {At(a[0], 1) * At(a[1], 2) - At(a[0], 2) * At(a[1], 1), At(a[0], 2) * At(a[1], 0) - At(a[0], 0) * At(a[1], 2),
                At(a[0], 0) * At(a[1], 1) - At(a[0], 1) * At(a[1], 0)};
    // Every other intrinsic works component by component over the widest argument: max(float2(1,
    // 5), 3) gives (3, 5).
    size_t n = 0;
    for (const std::vector<double>& v : a)
        n = std::max(n, v.size());
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        out[k] = ComponentIntrinsic(f, At(a[0], k), a.size() > 1 ? At(a[1], k) : 0.0, a.size() > 2 ? At(a[2], k) : 0.0);
    return out;
}

} // namespace

// Searches the whole tree for a Param. Since Fold runs on each node as it is built, any subtree
// that has no Param has already become a Const.
bool HasParameters(const SPEffectExpr& e)
{
    if (e.op == SPEffectExpr::Param)
        return true;
    for (const ExprPtr& a : e.args) {
        if (HasParameters(*a))
            return true;
    }
    return false;
}

ExprPtr MakeConst(std::vector<double> v)
{
    auto e = std::make_shared<SPEffectExpr>();
    e->op = SPEffectExpr::Const;
    e->value = std::move(v);
    return e;
}

// An empty lookup is enough here, because no Param is reached. Folding happens bottom-up as nodes
// are built, so "2 * 3 + x" becomes Add(Const 6, Param x).
ExprPtr Fold(ExprPtr e)
{
    return HasParameters(*e) ? e : MakeConst(EvaluateEffectExpr(*e, {}));
}

// Primary treats a name as an intrinsic call only when it appears here and is followed by '('.
// Each name CallIntrinsic evaluates needs an entry here.
int IntrinsicArity(const std::string& name)
{
    static const std::map<std::string, int> arity = {
        {"abs", 1}, {"acos", 1}, {"asin", 1}, {"atan", 1}, {"ceil", 1}, {"cos", 1}, {"cosh", 1},
        {"degrees", 1}, {"exp", 1}, {"exp2", 1}, {"floor", 1}, {"frac", 1}, {"length", 1}, {"log", 1},
        {"log10", 1}, {"log2", 1}, {"normalize", 1}, {"radians", 1}, {"round", 1}, {"rsqrt", 1},
        {"saturate", 1}, {"sign", 1}, {"sin", 1}, {"sinh", 1}, {"sqrt", 1}, {"tan", 1}, {"tanh", 1},
        {"trunc", 1}, {"atan2", 2}, {"cross", 2}, {"distance", 2}, {"dot", 2}, {"fmod", 2}, {"max", 2},
        {"min", 2}, {"pow", 2}, {"step", 2}, {"clamp", 3}, {"lerp", 3}, {"smoothstep", 3}};
    auto it = arity.find(name);
    return it == arity.end() ? 0 : it->second;
}

[[noreturn]] void Fail(const Token& at, const std::string& what)
{
    throw ReadError{at.file, at.line, what};
}

const Token& ExpressionReader::Peek(size_t k) const
{
    // Indices past the end clamp to the last token, so lookahead never reads out of range. The
    // token vector must not be empty.
    return m_t[std::min(m_pos + k, m_t.size() - 1)];
}

bool ExpressionReader::AtEnd() const
{
    return Peek().kind == Token::End;
}

const Token& ExpressionReader::Next()
{
    const Token& t = Peek();
    // Never moves past the last token, so calling Next at the end keeps returning that token.
    if (m_pos < m_t.size() - 1)
        ++m_pos;
    return t;
}

bool ExpressionReader::IsPunct(const char* p, size_t k) const
{
    return Peek(k).kind == Token::Punct && Peek(k).text == p;
}

bool ExpressionReader::IsIdent(const char* word, size_t k) const
{
    return Peek(k).kind == Token::Ident && Same(Peek(k).text, word);
}

bool ExpressionReader::Accept(const char* p)
{
    // Consumes exactly one token. Operators that the lexer splits into single characters go
    // through AcceptOp instead.
    if (!IsPunct(p))
        return false;
    Next();
    return true;
}

void ExpressionReader::Expect(const char* p, const char* where)
{
    if (!Accept(p))
        Fail(Peek(), std::string("expected '") + p + "' " + where + Found());
}

std::string ExpressionReader::Found() const
{
    return AtEnd() ? ", found the end of the file" : ", found '" + Peek().text + "'";
}

std::string ExpressionReader::ExpectIdent(const char* what)
{
    if (Peek().kind != Token::Ident)
        Fail(Peek(), std::string("expected ") + what + Found());
    return Next().text;
}

// Two one-character operators written together ("<=", "&&") read as one.
bool ExpressionReader::IsOp(const char* op) const
{
    // Each character of op must be its own Punct token, and no token after the first may have a
    // space before it, so "< =" is not read as "<=".
    const size_t n = std::strlen(op);
    for (size_t k = 0; k < n; ++k) {
        const Token& t = Peek(k);
        if (t.kind != Token::Punct || t.text[0] != op[k] || (k > 0 && t.spaceBefore))
            return false;
    }
    // A one-character operator is refused when an unspaced next character would make a longer
    // operator. Without this, the '&' level would take the first half of "a && b".
    if (n == 1) {
        const Token& next = Peek(1);
        if (next.kind == Token::Punct && !next.spaceBefore) {
            const char c = next.text[0], o = op[0];
            if ((o == '<' && (c == '<' || c == '=')) || (o == '>' && (c == '>' || c == '=')) ||
                (o == '&' && c == '&') || (o == '|' && c == '|') || ((o == '=' || o == '!') && c == '='))
                return false;
        }
    }
    return true;
}

bool ExpressionReader::AcceptOp(const char* op)
{
    if (!IsOp(op))
        return false;
    // Moves one token per character, matching what IsOp checked.
    m_pos += std::strlen(op);
    return true;
}



// Reads a name in an expression: a state's value name, a static constant or a parameter.

ExprPtr ExpressionReader::Expression(const NameResolver& names)
{
    // The conditional has the lowest precedence, so it is the entry point.
    return Conditional(names);
}

ExprPtr ExpressionReader::Node(SPEffectExpr::Op op, std::vector<ExprPtr> args)
{
    auto e = std::make_shared<SPEffectExpr>();
    e->op = op;
    e->args = std::move(args);
    // Each node is folded as soon as it is built.
    return Fold(e);
}

// Nesting is bounded, so no text can run the reader out of stack.
struct ExpressionReader::Nest {
    explicit Nest(ExpressionReader& p) : m_parser(p)
    {
        // Depth is counted in Conditional and Unary, which every parenthesis, ternary branch and
        // prefix chain passes through, and reading stops at kExpressionDepth levels.
        if (++m_parser.m_depth > kExpressionDepth)
            Fail(m_parser.Peek(), "the value nests too deeply");
    }
    ~Nest() { --m_parser.m_depth; }
    ExpressionReader& m_parser;
};

ExprPtr ExpressionReader::Conditional(const NameResolver& names)
{
    const Nest nest(*this);
    ExprPtr c = Binary(0, names);
    if (!AcceptOp("?"))
        return c;
    // Both branches are read as Conditional, so "a ? b : c ? d : e" groups as a ? b : (c ? d : e).
    ExprPtr a = Conditional(names);
    if (!AcceptOp(":"))
        Fail(Peek(), "'?' without ':'" + Found());
    ExprPtr b = Conditional(names);
    return Node(SPEffectExpr::Select, {c, a, b});
}

ExprPtr ExpressionReader::Binary(int level, const NameResolver& names)
{
    using O = SPEffectExpr;
    struct Level {
        const char* op;
        O::Op code;
    };
    // Levels run from the lowest precedence to the highest, in C's order.
    static const std::vector<std::vector<Level>> levels = {
        {{"||", O::Or}},
        {{"&&", O::And}},
        {{"|", O::BitOr}},
        {{"^", O::BitXor}},
        {{"&", O::BitAnd}},
        {{"==", O::Equal}, {"!=", O::NotEqual}},
        {{"<=", O::LessEqual}, {">=", O::GreaterEqual}, {"<", O::Less}, {">", O::Greater}},
        {{"<<", O::Shl}, {">>", O::Shr}},
        {{"+", O::Add}, {"-", O::Sub}},
        {{"*", O::Mul}, {"/", O::Div}, {"%", O::Mod}},
    };
    // Below the last level, the operands are unary expressions.
    if (level >= static_cast<int>(levels.size()))
        return Unary(names);
    ExprPtr v = Binary(level + 1, names);
    // The loop makes operators left-associative: "8 - 3 - 2" becomes Sub(Sub(8, 3), 2) = 3.
    for (bool more = true; more;) {
        more = false;
        for (const Level& l : levels[static_cast<size_t>(level)]) {
            // A '>' may close the "<name>" form around the expression.
            if (m_angleDepth > 0 && l.code == O::Greater)
                continue;
            if (AcceptOp(l.op)) {
                v = Node(l.code, {v, Binary(level + 1, names)});
                more = true;
                break;
            }
        }
    }
    return v;
}

ExprPtr ExpressionReader::Unary(const NameResolver& names)
{
    const Nest nest(*this);
    using O = SPEffectExpr;
    // Prefix operators recurse, so "- -x" is Neg(Neg(x)); a prefix '+' is dropped.
    if (AcceptOp("-"))
        return Node(O::Neg, {Unary(names)});
    if (AcceptOp("+"))
        return Unary(names);
    if (AcceptOp("!"))
        return Node(O::Not, {Unary(names)});
    if (AcceptOp("~"))
        return Node(O::BitNot, {Unary(names)});
    return Postfix(Primary(names), names);
}

ExprPtr ExpressionReader::Postfix(ExprPtr base, const NameResolver& names)
{
    // A '.' counts as a member only when an identifier follows it.
    while (IsPunct("[") || (IsPunct(".") && Peek(1).kind == Token::Ident)) {
        if (Accept(".")) {
            base = Member(base, Next());
            continue;
        }
        Next();
        // The element's size is the value's, not the index's.
        const int stride = m_lastStride;
        const std::string structure = m_lastStruct;
        ExprPtr index = Expression(names);
        Expect("]", "after an index");
        // Reading the index resets the shape in Primary, so the base's shape is restored. This
        // keeps "[i].member" resolving against the base's structure.
        m_lastStride = stride;
        m_lastStruct = structure;
        auto e = std::make_shared<SPEffectExpr>();
        e->op = SPEffectExpr::Index;
        // The stride lets evaluation slice one element: with six values, stride 3 and index 1, it
        // takes values 3 to 5.
        e->stride = stride;
        e->args = {base, index};
        base = Fold(e);
    }
    return base;
}

ExprPtr ExpressionReader::Primary(const NameResolver& names)
{
    const Token& t = Peek();
    // Each primary starts as a plain value with no structure; constants and members set the shape
    // again.
    m_lastStride = 1;
    m_lastStruct.clear();
    if (t.kind == Token::Number) {
        Next();
        return MakeConst({t.number});
    }
    if (IsPunct("(")) {
        Next();
        // A cast such as "(float)x" changes nothing here.
        if (Peek().kind == Token::Ident && IsPunct(")", 1) && IsTypeName(Peek().text)) {
            Next();
            Next();
            return Unary(names);
        }
        const int saved = m_angleDepth;
        // Inside parentheses, '>' is a comparison again, even within a "<...>" form.
        m_angleDepth = 0;
        const Token& open = m_t[m_pos - 1];
        ExprPtr e = Expression(names);
        // "(1, 1)" is the comma operator: the last value, as the effect compiler took it.
        if (IsPunct(",")) {
            while (Accept(","))
                e = Expression(names);
            m_warnings.push_back("line " + std::to_string(open.line) +
                                     ": a list in parentheses takes its last value");
        }
        // The angle depth is restored before ')', so the enclosing form sees its own depth.
        m_angleDepth = saved;
        Expect(")", "to close '('");
        return e;
    }
    if (IsPunct("{")) {
        // An initialiser list: its values one after the other.
        const Token& open = Next();
        std::vector<ExprPtr> parts;
        while (!Accept("}")) {
            // Without this check the loop would spin at the end, because Next does not advance
            // there.
            if (AtEnd())
                Fail(open, "'{' is not closed");
            parts.push_back(Expression(names));
            if (!Accept(",") && !IsPunct("}"))
                Fail(Peek(), "expected ',' or '}' in a list" + Found());
        }
        return Node(SPEffectExpr::Construct, std::move(parts));
    }
    if (t.kind == Token::Ident) {
        // A constructor such as float4(1, 0, 0, 1).
        if (IsTypeName(t.text) && IsPunct("(", 1))
            return Node(SPEffectExpr::Construct, Arguments(names, "constructor"));
        // A name followed by '(' that is neither a type nor an intrinsic falls through to name
        // lookup, leaving the '(' unread.
        if (IsPunct("(", 1) && IntrinsicArity(t.text) > 0)
            return Intrinsic(names);
        Next();
        // The resolver is tried first, so it can shadow true, false, null and static constants.
        if (ExprPtr e = names ? names(t) : nullptr)
            return e;
        if (Same(t.text, "true") || Same(t.text, "false"))
            return MakeConst({Same(t.text, "true") ? 1.0 : 0.0});
        if (Same(t.text, "null"))
            return MakeConst({0.0});
        if (auto c = m_consts.find(t.text); c != m_consts.end()) {
            // The constant's stride carries over, so indexing it steps by whole elements.
            m_lastStride = c->second.stride;
            return MakeConst(c->second.values);
        }
        Fail(t, "unknown name '" + t.text + "'");
    }
    Fail(t, "expected a value" + Found());
}

// ".xyz", ".rgba": a swizzle; otherwise a member of the structure the value holds.
ExprPtr ExpressionReader::Member(const ExprPtr& base, const Token& name)
{
    auto e = std::make_shared<SPEffectExpr>();
    e->op = SPEffectExpr::Pick;
    e->args = {base};
    const std::string s = name.text;
    // A value with no known structure type is read as a swizzle.
    auto structure = m_structs.find(m_lastStruct);
    if (structure != m_structs.end()) {
        const StructMember* m = nullptr;
        // The loop does not stop at the first match, so the last member with the name is used.
        for (const StructMember& x : structure->second.members) {
            if (x.name == s)
                m = &x;
        }
        if (!m)
            Fail(name, "'" + m_lastStruct + "' has no member '" + s + "'");
        for (int k = 0; k < m->size; ++k)
            e->picks.push_back(m->offset + k);
        m_lastStride = m->size;
        // A member that is itself a structure keeps m_lastStruct set, so "a.b.c" chains.
        m_lastStruct = m->structure;
    } else {
        const std::string xyzw = "xyzw", rgba = "rgba";
        // The letter set is chosen by the first character, so mixing sets fails: in ".xg", 'g' is
        // not in "xyzw". ".zx" picks {2, 0}.
        const bool colour = !s.empty() && rgba.find(s[0]) != std::string::npos;
        const std::string& set = colour ? rgba : xyzw;
        if (s.size() > 4)
            Fail(name, "bad swizzle '." + s + "'");
        for (char c : s) {
            const size_t k = set.find(c);
            if (k == std::string::npos)
                Fail(name, "bad swizzle '." + s + "'");
            e->picks.push_back(static_cast<int>(k));
        }
        m_lastStride = static_cast<int>(s.size());
    }
    return Fold(e);
}

// "name(a, b...)": the values between the parentheses.
std::vector<ExprPtr> ExpressionReader::Arguments(const NameResolver& names, const std::string& what)
{
    // The caller has checked that the current token is the name and the next is '('; both are
    // consumed here.
    const Token& name = Next();
    Next();
    std::vector<ExprPtr> args;
    while (!Accept(")")) {
        if (AtEnd())
            Fail(name, what + " '" + name.text + "' is not closed");
        args.push_back(Expression(names));
        if (!Accept(",") && !IsPunct(")"))
            Fail(Peek(), "expected ',' or ')' in a " + what + Found());
    }
    return args;
}

// An intrinsic function of values: worked out now when they are constants.
ExprPtr ExpressionReader::Intrinsic(const NameResolver& names)
{
    const Token& name = Peek();
    std::vector<ExprPtr> args = Arguments(names, "call");
    const int arity = IntrinsicArity(name.text);
    // Arguments are counted after they are read, and the error points at the name: "pow(2)" gives
    // "'pow' takes 2 arguments".
    if (static_cast<int>(args.size()) != arity)
        Fail(name, "'" + name.text + "' takes " + std::to_string(arity) + " argument" + (arity > 1 ? "s" : ""));
    auto e = std::make_shared<SPEffectExpr>();
    e->op = SPEffectExpr::Call;
    e->name = name.text;
    e->args = std::move(args);
    // The result's shape is reset to a plain value, so an index after a call steps one component
    // at a time.
    m_lastStride = 1;
    m_lastStruct.clear();
    return Fold(e);
}

bool ExpressionReader::IsTypeName(const std::string& word)
{
    static const char* const scalars[] = {"float", "half", "double", "int", "uint", "dword", "bool"};
    for (const char* s : scalars) {
        // Checks whether the word starts with a scalar name. What follows may be nothing, a size
        // from 1 to 4, or NxM with both from 1 to 4: "half", "float3" and "int4x4" pass, while
        // "float5" and "float3x" do not.
        if (word.rfind(s, 0) == 0) {
            const std::string dims = word.substr(std::strlen(s));
            if (dims.empty() || (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4') ||
                (dims.size() == 3 && dims[0] >= '1' && dims[0] <= '4' && dims[1] == 'x' && dims[2] >= '1' &&
                 dims[2] <= '4'))
                return true;
        }
    }
    return word == "vector" || word == "matrix";
}

} // namespace EffectFormat

using namespace EffectFormat;

std::vector<double> EvaluateEffectExpr(const SPEffectExpr& e, const EffectValueLookup& lookup)
{
    using O = SPEffectExpr;
    switch (e.op) {
    case O::Const:
        return e.value;
    case O::Param: {
        // A parameter that is missing or empty reads as the scalar 0; floats are widened to
        // doubles.
        const std::vector<float>* v = lookup ? lookup(e.name) : nullptr;
        if (!v || v->empty())
            return {0.0};
        return std::vector<double>(v->begin(), v->end());
    }
    case O::Index: {
        const std::vector<double> base = EvaluateEffectExpr(*e.args[0], lookup);
        const std::vector<double> at = EvaluateEffectExpr(*e.args[1], lookup);
        // Only the first component of the index counts, truncated toward zero. A negative or
        // out-of-range index gives stride zeros: with eight values and stride 3 there are two
        // elements, so index 2 gives zeros.
        const int64_t i = at.empty() ? 0 : ToInt(at[0]);
        const size_t stride = static_cast<size_t>(std::max(e.stride, 1));
        if (i < 0 || static_cast<uint64_t>(i) >= base.size() / stride)
            return std::vector<double>(stride, 0.0);
        return std::vector<double>(base.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(i) * stride),
                                   base.begin() + static_cast<ptrdiff_t>((static_cast<size_t>(i) + 1) * stride));
    }
    case O::Construct: {
        std::vector<double> out;
        for (const auto& a : e.args) {
            const std::vector<double> v = EvaluateEffectExpr(*a, lookup);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    case O::Neg:
    case O::Not:
    case O::BitNot: {
        std::vector<double> v = EvaluateEffectExpr(*e.args[0], lookup);
        for (double& x : v)
            x = e.op == O::Neg ? -x : e.op == O::Not ? (x == 0.0 ? 1.0 : 0.0) : static_cast<double>(~ToInt(x));
        return v;
    }
    case O::Pick: {
        const std::vector<double> base = EvaluateEffectExpr(*e.args[0], lookup);
        std::vector<double> out;
        for (int k : e.picks)
            out.push_back(k >= 0 && static_cast<size_t>(k) < base.size() ? base[static_cast<size_t>(k)] : 0.0);
        return out;
    }
    case O::Call: {
        std::vector<std::vector<double>> args;
        for (const auto& a : e.args)
            args.push_back(EvaluateEffectExpr(*a, lookup));
        // Padding to three scalar zeros lets CallIntrinsic read a[0] to a[2] for any call.
        args.resize(std::max<size_t>(args.size(), 3), {0.0});
        return CallIntrinsic(e.name, args);
    }
    case O::Select: {
        const std::vector<double> c = EvaluateEffectExpr(*e.args[0], lookup);
        // Only the chosen branch is evaluated, and the condition reads only its first component.
        return EvaluateEffectExpr(*e.args[!c.empty() && c[0] != 0.0 ? 1 : 2], lookup);
    }
    default: {
        // Binary operators broadcast: (1, 2, 3) + 10 gives (11, 12, 13). A shorter vector repeats
        // its last component, so float2 + float3 reuses the float2's second component for k = 2.
        const std::vector<double> a = EvaluateEffectExpr(*e.args[0], lookup);
        const std::vector<double> b = EvaluateEffectExpr(*e.args[1], lookup);
        const size_t n = std::max(a.size(), b.size());
        std::vector<double> out(n, 0.0);
        for (size_t k = 0; k < n; ++k) {
            const double x = a.empty() ? 0.0 : a[a.size() == 1 ? 0 : std::min(k, a.size() - 1)];
            const double y = b.empty() ? 0.0 : b[b.size() == 1 ? 0 : std::min(k, b.size() - 1)];
            out[k] = Apply(e.op, x, y);
        }
        return out;
    }
    }
}
