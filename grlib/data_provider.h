// The source of the points that chart elements draw and that axes fit to.
// Every point has an index from 0 to count - 1; a provider reports the range
// of its data for the fitting of VAxes.
#pragma once

#include "grlib/drawing.h"

#include <cstdint>
#include <string>

class VDataProvider : public VEventHandler, public VActiveObject
{
public:
    // Providers ignore events.
    bool HandleEvent(const VEvent&) override { return false; }
    virtual void Load() {}
    virtual void SetName(const std::wstring& value) { name = value; }
    virtual const std::wstring& GetName() const { return name; }
    virtual uint64_t GetCount() const = 0;
    virtual double GetX(uint64_t index) const = 0;
    virtual double GetY(uint64_t) const { return 0.0; }
    virtual double GetSizeX(uint64_t) const { return 0.0; }
    virtual double GetSizeY(uint64_t) const { return 0.0; }
    virtual uint64_t GetFlags(uint64_t) const { return 0; }
    virtual std::wstring GetLabel(uint64_t) const { return {}; }
    virtual std::wstring GetShortLabel(uint64_t) const { return {}; }
    virtual std::wstring GetLabelX(uint64_t) const { return {}; }
    virtual std::wstring GetLabelY(uint64_t) const { return {}; }
    virtual double GetMinY() const { return 0.0; }
    virtual double GetMaxY() const { return 0.0; }
    virtual double GetMinX() const = 0;
    virtual double GetMaxX() const = 0;

protected:
    std::wstring name;
};
