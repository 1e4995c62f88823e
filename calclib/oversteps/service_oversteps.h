// Service overstep kinds: corrupt data on a picket or a km, a km without set
// speeds, the wheel diameter, a switched-off channel, and the control
// sections. They rate nothing; most show no value or length.
#pragma once

#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <string>

// The picket number that holds the coordinate in the ride's situation
// (its error while no ride has initialised it).
int32_t GetServicePicket(double absCoord);

// Share of corrupt frames on one picket; Group is its group number.
template <int32_t Group> class VPkCorruptOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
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
    int32_t GetGroup() const override { return 3; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
};

class VKmNoSpeedsOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetGroup() const override { return 3; }
    std::wstring GetMetreText() const override { return std::wstring(); }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
};

class VWheelDiameterOverstep : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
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
    int32_t GetGroup() const override { return 8; }
    std::wstring GetValueText() const override { return std::wstring(); }
    std::wstring GetLengthText() const override { return std::wstring(); }
    std::wstring GetRestrictionText() const override { return std::wstring(); }
    std::wstring GetListComment() const override { return std::wstring(); }
};
