// VFrameQueue: a first-in, first-out queue of whole frames on the ride
// thread's path (the frame checks, the measurement collector, the coordinate
// binder).
//
// A frame is some kilobytes, and every frame passes each of these queues: a
// standard deque makes one allocation of that size per frame and queue, above
// what the allocator keeps in its per-thread cache, so each one goes through
// its general bins. This queue takes its storage in blocks of sixteen frames.
#pragma once

#include <boost/container/deque.hpp>
#include <boost/container/options.hpp>

template <class T>
using VFrameQueue =
    boost::container::deque<T, void,
                            boost::container::deque_options_t<boost::container::block_size<16u>>>;
