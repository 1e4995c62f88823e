// VCalcOptions: the calculation option group (plan, curves, profile, gauge,
// wear, ballast, conicity, rolling surface, station tracks, image servers,
// imports, repairs), kept in ".calcoptions".
#pragma once

#include "calclib/options/options.h"

#include <string>

class VCalcOptions : public VOptions
{
public:
    // Registers the 84 options at their defaults.
    VCalcOptions();
    // The same, then binds the group to the file and loads it.
    explicit VCalcOptions(const std::wstring& path);

    static std::string ClassName() { return "VCalcOptions"; }

    // MIN_CURVE_ANGLE in angular minutes, 10 below it for lower, 10 above it
    // otherwise; throws when the value is not a number.
    double GetMinCurveAngle(bool lower) const;
};
