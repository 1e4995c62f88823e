// Providers of plain data: two growing point lists that their owner refills
// for every km (VVectorData, VDequeData), a horizontal line across the
// visible width of an axes (VYConstantData) and the km and picket marks of
// the a-priori information (VCoordinatesData).
#pragma once

#include "baselib/points.h"
#include "grlib/data_provider.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string>
#include <vector>

class VAprinfo;
class VAxes;

// Points kept contiguously; answers X, Y and flags only (no extents, no
// labels). min_y and max_y only grow: Clear keeps them, so they cover every
// point added since construction.
class VVectorData : public VDataProvider
{
public:
    // x = coordinate, y = value, flags = the corrupt flag (0 or 1).
    void AddPoint(const VPoint& point);
    // Inline: a page adds the 10,000 points of a km one by one.
    void AddPoint(double x, double y, uint64_t flags)
    {
        VDataPoint& p = points.emplace_back();
        p.x = x;
        p.y = y;
        p.flags = flags;
        if (y < min_y)
            min_y = y;
        if (y > max_y)
            max_y = y;
    }
    // Room for count points; beyond the largest vector std::length_error,
    // the points unchanged.
    void Reserve(uint64_t count);
    // Removes every point and releases the storage.
    void Clear();

    uint64_t GetCount() const override { return points.size(); }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t index) const override;
    uint64_t GetFlags(uint64_t index) const override;
    double GetMinY() const override { return min_y; }
    double GetMaxY() const override { return max_y; }
    // The first (last) point's X; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    std::vector<VDataPoint> points;
    double min_y = std::numeric_limits<double>::max();
    double max_y = std::numeric_limits<double>::lowest();
};

// Points in a double-ended queue, with their extents and labels; min_y and
// max_y as in VVectorData.
class VDequeData : public VDataProvider
{
public:
    // As VVectorData::AddPoint with a VPoint.
    void Add(const VPoint& point);
    void AddPoint(double x, double y, uint64_t flags);
    // All six fields; the Y range widens by y only, not by the extent.
    void AddPoint(double x, double size_x, double y, double size_y, const std::wstring& label,
                  uint64_t flags);
    void Clear() { points.clear(); }

    uint64_t GetCount() const override { return points.size(); }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t index) const override;
    double GetSizeX(uint64_t index) const override;
    double GetSizeY(uint64_t index) const override;
    uint64_t GetFlags(uint64_t index) const override;
    std::wstring GetLabel(uint64_t index) const override;
    double GetMinY() const override { return min_y; }
    double GetMaxY() const override { return max_y; }
    // The first (last) point's X; 0.0 when empty.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    const VDataPoint& At(uint64_t index) const;

    std::deque<VDataPoint> points;
    double min_y = std::numeric_limits<double>::max();
    double max_y = std::numeric_limits<double>::lowest();
};

// Two points at the value, at the left and the right edge of the axes'
// visible window, read at every call. Every index is accepted: index 0 is
// the left point, any other the right one. Once the axes are gone both X
// are 0.0.
class VYConstantData : public VDataProvider
{
public:
    VYConstantData(std::weak_ptr<VAxes> axes, double value, const std::wstring& label);

    uint64_t GetCount() const override { return 2; }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t) const override { return value; }
    std::wstring GetLabel(uint64_t) const override { return label; }
    std::wstring GetShortLabel(uint64_t) const override { return label; }
    // An empty label leaves the line unlabelled.
    void SetLabel(const std::wstring& text) { label = text; }
    double GetMinY() const override { return value; }
    double GetMaxY() const override { return value; }
    double GetMinX() const override { return GetX(0); }
    double GetMaxX() const override { return GetX(1); }
    double GetValueAt(double x) const override { return OrderedValueAt(*this, x); }
    std::vector<uint64_t> GetVisibleRange(double left, double top, double right,
                                          double bottom) const override;
    std::shared_ptr<VAxes> GetAxes() const { return axes.lock(); }

protected:
    std::weak_ptr<VAxes> axes;
    double value;
    std::wstring label;
};

// The km and picket marks over a coordinate range, built once: a km, its
// pickets, the next km, its pickets. The flag word's low 32 bits hold the
// mark kind (the *_MARK constants), a picket's high 32 bits its 0-based
// position in its km. Relies on the km and picket records being in
// ascending order of their begin coordinates.
class VCoordinatesData : public VXOrderedDataProvider
{
public:
    static constexpr uint64_t KM5_MARK = 0;   // a km numbered by a multiple of 5
    static constexpr uint64_t KM_MARK = 1;    // any other km
    static constexpr uint64_t PICKET_MARK = 2;
    static constexpr uint64_t FIRST_KM_MARK = 3;
    static constexpr uint64_t LAST_KM_MARK = 4; // a range of one km gives FIRST_KM_MARK

    // The kms of the information overlapping the range and their pickets;
    // no marks when no km overlaps.
    VCoordinatesData(const VAprinfo& aprinfo, const VOptionalRange& range);

    uint64_t GetCount() const override { return xs.size(); }
    double GetX(uint64_t index) const override;
    double GetY(uint64_t index) const override;
    double GetSizeX(uint64_t index) const override;
    uint64_t GetFlags(uint64_t index) const override;
    std::wstring GetLabel(uint64_t index) const override;
    // An empty Y range.
    double GetMinY() const override { return std::numeric_limits<double>::max(); }
    double GetMaxY() const override { return std::numeric_limits<double>::lowest(); }
    // The first (last) mark's X; 0.0 when there is none.
    double GetMinX() const override;
    double GetMaxX() const override;

protected:
    std::deque<double> xs;
    std::deque<double> extents;
    std::deque<uint64_t> kinds;
    std::deque<std::wstring> labels;
};
