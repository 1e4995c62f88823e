#include "calclib/detection/check_rich.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/situation/situation.h"

namespace
{
// Switch lookups over the overstep's range count a switch that touches it.
constexpr bool CHECK_RICH_INTERSECT = true;

bool CheckRichOptionYes(const VDetectOptions& options, const wchar_t* name)
{
    return options.GetOption(name)->IsYes();
}
} // namespace

bool VCheckRich::IsAccepted(const VBasicOverstep& overstep) const
{
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    const VSituation& situation = CheckedSituation();
    const double x = overstep.GetAbsCoord();
    auto baseRule = [&]
    {
        if (situation.GetRichSide(x) == side)
            return true;
        if (situation.IsOnZeroLineCurve(x))
            return false;
        return overstep.HasRestriction();
    };
    if (options.IsInstruction617())
        return baseRule();

    const VInterval range = overstep.GetRange();
    double limit = 1000;
    if (CheckRichOptionYes(options, L"ENABLE_RST_SIDEWAY_DETECTION"))
        limit = 0;
    else if (situation.FindSwitch1to22(range).found)
        limit = 1500;
    const double radius = situation.GetZeroLineRadius(x);
    if (situation.FindSwitch(range, side, CHECK_RICH_INTERSECT).found)
        return radius > limit && CheckRichOptionYes(options, L"ENABLE_RST_BOTH_SIDES_DETECTION");
    if (situation.GetSwitchSideCorrection(range, side, CHECK_RICH_INTERSECT).found)
        return radius > limit;
    return baseRule();
}
