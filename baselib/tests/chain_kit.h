// Small kit for chain-level tests: feed a vector through a processor the way
// an owner ends the data, and record what comes out.
#pragma once

#include "baselib/data_chain.h"

#include <vector>

// Drains whatever p has queued (on Empty, not Ready) into out.
template <class Out, class P> void Drain(P& p, std::vector<Out>& out)
{
    while (!p.Empty())
    {
        out.push_back(p.Front());
        p.Pop();
    }
}

// Puts every item, collecting what is released on the way, then Flush, drain,
// Finish, drain.
template <class Out, class In, class P> std::vector<Out> RunToEnd(P& p, const std::vector<In>& in)
{
    std::vector<Out> out;
    for (const auto& item : in)
    {
        p.Put(item);
        while (p.Ready())
        {
            out.push_back(p.Front());
            p.Pop();
        }
    }
    p.Flush();
    Drain(p, out);
    p.Finish();
    Drain(p, out);
    return out;
}

// Records every item put into it.
template <class T> class VRecordingSink : public VDataIn<T>
{
public:
    void Put(const T& item) override { items.push_back(item); }
    std::vector<T> items;
};
