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
    // Nearest partner first. The waves ending here share one copy of this
    // extremum's window.
    VPointBlockPtr window;
    for (size_t c = f; c-- > 0;)
        if (Pairs(c, f))
        {
            if (!window)
                window = boost::make_shared<const VPointBlock>(e->window);
            output.push_back(boost::make_shared<VWave>(window, extrema[c]->point, e->point));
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
                             [&](const Seen& g) { return seen.open.Intersects(g.open); });
    if (!joins)
        CloseGroup();
    group.push_back(seen);
    history.push_back(seen);
    if (seen.significant)
    {
        const size_t list = seen.direction > 0 ? 0 : 1;
        std::deque<Span>& same = significant[list];
        // NaN ends count as falling.
        endsRise[list] = same.empty() ? !std::isnan(seen.open.end)
                                      : endsRise[list] && seen.open.end >= same.back().end;
        same.push_back(Span{seen.open.begin, seen.open.end, seen.arrival});
    }
}

bool VWaveFilter::IsSignificant(const VWave& w) const
{
    return w.GetLength() >= significantLength || w.GetHeight() >= significantHeight;
}


void VWaveFilter::CloseGroup()
{
    for (const Seen& g : group)
    {
        // A significant wave of the other direction strictly inside g.
        const size_t other = g.direction > 0 ? 1 : 0;
        const std::deque<Span>& opposite = significant[other];
        auto from = opposite.begin(), to = opposite.end();
        if (endsRise[other])
        {
            // Only ends strictly between g's ends can be inside it.
            from = std::partition_point(from, to, [&](const Span& h) { return h.end <= g.open.begin; });
            to = std::partition_point(from, to, [&](const Span& h) { return h.end < g.open.end; });
        }
        bool framesStronger = std::any_of(from, to, [&](const Span& h)
                                          { return StrictlyInside(h.begin, h.end, g.open); });
        if (!framesStronger)
            output.push_back(g.wave);
    }
    group.clear();
    while (!history.empty() && std::fabs(history.back().middle - history.front().middle) > 100)
        history.pop_front();
    const uint64_t oldest = history.empty() ? arrivals : history.front().arrival;
    for (auto& list : significant)
        while (!list.empty() && list.front().arrival < oldest)
            list.pop_front();
}
