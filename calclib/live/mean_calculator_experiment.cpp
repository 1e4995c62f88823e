#include "calclib/live/mean_calculator.h"

#include "baselib/statistics.h"

#include "calclib/options/debug_values.h"
#include "calclib/live/mean_sources.h"
#include "calclib/situation/situation.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

using namespace rtmeans;

namespace
{
// Half of a window length from the tuning file; the running sums need it
// below half the buffer.
double CheckedHalfWidth(const char* key, double length)
{
    const double h = length / 2;
    if (!(h >= 0 && h < VMeanCalculatorBase::BUFFER_LENGTH / 2))
        throw std::runtime_error(
            (boost::format("VMeanCalculatorExperiment: недопустимое значение %1% = %2%: "
                           "половина окна должна быть не меньше 0 и меньше %3% м") %
             key % length % (VMeanCalculatorBase::BUFFER_LENGTH / 2))
                .str());
    return h;
}

// Signed totals of a span of positions, per source. Non-finite readings are
// counted apart, so that a NaN or an infinity leaves the running sum once
// its frame leaves the window.
struct VSpanTotals
{
    std::array<double, 4> sum{};
    std::array<int32_t, 4> marked{};
    std::array<int32_t, 4> nan{};
    std::array<int32_t, 4> plusInf{};
    std::array<int32_t, 4> minusInf{};
};

constexpr size_t FIRST_OUTPUT[VMeanCalculatorExperiment::KIND_COUNT] = {
    MID_CURV, ANP_CURV, ANP_CURV_HS, MID_PROFILE, MID_WIDTH};

const VSources& KindSources(VMeanCalculatorExperiment::Kind kind)
{
    switch (kind)
    {
    case VMeanCalculatorExperiment::PROFILE:
        return PROFILE_SOURCES;
    case VMeanCalculatorExperiment::GAUGE:
        return GAUGE_SOURCES;
    default:
        return GEOMETRY_SOURCES;
    }
}
} // namespace

VMeanCalculatorExperiment::VMeanCalculatorExperiment()
    : VMeanCalculatorBase(true),
      baseHalfWidth(CheckedHalfWidth("DEFAULT_MEAN_BASE", DEFAULT_MEAN_BASE::Instance().value)),
      profileHalfWidth(CheckedHalfWidth("MEAN_PROFILE_BASE", MEAN_PROFILE_BASE::Instance().value))
{
}

void VMeanCalculatorExperiment::ComputeAt(size_t i)
{
    VSituation& situation = CurrentSituation();
    VRtParameter& centre = *input[i];
    const double x = HeldCoord(i);
    const bool ascending = Ascending();
    ComputeKind(BASE, x, baseHalfWidth, ascending, centre);
    ComputeKind(MAIN_SPEED, x, situation.GetAnpBaseMainSpeed(x), ascending, centre);
    if (situation.HasHighSpeedTrains())
        ComputeKind(HIGHEST_SPEED, x, situation.GetAnpBase(x), ascending, centre);
    ComputeKind(PROFILE, x, profileHalfWidth, ascending, centre);
    ComputeKind(GAUGE, x, GAUGE_HALF_WIDTH, ascending, centre);
    centre.meansDone = true;
}

void VMeanCalculatorExperiment::ComputeKind(Kind kind, double x, double nominal, bool ascending,
                                            VRtParameter& centre)
{
    const VSources& sources = KindSources(kind);
    const size_t firstOutput = FIRST_OUTPUT[kind];
    VKindState& state = kinds[kind];

    // Symmetric about the centre and inside the held frames.
    const double e = std::min({std::fabs(HeldCoord(0) - x),
                               std::fabs(HeldCoord(input.size() - 1) - x), nominal});
    // The previous window first: the hint then leads from it to this one.
    VWindow found;
    if (state.started)
        found = FindWindow(state.centre, state.halfWidth, ascending, state.hint);
    const VWindow now = FindWindow(x, e, ascending, state.hint);

    VWindow before{now.first, now.first};
    if (state.started)
    {
        if (found.Count() == state.count)
            before = found;
        else
        {
            // Frames of the previous window were released (the coordinate
            // jumped further than the buffer holds): start over from the
            // new window, since the totals no longer match any run held.
            for (size_t k = 0; k < sources.count; ++k)
                sums[firstOutput + k] = VAccumulator();
        }
    }

    // Signed totals over [p, q) or, for p > q, minus those over [q, p).
    auto span = [&](size_t p, size_t q)
    {
        VSpanTotals t;
        const double sign = p <= q ? 1.0 : -1.0;
        const int32_t one = p <= q ? 1 : -1;
        for (size_t pos = std::min(p, q), end = std::max(p, q); pos < end; ++pos)
        {
            const VHeldSources& f = HeldSources(IndexOf(pos, ascending));
            for (size_t k = 0; k < sources.count; ++k)
            {
                const int id = sources.ids[k];
                const float value = f.value[static_cast<size_t>(id)];
                if ((f.handCorrupt >> id) & 1u)
                    t.marked[k] += one;
                if (std::isfinite(value))
                    t.sum[k] += sign * value;
                else if (std::isnan(value))
                    t.nan[k] += one;
                else if (value > 0)
                    t.plusInf[k] += one;
                else
                    t.minusInf[k] += one;
            }
        }
        return t;
    };
    const VSpanTotals removed = span(before.first, now.first);
    const VSpanTotals added = span(before.last, now.last);

    const bool narrowed = (kind == MAIN_SPEED || kind == HIGHEST_SPEED) && e < nominal / 2;
    const double n = static_cast<double>(now.Count());
    for (size_t k = 0; k < sources.count; ++k)
    {
        VAccumulator& a = sums[firstOutput + k];
        const double total =
            AddCompensated(a.sum, a.compensation, added.sum[k] - removed.sum[k]);
        a.marked += added.marked[k] - removed.marked[k];
        a.nan += added.nan[k] - removed.nan[k];
        a.plusInf += added.plusInf[k] - removed.plusInf[k];
        a.minusInf += added.minusInf[k] - removed.minusInf[k];

        double mean = total / n;
        if (a.nan > 0 || (a.plusInf > 0 && a.minusInf > 0))
            mean = std::numeric_limits<double>::quiet_NaN();
        else if (a.plusInf > 0)
            mean = std::numeric_limits<double>::infinity();
        else if (a.minusInf > 0)
            mean = -std::numeric_limits<double>::infinity();
        Output(centre, firstOutput + k).Set(static_cast<float>(mean), a.marked > 0 || narrowed);
    }

    state.started = true;
    state.centre = x;
    state.halfWidth = e;
    state.count = now.Count();
}
