// A pool of 1024 distinct raw frames of version 9 (every field, the
// coordinate-offset options included) for the frame benchmarks.
#pragma once

#include "calclib/live/frame_decoder.h"

#include <cstring>
#include <vector>

namespace benchframes
{
constexpr size_t POOL = 1024;

// The deduced type of the value sets how many bytes are written: 0.25f fills four, 1000.0 eight.
// The offset is not checked against the frame's end.
template <class T> void Put(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

inline const std::vector<VRtRawFrame>& Frames()
{
    // Built on the first call and shared by later ones, so the filling cost falls on whoever calls
    // first.
    static const std::vector<VRtRawFrame> frames = []
    {
        std::vector<VRtRawFrame> out(POOL);
        for (size_t i = 0; i < POOL; ++i)
        {
            VRtRawFrame& f = out[i];
            // Climbs from 0 to 15.75 and starts again every 64 frames: for i = 70 it is 6 * 0.25 =
            // 1.5, which gives WIDTH 1511.5 and LEVEL -6.5.
            const float d = static_cast<float>(i % 64) * 0.25f;
            Put(f, rtframe::ABS_COORD, 1000.0 + i * 0.25);
            Put(f, rtframe::WAY_PASSED, 10.0 + i * 0.25);
            Put(f, rtframe::WAY_STEP, 0.25f);
            Put(f, rtframe::WIDTH, 1510.0f + d);
            Put(f, rtframe::WIDTH_FRONT, 1511.0f + d);
            Put(f, rtframe::WIDTH_BACK, 1512.0f + d);
            Put(f, rtframe::LEVEL, d - 8);
            Put(f, rtframe::PIT_LEFT, d - 4);
            Put(f, rtframe::PIT_RIGHT, 4 - d);
            Put(f, rtframe::RICH_LEFT, d);
            Put(f, rtframe::RICH_RIGHT, -d);
            // Frames 0, 50, 100 and so on get 12.4, the others -1.
            Put(f, rtframe::ZAZOR_LEFT, i % 50 ? -1.0f : 12.4f);
            Put(f, rtframe::WEAR, d);
            Put(f, rtframe::SPEED, i % 3 ? 60.0f : -60.0f);
            Put(f, rtframe::GPS_LAT, 0.97 + i * 1e-7);
            Put(f, rtframe::GPS_TIME, 43200.0 + i * 0.1);
            Put(f, rtframe::PPR_WIDTH, 1515.0f + d);
            Put(f, rtframe::PPR_NAK_LEFT, 0.05f);
            Put(f, rtframe::ZV_SYS_COORD, static_cast<uint32_t>(i * 7));
            Put<uint16_t>(f, rtframe::CORRUPT, static_cast<uint16_t>(i % 7 ? 0 : 0x42));
            // Without the explicit type, 9 would be deduced as int and write four bytes instead of
            // two.
            Put<uint16_t>(f, rtframe::VERSION, 9);
        }
        return out;
    }();
    return frames;
}
} // namespace benchframes
