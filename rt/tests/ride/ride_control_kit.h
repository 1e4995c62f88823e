// Rides of the ride-controller tests: recorded frame files along the
// synthetic way (km 4 from absolute 0; the measuring computer counts plain
// 1000 m kms, so its coordinate of absolute x is 4000 + x), start data of a
// one-section route, and waits with a watchdog.
#pragma once

#include "rt/ride/inm_writer.h"
#include "rt/ride/ride_control.h"

#include "rt/tests/ride/folder_test_util.h"

#include "baselib/tests/temp_folder.h"
#include "calclib/live/raw_frame.h"
#include "calclib/tests/live/test_kit.h"
#include "calclib/tests/situation/fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ridectl
{
constexpr uint32_t FIRST_TIME = VRtInmSpec::DEFAULT_TIME;

// A ride starting at absolute 100 of the synthetic way.
struct InmSpec : VRtInmSpec
{
    InmSpec() { start = 4100; }
};
using ::MakeRideFrame;
using ::WriteRideInm;

// The common start of a replayed ride: the temporary folder emptied, the
// calculation and detection settings loaded, and a ride of `frames` frames
// whose clock passes a minute at `minuteChangeAt` written into spool as
// `name`. Returns the file's path.
inline std::string PrepareReplayedRide(TempFolder& spool, const char* name, size_t frames,
                                       long minuteChangeAt)
{
    ridetest::ClearTempRoot();
    rtkit::Calc();
    rtkit::Detect();
    const std::string inm = spool.File(name);
    InmSpec spec;
    spec.frames = frames;
    spec.minuteChangeAt = minuteChangeAt;
    WriteRideInm(inm, spec);
    return inm;
}

template <class T> void PutField(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

// The synthetic way with the radius record its plan curve is drawn with (the
// situation fixture leaves the list empty, a flaw that keeps the a-priori
// report from being written).
inline VAprinfo MakeRideAprinfo()
{
    VAprinfo a = sitfix::MakeAprinfo();
    for (VAprinfoPlanCurve& curve : a.crvPassport.curvePlanList)
        if (curve.isThere && curve.radius.empty())
        {
            curve.radius.resize(1);
            curve.radius[0].radius = 600.0;
        }
    return a;
}

// A one-section ride on the a-priori information (the synthetic way when
// none is given) from the source; a file source replays the whole file.
inline std::shared_ptr<VRtStartRideData> MakeRideData(int32_t source,
                                                      const std::filesystem::path& inm = {},
                                                      std::shared_ptr<VAprinfo> aprinfo = nullptr)
{
    auto data = std::make_shared<VRtStartRideData>();
    data->dataSource = source;
    if (source != SOURCE_NETWORK)
    {
        data->inmFile.fileName = VFileName(inm.wstring());
        data->inmFile.ReadHeader();
        const int64_t count = static_cast<int64_t>(
            std::filesystem::exists(inm) ? std::filesystem::file_size(inm) / 512 : 0);
        data->inmFile.firstIndex = 0;
        data->inmFile.lastIndex = count - 1;
    }
    data->route.resize(1);
    data->route[0].aprinfo =
        aprinfo ? std::move(aprinfo) : std::make_shared<VAprinfo>(MakeRideAprinfo());
    data->route[0].rideId = VRtRideId(L"m1", L"", L"");
    return data;
}

// Polls every 2 ms for up to 60 s (a watchdog, not a timing requirement).
inline bool WaitUntil(const std::function<bool()>& condition, int seconds = 60)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
} // namespace ridectl
