#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Root of every shared engine object. The use counter is bookkeeping only: nothing is ever
// freed because it changes; objects end when their owner deletes them.
class IPMMObject {
public:
    IPMMObject();
    IPMMObject(const IPMMObject& other);
    IPMMObject& operator=(const IPMMObject& other) = default;
    virtual ~IPMMObject();

    virtual void AddRef() { ++m_useCount; }
    virtual void Deleting() { m_useCount = 0; }
    virtual int GetSize() const = 0;
    virtual std::string GetClassName() const = 0;

    int GetUseCount() const { return m_useCount; }

    // Deletes every entry of the deferred-delete list, then empties it.
    static void FlushDeleteList();

    // Append-only record of every object ever built; entries are never removed. Entries are kept
    // in a form the leak checker does not take for pointers, so an object that nobody deletes is
    // still reported as lost.
    static size_t RegistrySize();
    static const IPMMObject* RegistryEntry(size_t index);
    static std::vector<IPMMObject*>& DeleteList();

    // The object built at this address and not yet destroyed, or null. Never reads through the
    // address, so scripts' handles can be checked before any use.
    static IPMMObject* FindLive(const void* address);
    // How many objects are alive now.
    static size_t GetLiveCount();

private:
    int m_useCount = 0;
};
