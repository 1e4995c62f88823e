#include "baselib/wave.h"

#include "baselib/log.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cmath>

VFindWave::~VFindWave()
{
    if (!extrema.empty())
        WriteLogNoThrow(L"VFindWave: input buffer is not empty", 1);
    if (!output.empty())
        WriteLogNoThrow(L"VFindWave: output buffer is not empty", 1);
}

bool VFindWave::Pairs(size_t ci, size_t fi) const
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
        double lo = std::min(vc, vf), hi = std::max(vc, vf);
        for (size_t k = ci + 1; k <= fi; ++k)
        {
            double v = extrema[k]->point.value;
            if (!(lo <= v && v <= hi))
                return false;
        }
    }
    return true;
}

void VFindWave::Put(const VExtremumPtr& e)
{
    if (e->skip)
        return;
    extrema.push_back(e);
    size_t f = extrema.size() - 1;
    // Nearest partner first. The waves ending here share this extremum's
    // window.
    for (size_t c = f; c-- > 0;)
        if (Pairs(c, f))
            output.push_back(boost::make_shared<VWave>(*extrema[c], *e));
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

// VInterval::Intersects of two ranges without their ends, spelt out: it runs
// for every arriving wave against its whole group.
bool OpenIntersect(const VInterval& a, const VInterval& b)
{
    const auto inside = [](const VInterval& r, double x) { return r.begin < x && x < r.end; };
    return inside(a, b.begin) || inside(a, b.end) || inside(b, a.begin) || inside(b, a.end);
}
} // namespace

VWaveFilter::~VWaveFilter()
{
    if (!group.empty())
        WriteLogNoThrow(L"VWaveFilter: input buffer is not empty", 1);
    if (!output.empty())
        WriteLogNoThrow(L"VWaveFilter: output buffer is not empty", 1);
}

void VWaveFilter::Put(const VWavePtr& w)
{
    if (mode == 0)
    {
        output.push_back(w);
        return;
    }
    Seen seen{w,          w->GetCoordRange(), w->GetMiddleCoord(), arrivals++,
              Direction(*w), IsSignificant(*w)};
    seen.open.beginClosed = seen.open.endClosed = false;
    bool joins = std::any_of(group.begin(), group.end(),
                             [&](const Seen& g) { return OpenIntersect(seen.open, g.open); });
    if (!joins)
        CloseGroup();
    group.push_back(seen);
    history.push_back(Arrival{seen.middle, seen.arrival});
    if (seen.significant)
        significant[seen.direction > 0 ? 0 : 1].Push(
            SpanList::Span{seen.open.begin, seen.open.end, seen.arrival});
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
    const uint64_t position = erased + spans.size();
    spans.push_back(span);
    // fmax passes over a NaN begin, which lies inside nothing.
    if (position % SPAN_RUN == 0)
        runBegins.push_back(span.begin);
    else
        runBegins.back() = std::fmax(runBegins.back(), span.begin);
}

void VWaveFilter::SpanList::DropBefore(uint64_t oldest)
{
    while (first < spans.size() && spans[first].arrival < oldest)
        ++first;
    // Erase the whole runs dropped once they make up half of the storage
    // (erased always ends a run).
    const size_t runs = first / SPAN_RUN;
    if (runs == 0 || first < spans.size() / 2)
        return;
    const size_t count = runs * SPAN_RUN;
    spans.erase(spans.begin(), spans.begin() + static_cast<std::ptrdiff_t>(count));
    first -= count;
    erased += count;
    runBegins.erase(runBegins.begin(), runBegins.begin() + static_cast<std::ptrdiff_t>(runs));
    runsErased += runs;
}

bool VWaveFilter::SpanList::AnyStrictlyInside(const VInterval& open) const
{
    const Span* from = spans.data() + first;
    const Span* to = spans.data() + spans.size();
    if (endsRise)
    {
        // Only ends strictly between the range's ends can be inside it.
        from = std::partition_point(from, to, [&](const Span& h) { return h.end <= open.begin; });
        to = std::partition_point(from, to, [&](const Span& h) { return h.end < open.end; });
    }
    const Span* const base = spans.data();
    // Positions counted from the first span ever pushed.
    uint64_t i = erased + static_cast<uint64_t>(from - base);
    const uint64_t last = erased + static_cast<uint64_t>(to - base);
    while (i < last)
    {
        // A whole run whose greatest lower end does not exceed the range's
        // holds no span inside it.
        if (i % SPAN_RUN == 0 && i + SPAN_RUN <= last &&
            !(runBegins[i / SPAN_RUN - runsErased] > open.begin))
        {
            i += SPAN_RUN;
            continue;
        }
        const Span& h = base[i - erased];
        if (StrictlyInside(h.begin, h.end, open))
            return true;
        ++i;
    }
    return false;
}

void VWaveFilter::CloseGroup()
{
    for (const Seen& g : group)
    {
        // A significant wave of the other direction strictly inside g.
        if (!significant[g.direction > 0 ? 1 : 0].AnyStrictlyInside(g.open))
            output.push_back(g.wave);
    }
    group.clear();
    while (!history.empty() && std::fabs(history.back().middle - history.front().middle) > 100)
        history.pop_front();
    const uint64_t oldest = history.empty() ? arrivals : history.front().arrival;
    for (auto& list : significant)
        list.DropBefore(oldest);
}
