// VParameter: the float per-frame measurement of the system (width, level,
// pits, speed and the computed quantities), with the statistics that every
// evaluating subsystem asks of it.
//
// Ranges [a, b] are frame indices. The operations answer 0 for ranges outside
// the data instead of failing, except GetMeanNoCorrupt and GetMaxNoCorrupt,
// which read every frame of the range and raise std::out_of_range past the
// last frame. A fault bit past the end of a non-empty fault vector raises
// std::out_of_range too.
//
// GetMean(a, b) checks the non-zero span and may use the running sum; both
// are caches of the values: whoever rewrites the values calls ResetCache
// (Create does not). Read operations write these caches, so one parameter is
// never used by two threads at once.
#pragma once

#include "baselib/interval.h"
#include "baselib/wave.h"
#include "calclib/dataset/template_parameter.h"

#include <cstdint>
#include <functional>
#include <string>

class VAbsCoordData;

struct VParameterStatistics
{
    uint64_t count = 0;
    double mean = 0;
    double median = 0;
    double max = 0;
    double min = 0;
    double variance = 0;
};

// The frame predicate of the predicate-driven statistics.
using VFramePredicate = std::function<bool(uint64_t)>;

class VParameter : public VTemplateParameter<float>
{
public:
    // The index that stands for "none" (all ones).
    static constexpr uint64_t NoFrame = ~uint64_t(0);

    VParameter() = default;
    ~VParameter() override = default;

    virtual std::wstring GetInfo() const { return std::wstring(); }

    // Loads the block into a parameter that shares a fault channel: no block
    // of no records is refused, and on success the channel becomes the fault
    // vector, its bits untouched. Loaded already: true, the channel dropped.
    bool Load(VBaseDataFile& file, int32_t type, const VParameterCorruptPtr& channel);
    using VTemplateParameter<float>::Load;
    // The float load, falling back to a block of 16-bit signed records.
    bool LoadWithFallback(VBaseDataFile& file, int32_t type);

    void SetRunningSum(bool on) { runningSumOn = on; }
    // Forgets the running sum and the non-zero span.
    void ResetCache();
    // NoFrame when every value is 0; a NaN counts as not 0.
    uint64_t GetFirstNonZero();
    uint64_t GetLastNonZero();
    bool IsInNonZeroSpan(uint64_t i);

    // Over frame ranges.
    double GetMean(uint64_t a, uint64_t b);
    double GetMean();
    double GetMeanNoCorrupt(uint64_t a, uint64_t b) const;
    double GetMeanValid(uint64_t a, uint64_t b) const;
    double GetMaxNoCorrupt(uint64_t a, uint64_t b) const;
    double GetRms(uint64_t a, uint64_t b, double reference) const;
    // Frames a to b - 1.
    double GetMax(uint64_t a, uint64_t b) const;
    double GetMin(uint64_t a, uint64_t b) const;
    double GetRange(uint64_t a, uint64_t b) const;
    double GetDifference(uint64_t a, uint64_t b) const;
    uint64_t GetCorruptCount(uint64_t a, uint64_t b) const;
    int GetSign() const;
    // The sign of GetSign for n floats stored at data (any alignment).
    static int SampledSign(const uint8_t* data, uint64_t n);

    // Around frame i over a length in metres (or the metres covered in t
    // seconds at the frame's speed).
    double GetMean(uint64_t i, double length, const VAbsCoordData& c);
    double GetMeanBySpeed(uint64_t i, double seconds, const VAbsCoordData& c,
                          const VParameter& speed);
    double GetDeviationFromMean(uint64_t i, double length, const VAbsCoordData& c);
    double GetMax(uint64_t i, double length, const VAbsCoordData& c) const;
    double GetRangeBySpeed(uint64_t i, double seconds, const VAbsCoordData& c,
                           const VParameter& speed) const;
    uint64_t GetCorruptCount(uint64_t i, double length, const VAbsCoordData& c) const;
    double GetDerivative(uint64_t i, double length, const VAbsCoordData& c) const;
    double GetSecondDerivative(uint64_t i, double length, const VAbsCoordData& c);
    // The highest wave around the frame; empty when none.
    VWavePtr FindLargestWave(uint64_t i, double length, const VAbsCoordData& c,
                             double extremumThreshold, double waveThreshold) const;

    // Over the frames a..b that the predicate accepts; 0 unless loaded,
    // a < b and b < count. An empty predicate raises std::bad_function_call;
    // what the predicate throws passes on.
    double CountIf(uint64_t a, uint64_t b, const VFramePredicate& p) const;
    double MeanIf(uint64_t a, uint64_t b, const VFramePredicate& p) const;
    double MaxIf(uint64_t a, uint64_t b, const VFramePredicate& p) const;
    double MinIf(uint64_t a, uint64_t b, const VFramePredicate& p) const;
    double PercentIf(uint64_t a, uint64_t b, const VFramePredicate& p) const;
    double GetCorruptPercent(uint64_t a, uint64_t b) const;
    double PercentInInterval(uint64_t a, uint64_t b, const VInterval& range,
                             const VFramePredicate& p) const;
    // Fault bits are not consulted; zeros when no frame is accepted.
    VParameterStatistics GetStatistics(uint64_t a, uint64_t b, const VFramePredicate& p) const;

private:
    bool PredicateRangeValid(uint64_t a, uint64_t b) const
    {
        return loaded && a < b && b < values.size();
    }

    bool runningSumOn = false;
    double runningSum = 0;
    uint64_t runningFirst = NoFrame;
    uint64_t runningLast = NoFrame;
    uint64_t firstNonZero = NotComputed;
    uint64_t lastNonZero = NotComputed;

    static constexpr uint64_t NotComputed = ~uint64_t(1);
};
