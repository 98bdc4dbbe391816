/*
 * Caches vertex animations by key, so every node built under the same key shares one animation.
 * Animations enter and leave the map themselves through Enter and Remove, from their constructor
 * and destructor.
 */
#include "Render/PAnimationManager.h"

#include "Render/PAnimation.h"

#include <vector>

CPAnimationManager::CPAnimationManager()
{
    m_animations.reserve(100);
    // Animations find the cache through this static when they are made and deleted.
    s_instance = this;
}

// The cache keeps its animations for the whole run and frees them when the run ends.
CPAnimationManager::~CPAnimationManager()
{
    // Entries are gathered first, and the map and the instance are cleared before any delete. Each
    // animation's destructor then finds no cache and leaves the map alone.
    std::vector<CPAnimation*> owned;
    for (const auto& entry : m_animations)
        owned.push_back(entry.second);
    m_animations.clear();
    if (s_instance == this)
        s_instance = nullptr;
    for (CPAnimation* animation : owned)
        delete animation;
}

CPSmartPointer<CPAnimation> CPAnimationManager::GetAnimation(const std::string& key, const SPMeshAnimation& data)
{
    CPAnimation* animation = FindAnimation(key);
    if (!animation)
        animation = new CPAnimation(key);
    // Reloading a cached animation replaces the frames for every node that shares it.
    animation->Load(data);
    return animation;
}

CPAnimation* CPAnimationManager::FindAnimation(const std::string& key) const
{
    const auto found = m_animations.find(key);
    return found == m_animations.end() ? nullptr : found->second;
}

void CPAnimationManager::Enter(const std::string& key, CPAnimation* animation)
{
    m_animations[key] = animation;
}

void CPAnimationManager::Remove(const std::string& key, const CPAnimation* animation)
{
    const auto found = m_animations.find(key);
    // An entry is erased only while it still points at this animation, so a newer animation
    // entered under the same key keeps its place.
    if (found != m_animations.end() && found->second == animation)
        m_animations.erase(found);
}
