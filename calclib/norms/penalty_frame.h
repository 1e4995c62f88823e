// Penalty points of the six overstep kinds rated from the penalty tables
// (widening, narrowing, distortion, pit, level and alignment). All six go
// through one frame: an excluded overstep scores 0; otherwise the kind's
// table lookup at the highest established speed, its raising comments, the
// verification against the degree, the escalation by length and the floor
// of 100 for a speed restriction.
//
// Nothing is stored: each call repeats the lookup, so a changed degree,
// restriction or instruction shows at once. The tables must have been
// loaded (LoadDetectTables) before any lookup; until then the call throws
// the singleton's error.
#pragma once

#include "calclib/norms/detect_tables.h"

#include <cstdint>
#include <functional>
#include <span>

class VBasicOverstep;

enum class VPenaltyEscalation
{
    None,
    Level,
    Gauge
};

// The norm, radius and wear that the verification line prints beside the
// overstep; each is truncated toward zero.
struct VPenaltyVerifyArgs
{
    double norm = 0.0;
    double radius = 0.0;
    double wear = 0.0;
};

// The table lookup of one kind, given the loaded tables and the highest
// established speed (-1 when the overstep has no established speed).
using VPenaltyLookup = std::function<int32_t(const VDetectTables& tables, int32_t speed)>;

// The frame. A comment of raisingComments held exactly lifts a penalty
// below 100 to 100 when the overstep restricts the speed.
int32_t ComputeTablePenalty(const VBasicOverstep& overstep, const VPenaltyLookup& lookup,
                            std::span<const wchar_t* const> raisingComments,
                            const VPenaltyVerifyArgs& verify, VPenaltyEscalation escalation);

// The rules of the six kinds.
// Degree 0 scores 0 before the lookup; wearNorm is the wear norm at the
// overstep, printed by the verification.
int32_t WidenTablePenalty(const VBasicOverstep& overstep, double wearNorm);
// The 1520 mm table for old sleepers when norm1520 is set, the norm is
// 1520.0 and the highest established speed is at most 200; the narrowing
// table otherwise.
int32_t NarrowTablePenalty(const VBasicOverstep& overstep, bool norm1520);
// The short-distortion table first for a length in (0, 10) m at highest
// speed 61-120 with freight at 61-90, then the distortion table while the
// penalty is 0.
int32_t DistortionTablePenalty(const VBasicOverstep& overstep);
int32_t PitTablePenalty(const VBasicOverstep& overstep);
int32_t LevelTablePenalty(const VBasicOverstep& overstep);
int32_t RichTablePenalty(const VBasicOverstep& overstep);

// Truncation toward zero of a norm, radius or wear; NaN gives 0 and a value
// beyond the 32-bit range its nearest end.
int32_t TruncatePenaltyArgument(double x);
