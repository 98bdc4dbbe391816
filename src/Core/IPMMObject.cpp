#include "Core/IPMMObject.h"

namespace {
// Never freed: objects that live until the process ends stay reachable through it, so exit-time
// leak checks see them as owned.
std::vector<IPMMObject*>& RegistryList()
{
    static std::vector<IPMMObject*>* list = new std::vector<IPMMObject*>();
    return *list;
}
} // namespace

IPMMObject::IPMMObject() { RegistryList().push_back(this); }

IPMMObject::~IPMMObject() = default;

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
