/*
 * Answers questions about the track at a coordinate or over a range: bridges, joints, crossings,
 * check sections and station names. The point queries look up an index with FindItem and turn
 * BAD_INDEX into a default before any item is fetched. The range queries return a list, and their
 * forms without a range use absCoordBase to absCoordEnd.
 */
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/aprinfo/predicates.h"

#include <cmath>
#include <sstream>

// Several data types share one section type, for example all five width types give 1. Since 0 is a
// real section type, an unknown data type throws instead of returning a default.
int32_t GetCheckSectionType(int32_t dataType)
{
    switch (dataType)
    {
    case 29: // LEVEL
        return 0;
    case 31:  // WIDTH
    case 32:  // WIDTH_FRONT
    case 33:  // WIDTH_BACK
    case 65:  // PPR_WIDTH
    case 239: // ACTIVE_WIDTH
        return 1;
    case 68: // PPR_POD_LEFT
        return 2;
    case 69: // PPR_POD_RIGHT
        return 3;
    case 46: // WEAR_LEFT
    case 70: // PPR_IZN_LEFT
        return 4;
    case 47: // WEAR_RIGHT
    case 71: // PPR_IZN_RIGHT
        return 5;
    case 72: // PPR_IZN_EXT_LEFT
        return 6;
    case 73: // PPR_IZN_EXT_RIGHT
        return 7;
    case 228: // BALLAST_ARM_LEFT
        return 8;
    case 229: // BALLAST_ARM_RIGHT
        return 9;
    case 137: // BALLAST_DEPTH_PERCENT
        return 10;
    default:
        V_THROW_SIMPLE(L"неверный тип контрольной секции", L"имя типа контрольной секции");
    }
}

// The classic locale keeps digit grouping out of the text. Metres are rounded without carrying
// into the km: km 12, metre 999.7 gives "12:1000".
std::wstring WayCoordToShortString(const VWayCoord& coord)
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << coord.km << L":" << std::round(coord.m);
    return out.str();
}

// Only the start of the record is tested, so one that begins inside and ends beyond absCoordEnd
// still counts. Both limits are inclusive.
bool VAprinfo::IsLabelInside(const VAprinfoBasicRecord& record) const
{
    return absCoordBase <= record.base && record.base <= absCoordEnd;
}

bool VAprinfo::IsLabelInside(const VAprinfoBasicLabel& label) const
{
    return absCoordBase <= label.coord && label.coord <= absCoordEnd;
}

int32_t VAprinfo::GetBridgeValue(double x) const
{
    size_t i = bridgeList.FindItem(x);
    return i == BAD_INDEX ? 0 : bridgeList.GetItem(i).value;
}

// Gives the length of the whole record, not the distance left from x: a record from 1200 to 1350
// yields 150 wherever x falls in it.
double VAprinfo::GetBridgeLength(double x) const
{
    size_t i = bridgeList.FindItem(x);
    if (i == BAD_INDEX)
        return 0.0;
    const VAprinfoIndexRecord& r = bridgeList.GetItem(i);
    return r.end - r.base;
}

VAprinfoParameter<VAprinfoIndexRecord> VAprinfo::GetBridges(double a, double b, bool both) const
{
    if (both)
        return bridgeList.GetItems(a, b, VValueOneOrTwo(), false);
    return bridgeList.GetItems(a, b, VValueOne(), false);
}

VAprinfoParameter<VAprinfoIndexRecord> VAprinfo::GetBridges(bool both) const
{
    return GetBridges(absCoordBase, absCoordEnd, both);
}

VAprinfoParameter<VAprinfoChamJointRecord> VAprinfo::GetChamJoints(double a, double b) const
{
    return chamJointList.GetItems(a, b, VNonZeroValue(), false);
}

VAprinfoParameter<VAprinfoChamJointRecord> VAprinfo::GetChamJoints() const
{
    return GetChamJoints(absCoordBase, absCoordEnd);
}

VAprinfoParameter<VAprinfoCrossing> VAprinfo::GetCrossings(double a, double b) const
{
    return crossingList.GetLabels(a, b);
}

VAprinfoParameter<VAprinfoCrossing> VAprinfo::GetCrossings() const
{
    return GetCrossings(absCoordBase, absCoordEnd);
}

// A result of 0 means either no record at x or a record whose value is 0.
int32_t VAprinfo::GetChrouteValue(double x) const
{
    size_t i = chrouteList.FindItem(x);
    return i == BAD_INDEX ? 0 : chrouteList.GetItem(i).value;
}

// Only a record with value 2 gives 30; a missing record gives 50 like any other value.
double VAprinfo::GetSpalaHeight(double x) const
{
    size_t i = spalaList.FindItem(x);
    return i != BAD_INDEX && spalaList.GetItem(i).value == 2 ? 30.0 : 50.0;
}

// Null covers three cases: no list for the type, no record at x, or a record with isThere false.
// The caller does not own the result.
const VAprinfoControlAreaRecord* VAprinfo::FindCheckSection(int32_t type, double x) const
{
    auto found = checkSections.find(type);
    if (found == checkSections.end())
        return nullptr;
    size_t i = found->second.FindItem(x);
    if (i == BAD_INDEX)
        return nullptr;
    const VAprinfoControlAreaRecord& r = found->second.GetItem(i);
    return r.isThere ? &r : nullptr;
}

float VAprinfo::GetCheckSectionMO(int32_t type, double x) const
{
    const VAprinfoControlAreaRecord* r = FindCheckSection(type, x);
    return r ? r->mo : 0.0f;
}

float VAprinfo::GetCheckSectionSKO(int32_t type, double x) const
{
    const VAprinfoControlAreaRecord* r = FindCheckSection(type, x);
    return r ? r->sko : 0.0f;
}

std::wstring VAprinfo::GetStationSpan(double a, double b) const
{
    const size_t count = pntList.GetCount();
    if (count == 0)
        return L" ";
    if (count == 1)
        return pntList.GetItem(0).name;
    const size_t last = count - 1;
    auto indexAt = [&](double x)
    {
        size_t i = pntList.FindItem(x);
        // A coordinate outside all items takes the last item from absCoordEnd onwards, otherwise
        // the first.
        if (i == BAD_INDEX)
            i = x >= absCoordEnd ? last : 0;
        return i;
    };
    auto isStretch = [&](size_t i) { return !pntList.GetItem(i).isThere; };
    size_t i = indexAt(a);
    size_t j = indexAt(b);
    if (a < b)
    {
        // A stretch is replaced by the neighbour behind at the start and ahead at the finish. With
        // items A, stretch, B and both points in the stretch, a < b gives "A - B", otherwise "B -
        // A". At a list end the step goes inward, which is possible because there are at least two
        // items.
        if (isStretch(i))
            i = i == 0 ? 1 : i - 1;
        if (isStretch(j))
            j = j == last ? j - 1 : j + 1;
    }
    else
    {
        if (isStretch(i))
            i = i == last ? i - 1 : i + 1;
        if (isStretch(j))
            j = j == 0 ? 1 : j - 1;
    }
    return pntList.GetItem(i).name + L" - " + pntList.GetItem(j).name;
}
