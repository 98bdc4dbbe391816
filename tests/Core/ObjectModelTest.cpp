/*
 * Checks the object model's shared rules: smart pointers keep a use count inside each IPMMObject,
 * every object constructed is registered, ids find only live objects, a delete list frees objects
 * in bulk, and a task's Start and Stop follow a fixed cycle. Thing and NullTask are the smallest
 * concrete subclasses that can be constructed here. Thing can count its own destructions into an
 * int the test owns, which is the only way the tests see a deletion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Core/IPMMObject.h"
#include "Core/IPTask.h"
#include "Core/PSmartPointer.h"
#include "Fixtures/AddressReuse.h"

namespace {
class Thing : public IPMMObject {
public:
    // With no counter given, destruction is counted nowhere.
    explicit Thing(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    // The copy passes `other` to the base copy constructor, yet the id test below expects the copy
    // to receive an id of its own.
    Thing(const Thing& other) : IPMMObject(other) {}
    Thing& operator=(const Thing& other) = default;
    // The counter grows by one per destruction, so two deleted Things leave it at 2.
    ~Thing() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "Thing"; }

private:
    int* m_destroyed = nullptr;
};

class NullTask : public IPTask {
public:
    void Update() override {}
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "NullTask"; }
};
} // namespace

// Both holders point at a stack object, so no reset may delete it.
TEST(SmartPointer, ResetOfOneHolderZeroesTheCounterButFreesNothing)
{
    Thing thing;
    CPSmartPointer<Thing> a(&thing);
    CPSmartPointer<Thing> b(a);
    EXPECT_EQ(thing.GetUseCount(), 2);
    // The count goes from 2 to 0, not to 1, and `b` still reaches the object afterwards.
    a = nullptr;
    EXPECT_EQ(thing.GetUseCount(), 0);
    EXPECT_EQ(b.Get(), &thing);
    EXPECT_EQ(b->GetClassName(), "Thing");
}

TEST(SmartPointer, SelfAssignmentLeavesTheCounterAtOne)
{
    Thing thing;
    CPSmartPointer<Thing> a(&thing);
    CPSmartPointer<Thing> b(&thing);
    // The object has two holders, yet after the self-assignment the test expects a count of 1 and
    // `a` still valid.
    a = a;
    EXPECT_EQ(thing.GetUseCount(), 1);
    EXPECT_TRUE(a.IsValid());
}

TEST(ObjectRegistry, KeepsDestroyedObjectsListed)
{
    // Counted, not searched: an earlier object at the same address must not stand in for it.
    const size_t before = IPMMObject::RegistrySize();
    const IPMMObject* address = nullptr;
    {
        Thing thing;
        address = &thing;
    }
    // One construction adds exactly one entry, and that entry stays after the object is destroyed.
    ASSERT_EQ(IPMMObject::RegistrySize(), before + 1);
    EXPECT_EQ(IPMMObject::RegistryEntry(before), address);
}

TEST(ObjectIds, FindOnlyObjectsAliveNow)
{
    // The object is on the heap so that `reset` can destroy it partway through the test.
    auto heap = std::make_unique<Thing>();
    const int64_t id = heap->GetId();
    Thing copy(*heap);
    EXPECT_EQ(IPMMObject::FindLive(id), heap.get());
    EXPECT_NE(copy.GetId(), id) << "a copy is an object of its own";
    EXPECT_EQ(IPMMObject::FindLive(copy.GetId()), &copy);
    // The defaulted assignment calls the base assignment, and `copy` must keep its id.
    copy = *heap;
    EXPECT_EQ(IPMMObject::FindLive(copy.GetId()), &copy) << "assignment keeps each object's id";
    EXPECT_EQ(IPMMObject::FindLive(0), nullptr) << "0 is no object";
    heap.reset();
    EXPECT_EQ(IPMMObject::FindLive(id), nullptr) << "a destroyed object is no longer found";
    // `heap` got id N and `copy` got N+1, so the temporary gets N+2, which is `copy`'s id plus
    // one, written as plain decimal text.
    EXPECT_EQ(Thing().GetHandleText(), std::to_string(copy.GetId() + 1)) << "ids count up, written in decimal";
}

// What a release build does at once: the next object takes the freed one's memory. Its id is new,
// so the old one's id still names nothing.
TEST(ObjectIds, AStaleIdNamesNothingWhenANewObjectTakesTheAddress)
{
    SameAddress<Thing> room;
    // Only the id of the first object made in the room is kept.
    const int64_t staleId = room.Make()->GetId();
    const Thing* fresh = room.Make();
    EXPECT_NE(fresh->GetId(), staleId);
    EXPECT_EQ(IPMMObject::FindLive(staleId), nullptr);
    EXPECT_EQ(IPMMObject::FindLive(fresh->GetId()), fresh);
}

TEST(ObjectModel, FlushDeleteListDeletesAndEmpties)
{
    // Only the destructor shows a deletion.
    int destroyed = 0;
    IPMMObject::DeleteList().push_back(new Thing(&destroyed));
    // The null entry sits between the two objects, so the flush must skip it and still free both.
    IPMMObject::DeleteList().push_back(nullptr);
    IPMMObject::DeleteList().push_back(new Thing(&destroyed));
    IPMMObject::FlushDeleteList();
    EXPECT_EQ(destroyed, 2);
    EXPECT_TRUE(IPMMObject::DeleteList().empty());
}

TEST(TaskContract, StartStopStartCycle)
{
    NullTask task;
    // 5000 is the default priority for a task that never set one.
    EXPECT_EQ(task.GetPriority(), 5000);
    ASSERT_TRUE(task.Start());
    EXPECT_FALSE(task.Start()) << "a started task cannot start again";
    EXPECT_TRUE(task.IsStarted());
    // Stopping raises the kill request, and the next successful Start clears it again.
    task.Stop();
    EXPECT_TRUE(task.IsKillRequested());
    EXPECT_FALSE(task.IsStarted());
    ASSERT_TRUE(task.Start());
    EXPECT_FALSE(task.IsKillRequested());
    EXPECT_TRUE(task.IsStarted());
    CPSmartPointer<IPTask> copy(&task);
    // NullTask does not override Clone, so the base Clone is expected to leave the target invalid.
    task.Clone(copy);
    EXPECT_FALSE(copy.IsValid());
}
