// Pieces of the staged per-frame computations over a loaded ride: fault
// bits gathered as words and set once, and plan-element ranges checked once for order so
// that a computation may find them by a search instead of testing every
// element kind at every frame.
#pragma once

#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/parameter_corrupt.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// The fault bits of a computed parameter, gathered per word and set at the
// end: a bit call per faulty frame costs more than the frame's own work.
class VFaultMarks
{
public:
    explicit VFaultMarks(uint64_t n) : words((n + 31) / 32, 0u) {}
    void Mark(uint64_t i) { words[i / 32] |= 1u << (i % 32); }
    // Frames [from, to).
    void MarkRange(uint64_t from, uint64_t to)
    {
        for (; from < to && from % 32 != 0; ++from)
            Mark(from);
        for (; from + 32 <= to; from += 32)
            words[from / 32] = ~0u;
        for (; from < to; ++from)
            Mark(from);
    }
    void ApplyTo(VParameterCorrupt& corrupt) const
    {
        for (uint64_t w = 0; w < words.size(); ++w)
            if (words[w] != 0)
                corrupt.SetWordBits(w, words[w]);
    }

private:
    std::vector<uint32_t> words;
};

// True when the values rise or stay, none of them NaN.
inline bool IsInOrder(const std::vector<double>& v)
{
    const uint64_t n = v.size();
    if (n == 0)
        return true;
    // A count rather than a flag: the loop then vectorises.
    const double* p = v.data();
    uint64_t outOfOrder = p[0] == p[0] ? 0 : 1;
    for (uint64_t i = 1; i < n; ++i)
        outOfOrder += p[i] >= p[i - 1] ? 0 : 1;
    return outOfOrder == 0;
}

// Closed coordinate ranges of some plan elements, in the list's order, with
// the kind code the caller gave each.
struct VElementRanges
{
    std::vector<double> firsts;
    std::vector<double> lasts;
    std::vector<int> kinds;
    // Both ends rise or stay along the list, none NaN: then the first range
    // ending at or after x is found by a forward walk or a search, and the
    // ranges holding or meeting something are consecutive.
    bool ordered = true;
};

// The elements whose kind maps to a code other than -1, with that code.
template <class KindCode>
VElementRanges CollectElementRanges(const VPlanElemList& list, KindCode codeOf)
{
    VElementRanges r;
    for (uint64_t i = 0; i < list.GetCount(); ++i)
    {
        const VPlanElement& e = list.GetItem(i);
        const int code = codeOf(e.kind);
        if (code < 0)
            continue;
        r.firsts.push_back(e.absFirst);
        r.lasts.push_back(e.absLast);
        r.kinds.push_back(code);
    }
    r.ordered = IsInOrder(r.firsts) && IsInOrder(r.lasts);
    return r;
}
