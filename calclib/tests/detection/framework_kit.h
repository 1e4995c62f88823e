// Records and a drain for the tests of the detection framework: oversteps
// that carry only a place, a grade and a tag, so that a test can tell which
// record came out where.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace framekit
{
// An overstep over [start, end] at their middle, degree 2, value 10, length
// end - start, tagged by its type code; 120/80 set speeds, no restriction.
inline VBasicOverstepPtr Span(double start, double end, uint32_t tag = 1)
{
    auto o = std::make_shared<VBasicOverstep>(tag, (start + end) / 2);
    o->start = start;
    o->end = end;
    o->degree = 2;
    o->value = 10;
    o->length = end - start;
    o->spdPrk = VSpeeds(120, 80);
    o->spdRestriction = o->spdPrk;
    return o;
}

// A one-metre overstep around x.
inline VBasicOverstepPtr At(double x, uint32_t tag = 1)
{
    return Span(x - 0.5, x + 0.5, tag);
}

// Everything the output holds, oldest first, taken until Empty.
template <class T> std::vector<T> DrainAll(VDataOut<T>& out)
{
    std::vector<T> items;
    while (!out.Empty())
    {
        items.push_back(out.Front());
        out.Pop();
    }
    return items;
}

// The rounded coordinates of the records, in order.
inline std::vector<double> Coords(const std::vector<VBasicOverstepPtr>& records)
{
    std::vector<double> xs;
    for (const auto& r : records)
        xs.push_back(r->GetAbsCoord());
    return xs;
}

inline std::vector<uint32_t> Tags(const std::vector<VBasicOverstepPtr>& records)
{
    std::vector<uint32_t> tags;
    for (const auto& r : records)
        tags.push_back(r->GetType());
    return tags;
}
} // namespace framekit
