#pragma once
#include <memory>
#include <string>
#include <vector>

#include "Render/EffectReader.h"

// Values written in an effect: expression trees, folded to constants where they read no parameter,
// and HLSL's intrinsic functions worked out on constants (EvaluateEffectExpr evaluates a tree).
namespace EffectFormat {

using ExprPtr = std::shared_ptr<const SPEffectExpr>;

bool HasParameters(const SPEffectExpr& e);
ExprPtr MakeConst(std::vector<double> v);
// The expression itself when it reads a parameter, else its value now.
ExprPtr Fold(ExprPtr e);
// How many arguments the intrinsic takes; 0 when the name is none.
int IntrinsicArity(const std::string& name);

} // namespace EffectFormat
