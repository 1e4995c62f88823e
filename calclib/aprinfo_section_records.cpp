#include "calclib/aprinfo_section_records.h"

#include <cmath>

std::wstring VAprinfoChamJointRecord::GetKindText() const
{
    switch (value)
    {
    case 1:
        return L"Уравн.стык";
    case 2:
        return L"Уравн.прибор";
    case 3:
        return L"Не указано";
    default:
        return std::wstring();
    }
}

std::wstring GetTestrunMachineText(int32_t machine)
{
    switch (machine)
    {
    case 1:
        return L"ВПО";
    case 2:
        return L"ВПО или ВПР";
    case 3:
        return L"ВПО + ВПР";
    case 4:
        return L"ВПО + ВПР + ДСП";
    default:
        return std::wstring();
    }
}

std::wstring VAprinfoDistRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

std::wstring VAprinfoDivisionRecord::GetPchNum() const
{
    return distType + L"-" + pchCode;
}

std::wstring VAprinfoDivisionRecord::GetAdminSectionText(const std::wstring& separator) const
{
    // The separators after the distance and the section depend only on what
    // was written before them, so a missing section leaves "ПЧ-12//ПД-1".
    std::wstring r;
    if (!pchCode.empty())
        r += distType + L"-" + pchCode;
    if (!r.empty())
        r += separator;
    if (!pchuCode.empty())
        r += L"ПЧУ-" + pchuCode;
    if (!r.empty())
        r += separator;
    if (!pdCode.empty())
        r += L"ПД-" + pdCode;
    if (!r.empty() && !pdbCode.empty())
        r += separator;
    if (!pdbCode.empty())
        r += L"ПДБ-" + pdbCode;
    return r;
}

bool VAprinfoDivisionRecord::IsEmpty() const
{
    return pchCode.empty() && pchuCode.empty() && pdCode.empty() && pdbCode.empty();
}

void VAprinfoZLRecord::UpdateType(bool narrow)
{
    const double t = narrow ? 5.0 : 10.0;
    const bool baseNear = std::fabs(value_base) < t;
    const bool endNear = std::fabs(value_end) < t;
    if (baseNear && endNear)
        zlType = 1;
    else if (baseNear || endNear)
        zlType = 2;
    else if (std::fabs(value_base - value_end) < 0.1 && value_base * value_end > 0)
        zlType = 3;
    else
        zlType = 4;
}

double VAprinfoZLRecord::GetDelta(double x, bool fromBase) const
{
    const double d = value_end - value_base;
    const double w = end - base;
    return fromBase ? d * (x - base) / w : d * (end - x) / w;
}
