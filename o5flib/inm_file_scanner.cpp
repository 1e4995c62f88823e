#include "o5flib/inm_file_scanner.h"

#include "baselib/platform/file_system.h"

#include <array>
#include <bit>
#include <fstream>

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

double Coordinate(const Frame& frame)
{
    return std::bit_cast<double>(ReadLittle(frame, coordinate_offset, 8));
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
    info.coordinate = Coordinate(frame);
    info.counter = static_cast<std::int32_t>(ReadLittle(frame, counter_offset, 4));
    return info;
}

// Reads frame index into frame; false when the stream is no longer good.
bool ReadFrame(std::ifstream& stream, std::uint64_t index, Frame& frame)
{
    if (!stream.good() || stream.eof())
        return false;
    stream.seekg(static_cast<std::streamoff>(index * VInmFileScanner::frame_size));
    stream.read(reinterpret_cast<char*>(frame.data()), frame.size());
    return static_cast<size_t>(stream.gcount()) == frame.size();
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
        if (!ReadFrame(stream, i, frame))
            return false;
        if (IsValidCoordinate(Coordinate(frame)))
        {
            first = Info(frame, i);
            break;
        }
    }
    for (std::uint64_t j = frame_count; j-- > 0;)
    {
        if (!ReadFrame(stream, j, frame))
            return false;
        if (IsValidCoordinate(Coordinate(frame)))
        {
            last = Info(frame, j);
            version = static_cast<std::uint32_t>(ReadLittle(frame, version_offset, 2));
            record_time =
                static_cast<std::int64_t>(ReadLittle(frame, time_high_offset, 2)) * 65536 +
                static_cast<std::int64_t>(ReadLittle(frame, time_low_offset, 2));
            break;
        }
    }
    if (record_time < earliest_record_time)
        record_time = file_times.last_write_time;
    return true;
}
