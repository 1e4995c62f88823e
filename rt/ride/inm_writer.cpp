/*
 * Computes synthetic ride frames from a spec and stores frames as raw bytes, with no header or
 * separator between them. MakeRideFrame keeps no state: a frame depends only on the spec and its
 * index, so the same pair gives the same field values in whatever order frames are asked for. Both
 * writers open the file, append frame after frame and then finish it. The finishing step must come
 * last, because write errors are looked at only there.
 */
#include "rt/ride/inm_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace
{
// The type of the value decides how many bytes are overwritten, so it must match the field: hence
// the casts and explicit template arguments at the calls.
template <class T> void PutInmField(VRtRawFrame& frame, size_t offset, T value)
{
    std::memcpy(frame.bytes.data() + offset, &value, sizeof(T));
}

// The bump's share at x: 0 outside it, 1 at its middle.
double InmBumpShare(const VRtInmBump& bump, double x)
{
    // A length of 0 must leave here, as it is the divisor below.
    if (bump.length <= 0 || x < bump.at || x > bump.at + bump.length)
        return 0;
    // For a bump at 100 of length 10, x = 102.5 gives 0.5 and x = 105 gives 1.
    return 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (x - bump.at) / bump.length);
}

// Opens the file for writing, or throws naming it.
std::ofstream OpenInmFile(const std::filesystem::path& path)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("Не удалось создать файл " + path.string());
    return out;
}

void WriteInmFrame(std::ofstream& out, const VRtRawFrame& frame)
{
    out.write(reinterpret_cast<const char*>(frame.bytes.data()), VRtRawFrame::SIZE);
}

void FinishInmFile(std::ofstream& out, const std::filesystem::path& path)
{
    // Closing flushes what is still buffered, so a full disk may show only now. An earlier failed
    // write has left its error state in the stream, so this one check covers them all.
    out.close();
    if (!out)
        throw std::runtime_error("Сбой записи файла " + path.string());
}
} // namespace

VRtRawFrame MakeRideFrame(const VRtInmSpec& spec, size_t index)
{
    VRtRawFrame f;
    const double i = static_cast<double>(index);
    const double x = spec.start + i * spec.step;
    double width = 1520.0 + static_cast<double>(index % 8);
    double level = (static_cast<double>(index % 16) - 8.0) * spec.levelRipple / 8.0;
    for (const VRtInmBump& bump : spec.bumps)
    {
        // Shares are added, so overlapping bumps sum up.
        const double share = InmBumpShare(bump, x);
        width += share * bump.width;
        level += share * bump.level;
    }
    PutInmField(f, rtframe::ABS_COORD, x);
    PutInmField(f, rtframe::WAY_PASSED, 10.0 + i * spec.step);
    PutInmField(f, rtframe::WAY_STEP, static_cast<float>(spec.step));
    PutInmField(f, rtframe::WIDTH, static_cast<float>(width));
    // The gauge is taken from the front or the back channel as the car
    // runs, from the main one only by option: all three carry it.
    PutInmField(f, rtframe::WIDTH_FRONT, static_cast<float>(width));
    PutInmField(f, rtframe::WIDTH_BACK, static_cast<float>(width));
    PutInmField(f, rtframe::LEVEL, static_cast<float>(level));
    PutInmField(f, rtframe::SPEED, spec.speed);
    PutInmField(f, rtframe::ZAZOR_LEFT, -1.0f);
    PutInmField(f, rtframe::ZAZOR_RIGHT, -1.0f);
    PutInmField(f, rtframe::DPP, static_cast<int32_t>(1000 + index));
    if (spec.gps)
    {
        PutInmField(f, rtframe::GPS_LAT, 0.97 + i * 1e-7);
        PutInmField(f, rtframe::GPS_LONG, 0.66);
        PutInmField(f, rtframe::GPS_ALT, 150.0);
    }
    const long at = static_cast<long>(index);
    if (std::find(spec.kmPosts.begin(), spec.kmPosts.end(), at) != spec.kmPosts.end())
        PutInmField<uint8_t>(f, rtframe::BUTTONS, 0x40);
    if (spec.rfidAt >= 0 && at == spec.rfidAt)
        PutInmField<uint32_t>(f, rtframe::RFID, 0xABCD);
    uint32_t t = 0;
    // With noTime the stamp stays 0 and minuteChangeAt has no effect.
    if (!spec.noTime)
        t = spec.time + (spec.minuteChangeAt >= 0 && at >= spec.minuteChangeAt ? 60u : 0u);
    // A speed of 0 would be a zero divisor below; the clock then stands.
    if (!spec.noTime && spec.clockRuns && spec.speed > 0)
    {
        // Whole seconds stay whole: i × step ÷ (speed ÷ 3.6) made the frame
        // at 1000 m (60 km/h) 59.999… s, a second early, and the tapes gave
        // the km that begins there the minute before.
        const double seconds = i * spec.step * 3.6 / static_cast<double>(spec.speed);
        t += static_cast<uint32_t>(std::floor(seconds + 1e-9));
    }
    // The stamp is split into 16-bit halves: 1780308000 gives low 22560 and high 27165.
    PutInmField<uint16_t>(f, rtframe::TIME_LOW, static_cast<uint16_t>(t & 0xFFFF));
    PutInmField<uint16_t>(f, rtframe::TIME_HIGH, static_cast<uint16_t>(t >> 16));
    PutInmField<uint16_t>(f, rtframe::VERSION, 9);
    return f;
}

void WriteInmFile(const std::filesystem::path& path, const std::vector<VRtRawFrame>& frames)
{
    std::ofstream out = OpenInmFile(path);
    for (const VRtRawFrame& f : frames)
        WriteInmFrame(out, f);
    FinishInmFile(out, path);
}

// Each frame is made just before it is written, so a long ride needs no memory for its frames.
void WriteRideInm(const std::filesystem::path& path, const VRtInmSpec& spec)
{
    std::ofstream out = OpenInmFile(path);
    for (size_t i = 0; i < spec.frames; ++i)
        WriteInmFrame(out, MakeRideFrame(spec, i));
    FinishInmFile(out, path);
}
