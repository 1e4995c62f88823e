// Storage for processed frames.
//
// A ride makes and drops several processed frames per received one (the
// chain's own copy, the unpacking of frames held packed, the km records'
// frames), each of about 3.4 KB: above the sizes that the C library keeps
// per thread, so that every one took its allocator's shared lists and the
// km records, dropped by the tape worker, were given back across threads.
// MakeFrame takes the storage of frames dropped earlier from a small store
// of its own instead. A block goes back to the store only when the last
// holder of its frame drops it, and every frame made in it is constructed
// anew, so that nothing of an earlier frame is seen in a new one.
//
// Any thread may make and drop frames; the store is guarded by a mutex and
// keeps at most a quarter of a km's worth of blocks (beyond it they go back
// to the C library).
#pragma once

#include "calclib/live/parameter_ptr.h"

#include <boost/smart_ptr/make_shared_object.hpp>

#include <cstddef>
#include <memory>
#include <utility>

namespace framepool
{
// Blocks of one size: the first Take fixes it.
void* Take(size_t size);
void Give(void* block, size_t size) noexcept;
// Blocks kept at most, and how many the store holds now.
size_t Capacity();
size_t Kept();

template <class T> struct VAllocator
{
    using value_type = T;
    VAllocator() = default;
    template <class U> VAllocator(const VAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n != 1)
            return std::allocator<T>().allocate(n);
        return static_cast<T*>(Take(sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (n != 1)
            std::allocator<T>().deallocate(p, n);
        else
            Give(p, sizeof(T));
    }
    template <class U> bool operator==(const VAllocator<U>&) const noexcept { return true; }
};
} // namespace framepool

// A new processed frame, constructed from args, in pooled storage.
template <class... Args> VRtParameterPtr MakeFrame(Args&&... args)
{
    return boost::allocate_shared<VRtParameter>(framepool::VAllocator<VRtParameter>(),
                                                std::forward<Args>(args)...);
}
