/*
 * Keeps the scale, origin, reference position and direction of both axes and turns values into
 * device points and back. GetDrawingTransform copies this state into a VDrawingTransform, and
 * ToDrawingX and ToDrawingY take a fresh copy per call. ToValueX and ToValueY invert it without
 * the rounding. The fits overwrite origin and position, then try the scale steps in ascending
 * order through the same transform.
 */
#include "grlib/axes.h"

#include "baselib/exception.h"
#include "baselib/geometry.h"
#include "baselib/log.h"
#include "grlib/data_provider.h"

#include <cfloat>
#include <cmath>
#include <iterator>
#include <stdexcept>

VAxisScale::VAxisScale()
{
    // Built by repeated addition on purpose: the accumulated values are the
    // steps (0.09999999999999999 and 0.1 both), which stored scales rely on.
    struct Run
    {
        double start, increment, bound;
        bool inclusive;
    };
    // Only the last run takes its bound, so 1000 is a step. Summing 0.01 ten times gives
    // 0.09999999999999999, still below 0.1, so the first run keeps it as its tenth step.
    static const Run runs[] = {{0.01, 0.01, 0.1, false},
                               {0.1, 0.1, 1.0, false},
                               {2.0, 1.0, 10.0, false},
                               {15.0, 5.0, 100.0, false},
                               {150.0, 50.0, 1000.0, true}};
    for (const Run& run : runs)
    {
        double value = run.start;
        do
        {
            steps.insert(value);
            value += run.increment;
        } while (run.inclusive ? value <= run.bound : value < run.bound);
    }
    current = *steps.begin();
}

void VAxisScale::Set(double value)
{
    if (!std::isfinite(value) || value <= 0.0)
    {
        VLogMessage(2) << L"Масштаб оси не изменён: недопустимое значение " << value;
        return;
    }
    // The value stays a step for later fits: Set(1.0) adds 1 between 0.9999999999999999 and 2. A
    // NaN here would break the order of the set.
    steps.insert(value);
    current = value;
}

double VAxisScale::GetStep(size_t index) const
{
    if (index >= steps.size())
        throw std::out_of_range("VAxisScale::GetStep: index " + std::to_string(index));
    return *std::next(steps.begin(), static_cast<std::ptrdiff_t>(index));
}

VAxes::VAxes(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device)
    : area(std::move(area)), device(std::move(device)), fixedMinY(DBL_MAX), fixedMaxY(-DBL_MAX)
{
    if (!this->area || !this->device)
        ThrowNullPointer(__FILE__, __LINE__);
}

bool VAxes::Get() const
{
    return area->Get();
}

void VAxes::AddProvider(const std::shared_ptr<VDataProvider>& provider)
{
    if (!provider)
        ThrowNullPointer(__FILE__, __LINE__);
    providers.push_back(provider);
}

// Uses the current scale and position, so set these first. At 40 units per cm, scale 2, W 1000 and
// position 50, the origin becomes the value plus 25.
void VAxes::SetStartX(double value)
{
    // The start edge is x = 0 for direction +1 and x = W for -1; in both
    // cases the reference line lies position_x percent of W away from it.
    originX = value + scaleX.Get() * area->GetWidth() * positionX * 0.01 / device->GetUnitsPerCmX();
}

double VAxes::GetEndX() const
{
    return GetMaxX();
}

double VAxes::ToValueX(double x) const
{
    const double h = device->GetUnitsPerCmX(), w = area->GetWidth(), sx = scaleX.Get();
    if (directionX > 0)
        return sx * (x - w * positionX * 0.01) / h + originX;
    return sx * ((100.0 - positionX) * w * 0.01 - x) / h + originX;
}

VDrawingTransform VAxes::GetDrawingTransform() const
{
    VDrawingTransform t;
    const double w = area->GetWidth(), hh = area->GetHeight();
    t.forwardX = directionX > 0;
    t.unitsX = device->GetUnitsPerCmX();
    t.originX = originX;
    t.scaleX = scaleX.Get();
    // Kept in the grouping of the direct formulas, so that every point
    // rounds as it always did.
    t.offsetX = t.forwardX ? w * positionX * 0.01 : (100.0 - positionX) * w * 0.01;
    t.upwardY = directionY > 0;
    t.unitsY = device->GetUnitsPerCmY();
    t.originY = originY;
    t.scaleY = scaleY.Get();
    t.offsetY = hh * positionY * 0.01;
    // Zero turns wrapping off and keeps a zero height out of fmod. With a height of 200, a y of
    // -30 wraps to 170.
    t.wrapHeight = t.upwardY && wrapY && hh > 0 ? hh : 0.0;
    return t;
}

double VAxes::ToValueY(double y) const
{
    // Wrapping draws many values at one y, so there is no single value to return.
    if (wrapY)
        return 0.0;
    const double v = device->GetUnitsPerCmY(), hh = area->GetHeight(), sy = scaleY.Get();
    if (directionY > 0)
        return sy * (hh * positionY * 0.01 - y) / v + originY;
    return originY - sy * (hh * positionY * 0.01 - y) / v;
}

double VAxes::GetMinX() const
{
    return directionX > 0 ? ToValueX(0) : ToValueX(area->GetWidth());
}

double VAxes::GetMaxX() const
{
    return directionX > 0 ? ToValueX(area->GetWidth()) : ToValueX(0);
}

double VAxes::GetMinY() const
{
    return directionY > 0 ? ToValueY(area->GetHeight()) : ToValueY(0);
}

double VAxes::GetMaxY() const
{
    return directionY > 0 ? ToValueY(0) : ToValueY(area->GetHeight());
}

double VAxes::GetDataMinY() const
{
    double result = DBL_MAX;
    for (const auto& p : providers)
        result = std::min(result, p->GetMinY());
    return result;
}

double VAxes::GetDataMaxY() const
{
    double result = -DBL_MAX;
    for (const auto& p : providers)
        result = std::max(result, p->GetMaxY());
    return result;
}

void VAxes::FitX(double minX, double maxX)
{
    // Position and origin come first, since ToDrawingX reads them in the loop. At direction +1, 40
    // units per cm and w 1000, the range 0 to 100 fails at step 3 (x = -167) and fits at 4 (0 and
    // 1000).
    positionX = 50.0;
    originX = (minX + maxX) * 0.5;
    const double w = area->GetWidth();
    for (double step : scaleX.steps)
    {
        scaleX.current = step;
        if (ToDrawingX(minX) >= 0 && ToDrawingX(maxX) <= w)
            return;
    }
}

void VAxes::FitY(double minY, double maxY)
{
    positionY = 50.0;
    originY = (minY + maxY) * 0.5;
    const double hh = area->GetHeight();
    for (double step : scaleY.steps)
    {
        scaleY.current = step;
        // Both ends are checked against both edges, as direction -1 puts the largest value at the
        // bottom.
        const double top = ToDrawingY(maxY), bottom = ToDrawingY(minY);
        if (top >= 0 && top <= hh && bottom >= 0 && bottom <= hh)
            return;
    }
}

void VAxes::FitX()
{
    // With no providers the two limits cancel out, giving an origin of 0.
    double minX = DBL_MAX, maxX = -DBL_MAX;
    for (const auto& p : providers)
    {
        minX = std::min(minX, p->GetMinX());
        maxX = std::max(maxX, p->GetMaxX());
    }
    FitX(minX, maxX);
}

void VAxes::FitY()
{
    FitY(GetDataMinY(), GetDataMaxY());
}

void VAxes::FitFixedRangeY()
{
    // Until SetFixedRangeY is called the limits are inverted; HasFixedRangeY tells whether a range
    // is set.
    FitY(fixedMinY, fixedMaxY);
}
