#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "Render/EffectBudget.h"
#include "Render/EffectLexer.h"

namespace EffectPreprocessing {

// The macros that may not expand a token again (those whose expansions it came from), as a
// shared list: the tokens of one expansion share one, and a set made from a longer one keeps that
// one as its tail. Each node knows the length of the list from it on.
struct HideNode {
    HideNode(uint32_t i, HideSet n) : id(i), size(n ? n->size + 1 : 1), next(std::move(n)) {}
    HideNode(const HideNode&) = delete;
    HideNode& operator=(const HideNode&) = delete;
    ~HideNode();

    uint32_t id;
    uint32_t size;
    mutable HideSet next;  // taken apart by the destructor
};

// The operations on hide sets. A text can make sets as long as its macros nest deep: each node
// looked at is a step of the budget, and each node made an entry (Budget::kEntrySteps).
class HideSets {
public:
    explicit HideSets(Budget& budget) : m_budget(budget) {}

    bool Contains(const HideSet& set, uint32_t id, const Tok& at);

    // The set and an id the caller knows is not in it.
    HideSet With(const HideSet& set, uint32_t id, const Tok& at);

    // The ids of the shorter set that the longer holds: the shorter set itself when it has no
    // others.
    HideSet Intersect(const HideSet& a, const HideSet& b, const Tok& at);

    // The longer set with what the shorter adds: the longer set itself when it holds the shorter,
    // so a set that already holds an expansion's macros is not copied again.
    HideSet Union(const HideSet& a, const HideSet& b, const Tok& at);

private:
    static std::pair<const HideSet*, const HideSet*> Order(const HideSet& a, const HideSet& b)
    {
        return a->size <= b->size ? std::pair{&a, &b} : std::pair{&b, &a};
    }

    HideSet Build(const std::vector<uint32_t>& ids, HideSet tail, const Tok& at);

    Budget& m_budget;
};

} // namespace EffectPreprocessing
