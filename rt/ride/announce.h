// The ride's announcements to the car's other programs, broadcast on the
// state port: the beginning of each ride fragment (control protocol
// "json") and the measurement file of each route section (control protocol
// "xml"). A ride started by hand (empty protocol) announces nothing.
//
// Every text taken from outside (fragment, path, way codes) is escaped for
// the format it goes into, so that ordinary values give the plain bytes and
// a quotation mark, backslash or markup character cannot change what a
// reader sees.
#pragma once

#include "baselib/way_coord.h"
#include "rt/ride/id.h"
#include "rt/ride/way_records.h"

#include <functional>
#include <string>

class VAprinfo;

// {"system": "1", "fragid": …, "o5f": …, "siteid": …, "upnom": …,
// "putnom": …, "beg_km": …, "beg_m": …} on one line; every value quoted,
// the metres truncated toward zero.
std::wstring BuildFragmentText(const std::wstring& fragment, const std::wstring& o5fPath,
                               const VRtWayRecord& way, const VWayCoord& begin);
// The registrationInfo document naming the measurement file.
std::wstring BuildRegistrationText(const std::wstring& o5fPath);

class VRtRideAnnouncer
{
public:
    // Sends one broadcast text; the default sends it to the state port.
    using Sender = std::function<void(const std::wstring&)>;

    // protocol: the control protocol of the ride's start data.
    explicit VRtRideAnnouncer(const std::wstring& protocol, Sender sender = nullptr);

    // Announces the fragment ("json" only, with a GUID and a fragment) with
    // the section's begin (absolute coordinate, turned into a way coordinate
    // with the a-priori information). The ride thread calls it once for each
    // new fragment of a section; a fragment text equal to the last one is
    // announced again, since a section opened within the same second (or a
    // restart keeping a control message's identifiers) has a new measurement
    // file all the same. The envelope's code is 1 for the ride's first
    // announcement and 2 for every later one. True when something was sent.
    bool AnnounceFragment(const VRtRideId& id, const std::wstring& o5fPath,
                          const VRtWayRecord& way, const VAprinfo& aprinfo, double sectionBegin);
    // When a section has been opened and its measurement file named ("xml"
    // only). True when something was sent.
    bool AnnounceRegistration(const std::wstring& o5fPath);

private:
    const std::wstring protocol;
    const Sender sender;
    bool firstSent = false;
};
