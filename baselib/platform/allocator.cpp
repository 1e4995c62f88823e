#include "baselib/platform/allocator.h"

#include <malloc.h>

void LimitAllocatorArenas()
{
    // A ride runs some twenty threads, and the C library gives each thread
    // that allocates an arena of its own (up to eight a core). What a block
    // freed into one arena leaves is reused only by that arena's threads,
    // while frames and their parts are made on one thread and freed on
    // another; over a long ride each arena settles at its own high-water
    // mark, and the resident size of a ride rose some 25-30 MB above that
    // of a short one within 150 km. Four arenas keep the spare memory in few
    // places, and a replay's ride took no longer with them.
    mallopt(M_ARENA_MAX, 4);
}

void ReturnFreeMemory()
{
    malloc_trim(0);
}
