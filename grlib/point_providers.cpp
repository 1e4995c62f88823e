/*
 * Turns measured values, plain coordinates and track marks into indexed points that a drawing can
 * read. A measured point passes through PointOfValue, while callers with bare numbers append them
 * directly; both ways widen the running Y range. Index-based reads of stored points first go
 * through CheckProviderIndex. The X range is taken from the first and last stored element without
 * a search, so it is the true range only when points arrive in ascending X. The constant line
 * stores no points and asks its axes for the edges instead, and the km and picket marks are laid
 * out once, in the constructor.
 */
#include "grlib/point_providers.h"

#include "calclib/aprinfo/aprinfo.h"
#include "grlib/axes.h"

#include <algorithm>
#include <boost/format.hpp>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace
{
VDataPoint PointOfValue(const VPoint& point)
{
    VDataPoint p;
    p.x = point.coordinate;
    p.y = point.value;
    p.flags = point.Corrupt() ? 1 : 0;
    return p;
}

// A negative number in brackets without its sign; km numbers print as
// integers, picket numbers through a float.
std::wstring MarkNumberText(int32_t number, bool picket)
{
    // The sign is dropped by fabs and shown by the brackets: -7 gives "(7)". This test comes
    // first, so negative km and picket numbers look alike.
    if (number < 0)
        return (boost::wformat(L"(%0.0f)") % std::fabs(static_cast<float>(number))).str();
    if (picket)
        return (boost::wformat(L"%0.0f") % static_cast<float>(number)).str();
    return (boost::wformat(L"%1%") % number).str();
}
} // namespace

// --- VVectorData

void VVectorData::AddPoint(const VPoint& point)
{
    points.push_back(PointOfValue(point));
    // A NaN value leaves both bounds alone: its comparisons are false, and std::min and std::max
    // then return their first argument.
    min_y = std::min(min_y, point.value);
    max_y = std::max(max_y, point.value);
}

void VVectorData::Reserve(uint64_t count)
{
    // Compared while still 64 bits wide, so the cast to size_t below cannot cut the count short.
    if (count > points.max_size())
        throw std::length_error("VVectorData: cannot reserve " + std::to_string(count) + " points");
    points.reserve(static_cast<size_t>(count));
}

void VVectorData::Clear()
{
    // Swapping with an empty temporary frees the memory; clear() alone would keep the capacity.
    std::vector<VDataPoint>().swap(points);
}

double VVectorData::GetX(uint64_t index) const
{
    CheckProviderIndex("VVectorData", index, points.size());
    return points[index].x;
}

double VVectorData::GetY(uint64_t index) const
{
    CheckProviderIndex("VVectorData", index, points.size());
    return points[index].y;
}

uint64_t VVectorData::GetFlags(uint64_t index) const
{
    CheckProviderIndex("VVectorData", index, points.size());
    return points[index].flags;
}

double VVectorData::GetMinX() const
{
    return points.empty() ? 0.0 : points.front().x;
}

double VVectorData::GetMaxX() const
{
    return points.empty() ? 0.0 : points.back().x;
}

// --- VDequeData

void VDequeData::Add(const VPoint& point)
{
    points.push_back(PointOfValue(point));
    min_y = std::min(min_y, point.value);
    max_y = std::max(max_y, point.value);
}

void VDequeData::AddPoint(double x, double y, uint64_t flags)
{
    // The extents sit between the coordinates in this overload. All four are doubles, so a swapped
    // pair would still compile.
    AddPoint(x, 0.0, y, 0.0, std::wstring(), flags);
}

void VDequeData::AddPoint(double x, double size_x, double y, double size_y,
                          const std::wstring& label, uint64_t flags)
{
    // VDataPoint takes x, y and then the extents, unlike the parameter list above.
    points.push_back(VDataPoint{x, y, size_x, size_y, label, flags});
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
}

// The one checked access behind all the index getters. The reference stays valid while points are
// appended to the deque, but not after Clear.
const VDataPoint& VDequeData::At(uint64_t index) const
{
    CheckProviderIndex("VDequeData", index, points.size());
    return points[index];
}

double VDequeData::GetX(uint64_t index) const
{
    return At(index).x;
}

double VDequeData::GetY(uint64_t index) const
{
    return At(index).y;
}

double VDequeData::GetSizeX(uint64_t index) const
{
    return At(index).size_x;
}

double VDequeData::GetSizeY(uint64_t index) const
{
    return At(index).size_y;
}

uint64_t VDequeData::GetFlags(uint64_t index) const
{
    return At(index).flags;
}

std::wstring VDequeData::GetLabel(uint64_t index) const
{
    return At(index).label;
}

double VDequeData::GetMinX() const
{
    return points.empty() ? 0.0 : points.front().x;
}

double VDequeData::GetMaxX() const
{
    return points.empty() ? 0.0 : points.back().x;
}

// --- VYConstantData

VYConstantData::VYConstantData(std::weak_ptr<VAxes> axes, double value, const std::wstring& label)
    : axes(std::move(axes)), value(value), label(label)
{
}

double VYConstantData::GetX(uint64_t index) const
{
    // The lock keeps the axes alive until the edge has been read.
    const std::shared_ptr<VAxes> held = axes.lock();
    if (!held)
        return 0.0;
    return index == 0 ? held->GetMinX() : held->GetMaxX();
}

std::vector<uint64_t> VYConstantData::GetVisibleRange(double left, double, double right,
                                                      double) const
{
    return OrderedVisibleRange(*this, range_x, left, right);
}

// --- VCoordinatesData

VCoordinatesData::VCoordinatesData(const VAprinfo& aprinfo, const VOptionalRange& range)
{
    // The four deques grow in step, one entry in each per mark, so that one index serves them all.
    const auto kms = aprinfo.GetKms(range.min, range.max, false);
    const size_t n = kms.GetCount();
    size_t j = 0;
    for (const VAprinfoKmRecord& km : kms)
    {
        xs.push_back(km.base);
        extents.push_back(km.end - km.base);
        uint64_t kind = KM_MARK;
        // The position in the range wins over the number: km 10 is KM5_MARK in the middle but
        // FIRST_KM_MARK at the start.
        if (j == 0)
            kind = FIRST_KM_MARK;
        else if (j == n - 1)
            kind = LAST_KM_MARK;
        else if (std::fmod(static_cast<float>(km.km), 5.0f) == 0.0f) // NaN counts as non-zero
            kind = KM5_MARK;
        kinds.push_back(kind);
        labels.push_back(MarkNumberText(km.km, false));

        uint64_t position = 0;
        // Pickets are looked up by km number alone; the range is not applied to them here.
        for (const VPkInfo& pk : aprinfo.GetKmPickets(km.km))
        {
            xs.push_back(pk.absStart);
            extents.push_back(pk.absEnd - pk.absStart);
            // The third picket has position 2, giving 2 + (2 << 32) = 8589934594. The position
            // must be 64 bits wide for this shift.
            kinds.push_back(PICKET_MARK + (position << 32));
            labels.push_back(MarkNumberText(pk.pk, true));
            ++position;
        }
        ++j;
    }
}

double VCoordinatesData::GetX(uint64_t index) const
{
    CheckProviderIndex("VCoordinatesData", index, xs.size());
    return xs[index];
}

double VCoordinatesData::GetY(uint64_t index) const
{
    CheckProviderIndex("VCoordinatesData", index, xs.size());
    return 0.0;
}

double VCoordinatesData::GetSizeX(uint64_t index) const
{
    CheckProviderIndex("VCoordinatesData", index, xs.size());
    return extents[index];
}

uint64_t VCoordinatesData::GetFlags(uint64_t index) const
{
    CheckProviderIndex("VCoordinatesData", index, xs.size());
    return kinds[index];
}

std::wstring VCoordinatesData::GetLabel(uint64_t index) const
{
    CheckProviderIndex("VCoordinatesData", index, xs.size());
    return labels[index];
}

double VCoordinatesData::GetMinX() const
{
    return xs.empty() ? 0.0 : xs.front();
}

double VCoordinatesData::GetMaxX() const
{
    // This is where the last mark begins, without its extent: a last picket from 1900 to 2000
    // gives 1900.
    return xs.empty() ? 0.0 : xs.back();
}
