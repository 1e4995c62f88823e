// The penalty tables of the km score: for six overstep kinds, the points of
// one band of measured value within one band of the highest established
// speed, and where it matters of nominal gauge, overstep length and passport
// radius.
//
// The eight tables are built once, when the process-wide object is created,
// and never change: any thread may read them without a lock. The object
// counts as loaded only after the first geometry detector chain of the
// process has run LoadDetectTables(); until then
// VSingleton<VDetectTables>::CheckInitialized throws, so no penalty can be
// computed before detection has been set up.
#pragma once

#include "baselib/interval.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A range of whole numbers with open or closed ends.
struct VIntRange
{
    int32_t lower = 0;
    bool lowerIncluded = true;
    int32_t upper = 0;
    bool upperIncluded = true;

    bool Contains(int32_t x) const
    {
        return (x > lower || (lowerIncluded && x == lower)) &&
               (x < upper || (upperIncluded && x == upper));
    }
};

struct VPenaltyRow
{
    int32_t penalty = 0;
    // Nominal gauge in the gauge tables, [0, 0] elsewhere.
    VIntRange norm;
    VIntRange speed;
    VInterval value;
    VInterval length;
    VInterval radius;
};

using VPenaltyTable = std::vector<VPenaltyRow>;

class VDetectTables
{
public:
    // Builds all eight tables; the object is not loaded yet.
    VDetectTables();
    VDetectTables(const VDetectTables&) = delete;
    VDetectTables& operator=(const VDetectTables&) = delete;

    static std::string ClassName() { return "VDetectTables"; }
    // The process-wide object, created on first use.
    static VDetectTables& Instance();

    bool IsInitialized() const { return loaded.load(std::memory_order_acquire); }
    void SetInitialized(bool value) { loaded.store(value, std::memory_order_release); }

    const VPenaltyTable& GetWidenTable() const { return widen; }
    const VPenaltyTable& GetNarrowTable() const { return narrow; }
    const VPenaltyTable& GetNarrow1520Table() const { return narrow1520; }
    const VPenaltyTable& GetDistortionTable() const { return distortion; }
    const VPenaltyTable& GetShortDistortionTable() const { return shortDistortion; }
    const VPenaltyTable& GetPitTable() const { return pit; }
    const VPenaltyTable& GetLevelTable() const { return level; }
    const VPenaltyTable& GetRichTable() const { return rich; }

    // Points of the first row whose five ranges hold the arguments; 0 when
    // none does (a NaN lies in no range).
    static int32_t FindPenalty(const VPenaltyTable& table, int32_t norm, int32_t speed,
                               double value, double length, double radius);

private:
    const VPenaltyTable widen;
    const VPenaltyTable narrow;
    const VPenaltyTable narrow1520;
    const VPenaltyTable distortion;
    const VPenaltyTable shortDistortion;
    const VPenaltyTable pit;
    const VPenaltyTable level;
    const VPenaltyTable rich;
    std::atomic<bool> loaded{false};
};

// The step of every construction of a geometry detector chain: the tables
// already hold their rows, so it only marks the process-wide object loaded.
// Safe while other threads look penalties up.
void LoadDetectTables();
