#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Root of every shared engine object. The use counter is bookkeeping only: nothing is ever
// freed because it changes; objects end when their owner deletes them.
class IPMMObject {
public:
    IPMMObject();
    // A copy is an object of its own: it gets its own id.
    IPMMObject(const IPMMObject& other);
    IPMMObject& operator=(const IPMMObject& other);
    virtual ~IPMMObject();

    virtual void AddRef() { ++m_useCount; }
    virtual void Deleting() { m_useCount = 0; }
    virtual int GetSize() const = 0;
    virtual std::string GetClassName() const = 0;

    int GetUseCount() const { return m_useCount; }

    // The id scripts know this object by: counted up from 1 for every object built and never
    // given twice, so a handle kept after its object is gone names nothing, even when a new object
    // takes the old one's memory. 0 is "no object".
    int64_t GetId() const { return m_id; }
    // The id as signed decimal, as commands and events carry a handle.
    std::string GetHandleText() const;

    // Deletes every entry of the deferred-delete list, then empties it.
    static void FlushDeleteList();

    // Append-only record of every object ever built; entries are never removed. Entries are kept
    // in a form the leak checker does not take for pointers, so an object that nobody deletes is
    // still reported as lost.
    static size_t RegistrySize();
    static const IPMMObject* RegistryEntry(size_t index);
    static std::vector<IPMMObject*>& DeleteList();

    // The object alive now that has this id, or null (0, a destroyed object's id, an id never
    // given). Nothing is read through a stale handle: the id is looked up, not dereferenced.
    static IPMMObject* FindLive(int64_t id);
    // How many objects are alive now.
    static size_t GetLiveCount();

private:
    void Register();

    int m_useCount = 0;
    int64_t m_id = 0;
};
