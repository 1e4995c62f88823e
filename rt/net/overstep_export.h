// VRtOverstepExport: one overstep with a speed restriction as an incident for
// the operator's infrastructure system. The record freezes, when it is made,
// what the incident needs: the texts of the position, the ride date, the
// satellite fix at the overstep, the ride kind, how the way was chosen and a
// running number. From them it builds the incident XML, the file name under
// which that XML is stored locally and on the FTP server, the text of its
// export state and a one-line description for the export dialog's lists.
//
// A plain record with value semantics: the export dialog keeps copies. Only
// state changes after construction (the upload and the dialog set it). The
// overstep is shared and only read. No lock: the main frame builds the record
// and reads its texts under its export lock.
//
// Texts taken from the track database and the options are escaped in the XML
// (&, <, >, "), so a name holding one of them cannot break the document; the
// file name is made valid for the file system, since it names local files
// and files on the FTP server.
#pragma once

#include "baselib/date_time.h"
#include "calclib/oversteps/overstep_lists.h"
#include "rt/net/overstep_upload.h"

#include <cstdint>
#include <string>

struct VRtSituationInfo;
struct VRtGpsPoint;

class VRtOverstepExport : public VRtUploadRecord
{
public:
    // The position texts and the fix at the overstep (radians, as the frame
    // carries them; a fix that was not found has both flags clear). state
    // starts at EXPORT_NONE, created at the current local time.
    VRtOverstepExport(const VRtSituationInfo& position, VBasicOverstepPtr overstep,
                      const VDateTime& rideDate, const VRtGpsPoint& fix, uint64_t packageNum,
                      int32_t rideKind, int32_t waySelection);

    // The incident XML, built anew at each call from the fields, the overstep
    // and the detection options VPS_VENDOR, VPS_FORSAT and CHIEF (whose
    // lookup may throw while the group lacks them). Lines end with LF alone.
    std::wstring GetXml() const override;
    // The same text.
    std::wstring WriteXml() const { return GetXml(); }
    // "<direction>-<way> <km>KM <m>M <name> <degree> <value> <length>
    // <created>.xml", one file name without folder.
    std::wstring GetFileName() const override;
    // The text of state; empty for a value outside 0..5.
    std::wstring GetStatusText() const;
    // Direction code, "-" and way name.
    std::wstring GetDescription() const override;
    void SetState(int32_t value) override { state = value; }

    int32_t state = EXPORT_NONE;
    VDateTime created;
    VDateTime rideDate;
    std::wstring directionCode;
    std::wstring directionName;
    std::wstring wayName;
    std::wstring roadCode;
    std::wstring roadName;
    // The infrastructure system's code of the way; may be empty.
    std::wstring forsatWayCode;
    VBasicOverstepPtr overstep;
    // Degrees.
    double latitude = 0;
    double longitude = 0;
    bool latitudeValid = false;
    bool longitudeValid = false;
    uint64_t packageNum = 0;
    // 0 working, 1 control, 2 comparison, 3 additional, 4 debugging.
    int32_t rideKind = 0;
    // 0 direction and way, 1 route, 2 station and way.
    int32_t waySelection = 0;
};
