// Overstep kinds of the rails: canting (rail inclination) and the NPK
// inclination with their control and summary records, rail wear (side,
// express and external wear) and rail gaps.
//
// Canting and inclination values are slopes in percent, shown as "1/n".
#pragma once

#include "baselib/search.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <deque>
#include <string>

class VCantingOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VCantingOverstep() = default;
    // The canting run of the rail on the side (-1 left, 1 right): its
    // steepest point when too steep, else its flattest; never restricts, is
    // always marked close to the limit and excluded.
    VCantingOverstep(const VExcessPtr& run, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    // A quarter of the length to nearest, whatever the degree.
    uint64_t GetAmount() const override;
    double GetExtraValue() const override { return extraValue; }
    int32_t GetStatusLevel() const override { return 0; }
    bool IsDisplayed() const override { return true; }
    bool IsReported() const override { return true; }
    // The slope text of value / 100.
    std::wstring GetValueText() const override;

    // The mean of the run's valid points.
    double extraValue = 0.0;
    // The level zero line at the coordinate.
    double zeroLineLevel = 0.0;
};

class VNPKOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VNPKOverstep() = default;
    // The inclination run of the rail on the side, as the canting is
    // judged; the level of the zero line is its second value. No
    // restriction.
    VNPKOverstep(const VExcessPtr& run, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    double GetExtraValue() const override { return extraValue; }
    int32_t GetStatusLevel() const override { return 0; }
    bool IsDisplayed() const override { return false; }
    bool IsReported() const override { return false; }
    std::wstring GetValueText() const override;

    double extraValue = 0.0;
    double zeroLineLevel = 0.0;
};

class VControlCantingOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 4; }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
    std::wstring GetCommentText() const override { return std::wstring(); }
};

class VControlNPKOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 4; }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
    std::wstring GetCommentText() const override { return std::wstring(); }
};

class VSummaryCantingOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VSummaryCantingOverstep() = default;
    // The records of one side of one km, in order (at least one): from the
    // first to the last, at the smaller of their coordinates, of the first
    // one's side, the summed length, the largest value when the first one's
    // is above 5 and else the smallest. Types 79 and 80 (1079 and 1080 with a member of 10041 or 10042),
    // the latter with the comment ">85 мм". The queue is read here only.
    VSummaryCantingOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    int32_t GetStatusLevel() const override { return 4; }
    bool IsDisplayed() const override { return true; }
    bool IsReported() const override { return true; }
    std::wstring GetValueText() const override;
};

class VSummaryNPKOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VSummaryNPKOverstep() = default;
    // The records of one side of one km, in order (at least one): from the
    // first to the last, at the smaller of their coordinates, of the first
    // one's side, the summed length, the largest value when the first one's
    // is above 5 and else the smallest. Types 106 and 107 (1106 and 1107 with a member of 10078 or 10079),
    // the latter with the comment ">85 мм". The queue is read here only.
    VSummaryNPKOverstep(const std::deque<VBasicOverstepPtr>& members, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    int32_t GetStatusLevel() const override { return 0; }
    bool IsDisplayed() const override { return true; }
    bool IsReported() const override { return true; }
    std::wstring GetValueText() const override;
};

class VWearOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWearOverstep() = default;
    // The side-wear run of the rail on the side (-1 left, 1 right, 0 the
    // outer rail of a curve): its largest wear, the speed restriction it
    // imposes (searched down the wear ladder, or by 5 km/h on the largest
    // value under WEAR_RESTRICTION_BY_MAX_VALUE), and close to the limit
    // and excluded when it restricts nothing. No search on a switch, next
    // to an expansion device or, under "ЦДИ-436/р", for a run shorter than
    // 5 m.
    VWearOverstep(const VExcessPtr& run, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
};

class VWearExpress : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWearExpress() = default;
    // The express-wear run of the rail on the side: its largest wear at the
    // middle of the run, no restriction (all speeds 0), no a-priori
    // attributes; the ends corrected by the track-marker bindings, or kept
    // raw with the comment "неточная координата" while there are none.
    VWearExpress(const VExcess& run, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 6; }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};

// Wear of the non-working edge.
class VExtWearOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    double GetExtraValue() const override { return extraValue; }
    // "<type code> / <value to one decimal>", such as "10014 / 16.3".
    std::wstring GetDescription() const override;

    // The mean of the run.
    double extraValue = 0.0;
};

class VZazorOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VZazorOverstep() = default;
    // The gap at a joint of the rail on the side (-1 left, else right) with
    // the rail temperature of its frame: the restriction lowered by 5 km/h
    // while the gap still breaks the norm of the lowered speeds (only gaps
    // above 30 mm restrict), close to the limit ("?", not excluded) when it
    // restricts nothing.
    VZazorOverstep(const VPoint& gap, double temperature, int32_t side,
                   const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    // The comments in order, each after one blank, without those that are a
    // rail temperature as a whole (such as "-12 °C").
    std::wstring GetListComment() const override;

    // The gap size recorded for the joint (36 mm when none is).
    double zazorSize = 0;
    double temperature = 0;
    // The side rail of the joint's side is listed there.
    bool sideRail = false;
    // A switch of the side lies within SWITCH_X_TOLERANCE.
    bool atSwitch = false;
};

// A series of fused joints (gaps of zero) of one rail.
class VZeroZazorOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VZeroZazorOverstep() = default;
    // From the first to the last fused joint, count joints; the temperature
    // of the frame that closed the series.
    VZeroZazorOverstep(double first, double last, size_t count, double temperature, int32_t side,
                       const VSituation& situation);
    int32_t GetGroup() const override { return 2; }
};

class VZazorExpress : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VZazorExpress() = default;
    // A gap above the express threshold; ends corrected as for VWearExpress.
    VZazorExpress(const VPoint& gap, int32_t side, const VSituation& situation);
    int32_t GetGroup() const override { return 6; }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};
