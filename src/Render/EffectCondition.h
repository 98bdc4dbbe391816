#pragma once
#include <cstdint>
#include <vector>

#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// The value of an #if line's expression, its macros expanded and each 'defined' read: C's
// preprocessor arithmetic on 64 bits, where a name that is no macro counts as 0 ("true" as 1).
// Fails at the directive's line on a bad expression.
int64_t EvaluateCondition(const std::vector<Tok>& expr, uint16_t file, int line);

} // namespace EffectPreprocessing
