#include "o5flib/inm_frame_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr std::size_t path_at = 128;
constexpr std::size_t step_at = 136;
constexpr std::size_t time_low_at = 502;
constexpr std::size_t version_at = 504;
constexpr std::size_t time_high_at = 510;

constexpr float least_step = 0.001f;
constexpr float largest_step = 10;
// The most steps two frames that follow each other may lie apart.
constexpr double pair_steps = 100;
constexpr std::int64_t pair_time_gap = 3600;

template <class T> T Read(const unsigned char* block, std::size_t at)
{
    T value;
    std::memcpy(&value, block + at, sizeof(T));
    return value;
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
    return step == 0 || (step >= least_step && step <= largest_step);
}

bool IsFramePair(const unsigned char* first, const unsigned char* second)
{
    if (!HasFrameForm(first) || !HasFrameForm(second) || Version(first) != Version(second))
        return false;
    // A frame per measuring step: the path moves by about one step. Bytes
    // that only look like frames (zeros, or fields of frames read off their
    // boundaries) keep a "path" that stands still or jumps.
    const float firstStep = Read<float>(first, step_at);
    const float secondStep = Read<float>(second, step_at);
    if (!(firstStep > 0) || !(secondStep > 0))
        return false;
    const double gap =
        std::fabs(Read<double>(second, path_at) - Read<double>(first, path_at));
    if (!(gap >= 0.5 * std::min(firstStep, secondStep) &&
          gap <= pair_steps * std::max(firstStep, secondStep)))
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
