/*
 * Hide sets are immutable, shared singly linked lists, and every operation charges the shared
 * budget. Contains walks nodes, With prepends one node, and Intersect and Union test the shorter
 * set's ids against the longer one. Build prepends ids onto an existing tail.
 */
#include "Render/EffectHideSets.h"

namespace EffectPreprocessing {

// A list is as long as expansions nest, thousands of nodes: it is freed node by node, not by each
// node freeing the next, which would take a stack frame a node.
HideNode::~HideNode()
{
    HideSet n = std::move(next);
    // A use count of one means no other set shares this node, so its tail can be detached and the
    // node freed with a null next; the loop stops at the first node that is still shared.
    while (n && n.use_count() == 1)
        n = std::move(n->next);
}

bool HideSets::Contains(const HideSet& set, uint32_t id, const Tok& at)
{
    size_t looked = 0;
    bool found = false;
    for (const HideNode* n = set.get(); n && !found; n = n->next.get()) {
        ++looked;
        found = n->id == id;
    }
    // Only the nodes visited up to the match are charged.
    m_budget.Spend(looked, at);
    return found;
}

HideSet HideSets::With(const HideSet& set, uint32_t id, const Tok& at)
{
    m_budget.Spend(Budget::kEntrySteps, at);
    return std::make_shared<const HideNode>(id, set);
}

HideSet HideSets::Intersect(const HideSet& a, const HideSet& b, const Tok& at)
{
    if (!a || !b)
        return HideSet();
    if (a == b)
        return a;
    const auto [small, large] = Order(a, b);
    std::vector<uint32_t> kept;
    for (const HideNode* n = small->get(); n; n = n->next.get()) {
        if (Contains(*large, n->id, at))
            kept.push_back(n->id);
    }
    // When every id survives, the shorter list is reused; otherwise a fresh list is built. For
    // example, {3,5} and {5,7} keep only 5, so a one-node list is built.
    return kept.size() == (*small)->size ? *small : Build(kept, HideSet(), at);
}

HideSet HideSets::Union(const HideSet& a, const HideSet& b, const Tok& at)
{
    // A null set is empty, so the union is the other set.
    if (!a || !b || a == b)
        return a ? a : b;
    const auto [small, large] = Order(a, b);
    std::vector<uint32_t> added;
    for (const HideNode* n = small->get(); n; n = n->next.get()) {
        if (!Contains(*large, n->id, at))
            added.push_back(n->id);
    }
    // With nothing added, Build returns the longer set itself.
    return Build(added, *large, at);
}

HideSet HideSets::Build(const std::vector<uint32_t>& ids, HideSet tail, const Tok& at)
{
    m_budget.Spend(ids.size() * Budget::kEntrySteps, at);
    for (uint32_t id : ids)
        tail = std::make_shared<const HideNode>(id, std::move(tail));
    return tail;
}

} // namespace EffectPreprocessing
