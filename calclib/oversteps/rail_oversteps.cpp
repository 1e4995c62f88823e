#include "calclib/oversteps/rail_oversteps.h"

#include "baselib/geometry.h"
#include "calclib/oversteps/overstep_kind_rules.h"

// g++ 12 warns about its own <regex> internals at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

namespace
{
// Canting and inclination values are percent slopes.
std::wstring RailSlopeText(double percent)
{
    return SlopeToText(percent / 100);
}

// A rail temperature written as a comment of its own.
const std::wregex& RailTemperatureComment()
{
    static const std::wregex expression(L"\\s*-?\\s*[0-9]+\\s*°C\\s*",
                                        std::regex_constants::ECMAScript);
    return expression;
}
} // namespace

uint64_t VCantingOverstep::GetAmount() const
{
    return CantingAmount(GetLength());
}

std::wstring VCantingOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VNPKOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VControlCantingOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VControlNPKOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VSummaryCantingOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VSummaryNPKOverstep::GetValueText() const
{
    return RailSlopeText(GetValue());
}

std::wstring VZazorOverstep::GetListComment() const
{
    std::wstring text;
    for (const std::wstring& comment : comments)
        if (!std::regex_match(comment, RailTemperatureComment()))
            text += L" " + comment;
    return text;
}
