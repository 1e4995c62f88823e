// VSymmetricBaseCalculator: evaluates a quantity at each point from the
// points within a base ahead of it and behind it (the gauge transition
// detector feeds it the width points).
//
// Put(p): p joins the ahead window. While the oldest and the newest point of
// the ahead window lie more than L apart (L the larger base), the oldest
// ahead point (the centre) joins the behind window; while the behind window
// then spans more than L, the evaluator is called with the back base, the
// ahead window (the centre first) and the behind window (ending with the
// centre) and appends one point, and the oldest behind point is dropped;
// then the centre leaves the ahead window. So a centre is evaluated once it
// has more than L of points on both sides, and again for every further
// behind point that sparse points leave beyond L.
//
// Flush and Finish do nothing: the points still in the windows at the end are
// never evaluated. A coordinate that is not a number counts as beyond any
// base, so that it never stops the windows from moving.
//
// The evaluator is a type with a static
//   Calculate(double base, const std::deque<In>& ahead,
//             const std::deque<In>& behind, std::deque<Out>& output)
// (VAbsMinCalculator and VOtvodCalculator of baselib/slope.h).
//
// Runs on the thread of the detector that holds it.
#pragma once

#include "baselib/data_chain.h"

#include <algorithm>
#include <cmath>
#include <deque>

template <class In, class Out, class Evaluator>
class VSymmetricBaseCalculator : public VDataProcessor<In, Out>
{
public:
    VSymmetricBaseCalculator(double backBase, double frontBase)
        : backBase(backBase), frontBase(frontBase)
    {
    }

    void Put(const In& p) override
    {
        const double base = std::max(backBase, frontBase);
        ahead.push_back(p);
        while (ahead.size() >= 2 && Beyond(ahead.front(), ahead.back(), base))
        {
            behind.push_back(ahead.front());
            while (behind.size() >= 2 && Beyond(behind.front(), behind.back(), base))
            {
                Evaluator::Calculate(backBase, ahead, behind, output);
                behind.pop_front();
            }
            ahead.pop_front();
        }
    }

    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const Out& Front() override { return output.front(); }
    // The output is drained after every Put: a fresh deque in place of the
    // emptied one cost an allocation of its map and first block per point.
    void Pop() override { output.pop_front(); }

    double GetBackBase() const { return backBase; }
    double GetFrontBase() const { return frontBase; }
    const std::deque<In>& GetAhead() const { return ahead; }
    const std::deque<In>& GetBehind() const { return behind; }

private:
    static bool Beyond(const In& a, const In& b, double base)
    {
        return !(std::fabs(b.coordinate - a.coordinate) <= base);
    }

    double backBase;
    double frontBase;
    std::deque<In> ahead;
    std::deque<In> behind;
    std::deque<Out> output;
    Evaluator evaluator;
};

#include "baselib/points.h"
#include "baselib/slope.h"

// The two instances of the gauge transition detector.
using VAbsMinBaseCalculator = VSymmetricBaseCalculator<VPoint, VPoint, VAbsMinCalculator>;
using VOtvodBaseCalculator = VSymmetricBaseCalculator<VPoint, VPoint, VOtvodCalculator>;

// Both bases of the absolute-minimum instance: 2 m when the detection option
// INSTRUCTION is "ЦДИ-436/р", else 0 (the options must be loaded).
double GetAbsMinCalculatorBase();
// The absolute-minimum instance with GetAbsMinCalculatorBase as both bases.
VAbsMinBaseCalculator MakeAbsMinBaseCalculator();
// The slope instance, both bases 2 m.
VOtvodBaseCalculator MakeOtvodBaseCalculator();
