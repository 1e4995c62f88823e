// Rides of the ride-controller tests: recorded frame files along the
// synthetic way (km 4 from absolute 0; the measuring computer counts plain
// 1000 m kms, so its coordinate of absolute x is 4000 + x), start data of a
// one-section route, and waits with a watchdog.
#pragma once

#include "rt/ride/ride_control.h"

#include "calclib/live/raw_frame.h"
#include "calclib/tests/situation/fixture.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace ridectl
{
// 2026-06-01 10:00:00 UTC.
constexpr uint32_t FIRST_TIME = 1780308000u;

struct InmSpec
{
    size_t frames = 2000;
    double step = 0.25;
    // Absolute coordinate of the first frame on the synthetic way.
    double start = 100;
    float speed = 60;
    // Frame of a km-post button (flag 6), none when negative.
    long kmPostAt = -1;
    // Frames from here on carry a time one minute later; none when negative.
    long minuteChangeAt = -1;
    bool gps = true;
    // Time stamps 0 (no time from the measuring computer).
    bool noTime = false;
    // Frame of an RFID label, none when negative.
    long rfidAt = -1;
};

template <class T> void PutField(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

inline VRtRawFrame MakeRideFrame(const InmSpec& spec, size_t i)
{
    VRtRawFrame f;
    const double x = spec.start + static_cast<double>(i) * spec.step;
    PutField(f, rtframe::ABS_COORD, 4000.0 + x);
    PutField(f, rtframe::WAY_PASSED, 10.0 + static_cast<double>(i) * spec.step);
    PutField(f, rtframe::WAY_STEP, static_cast<float>(spec.step));
    PutField(f, rtframe::WIDTH, 1520.0f + static_cast<float>(i % 8));
    PutField(f, rtframe::WIDTH_FRONT, 1520.0f);
    PutField(f, rtframe::WIDTH_BACK, 1520.0f);
    PutField(f, rtframe::LEVEL, static_cast<float>(i % 16) - 8.0f);
    PutField(f, rtframe::SPEED, spec.speed);
    PutField(f, rtframe::ZAZOR_LEFT, -1.0f);
    PutField(f, rtframe::ZAZOR_RIGHT, -1.0f);
    PutField(f, rtframe::DPP, static_cast<int32_t>(1000 + i));
    if (spec.gps)
    {
        PutField(f, rtframe::GPS_LAT, 0.97 + static_cast<double>(i) * 1e-7);
        PutField(f, rtframe::GPS_LONG, 0.66);
        PutField(f, rtframe::GPS_ALT, 150.0);
    }
    if (spec.kmPostAt >= 0 && static_cast<long>(i) == spec.kmPostAt)
        PutField<uint8_t>(f, rtframe::BUTTONS, 0x40);
    if (spec.rfidAt >= 0 && static_cast<long>(i) == spec.rfidAt)
        PutField<uint32_t>(f, rtframe::RFID, 0xABCD);
    uint32_t t = 0;
    if (!spec.noTime)
        t = FIRST_TIME + ((spec.minuteChangeAt >= 0 && static_cast<long>(i) >= spec.minuteChangeAt)
                              ? 60u
                              : 0u);
    PutField<uint16_t>(f, rtframe::TIME_LOW, static_cast<uint16_t>(t & 0xFFFF));
    PutField<uint16_t>(f, rtframe::TIME_HIGH, static_cast<uint16_t>(t >> 16));
    PutField<uint16_t>(f, rtframe::VERSION, 9);
    return f;
}

inline void WriteRideInm(const std::filesystem::path& path, const InmSpec& spec)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < spec.frames; ++i)
    {
        const VRtRawFrame f = MakeRideFrame(spec, i);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), VRtRawFrame::SIZE);
    }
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
