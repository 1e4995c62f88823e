// Two elements of the live main chain around the coordinate correction.
//
// VCoordCorrector feeds the marks that the marker and curve detectors wrote
// into each frame to the process-wide correction model and replaces every
// frame's absCoord by the corrected coordinate. Until the model has its first
// line it holds the frames (Ready is false while only held frames exist,
// Empty answers for the output queue only); from then on each Put releases
// everything held, the new frame included, all corrected by the newest line.
// Flush releases what is held, corrected when a line exists. Finish does
// nothing.
//
// A ride whose markers never give a line would otherwise hold a whole
// section in memory and stall everything behind the corrector: at most
// MAX_COORD_CORRECTOR_FRAMES frames are held, and past it the oldest leave
// uncorrected, with one warning line per corrector (that is, per section).
// Held frames further back than the chain's windows reach are kept packed
// (a third of their size) once the corrector is their only holder, and are
// unpacked one by one as the next element takes them (into frames whose
// storage packing freed).
//
// VCorrectionVerificator passes every frame on at once, unchanged, and
// measures how well the corrected coordinate fits: the correlation of the
// measured mean curvature with the passport plan (plus a little noise), the
// coordinate steps between frames, and their monotony.
//
// Both run on the ride thread only; every call into the process-wide model
// holds VCoordCorrection::Mutex().
#pragma once

#include "baselib/data_chain.h"
#include "baselib/statistics.h"
#include "calclib/live/packed_frame.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <random>
#include <vector>

class VCoordCorrector : public VDataProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // Resets the process-wide model with the a-priori information of the
    // running situation, MIN_MARKER_COUNT and MAX_MARKER_COUNT.
    VCoordCorrector();
    // Logs the model's statistics, then clears it.
    ~VCoordCorrector() override;
    VCoordCorrector(const VCoordCorrector&) = delete;
    VCoordCorrector& operator=(const VCoordCorrector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VRtParameterPtr& Front() override;
    void Pop() override { output.pop_front(); }
    void Flush() override;

    // Frames waiting for the first correction line.
    size_t GetHeldCount() const { return input.size(); }
    // Of them, those kept packed.
    size_t GetPackedCount() const;

private:
    // A frame whole, or packed with the coordinate it leaves with.
    struct Held
    {
        VRtParameterPtr whole;
        std::optional<VRtPackedFrame> packed;
        double coord = 0;
    };
    // Moves the oldest held frame to the output, corrected when a line exists.
    void Release(bool correct);

    std::deque<Held> input;
    std::deque<Held> output;
    // Frames the corrector alone held until it packed them, whose storage
    // the next unpacking takes rather than a new frame.
    std::vector<VRtParameterPtr> spare;
    // The first held frame not yet looked at for packing.
    size_t packNext = 0;
    uint64_t maxHeld;
    bool warnedUncorrected = false;
};

class VCorrectionVerificator : public VDataProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // The noise source is seeded from the system's random device unless a
    // seed is given.
    explicit VCorrectionVerificator(std::optional<uint32_t> seed = std::nullopt);
    // Logs the quality lines (debug).
    ~VCorrectionVerificator() override;
    VCorrectionVerificator(const VCorrectionVerificator&) = delete;
    VCorrectionVerificator& operator=(const VCorrectionVerificator&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    bool Ready() const override { return !output.empty(); }
    bool Empty() const override { return output.empty(); }
    const VRtParameterPtr& Front() override { return output.front(); }
    void Pop() override { output.pop_front(); }

    double GetCorrelation() const { return correlation.GetCorrelation(); }
    double GetLargestStep() const { return largestStep; }
    double GetSmallestStep() const { return smallestStep; }
    uint64_t GetStepCount() const { return stepCount; }
    // 0 before the second frame.
    double GetMeanStep() const { return stepCount ? stepSum / double(stepCount) : 0.0; }

private:
    std::deque<VRtParameterPtr> output;
    // The last absCoord values, at most three.
    std::deque<double> window;
    double largestStep = std::numeric_limits<double>::lowest();
    double smallestStep = std::numeric_limits<double>::max();
    uint64_t stepCount = 0;
    double stepSum = 0;
    // Measured against expected curvature.
    VCorrelation correlation;
    std::mt19937 random;
    std::normal_distribution<double> noise{0.0, 0.1};
};
