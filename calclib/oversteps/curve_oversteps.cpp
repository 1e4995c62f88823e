/*
 * Turns the stored values of the curve records into display text. Five record kinds pass their
 * value through one shared formatter, so a change there alters them all, while the information
 * line joins its way coordinate, type name and comment into the metre column.
 */
#include "calclib/oversteps/curve_oversteps.h"

#include "calclib/oversteps/overstep_types.h"

#include <boost/format.hpp>

namespace
{
std::wstring CurveKindValueText(double value)
{
    return (boost::wformat(L"%0.2f") % value).str();
}
} // namespace

std::wstring VAnpAverageOverstep::GetValueText() const
{
    return CurveKindValueText(GetValue());
}

std::wstring VAnpHorizontalOverstep::GetValueText() const
{
    return CurveKindValueText(GetValue());
}

std::wstring VPsiOverstep::GetValueText() const
{
    return CurveKindValueText(GetValue());
}

std::wstring VTapMismatchOverstep::GetValueText() const
{
    return CurveKindValueText(GetValue());
}

std::wstring VTapOverstep::GetValueText() const
{
    return CurveKindValueText(GetValue());
}

std::wstring VCurveInfoOverstep::GetMetreText() const
{
    return (boost::wformat(L"%1% %2% %3%") % GetWayCoord().m %
            GetOverstepShortName(GetBaseType()) % GetCommentText())
        .str();
}
