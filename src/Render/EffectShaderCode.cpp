/*
 * Rewrites a token stream of effect shader code in two passes so the HLSL front end can compile
 * it, and collects the HLSL text of the helper functions that the rewritten calls need. Casts
 * turns each "(scalar[n])operand" into a call. Splits then turns each statement that assigns to a
 * vector constructor into a call that fills out parameters. Untouched tokens are copied as they
 * are, and the tokens made here take their source position from nearby tokens. Need records each
 * helper's text once per rewriter, in the order it is first needed.
 */
#include "Render/EffectShaderCode.h"

#include <algorithm>

namespace EffectFormat {

namespace {

// True only when index i is in range and is a punctuation token with exactly the text p, so
// callers may probe past the end without checking the size.
bool IsPunct(const std::vector<Token>& t, size_t i, const char* p)
{
    return i < t.size() && t[i].kind == Token::Punct && t[i].text == p;
}

bool IsScalar(const std::string& w)
{
    return w == "float" || w == "half" || w == "double" || w == "int" || w == "uint" || w == "bool" || w == "dword";
}

// "float3" -> ("float", 3); 0 when the word is no vector type.
int VectorSize(const std::string& w, std::string* scalar)
{
    // Needs a final digit from 1 to 4 after a known scalar. "float4" gives 4 and "float1" gives 1,
    // while "float" and "float5" give 0. The scalar is written only on success.
    if (w.size() < 2 || w.back() < '1' || w.back() > '4' || !IsScalar(w.substr(0, w.size() - 1)))
        return 0;
    *scalar = w.substr(0, w.size() - 1);
    return w.back() - '0';
}

// The index past a balanced group opened at i; t.size() when it is not closed.
size_t GroupEnd(const std::vector<Token>& t, size_t i)
{
    // Only the bracket kind found at i is counted, so other kinds inside do not affect depth. t[i]
    // is expected to be "(", "[" or "{".
    const std::string open = t[i].text, close = open == "(" ? ")" : open == "[" ? "]" : "}";
    int depth = 0;
    for (size_t k = i; k < t.size(); ++k) {
        if (IsPunct(t, k, open.c_str()))
            ++depth;
        else if (IsPunct(t, k, close.c_str()) && --depth == 0)
            return k + 1;
    }
    return t.size();
}

// The index past the unary expression starting at i; i when there is none.
size_t OperandEnd(const std::vector<Token>& t, size_t i)
{
    size_t k = i;
    while (IsPunct(t, k, "-") || IsPunct(t, k, "+") || IsPunct(t, k, "!") || IsPunct(t, k, "~"))
        ++k;
    // The core of the operand is one of: a parenthesized group, a number, a name, or a name
    // directly followed by "(", which is taken as a call with its arguments. If none of these
    // follows the unary signs, nothing is consumed and i is returned.
    if (IsPunct(t, k, "("))
        k = GroupEnd(t, k);
    else if (k < t.size() && (t[k].kind == Token::Ident || t[k].kind == Token::Number))
        k = IsPunct(t, k + 1, "(") && t[k].kind == Token::Ident ? GroupEnd(t, k + 1) : k + 1;
    else
        return i;
    // Member access and indexing extend the operand, so "-v.xy[0]" spans seven tokens. Any other
    // token ends it, so in "(float[2])a + b" only a is cast.
    while (k < t.size()) {
        if (IsPunct(t, k, ".") && k + 1 < t.size() && t[k + 1].kind == Token::Ident)
            k += 2;
        else if (IsPunct(t, k, "["))
            k = GroupEnd(t, k);
        else
            break;
    }
    return k > t.size() ? t.size() : k;
}

// The made token keeps every other field of at, including file and line, so errors in generated
// code still map to a source line.
Token Made(const Token& at, Token::Kind kind, const std::string& text, bool space = false)
{
    Token t = at;
    t.kind = kind;
    t.text = text;
    t.spaceBefore = space;
    return t;
}

void Append(std::vector<Token>& out, const std::vector<Token>& in, size_t from, size_t to, bool space)
{
    for (size_t k = from; k < to; ++k) {
        out.push_back(in[k]);
        if (k == from)
            out.back().spaceBefore = space;
    }
}

// Every way to cut n components into `parts` pieces of 1 to 4.
void Cuts(int n, int parts, std::vector<int>& cut, std::vector<std::vector<int>>& all)
{
    // Each step pushes a size, recurses on the remainder and pops it again. A cut is kept only
    // when the parts run out just as n reaches 0. For n = 4 and parts = 2 this yields {1,3}, {2,2}
    // and {3,1}, and it yields nothing when parts exceeds n.
    if (parts == 0) {
        if (n == 0)
            all.push_back(cut);
        return;
    }
    for (int size = 1; size <= std::min(n, 4); ++size) {
        cut.push_back(size);
        Cuts(n - size, parts - 1, cut, all);
        cut.pop_back();
    }
}

} // namespace

std::vector<Token> ShaderRewriter::Rewrite(const std::vector<Token>& in)
{
    // Splits works on the output of Casts, so a cast on the right side of a split assignment is
    // already a call when Splits copies it.
    return Splits(Casts(in));
}

void ShaderRewriter::Need(const std::string& name, const std::string& text)
{
    // m_written lasts longer than one Rewrite call, so a helper produced by an earlier call is not
    // added to helpers again.
    if (m_written.insert(name).second)
        helpers.push_back(text);
}

std::vector<Token> ShaderRewriter::Casts(const std::vector<Token>& in)
{
    std::vector<Token> out;
    for (size_t i = 0; i < in.size(); ++i) {
        const bool cast = IsPunct(in, i, "(") && i + 5 < in.size() && in[i + 1].kind == Token::Ident &&
                          IsScalar(in[i + 1].text) && IsPunct(in, i + 2, "[") && in[i + 3].kind == Token::Number &&
                          IsPunct(in, i + 4, "]") && IsPunct(in, i + 5, ")");
        const int n = cast ? static_cast<int>(in[i + 3].number) : 0;
        const size_t end = cast ? OperandEnd(in, i + 6) : i;
        // When the count is not a whole number from 1 to 4, or no operand follows, only the "(" is
        // copied. The following tokens are then still examined, so "(float[2.5])v" stays as
        // written.
        if (!cast || n < 1 || n > 4 || in[i + 3].number != n || end == i + 6) {
            out.push_back(in[i]);
            continue;
        }
        const std::string& scalar = in[i + 1].text;
        const std::string name = "dm_cast_" + scalar + "_" + std::to_string(n);
        const std::string array = "dm_array_" + scalar + "_" + std::to_string(n);
        std::string values;
        // For n = 3, values is "v.x, v.y, v.z" and the helper copies them into a typedef'd
        // float[3] that it returns. With n = 1 the parameter is the plain scalar and the value is
        // just v.
        for (int k = 0; k < n; ++k)
            values += std::string(k ? ", " : "") + (n == 1 ? "v" : std::string("v.") + "xyzw"[k]);
        Need(name, "typedef " + scalar + " " + array + "[" + std::to_string(n) + "]; " + array + " " + name + "(" +
                       scalar + (n == 1 ? "" : std::to_string(n)) + " v) { " + array + " a = {" + values +
                       "}; return a; }");
        out.push_back(Made(in[i], Token::Ident, name, in[i].spaceBefore));
        out.push_back(Made(in[i], Token::Punct, "("));
        Append(out, in, i + 6, end, false);
        // The closing parenthesis takes the position of the operand's last token. Setting i to end
        // - 1 makes the loop continue right after the operand.
        out.push_back(Made(in[end - 1], Token::Punct, ")"));
        i = end - 1;
    }
    return out;
}

void ShaderRewriter::NeedSplits(const std::string& scalar, int n, int parts)
{
    // The name, such as "dm_split_float4", matches the call that Splits builds from the type word.
    // Each cut gets its own key, such as "dm_split_float4_1_3". The overloads share the name and
    // differ only in their out parameter types.
    const std::string name = "dm_split_" + scalar + std::to_string(n);
    std::vector<std::vector<int>> all;
    std::vector<int> cut;
    Cuts(n, parts, cut, all);
    for (const std::vector<int>& sizes : all) {
        std::string key = name, params, body;
        int from = 0;
        for (size_t k = 0; k < sizes.size(); ++k) {
            key += "_" + std::to_string(sizes[k]);
            params += ", out " + scalar + (sizes[k] > 1 ? std::to_string(sizes[k]) : "") + " a" + std::to_string(k);
            // For sizes {1,3} this builds "out float a0, out float3 a1" and "a0 = v.x; a1 = v.yzw;
            // ". The swizzle letters are taken from the running offset.
            body += "a" + std::to_string(k) + " = v." + std::string("xyzw").substr(static_cast<size_t>(from), static_cast<size_t>(sizes[k])) + "; ";
            from += sizes[k];
        }
        Need(key, "void " + name + "(" + scalar + std::to_string(n) + " v" + params + ") { " + body + "}");
    }
}

std::vector<Token> ShaderRewriter::Splits(const std::vector<Token>& in)
{
    std::vector<Token> out;
    for (size_t i = 0; i < in.size(); ++i) {
        std::string scalar;
        const int n = in[i].kind == Token::Ident ? VectorSize(in[i].text, &scalar) : 0;
        // This is judged on out, so a statement that follows a rewritten one still counts as
        // starting after its ";". A constructor inside an expression, as in "x = float4(a, b);",
        // is left alone.
        const bool statementStart = out.empty() || IsPunct(out, out.size() - 1, ";") ||
                                    IsPunct(out, out.size() - 1, "{") || IsPunct(out, out.size() - 1, "}") ||
                                    (out.back().kind == Token::Ident && out.back().text == "else");
        if (n < 2 || !statementStart || !IsPunct(in, i + 1, "(")) {
            out.push_back(in[i]);
            continue;
        }
        const size_t close = GroupEnd(in, i + 1);  // past ')'
        // An "=" that is directly followed by another "=" is a comparison. So "float2(a, b) == c"
        // is not rewritten, while "float2(a, b) = c" is.
        const bool assigned = IsPunct(in, close, "=") && !(IsPunct(in, close + 1, "=") && !in[close + 1].spaceBefore);
        size_t end = close + 1;
        // Scans from the right-hand side to the ";" at depth zero across all bracket kinds. If
        // there is no such ";", end reaches in.size().
        for (int depth = 0; assigned && end < in.size() && !(depth == 0 && IsPunct(in, end, ";")); ++end) {
            if (IsPunct(in, end, "(") || IsPunct(in, end, "[") || IsPunct(in, end, "{"))
                ++depth;
            else if (IsPunct(in, end, ")") || IsPunct(in, end, "]") || IsPunct(in, end, "}"))
                --depth;
        }
        // If the group is never closed or the assignment has no ";", the type word is copied and
        // scanning goes on.
        if (!assigned || close >= in.size() || end >= in.size()) {
            out.push_back(in[i]);
            continue;
        }
        // The targets, cut at the commas between the parentheses.
        std::vector<std::vector<Token>> targets(1);
        // Commas split targets only outside parentheses and brackets, so "float3(a[f(i, j)], b)"
        // has two targets.
        for (size_t k = i + 2, depth = 0; k + 1 < close; ++k) {
            if (IsPunct(in, k, "(") || IsPunct(in, k, "["))
                ++depth;
            else if ((IsPunct(in, k, ")") || IsPunct(in, k, "]")) && depth > 0)
                --depth;
            if (depth == 0 && IsPunct(in, k, ",")) {
                targets.emplace_back();
                continue;
            }
            targets.back().push_back(in[k]);
        }
        // Each target takes at least one component, so more targets than components cannot be
        // filled.
        if (targets.size() > static_cast<size_t>(n)) {
            out.push_back(in[i]);
            continue;
        }
        NeedSplits(scalar, n, static_cast<int>(targets.size()));
        // "float4(a, b) = f(x);" becomes "dm_split_float4(f(x), a, b);". The original ";" is kept,
        // and i moves past it.
        out.push_back(Made(in[i], Token::Ident, "dm_split_" + in[i].text, in[i].spaceBefore));
        out.push_back(Made(in[i], Token::Punct, "("));
        Append(out, in, close + 1, end, false);
        for (const std::vector<Token>& target : targets) {
            out.push_back(Made(in[i], Token::Punct, ","));
            Append(out, target, 0, target.size(), true);
        }
        out.push_back(Made(in[i], Token::Punct, ")"));
        out.push_back(in[end]);
        i = end;
    }
    return out;
}

} // namespace EffectFormat
