/*
 * Builds the record of one km. The constructor takes over what the situation knows about it, then
 * AddFrame and AddOverstep fill the record as the ride goes on. The km number selects the km, its
 * speeds and its line class, whereas x, the coordinate where the record opens, selects the
 * administrative data, so two records of one km can differ.
 */
#include "calclib/live/km_record.h"

#include "baselib/singleton.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/km_score.h"
#include "calclib/options/detect_options.h"
#include "calclib/situation/situation.h"

#include <algorithm>

const wchar_t* const KM_EXCLUDED_REASON = L"Км исключен из оценки";

VRTKmData::VRTKmData(int32_t kmNumber, double x, const VSituation& situation)
    : instruction(static_cast<uint32_t>(GetInstructionIndex()))
{
    // A situation the ride has not set yet raises the singleton's error; the
    // check only reads the object.
    VSingleton<VSituation>::CheckInitialized(const_cast<VSituation&>(situation));
    km = situation.GetKm(kmNumber);
    const double base = km.base;
    const double end = km.end;

    speeds = situation.GetSpeeds(base);
    minSpeeds = situation.GetMinSpeedsOnRange(base, end);
    maxSpeeds = situation.GetMaxSpeedsOnRange(base, end);
    minTempSpeeds = situation.GetTempSpeedsOnRange(base, end);

    const VAprinfo& aprinfo = situation.GetAprinfo();
    // The smallest positive value of a field over the records overlapping
    // the km; 0 when none.
    auto lowestPositive = [&](int32_t& lowest, int32_t value) {
        // 0 stands for nothing found yet, so it must not win as the minimum: the values 0, 3, 2
        // leave 2.
        if (value > 0 && (lowest == 0 || value < lowest))
            lowest = value;
    };
    for (const auto& record : aprinfo.lineClassList)
    {
        // Touching ends do not overlap: for a km from 5000 to 6000, a record ending at 5000 is
        // left out.
        if (!(record.base < end && record.end > base))
            continue;
        lowestPositive(lineClass, record.value_line_class);
        lowestPositive(lineSpec, record.value_line_spec);
    }
    if (!aprinfo.kmList.Empty())
    {
        isFirstKm = aprinfo.kmList.GetItem(0).km == kmNumber;
        isLastKm = aprinfo.kmList.GetLastItem().km == kmNumber;
    }
    hasDirType = aprinfo.dirType > 0;

    startCoord = x;
    // VRTKmProcessor opens the next record when a frame's index differs from this one, and finds
    // the waiting oversteps by it.
    kmIndex = situation.GetKmAndDivisionIndex(x);
    roadName = situation.GetRoadName(x);
    stationInfo = situation.GetStationInfo(x);
    pchNum = situation.GetPchNum(x);
    pchuNum = situation.GetPchuNum(x);
    distantionType = situation.GetDistantionType(x);
    adminSection = situation.GetAdminSectionString(x);
    adminSectionPostfix = situation.GetAdminSectionPostfix(x);
}

void VRTKmData::AddFrame(const VRtParameterPtr& frame)
{
    if (frame->curveSide == 0)
        hasStraightTrack = true;
    frames.push_back(frame);
}

void VRTKmData::AddOverstep(const VBasicOverstepPtr& overstep)
{
    oversteps.push_back(overstep);
    // The new overstep is already in the list, so one of these two types excludes itself as well
    // as each overstep added after it.
    const bool notRated = std::any_of(oversteps.begin(), oversteps.end(),
                                      [](const VBasicOverstepPtr& o) {
                                          return o->IsOfType(OVERSTEP_KM_CORRUPT) ||
                                                 o->IsOfType(OVERSTEP_KM_NO_SPEEDS);
                                      });
    if (notRated)
        overstep->Exclude(KM_EXCLUDED_REASON);
}
