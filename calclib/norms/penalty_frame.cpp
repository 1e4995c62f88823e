/*
 * Turns one overstep into penalty points. Each kind's function wraps its own table search in a
 * lambda and passes it to ComputeTablePenalty with its raising comments, the numbers for the
 * verification and a choice of length escalation. The frame calls that lambda once, then carries a
 * single running penalty through lift, verification, escalation and floor, so the order of these
 * steps shapes the result. The tables come from a shared singleton that is only read here.
 */
#include "calclib/norms/penalty_frame.h"

#include "baselib/singleton.h"
#include "calclib/norms/penalty_escalation.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// The train category whose established speed decides the short-distortion
// table.
constexpr VTrainCategory PENALTY_FREIGHT_CATEGORY = 1;
// The points of an overstep that restricts the speed, at least.
constexpr int32_t RESTRICTION_PENALTY_FLOOR = 100;

constexpr const wchar_t* DISTORTION_RAISING_COMMENTS[] = {L"м"};
constexpr const wchar_t* PIT_RAISING_COMMENTS[] = {L"м", L"ис", L"з"};
constexpr const wchar_t* RICH_RAISING_COMMENTS[] = {L"м"};

// Both ends count as inside. A highest speed of -1, meaning no established speed, fails the ranges
// used below.
bool PenaltySpeedWithin(int32_t speed, int32_t lo, int32_t hi)
{
    return speed >= lo && speed <= hi;
}
} // namespace

int32_t TruncatePenaltyArgument(double x)
{
    // NaN compares false with both limits, so without this test it would reach the cast, whose
    // result is then undefined.
    if (std::isnan(x))
        return 0;
    // Clamping precedes the cast because converting a double outside the int32_t range is
    // undefined. In range, 1520.9 becomes 1520 and -0.5 becomes 0.
    if (x <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (x >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(x);
}

int32_t ComputeTablePenalty(const VBasicOverstep& overstep, const VPenaltyLookup& lookup,
                            std::span<const wchar_t* const> raisingComments,
                            const VPenaltyVerifyArgs& verify, VPenaltyEscalation escalation)
{
    // Leaves before the singleton is touched, so an excluded overstep is not verified and does not
    // need loaded tables.
    if (overstep.IsExcluded())
        return 0;
    const VDetectTables& tables =
        VSingleton<VDetectTables>::CheckInitialized(VDetectTables::Instance());
    int32_t penalty = lookup(tables, overstep.GetSetSpeeds().GetMaxSpeed());

    for (const wchar_t* comment : raisingComments)
    {
        if (overstep.HasComment(comment))
        {
            // The kinds that pass raising comments do not escalate, and the final floor would give
            // them 100 anyway, so here the lift decides only what VerifyPenalty receives.
            if (overstep.HasRestriction() && penalty < RESTRICTION_PENALTY_FLOOR)
                penalty = RESTRICTION_PENALTY_FLOOR;
            break;
        }
    }

    // Runs before the escalation, so it is given the points of the table and not those raised by
    // length.
    overstep.VerifyPenalty(penalty, TruncatePenaltyArgument(verify.norm),
                           TruncatePenaltyArgument(verify.radius),
                           TruncatePenaltyArgument(verify.wear));

    // The penalty is the row key of the escalation table, so one without a row drops to 0. A level
    // penalty of 4 over 45 m falls in (40, 50] and becomes 6; a gauge penalty of 5 over 10 m
    // becomes 7.
    switch (escalation)
    {
    case VPenaltyEscalation::Level:
        penalty = EscalateLevelPenaltyByLength(overstep.GetLength(), penalty);
        break;
    case VPenaltyEscalation::Gauge:
        penalty = EscalateGaugePenaltyByLength(overstep.GetLength(), penalty);
        break;
    case VPenaltyEscalation::None:
        break;
    }

    // Applied last so that a restriction still scores 100 when the escalation found no row, as for
    // a penalty of 7.
    const int32_t floor = overstep.HasRestriction() ? RESTRICTION_PENALTY_FLOOR : 0;
    return std::max(penalty, floor);
}

int32_t WidenTablePenalty(const VBasicOverstep& overstep, double wearNorm)
{
    // Returning ahead of the frame means that degree 0 skips the restriction floor too.
    if (overstep.IsExcluded() || overstep.GetDegree() == 0)
        return 0;
    return ComputeTablePenalty(
        overstep,
        [&overstep](const VDetectTables& tables, int32_t speed)
        {
            return VDetectTables::FindPenalty(
                tables.GetWidenTable(), TruncatePenaltyArgument(overstep.GetNorma()), speed,
                overstep.GetValue(), overstep.GetLength(), overstep.GetPassportRadius());
        },
        {}, VPenaltyVerifyArgs{overstep.GetNorma(), overstep.GetPassportRadius(), wearNorm},
        VPenaltyEscalation::Gauge);
}

int32_t NarrowTablePenalty(const VBasicOverstep& overstep, bool norm1520)
{
    return ComputeTablePenalty(
        overstep,
        [&overstep, norm1520](const VDetectTables& tables, int32_t speed)
        {
            // The norm is compared untruncated: 1520.4 takes the general narrowing table, although
            // the lookup below then receives 1520.
            const bool oldSleepers1520 = norm1520 && overstep.GetNorma() == 1520.0 && speed <= 200;
            const VPenaltyTable& table =
                oldSleepers1520 ? tables.GetNarrow1520Table() : tables.GetNarrowTable();
            return VDetectTables::FindPenalty(table, TruncatePenaltyArgument(overstep.GetNorma()),
                                              speed, overstep.GetValue(), overstep.GetLength(),
                                              0.0);
        },
        {}, VPenaltyVerifyArgs{overstep.GetNorma(), 0.0, 0.0}, VPenaltyEscalation::Gauge);
}

int32_t DistortionTablePenalty(const VBasicOverstep& overstep)
{
    return ComputeTablePenalty(
        overstep,
        [&overstep](const VDetectTables& tables, int32_t speed)
        {
            const double radius = overstep.GetPassportRadius();
            const double length = overstep.GetLength();
            const int32_t freight = overstep.GetSetSpeeds().GetSpeed(PENALTY_FREIGHT_CATEGORY);
            int32_t penalty = 0;
            // Both length limits are exclusive, so a wave of exactly 10 m goes straight to the
            // distortion table. At speed 100 and 9 m, a freight speed of 80 tries the short table
            // and 95 does not.
            if (length > 0 && length < 10 && PenaltySpeedWithin(speed, 61, 120) &&
                PenaltySpeedWithin(freight, 61, 90))
                penalty = VDetectTables::FindPenalty(tables.GetShortDistortionTable(), 0, speed,
                                                     overstep.GetValue(), length, radius);
            // Zero means either that the short table was not consulted or that it gave no points;
            // both fall through to here.
            if (penalty == 0)
                penalty = VDetectTables::FindPenalty(tables.GetDistortionTable(), 0, speed,
                                                     overstep.GetValue(), length, radius);
            return penalty;
        },
        DISTORTION_RAISING_COMMENTS, VPenaltyVerifyArgs{0.0, overstep.GetPassportRadius(), 0.0},
        VPenaltyEscalation::None);
}

int32_t PitTablePenalty(const VBasicOverstep& overstep)
{
    return ComputeTablePenalty(
        overstep,
        [&overstep](const VDetectTables& tables, int32_t speed)
        {
            // The 0 fills the norm argument, as pits are looked up by speed, value, length and
            // radius.
            return VDetectTables::FindPenalty(tables.GetPitTable(), 0, speed, overstep.GetValue(),
                                              overstep.GetLength(), overstep.GetPassportRadius());
        },
        PIT_RAISING_COMMENTS, VPenaltyVerifyArgs{0.0, overstep.GetPassportRadius(), 0.0},
        VPenaltyEscalation::None);
}

int32_t LevelTablePenalty(const VBasicOverstep& overstep)
{
    return ComputeTablePenalty(
        overstep,
        [&overstep](const VDetectTables& tables, int32_t speed)
        {
            // Radius is passed as 0.0 and the verification arguments stay at their zero defaults,
            // so neither step sees the passport radius.
            return VDetectTables::FindPenalty(tables.GetLevelTable(), 0, speed,
                                              overstep.GetValue(), overstep.GetLength(), 0.0);
        },
        {}, VPenaltyVerifyArgs{}, VPenaltyEscalation::Level);
}

int32_t RichTablePenalty(const VBasicOverstep& overstep)
{
    return ComputeTablePenalty(
        overstep,
        [&overstep](const VDetectTables& tables, int32_t speed)
        {
            return VDetectTables::FindPenalty(tables.GetRichTable(), 0, speed, overstep.GetValue(),
                                              overstep.GetLength(), overstep.GetPassportRadius());
        },
        RICH_RAISING_COMMENTS, VPenaltyVerifyArgs{0.0, overstep.GetPassportRadius(), 0.0},
        VPenaltyEscalation::None);
}
