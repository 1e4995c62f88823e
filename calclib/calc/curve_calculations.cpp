/*
 * Forwards each step of curve marking to the curve's own model operations, and the level deviation
 * to its update function, so the steps share no state but the curve and data set passed in.
 */
#include "calclib/calc/curve_calculations.h"

#include "calclib/calc/curves.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/level_zero_line.h"

void SetDefaultLevelMarks(VCurve& curve, VDataSet& dataSet)
{
    curve.BuildLevelMarksFromPlan(dataSet);
}

bool CompleteCurve(VCurve& curve, VDataSet& dataSet)
{
    // Averaging comes first: it turns level pairs too small to count into 0, and the alignment can
    // then recognise a curve without elevation and move its level marks onto the plan marks.
    curve.AverageLevelPairs();
    curve.AlignLevelMarks(dataSet);
    return true;
}

bool CheckCurve(const VCurve& curve, bool strict)
{
    return curve.IsValid(strict);
}

void PrepareModelCurve(VCurve& curve, VDataSet& dataSet)
{
    curve.SetSpeedsFromAprinfo(dataSet);
}

void OptimizeCurve(VCurve& curve, VDataSet& dataSet, bool passport)
{
    curve.FitPlan(dataSet, passport);
}

void CalculateCurve(VCurve& curve, VDataSet& dataSet)
{
    curve.FitLevel(dataSet);
}

void UpdateModelCurve(VCurve& curve, VDataSet& dataSet)
{
    // A stored curve is not checked: one without a body keeps its speeds
    // rather than abort the copy of the whole list.
    if (curve.GetPlanMarks().size() >= 2)
        curve.SetSpeedsFromAprinfo(dataSet);
}

bool CalculateDiffLevel(VDiffLevel& target, VCurveList& curves, const VParameter& level,
                        const VAbsCoordData& absCoord, int32_t, int64_t currentIndex)
{
    return UpdateLevelDeviation(target, curves, level, absCoord,
                                static_cast<uint64_t>(currentIndex));
}
