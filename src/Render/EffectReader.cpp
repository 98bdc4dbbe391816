#include "Render/EffectReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace Platform;

namespace {

// ---------------------------------------------------------------- tokens

struct Token {
    enum Kind { Ident, Number, String, Punct, End } kind = End;
    std::string text;
    double number = 0.0;
    int line = 0;
};

struct ReadError {
    int line;
    std::string what;
};

[[noreturn]] void Fail(int line, const std::string& what)
{
    throw ReadError{line, what};
}

std::vector<Token> Tokenize(const char* data, size_t size, std::vector<std::string>& ignored)
{
    std::vector<Token> out;
    size_t i = 0;
    int line = 1;
    bool lineStart = true;
    auto peek = [&](size_t k) { return i + k < size ? data[i + k] : '\0'; };
    while (i < size) {
        const char c = data[i];
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '/' && peek(1) == '/') {
            while (i < size && data[i] != '\n')
                ++i;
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
                Fail(start, "comment is not closed");
            i += 2;
            continue;
        }
        if (c == '#' && lineStart) {
            // Preprocessor lines are not run: the effects this engine reads need none.
            const size_t from = i;
            while (i < size && data[i] != '\n')
                ++i;
            ignored.push_back("line " + std::to_string(line) + ": " + std::string(data + from, i - from));
            continue;
        }
        lineStart = false;
        Token t;
        t.line = line;
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            const size_t from = i;
            while (i < size && (std::isalnum(static_cast<unsigned char>(data[i])) || data[i] == '_'))
                ++i;
            t.kind = Token::Ident;
            t.text.assign(data + from, i - from);
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && std::isdigit(static_cast<unsigned char>(peek(1))))) {
            const size_t from = i;
            if (c == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
                i += 2;
                while (i < size && std::isxdigit(static_cast<unsigned char>(data[i])))
                    ++i;
                t.number = static_cast<double>(std::strtoull(std::string(data + from + 2, i - from - 2).c_str(), nullptr, 16));
            } else {
                while (i < size && (std::isdigit(static_cast<unsigned char>(data[i])) || data[i] == '.'))
                    ++i;
                if (i < size && (data[i] == 'e' || data[i] == 'E')) {
                    ++i;
                    if (i < size && (data[i] == '+' || data[i] == '-'))
                        ++i;
                    while (i < size && std::isdigit(static_cast<unsigned char>(data[i])))
                        ++i;
                }
                const std::string text(data + from, i - from);
                char* end = nullptr;
                t.number = std::strtod(text.c_str(), &end);
                if (end != text.c_str() + text.size())
                    Fail(line, "bad number '" + text + "'");
            }
            while (i < size && std::strchr("fFhHuUlL", data[i]) && data[i] != '\0')
                ++i;
            t.kind = Token::Number;
            t.text.assign(data + from, i - from);
        } else if (c == '"') {
            ++i;
            while (i < size && data[i] != '"' && data[i] != '\n') {
                if (data[i] == '\\' && i + 1 < size)
                    ++i;
                t.text += data[i++];
            }
            if (i >= size || data[i] != '"')
                Fail(line, "string is not closed");
            ++i;
            t.kind = Token::String;
        } else if (std::strchr("{}()<>[];,=:|-+*/.!&?%^~", c)) {
            t.kind = Token::Punct;
            t.text = std::string(1, c);
            ++i;
        } else {
            Fail(line, std::string("unexpected character '") + c + "'");
        }
        out.push_back(std::move(t));
    }
    Token end;
    end.line = line;
    out.push_back(end);
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// State names, values and the format's keywords are not case-sensitive.
bool Same(const std::string& a, const char* b)
{
    return Lower(a) == Lower(b);
}

// ---------------------------------------------------------------- state vocabulary

enum class Values { Bool, Int, Float, Color, Compare, Blend, BlendOp, Cull, Fill, Fog, Source, TexOp, Arg, Address, Filter, TexTransform };

struct StateName {
    const char* name;
    EffectStateKind kind;
    uint32_t id;
    Values values;
};

#define RS(n, id, v) {n, EffectStateKind::Render, static_cast<uint32_t>(GfxRenderState::id), Values::v}
#define TS(n, id, v) {n, EffectStateKind::Stage, static_cast<uint32_t>(GfxStageState::id), Values::v}
#define SS(n, id, v) {n, EffectStateKind::Sampler, static_cast<uint32_t>(GfxSamplerState::id), Values::v}
const StateName kStates[] = {
    RS("ZEnable", DepthEnable, Bool), RS("ZWriteEnable", DepthWrite, Bool), RS("ZFunc", DepthFunc, Compare),
    RS("FillMode", FillMode, Fill), RS("CullMode", CullMode, Cull), RS("Lighting", Lighting, Bool),
    RS("SpecularEnable", SpecularEnable, Bool), RS("NormalizeNormals", NormalizeNormals, Bool),
    RS("AlphaBlendEnable", AlphaBlendEnable, Bool), RS("SrcBlend", SrcBlend, Blend),
    RS("DestBlend", DestBlend, Blend), RS("BlendOp", BlendOp, BlendOp),
    RS("AlphaTestEnable", AlphaTestEnable, Bool), RS("AlphaRef", AlphaRef, Int), RS("AlphaFunc", AlphaFunc, Compare),
    RS("FogEnable", FogEnable, Bool), RS("FogVertexMode", FogVertexMode, Fog), RS("FogTableMode", FogTableMode, Fog),
    RS("FogColor", FogColor, Color), RS("FogStart", FogStart, Float), RS("FogEnd", FogEnd, Float),
    RS("FogDensity", FogDensity, Float), RS("Ambient", Ambient, Color), RS("TextureFactor", TextureFactor, Color),
    RS("DitherEnable", DitherEnable, Bool), RS("Clipping", Clipping, Bool),
    RS("MultiSampleAntialias", MultisampleAntialias, Bool), RS("ColorWriteEnable", ColorWriteEnable, Int),
    RS("DiffuseMaterialSource", DiffuseMaterialSource, Source),
    RS("SpecularMaterialSource", SpecularMaterialSource, Source),
    RS("AmbientMaterialSource", AmbientMaterialSource, Source),
    RS("EmissiveMaterialSource", EmissiveMaterialSource, Source), RS("DepthBias", DepthBias, Float),
    TS("ColorOp", ColorOp, TexOp), TS("ColorArg1", ColorArg1, Arg), TS("ColorArg2", ColorArg2, Arg),
    TS("AlphaOp", AlphaOp, TexOp), TS("AlphaArg1", AlphaArg1, Arg), TS("AlphaArg2", AlphaArg2, Arg),
    TS("TexCoordIndex", TexCoordIndex, Int), TS("TextureTransformFlags", TextureTransformFlags, TexTransform),
    SS("AddressU", AddressU, Address), SS("AddressV", AddressV, Address), SS("AddressW", AddressW, Address),
    SS("BorderColor", BorderColor, Color), SS("MagFilter", MagFilter, Filter), SS("MinFilter", MinFilter, Filter),
    SS("MipFilter", MipFilter, Filter), SS("MipMapLodBias", MipLodBias, Float), SS("MaxMipLevel", MaxMipLevel, Int),
    SS("MaxAnisotropy", MaxAnisotropy, Int),
};
#undef RS
#undef TS
#undef SS

struct ValueName {
    Values values;
    const char* name;
    uint32_t value;
};

const ValueName kValueNames[] = {
    {Values::Bool, "true", 1}, {Values::Bool, "false", 0},
    {Values::Compare, "never", kCompareNever}, {Values::Compare, "less", kCompareLess},
    {Values::Compare, "equal", kCompareEqual}, {Values::Compare, "lessequal", kCompareLessEqual},
    {Values::Compare, "greater", kCompareGreater}, {Values::Compare, "notequal", kCompareNotEqual},
    {Values::Compare, "greaterequal", kCompareGreaterEqual}, {Values::Compare, "always", kCompareAlways},
    {Values::Blend, "zero", kBlendZero}, {Values::Blend, "one", kBlendOne}, {Values::Blend, "srccolor", kBlendSrcColor},
    {Values::Blend, "invsrccolor", kBlendInvSrcColor}, {Values::Blend, "srcalpha", kBlendSrcAlpha},
    {Values::Blend, "invsrcalpha", kBlendInvSrcAlpha}, {Values::Blend, "destalpha", kBlendDestAlpha},
    {Values::Blend, "invdestalpha", kBlendInvDestAlpha}, {Values::Blend, "destcolor", kBlendDestColor},
    {Values::Blend, "invdestcolor", kBlendInvDestColor}, {Values::Blend, "srcalphasat", kBlendSrcAlphaSat},
    {Values::BlendOp, "add", kBlendOpAdd}, {Values::BlendOp, "subtract", kBlendOpSubtract},
    {Values::BlendOp, "revsubtract", kBlendOpRevSubtract}, {Values::BlendOp, "min", kBlendOpMin},
    {Values::BlendOp, "max", kBlendOpMax},
    {Values::Cull, "none", kCullNone}, {Values::Cull, "cw", kCullClockwise}, {Values::Cull, "ccw", kCullCounterClockwise},
    {Values::Fill, "point", kFillPoint}, {Values::Fill, "wireframe", kFillWireframe}, {Values::Fill, "solid", kFillSolid},
    {Values::Fog, "none", kFogNone}, {Values::Fog, "exp", kFogExp}, {Values::Fog, "exp2", kFogExp2},
    {Values::Fog, "linear", kFogLinear},
    {Values::Source, "material", kSourceMaterial}, {Values::Source, "color1", kSourceColor1},
    {Values::Source, "color2", kSourceColor2},
    {Values::TexOp, "disable", kOpDisable}, {Values::TexOp, "selectarg1", kOpSelectArg1},
    {Values::TexOp, "selectarg2", kOpSelectArg2}, {Values::TexOp, "modulate", kOpModulate},
    {Values::TexOp, "modulate2x", kOpModulate2x}, {Values::TexOp, "modulate4x", kOpModulate4x},
    {Values::TexOp, "add", kOpAdd}, {Values::TexOp, "addsigned", kOpAddSigned},
    {Values::TexOp, "addsigned2x", kOpAddSigned2x}, {Values::TexOp, "subtract", kOpSubtract},
    {Values::TexOp, "addsmooth", kOpAddSmooth}, {Values::TexOp, "blenddiffusealpha", kOpBlendDiffuseAlpha},
    {Values::TexOp, "blendtexturealpha", kOpBlendTextureAlpha}, {Values::TexOp, "blendfactoralpha", kOpBlendFactorAlpha},
    {Values::TexOp, "blendtexturealphapm", kOpBlendTextureAlphaPremultiplied},
    {Values::TexOp, "blendcurrentalpha", kOpBlendCurrentAlpha},
    {Values::Arg, "diffuse", kArgDiffuse}, {Values::Arg, "current", kArgCurrent}, {Values::Arg, "texture", kArgTexture},
    {Values::Arg, "tfactor", kArgFactor}, {Values::Arg, "specular", kArgSpecular}, {Values::Arg, "temp", kArgTemp},
    {Values::Arg, "complement", kArgComplement}, {Values::Arg, "alphareplicate", kArgAlphaReplicate},
    {Values::Address, "wrap", kAddressWrap}, {Values::Address, "mirror", kAddressMirror},
    {Values::Address, "clamp", kAddressClamp}, {Values::Address, "border", kAddressBorder},
    {Values::Address, "mirroronce", kAddressMirrorOnce},
    {Values::Filter, "none", kFilterNone}, {Values::Filter, "point", kFilterPoint}, {Values::Filter, "linear", kFilterLinear},
    {Values::Filter, "anisotropic", kFilterAnisotropic},
    {Values::TexTransform, "disable", 0}, {Values::TexTransform, "count1", 1}, {Values::TexTransform, "count2", 2},
    {Values::TexTransform, "count3", 3}, {Values::TexTransform, "count4", 4}, {Values::TexTransform, "projected", 256},
};

const StateName* FindState(const std::string& name)
{
    for (const StateName& s : kStates) {
        if (Same(name, s.name))
            return &s;
    }
    return nullptr;
}

bool FindValue(Values values, const std::string& name, uint32_t* out)
{
    // Names may carry the device's prefix ("D3DBLEND_SRCALPHA"); only the part after it counts.
    std::string key = Lower(name);
    const size_t underscore = key.find('_');
    if (key.rfind("d3d", 0) == 0 && underscore != std::string::npos)
        key = key.substr(underscore + 1);
    if (values == Values::Bool || values == Values::Int || values == Values::Color || values == Values::Float) {
        if (key == "true" || key == "false") {
            *out = key == "true" ? 1 : 0;
            return true;
        }
    }
    for (const ValueName& v : kValueNames) {
        if (v.values == values && key == v.name) {
            *out = v.value;
            return true;
        }
    }
    return false;
}

uint32_t PackColor(const std::vector<float>& c)
{
    auto byte = [](float f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return GfxArgb(c.size() > 3 ? byte(c[3]) : 255u, byte(c[0]), byte(c[1]), byte(c[2]));
}

// Shader profile "vs_2_0", "ps_2_a"... as major * 256 + minor; the letter profiles count as minor 1.
uint32_t ProfileVersion(const std::string& profile)
{
    const std::string p = Lower(profile);
    if (p.size() < 6 || p[2] != '_' || p[4] != '_' || !std::isdigit(static_cast<unsigned char>(p[3])))
        return 0;
    const uint32_t major = static_cast<uint32_t>(p[3] - '0');
    const uint32_t minor = std::isdigit(static_cast<unsigned char>(p[5])) ? static_cast<uint32_t>(p[5] - '0') : 1u;
    return major * 256 + minor;
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    Parser(std::vector<Token> tokens, SPEffectDesc& out) : m_t(std::move(tokens)), m_out(out) {}

    void Run()
    {
        while (!AtEnd()) {
            if (Accept(";"))
                continue;
            const Token& t = Peek();
            if (t.kind == Token::Ident && Same(t.text, "technique"))
                ReadTechnique();
            else if (t.kind == Token::Ident && (t.text == "struct" || t.text == "typedef" || t.text == "cbuffer"))
                SkipDeclaration();
            else
                ReadDeclaration();
        }
    }

private:
    const Token& Peek(size_t k = 0) const { return m_t[std::min(m_pos + k, m_t.size() - 1)]; }
    bool AtEnd() const { return Peek().kind == Token::End; }
    const Token& Next()
    {
        const Token& t = Peek();
        if (m_pos < m_t.size() - 1)
            ++m_pos;
        return t;
    }
    bool IsPunct(const char* p, size_t k = 0) const { return Peek(k).kind == Token::Punct && Peek(k).text == p; }
    bool Accept(const char* p)
    {
        if (!IsPunct(p))
            return false;
        Next();
        return true;
    }
    void Expect(const char* p, const char* where)
    {
        if (!Accept(p))
            Fail(Peek().line, std::string("expected '") + p + "' " + where + Found());
    }
    std::string Found() const
    {
        return AtEnd() ? ", found the end of the file" : ", found '" + Peek().text + "'";
    }
    std::string ExpectIdent(const char* what)
    {
        if (Peek().kind != Token::Ident)
            Fail(Peek().line, std::string("expected ") + what + Found());
        return Next().text;
    }
    int ExpectIndex()
    {
        const Token& t = Next();
        if (t.kind != Token::Number || t.number < 0 || t.number > 255 || t.number != std::floor(t.number))
            Fail(t.line, "bad index '" + t.text + "'");
        Expect("]", "after an index");
        return static_cast<int>(t.number);
    }

    // Skips a balanced group opened by the current token ("{", "(" or "[").
    void SkipGroup()
    {
        const int line = Peek().line;
        const std::string open = Next().text;
        const std::string close = open == "{" ? "}" : open == "(" ? ")" : "]";
        int depth = 1;
        while (depth > 0) {
            if (AtEnd())
                Fail(line, "'" + open + "' is not closed");
            const Token& t = Next();
            if (t.kind == Token::Punct && t.text == open)
                ++depth;
            else if (t.kind == Token::Punct && t.text == close)
                --depth;
        }
    }
    // Skips to the ';' that ends a statement, over nested groups.
    void SkipStatement()
    {
        const int line = Peek().line;
        while (!Accept(";")) {
            if (AtEnd())
                Fail(line, "statement has no ';'");
            if (IsPunct("{") || IsPunct("(") || IsPunct("["))
                SkipGroup();
            else if (IsPunct("}"))
                Fail(Peek().line, "unexpected '}'");
            else
                Next();
        }
    }
    void SkipDeclaration()
    {
        while (!IsPunct("{") && !IsPunct(";")) {
            if (AtEnd())
                Fail(Peek().line, "declaration is not finished");
            Next();
        }
        if (IsPunct("{"))
            SkipGroup();
        Accept(";");
    }
    void SkipAnnotations()
    {
        if (!IsPunct("<"))
            return;
        const int line = Next().line;
        while (!Accept(">")) {
            if (AtEnd())
                Fail(line, "annotation is not closed");
            Next();
        }
    }

    bool ReadType(SPEffectParameter& p)
    {
        const std::string type = Peek().text;
        const std::string low = Lower(type);
        if (Peek().kind != Token::Ident)
            return false;
        if (low.rfind("texture", 0) == 0) {
            p.type = EffectType::Texture;
        } else if (low.rfind("sampler", 0) == 0) {
            p.type = EffectType::Sampler;
        } else if (type == "string") {
            p.type = EffectType::String;
        } else if (type == "vector") {
            p.columns = 4;
        } else if (type == "matrix") {
            p.rows = p.columns = 4;
        } else {
            static const char* const scalars[] = {"float", "half", "double", "int", "uint", "dword", "bool"};
            const char* base = nullptr;
            for (const char* s : scalars) {
                if (type.rfind(s, 0) == 0)
                    base = s;
            }
            if (!base)
                return false;
            const std::string dims = type.substr(std::strlen(base));
            if (dims.size() == 1 && dims[0] >= '1' && dims[0] <= '4') {
                p.columns = dims[0] - '0';
            } else if (dims.size() == 3 && dims[0] >= '1' && dims[0] <= '4' && dims[1] == 'x' && dims[2] >= '1' && dims[2] <= '4') {
                p.rows = dims[0] - '0';
                p.columns = dims[2] - '0';
            } else if (!dims.empty()) {
                return false;
            }
            const std::string b = base;
            p.type = b == "bool" ? EffectType::Bool : (b == "int" || b == "uint" || b == "dword") ? EffectType::Int : EffectType::Float;
        }
        Next();
        return true;
    }

    void ReadDeclaration()
    {
        SPEffectParameter p;
        p.line = Peek().line;
        static const char* const modifiers[] = {"shared", "static", "uniform", "const", "extern", "volatile",
                                                "row_major", "column_major", "inline"};
        for (bool more = true; more;) {
            more = false;
            for (const char* m : modifiers) {
                if (Peek().kind == Token::Ident && Peek().text == m) {
                    p.shared |= Peek().text == "shared";
                    Next();
                    more = true;
                }
            }
        }
        const size_t typeAt = m_pos;
        const bool known = ReadType(p);
        if (!known) {
            // A structure type or "void": a function or a variable that no state can use.
            if (Peek().kind != Token::Ident)
                Fail(Peek().line, "expected a declaration" + Found());
            Next();
        }
        const std::string name = ExpectIdent("a name");
        if (IsPunct("(")) {
            SkipGroup();  // parameters of a function
            while (!IsPunct("{") && !IsPunct(";")) {
                if (AtEnd())
                    Fail(p.line, "function '" + name + "' has no body");
                Next();
            }
            if (IsPunct("{"))
                SkipGroup();
            else
                Next();
            return;
        }
        if (!known) {
            m_out.ignored.push_back("line " + std::to_string(p.line) + ": " + m_t[typeAt].text + " " + name);
            SkipStatement();
            return;
        }
        p.name = name;
        ReadParameterTail(p);
        for (const SPEffectParameter& other : m_out.parameters) {
            if (other.name == p.name)
                Fail(p.line, "parameter '" + p.name + "' is declared twice");
        }
        m_out.parameters.push_back(std::move(p));
    }

    void ReadParameterTail(SPEffectParameter& p)
    {
        if (Accept("[")) {
            p.elements = ExpectIndex();
            if (p.elements == 0)
                Fail(p.line, "array '" + p.name + "' has no elements");
        }
        if (Accept(":")) {
            p.semantic = ExpectIdent("a semantic");
            if (IsPunct("("))
                SkipGroup();
        }
        SkipAnnotations();
        if (Accept("=")) {
            if (p.type == EffectType::Sampler)
                ReadSamplerBlock(p);
            else
                ReadInitialValue(p);
        }
        Expect(";", "after a parameter");
    }

    void ReadSamplerBlock(SPEffectParameter& p)
    {
        if (Peek().kind != Token::Ident || !Same(Peek().text, "sampler_state"))
            Fail(Peek().line, "a sampler takes a sampler_state block" + Found());
        Next();
        Expect("{", "after sampler_state");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(p.line, "sampler_state of '" + p.name + "' is not closed");
            if (Accept(";"))
                continue;
            ReadAssignment(p.samplerStates, true);
        }
    }

    void ReadInitialValue(SPEffectParameter& p)
    {
        const size_t size = static_cast<size_t>(p.rows * p.columns * std::max(p.elements, 1));
        int depth = 0;
        while (depth > 0 || !IsPunct(";")) {
            if (AtEnd())
                Fail(p.line, "value of '" + p.name + "' has no ';'");
            const Token& t = Peek();
            if (IsPunct("{") || IsPunct("(")) {
                ++depth;
                Next();
            } else if (IsPunct("}") || IsPunct(")")) {
                if (--depth < 0)
                    Fail(t.line, "unbalanced '" + t.text + "'");
                Next();
            } else if (IsPunct(",")) {
                Next();
            } else if (IsPunct("-") && Peek(1).kind == Token::Number) {
                Next();
                p.values.push_back(-static_cast<float>(Next().number));
            } else if (t.kind == Token::Number) {
                p.values.push_back(static_cast<float>(Next().number));
            } else if (t.kind == Token::String && p.type == EffectType::String) {
                p.text = Next().text;
            } else if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) {
                p.values.push_back(Next().text == "true" ? 1.0f : 0.0f);
            } else if (t.kind == Token::Ident && IsPunct("(", 1)) {
                Next();  // a constructor such as float4(...)
            } else {
                Fail(t.line, "cannot read '" + t.text + "' in the value of '" + p.name + "'");
            }
        }
        if (p.type == EffectType::Texture || p.type == EffectType::String) {
            p.values.clear();
            return;
        }
        if (p.values.size() == 1 && size > 1)
            p.values.assign(size, p.values[0]);
        if (!p.values.empty() && p.values.size() != size)
            Fail(p.line, "'" + p.name + "' has " + std::to_string(p.values.size()) + " values for " +
                             std::to_string(size) + " places");
    }

    void ReadTechnique()
    {
        const int line = Next().line;
        SPEffectTechnique t;
        if (Peek().kind == Token::Ident)
            t.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a technique");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(line, "technique '" + t.name + "' is not closed");
            if (Accept(";"))
                continue;
            if (Peek().kind != Token::Ident || !Same(Peek().text, "pass"))
                Fail(Peek().line, "expected a pass" + Found());
            t.passes.push_back(ReadPass());
        }
        m_out.techniques.push_back(std::move(t));
    }

    SPEffectPass ReadPass()
    {
        const int line = Next().line;
        SPEffectPass pass;
        if (Peek().kind == Token::Ident)
            pass.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a pass");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(line, "pass '" + pass.name + "' is not closed");
            if (Accept(";"))
                continue;
            ReadAssignment(pass.states, false);
        }
        return pass;
    }

    // "<name>" or "(name)": a state value taken from a parameter.
    bool ReadReference(std::string* name)
    {
        if ((IsPunct("<") || IsPunct("(")) && Peek(1).kind == Token::Ident && (IsPunct(">", 2) || IsPunct(")", 2))) {
            Next();
            *name = Next().text;
            Next();
            return true;
        }
        return false;
    }

    void ReadAssignment(std::vector<SPEffectState>& states, bool inSamplerBlock)
    {
        SPEffectState s;
        s.line = Peek().line;
        const std::string name = ExpectIdent("a state name");
        const bool indexed = Accept("[");
        if (indexed)
            s.index = ExpectIndex();
        Expect("=", "after a state name");

        const std::string low = Lower(name);
        if (!inSamplerBlock && (low == "vertexshader" || low == "pixelshader")) {
            s.kind = low == "vertexshader" ? EffectStateKind::VertexShader : EffectStateKind::PixelShader;
            s.value = ReadShader();
            m_out.hasShaderCode |= s.value != 0;
            states.push_back(s);
            return;
        }
        if (low == "texture" || (!inSamplerBlock && low == "sampler")) {
            s.kind = low == "texture" ? EffectStateKind::Texture : EffectStateKind::SamplerBlock;
            if (!ReadReference(&s.parameter)) {
                if (Peek().kind == Token::Ident && Same(Peek().text, "null"))
                    Next();
                else if (Peek().kind == Token::Ident)
                    s.parameter = Next().text;
                else
                    Fail(s.line, "'" + name + "' takes a parameter name" + Found());
            }
            if (!s.parameter.empty())
                CheckReference(s, low == "texture" ? EffectType::Texture : EffectType::Sampler);
            Expect(";", "after a state");
            states.push_back(s);
            return;
        }
        const StateName* known = FindState(name);
        if (!known || (inSamplerBlock && known->kind != EffectStateKind::Sampler)) {
            m_out.ignored.push_back("line " + std::to_string(s.line) + ": " + name);
            SkipStatement();
            return;
        }
        s.kind = known->kind;
        s.state = known->id;
        if (s.kind != EffectStateKind::Render && s.index >= (s.kind == EffectStateKind::Stage ? kGfxMaxStages : kGfxMaxSamplers))
            Fail(s.line, "index " + std::to_string(s.index) + " of '" + name + "' is out of range");
        if (!ReadReference(&s.parameter))
            s.value = ReadStateValue(*known, name);
        Expect(";", "after a state");
        states.push_back(s);
    }

    void CheckReference(const SPEffectState& s, EffectType type) const
    {
        const SPEffectParameter* p = m_out.FindParameter(s.parameter);
        if (!p || p->type != type)
            Fail(s.line, "'" + s.parameter + "' is not a " + (type == EffectType::Texture ? "texture" : "sampler") +
                             " parameter");
    }

    uint32_t ReadStateValue(const StateName& state, const std::string& name)
    {
        const int line = Peek().line;
        if (state.values == Values::Color && IsPunct("{")) {
            Next();
            std::vector<float> c;
            while (!Accept("}")) {
                if (Peek().kind == Token::Number)
                    c.push_back(static_cast<float>(Next().number));
                else if (!Accept(","))
                    Fail(line, "bad colour for '" + name + "'" + Found());
            }
            if (c.size() < 3 || c.size() > 4)
                Fail(line, "a colour has three or four parts");
            return PackColor(c);
        }
        const bool negative = Accept("-");
        if (Peek().kind == Token::Number) {
            const double v = (negative ? -1.0 : 1.0) * Next().number;
            if (state.values == Values::Float)
                return GfxFloatBits(static_cast<float>(v));
            if (v < 0 || v > 4294967295.0 || v != std::floor(v))
                Fail(line, "'" + name + "' takes a whole number");
            return static_cast<uint32_t>(v);
        }
        if (negative)
            Fail(line, "bad value for '" + name + "'");
        // One name, or names joined by '|' (stage arguments with their modifiers).
        uint32_t value = 0;
        do {
            const std::string word = ExpectIdent("a value");
            uint32_t part = 0;
            if (!FindValue(state.values, word, &part))
                Fail(line, "unknown value '" + word + "' for '" + name + "'");
            value |= part;
        } while (Accept("|"));
        if (state.values == Values::Float)
            return GfxFloatBits(static_cast<float>(value));
        return value;
    }

    uint32_t ReadShader()
    {
        const int line = Peek().line;
        uint32_t version = 0;
        if (Peek().kind == Token::Ident && Same(Peek().text, "null")) {
            Next();
        } else if (Peek().kind == Token::Ident && Same(Peek().text, "compile")) {
            Next();
            const std::string profile = ExpectIdent("a shader profile");
            version = ProfileVersion(profile);
            if (version == 0)
                Fail(line, "unknown shader profile '" + profile + "'");
            ExpectIdent("a function name");
            if (IsPunct("("))
                SkipGroup();
        } else if (Peek().kind == Token::Ident && Same(Peek().text, "asm")) {
            Next();
            version = 0x101;  // assembly shaders of this era are version 1.x
            if (!IsPunct("{"))
                Fail(line, "asm takes a block");
            SkipGroup();
        } else if (std::string shader; Peek().kind == Token::Ident || ReadReference(&shader)) {
            // A shader held in a variable: its version is not known here.
            version = 0x101;
            if (shader.empty())
                Next();
        } else {
            Fail(line, "bad shader value" + Found());
        }
        Expect(";", "after a shader");
        return version;
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    SPEffectDesc& m_out;
};

} // namespace

const SPEffectParameter* SPEffectDesc::FindParameter(const std::string& name) const
{
    for (const SPEffectParameter& p : parameters) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

bool ReadEffect(const char* data, size_t size, SPEffectDesc* out, std::string* error)
{
    *out = SPEffectDesc{};
    try {
        Parser parser(Tokenize(data, size, out->ignored), *out);
        parser.Run();
    } catch (const ReadError& e) {
        if (error)
            *error = "line " + std::to_string(e.line) + ": " + e.what;
        *out = SPEffectDesc{};
        return false;
    }
    return true;
}

int FirstValidTechnique(const SPEffectDesc& desc, uint32_t pixelShaderVersion)
{
    for (size_t t = 0; t < desc.techniques.size(); ++t) {
        bool valid = true;
        for (const SPEffectPass& pass : desc.techniques[t].passes) {
            for (const SPEffectState& s : pass.states) {
                if (s.kind == EffectStateKind::PixelShader && s.value > pixelShaderVersion)
                    valid = false;
            }
        }
        if (valid)
            return static_cast<int>(t);
    }
    return -1;
}

bool CPEffectPool::Add(const SPEffectDesc& desc, std::string* error)
{
    // Check every shared parameter first, so a refused effect leaves the pool as it was.
    for (const SPEffectParameter& p : desc.parameters) {
        if (!p.shared)
            continue;
        auto it = m_shared.find(p.name);
        if (it != m_shared.end() && (it->second.type != p.type || it->second.rows != p.rows ||
                                     it->second.columns != p.columns || it->second.elements != p.elements)) {
            if (error)
                *error = "line " + std::to_string(p.line) + ": shared parameter '" + p.name +
                         "' differs from the one already in the pool";
            return false;
        }
    }
    for (const SPEffectParameter& p : desc.parameters) {
        if (!p.shared || m_shared.count(p.name))
            continue;
        Entry e{p.type, p.rows, p.columns, p.elements, p.values};
        e.values.resize(static_cast<size_t>(p.rows * p.columns * std::max(p.elements, 1)), 0.0f);
        m_shared.emplace(p.name, std::move(e));
    }
    return true;
}

std::vector<float>* CPEffectPool::Find(const std::string& name)
{
    auto it = m_shared.find(name);
    return it == m_shared.end() ? nullptr : &it->second.values;
}
