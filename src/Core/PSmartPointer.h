/*
 * Holds one object pointer and keeps its count balanced. Each holder calls AddRef when it takes a
 * non-null object. It calls Deleting when it lets that object go, on destruction or reassignment.
 * Copying takes the object again, so every holder pays its own pair.
 */
#pragma once
#include "Core/IPMMObject.h"

// A non-owning counted holder: AddRef on taking an object, Deleting on letting it go.
// It never frees what it holds.
template <class T>
class CPSmartPointer {
public:
    CPSmartPointer() = default;
    CPSmartPointer(T* object) : m_object(object) { Take(); }
    CPSmartPointer(const CPSmartPointer& other) : m_object(other.m_object) { Take(); }
    template <class U>
    CPSmartPointer(const CPSmartPointer<U>& other) : m_object(other.Get()) { Take(); }
    ~CPSmartPointer() { Let(); }

    void operator=(T* object)
    {
        // The old object is let go before the new one is taken; Take and Let both skip a null.
        Let();
        m_object = object;
        Take();
    }
    void operator=(const CPSmartPointer& other) { *this = other.m_object; }
    // The other holder's pointer is cast to T* and then goes through the T* assignment above.
    template <class U>
    void operator=(const CPSmartPointer<U>& other) { *this = static_cast<T*>(other.Get()); }

    T* Get() const { return m_object; }
    bool IsValid() const { return m_object != nullptr; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    bool operator==(const CPSmartPointer& other) const { return m_object == other.m_object; }
    bool operator==(const T* other) const { return m_object == other; }

private:
    void Take()
    {
        if (m_object)
            m_object->AddRef();
    }
    void Let()
    {
        if (m_object)
            m_object->Deleting();
    }

    T* m_object = nullptr;
};
