#include "Core/IPMMObject.h"

#include <cstdint>
#include <deque>
#include <unordered_set>

namespace {
uintptr_t LiveKey(const void* address) { return ~reinterpret_cast<uintptr_t>(address); }

// Addresses kept inverted, like the live set below: the registry must not keep a lost object
// reachable in the leak checker's eyes. Never freed, so objects built during exit still find it.
// A deque grows by small blocks: a vector of millions of entries would copy itself whole, at
// twice its size, whenever it outgrew its storage.
std::deque<uintptr_t>& RegistryList()
{
    static auto* list = new std::deque<uintptr_t>();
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
} // namespace

IPMMObject::IPMMObject()
{
    RegistryList().push_back(LiveKey(this));
    LiveSet().insert(LiveKey(this));
}

IPMMObject::IPMMObject(const IPMMObject& other) : m_useCount(other.m_useCount)
{
    RegistryList().push_back(LiveKey(this));
    LiveSet().insert(LiveKey(this));
}

IPMMObject::~IPMMObject() { LiveSet().erase(LiveKey(this)); }

IPMMObject* IPMMObject::FindLive(const void* address)
{
    if (!address || !LiveSet().contains(LiveKey(address)))
        return nullptr;
    return static_cast<IPMMObject*>(const_cast<void*>(address));
}

size_t IPMMObject::GetLiveCount() { return LiveSet().size(); }

size_t IPMMObject::RegistrySize() { return RegistryList().size(); }

const IPMMObject* IPMMObject::RegistryEntry(size_t index)
{
    return reinterpret_cast<const IPMMObject*>(~RegistryList().at(index));
}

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
