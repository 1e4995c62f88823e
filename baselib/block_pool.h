// An allocator that keeps freed blocks of one type per thread for reuse, for
// records made and dropped by the thousand per kilometre (waves, extrema):
// with boost::allocate_shared, the object and its count live in one block
// that goes back to the pool instead of to the heap.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace blockpool
{
// The free blocks of one size on this thread. A block freed on another
// thread joins that thread's list: every block is plain operator new memory,
// so any list may hand it out or delete it.
template <std::size_t Size> class VFreeBlocks
{
public:
    // Blocks kept beyond this go back to the heap.
    static constexpr std::size_t MAX_KEPT = 4096;

    ~VFreeBlocks()
    {
        Gone() = true;
        for (void* p : blocks)
            ::operator delete(p);
    }
    void* Take()
    {
        if (blocks.empty())
            return ::operator new(Size);
        void* p = blocks.back();
        blocks.pop_back();
        return p;
    }
    void Give(void* p) noexcept
    {
        if (blocks.size() < MAX_KEPT)
        {
            try
            {
                blocks.push_back(p);
                return;
            }
            catch (...)
            {
            }
        }
        ::operator delete(p);
    }
    // This thread's list; null once it is destroyed at the thread's end
    // (records held by statics are freed after it).
    static VFreeBlocks* Local()
    {
        if (Gone())
            return nullptr;
        static thread_local VFreeBlocks local;
        return &local;
    }

private:
    // Trivially destructible, so it can still be read after the list is gone.
    static bool& Gone()
    {
        static thread_local bool gone = false;
        return gone;
    }

    std::vector<void*> blocks;
};
} // namespace blockpool

template <class T> class VBlockPoolAllocator
{
public:
    using value_type = T;

    VBlockPoolAllocator() = default;
    template <class U> VBlockPoolAllocator(const VBlockPoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        auto* pool = n == 1 && Pooled() ? blockpool::VFreeBlocks<sizeof(T)>::Local() : nullptr;
        return static_cast<T*>(pool ? pool->Take() : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        auto* pool = n == 1 && Pooled() ? blockpool::VFreeBlocks<sizeof(T)>::Local() : nullptr;
        if (pool)
            pool->Give(p);
        else
            ::operator delete(p);
    }

    template <class U> bool operator==(const VBlockPoolAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const VBlockPoolAllocator<U>&) const noexcept { return false; }

private:
    // operator new aligns for any ordinary type; others take the heap.
    static constexpr bool Pooled() { return alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__; }
};
