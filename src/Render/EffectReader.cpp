/*
 * Reads an effect's preprocessed tokens into an SPEffectDesc: its parameters with their values,
 * its techniques with their passes and states, the shaders that "compile" asks for, and one text
 * of shader code (HLSL) with the effect line each of its lines comes from. ReadEffect runs the
 * preprocessor, refuses tokens no declaration may hold, then hands the tokens to Parser. Parser
 * walks the top-level items one by one and sends each to technique, copied-declaration, parameter,
 * static or function reading. Parameters, static constants and structure layouts are kept as they
 * are read, so a name is known only after its declaration. SPEffectDesc::ShaderCode later cuts the
 * code down to the functions an entry point reaches, and CPEffectPool merges the shared parameters
 * of several effects.
 */
#include "Render/EffectReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Render/EffectExpressions.h"
#include "Render/EffectShaderCode.h"
#include "Render/EffectVocabulary.h"

using namespace Platform;
using namespace EffectFormat;

namespace {

// ---------------------------------------------------------------- parser

class Parser : private ExpressionReader {
public:
    // ExpressionReader reads the same tokens and warnings; m_hlsl writes into out.hlsl and, for
    // each line it writes, an origin into out.hlslLines. Parser keeps a reference to out, so out
    // must outlive it.
    Parser(const std::vector<Token>& tokens, SPEffectDesc& out)
        : ExpressionReader(tokens, out.warnings), m_out(out), m_hlsl(out.hlsl, out.hlslLines)
    {
    }

    void Run()
    {
        // Each pass of the loop reads one top-level item, and every reading function leaves m_pos
        // on the first token after its item.
        while (!AtEnd()) {
            // Stray ';' between declarations are passed over and never reach the shader code.
            if (Accept(";"))
                continue;
            const Token& t = Peek();
            // A technique feeds only the description; none of its tokens are written to the shader
            // code.
            if (t.kind == Token::Ident && Same(t.text, "technique"))
                ReadTechnique();
            else if (t.kind == Token::Ident && (t.text == "struct" || t.text == "typedef" || t.text == "cbuffer")) {
                // RecordStruct puts m_pos back where it found it, so CopyDeclaration still starts
                // at "struct" and copies the whole declaration to the shader code.
                if (t.text == "struct")
                    RecordStruct();
                CopyDeclaration();
            }
            else
                ReadDeclaration();
        }
        // Finish is called once, after every item has been written.
        m_hlsl.Finish();
        // Set only when at least one "compile" was read, in a parameter or in a pass state.
        m_out.hasShaderCode = !m_out.shaders.empty();
    }

private:
    // Skips a balanced group opened by the current token ("{", "(" or "["), writing it to the
    // shader code when asked.
    void SkipGroup(bool write = false)
    {
        // first is kept so an unclosed group is reported where it opened.
        const Token& first = Peek();
        const std::string open = first.text;
        // Only the opening kind and its partner are counted; the other bracket kinds inside pass
        // as plain tokens.
        const std::string close = open == "{" ? "}" : open == "(" ? ")" : "]";
        // Starting at 0, the first token lifts depth to 1 and the loop stops when the partner
        // brings it back to 0. For "{ a { b } c }" depth runs 1, 1, 2, 2, 1, 1, 0.
        int depth = 0;
        do {
            // Checked before Next so the error points at the opening token, not past the end.
            if (AtEnd())
                Fail(first, "'" + open + "' is not closed");
            const Token& t = Next();
            if (write)
                m_hlsl.Write(t);
            if (t.kind == Token::Punct && t.text == open)
                ++depth;
            else if (t.kind == Token::Punct && t.text == close)
                --depth;
        } while (depth > 0);
    }
    // Skips to the ';' that ends a statement, over nested groups.
    void SkipStatement(bool write = false)
    {
        const Token& first = Peek();
        while (!IsPunct(";")) {
            if (AtEnd())
                Fail(first, "statement has no ';'");
            // A group is skipped whole, so a ';' inside braces or parentheses, as in a function
            // body or an initial value, does not end the statement.
            if (IsPunct("{") || IsPunct("(") || IsPunct("["))
                SkipGroup(write);
            else if (IsPunct("}"))
                Fail(Peek(), "unexpected '}'");
            else if (write)
                m_hlsl.Write(Next());
            else
                Next();
        }
        // The ';' itself is consumed, and written as well when the statement is being copied.
        const Token& semicolon = Next();
        if (write)
            m_hlsl.Write(semicolon);
    }
    // Annotations "<...>" are read over and dropped. Braced values inside are skipped as groups; a
    // nested '<' is not counted.
    void SkipAnnotations()
    {
        if (!IsPunct("<"))
            return;
        const Token& open = Next();
        while (!IsPunct(">")) {
            if (AtEnd())
                Fail(open, "annotation is not closed");
            if (IsPunct("{"))
                SkipGroup();
            else
                Next();
        }
        // Consumes the closing '>'.
        Next();
    }

    // A name in a parameter's initial value, an array size or a compile argument: constants only.
    std::vector<double> ConstantValue(const char* what)
    {
        // Kept so a value that is not constant is reported where the expression begins.
        const Token& at = Peek();
        // The resolver answers nullptr for every name it lets through, leaving that name to the
        // expression reader. A parameter name fails at once unless a static constant of the same
        // name exists.
        ExprPtr e = Expression([this, what](const Token& t) -> ExprPtr {
            if (Parameter(t.text) && !m_consts.count(t.text))
                Fail(t, std::string(what) + " must be a constant");
            return nullptr;
        });
        // Anything still left as a parameter reference or an operation here is refused; the result
        // must fold to a list of numbers.
        if (e->op != SPEffectExpr::Const)
            Fail(at, std::string(what) + " must be a constant");
        return e->value;
    }

    // ------------------------------------------------------------ declarations

    struct Modifiers {
        bool isStatic = false;
        bool shared = false;
        bool isConst = false;
    };

    Modifiers ReadModifiers()
    {
        Modifiers m;
        static const char* const words[] = {"shared", "static", "uniform", "const", "extern", "volatile",
                                            "row_major", "column_major", "inline", "precise"};
        // The word list is scanned again after any match, so modifiers come in any order and
        // number. "const static float" takes "const" on the first pass and "static" on the second.
        for (bool more = true; more;) {
            more = false;
            for (const char* w : words) {
                if (Peek().kind == Token::Ident && Peek().text == w) {
                    // Only shared, static and const change the outcome; the other words are
                    // consumed and forgotten.
                    m.shared |= Peek().text == "shared";
                    m.isStatic |= Peek().text == "static";
                    m.isConst |= Peek().text == "const";
                    Next();
                    more = true;
                }
            }
        }
        return m;
    }

    // Reads a type into p; false (and nothing read) for a type this format does not know (a
    // structure, "void").
    bool ReadType(SPEffectParameter& p)
    {
        if (Peek().kind != Token::Ident)
            return false;
        const std::string type = Peek().text;
        const std::string low = Lower(type);
        // Reset first, because a template or scalar branch below changes only the dimensions it
        // reads.
        p.rows = p.columns = 1;
        // Matched on the lowercase prefix, so "texture2D" and "TextureCube" are both textures.
        if (low.rfind("texture", 0) == 0) {
            p.type = EffectType::Texture;
        } else if (low.rfind("sampler", 0) == 0 && low != "sampler_state") {
            p.type = EffectType::Sampler;
        } else if (type == "string") {
            p.type = EffectType::String;
        } else if (low == "vertexshader") {
            p.type = EffectType::VertexShader;
        } else if (low == "pixelshader") {
            p.type = EffectType::PixelShader;
        } else if ((type == "vector" || type == "matrix") && IsPunct("<", 1)) {
            // vector<float, 3>, matrix<float, 4, 3>
            Next();
            // The two Next calls consume "vector" or "matrix" and the '<'.
            Next();
            SPEffectParameter base;
            // The element type must be a plain scalar; a nested vector or matrix, or a scalar such
            // as float3, is refused.
            if (Peek().kind != Token::Ident || Peek().text == "vector" || Peek().text == "matrix" ||
                !ReadType(base) || base.rows != 1 || base.columns != 1)
                Fail(Peek(), "bad element type of '" + type + "'");
            p.type = base.type;
            Expect(",", "in a vector or matrix type");
            // vector<float, 3> gives rows 1, columns 3; matrix<float, 4, 3> gives rows 4, columns
            // 3.
            const int first = static_cast<int>(ExpectDimension());
            int second = 0;
            if (type == "matrix") {
                Expect(",", "in a matrix type");
                second = static_cast<int>(ExpectDimension());
                p.rows = first;
                p.columns = second;
            } else {
                p.columns = first;
            }
            Expect(">", "to close the type");
            return true;
        } else if (type == "vector") {
            p.type = EffectType::Float;
            p.columns = 4;
        } else if (type == "matrix") {
            p.type = EffectType::Float;
            p.rows = p.columns = 4;
        } else {
            // The type name must start with one of these; IsTypeName must also accept the whole
            // name.
            static const char* const scalars[] = {"float", "half", "double", "int", "uint", "dword", "bool"};
            const char* base = nullptr;
            for (const char* s : scalars) {
                if (type.rfind(s, 0) == 0)
                    base = s;
            }
            if (!base || !IsTypeName(type))
                return false;
            // What follows the base word gives the shape: "4" sets columns 4, and "4x3" sets rows
            // 4, columns 3. Any other length keeps 1 x 1.
            const std::string dims = type.substr(std::strlen(base));
            if (dims.size() == 1) {
                p.columns = dims[0] - '0';
            } else if (dims.size() == 3) {
                p.rows = dims[0] - '0';
                p.columns = dims[2] - '0';
            }
            const std::string b = base;
            // half and double read as Float; uint and dword read as Int.
            p.type = b == "bool" ? EffectType::Bool : (b == "int" || b == "uint" || b == "dword") ? EffectType::Int : EffectType::Float;
        }
        // Every branch but the template one reaches here still sitting on the type name.
        Next();
        return true;
    }

    double ExpectDimension()
    {
        const Token& at = Peek();
        // Only whole numbers from 1 to 4.
        if (at.kind != Token::Number || at.number < 1 || at.number > 4 || at.number != std::floor(at.number))
            Fail(at, "a vector or matrix has 1 to 4 rows and columns" + Found());
        Next();
        return at.number;
    }

    // struct, typedef, cbuffer: shader code only.
    void CopyDeclaration()
    {
        // The declaration is copied token by token until its ';', with groups copied whole.
        const Token& first = Peek();
        while (!IsPunct(";")) {
            if (AtEnd())
                Fail(first, "declaration is not finished");
            if (IsPunct("{") || IsPunct("(") || IsPunct("["))
                SkipGroup(true);
            else
                m_hlsl.Write(Next());
            // A cbuffer ends with its block.
            if (first.text == "cbuffer" && m_pos > 0 && m_t[m_pos - 1].text == "}" && !IsPunct(";"))
                return;
        }
        m_hlsl.Write(Next());
    }

    void ReadDeclaration()
    {
        // start covers the modifiers, so a function or static is later copied from its first word.
        const size_t start = m_pos;
        const Token& first = Peek();
        const Modifiers mods = ReadModifiers();
        const size_t typeStart = m_pos;
        SPEffectParameter type;
        type.line = first.line;
        bool known = ReadType(type);
        // A parameter of a structure type holds its members' values one after the other.
        std::string structure;
        // A structure-typed parameter needs a structure already recorded by RecordStruct, no
        // "static", and a name that is not followed by '(' (that would be a function returning the
        // structure).
        if (!known && !mods.isStatic && Peek().kind == Token::Ident && m_structs.count(Peek().text) &&
            Peek(1).kind == Token::Ident && !IsPunct("(", 2)) {
            structure = Next().text;
            type.type = EffectType::Float;
            // It is held as one Float row, as wide as the structure; a structure of a float3 and a
            // float gives 4 columns.
            type.columns = m_structs[structure].size;
            known = true;
        }
        // For a type this reader does not know, the type is the single token at m_pos, which the
        // Next below consumes.
        const size_t typeEnd = known ? m_pos : m_pos + 1;
        if (!known) {
            if (Peek().kind != Token::Ident)
                Fail(Peek(), "expected a declaration" + Found());
            Next();  // a structure type, "void"...
        }
        // A name followed by '(' is a function, whatever its return type.
        if (Peek().kind == Token::Ident && IsPunct("(", 1)) {
            ReadFunction(start);
            return;
        }
        // Statics and declarations of unknown type go to the shader code only; for an unknown type
        // the item is also noted in ignored as "line N: Type name".
        if (mods.isStatic || !known) {
            // Shader code: a constant of the code, or a variable of a structure type.
            if (!known)
                m_out.ignored.push_back("line " + std::to_string(first.line) + ": " + m_t[typeStart].text + " " +
                                        Peek().text);
            ReadStatic(start, type, known);
            return;
        }
        // One pass for each declarator, so "float a, b = 1;" makes two parameters of the same
        // type.
        bool more = true;
        while (more) {
            SPEffectParameter p = type;
            p.shared = mods.shared;
            p.line = Peek().line;
            p.name = ExpectIdent("a name");
            std::string samplerRegister;
            ReadDeclaratorTail(p, &samplerRegister);
            // Compared with every parameter read before, so a second declaration of a name fails
            // at the end of its declarator.
            for (const SPEffectParameter& other : m_out.parameters) {
                if (other.name == p.name)
                    Fail(m_t[m_pos - 1], "parameter '" + p.name + "' is declared twice");
            }
            // Every parameter gets its values' room: an effect may ask for only so much.
            m_values += static_cast<size_t>(p.Size());
            if (m_values > kValueLimit)
                Fail(m_t[m_pos - 1], "the parameters hold more than " + std::to_string(kValueLimit) + " values");
            // Only a register of the form 's' plus one or two digits counts: "s0" gives 0 and
            // "s15" gives 15, while "c0" or "t3" leave samplerRegister as it was.
            if (p.type == EffectType::Sampler && samplerRegister.size() >= 2 && samplerRegister[0] == 's' &&
                samplerRegister.size() <= 3 &&
                std::all_of(samplerRegister.begin() + 1, samplerRegister.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
                p.samplerRegister = std::atoi(samplerRegister.c_str() + 1);
            // Written before the move below, which empties p.
            WriteUniform(p, typeStart, typeEnd);
            if (!structure.empty())
                m_structOf[p.name] = structure;
            m_out.parameters.push_back(std::move(p));
            // After a declarator comes a ',' for another one, or the ';' that ends the
            // declaration.
            more = Accept(",");
            if (!more)
                Expect(";", "after a parameter");
        }
    }

    // The rest of one declarator: array size, semantics and registers, annotations, initial value.
    void ReadDeclaratorTail(SPEffectParameter& p, std::string* samplerRegister)
    {
        // An empty "[]" is an array whose size its values give.
        bool unsized = false;
        if (IsPunct("[")) {
            const Token& open = Next();
            if (IsPunct("]")) {
                unsized = true;
            } else {
                const std::vector<double> n = ConstantValue("an array size");
                // The size must fold to one whole number from 1 to 65536.
                if (n.size() != 1 || n[0] < 1 || n[0] > 65536 || n[0] != std::floor(n[0]))
                    Fail(open, "bad size of array '" + p.name + "'");
                p.elements = static_cast<int>(n[0]);
            }
            Expect("]", "after an array size");
            if (IsPunct("["))
                Fail(Peek(), "arrays of arrays are not supported ('" + p.name + "')");
        }
        // A declarator may carry several ": ..." parts, read in order, and when two are semantics
        // the later one wins.
        while (Accept(":")) {
            if (IsIdent("register") || IsIdent("packoffset")) {
                const bool reg = IsIdent("register");
                Next();
                if (!IsPunct("("))
                    Fail(Peek(), "expected '(' after register" + Found());
                // register(s0) or register(ps_2_0, s0): the last name is the register.
                const size_t from = m_pos;
                SkipGroup();
                // The token before ')' is the register: "register(ps_2_0, s0)" is ( ps_2_0 , s0 ),
                // so m_pos - 2 is "s0". The from + 3 check needs at least "( x )". packoffset is
                // read over and not kept.
                if (reg && m_pos >= from + 3 && m_t[m_pos - 2].kind == Token::Ident)
                    *samplerRegister = Lower(m_t[m_pos - 2].text);
                continue;
            }
            p.semantic = ExpectIdent("a semantic");
        }
        // Annotations come after semantics and registers and before the '='.
        SkipAnnotations();
        if (Accept("=")) {
            if (p.type == EffectType::Sampler)
                ReadSamplerValue(p);
            else if (p.type == EffectType::VertexShader || p.type == EffectType::PixelShader)
                ReadShaderVariable(p);
            else
                ReadInitialValue(p, unsized);
        }
        // The element count is derived from the values: float2 a[] = {1, 2, 3, 4, 5, 6} has 6
        // values of 2 each, so 3 elements. No values, or a remainder, fails.
        if (unsized) {
            const int element = p.rows * p.columns;
            if (p.values.empty() || p.values.size() % static_cast<size_t>(element) != 0)
                Fail(m_t[m_pos - 1], "array '" + p.name + "' has no size and no values to count");
            p.elements = static_cast<int>(p.values.size() / static_cast<size_t>(element));
        }
        // Each element gets a shader slot; those with no value stay -1, no shader. After a list,
        // elements already equals the number of shaders, so nothing is added.
        if (p.type == EffectType::VertexShader || p.type == EffectType::PixelShader)
            p.shaders.resize(static_cast<size_t>(std::max(p.elements, 1)), -1);
    }

    // The parameter as the shader code sees it: a uniform, or nothing for what only the effect
    // uses (textures, strings, shader variables).
    void WriteUniform(const SPEffectParameter& p, size_t typeStart, size_t typeEnd)
    {
        // Samplers do get a uniform; these four types do not.
        if (p.type == EffectType::Texture || p.type == EffectType::String || p.type == EffectType::VertexShader ||
            p.type == EffectType::PixelShader)
            return;
        const Token& at = m_t[typeStart];
        // The type tokens are copied with the file and line of the declarator, so a type spread
        // over lines lands on the parameter's line. Modifiers, semantics, registers, annotations
        // and the initial value are not written: "shared float4x4 World : WORLD = 0;" becomes
        // "float4x4 World;".
        for (size_t k = typeStart; k < typeEnd; ++k) {
            Token t = m_t[k];
            t.file = at.file;
            t.line = p.line;
            m_hlsl.Write(t);
        }
        std::string decl = p.name;
        if (p.elements > 0)
            decl += "[" + std::to_string(p.elements) + "]";
        m_hlsl.Write(decl + ";", at.file, p.line);
    }

    void ReadStatic(size_t start, const SPEffectParameter& type, bool known)
    {
        // Written as it stands; the values of simple constants are kept for array sizes and values.
        size_t end = m_pos;
        {
            // The end of the statement is found first and m_pos put back, so the declarators can
            // be read for their values.
            const size_t save = m_pos;
            SkipStatement();
            end = m_pos;
            m_pos = save;
        }
        if (known) {
            while (true) {
                if (Peek().kind != Token::Ident)
                    break;
                SPEffectParameter c = type;
                c.name = Next().text;
                std::string unused;
                // ReadDeclaratorTail fails on anything it cannot fold, such as a call; the loop
                // stops, and the copy below still writes the statement whole.
                try {
                    ReadDeclaratorTail(c, &unused);
                } catch (const ReadError&) {
                    break;  // not a constant this reader can use: the compiler reads it
                }
                // Kept only when every place has a value: "static const float2 k = {1, 2};" stores
                // {1, 2} with stride 2 for later constant expressions.
                if (!c.values.empty() && static_cast<int>(c.values.size()) == c.Size()) {
                    Const k;
                    k.values.assign(c.values.begin(), c.values.end());
                    k.stride = c.rows * c.columns;
                    m_consts[c.name] = std::move(k);
                }
                if (!Accept(","))
                    break;
            }
        }
        // Copying restarts at start, so wherever a failed read left m_pos does not matter.
        for (m_pos = start; m_pos < end;)
            m_hlsl.Write(Next());
    }

    void ReadFunction(size_t start)
    {
        const std::string name = Peek().text;
        Next();
        // Parameters: those declared "uniform" take the values "compile" gives.
        SPEffectFunction f;
        {
            // open is the '(' of the parameter list; depth starts at 1 for it.
            const Token& open = Next();
            int depth = 1;
            std::vector<const Token*> param;
            // Called once for each parameter's tokens. The parameter's name is the last identifier
            // before ':', '=' or '[': for "uniform float4 color : COLOR" that is color. Only
            // parameters marked "uniform" are recorded.
            auto finish = [&] {
                bool uniform = false;
                const Token* last = nullptr;
                for (const Token* t : param) {
                    if (t->kind == Token::Ident && t->text == "uniform")
                        uniform = true;
                    if (t->kind == Token::Punct && (t->text == ":" || t->text == "=" || t->text == "["))
                        break;
                    if (t->kind == Token::Ident)
                        last = t;
                }
                if (uniform && last)
                    f.uniformParams.push_back(last->text);
                param.clear();
            };
            while (depth > 0) {
                if (AtEnd())
                    Fail(open, "parameters of function '" + name + "' are not closed");
                const Token& t = Next();
                // Here every bracket kind counts toward one depth, so commas inside nested groups
                // do not split parameters.
                if (t.kind == Token::Punct && (t.text == "(" || t.text == "[" || t.text == "{"))
                    ++depth;
                else if (t.kind == Token::Punct && (t.text == ")" || t.text == "]" || t.text == "}"))
                    --depth;
                // Only a comma at the list's own level ends a parameter. The final ')' brings
                // depth to 0 and is not kept.
                if (depth == 1 && t.kind == Token::Punct && t.text == ",")
                    finish();
                else if (depth > 0)
                    param.push_back(&t);
            }
            // The last parameter has no comma after it; an empty list gives finish nothing to
            // record.
            finish();
        }
        // Return semantics such as ": COLOR" are passed over up to the body, or up to the ';' of a
        // declaration without one.
        while (!IsPunct("{") && !IsPunct(";")) {
            if (AtEnd())
                Fail(m_t[start], "function '" + name + "' has no body");
            Next();
        }
        if (IsPunct("{"))
            SkipGroup();
        else
            Next();
        const size_t end = m_pos;
        m_out.functions.emplace(name, std::move(f));
        // Functions are shader code; "inline" means nothing to the compiler.
        SPEffectDesc::FunctionCode code;
        code.name = name;
        std::vector<Token> tokens;
        for (m_pos = start; m_pos < end;) {
            const Token& t = Next();
            if (!(t.kind == Token::Ident && t.text == "inline"))
                tokens.push_back(t);
        }
        // Helpers the rewriter adds are written before the function, outside its line range, so
        // ShaderCode keeps them whatever the entry.
        tokens = m_rewriter.Rewrite(tokens);
        m_hlsl.Break();
        for (const std::string& helper : m_rewriter.helpers)
            m_hlsl.Write(helper, m_t[start].file, m_t[start].line);
        m_rewriter.helpers.clear();
        m_hlsl.Break();
        // The function's first and last lines of shader code, which ShaderCode uses to drop
        // unreached functions.
        code.firstLine = m_hlsl.NextLine();
        for (const Token& t : tokens) {
            m_hlsl.Write(t);
            // Every other identifier the function names, once each; Reached keeps only those that
            // are functions, as its calls.
            if (t.kind == Token::Ident && t.text != name &&
                std::find(code.names.begin(), code.names.end(), t.text) == code.names.end())
                code.names.push_back(t.text);
        }
        code.lastLine = m_hlsl.LastLine();
        m_hlsl.Break();
        m_out.functionCode.push_back(std::move(code));
    }

    void ReadSamplerValue(SPEffectParameter& p)
    {
        // A sampler's value must be a sampler_state block.
        if (!IsIdent("sampler_state"))
            Fail(Peek(), "a sampler takes a sampler_state block" + Found());
        Next();
        const Token& open = Peek();
        Expect("{", "after sampler_state");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(open, "sampler_state of '" + p.name + "' is not closed");
            if (Accept(";"))
                continue;
            // Inside the block only sampler states and Texture are accepted; other names are noted
            // as ignored.
            ReadAssignment(p.samplerStates, true);
        }
    }

    // unsized: an array whose size the values give.
    void ReadInitialValue(SPEffectParameter& p, bool unsized)
    {
        const Token& at = Peek();
        if (p.type == EffectType::String) {
            if (at.kind != Token::String)
                Fail(at, "string '" + p.name + "' takes a string value" + Found());
            p.text = Next().text;
            return;
        }
        if (p.type == EffectType::Texture) {
            // The value of a texture is read over; the caller still takes the ',' or ';' after it.
            SkipValue();  // a texture's value is set by the program
            return;
        }
        const std::vector<double> v = ConstantValue("a parameter's value");
        p.values.assign(v.begin(), v.end());
        if (unsized)
            return;
        const size_t size = static_cast<size_t>(p.Size());
        // One value stands for every part of a vector or matrix.
        if (p.values.size() == 1 && size > 1 && p.elements == 0)
            p.values.assign(size, p.values[0]);
        // For example, float3 v = {1, 2} fails with "2 values for 3 places".
        if (p.values.size() != size)
            Fail(at, "'" + p.name + "' has " + std::to_string(p.values.size()) + " values for " + std::to_string(size) +
                         " places");
    }

    // Skips a value up to the ',' or ';' that ends it.
    void SkipValue()
    {
        const Token& first = Peek();
        // Stops before the ',' or ';' without consuming it.
        while (!IsPunct(";") && !IsPunct(",")) {
            if (AtEnd())
                Fail(first, "value has no ';'");
            if (IsPunct("{") || IsPunct("("))
                SkipGroup();
            else
                Next();
        }
    }

    // "VertexShader vs = compile vs_2_0 f();" or a list of them for an array.
    void ReadShaderVariable(SPEffectParameter& p)
    {
        const bool pixel = p.type == EffectType::PixelShader;
        // A braced list fills an array of shaders, one value per element.
        if (IsPunct("{")) {
            const Token& open = Next();
            while (!Accept("}")) {
                if (AtEnd())
                    Fail(open, "'{' is not closed");
                p.shaders.push_back(ReadShaderValue(pixel));
                if (!Accept(",") && !IsPunct("}"))
                    Fail(Peek(), "expected ',' or '}' in a list of shaders" + Found());
            }
            // A declared size must match the list exactly; an unsized array takes the list's
            // length.
            if (p.elements > 0 && static_cast<int>(p.shaders.size()) != p.elements)
                Fail(open, "'" + p.name + "' has " + std::to_string(p.shaders.size()) + " shaders for " +
                               std::to_string(p.elements) + " places");
            p.elements = std::max(p.elements, static_cast<int>(p.shaders.size()));
            return;
        }
        p.shaders.push_back(ReadShaderValue(pixel));
    }

    // One shader value: "compile <profile> f(args)", "NULL" or 0, or "asm { }" (refused).
    int ReadShaderValue(bool pixel)
    {
        const Token& at = Peek();
        // "NULL" or the number 0 means no shader, stored as -1.
        if (IsIdent("null") || (at.kind == Token::Number && at.number == 0)) {
            Next();
            return -1;
        }
        if (IsIdent("asm")) {
            Fail(at, "assembly shaders (asm { ... }) are not supported; write the shader in HLSL");
        }
        if (!IsIdent("compile"))
            Fail(at, "expected a shader" + Found());
        Next();
        SPEffectShader s;
        s.pixel = pixel;
        s.line = at.line;
        s.file = at.file;
        s.profile = ExpectIdent("a shader profile");
        // A version of 0 marks an unknown profile, and the prefix must match the kind: "compile
        // ps_2_0 f()" for a VertexShader fails.
        s.version = ProfileVersion(s.profile);
        const std::string low = Lower(s.profile);
        if (s.version == 0 || low.rfind(pixel ? "ps_" : "vs_", 0) != 0)
            Fail(at, "unknown " + std::string(pixel ? "pixel" : "vertex") + " shader profile '" + s.profile + "'");
        s.entry = ExpectIdent("a function name");
        // The parentheses after the entry name may be left out.
        if (Accept("(")) {
            while (!Accept(")")) {
                if (AtEnd())
                    Fail(at, "arguments of '" + s.entry + "' are not closed");
                s.args.push_back(CompileArgument());
                if (!Accept(",") && !IsPunct(")"))
                    Fail(Peek(), "expected ',' or ')' after an argument" + Found());
            }
        }
        m_out.shaders.push_back(std::move(s));
        // The index into m_out.shaders, stored by the parameter or state that asked for it.
        return static_cast<int>(m_out.shaders.size()) - 1;
    }

    // ------------------------------------------------------------ techniques

    void ReadTechnique()
    {
        // at is the "technique" token; the technique's name may be left out.
        const Token& at = Next();
        SPEffectTechnique t;
        if (Peek().kind == Token::Ident)
            t.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a technique");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(at, "technique '" + t.name + "' is not closed");
            if (Accept(";"))
                continue;
            // Only passes and stray ';' may stand in a technique.
            if (!IsIdent("pass"))
                Fail(Peek(), "expected a pass" + Found());
            t.passes.push_back(ReadPass());
        }
        m_out.techniques.push_back(std::move(t));
    }

    SPEffectPass ReadPass()
    {
        // Like a technique, a pass may have no name.
        const Token& at = Next();
        SPEffectPass pass;
        if (Peek().kind == Token::Ident)
            pass.name = Next().text;
        SkipAnnotations();
        Expect("{", "to open a pass");
        while (!Accept("}")) {
            if (AtEnd())
                Fail(at, "pass '" + pass.name + "' is not closed");
            if (Accept(";"))
                continue;
            // Its states are kept in the order written.
            ReadAssignment(pass.states, false);
        }
        return pass;
    }

    // "<name>", "(name)" or a plain name followed by ';': a value read from a parameter.
    bool ReadReference(std::string* name)
    {
        // Only three-token forms match: "<tex>" and "(tex)". Anything else returns false with
        // nothing consumed.
        if ((IsPunct("<") || IsPunct("(")) && Peek(1).kind == Token::Ident &&
            (IsPunct(IsPunct("<") ? ">" : ")", 2))) {
            Next();
            *name = Next().text;
            Next();
            return true;
        }
        return false;
    }

    // Searches only the parameters read so far.
    const SPEffectParameter* Parameter(const std::string& name) const { return m_out.FindParameter(name); }

    void ReadAssignment(std::vector<SPEffectState>& states, bool inSamplerBlock)
    {
        SPEffectState s;
        const Token& at = Peek();
        s.line = at.line;
        s.file = at.file;
        const std::string name = ExpectIdent("a state name");
        // The index must fold to a whole number from 0 to 255; each kind of state checks its own
        // bound below.
        if (Accept("[")) {
            const std::vector<double> index = ConstantValue("a state's index");
            if (index.size() != 1 || index[0] < 0 || index[0] > 255 || index[0] != std::floor(index[0]))
                Fail(at, "bad index of '" + name + "'");
            s.index = static_cast<int>(index[0]);
            Expect("]", "after an index");
        }
        Expect("=", "after a state name");

        const std::string low = Lower(name);
        // Shader states are read only in a pass; in a sampler block these names fall through to
        // the state table.
        if (!inSamplerBlock && (low == "vertexshader" || low == "pixelshader")) {
            s.kind = low == "vertexshader" ? EffectStateKind::VertexShader : EffectStateKind::PixelShader;
            ReadShaderState(s);
            Expect(";", "after a shader");
            states.push_back(std::move(s));
            return;
        }
        // Texture may be set in a pass or a sampler block, and a sampler block only in a pass.
        if (low == "texture" || (!inSamplerBlock && low == "sampler")) {
            s.kind = low == "texture" ? EffectStateKind::Texture : EffectStateKind::SamplerBlock;
            if (s.index >= kGfxMaxSamplers)
                Fail(at, "index " + std::to_string(s.index) + " of '" + name + "' is out of range");
            // The value may be "<tex>", "(tex)", a plain name, or NULL or 0 which leaves the
            // parameter empty.
            if (!ReadReference(&s.parameter)) {
                if (IsIdent("null") || (Peek().kind == Token::Number && Peek().number == 0))
                    Next();
                else if (Peek().kind == Token::Ident)
                    s.parameter = Next().text;
                else
                    Fail(at, "'" + name + "' takes a parameter name" + Found());
            }
            if (!s.parameter.empty())
                CheckReference(s, at, low == "texture" ? EffectType::Texture : EffectType::Sampler);
            Expect(";", "after a state");
            states.push_back(std::move(s));
            return;
        }
        // Unknown states, non-sampler states inside a sampler block, and World with an index other
        // than 0 are noted as ignored and read over to their ';'.
        const StateName* known = FindState(name);
        if (!known || (inSamplerBlock && known->kind != EffectStateKind::Sampler) ||
            (known->kind == EffectStateKind::Transform && known->id == static_cast<uint32_t>(GfxTransform::World) &&
             s.index != 0)) {
            // Blended world matrices and states this device does not have.
            m_out.ignored.push_back("line " + std::to_string(s.line) + ": " + name);
            SkipStatement();
            return;
        }
        s.kind = known->kind;
        s.state = known->id;
        // Light, stage and sampler states are bounded by the device's counts and transforms by 8;
        // any other kind accepts only index 0.
        const int limit = s.kind == EffectStateKind::Stage     ? kGfxMaxStages
                          : s.kind == EffectStateKind::Sampler ? kGfxMaxSamplers
                          : s.kind == EffectStateKind::Light || s.kind == EffectStateKind::LightEnable ? kGfxMaxLights
                          : s.kind == EffectStateKind::Transform ? 8
                                                                 : 1;
        if (s.index >= limit)
            Fail(at, "index " + std::to_string(s.index) + " of '" + name + "' is out of range");
        // The index picks the texture transform: index 2 gives the state id of Texture0 plus 2.
        if (s.kind == EffectStateKind::Transform && s.state == static_cast<uint32_t>(GfxTransform::Texture0))
            s.state += static_cast<uint32_t>(s.index);
        ReadStateValue(s, *known, name);
        Expect(";", "after a state");
        states.push_back(std::move(s));
    }

    void CheckReference(const SPEffectState& s, const Token& at, EffectType type) const
    {
        // The referenced name must be a parameter already read, of the matching type.
        const SPEffectParameter* p = Parameter(s.parameter);
        if (!p || p->type != type)
            Fail(at, "'" + s.parameter + "' is not a " + (type == EffectType::Texture ? "texture" : "sampler") +
                         " parameter");
    }

    void ReadStateValue(SPEffectState& s, const StateName& state, const std::string& name)
    {
        const Token& at = Peek();
        ExprPtr value;
        // The state's value kind, copied into the resolver.
        const Values values = state.values;
        NameResolver names = [this, values, &name](const Token& t) -> ExprPtr {
            uint32_t v = 0;
            // Inside "<...>" a name is a parameter first.
            if ((m_angleDepth == 0 || !Parameter(t.text)) && FindValue(values, t.text, &v))
                return MakeConst({static_cast<double>(v)});
            if (const SPEffectParameter* p = Parameter(t.text)) {
                auto e = std::make_shared<SPEffectExpr>();
                e->op = SPEffectExpr::Param;
                e->name = t.text;
                // The parameter's element width and structure type are left in the expression
                // reader's members that the resolver shares with it.
                m_lastStride = p->rows * p->columns;
                m_lastStruct = StructOf(p->name);
                return e;
            }
            // Static constants, true, false and null are let through; any other unknown name
            // fails.
            if (!m_consts.count(t.text) && !Same(t.text, "true") && !Same(t.text, "false") && !Same(t.text, "null"))
                Fail(t, "unknown value '" + t.text + "' for '" + name + "'");
            return nullptr;
        };
        // "<value>": a parameter, a static constant, an element, member or swizzle of one.
        if (Accept("<")) {
            ++m_angleDepth;
            value = Expression(names);
            --m_angleDepth;
            Expect(">", "to close '<'");
        } else {
            value = Expression(names);
        }
        // A bare parameter: the state takes that parameter's value when it is applied.
        if (value->op == SPEffectExpr::Param) {
            s.parameter = value->name;
            return;
        }
        // An expression that did not fold, such as one built on parameters, is kept whole in
        // s.expr.
        if (value->op != SPEffectExpr::Const) {
            s.expr = value;
            return;
        }
        const std::vector<double>& v = value->value;
        if (v.empty())
            Fail(at, "'" + name + "' has no value");
        // How a folded value becomes the state's value depends on the kind of values the state
        // takes.
        switch (values) {
        case Values::Float:
            s.value = GfxFloatBits(static_cast<float>(v[0]));
            // Light and material fields are numbers, not device states.
            if (s.kind == EffectStateKind::Light || s.kind == EffectStateKind::Material)
                s.values.assign(1, static_cast<float>(v[0]));
            break;
        case Values::Color:
            // Three or more numbers are packed as a color; one number is read as the state value
            // itself.
            s.value = v.size() >= 3 ? PackColor(v) : ToState(v[0]);
            break;
        case Values::Vector:
        case Values::Matrix:
            s.values.assign(v.begin(), v.end());
            // One value fills the matrix: "TextureTransform[0] = 0" is the zero matrix.
            if (values == Values::Matrix && v.size() == 1)
                s.values.assign(16, static_cast<float>(v[0]));
            if (values == Values::Matrix && s.values.size() != 16)
                Fail(at, "'" + name + "' takes a 4 x 4 matrix");
            break;
        default:
            if (v.size() != 1)
                Fail(at, "'" + name + "' takes one value");
            // The range covers both signed and unsigned 32-bit values, so -1 and 4294967295 both
            // pass.
            if (v[0] != std::floor(v[0]) || v[0] < -2147483648.0 || v[0] > 4294967295.0)
                Fail(at, "'" + name + "' takes a whole number");
            s.value = ToState(v[0]);
            break;
        }
    }

    // The value of a VertexShader or PixelShader state.
    void ReadShaderState(SPEffectState& s)
    {
        const bool pixel = s.kind == EffectStateKind::PixelShader;
        const Token& at = Peek();
        // A shader written in place, or NULL or 0 (any other number fails in ReadShaderValue).
        if (IsIdent("compile") || IsIdent("asm") || IsIdent("null") || at.kind == Token::Number) {
            s.shader = ReadShaderValue(pixel);
            return;
        }
        // A shader variable: "<vs>", "(vs)", "vs", and an element: "(vs[i])", "vs[1]".
        const char* close = Accept("<") ? ">" : Accept("(") ? ")" : nullptr;
        if (close && std::strcmp(close, ">") == 0)
            ++m_angleDepth;
        const Token& nameToken = Peek();
        const std::string variable = ExpectIdent("a shader");
        const SPEffectParameter* p = Parameter(variable);
        const EffectType want = pixel ? EffectType::PixelShader : EffectType::VertexShader;
        if (!p || p->type != want)
            Fail(nameToken, "'" + variable + "' is not a " + (pixel ? "pixel" : "vertex") + " shader variable");
        // With no "[...]" the first element is taken.
        ExprPtr index = MakeConst({0.0});
        if (Accept("[")) {
            // Parameters in the index become references; every other name is left to the
            // expression reader.
            index = Expression([this](const Token& t) -> ExprPtr {
                if (Parameter(t.text)) {
                    auto e = std::make_shared<SPEffectExpr>();
                    e->op = SPEffectExpr::Param;
                    e->name = t.text;
                    return e;
                }
                return nullptr;
            });
            Expect("]", "after an index");
        }
        if (close) {
            if (std::strcmp(close, ">") == 0)
                --m_angleDepth;
            Expect(close, "to close the shader");
        }
        // A constant index picks the shader now. It is checked against the variable's slots, of
        // which there is at least one.
        if (index->op == SPEffectExpr::Const) {
            const double n = index->value.empty() ? 0.0 : index->value[0];
            if (n < 0 || n >= static_cast<double>(p->shaders.size()) || n != std::floor(n))
                Fail(at, "element " + std::to_string(static_cast<long long>(n)) + " of '" + variable + "' is out of range");
            s.shader = p->shaders[static_cast<size_t>(n)];
            return;
        }
        // Otherwise the shader is chosen when the pass is applied, from the parameter and the
        // index expression.
        s.parameter = variable;
        s.expr = index;
    }

    std::string StructOf(const std::string& parameter) const
    {
        auto it = m_structOf.find(parameter);
        return it == m_structOf.end() ? std::string() : it->second;
    }

    // A compiled shader's argument: a constant, or a parameter's initial value.
    std::vector<double> CompileArgument()
    {
        const Token& at = Peek();
        // Each parameter named (unless a static constant has the name) is replaced by its initial
        // value, padded with zeros to its size: "float4 tint;" gives {0, 0, 0, 0}.
        ExprPtr e = Expression([this](const Token& t) -> ExprPtr {
            const SPEffectParameter* p = Parameter(t.text);
            if (!p || m_consts.count(t.text))
                return nullptr;
            // Only numeric parameters can be passed to a compiled shader.
            if (p->type != EffectType::Float && p->type != EffectType::Int && p->type != EffectType::Bool)
                Fail(t, "an argument of a compiled shader must be a constant");
            std::vector<double> v(p->values.begin(), p->values.end());
            v.resize(static_cast<size_t>(p->Size()), 0.0);
            m_lastStride = p->rows * p->columns;
            m_lastStruct = StructOf(p->name);
            return MakeConst(std::move(v));
        });
        if (e->op != SPEffectExpr::Const)
            Fail(at, "an argument of a compiled shader must be a constant");
        return e->value;
    }

    // "struct Name { members };": its layout, for parameters of the type. A structure with a
    // member this reader does not know stays shader code only.
    void RecordStruct()
    {
        // m_pos is put back whatever happens, and any failure inside leaves the structure
        // unrecorded.
        const size_t save = m_pos;
        try {
            Next();  // struct
            const std::string name = ExpectIdent("a structure name");
            Expect("{", "to open a structure");
            StructInfo info;
            while (!Accept("}")) {
                ReadModifiers();
                // Interpolation words in front of a member are read over.
                while (IsIdent("linear") || IsIdent("centroid") || IsIdent("nointerpolation") || IsIdent("noperspective"))
                    Next();
                SPEffectParameter type;
                std::string inner;
                // A member of a recorded structure type is as wide as that structure.
                if (Peek().kind == Token::Ident && m_structs.count(Peek().text)) {
                    inner = Next().text;
                    type.columns = m_structs[inner].size;
                } else if (!ReadType(type) || type.type == EffectType::Texture || type.type == EffectType::Sampler ||
                           type.type == EffectType::String || type.type == EffectType::VertexShader ||
                           type.type == EffectType::PixelShader) {
                    throw ReadError{};
                }
                do {
                    SPEffectParameter m = type;
                    m.name = ExpectIdent("a member name");
                    std::string unused;
                    ReadDeclaratorTail(m, &unused);
                    // Each member gets its offset and size within the structure: for { float3 pos;
                    // float w; } pos is at 0 with 3 and w is at 3 with 1, making the size 4.
                    info.members.push_back({m.name, info.size, m.Size(), inner});
                    info.size += m.Size();
                } while (Accept(","));
                Expect(";", "after a member");
            }
            // A structure with no members is not recorded.
            if (info.size > 0)
                m_structs[name] = std::move(info);
        } catch (const ReadError&) {
        }
        m_pos = save;
    }

    SPEffectDesc& m_out;
    HlslWriter m_hlsl;
    ShaderRewriter m_rewriter;
    // Maps a structure parameter's name to the structure it was declared with.
    std::map<std::string, std::string> m_structOf;  // structure parameters' types
    // The running total checked against kValueLimit in ReadDeclaration.
    size_t m_values = 0;
    static constexpr size_t kValueLimit = 1u << 20;
};

} // namespace

const SPEffectParameter* SPEffectDesc::FindParameter(const std::string& name) const
{
    // Null when no parameter has the name.
    const int i = FindParameterIndex(name);
    return i < 0 ? nullptr : &parameters[static_cast<size_t>(i)];
}

int SPEffectDesc::FindParameterIndex(const std::string& name) const
{
    // A linear search; with duplicates refused at reading, the first match is the only one.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

std::string SPEffectDesc::HlslLocation(int hlslLine) const
{
    // hlslLine counts from 1; outside the written lines it gives "line ?".
    if (hlslLine < 1 || static_cast<size_t>(hlslLine) > hlslLines.size())
        return "line ?";
    const Origin& o = hlslLines[static_cast<size_t>(hlslLine - 1)];
    return Location(o.file, o.line);
}

std::vector<std::string> SPEffectDesc::Reached(const std::string& entry) const
{
    // A worklist that grows while it is walked, so the loop goes by index. It starts with the
    // entry even if no function has that name.
    std::vector<std::string> reached = {entry};
    for (size_t i = 0; i < reached.size(); ++i) {
        // Every function of that name is searched for calls.
        for (const FunctionCode& f : functionCode) {
            if (f.name != reached[i])
                continue;
            for (const std::string& n : f.names) {
                const bool isFunction = std::any_of(functionCode.begin(), functionCode.end(),
                                                    [&](const FunctionCode& g) { return g.name == n; });
                // Only function names are followed, each once, so recursion cannot loop forever.
                if (isFunction && std::find(reached.begin(), reached.end(), n) == reached.end())
                    reached.push_back(n);
            }
        }
    }
    return reached;
}

std::string SPEffectDesc::ShaderCode(const std::string& entry, std::vector<Origin>* lines) const
{
    const std::vector<std::string> reached = Reached(entry);
    // left marks the shader code lines to drop. It is sized two past the line count so a
    // function's last line always fits.
    std::vector<bool> left(hlslLines.size() + 2, false);
    for (const FunctionCode& f : functionCode) {
        if (std::find(reached.begin(), reached.end(), f.name) != reached.end())
            continue;
        // The line ranges of functions not reached are dropped. Declarations, uniforms and
        // rewriter helpers lie outside every range and stay.
        for (int l = std::max(f.firstLine, 1); l <= f.lastLine && static_cast<size_t>(l) < left.size(); ++l)
            left[static_cast<size_t>(l)] = true;
    }
    std::string code;
    // lines must not be null; it is filled with one origin per line kept.
    lines->clear();
    size_t at = 0;
    // The code is walked one line at a time, each with its newline. A last line without one ends
    // at the text's end.
    for (size_t line = 1; at < hlsl.size(); ++line) {
        size_t end = hlsl.find('\n', at);
        end = end == std::string::npos ? hlsl.size() : end + 1;
        if (line >= left.size() || !left[line]) {
            code.append(hlsl, at, end - at);
            // A kept line beyond the recorded origins gets {0, 0}.
            lines->push_back(line <= hlslLines.size() ? hlslLines[line - 1] : Origin{0, 0});
        }
        at = end;
    }
    return code;
}

std::string SPEffectDesc::Location(uint16_t file, int line) const
{
    const std::string where = "line " + std::to_string(line);
    // File 0 (the effect itself) or an index outside the files list gives just "line N".
    return file == 0 || file >= files.size() ? where : files[file] + " " + where;
}

bool ReadEffect(const char* data, size_t size, SPEffectDesc* out, std::string* error,
                const EffectIncludeReader& include)
{
    *out = SPEffectDesc{};
    SPEffectSource source;
    // Preprocessor errors already carry their location in error.
    if (!PreprocessEffect(data, size, include, &source, error))
        return false;
    // Copied so Location can name included files.
    out->files = source.files;
    try {
        for (const Token& t : source.tokens) {
            // An Other token is an unclosed string or a character no token accepts, and fails
            // before any parsing.
            if (t.kind == Token::Other)
                Fail(t, t.text == "\"" ? "string is not closed" : "unexpected character '" + t.text + "'");
            // Only a directive may hold '#': one a macro made would start a directive when the
            // shader compiler reads the code again.
            if (t.kind == Token::Punct && t.text == "#")
                Fail(t, "'#' outside a directive");
        }
        // Every parsing failure is caught below as a ReadError.
        Parser parser(source.tokens, *out);
        parser.Run();
    } catch (const ReadError& e) {
        // The message is "<where>: what is wrong", and the partial description is cleared.
        if (error)
            *error = EffectLocation(source, e.file, e.line) + ": " + e.what;
        *out = SPEffectDesc{};
        return false;
    }
    return true;
}

bool CPEffectPool::Add(const SPEffectDesc& desc, std::string* error)
{
    // Check every shared parameter first, so a refused effect leaves the pool as it was.
    for (const SPEffectParameter& p : desc.parameters) {
        if (!p.shared)
            continue;
        auto it = m_shared.find(p.name);
        // Type, rows, columns and element count must match; differing initial values are allowed.
        if (it != m_shared.end() && (it->second.type != p.type || it->second.rows != p.rows ||
                                     it->second.columns != p.columns || it->second.elements != p.elements)) {
            if (error)
                *error = "line " + std::to_string(p.line) + ": shared parameter '" + p.name +
                         "' differs from the one already in the pool";
            return false;
        }
    }
    for (const SPEffectParameter& p : desc.parameters) {
        // The first effect to add a name sets the entry and its values; later effects do not
        // change it.
        if (!p.shared || m_shared.count(p.name))
            continue;
        Entry e{p.type, p.rows, p.columns, p.elements, p.values};
        // Padded with zeros to the parameter's full size.
        e.values.resize(static_cast<size_t>(p.Size()), 0.0f);
        m_shared.emplace(p.name, std::move(e));
    }
    return true;
}

std::vector<float>* CPEffectPool::Find(const std::string& name)
{
    // Null when the pool has no shared parameter of that name.
    auto it = m_shared.find(name);
    return it == m_shared.end() ? nullptr : &it->second.values;
}
