// VRtMessageData: one ride message. The position analyser and the ride
// thread make them (a-priori events, operator marks, oversteps, km results,
// rail gaps, section boundaries, date changes, the section output folder);
// the ride thread hands them to the user interface through the ride
// controller's message queue, where the main frame sorts them into its
// lists by kind.
#pragma once

#include "baselib/date_time.h"
#include "baselib/way_coord.h"
#include "calclib/live/km_record.h"
#include "calclib/live/zazor_extractor.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <string>

class VRtRideReport;

enum VRtMessageKind : int32_t
{
    MESSAGE_APRINFO_EVENT = 1, // a-priori events along the track, switch-over texts
    MESSAGE_MARK = 2,          // operator marks and track labels
    MESSAGE_OVERSTEP = 3,      // an overstep (ordinary or express)
    MESSAGE_KM = 4,            // a km record
    MESSAGE_SECTION_END = 5,   // a section was closed; a new one begins
    MESSAGE_DATE = 6,          // the frame time moved to another minute
    MESSAGE_FOLDER = 7,        // the section output folder, at ride start
    MESSAGE_ZAZOR = 8,         // a measured rail gap
};

class VRtMessageData
{
public:
    // Empty text and coordinate, no records, a gap record with gap -1; the
    // time is the current local time with milliseconds.
    explicit VRtMessageData(int32_t kind = 0, std::wstring text = std::wstring());

    // Appends the message to its page of the section: the page named by the
    // prefix and the kind's suffix in the folder, started with its head when
    // the file is not there. A-priori events and marks write a row, km
    // records a statement row, oversteps a row of the page of their group
    // (geometry, express, extra, service); the other kinds write nothing. A page that
    // cannot be appended to is logged (see VRtRideReport::AppendPage). The
    // head reads the running situation, whose error (not initialised) and
    // those of the a-priori lookups are raised to the caller. The report may
    // be null.
    void WriteHtml(const std::wstring& folder, const std::wstring& prefix,
                   VRtRideReport* report) const;

    int32_t kind = 0;
    std::wstring text;
    VWayCoord coord;
    VBasicOverstepPtr overstep;
    VRTKmDataPtr km;
    // The inspected length of the km record (VRTKmData::GetCheckedLength),
    // worked out on the ride thread while the km's situation is current, as
    // the statement and the km workbook take it; -1 when not known.
    double kmLength = -1;
    VDateTime time;
    VRtZazorInfo zazor;
};
