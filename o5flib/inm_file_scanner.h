// Summary of a recorded frame (INM) file: a file of raw 512-byte measurement
// frames, as they were received, that a ride can replay instead of the
// network. Before such a ride the start-ride dialog shows how many frames
// the file holds, the first and last frame with a valid path coordinate, the
// format version and the recording time, and refuses a file that holds no
// frames. Bytes that are no frames may have moved the frames after them off
// the 512-byte grid: a frame is looked for within one frame's length of
// every grid position.
#pragma once

#include "baselib/file_name.h"

#include <cstdint>
#include <string>

// One frame of the summary. index is -1 (all ones) while no frame is known.
struct VInmFrameInfo
{
    std::uint64_t index = static_cast<std::uint64_t>(-1);
    double coordinate = 0;
    std::int32_t counter = 0;
};

class VInmFileScanner
{
public:
    static constexpr std::uint64_t frame_size = 512;
    // A path coordinate is valid strictly between these bounds (metres).
    static constexpr double min_coordinate = 0;
    static constexpr double max_coordinate = 20000000;
    static constexpr std::uint64_t sample_count = 64;

    VInmFileScanner();

    // Reads the file's information and scans its frames from both ends; the
    // file is closed again either way. False when the file does not exist,
    // cannot be opened or cannot be read to the end (then the fields hold
    // what was read so far). Never throws for the file's content.
    bool Open(const std::wstring& path);

    const VFileName& GetFileName() const { return file_name; }
    const FileTimes& GetFileTimes() const { return file_times; }
    // Whole frames in the file; a partial last frame is not counted.
    std::uint64_t GetFrameCount() const { return frame_count; }
    // Seconds since 1970: the time recorded in the first valid frame (when
    // the ride began), or the file's last-write time when that is not a
    // plausible time.
    std::int64_t GetRecordTime() const { return record_time; }
    // Format version of the last valid frame.
    std::uint32_t GetVersion() const { return version; }
    // The places of the file looked at for frames (up to sample_count,
    // spread over the file) and those where frames were found.
    std::uint64_t GetSampled() const { return sampled; }
    std::uint64_t GetSampledFrames() const { return sampled_frames; }
    // Whether the file holds frames: at least half of the places looked at
    // hold frames (with their version, step, path, coordinate, speed and
    // time in the form of a frame; the times between 2000 and 2100 and, in
    // the file's order, not running backwards) and a frame with a valid
    // coordinate exists. This computer's clock plays no part. A file with bytes that are no frames here and there is still
    // one: the replay skips them.
    bool IsFrameFile() const;
    const VInmFrameInfo& GetFirstFrame() const { return first; }
    const VInmFrameInfo& GetLastFrame() const { return last; }

private:
    VFileName file_name;
    FileTimes file_times;
    std::uint64_t frame_count = 0;
    std::int64_t record_time = 0;
    std::uint32_t version = 0;
    VInmFrameInfo first;
    VInmFrameInfo last;
    std::uint64_t sampled = 0;
    std::uint64_t sampled_frames = 0;
};
