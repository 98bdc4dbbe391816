#include "Core/IPMMObject.h"

#include <cstdint>
#include <unordered_set>

namespace {
// Never freed: objects that live until the process ends stay reachable through it, so exit-time
// leak checks see them as owned.
std::vector<IPMMObject*>& RegistryList()
{
    static std::vector<IPMMObject*>* list = new std::vector<IPMMObject*>();
    return *list;
}

// Addresses of the objects alive now, kept inverted: the leak checker must not take this set for
// a reference that keeps a lost object reachable. Never freed, so objects destroyed during exit
// still find it.
std::unordered_set<uintptr_t>& LiveSet()
{
    static auto* live = new std::unordered_set<uintptr_t>();
    return *live;
}

uintptr_t LiveKey(const void* address) { return ~reinterpret_cast<uintptr_t>(address); }
} // namespace

IPMMObject::IPMMObject()
{
    RegistryList().push_back(this);
    LiveSet().insert(LiveKey(this));
}

IPMMObject::IPMMObject(const IPMMObject& other) : m_useCount(other.m_useCount)
{
    RegistryList().push_back(this);
    LiveSet().insert(LiveKey(this));
}

IPMMObject::~IPMMObject() { LiveSet().erase(LiveKey(this)); }

IPMMObject* IPMMObject::FindLive(const void* address)
{
    if (!address || !LiveSet().contains(LiveKey(address)))
        return nullptr;
    return static_cast<IPMMObject*>(const_cast<void*>(address));
}

const std::vector<IPMMObject*>& IPMMObject::Registry() { return RegistryList(); }

std::vector<IPMMObject*>& IPMMObject::DeleteList()
{
    static std::vector<IPMMObject*> list;
    return list;
}

void IPMMObject::FlushDeleteList()
{
    std::vector<IPMMObject*>& list = DeleteList();
    if (list.empty())
        return;
    // Swap out first so a destructor that queues more deletions cannot invalidate the walk.
    std::vector<IPMMObject*> pending;
    pending.swap(list);
    for (IPMMObject* object : pending)
        delete object;
}
