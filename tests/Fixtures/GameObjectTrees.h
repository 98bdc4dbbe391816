#pragma once
#include <vector>

#include "Core/PGameObject.h"

// Frees the nodes of a tree whose visuals and data the test made and owns itself, children before
// parents. Trees the loader built go with DeleteObjectTree, which frees what their nodes own.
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
