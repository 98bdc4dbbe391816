#pragma once
#include <vector>

#include "Core/PGameObject.h"

// Nodes are never freed by the engine; tests free whole trees, children before parents.
inline void DeleteTree(CPGameObject* root)
{
    std::vector<CPGameObject*> nodes;
    {
        std::vector<CPSmartPointer<CPGameObject>> held;
        root->CollectObjects(held);
        for (auto& node : held)
            nodes.push_back(node.Get());
    }
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        delete *it;
}
