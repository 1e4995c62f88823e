#include "calclib/calc/curve_calculations.h"

#include "calclib/calc/curves.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/dataset/series_data.h"

void SetDefaultLevelMarks(VCurve&, VDataSet&) {}

bool CompleteCurve(VCurve&, VDataSet&)
{
    return false;
}

bool CheckCurve(const VCurve&, bool)
{
    return false;
}

void PrepareModelCurve(VCurve&, VDataSet&) {}

void OptimizeCurve(VCurve&, VDataSet&, bool) {}

void CalculateCurve(VCurve&, VDataSet&) {}

void UpdateModelCurve(VCurve&, VDataSet&) {}

bool CalculateDiffLevel(VDiffLevel&, VCurveList&, const VParameter&, const VAbsCoordData&, int32_t,
                        int64_t)
{
    return false;
}
