// The curve search over a curvature series: points (coordinate, curvature)
// go in, and every maximal run of consecutive points beyond the threshold on
// one side comes out: a curve to the left (below -threshold) or to the right
// (above +threshold). A value exactly at the threshold belongs to no run, a
// NaN ends the open runs, and a run still open when the input ends is never
// given out: a caller that wants every run ends its input with a point
// inside the threshold band.
//
// What needs only the ends and the mean of each curve builds a search
// through MakeFindCurve with the threshold: the curve search itself unless
// another one is registered (tests register a scripted one).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/overstep_condition.h"
#include "baselib/points.h"
#include "baselib/search.h"

#include <deque>
#include <functional>
#include <memory>

// The value lies between low and high, each end included as flagged; the
// run length plays no part.
class VCurveCondition : public VOverstepCondition
{
public:
    VCurveCondition(double low, bool lowIncluded, double high, bool highIncluded)
        : low(low), lowIncluded(lowIncluded), high(high), highIncluded(highIncluded)
    {
    }
    bool Check(double value, double length) const override;

private:
    double low;
    bool lowIncluded;
    double high;
    bool highIncluded;
};

// One run of the search: its points in input order; the tail is the second
// channel of the run search, empty here.
struct VProtoCurve
{
    std::deque<VPoint> points;
    std::deque<VPoint> tail;
};

class VFindCurve : public VDataProcessor<VPoint, VProtoCurve>
{
public:
    explicit VFindCurve(double threshold);

    // Feeds the point to the negative, then the positive search, and queues
    // what they finish in that order.
    void Put(const VPoint& point) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VProtoCurve& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }
    // Nothing: an open run is not a curve yet.
    void Flush() override {}
    void Finish() override {}

private:
    void Drain(VFindExcess& search);

    std::deque<VProtoCurve> output;
    VFindExcess negative;
    VCurveCondition negativeCondition;
    VFindExcess positive;
    VCurveCondition positiveCondition;
};

struct VFoundCurve
{
    double first = 0;
    double last = 0;
    double length = 0;
    // Mean of the curve's points not flagged corrupt; NaN when all are.
    double mean = 0;
};

using VFindCurveProcessor = VDataProcessor<VPoint, VFoundCurve>;
using VFindCurveFactory = std::function<std::unique_ptr<VFindCurveProcessor>(double parameter)>;

// Installs another search (an empty factory restores the curve search);
// process-wide, meant to be set once at start-up or by a test.
void RegisterFindCurve(VFindCurveFactory factory);
// A new search with the threshold: the registered one, else VFindCurve.
std::unique_ptr<VFindCurveProcessor> MakeFindCurve(double parameter);
