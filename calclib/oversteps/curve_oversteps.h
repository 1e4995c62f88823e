// Overstep kinds of curves: unbalanced acceleration (on the average, on the
// horizontal plane, and by the older and the tilting-train rules), its rate
// of change, the tap and its mismatch, and the curve information line.
// Their numbers are accelerations, shown with two decimals and no degree or
// penalty text.
//
// The constructors that take a curve window read its first, middle and last
// frames and raise std::out_of_range for an empty window (or an empty run);
// they raise the singletons' errors while the options or the situation are
// not loaded. The degree of every kind here stays 0: an acceleration record
// is rated by the speed restriction it imposes.
#pragma once

#include "baselib/search.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/oversteps/basic_overstep.h"

#include <string>

class VCurveCalc;
class VSituation;

class VAnpAverageOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The mean acceleration of the category over the window (56), with the
    // category's speed lowered by 5 km/h while the mean at the lowered
    // speed still breaks the norm; a restricted record moves to the median
    // coordinate of the frames faster than the restriction. Excluded with
    // "Сбой аппаратуры" when fewer than half of the frames are valid, and
    // with "Близкое к предельному" when only the close-to-unsafe norm is
    // broken.
    VAnpAverageOverstep(const VCurveCalc& window, VTrainCategory category,
                        const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    VTrainCategory category = 0;
};

class VAnpHorizontalOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // A run of the category's acceleration above the horizontal norm (57):
    // the largest signed value of the run, lowered by 5 km/h while the
    // largest acceleration of the window's frames within the run breaks the
    // norm of the passport radius.
    VAnpHorizontalOverstep(const VExcessPtr& run, const VCurveCalc& window,
                           VTrainCategory category, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    VTrainCategory category = 0;
};

class VAnpOverstepOld : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // Passenger trains by the older rule (19): the window's largest
    // acceleration above 0.7 over a window longer than 20 m.
    VAnpOverstepOld(const VCurveCalc& window, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VAnpOverstepTalgo : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // Tilting trains by the older rule (19): above 1.
    VAnpOverstepTalgo(const VCurveCalc& window, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VPsiOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // A run of the category's rate of change above its norm (58): the
    // largest signed value, lowered by 5 km/h while the largest rate of the
    // window within the run breaks the norm.
    VPsiOverstep(const VExcessPtr& run, const VCurveCalc& window, VTrainCategory category,
                 const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
    VTrainCategory category = 0;
};

class VPsiOverstepOld : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // Passenger trains by the older rule (58): the window's largest rate,
    // lowered while it stays above 0.6 over a window longer than 20 m.
    VPsiOverstepOld(const VCurveCalc& window, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VPsiOverstepTalgo : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // Tilting trains by the same rule.
    VPsiOverstepTalgo(const VCurveCalc& window, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
};

class VTapMismatchOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The spread of the zero lines' acceleration of the category over a
    // window of a level transition that disagrees with the plan (10083), at
    // the lowest speeds of the window; no restriction. Excluded with
    // "Сбой аппаратуры" when fewer than half of the frames are valid and
    // with "Стрелка или уравнительный прибор" on a switch.
    VTapMismatchOverstep(const VCurveCalc& window, VTrainCategory category,
                         const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    VTrainCategory category = 0;
};

class VTapOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The steepest level ramp of a level transition window (59), the
    // category's speed lowered by 5 km/h while the ramp breaks the taper
    // norm at it (never below 0). Excluded with "Сбой аппаратуры" when
    // fewer than half of the frames are valid.
    VTapOverstep(const VCurveCalc& window, VTrainCategory category, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    std::wstring GetDegreeText() const override { return std::wstring(); }
    std::wstring GetValueText() const override;
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetPenaltyText() const override { return std::wstring(); }
    VTrainCategory category = 0;
};

// A line of information on a curve, shown in the metre column.
class VCurveInfoOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    // The line of a curve (95) with its radius from the plan window, its
    // level from the level window and its wear from the plan window, placed
    // in the middle of the windows' overlap (of the plan window when they
    // do not overlap).
    VCurveInfoOverstep(const VCurveCalc& plan, const VCurveCalc& level,
                       const VSituation& situation);
    // The same from the plan window alone, placed at its middle frame.
    VCurveInfoOverstep(const VCurveCalc& plan, const VSituation& situation);
    int32_t GetGroup() const override { return 1; }
    // "%1% %2% %3%": the metres of the way coordinate, the short name of the
    // base type and the comment text.
    std::wstring GetMetreText() const override;
    std::wstring GetShortName() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
    // Whole metres, whole mm and whole mm.
    double radius = 0;
    double level = 0;
    double wear = 0;
};

// "R:%1% H:%2% И:%3%" of a curve: the radius, the magnitudes of the level and
// of the wear, each to the nearest whole number.
std::wstring CurveInfoComment(double radius, double level, double wear);
