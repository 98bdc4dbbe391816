#pragma once
#include <algorithm>
#include <cstddef>
#include <string>

#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// What one reading may take, counted in one place: its work in steps (kEffectWorkSteps) and the
// tokens it holds at once (kEffectHeldTokens). Every part of the preprocessor spends its steps as
// it works, before the work where it can, so a text is refused as soon as it asks for too much.
class Budget {
public:
    // A hide-set entry made is an allocation that lives on: it costs as much as this many steps,
    // which also bounds the memory the entries take (a few tens of megabytes).
    static constexpr size_t kEntrySteps = 16;

    void Spend(size_t steps, const Tok& at)
    {
        if (steps > kEffectWorkSteps - m_spent)
            Fail(at, TooMuchWork());
        m_spent += steps;
    }

    // Tokens held: the effect's own (never let go), those waiting to be read again, and those in
    // the arguments of the calls being expanded and in the expansions being made.
    void Hold(size_t tokens, const Tok& at)
    {
        if (tokens > kEffectHeldTokens - m_held)
            Fail(at, TooManyTokens());
        m_held += tokens;
        m_mostHeld = std::max(m_mostHeld, m_held);
    }
    void Release(size_t tokens) { m_held -= tokens; }

    SPEffectCost Cost() const { return {m_spent, m_mostHeld}; }

private:
    static std::string TooMuchWork()
    {
        return "the effect takes more than " + std::to_string(kEffectWorkSteps) + " steps to read";
    }
    static std::string TooManyTokens()
    {
        return "the effect expands to more than " + std::to_string(kEffectHeldTokens) + " tokens";
    }

    size_t m_spent = 0;
    size_t m_held = 0;
    size_t m_mostHeld = 0;
};

} // namespace EffectPreprocessing
