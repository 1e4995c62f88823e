// VRichCalculator turns the live alignment of both rails (channels 38 and 39,
// the versine in mm of the car's asymmetric chord with arms FRONT_ARM_REAL
// towards earlier and BACK_ARM_REAL towards later frames) into the versine of
// a symmetric 10 m / 10 m chord, in place in the frames.
//
// It gathers the frames in a buffer; once the buffer spans more than
// 4 x edge + RICH_CALC_BUFFER (edge: the larger measured arm plus the larger
// result arm, 209.6 m with the defaults) it recalculates the whole buffer:
// it integrates the measured curvature into a trajectory per rail (from the
// angle and point the first record kept from the recalculation before),
// relaxes the trajectory until its own asymmetric versines match the
// measured ones to RICH_CALC_PRECISION mm (at most RICH_CALC_MAX_ITERATIONS
// sweeps, each moving the points by RICH_CALC_STEP of the residual), and
// reads the symmetric versine off it for the records more than 2 x edge + 1 m
// from both ends. Then it releases frames from the front until the buffer
// spans at most 4 x edge + 8 m. A released frame carries the result in its
// alignment value and the hand-fault flag set where no result was ready, so
// the first and last 55.8 m of a ride leave at 0 and faulty.
//
// A rail whose alignment is hand-faulty takes its measured versine from the
// curvature channel (30). A negative speed on the first frame exchanges the
// two arms for the whole ride. Ride thread only.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/p_square_quantile.hpp>
#include <boost/accumulators/statistics/stats.hpp>

#include <cstdint>
#include <deque>
#include <limits>
#include <vector>

class VRichCalculator : public VDataProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    struct Rail
    {
        bool ready = false;
        double angle = 0;    // radians
        double measured = 0; // mm
        double computed = 0; // mm
        double x = 0;        // m
        double y = 0;        // m
        double result = 0;   // mm
    };
    struct Record
    {
        double coord = 0;
        Rail left;
        Rail right;
        VRtParameterPtr frame;
    };

    VRichCalculator();
    // Logs frames still held (error level) and the sweep statistics (debug).
    ~VRichCalculator() override;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VRtParameterPtr& Front() override { return output.front().frame; }
    void Pop() override { output.pop_front(); }
    // Recalculates a buffer spanning more than 2 x edge, then releases all.
    void Flush() override;
    void Finish() override {}

    // The three steps of one recalculation over the whole input buffer.
    void Initialise();
    void Relax();
    void ComputeResults();

    double GetFrontArm() const { return frontArm; }
    double GetBackArm() const { return backArm; }
    double GetEdge() const { return edge; }
    const std::deque<Record>& GetInput() const { return input; }
    std::deque<Record>& GetInput() { return input; }
    uint64_t GetRecalculations() const { return recalculations; }
    uint64_t GetMinSweeps() const { return minSweeps; }
    uint64_t GetMaxSweeps() const { return maxSweeps; }
    double GetMedianSweeps() const;
    // "Статистика числа итераций при пересчете рихтовок: ..." as logged.
    std::wstring GetStatisticsText() const;

private:
    using Median = boost::accumulators::accumulator_set<
        double, boost::accumulators::stats<boost::accumulators::tag::p_square_quantile>>;

    double Span() const;
    void Recalculate();
    void Release();
    // For every record of [lo, hi] the nearest records at least 'back' before
    // and 'ahead' after it (record 0 and the last record where none is).
    void FindChordEnds(size_t lo, size_t hi, double back, double ahead);

    std::deque<Record> input;
    std::deque<Record> output;
    double frontArm;
    double backArm;
    double resultFrontArm = 10.0;
    double resultBackArm = 10.0;
    double precision;
    double bufferLength;
    double edge;
    bool started = false;
    uint64_t recalculations = 0;
    Median median;
    uint64_t minSweeps = std::numeric_limits<uint64_t>::max();
    uint64_t maxSweeps = 0;
    // Scratch of FindChordEnds, kept between recalculations.
    std::vector<size_t> chordBack;
    std::vector<size_t> chordAhead;
};
