#include "Core/IPMMObject.h"

#include <deque>
#include <unordered_map>

namespace {
// Addresses are kept inverted, here and in the live table: the leak checker must not take these
// records for references that keep a lost object reachable.
uintptr_t Hidden(const void* address) { return ~reinterpret_cast<uintptr_t>(address); }

// Never freed, so objects built during exit still find it. A deque grows by small blocks: a
// vector of millions of entries would copy itself whole, at twice its size, whenever it outgrew
// its storage.
std::deque<uintptr_t>& RegistryList()
{
    static auto* list = new std::deque<uintptr_t>();
    return *list;
}

// The objects alive now, by id. Never freed, so objects destroyed during exit still find it.
std::unordered_map<int64_t, uintptr_t>& LiveTable()
{
    static auto* live = new std::unordered_map<int64_t, uintptr_t>();
    return *live;
}

// 64 bits: at a million objects a second the count would take over a hundred thousand years
// to wrap, so an id is never given twice.
int64_t NextId()
{
    static int64_t last = 0;
    return ++last;
}
} // namespace

IPMMObject::IPMMObject() { Register(); }

IPMMObject::IPMMObject(const IPMMObject& other) : m_useCount(other.m_useCount) { Register(); }

// Assignment copies the state, never the identity: a handle keeps naming the object it named.
IPMMObject& IPMMObject::operator=(const IPMMObject& other)
{
    m_useCount = other.m_useCount;
    return *this;
}

IPMMObject::~IPMMObject() { LiveTable().erase(m_id); }

void IPMMObject::Register()
{
    m_id = NextId();
    RegistryList().push_back(Hidden(this));
    LiveTable().emplace(m_id, Hidden(this));
}

std::string IPMMObject::GetHandleText() const { return std::to_string(m_id); }

IPMMObject* IPMMObject::FindLive(int64_t id)
{
    const auto found = LiveTable().find(id);
    if (found == LiveTable().end())
        return nullptr;
    return reinterpret_cast<IPMMObject*>(~found->second);
}

size_t IPMMObject::GetLiveCount() { return LiveTable().size(); }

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
