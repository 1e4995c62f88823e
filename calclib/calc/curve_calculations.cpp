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

void CopyCurveList(VCurveList& target, const VCurveList& source, const VAbsCoordData& from,
                   const VAbsCoordData& to)
{
    std::vector<VCurve> curves = source.GetItems();
    if (&from != &to)
    {
        auto move = [&](uint64_t frame)
        {
            if (frame >= from.GetCount() || to.GetCount() == 0)
                return frame;
            return static_cast<uint64_t>(to.FindIndex(from.GetItem(frame), true));
        };
        for (VCurve& curve : curves)
        {
            VCurve moved(curve.IsModel());
            for (const VCurveMark& m : curve.GetPlanMarks())
                moved.AddPlanMark(move(m.index), m.value);
            for (const VCurveMark& m : curve.GetLevelMarks())
                moved.AddLevelMark(move(m.index), m.value);
            curve = moved;
        }
    }
    target.Clear();
    target.GetItems() = std::move(curves);
}

bool CalculateDiffLevel(VDiffLevel&, VCurveList&, const VParameter&, const VAbsCoordData&, int32_t,
                        int64_t)
{
    return false;
}
