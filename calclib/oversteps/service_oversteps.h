// Service overstep kinds: corrupt data on a picket or a km, a km without set
// speeds, the wheel diameter, a switched-off channel, and the control
// sections. They rate nothing; most show no value or length.
#pragma once

#include "baselib/search.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

// The picket number that holds the coordinate in the ride's situation
// (its error while no ride has initialised it).
int32_t GetServicePicket(double absCoord);
// The way coordinate of the coordinate rounded to whole metres in the ride's
// situation (the same error).
VWayCoord GetServiceWayCoord(double absCoord);

// Share of corrupt frames on one picket; Group is its group number.
template <int32_t Group> class VPkCorruptOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VPkCorruptOverstep() = default;
    // The share (%) of corrupt frames among those the detector held for the
    // picket, from the first frame's coordinate to the last's, under the
    // detector's type code; it lies midway.
    VPkCorruptOverstep(double first, double last, double share, uint32_t typeCode)
    {
        start = first;
        end = last;
        absCoord = (first + last) / 2;
        wayCoord = GetServiceWayCoord(absCoord);
        value = share;
        length = std::fabs(first - last);
        type = typeCode;
    }
    int32_t GetGroup() const override { return Group; }
    // "ПК%d" with the picket that holds the absolute coordinate.
    std::wstring GetMetreText() const override
    {
        return L"ПК" + std::to_wstring(GetServicePicket(GetAbsCoord()));
    }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
};

class VKmCorruptOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VKmCorruptOverstep() = default;
    // Over the km from begin to end, one metre before its far end: type
    // 10035, value 0, the ride's time base as time, length |end - begin|,
    // degree 0, the directions of the situation.
    VKmCorruptOverstep(double begin, double end, const VSituation& situation);
    int32_t GetGroup() const override { return 3; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
};

class VKmNoSpeedsOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VKmNoSpeedsOverstep() = default;
    // As VKmCorruptOverstep with type 10080, except that a km of 10 m or
    // less holds it at its middle.
    VKmNoSpeedsOverstep(double begin, double end, const VSituation& situation);
    int32_t GetGroup() const override { return 3; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
};

class VWheelDiameterOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VWheelDiameterOverstep() = default;
    // At x, the coordinate error (m per km) to one decimal as value and both
    // real attributes, type 10038, length 1, degree 0; the comment "в норме"
    // below 5 in magnitude, else "не в норме"; the situation attached.
    VWheelDiameterOverstep(double x, double error, const VSituation& situation);
    int32_t GetGroup() const override { return 3; }
    bool IsDisplayed() const override { return false; }
    bool IsReported() const override { return false; }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
};

// The notice of a measuring channel that is switched off.
class VFallbackOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return group; }
    // While SHOW_FALLBACK_OVERSTEPS is "Да", read at each call.
    bool IsDisplayed() const override;
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }

    std::wstring text;
    int32_t group = 0;
};

// A control section's statistic against its norm.
class VControlSectionOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    VControlSectionOverstep() = default;
    // The statistic of the run under the control-section type code: the
    // mean for the mean codes, else the deviation of the valid points (0
    // when none is valid); the section's reference of the measured
    // parameter's data type as norm; the verdict as the comment "в норме!"
    // or "не в норме!", and "(value/norm)" while SHOW_CONTROL_SECTION_VALUES
    // is on. A data type that has no reference columns raises the
    // VSimpleException of GetCheckSectionType.
    VControlSectionOverstep(const VExcessPtr& run, const VSituation& situation, uint32_t typeCode,
                            int32_t parameter);

    // The codes whose statistic is the mean.
    static const std::set<uint32_t>& MeanTypes();
    // The verdict of a statistic against its reference by the base type's
    // rule: a difference of at most 1 (gauge, wear and canting means),
    // 4 % of the reference plus 2 (level mean), 20 (ballast shoulder), 10
    // (sleeper-box filling), or a per-cent difference of at most 15 (most
    // deviations) or 25 (level deviation); a per-cent rule against a
    // reference of 0 fails. Other codes are always in norm.
    static bool IsWithinNorm(uint32_t baseType, double value, double norma);

    int32_t GetGroup() const override { return 8; }
    // 3 within the norm, else 4.
    int32_t GetStatusLevel() const override;
    // "%1% %2%": the base short name and the comment text.
    std::wstring GetShortName() const override;
    // The gauge and level means (29, 30); their deviations (44, 45) only
    // while SHOW_CONTROL_SECTION_SKO is on, read at each call.
    bool IsDisplayed() const override;
    bool IsReported() const override { return false; }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};
