#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// Room for one T at a time: every object made here takes the address of the one destroyed before
// it, in every build. A release build's allocator hands a freed block out again at once; the
// address sanitizer holds freed blocks back, so tests of stale handles make the reuse certain.
template <class T>
class SameAddress {
public:
    SameAddress() = default;
    SameAddress(const SameAddress&) = delete;
    SameAddress& operator=(const SameAddress&) = delete;
    ~SameAddress()
    {
        Destroy();
        ::operator delete(m_block, std::align_val_t(alignof(T)));
    }

    // Destroys the object made before, if any, and makes a new one in its place.
    template <class... Args>
    T* Make(Args&&... args)
    {
        Destroy();
        m_object = new (m_block) T(std::forward<Args>(args)...);
        return m_object;
    }
    void Destroy()
    {
        if (m_object)
            std::destroy_at(std::exchange(m_object, nullptr));
    }

private:
    void* m_block = ::operator new(sizeof(T), std::align_val_t(alignof(T)));
    T* m_object = nullptr;
};
