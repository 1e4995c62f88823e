#include "o5flib/inm_frame_check.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr std::size_t coordinate_at = 0;
constexpr std::size_t speed_at = 61;
constexpr std::size_t path_at = 128;
constexpr std::size_t step_at = 136;
constexpr std::size_t time_low_at = 502;
constexpr std::size_t version_at = 504;
constexpr std::size_t time_high_at = 510;

// Far beyond any path or coordinate in metres; random bytes read as a
// double exceed it about half of the time.
constexpr double double_bound = 1e12;
constexpr float speed_bound = 1000; // km/h
constexpr float least_step = 0.001f;
constexpr float largest_step = 10;
constexpr double pair_path_gap = 1000;
constexpr std::int64_t pair_time_gap = 3600;

template <class T> T Read(const unsigned char* block, std::size_t at)
{
    T value;
    std::memcpy(&value, block + at, sizeof(T));
    return value;
}

bool WithinBound(double x, double bound)
{
    return std::isfinite(x) && std::fabs(x) <= bound;
}

std::int64_t Time(const unsigned char* block)
{
    return static_cast<std::int64_t>(Read<std::uint16_t>(block, time_high_at)) * 65536 +
           Read<std::uint16_t>(block, time_low_at);
}
} // namespace

namespace inmframe
{
std::uint32_t Version(const unsigned char* block)
{
    return Read<std::uint16_t>(block, version_at) & 0x7FFFu;
}

bool HasFrameForm(const unsigned char* block)
{
    // The version first: it turns away nearly every block that is no frame.
    const std::uint32_t version = Version(block);
    if (version < MIN_VERSION || version > MAX_VERSION)
        return false;
    const float step = Read<float>(block, step_at);
    if (!(step == 0 || (step >= least_step && step <= largest_step)))
        return false;
    const float speed = Read<float>(block, speed_at);
    if (!std::isfinite(speed) || std::fabs(speed) > speed_bound)
        return false;
    return WithinBound(Read<double>(block, path_at), double_bound) &&
           WithinBound(Read<double>(block, coordinate_at), double_bound);
}

bool IsFramePair(const unsigned char* first, const unsigned char* second)
{
    if (!HasFrameForm(first) || !HasFrameForm(second) || Version(first) != Version(second))
        return false;
    const double gap = Read<double>(second, path_at) - Read<double>(first, path_at);
    if (!(std::fabs(gap) <= pair_path_gap))
        return false;
    if (Version(first) >= 4)
    {
        const std::int64_t times = Time(second) - Time(first);
        if (times > pair_time_gap || times < -pair_time_gap)
            return false;
    }
    return true;
}
} // namespace inmframe
