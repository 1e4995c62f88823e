// The source of the points that chart elements draw and that axes fit to.
//
// Every point has an index from 0 to count - 1 and answers, by index, an X
// (for the live tapes an absolute coordinate in metres), a Y, an extent in X
// and in Y, a flag word whose meaning belongs to the provider kind and up to
// four labels. A provider reports the ranges of its data (VAxes fits its
// scales to them) and, for a window of values, the first and the last index
// that an element has to visit (GetVisibleRange).
//
// The data operations of the concrete providers (GetX, GetY, the extents,
// the flags, the labels) raise std::out_of_range naming the provider class
// and the index for an index at or beyond the count, unless the provider
// says otherwise; the provider is unchanged then.
//
// Providers take no locks: a provider is filled and painted by the one
// thread that owns its page. Emptying a provider's points keeps the current
// index, the selection, the attachment and the two ranges.
#pragma once

#include "baselib/interval.h"
#include "grlib/drawing.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// The point of VVectorData and VDequeData.
struct VDataPoint
{
    double x = 0.0;
    double y = 0.0;
    double size_x = 0.0; // extent along X (bars, sections)
    double size_y = 0.0; // extent along Y
    std::wstring label;
    uint64_t flags = 0;
};

// A source of text lines.
class VTextProvider
{
public:
    virtual ~VTextProvider() = default;
    virtual uint64_t GetCount() const = 0;
    virtual const std::wstring& GetText(uint64_t index) const = 0;
};

// Raises std::out_of_range "<className>: index <i> out of range (count <n>)".
[[noreturn]] void ThrowProviderIndex(const char* className, uint64_t index, uint64_t count);

// ThrowProviderIndex for an index at or beyond the count. Inline: the
// searches check every index they visit.
inline void CheckProviderIndex(const char* className, uint64_t index, uint64_t count)
{
    if (index >= count)
        ThrowProviderIndex(className, index, count);
}

class VDataProvider : public VEventHandler, public VActiveObject
{
public:
    // GetValueAt where a provider has no value.
    static constexpr double NO_VALUE = std::numeric_limits<double>::max();
    // The searches of ordered providers over no point.
    static constexpr uint64_t NO_INDEX = std::numeric_limits<uint64_t>::max();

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
    virtual bool IsOrdered() const { return true; }

    virtual void SetCurrentIndex(int64_t index) { current_index = index; }
    virtual int64_t GetCurrentIndex() const { return current_index; }
    virtual void ResetCurrentIndex() { current_index = -1; }
    // The selection becomes first, first + 1, ..., last; empty when
    // first > last.
    virtual void SelectRange(uint64_t first, uint64_t last);
    virtual void ClearSelection() { selection.clear(); }
    const std::vector<uint64_t>& GetSelection() const { return selection; }

    // NO_VALUE unless the provider interpolates.
    virtual double GetValueAt(double) const { return NO_VALUE; }
    // The window is the visible part of the element's axes; top and bottom
    // are ignored. Either no entry or two: the first and the last index to
    // visit, inclusive. Here every point: 0 and count - 1.
    virtual std::vector<uint64_t> GetVisibleRange(double left, double top, double right,
                                                  double bottom) const;

    // Kept for the owner; nothing in the library reads it.
    virtual void SetAttachment(std::shared_ptr<void> value) { attachment = std::move(value); }
    // Replace the limits and their present flags.
    virtual void SetRangeX(const VOptionalRange& value) { range_x = value; }
    virtual void SetRangeY(const VOptionalRange& value) { range_y = value; }

protected:
    int64_t current_index = -1;
    std::vector<uint64_t> selection;
    std::shared_ptr<void> attachment;
    std::wstring name;
    VOptionalRange range_x;
    VOptionalRange range_y;
};

// The searches and answers of a provider whose X does not decrease with the
// index, through its GetCount, GetX, GetY and GetSizeX. Each search bisects a
// bounded index interval, so NaN coordinates or windows end it too (with
// some index pair).

// The index of the last point whose X is below x: 0 for x at or below the
// first X, count - 1 at or above the last; NO_INDEX when empty.
uint64_t OrderedFindBefore(const VDataProvider& provider, double x);
// The index of the first point whose X is above x, with the same ends.
uint64_t OrderedFindAfter(const VDataProvider& provider, double x);
// The Y at x: the found point's Y where it has an X extent, at the ends of
// the data and on an exact hit of a point's X; else the straight line
// through the points before and after x. NO_VALUE when empty.
double OrderedValueAt(const VDataProvider& provider, double x);
// The point before the larger of left and the minimum of rangeX up to the
// point after the smaller of right and the maximum of rangeX (the limit
// values whatever their present flags): the visible points and one beyond
// each edge. Empty when the provider is.
std::vector<uint64_t> OrderedVisibleRange(const VDataProvider& provider,
                                          const VOptionalRange& rangeX, double left,
                                          double right);

// The base of the providers whose X does not decrease with the index.
class VXOrderedDataProvider : public VDataProvider
{
public:
    double GetY(uint64_t index) const override = 0;
    // 0.0 when empty, else the smaller (larger) of the first and the last X.
    double GetMinX() const override;
    double GetMaxX() const override;
    double GetValueAt(double x) const override { return OrderedValueAt(*this, x); }
    std::vector<uint64_t> GetVisibleRange(double left, double top, double right,
                                          double bottom) const override;

    uint64_t FindBefore(double x) const { return OrderedFindBefore(*this, x); }
    uint64_t FindAfter(double x) const { return OrderedFindAfter(*this, x); }
};
