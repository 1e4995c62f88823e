// VDataParallel: runs a group of processors side by side on the same items
// and gathers their output into one queue.
//
// Every item given to Put goes to each child in the order the children were
// added; right after a child has taken it, the child's ready output moves
// into the parallel's own queue. So the own queue holds the output child by
// child in list order, and within one child in that child's output order.
// Flush and Finish do the same with each child's Flush or Finish, then move
// everything the child holds (until it is Empty), not just what is ready.
// What a Finish moves stays in the own queue until the owner drains it.
//
// The own queue is a plain queue: Ready as soon as it holds an item. A
// parallel without children takes items and stays empty. Children are never
// removed; they live as long as the parallel. Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/exception.h"

#include <boost/shared_ptr.hpp>

#include <cstddef>
#include <vector>

template <class In, class Out> class VDataParallel : public VQueuedProcessor<In, Out>
{
public:
    using Child = boost::shared_ptr<VDataProcessor<In, Out>>;

    VDataParallel() = default;
    VDataParallel(const VDataParallel&) = delete;
    VDataParallel& operator=(const VDataParallel&) = delete;

    // Appends a child after the last one. An empty pointer raises "Null
    // pointer <file>:<line>" and adds nothing.
    void Add(const Child& child)
    {
        if (!child)
            ThrowNullPointer(__FILE__, __LINE__);
        children.push_back(child);
    }

    size_t GetChildCount() const { return children.size(); }
    // The child at the index, in the order of Add; std::out_of_range beyond.
    const Child& GetChild(size_t index) const { return children.at(index); }

    void Put(const In& item) override
    {
        for (const Child& child : children)
        {
            child->Put(item);
            while (child->Ready())
                MoveFront(*child);
        }
    }

    void Flush() override
    {
        for (const Child& child : children)
        {
            child->Flush();
            MoveAll(*child);
        }
    }

    void Finish() override
    {
        for (const Child& child : children)
        {
            child->Finish();
            MoveAll(*child);
        }
    }

private:
    void MoveFront(VDataProcessor<In, Out>& child)
    {
        this->output.push_back(child.Front());
        child.Pop();
    }
    void MoveAll(VDataProcessor<In, Out>& child)
    {
        while (!child.Empty())
            MoveFront(child);
    }

    std::vector<Child> children;
};
