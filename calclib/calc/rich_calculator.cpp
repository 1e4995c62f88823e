/*
 * Rebuilds a track per rail from measured versines and writes new versines into the same frames.
 * Put fills the input deque and, once it spans enough, runs Initialise, Relax and ComputeResults
 * in that order, as each works on the spacing, angles and points left by the one before. Release
 * then moves records to the output deque, from which Front and Pop hand them on. Records that stay
 * keep their points and results for the next recalculation. Flush has to follow the last frame,
 * because Put holds a remainder back.
 */
#include "calclib/calc/rich_calculator.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "calclib/calc/plan.h"
#include "calclib/options/debug_values.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

// The edge reads both pairs of arms, so they must stay declared before it in the class. It uses
// the larger measured arm, so exchanging the arms later does not change it. The precision is kept
// in metres, like the residuals in Relax.
VRichCalculator::VRichCalculator()
    : frontArm(FRONT_ARM_REAL::Instance().value), backArm(BACK_ARM_REAL::Instance().value),
      precision(RICH_CALC_PRECISION::Instance().value / 1000.0),
      bufferLength(RICH_CALC_BUFFER::Instance().value),
      edge(std::max(frontArm, backArm) + std::max(resultFrontArm, resultBackArm)),
      median(boost::accumulators::quantile_probability = 0.5)
{
}

VRichCalculator::~VRichCalculator()
{
    if (!input.empty())
        VLog::Instance().Write(VLogRecord(L"VRichCalculator: Необработанные данные на входе...", 1));
    if (!output.empty())
        VLog::Instance().Write(
            VLogRecord(L"VRichCalculator: Необработанные данные на выходе...", 1));
    VLog::Instance().Write(VLogRecord(GetStatisticsText(), 4));
}

double VRichCalculator::GetMedianSweeps() const
{
    return boost::accumulators::p_square_quantile(median);
}

std::wstring VRichCalculator::GetStatisticsText() const
{
    return (boost::wformat(L"Статистика числа итераций при пересчете рихтовок: макс. %1%,  мин. "
                           L"%2%, мед. %3%") %
            maxSweeps % minSweeps % GetMedianSweeps())
        .str();
}

void VRichCalculator::Put(const VRtParameterPtr& frame)
{
    if (!started)
    {
        if (frame->speed < 0)
            std::swap(frontArm, backArm);
        started = true;
    }
    Record r;
    r.coord = frame->absCoord;
    // A hand-faulty alignment is replaced by the curvature turned into the
    // versine of the measuring chord.
    const double fromCurv = static_cast<double>(frame->curv.value) * frontArm * backArm / 100.0;
    r.left.measured =
        frame->richLeft.handCorrupt ? fromCurv : static_cast<double>(frame->richLeft.value);
    r.right.measured =
        frame->richRight.handCorrupt ? fromCurv : static_cast<double>(frame->richRight.value);
    r.left.computed = r.left.measured;
    r.right.computed = r.right.measured;
    r.frame = frame;
    input.push_back(std::move(r));

    // With an edge of 27.4 m and a buffer of 100 m this recalculates beyond 209.6 m and releases
    // down to 117.6 m. The kept records then have results up to about 61.8 m from the new front,
    // and the next recalculation starts its own at 55.8 m. Without this overlap some records would
    // leave without a result.
    if (Span() > 4 * edge + bufferLength)
    {
        Recalculate();
        while (!input.empty() && Span() > 4 * edge + 8)
            Release();
    }
}

void VRichCalculator::Flush()
{
    if (!input.empty() && Span() > 2 * edge)
        Recalculate();
    while (!input.empty())
        Release();
}

double VRichCalculator::Span() const
{
    return std::fabs(input.front().frame->absCoord - input.back().frame->absCoord);
}

void VRichCalculator::Recalculate()
{
    Initialise();
    Relax();
    ComputeResults();
}

void VRichCalculator::Release()
{
    Record& r = input.front();
    VRtParameter& f = *r.frame;
    f.richLeft.value = static_cast<float>(r.left.result);
    f.richLeft.handCorrupt = !r.left.ready;
    f.richRight.value = static_cast<float>(r.right.result);
    f.richRight.handCorrupt = !r.right.ready;
    output.push_back(std::move(r));
    input.pop_front();
}

void VRichCalculator::Initialise()
{
    const size_t n = input.size();
    if (n < 2)
        return;
    // There are n - 1 gaps between n records, so five records over 1 m get 0.25 m each. The
    // rebuilt coordinates rise even where the frames' own coordinates fall, which the chord
    // searches depend on.
    const double h = Span() / static_cast<double>(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        input[i + 1].coord = input[i].coord + h;
    for (Rail Record::*rail : {&Record::left, &Record::right})
    {
        double k = PercentOf((input[0].*rail).measured, frontArm, backArm);
        for (size_t i = 0; i + 1 < n; ++i)
        {
            const Rail& a = input[i].*rail;
            Rail& b = input[i + 1].*rail;
            const double kNext = PercentOf(b.measured, frontArm, backArm);
            // Trapezoid rule: the mean of both curvatures times the step, in units of 1/50000 per
            // metre. Two values of 50 over 0.2 m turn the angle by 100 * 0.2 / 100000 = 0.0002
            // rad.
            b.angle = a.angle + (k + kNext) * h / 100000.0;
            b.x = a.x + std::cos(a.angle) * h;
            b.y = a.y - std::sin(a.angle) * h;
            k = kNext;
        }
    }
}

void VRichCalculator::FindChordEnds(size_t lo, size_t hi, double back, double ahead)
{
    const size_t n = input.size();
    chordBack.assign(n, 0);
    chordAhead.assign(n, n - 1);
    // Both ends move forward with i: the coordinates only grow after the
    // re-spacing of the initialisation.
    size_t k = 0;
    size_t l = 0;
    for (size_t i = lo; i <= hi && i < n; ++i)
    {
        // k stops at the last record still at least 'back' behind i. With records every 0.25 m and
        // both arms 10 m, record 100 gets 60 and 140.
        while (k + 1 < i && input[i].coord - input[k + 1].coord >= back)
            ++k;
        chordBack[i] = (k < i && input[i].coord - input[k].coord >= back) ? k : 0;
        if (l <= i)
            l = i + 1;
        while (l < n && input[l].coord - input[i].coord < ahead)
            ++l;
        chordAhead[i] = l < n ? l : n - 1;
    }
}

void VRichCalculator::Relax()
{
    const size_t n = input.size();
    if (n < 2)
        return;
    size_t lo = 0;
    while (lo < n && input[lo].coord - input[0].coord < edge)
        ++lo;
    size_t hi = n - 1;
    while (hi > 0 && input[n - 1].coord - input[hi].coord < edge)
        --hi;
    // Too short a buffer for a record between the edges: nothing to relax.
    const bool any = lo < n && hi >= lo && input[n - 1].coord - input[hi].coord >= edge;
    if (any)
        FindChordEnds(lo, hi, frontArm, backArm);

    const double step = RICH_CALC_STEP::Instance().value;
    const uint64_t sweepLimit =
        static_cast<uint64_t>(std::max<int32_t>(0, RICH_CALC_MAX_ITERATIONS::Instance().value));
    // The largest double lets the first sweep run and keeps it from counting as a worsening. With
    // nothing to relax, that sweep leaves e at 0 and the loop ends.
    double f = std::numeric_limits<double>::max();
    uint64_t sweeps = 0;
    while (f > precision)
    {
        if (sweeps >= sweepLimit)
            break;
        ++sweeps;
        double e = 0;
        // The versines of all points are taken before any point moves, so every chord of a sweep
        // sees the same state. Moving points in this loop would make the outcome depend on the
        // record order.
        for (size_t i = lo; any && i <= hi; ++i)
        {
            Record& r = input[i];
            const Record& rk = input[chordBack[i]];
            const Record& rl = input[chordAhead[i]];
            for (Rail Record::*rail : {&Record::left, &Record::right})
            {
                Rail& p = r.*rail;
                const VLine chord(point_t{(rk.*rail).x, (rk.*rail).y}, point_t{(rl.*rail).x, (rl.*rail).y});
                p.computed = 1000.0 * PointLineDistance(point_t{p.x, p.y}, chord);
                const double d = (p.measured - p.computed) / 1000.0;
                e = std::max({e, std::fabs(std::cos(p.angle) * d), std::fabs(std::sin(p.angle) * d)});
            }
        }
        for (size_t j = lo; any && j <= hi; ++j)
            for (Rail Record::*rail : {&Record::left, &Record::right})
            {
                Rail& p = input[j].*rail;
                const double d = (p.measured - p.computed) / 1000.0 * step;
                p.x += std::cos(p.angle) * d;
                p.y += std::sin(p.angle) * d;
            }
        // A residual that did not shrink ends the relaxation. The move of this sweep has already
        // been applied and stays.
        if (e >= f)
        {
            std::wostringstream text;
            text << std::fixed << std::setprecision(10) << e << L" / " << f;
            VLog::Instance().Write(VLogRecord(text.str(), 1));
            break;
        }
        f = e;
    }
    ++recalculations;
    median(static_cast<double>(sweeps));
    minSweeps = std::min(minSweeps, sweeps);
    maxSweeps = std::max(maxSweeps, sweeps);
}

void VRichCalculator::ComputeResults()
{
    const size_t n = input.size();
    if (n < 2)
        return;
    // A result chord reaches 10 m beyond its point on either side, so this margin keeps its ends
    // within the relaxed stretch and out of the fixed edges.
    const double margin = 2 * edge + 1;
    size_t lo = 0;
    while (lo < n && input[lo].coord - input[0].coord < margin)
        ++lo;
    if (lo == n)
        return;
    size_t hi = n - 1;
    while (hi > 0 && input[n - 1].coord - input[hi].coord < margin)
        --hi;
    if (input[n - 1].coord - input[hi].coord < margin || hi < lo)
        return;
    FindChordEnds(lo, hi, resultFrontArm, resultBackArm);
    for (size_t i = lo; i <= hi; ++i)
    {
        const Record& rk = input[chordBack[i]];
        const Record& rl = input[chordAhead[i]];
        for (Rail Record::*rail : {&Record::left, &Record::right})
        {
            Rail& p = input[i].*rail;
            const VLine chord(point_t{(rk.*rail).x, (rk.*rail).y}, point_t{(rl.*rail).x, (rl.*rail).y});
            p.result = 1000.0 * PointLineDistance(point_t{p.x, p.y}, chord);
            // Nothing clears this flag, so a result outlasts later recalculations whose margins
            // leave the record out.
            p.ready = true;
        }
    }
}
