#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Render/EffectReader.h"

// Values written in an effect: read from its tokens into expression trees, folded to constants
// where they read no parameter, with HLSL's intrinsic functions worked out on constants
// (EvaluateEffectExpr evaluates a tree).
namespace EffectFormat {

using Token = SPEffectToken;
using ExprPtr = std::shared_ptr<const SPEffectExpr>;

// What the reader throws: where the text is wrong and what is wrong there.
struct ReadError {
    uint16_t file;
    int line;
    std::string what;
};

[[noreturn]] void Fail(const Token& at, const std::string& what);

bool HasParameters(const SPEffectExpr& e);
ExprPtr MakeConst(std::vector<double> v);
// The expression itself when it reads a parameter, else its value now.
ExprPtr Fold(ExprPtr e);
// How many arguments the intrinsic takes; 0 when the name is none.
int IntrinsicArity(const std::string& name);

// A cursor over the tokens and the reader of the values written among them; the effect's parser
// reads the rest of the format on top of it. Throws ReadError.
class ExpressionReader {
protected:
    ExpressionReader(const std::vector<Token>& tokens, std::vector<std::string>& warnings)
        : m_t(tokens), m_warnings(warnings)
    {
    }

    const Token& Peek(size_t k = 0) const;
    bool AtEnd() const;
    const Token& Next();
    bool IsPunct(const char* p, size_t k = 0) const;
    bool IsIdent(const char* word, size_t k = 0) const;
    bool Accept(const char* p);
    void Expect(const char* p, const char* where);
    // ", found 'x'": what stands where something else was expected.
    std::string Found() const;
    std::string ExpectIdent(const char* what);
    bool IsOp(const char* op) const;
    bool AcceptOp(const char* op);

    // Reads a name in an expression: a state's value name, a static constant or a parameter.
    using NameResolver = std::function<ExprPtr(const Token& name)>;
    ExprPtr Expression(const NameResolver& names);
    static bool IsTypeName(const std::string& word);

    struct Const {
        std::vector<double> values;
        int stride = 1;
    };
    struct StructMember {
        std::string name;
        int offset = 0, size = 0;  // in values
        std::string structure;     // a member that is itself a structure: its type
    };
    struct StructInfo {
        std::vector<StructMember> members;
        int size = 0;
    };

    const std::vector<Token>& m_t;
    size_t m_pos = 0;
    std::map<std::string, Const> m_consts;    // static constants, by name
    std::map<std::string, StructInfo> m_structs;
    std::string m_lastStruct;  // the structure type of the value just read, if it is one
    int m_angleDepth = 0;
    int m_lastStride = 1;

private:
    struct Nest;

    ExprPtr Node(SPEffectExpr::Op op, std::vector<ExprPtr> args);
    ExprPtr Conditional(const NameResolver& names);
    ExprPtr Binary(int level, const NameResolver& names);
    ExprPtr Unary(const NameResolver& names);
    ExprPtr Postfix(ExprPtr base, const NameResolver& names);
    ExprPtr Primary(const NameResolver& names);
    ExprPtr Member(const ExprPtr& base, const Token& name);
    std::vector<ExprPtr> Arguments(const NameResolver& names, const std::string& what);
    ExprPtr Intrinsic(const NameResolver& names);

    std::vector<std::string>& m_warnings;
    int m_depth = 0;
    static constexpr int kExpressionDepth = 200;
};

} // namespace EffectFormat
