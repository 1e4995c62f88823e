/*
 * Pairs the beacon marks of the left and right rails into movement records, each with the passport
 * radius and way coordinate of its place. Load turns both beacon lists into marks, joins each left
 * mark with the nearest free right one, adds the right marks left over and sorts by mean
 * coordinate. The result replaces the records only once it is complete, so a failed load changes
 * nothing but the status.
 */
#include "calclib/oversteps/rail_movement.h"

#include "calclib/dataset/data_set.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

double VRailMovementRecord::GetMeanCoord() const
{
    // Marks at 100 and 104 give 102; a record with one mark takes that mark's coordinate.
    if (hasLeft && hasRight)
        return (left.coord + right.coord) / 2;
    if (hasLeft)
        return left.coord;
    if (hasRight)
        return right.coord;
    return 0;
}

void VRailMovementList::Unload()
{
    records.clear();
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

namespace
{
// The marks of a beacon list at the coordinates of their frames; false when
// a frame lies outside the coordinates.
bool RailMovementMarks(const VUgonList& list, const std::vector<double>& coords,
                       std::vector<VRailMovementMark>& out)
{
    out.clear();
    for (const VUgon& u : list.GetItems())
    {
        // A frame index past the coordinates rejects the whole list. The marks already copied stay
        // in out, which the caller then discards.
        if (u.index >= coords.size())
            return false;
        out.push_back({coords[u.index], u.value, static_cast<uint8_t>(u.corrupt ? 1 : 0)});
    }
    return true;
}

// Below this distance a right mark belongs to the record of a left mark.
constexpr double RAIL_MOVEMENT_PAIR_DISTANCE = 5.0;
} // namespace

bool VRailMovementList::Load(VDataSet& ds)
{
    // A loaded list is not recomputed when its sources change; Unload must come first.
    if (loaded)
        return true;
    if (!ds.absCoord.IsLoaded() || !ds.beaconsLeft.IsLoaded() || !ds.beaconsRight.IsLoaded() ||
        !ds.aprinfo.isLoaded)
    {
        status = L"Не загружены исходные данные для расчёта";
        return loaded;
    }
    std::vector<VRailMovementMark> lefts, rights;
    const std::vector<double>& coords = ds.absCoord.GetValues();
    if (!RailMovementMarks(ds.beaconsLeft, coords, lefts) ||
        !RailMovementMarks(ds.beaconsRight, coords, rights))
    {
        status = StatusText(STATUS_BAD_RECORD);
        return false;
    }

    // Call this only after the pairing is settled, since a right mark shifts the mean coordinate
    // used for both lookups.
    auto place = [&](VRailMovementRecord& r)
    {
        const double x = r.GetMeanCoord();
        r.radius = ds.aprinfo.GetPassportRadius(x);
        r.wayCoord = ds.aprinfo.GetRealCoord(x);
    };
    std::deque<VRailMovementRecord> built;
    for (const VRailMovementMark& l : lefts)
    {
        VRailMovementRecord r;
        r.left = l;
        r.hasLeft = true;
        auto nearest = rights.end();
        for (auto it = rights.begin(); it != rights.end(); ++it)
            if (nearest == rights.end() ||
                std::fabs(it->coord - l.coord) < std::fabs(nearest->coord - l.coord))
                nearest = it;
        // The comparison is strict, so marks exactly 5.0 apart stay separate. For a left mark at
        // 100 and right marks at 97 and 104, the one at 97 is taken.
        if (nearest != rights.end() &&
            std::fabs(nearest->coord - l.coord) < RAIL_MOVEMENT_PAIR_DISTANCE)
        {
            r.right = *nearest;
            r.hasRight = true;
            // A right mark is used once; removing it leaves in rights just the unpaired marks for
            // the loop below.
            rights.erase(nearest);
        }
        place(r);
        built.push_back(r);
    }
    for (const VRailMovementMark& m : rights)
    {
        VRailMovementRecord r;
        r.right = m;
        r.hasRight = true;
        place(r);
        built.push_back(r);
    }
    // Being stable, the sort keeps records with a left mark ahead of right-only ones at an equal
    // coordinate.
    std::stable_sort(built.begin(), built.end(),
                     [](const VRailMovementRecord& a, const VRailMovementRecord& b)
                     { return a.GetMeanCoord() < b.GetMeanCoord(); });
    records = std::move(built);
    loaded = true;
    status.clear();
    return true;
}
