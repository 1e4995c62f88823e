#include "baselib/wave.h"

#include "baselib/block_pool.h"
#include "baselib/log.h"

#include <algorithm>
#include <bit>
#include <boost/make_shared.hpp>
#include <cmath>
#include <utility>

VFindWave::~VFindWave()
{
    if (!extrema.empty())
        WriteLogNoThrow(L"VFindWave: input buffer is not empty", 1);
    if (!output.empty())
        WriteLogNoThrow(L"VFindWave: output buffer is not empty", 1);
}

bool VFindWave::Pairs(size_t ci, size_t fi, const Between& between) const
{
    const VExtremum& c = *extrema[ci];
    const VExtremum& f = *extrema[fi];
    double vc = c.point.value, vf = f.point.value;
    bool opposite =
        (f.kind == -1 && c.kind == 1 && vc > vf) || (f.kind == 1 && c.kind == -1 && vf > vc);
    if (!opposite)
        return false;
    if (std::fabs(f.point.coordinate - c.point.coordinate) > maxLength)
        return false;
    if (!(std::fabs(vf - vc) >= minHeight))
        return false;
    if (check & CheckInRange)
    {
        // Every extremum after the earlier one up to the later one lies
        // within the range of their values (none is NaN).
        const double lo = std::min(vc, vf), hi = std::max(vc, vf);
        if (between.nan || !(lo <= between.low && between.high <= hi))
            return false;
    }
    return true;
}

void VFindWave::Put(VExtremumPtr&& taken)
{
    if (taken->skip)
        return;
    extrema.push_back(std::move(taken));
    const VExtremumPtr& e = extrema.back();
    size_t f = extrema.size() - 1;
    // Nearest partner first. The waves ending here share this extremum's
    // window. The values of the extrema after the partner up to this one
    // widen as the partner moves back, so the range check is no walk (a NaN
    // among them fails it, whatever the bounds hold then).
    Between between{e->point.value, e->point.value, std::isnan(e->point.value)};
    for (size_t c = f; c-- > 0;)
    {
        if (c + 1 < f)
        {
            const double v = extrema[c + 1]->point.value;
            if (std::isnan(v))
                between.nan = true;
            between.low = std::min(between.low, v);
            between.high = std::max(between.high, v);
        }
        if (Pairs(c, f, between))
            output.push_back(
                boost::allocate_shared<VWave>(VBlockPoolAllocator<VWave>(), *extrema[c], *e));
    }
    while (std::fabs(extrema.back()->point.coordinate - extrema.front()->point.coordinate) >
           maxLength)
        extrema.pop_front();
}

namespace
{
int Direction(const VWave& w)
{
    return w.GetSlope() >= 0 || w.GetStart().coordinate == w.GetEnd().coordinate ? 1 : -1;
}

bool StrictlyInside(double begin, double end, const VInterval& gr)
{
    return begin > gr.begin && begin < gr.end && end > gr.begin && end < gr.end;
}

// std::fmax, inline: the greater, passing over a NaN.
double GreaterBegin(double a, double b)
{
    return std::isnan(a) || b > a ? b : a;
}
} // namespace

VWaveFilter::~VWaveFilter()
{
    if (!group.empty())
        WriteLogNoThrow(L"VWaveFilter: input buffer is not empty", 1);
    if (!output.empty())
        WriteLogNoThrow(L"VWaveFilter: output buffer is not empty", 1);
}

void VWaveFilter::Put(VWavePtr&& w)
{
    if (mode == 0)
    {
        output.push_back(std::move(w));
        return;
    }
    const VWave& wave = *w;
    Seen seen{nullptr,    wave.GetCoordRange(), wave.GetMiddleCoord(),
              arrivals++, Direction(wave),      IsSignificant(wave)};
    seen.wave = std::move(w);
    seen.open.beginClosed = seen.open.endClosed = false;
    bool joins = std::any_of(group.begin(), group.end(),
                             [&](const Seen& g) { return seen.open.Intersects(g.open); });
    if (!joins)
        CloseGroup();
    history.push_back(Arrival{seen.middle, seen.arrival});
    if (seen.significant)
        significant[seen.direction > 0 ? 0 : 1].Push(
            SpanList::Span{seen.open.begin, seen.open.end, seen.arrival});
    group.push_back(std::move(seen));
}

bool VWaveFilter::IsSignificant(const VWave& w) const
{
    return w.GetLength() >= significantLength || w.GetHeight() >= significantHeight;
}


void VWaveFilter::SpanList::Push(const Span& span)
{
    // NaN ends count as falling.
    endsRise = first == spans.size() ? !std::isnan(span.end)
                                     : endsRise && span.end >= spans.back().end;
    const size_t j = spans.size();
    spans.push_back(span);
    blockPrefix.push_back(j % BLOCK == 0 ? span.begin : GreaterBegin(blockPrefix[j - 1], span.begin));
    if ((j + 1) % BLOCK != 0)
        return;
    // The block is full: its suffix maxima, and each level of the table over
    // whole blocks gains the run that ends with it.
    const size_t start = j + 1 - BLOCK;
    blockSuffix.resize(j + 1);
    double greatest = span.begin;
    blockSuffix[j] = greatest;
    for (size_t i = j; i-- > start;)
        blockSuffix[i] = greatest = GreaterBegin(greatest, spans[i].begin);
    const size_t count = (j + 1) / BLOCK;
    if (greatestBlock.empty())
        greatestBlock.emplace_back();
    greatestBlock[0].push_back(greatest);
    for (size_t k = 1; (size_t(1) << k) <= count; ++k)
    {
        if (greatestBlock.size() == k)
            greatestBlock.emplace_back();
        const std::vector<double>& lower = greatestBlock[k - 1];
        const size_t b = count - (size_t(1) << k);
        greatestBlock[k].push_back(GreaterBegin(lower[b], lower[b + (size_t(1) << (k - 1))]));
    }
}

void VWaveFilter::SpanList::DropBefore(uint64_t oldest)
{
    while (first < spans.size() && spans[first].arrival < oldest)
        ++first;
    // Erase the dropped whole blocks once they make up half of the storage.
    const size_t blocks = first / BLOCK;
    if (blocks == 0 || first < spans.size() / 2)
        return;
    const auto erase = [](auto& items, size_t count)
    { items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(std::min(count, items.size()))); };
    erase(spans, blocks * BLOCK);
    erase(blockPrefix, blocks * BLOCK);
    erase(blockSuffix, blocks * BLOCK);
    for (auto& level : greatestBlock)
        erase(level, blocks);
    first -= blocks * BLOCK;
}

double VWaveFilter::SpanList::GreatestBegin(size_t from, size_t to) const
{
    const size_t last = to - 1;
    const size_t fromBlock = from / BLOCK, lastBlock = last / BLOCK;
    if (fromBlock == lastBlock)
    {
        if (from % BLOCK == 0)
            return blockPrefix[last];
        double greatest = spans[from].begin;
        for (size_t i = from + 1; i <= last; ++i)
            greatest = GreaterBegin(greatest, spans[i].begin);
        return greatest;
    }
    // The tail of the first block is full, so its suffix maxima are there.
    double greatest = GreaterBegin(blockSuffix[from], blockPrefix[last]);
    if (lastBlock > fromBlock + 1)
    {
        const size_t b = fromBlock + 1, n = lastBlock - b;
        const size_t k = static_cast<size_t>(std::bit_width(n)) - 1;
        const std::vector<double>& level = greatestBlock[k];
        greatest = GreaterBegin(greatest, GreaterBegin(level[b], level[b + n - (size_t(1) << k)]));
    }
    return greatest;
}

bool VWaveFilter::SpanList::AnyStrictlyInside(const VInterval& open) const
{
    const Span* const base = spans.data();
    if (!endsRise)
        return std::any_of(base + first, base + spans.size(), [&](const Span& h)
                           { return StrictlyInside(h.begin, h.end, open); });
    // Ends never fall and are not NaN, and a lower end is NaN or at most its
    // end: a span lies strictly inside the range exactly when its end is
    // below the range's end and its lower end above the range's lower end
    // (then its end is too). The spans ending below the range's end are a
    // run from the first, so the greatest lower end of that run decides.
    const Span* from = base + first;
    const Span* to = std::partition_point(from, base + spans.size(),
                                          [&](const Span& h) { return h.end < open.end; });
    if (to == from)
        return false;
    return GreatestBegin(first, static_cast<size_t>(to - base)) > open.begin;
}

void VWaveFilter::CloseGroup()
{
    for (Seen& g : group)
    {
        // A significant wave of the other direction strictly inside g.
        if (!significant[g.direction > 0 ? 1 : 0].AnyStrictlyInside(g.open))
            output.push_back(std::move(g.wave));
    }
    group.clear();
    while (!history.empty() && std::fabs(history.back().middle - history.front().middle) > 100)
        history.pop_front();
    const uint64_t oldest = history.empty() ? arrivals : history.front().arrival;
    for (auto& list : significant)
        list.DropBefore(oldest);
}
