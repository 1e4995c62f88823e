/*
 * Holds arriving frames until enough travel lies beyond them, then writes windowed means into
 * their output channels. Put seeds and queues a frame, computes at most one centre through the
 * virtual ComputeAt and releases what lies too far from that centre; Flush computes and releases
 * the rest. The deques of frames, keys and, when kept, source copies share one index, so they must
 * grow and shrink together. FindWindow searches the keys, and ComputeAt sums the frames its
 * windows name.
 */
#include "calclib/live/mean_calculator.h"

#include "baselib/singleton.h"
#include "calclib/options/debug_values.h"
#include "calclib/live/mean_sources.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

using namespace rtmeans;

// --- Shared flow

void VMeanCalculatorBase::Seed(VRtParameter& f)
{
    // Seeding must come before ComputeAt, which overwrites these copies; an output it skips goes
    // out with the raw reading.
    f.midCurv = f.curv;
    f.midLevel = f.level;
    f.midRichLeft = f.richLeft;
    f.midRichRight = f.richRight;
    f.anpCurv = f.curv;
    f.anpLevel = f.level;
    f.anpRichLeft = f.richLeft;
    f.anpRichRight = f.richRight;
    f.anpCurvHs = f.curv;
    f.anpLevelHs = f.level;
    f.anpRichLeftHs = f.richLeft;
    f.anpRichRightHs = f.richRight;
    f.midProfile = f.profile;
    f.midWidth = f.width;
    f.midWidthFront = f.widthFront;
    f.midWidthBack = f.widthBack;
    f.midPprWidth = f.ppr.pprWidth;
    f.midWearLeft = f.wearLeft;
    f.midWearRight = f.wearRight;
    f.midPprWearLeft = f.ppr.pprWearLeft;
    f.midPprWearRight = f.ppr.pprWearRight;
}

VMeanCalculatorBase::VHeldSources VMeanCalculatorBase::SourcesOf(const VRtParameter& f)
{
    VHeldSources held;
    // An id serves both as array index and as bit number: a hand-corrupt source of id 3 sets the
    // bit of value 8.
    for (int id = rtmeans::CURV; id <= rtmeans::PPR_WIDTH; ++id)
    {
        const VRtFloatChannel& c = Source(f, id);
        held.value[static_cast<size_t>(id)] = c.value;
        if (c.handCorrupt)
            held.handCorrupt = static_cast<uint16_t>(held.handCorrupt | (1u << id));
    }
    return held;
}

void VMeanCalculatorBase::Put(const VRtParameterPtr& frame)
{
    keys.push_back({frame->absCoord, frame->meansDone});
    try
    {
        input.push_back(frame);
        if (keepSources)
            sources.push_back(SourcesOf(*frame));
    }
    catch (...)
    {
        // Undoes a half-made append. If the input append failed, dropping the key is enough; if
        // the source copy failed, input is one longer than keys and loses its last frame too. The
        // pair counts and putCount change only after this block, so they need no undoing.
        keys.pop_back();
        if (input.size() > keys.size())
            input.pop_back();
        throw;
    }
    if (keys.size() > 1)
        NotePair(keys[keys.size() - 2].coord, keys.back().coord, 1);
    ++putCount;
    Seed(*frame);
    // Computed frames precede the others.
    const auto centre = std::partition_point(keys.begin(), keys.end(),
                                             [](const VHeldKey& k) { return k.done; });
    const size_t c = static_cast<size_t>(centre - keys.begin());
    const double x = keys[c].coord;
    const double half = BUFFER_LENGTH / 2;
    // The absolute distance serves both directions of travel. With the centre at 1000 m a frame at
    // 1080 m computes nothing, while one at 1080.25 m does.
    if (std::fabs(keys.back().coord - x) > half)
    {
        ComputeAt(c);
        // Set after the computation, so when ComputeAt throws, the frame stays the centre and a
        // later Put tries it again.
        keys[c].done = true;
    }
    // Stops at the centre at the latest, whose distance from itself is 0, so what leaves here was
    // computed earlier. With the centre at 1000 m a frame at 919.75 m goes and one at 920 m stays.
    while (std::fabs(keys.front().coord - x) > half)
    {
        output.push_back(input.front());
        input.pop_front();
        // The pair leaving with the oldest frame is taken out of the counts by the same comparison
        // that added it, which needs both keys still in place.
        if (keys.size() > 1)
            NotePair(keys[0].coord, keys[1].coord, static_cast<size_t>(-1));
        keys.pop_front();
        ++releasedCount;
        if (keepSources)
            sources.pop_front();
    }
}

void VMeanCalculatorBase::Flush()
{
    // Everything is computed before anything is released, because each window may need neighbours
    // on both sides. An error from ComputeAt leaves the queue as it was.
    for (size_t i = 0; i < input.size(); ++i)
    {
        ComputeAt(i);
        keys[i].done = true;
    }
    output.insert(output.end(), input.begin(), input.end());
    releasedCount += input.size();
    input.clear();
    keys.clear();
    sources.clear();
    notRising = 0;
    notFalling = 0;
}

// Counts a pair against each order it breaks: 10 then 11 counts as not falling, equal coordinates
// count in neither, and a NaN counts in both. Zero in a counter therefore proves that the held
// coordinates run in that order.
void VMeanCalculatorBase::NotePair(double a, double b, size_t change)
{
    // Unsigned wrap-around makes change -1 a decrement.
    if (!(a <= b))
        notRising += change;
    if (!(a >= b))
        notFalling += change;
}

VMeanCalculatorBase::VWindow VMeanCalculatorBase::FindWindow(double x, double h,
                                                             bool ascending) const
{
    const double low = x - h;
    const double high = x + h;
    // First position not below low, then the first after it above high.
    auto find = [&](auto begin, auto end)
    {
        const auto first = std::partition_point(begin, end,
                                                [&](const VHeldKey& k) { return k.coord < low; });
        // Starting at first keeps last from falling below it, so Count cannot wrap.
        const auto last = std::partition_point(
            first, end, [&](const VHeldKey& k) { return !(k.coord > high); });
        return VWindow{static_cast<size_t>(first - begin), static_cast<size_t>(last - begin)};
    };
    // Reverse iterators make falling coordinates rise. For 30, 20, 10 in arrival order, x = 20 and
    // h = 5 give positions [1, 2), which IndexOf turns back into input index 1.
    return ascending ? find(keys.begin(), keys.end()) : find(keys.rbegin(), keys.rend());
}

VMeanCalculatorBase::VWindow VMeanCalculatorBase::FindWindow(double x, double h, bool ascending,
                                                             VWindowHint& hint) const
{
    const size_t n = keys.size();
    // Position of a bound kept as a count of frames put before it, and back.
    auto position = [&](uint64_t k) -> size_t
    {
        // Counts survive changes of the queue where positions would not. Rising, with 100 frames
        // released, position 10 is kept as 110 and reads as 7 after three more releases. Falling,
        // two more puts move position 10 to 12, as new frames enter at the low end.
        const uint64_t p = ascending ? k - releasedCount : putCount - k;
        return static_cast<size_t>(std::min<uint64_t>(p, n));
    };
    auto count = [&](size_t p) -> uint64_t
    { return ascending ? releasedCount + p : putCount - p; };

    VWindow w;
    // The walks need strictly checked order; one pair against the direction sends the call to the
    // binary search until that pair has been released.
    const bool ordered = ascending ? notRising == 0 : notFalling == 0;
    // A hint from before the held frames (the counts wrapped) is clamped to
    // a position within them; the walks below hold for any start.
    if (ordered && hint.set)
    {
        const double low = x - h;
        const double high = x + h;
        auto coordAt = [&](size_t p) { return keys[IndexOf(p, ascending)].coord; };
        // In ordered coordinates both predicates hold on a prefix of the
        // positions, so the walks end where the binary searches do.
        size_t first = position(hint.first);
        // Steps back while the frame before still belongs to the window, then forward past frames
        // below it; at most one of the two loops moves.
        while (first > 0 && !(coordAt(first - 1) < low))
            --first;
        while (first < n && coordAt(first) < low)
            ++first;
        size_t last = std::max(position(hint.last), first);
        while (last > first && coordAt(last - 1) > high)
            --last;
        while (last < n && !(coordAt(last) > high))
            ++last;
        w = VWindow{first, last};
    }
    else
        w = FindWindow(x, h, ascending);
    // Stored after a binary search as well, so that the next call can walk from here.
    hint.set = true;
    hint.first = count(w.first);
    hint.last = count(w.last);
    return w;
}

VSituation& VMeanCalculatorBase::CurrentSituation()
{
    return VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
}

// --- Sums afresh

namespace
{
// Totals of up to four sources over one window.
struct VWindowTotals
{
    // Indexed by a source's place in its list without a check, so a list may hold at most four
    // ids.
    std::array<double, 4> sum{};
    std::array<bool, 4> marked{};
};
} // namespace

// The options give full widths and the searches take half-widths: a base of 30 m becomes 15 m each
// way. They are read once, at construction.
VMeanCalculator::VMeanCalculator()
    : corruptHalfWidth(CORRUPT_EXPAND::Instance().value / 2),
      baseHalfWidth(DEFAULT_MEAN_BASE::Instance().value / 2),
      profileHalfWidth(MEAN_PROFILE_BASE::Instance().value / 2)
{
}

// Flattened: the window sums are then made for each call with its source
// count known, their totals in registers; out of line they kept the totals
// in memory, and which calls the compiler inlined changed with unrelated
// edits (a third of the time, measured by bench_mean_calculators).
[[gnu::flatten]] void VMeanCalculator::ComputeAt(size_t i)
{
    VSituation& situation = CurrentSituation();
    VRtParameter& centre = *input[i];
    const double x = HeldCoord(i);
    const bool ascending = Ascending();

    auto totals = [&](const VWindow& w, const VSources& sources)
    {
        VWindowTotals t;
        for (size_t p = w.first; p < w.last; ++p)
        {
            const VRtParameter& f = AtPosition(p, ascending);
            for (size_t k = 0; k < sources.count; ++k)
            {
                const VRtFloatChannel& c = Source(f, sources.ids[k]);
                t.sum[k] += c.value;
                t.marked[k] = t.marked[k] || c.handCorrupt;
            }
        }
        return t;
    };
    auto writeMeans = [&](const VWindow& w, const VSources& sources, size_t firstOutput,
                          bool forceMark)
    {
        const VWindowTotals t = totals(w, sources);
        // In ordered coordinates the window holds at least the centre itself, so the count is not
        // 0. Readings 2, 4 and 9 give 15 / 3 = 5.
        const double n = static_cast<double>(w.Count());
        for (size_t k = 0; k < sources.count; ++k)
            Output(centre, firstOutput + k)
                .Set(static_cast<float>(t.sum[k] / n), t.marked[k] || forceMark);
    };

    // A corrupt alignment spreads into the hand-corrupt marks around it.
    const VWindow spread = FindWindow(x, corruptHalfWidth, ascending);
    // Reads corrupt but writes handCorrupt, so marks do not spread on from frame to frame. It runs
    // before the means so that the centre's new flag counts in its own windows.
    for (size_t p = spread.first; p < spread.last; ++p)
    {
        const VRtParameter& f = AtPosition(p, ascending);
        if (f.richLeft.corrupt)
            centre.richLeft.handCorrupt = true;
        if (f.richRight.corrupt)
            centre.richRight.handCorrupt = true;
    }

    const VWindow base = FindWindow(x, baseHalfWidth, ascending);
    writeMeans(base, GEOMETRY_SOURCES, MID_CURV, ReachesEnd(base));

    // The situation's value is used as the half-width as it comes, without halving.
    const VWindow main = FindWindow(x, situation.GetAnpBaseMainSpeed(x), ascending);
    writeMeans(main, GEOMETRY_SOURCES, ANP_CURV, ReachesEnd(main));

    if (situation.HasHighSpeedTrains())
    {
        const VWindow highest = FindWindow(x, situation.GetAnpBase(x), ascending);
        if (ReachesEnd(highest))
        {
            // Takes the main-speed means written just above, so that step must stay first.
            for (size_t k = 0; k < 4; ++k)
                Output(centre, ANP_CURV_HS + k).Set(Output(centre, ANP_CURV + k).value, true);
        }
        else
            writeMeans(highest, GEOMETRY_SOURCES, ANP_CURV_HS, false);
    }

    const VWindow profile = FindWindow(x, profileHalfWidth, ascending);
    // At the ends of the held frames a one-sided mean is replaced by the centre's own reading,
    // marked. The base and main-speed means above keep the cut window's mean and get the mark
    // alone.
    if (ReachesEnd(profile))
        centre.midProfile.Set(centre.profile.value, true);
    else
        writeMeans(profile, PROFILE_SOURCES, MID_PROFILE, false);

    const VWindow gauge = FindWindow(x, GAUGE_HALF_WIDTH, ascending);
    if (ReachesEnd(gauge))
    {
        for (size_t k = 0; k < GAUGE_SOURCES.count; ++k)
            Output(centre, MID_WIDTH + k).Set(Source(centre, GAUGE_SOURCES.ids[k]).value, true);
    }
    else
        writeMeans(gauge, GAUGE_SOURCES, MID_WIDTH, false);

    // Set last, so an error on the way does not leave the frame flagged as finished.
    centre.meansDone = true;
}
