#pragma once
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// What one reading may take, counted in one place: its work in steps (kEffectWorkSteps), and what
// it holds at once, in tokens (kEffectHeldTokens) and in bytes of text (kEffectHeldBytes). Every
// part of the preprocessor spends its steps as it works, before the work where it can, so a text
// is refused as soon as it asks for too much.
class Budget {
public:
    // A hide-set entry made is an allocation that lives on: it costs as much as this many steps,
    // which also bounds the memory the entries take (a few tens of megabytes).
    static constexpr size_t kEntrySteps = 16;
    // An include asks the game for a file by name: a look in each folder on its way, then the file
    // opened and read, some tens of microseconds whatever the file holds. It costs as much as this
    // many steps for the file and for each folder its name passes through, beside a step for each
    // of its bytes.
    static constexpr size_t kIncludeSteps = 1024;

    void Spend(size_t steps, const Tok& at)
    {
        if (steps > kEffectWorkSteps - m_spent)
            Fail(at, TooMuchWork());
        m_spent += steps;
    }

    // What is held: the effect's own tokens (never let go), those waiting to be read again, those
    // in the arguments of the calls being expanded and in the expansions being made, the
    // macros' bodies and the directive line being read; in bytes, their text too, and the
    // included files being read and their names.
    void Hold(size_t tokens, size_t bytes, const Tok& at)
    {
        if (tokens > kEffectHeldTokens - m_held)
            Fail(at, TooManyTokens());
        if (bytes > kEffectHeldBytes - m_heldBytes)
            Fail(at, TooManyBytes());
        m_held += tokens;
        m_heldBytes += bytes;
        m_mostHeld = std::max(m_mostHeld, m_held);
        m_mostHeldBytes = std::max(m_mostHeldBytes, m_heldBytes);
    }
    void Hold(const Tok& t, const Tok& at) { Hold(1, t.t.text.size(), at); }
    void Release(size_t tokens, size_t bytes)
    {
        m_held -= tokens;
        m_heldBytes -= bytes;
    }
    void Release(const Tok& t) { Release(1, t.t.text.size()); }

    static size_t Bytes(const std::vector<Tok>& tokens)
    {
        size_t bytes = 0;
        for (const Tok& t : tokens)
            bytes += t.t.text.size();
        return bytes;
    }

    SPEffectCost Cost() const { return {m_spent, m_mostHeld, m_mostHeldBytes}; }

private:
    static std::string TooMuchWork()
    {
        return "the effect takes more than " + std::to_string(kEffectWorkSteps) + " steps to read";
    }
    static std::string TooManyTokens()
    {
        return "the effect expands to more than " + std::to_string(kEffectHeldTokens) + " tokens";
    }
    static std::string TooManyBytes()
    {
        return "the effect holds more than " + std::to_string(kEffectHeldBytes) + " bytes of text";
    }

    size_t m_spent = 0;
    size_t m_held = 0;
    size_t m_heldBytes = 0;
    size_t m_mostHeld = 0;
    size_t m_mostHeldBytes = 0;
};

} // namespace EffectPreprocessing
