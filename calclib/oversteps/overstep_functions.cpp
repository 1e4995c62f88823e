/*
 * Answers small questions about oversteps and curves and keeps no changing state of its own. The
 * curve test and the speed text fetch their options at each call, so their answers follow the
 * options then loaded. The coordinate search and the sort work directly on the deque they are
 * given and copy no records.
 */
#include "calclib/oversteps/overstep_functions.h"

#include "baselib/geometry.h"
#include "baselib/singleton.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

bool IsCoordInAnyOverstep(const std::deque<VBasicOverstepPtr>& oversteps, double x)
{
    for (const VBasicOverstepPtr& o : oversteps)
    {
        if (!o)
            continue;
        const double a = o->GetStart();
        const double b = o->GetEnd();
        // The start may lie above the end: a record from 120 to 100 still contains 110.
        if (std::min(a, b) <= x && x <= std::max(a, b))
            return true;
    }
    return false;
}

bool IsSignificantCurve(double angle, double length, bool lowerAngle)
{
    const VCalcOptions& options =
        VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
    // The half is truncated before the conversion to radians: 25 minutes give 12.5, then 12, which
    // is 0.2 degrees or about 0.00349 rad.
    const double minutes = std::trunc(0.5 * options.GetMinCurveAngle(lowerAngle));
    const double minLength = options.GetOption(L"MIN_CURVE_LENGTH")->GetDouble();
    const double limit = minutes / 60.0 * M_PI / 180.0;
    return std::fabs(angle) > limit && length > minLength;
}

std::wstring SpeedsToText(const VSpeeds& speeds)
{
    const VDetectOptions& options = CheckedDetectOptions();
    return options.IsInstruction436p() ? speeds.ToShortString() : speeds.ToString();
}

bool IsKindInStaticSet(int32_t reason)
{
    static const std::unordered_set<int32_t> reasons = {1, 3, 4, 5, 6, 7, 9, 10, 11, 12};
    return reasons.count(reason) != 0;
}

void SortOverstepRange(std::deque<VBasicOverstepPtr>::iterator first,
                       std::deque<VBasicOverstepPtr>::iterator last)
{
    // NaN would break the ordering that std::sort relies on.
    auto key = [](const VBasicOverstepPtr& o) {
        // The key is read anew at each comparison, so coordinates must not change during the sort.
        // Records without a number share one infinite key and count as equal.
        const double x = o->GetAbsCoord();
        return std::isnan(x) ? HUGE_VAL : x;
    };
    std::sort(first, last,
              [&key](const VBasicOverstepPtr& a, const VBasicOverstepPtr& b) { return key(a) < key(b); });
}
