#include "o5flib/inm_file_scanner.h"

#include "baselib/platform/file_system.h"
#include "o5flib/inm_frame_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{

// Frame fields, little-endian, at these byte offsets.
constexpr size_t coordinate_offset = 0;
constexpr size_t counter_offset = 486;
constexpr size_t time_low_offset = 502;
constexpr size_t version_offset = 504;
constexpr size_t time_high_offset = 510;

// Recording times before this are no real clock reading.
constexpr std::int64_t earliest_record_time = 1000000000;

using Frame = std::array<unsigned char, VInmFileScanner::frame_size>;

std::uint64_t ReadLittle(const Frame& frame, size_t offset, size_t width)
{
    std::uint64_t value = 0;
    for (size_t i = width; i-- > 0;)
        value = (value << 8) | frame[offset + i];
    return value;
}

double Coordinate(const unsigned char* block)
{
    double value;
    std::memcpy(&value, block + coordinate_offset, sizeof(value));
    return value;
}

bool IsValidCoordinate(double coordinate)
{
    return coordinate > VInmFileScanner::min_coordinate &&
           coordinate < VInmFileScanner::max_coordinate;
}

VInmFrameInfo Info(const Frame& frame, std::uint64_t index)
{
    VInmFrameInfo info;
    info.index = index;
    info.coordinate = Coordinate(frame.data());
    info.counter = static_cast<std::int32_t>(ReadLittle(frame, counter_offset, 4));
    return info;
}

// Reads up to size bytes at offset into bytes; the count read, 0 at the
// end or on a failed stream.
size_t ReadAt(std::ifstream& stream, std::uint64_t offset, unsigned char* bytes, size_t size)
{
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    if (!stream.good())
        return 0;
    stream.read(reinterpret_cast<char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<size_t>(stream.gcount());
}

// A frame's time (seconds since 1970): high half × 65536 + low half.
std::int64_t FrameTime(const unsigned char* block)
{
    std::uint64_t high = 0;
    for (size_t i = 2; i-- > 0;)
        high = (high << 8) | block[time_high_offset + i];
    std::uint64_t low = 0;
    for (size_t i = 2; i-- > 0;)
        low = (low << 8) | block[time_low_offset + i];
    return static_cast<std::int64_t>(high * 65536 + low);
}

// The times a measuring computer's clock can give: from 2000 to 2100, the
// frame input's own limits. A frame is judged by its own time and never by
// this computer's clock, which may run behind the recording's (a flat clock
// battery, a laptop in the office).
constexpr std::int64_t first_plausible_time = 946684800;  // 2000-01-01
constexpr std::int64_t end_plausible_time = 4102444800;   // 2100-01-01
// How far a later frame's time may lie before an earlier one's: a clock
// set back a little during a ride, as the ride itself takes it.
constexpr std::int64_t time_back_allowed = 120;

// A time in the form of a frame's: none (0, and versions up to 3 carry
// none) or a plausible clock reading.
bool HasTimeForm(const unsigned char* block)
{
    if (inmframe::Version(block) < 4)
        return true;
    const std::int64_t time = FrameTime(block);
    return time == 0 || (time >= first_plausible_time && time < end_plausible_time);
}

// A recording's clock runs forward: of the dated frames sampled in the
// file's order, those of one recording are the longest run in which no
// frame lies well before the one taken before it. A frame or two with a
// wild time do not turn a recording away, nor do frame-like bytes of
// random times make one.
std::uint64_t LongestForwardRun(const std::vector<std::int64_t>& times)
{
    std::vector<std::uint64_t> run(times.size(), 1);
    std::uint64_t longest = 0;
    for (size_t i = 0; i < times.size(); ++i)
    {
        for (size_t j = 0; j < i; ++j)
            if (times[i] >= times[j] - time_back_allowed)
                run[i] = std::max(run[i], run[j] + 1);
        longest = std::max(longest, run[i]);
    }
    return longest;
}

bool IsFrameAt(const unsigned char* block)
{
    return inmframe::HasFrameForm(block) && HasTimeForm(block);
}

// Where, in bytes read at a grid position, a frame begins: one of the form
// of a frame right there, or, off the grid (bytes slipped in before), two
// in a row, or one where no second can follow. -1 when none does.
std::ptrdiff_t FrameIn(const unsigned char* bytes, size_t size)
{
    const size_t frame = VInmFileScanner::frame_size;
    if (size >= frame && IsFrameAt(bytes))
        return 0;
    for (size_t k = 1; k < frame && k + frame <= size; ++k)
    {
        if (!IsFrameAt(bytes + k))
            continue;
        if (k + 2 * frame > size || inmframe::IsFramePair(bytes + k, bytes + k + frame))
            return static_cast<std::ptrdiff_t>(k);
    }
    return -1;
}

// The frame with a valid coordinate nearest to grid position index: the
// first that begins within one frame's length after it (forward), or the
// last that begins within one frame's length either side of it (backward;
// so that a recording moved off the grid keeps its last frame). False when
// there is none.
bool FrameNear(std::ifstream& stream, std::uint64_t index, bool forward, Frame& frame)
{
    const size_t size = VInmFileScanner::frame_size;
    std::array<unsigned char, 3 * VInmFileScanner::frame_size> bytes;
    const std::uint64_t grid = index * size;
    std::uint64_t from = grid;
    if (!forward)
        from = grid >= size - 1 ? grid - (size - 1) : 0;
    const size_t got = ReadAt(stream, from, bytes.data(), bytes.size());
    const size_t span = static_cast<size_t>(grid - from) + size;
    for (size_t n = 0; n < (forward ? size : span); ++n)
    {
        const size_t k = forward ? n : span - 1 - n;
        if (k + size > got)
            continue;
        if (IsFrameAt(bytes.data() + k) && IsValidCoordinate(Coordinate(bytes.data() + k)))
        {
            std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(k),
                      bytes.begin() + static_cast<std::ptrdiff_t>(k + size), frame.begin());
            return true;
        }
    }
    return false;
}

} // namespace

VInmFileScanner::VInmFileScanner() = default;

bool VInmFileScanner::Open(const std::wstring& path)
{
    // A second scan starts from a clean summary.
    *this = VInmFileScanner();
    file_name = VFileName(path);
    if (!file_name.Exists())
        return false;
    try
    {
        file_name.GetFileTimes(&file_times);
    }
    catch (const std::exception&)
    {
        return false;
    }
    // A size of -1 (no regular file) gives no frame.
    frame_count =
        file_times.size > 0 ? static_cast<std::uint64_t>(file_times.size) / frame_size : 0;

    std::ifstream stream(platform::ToNativePath(file_name.GetFullPath()), std::ios::binary);
    if (!stream.is_open())
        return false;
    stream.seekg(0);

    Frame frame;
    for (std::uint64_t i = 0; i < frame_count; ++i)
    {
        if (!stream.good() && !stream.eof())
            return false;
        if (FrameNear(stream, i, true, frame))
        {
            first = Info(frame, i);
            // The ride began when its first frame was measured: the last
            // frame's time would date the ride by its end.
            record_time = FrameTime(frame.data());
            break;
        }
    }
    for (std::uint64_t j = frame_count; j-- > 0;)
    {
        if (!stream.good() && !stream.eof())
            return false;
        if (FrameNear(stream, j, false, frame))
        {
            last = Info(frame, j);
            version = static_cast<std::uint32_t>(ReadLittle(frame, version_offset, 2));
            break;
        }
    }
    // Places spread over the file, the first and the last among them.
    sampled = std::min(frame_count, sample_count);
    std::array<unsigned char, 3 * frame_size> window;
    std::vector<std::int64_t> times;
    for (std::uint64_t i = 0; i < sampled; ++i)
    {
        const std::uint64_t index = sampled > 1 ? i * (frame_count - 1) / (sampled - 1) : 0;
        const size_t got = ReadAt(stream, index * frame_size, window.data(), window.size());
        const std::ptrdiff_t at = FrameIn(window.data(), got);
        if (at < 0)
            continue;
        const unsigned char* found = window.data() + at;
        const std::int64_t time = inmframe::Version(found) >= 4 ? FrameTime(found) : 0;
        if (time == 0)
            ++sampled_frames;
        else
            times.push_back(time);
    }
    sampled_frames += LongestForwardRun(times);
    if (record_time < earliest_record_time)
        record_time = file_times.last_write_time;
    return true;
}

bool VInmFileScanner::IsFrameFile() const
{
    return sampled > 0 && sampled_frames * 2 >= sampled &&
           first.index != static_cast<std::uint64_t>(-1);
}
