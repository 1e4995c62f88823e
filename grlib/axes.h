// The value-to-device transform of one area of a page.
//
// Y scales are value units per centimetre of paper, X scales metres of track
// (value units) per centimetre. Device coordinates are relative to the
// area's top-left corner (elements paint after VArea::BeginPaint). The
// reference lines lie at position_x percent of the width from the left and
// position_y percent of the height from the top; origin_x and origin_y are
// the values on them. Direction +1 lets values grow to the right and
// upwards, -1 reverses the axis. Rounding is floor(v + 0.5).
#pragma once

#include "grlib/drawing.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VDataProvider;

// The steps of one axis: an ascending set of scales, one of them current.
// A new scale holds 63 steps built by repeated addition (so 0.09999999999999999
// and 0.1 are two steps and 1, 10, 100 are none); the current one is 0.01.
class VAxisScale
{
public:
    VAxisScale();
    // Inserts the value when new and makes it current. Zero, negative and
    // non-finite values are ignored (logged): they would divide by zero in
    // the transforms and make grid loops endless.
    void Set(double value);
    double Get() const { return current; }
    size_t GetStepCount() const { return steps.size(); }
    // Ascending; throws std::out_of_range past the count.
    double GetStep(size_t index) const;

private:
    friend class VAxes;
    std::set<double> steps;
    double current;
};

// The value-to-device transform of VAxes taken once, for loops over many
// points: the same arithmetic as VAxes::ToDrawingX and ToDrawingY (so the
// same device points to the last bit), without re-reading the device, the
// area and the scales per point. Valid while the axes and the area stay as
// they were when it was taken.
class VDrawingTransform
{
public:
    double X(double value) const
    {
        return RoundHalfUp(forwardX ? unitsX * (value - originX) / scaleX + offsetX
                                    : unitsX * (originX - value) / scaleX + offsetX);
    }
    double Y(double value) const
    {
        double y;
        if (upwardY)
        {
            y = offsetY - unitsY * (value - originY) / scaleY;
            if (wrapHeight > 0)
            {
                y = std::fmod(y, wrapHeight);
                if (y < 0)
                    y += wrapHeight;
            }
        }
        else
        {
            y = unitsY * (value - originY) / scaleY + offsetY;
        }
        return RoundHalfUp(y);
    }

private:
    friend class VAxes;
    static double RoundHalfUp(double v) { return std::floor(v + 0.5); }
    bool forwardX = true, upwardY = true;
    double unitsX = 0, originX = 0, scaleX = 1, offsetX = 0;
    double unitsY = 0, originY = 0, scaleY = 1, offsetY = 0;
    // The area's height when Y wraps, else 0.
    double wrapHeight = 0;
};

class VAxes : public VActiveObject
{
public:
    // Throws "Null pointer %1%:%2%" when either is null.
    VAxes(std::shared_ptr<VArea> area, std::shared_ptr<VDrawingDevice> device);

    // The active flag of the area: true while the pointer is inside it.
    bool Get() const override;

    void SetScaleX(double value) { scaleX.Set(value); }
    void SetScaleY(double value) { scaleY.Set(value); }
    void SetOriginX(double value) { originX = value; }
    void SetOrigin(double value) { originY = value; }
    void SetMargin(double percent) { positionY = percent; }
    void SetDirectionX(bool reversed) { directionX = reversed ? -1.0 : 1.0; }
    void SetDirectionY(bool reversed) { directionY = reversed ? -1.0 : 1.0; }
    void AddProvider(const std::shared_ptr<VDataProvider>& provider);
    // Moves the X origin so that the value lies at the edge where X values
    // start: the left edge for direction +1, the right edge for -1.
    void SetStartX(double value);
    // The value at the edge opposite the start edge.
    double GetEndX() const;

    // Set by hosts; no operation of the library does.
    void SetWrapY(bool value) { wrapY = value; }
    void SetFixedRangeY(double minY, double maxY)
    {
        fixedMinY = minY;
        fixedMaxY = maxY;
    }
    void SetLegend(const std::wstring& value) { legend = value; }

    std::shared_ptr<VArea> GetArea() const { return area; }
    const std::shared_ptr<VDrawingDevice>& GetDevice() const { return device; }
    double GetAreaHeight() const { return area->GetHeight(); }
    double GetOriginX() const { return originX; }
    double GetOriginY() const { return originY; }
    double GetPositionX() const { return positionX; }
    double GetPositionY() const { return positionY; }
    double GetScaleX() const { return scaleX.Get(); }
    double GetScaleY() const { return scaleY.Get(); }
    const VAxisScale& GetAxisScaleX() const { return scaleX; }
    const VAxisScale& GetAxisScaleY() const { return scaleY; }
    bool IsWrapY() const { return wrapY; }
    bool IsReversedX() const { return directionX < 0; }
    bool IsReversedY() const { return directionY < 0; }
    std::wstring GetLegend() const { return legend; }
    bool HasFixedRangeY() const { return !wrapY && fixedMaxY > fixedMinY; }

    double CmToDrawingX(double cm) const { return device->CmToDrawingX(cm); }
    double CmToDrawingY(double cm) const { return device->CmToDrawingY(cm); }
    double ToCmX(double span) const { return span / scaleX.Get(); }
    double ToCmY(double span) const { return span / scaleY.Get(); }
    double GetFontSize() const { return device->GetFontSize(); }

    double ToDrawingX(double value) const { return GetDrawingTransform().X(value); }
    double ToDrawingY(double value) const { return GetDrawingTransform().Y(value); }
    VDrawingTransform GetDrawingTransform() const;
    double ToValueX(double x) const;
    // 0 in wrap mode.
    double ToValueY(double y) const;

    double GetMinX() const;
    double GetMaxX() const;
    double GetMinY() const;
    double GetMaxY() const;
    // Over the providers; the largest double (its negative) when there are none.
    double GetDataMinY() const;
    double GetDataMaxY() const;

    // Centre the range and pick the smallest step at which it fits; the
    // largest step when none does.
    void FitX(double minX, double maxX);
    void FitY(double minY, double maxY);
    void FitX();
    void FitY();
    void FitFixedRangeY();

private:
    std::shared_ptr<VArea> area;
    bool wrapY = false;
    std::shared_ptr<VDrawingDevice> device;
    double originX = 0.0, originY = 0.0;
    double positionX = 0.0, positionY = 50.0;
    VAxisScale scaleX, scaleY;
    std::wstring legend;
    double fixedMinY, fixedMaxY;
    std::vector<std::shared_ptr<VDataProvider>> providers;
    double directionX = 1.0, directionY = 1.0;
};
