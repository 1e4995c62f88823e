// What the tests of the rail, corruption, profile and acceleration detectors
// share: a short way of their own made the situation, and frames with the
// channels they read.
#pragma once

#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/framework_kit.h"
#include "calclib/tests/replay/way.h"
#include "calclib/tests/situation/fixture.h"

#include "calclib/live/parameter.h"

#include <vector>

namespace railkit
{
// A way of two 1000 m kms of 100 m pickets, speeds a on km 1 and b on km 2.
inline replaykit::VWayBuilder TwoKmWay(const VSpeeds& a, const VSpeeds& b)
{
    replaykit::VWayBuilder way;
    way.Km(1, 1000).Km(2, 1000);
    way.Division(0, 2000, L"12", L"3");
    way.Speeds(0, 1000, a).Speeds(1000, 2000, b);
    return way;
}

// Rail type and joint gap size records over [base, end].
inline void AddRailType(VAprinfo& way, double base, double end, int32_t type)
{
    auto r = sitfix::Range<VAprinfoRailRecord>(base, end);
    r.value = type;
    way.railsType.Add(r);
}
inline void AddGapSize(VAprinfo& way, double base, double end, int32_t size)
{
    way.holeList.Add(sitfix::Index(base, end, size));
}

inline void SetValid(VRtFloatChannel& channel, double value, bool corrupt = false)
{
    channel.value = static_cast<float>(value);
    channel.corrupt = corrupt;
    channel.handCorrupt = corrupt;
}

// Every record the detector holds, after Flush when asked.
template <class D> std::vector<VBasicOverstepPtr> Records(D& detector, bool flush = false)
{
    if (flush)
        detector.Flush();
    return framekit::DrainAll<VBasicOverstepPtr>(detector);
}
} // namespace railkit
