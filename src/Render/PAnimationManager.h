#pragma once
#include <string>
#include <unordered_map>

#include "Core/PSmartPointer.h"

class CPAnimation;
struct SPMeshAnimation;

// The cache of vertex animations by key (node name + "&" + animated mesh file). Animations live
// for the whole run: deleting the cache leaves them alone. There is one.
class CPAnimationManager {
public:
    CPAnimationManager();
    virtual ~CPAnimationManager();
    CPAnimationManager(const CPAnimationManager&) = delete;
    CPAnimationManager& operator=(const CPAnimationManager&) = delete;
    static CPAnimationManager* GetInstance() { return s_instance; }

    // The animation of key, made when missing; in every case (re)loaded from data.
    CPSmartPointer<CPAnimation> GetAnimation(const std::string& key, const SPMeshAnimation& data);
    // The cached animation of key, or null.
    CPAnimation* FindAnimation(const std::string& key) const;

    // Used by the animation itself as it is made and deleted.
    void Enter(const std::string& key, CPAnimation* animation);
    void Remove(const std::string& key, const CPAnimation* animation);

private:
    inline static CPAnimationManager* s_instance = nullptr;
    std::unordered_map<std::string, CPAnimation*> m_animations;
};
