#include "calclib/live/frame_pool.h"

#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace
{
// A quarter of a km of frames, 3.4 MB: the ride thread's own making and
// dropping of frames stays within it (a km record's frames, let go all at
// once, mostly go back to the C library). Four times as many kept ran no
// faster on a 100-km replay.
constexpr size_t KEPT_BLOCKS = 1024;

struct VStore
{
    // Guards every field; any thread that makes or drops a frame.
    std::mutex mutex;
    size_t size = 0;
    std::vector<void*> blocks;
};

// Never destroyed: frames may be dropped while statics are destroyed.
VStore& FrameStore()
{
    static VStore* const store = []
    {
        auto* s = new VStore;
        s->blocks.reserve(KEPT_BLOCKS);
        return s;
    }();
    return *store;
}
} // namespace

namespace framepool
{
void* Take(size_t size)
{
    VStore& store = FrameStore();
    {
        std::lock_guard lock(store.mutex);
        if (store.size == 0)
            store.size = size;
        else if (store.size != size)
            throw std::logic_error("framepool: blocks of another size");
        if (!store.blocks.empty())
        {
            void* const block = store.blocks.back();
            store.blocks.pop_back();
            ASAN_UNPOISON_MEMORY_REGION(block, size);
            return block;
        }
    }
    return ::operator new(size);
}

void Give(void* block, size_t size) noexcept
{
    VStore& store = FrameStore();
    {
        std::lock_guard lock(store.mutex);
        if (size == store.size && store.blocks.size() < KEPT_BLOCKS)
        {
            // A kept block is unreadable to the address checker, as a freed
            // one would be, until a new frame takes it.
            ASAN_POISON_MEMORY_REGION(block, size);
            store.blocks.push_back(block);
            return;
        }
    }
    ::operator delete(block);
}

size_t Capacity()
{
    return KEPT_BLOCKS;
}

size_t Kept()
{
    VStore& store = FrameStore();
    std::lock_guard lock(store.mutex);
    return store.blocks.size();
}
} // namespace framepool
