// The ride store: every processed frame of a ride recorded on disk, field by
// field, in one temporary folder per route section.
//
// A ride folder "lavesta.<process id>.<section index>" in the temp folder
// holds one raw little-endian file per frame field (no header, one record
// per frame), "oversteps" (2048-byte records), "rfid" (a record per frame
// with a track label), the a-priori file "aprInfo", the description "descr",
// the identifier "ids", the sub-folder "graph" for the tape pages and, once
// the section is finalised, the empty marker "flag_finalized". Every file
// name carries the extension ".tmp".
//
// Until the conversion has written the measurement file these folders are
// the only copy of a ride, so they survive a crash at any frame:
// - outputs are flushed every 100 frames of a section, and the writer
//   writes "absCoord" last: the conversion counts frames by "absCoord", so
//   after a crash of the program it never holds more frames than any other
//   file;
// - a write that finds no room (disk or quota full, file-size limit) drops
//   the frames of its hand-over from every file, cut back to what they
//   held, and recording goes on by itself at the next hand-over that finds
//   room: what was written stays, and the files keep the same frames;
// - at most RIDE_SYNC_INTERVAL after a write (whether frames follow it or
//   not), and when a section is finalised, the writer syncs every file to
//   the disk, and the folder's entries are synced once created: after a
//   power cut, when the files may end at different lengths, each still
//   holds every frame of the last sync;
// - "aprInfo", "descr" and "ids" are written under a temporary name in the
//   folder and renamed, so they are whole or absent;
// - an existing folder of the same name is moved aside, never truncated;
// - every failed write, flush and close is logged once per output (error
//   level, with its path and the system's text) and kept in the list of
//   failed outputs for the owner to report.
//
// Only the ride thread calls a store and its sections; each open section
// has writer threads of its own for its files.
#pragma once

#include "baselib/date_time.h"
#include "baselib/file_name.h"
#include "calclib/oversteps/overstep_analysis.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class VAprinfo;
class VRtParameter;
class VRtRideId;

// Bytes of one record of "oversteps": the fixed record of a stored overstep.
constexpr size_t RIDE_OVERSTEP_RECORD_SIZE = OVERSTEP_BINARY_RECORD_SIZE;
using VRideOverstepRecord = VOverstepBinaryRecord;

// Frames written into a section between two flushes of its outputs.
constexpr int32_t RIDE_FLUSH_FRAMES = 100;

// The longest time between two syncs of a section's files to the disk:
// after a power cut every file holds at least the frames written before the
// last sync. Syncing at every flush cost the store several times its write
// time on a disk that commits a journal per sync.
constexpr std::chrono::milliseconds RIDE_SYNC_INTERVAL{2000};

// The ride folder of that section index in this process.
std::wstring GetRideFolderPath(uint64_t index);
// The folder's file of that name, with the extension ".tmp".
VFileName GetRideFilePath(uint64_t index, const std::wstring& name);
// The same file in the ride folder at that path (also one of another process).
VFileName GetRideFileIn(const std::wstring& folder, const std::wstring& name);

// The names of the section's outputs in the order they are opened (97).
const std::vector<std::wstring>& GetRideOutputNames();
// The outputs of one record per frame, in the same order, with the bytes of
// a record.
const std::vector<std::pair<std::wstring, size_t>>& GetRideFrameOutputs();

// Whether a section's writer finds room on the disk.
// One stall of a section's writer: rounds dropped for want of room from
// frame stallFrame, with the system's error, until recording resumed at
// resumeFrame (when resumed).
struct VRideStall
{
    int error = 0;
    uint64_t stallFrame = 0;
    uint64_t resumeFrame = 0;
    bool resumed = false;
};

struct VRideSectionRoom
{
    // Rounds are being dropped for want of room, since frame stallFrame,
    // with the system's error.
    bool stalled = false;
    int error = 0;
    uint64_t stallFrame = 0;
    // The frame the last stall ended at (recording resumed).
    uint64_t resumeFrame = 0;
    // Stalls met so far, and the frames they dropped.
    uint64_t stalls = 0;
    uint64_t droppedFrames = 0;
    // The latest stalls, oldest first, at most MAX_RECENT (the last one is
    // stall number `stalls`): a look at the room every few hand-overs sees
    // each stall and each resumption between two looks, in their order.
    static constexpr size_t MAX_RECENT = 16;
    std::vector<VRideStall> recent;
};

// A section puts every frame's records into memory; every 100 frames it
// hands them to its writer thread, which shares the files out with three
// helper threads and gives each file its bytes in one write, "absCoord"
// last, after all the others. A writer that fell behind (a slow disk) writes
// all it was handed in one write per file, so the ride thread waits for the
// disk only when 16384 frames are waiting to be written.
class VRtRideSection
{
public:
    explicit VRtRideSection(int32_t index);
    // Writes what was handed over and stops the writer; does not finalise.
    ~VRtRideSection();
    VRtRideSection(VRtRideSection&&) noexcept;
    // A section with running writer threads is never overwritten.
    VRtRideSection& operator=(VRtRideSection&&) = delete;

    // Creates the file of that name and keeps it under the name, replacing
    // (and so closing) an output already kept there.
    void OpenOutput(const std::wstring& name);
    // Appends the bytes to the output of that name.
    void WriteValue(const std::wstring& name, const void* bytes, size_t count);
    // One record to each per-frame output; every 100th frame flushes.
    void WriteFrame(const VRtParameter& frame);
    // Appends one ready record to "oversteps".
    void WriteOverstepRecord(const VRideOverstepRecord& record);
    // Appends the overstep's fixed record (made with the detection options,
    // which must be loaded) to "oversteps"; the group kinds W10, K60 and
    // K100 are also logged at debug level with their place.
    void WriteOverstep(const VBasicOverstepPtr& overstep);
    // Writes the data and the marker "flag_finalized", closes and drops
    // every output.
    void Finalize();

    bool IsOpen() const;
    int32_t GetIndex() const { return index; }
    // Frames of this section that every file holds: those of the flushes
    // the writer has completed.
    uint64_t GetWrittenFrames() const;
    // Paths of the outputs whose write, flush or close failed (other than
    // for want of room).
    std::vector<std::wstring> GetFailedOutputs() const;
    // Whether the writer finds room: a write that finds the disk full (or
    // the file-size limit reached) drops the frames handed over with it
    // from every file, so that the files keep the same frames, and the
    // next hand-over tries again.
    VRideSectionRoom GetRoom() const;

private:
    friend class VRtRideStore;
    struct State;

    // Hands the frames since the last flush to the writer.
    void Flush();
    // Appends the bytes to the open output of that slot.
    void Append(size_t slot, const void* bytes, size_t count);

    int32_t index = 0;
    std::vector<VDateTime> openingTimes;
    std::unique_ptr<State> state;
};

class VRtRideStore
{
public:
    VRtRideStore() = default;
    // Finalises every section that is still open.
    ~VRtRideStore();
    VRtRideStore(const VRtRideStore&) = delete;
    VRtRideStore& operator=(const VRtRideStore&) = delete;

    // Appends and opens the section whose index is the number of sections
    // already listed; returns its opening time. A folder that cannot be
    // created raises std::filesystem::filesystem_error ("create_directory"
    // with the path) and appends nothing.
    VDateTime OpenSection(const VAprinfo& aprinfo, const std::wstring& source,
                          const std::wstring& chief, const std::wstring& road,
                          const VFileName& routeFile, const VDateTime& rideStart,
                          int32_t rideKind, const VRtRideId& rideId);
    // Writes the frame into every open section; the first frame off a
    // curve closes every open section but the last.
    void WriteFrame(const VRtParameter& frame);
    // Appends one ready overstep record to every open section.
    void WriteOverstepRecord(const VRideOverstepRecord& record);
    // Appends the overstep to every open section.
    void WriteOverstep(const VBasicOverstepPtr& overstep);
    void FinalizeAll();
    // Every open section rewrites its "ids".
    void SaveRideId(const VRtRideId& rideId);

    // Folder of the last section; empty when there is none.
    std::wstring GetLastFolder() const;
    // Opening time of that section; all zero for an unknown index.
    VDateTime GetSectionStartTime(uint64_t index) const;
    uint64_t GetSectionCount() const { return sections.size(); }
    const VRtRideSection& GetSection(uint64_t index) const { return sections.at(index); }
    // Paths of every output and keyed file of the store that failed to be
    // written, each once: the keyed files first, then section by section.
    std::vector<std::wstring> GetFailedOutputs() const;

private:
    void NoteFailure(const std::wstring& path);

    std::vector<VRtRideSection> sections;
    uint64_t lastFrameNumber = UINT64_MAX;
    bool straight = true;
    // Failed "aprInfo", "descr" and "ids" files.
    std::vector<std::wstring> failedFiles;
};
