#include "Render/EffectExpressions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace EffectFormat {

namespace {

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

double Apply(SPEffectExpr::Op op, double a, double b)
{
    using O = SPEffectExpr;
    const int64_t ia = ToInt(a), ib = ToInt(b);
    switch (op) {
    case O::Add: return a + b;
    case O::Sub: return a - b;
    case O::Mul: return a * b;
    case O::Div: return a / b;
    case O::Mod: return b != 0.0 ? std::fmod(a, b) : 0.0;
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
    default: return 0.0;
    }
}

// Component k of a value, a single value standing for every component.
double At(const std::vector<double>& v, size_t k)
{
    return v.empty() ? 0.0 : v[v.size() == 1 ? 0 : std::min(k, v.size() - 1)];
}

double Dot(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k)
        sum += At(a, k) * At(b, k);
    return sum;
}

double UnaryIntrinsic(const std::string& f, double x)
{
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

double ComponentIntrinsic(const std::string& f, double a, double b, double c)
{
    if (f == "atan2") return std::atan2(a, b);
    if (f == "fmod") return b != 0.0 ? std::fmod(a, b) : 0.0;
    if (f == "max") return std::max(a, b);
    if (f == "min") return std::min(a, b);
    if (f == "pow") return std::pow(a, b);
    if (f == "step") return b >= a ? 1.0 : 0.0;
    if (f == "clamp") return std::min(std::max(a, b), c);
    if (f == "lerp") return a + (b - a) * c;
    if (f == "smoothstep") {
        const double t = b != a ? std::clamp((c - a) / (b - a), 0.0, 1.0) : (c >= b ? 1.0 : 0.0);
        return t * t * (3.0 - 2.0 * t);
    }
    return UnaryIntrinsic(f, a);
}

// HLSL's intrinsics on constant values, component by component where they work so.
std::vector<double> CallIntrinsic(const std::string& f, const std::vector<std::vector<double>>& a)
{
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
    if (f == "cross")
        return {At(a[0], 1) * At(a[1], 2) - At(a[0], 2) * At(a[1], 1), At(a[0], 2) * At(a[1], 0) - At(a[0], 0) * At(a[1], 2),
                At(a[0], 0) * At(a[1], 1) - At(a[0], 1) * At(a[1], 0)};
    size_t n = 0;
    for (const std::vector<double>& v : a)
        n = std::max(n, v.size());
    std::vector<double> out(n, 0.0);
    for (size_t k = 0; k < n; ++k)
        out[k] = ComponentIntrinsic(f, At(a[0], k), a.size() > 1 ? At(a[1], k) : 0.0, a.size() > 2 ? At(a[2], k) : 0.0);
    return out;
}

} // namespace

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

ExprPtr Fold(ExprPtr e)
{
    return HasParameters(*e) ? e : MakeConst(EvaluateEffectExpr(*e, {}));
}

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

} // namespace EffectFormat

using namespace EffectFormat;

std::vector<double> EvaluateEffectExpr(const SPEffectExpr& e, const EffectValueLookup& lookup)
{
    using O = SPEffectExpr;
    switch (e.op) {
    case O::Const:
        return e.value;
    case O::Param: {
        const std::vector<float>* v = lookup ? lookup(e.name) : nullptr;
        if (!v || v->empty())
            return {0.0};
        return std::vector<double>(v->begin(), v->end());
    }
    case O::Index: {
        const std::vector<double> base = EvaluateEffectExpr(*e.args[0], lookup);
        const std::vector<double> at = EvaluateEffectExpr(*e.args[1], lookup);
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
        args.resize(std::max<size_t>(args.size(), 3), {0.0});
        return CallIntrinsic(e.name, args);
    }
    case O::Select: {
        const std::vector<double> c = EvaluateEffectExpr(*e.args[0], lookup);
        return EvaluateEffectExpr(*e.args[!c.empty() && c[0] != 0.0 ? 1 : 2], lookup);
    }
    default: {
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
