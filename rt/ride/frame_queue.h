// The queues that frames wait in on their way through the ride thread. A
// frame record takes a few kilobytes, so a deque holds one per block: the
// pool hands a released frame's block to the next frame rather than taking
// each from the heap and giving it back (which also grew and shrank the
// thread's heap with every batch of frames).
#pragma once

#include "baselib/block_pool.h"
#include "calclib/live/parameter.h"

#include <deque>

using VRtImportedQueue = std::deque<VRtImportedParameter, VBlockPoolAllocator<VRtImportedParameter>>;
using VRtParameterQueue = std::deque<VRtParameter, VBlockPoolAllocator<VRtParameter>>;
