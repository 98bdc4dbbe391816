#pragma once
#include <cstdint>
#include <vector>

#include "Render/EffectBudget.h"
#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// The value of an #if line's expression, its macros expanded and each 'defined' read: C's
// preprocessor arithmetic on 64 bits (signed, or unsigned where C makes it so), where a name that
// is no macro counts as 0 ("true" as 1) and an operand C leaves unevaluated is not evaluated.
// Its work is spent from the reading's budget, a step for each token and each byte of a constant
// read. Fails at the directive's line on a bad expression.
int64_t EvaluateCondition(const std::vector<Tok>& expr, uint16_t file, int line, Budget& budget);

} // namespace EffectPreprocessing
