#pragma once
#include <cstdint>
#include <functional>

#include "Render/EffectBudget.h"
#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// Gives an #if line's tokens one at a time, its macros expanded and each 'defined' read; false
// at the line's end.
using ConditionTokens = std::function<bool(Tok* out)>;

// The value of an #if line's expression: C's preprocessor arithmetic on 64 bits (signed, or
// unsigned where C makes it so), where a name that is no macro counts as 0 ("true" as 1) and an
// operand C leaves unevaluated is not evaluated. The tokens are read as they are needed, a step
// each and a step for each byte of a constant, and never held together: an expansion of a
// hundred thousand tokens is evaluated as it is made. Fails at the directive's line on a bad
// expression.
int64_t EvaluateCondition(const ConditionTokens& next, uint16_t file, int line, Budget& budget);

} // namespace EffectPreprocessing
