/*
 * Checks curve labels, works out the turning angle of a plan curve and resets curve records. The
 * angle sum needs labels in ascending order, which CheckLabels reports on but does not enforce.
 */
#include "calclib/aprinfo_curves.h"

#include <cmath>

std::wstring VAprinfoBaseCurve::CheckLabels() const
{
    if (label.size() % 2 != 0)
        return L"Нечетное число меток на кривой";
    // Equal neighbouring coordinates pass; only a step back fails.
    for (size_t i = 1; i < label.size(); ++i)
        if (label[i].coord < label[i - 1].coord)
            return L"Неверный порядок меток на кривой";
    return std::wstring();
}

double VAprinfoPlanCurve::GetAngle() const
{
    if (std::fabs(angle) > 0)
        return angle;
    // Area under the curvature diagram by trapezoids; a curvature of 1
    // corresponds to a radius of 50000 m.
    double sum = 0.0;
    for (size_t i = 1; i < label.size(); ++i)
        sum += (double(label[i - 1].value) + double(label[i].value)) * 0.5 *
               (label[i].coord - label[i - 1].coord);
    // A constant curvature of 50 over 100 m sums to 5000, which gives 0.1 radian, about 5.73
    // degrees.
    return sum / 50000.0 * 57.29577951308232;
}

void VAprinfoPlanCurve::Clear()
{
    base = 0.0;
    end = 0.0;
    isThere = false;
    label.clear();
    orientation = 0;
    latStart = latEnd = longStart = longEnd = 0.0;
    angle = 0.0;
    id = -1;
    radius.clear();
}

void VAprinfoLevelCurve::Clear()
{
    base = 0.0;
    end = 0.0;
    isThere = false;
    label.clear();
    radius.clear();
}
