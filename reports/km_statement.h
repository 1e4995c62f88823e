// The per-km statement: one row per finished km of a live ride with its
// deviation counts by kind and degree, checked share, scores and grade, speed
// by order and restriction, and short notes. The ride's km-rating page writes
// the head once and then a row per km.
#pragma once

#include "calclib/aprinfo/speeds.h"
#include "calclib/live/km_record.h"

#include <cstdint>
#include <string>
#include <vector>

class VSituation;

class VKmStatementRecord
{
public:
    explicit VKmStatementRecord(const VRTKmData& km);
    // The same, with what the ride did not inspect of the km (the stretch it
    // did not reach, side tracks) as an excluded range at the end of the km
    // that its own frames do not reach (its begin for a ride that began
    // inside it), so that the checked length is the km's inspected length
    // (VRTKmData::GetCheckedLength), as in the km workbook.
    VKmStatementRecord(const VRTKmData& km, const VSituation& situation);

    // The checked range less the excluded ranges.
    double GetCheckedLength() const;
    // Per category the lowest restriction of the curve, extra and geometry
    // oversteps (an unset speed is no limit); empty for a km whose rating
    // stopped.
    VSpeeds GetRestrictionSpeeds() const;
    // The checked range less the excluded ranges at either of its ends:
    // the part of the km that was inspected.
    VCoordRange GetShownRange() const;
    // One "<tr>" row; extra adds the begin and end of the inspected part
    // (GetShownRange), the checked length and the administrative
    // subordination.
    std::wstring WriteKmStatementRow(bool extra) const;

    int32_t kmNumber = 0;
    VCoordRange kmRange;
    VCoordRange checkedRange;
    std::vector<VCoordRange> excluded;
    VRTKmData km;
    std::wstring adminSubordination;
};

// The table head ("<thead>" .. "</thead>"); its second row is left open, as
// the pages have always had it.
std::wstring WriteKmStatementHeader(bool extra);
// "&nbsp;" for 0, else the count.
std::wstring FormatStatementCount(uint64_t count);
