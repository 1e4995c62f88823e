#include "rt/ride/store.h"

#include "rt/ride/description.h"
#include "rt/ride/folders.h"
#include "rt/ride/id.h"

#include "baselib/log.h"
#include "baselib/platform/file_system.h"
#include "baselib/folders.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <bit>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little,
              "ride files hold the values as the machine keeps them: little-endian");

namespace
{
using Frame = VRtParameter;

#define V_BIT(word, bit, flag) word |= (flag) ? (1u << (bit)) : 0u

// A channel's automatic or hand-set fault mark.
template <bool hand> bool Mark(const VRtFloatChannel& c)
{
    return hand ? c.handCorrupt : c.corrupt;
}

// The fault word of the main channels: automatic marks, or hand-set ones.
template <bool hand> uint32_t MainWord(const Frame& f)
{
    uint32_t w = 0;
    constexpr auto mark = Mark<hand>;
    V_BIT(w, 1, mark(f.width));
    V_BIT(w, 2, mark(f.level));
    V_BIT(w, 5, mark(f.gradient));
    V_BIT(w, 6, mark(f.pitLeft));
    V_BIT(w, 7, mark(f.pitRight));
    V_BIT(w, 8, mark(f.widthBack));
    V_BIT(w, 10, mark(f.richLeft));
    V_BIT(w, 11, mark(f.richRight));
    V_BIT(w, 12, mark(f.curv));
    V_BIT(w, 13, mark(f.kurs));
    V_BIT(w, 14, mark(f.widthFront));
    V_BIT(w, 17, mark(f.wearLeft));
    V_BIT(w, 18, mark(f.wearRight));
    V_BIT(w, 20, mark(f.zazorLeft));
    V_BIT(w, 21, mark(f.zazorRight));
    V_BIT(w, 30, mark(f.magZazorLeft));
    V_BIT(w, 31, mark(f.magZazorRight));
    if constexpr (hand)
    {
        // The PPR rail gaps have only a hand-set word; the conversion reads
        // their faults from these two bits.
        V_BIT(w, 19, f.ppr.pprZazorLeft.handCorrupt);
        V_BIT(w, 23, f.ppr.pprZazorRight.handCorrupt);
    }
    return w;
}

// The fault word of the PPR channels.
template <bool hand> uint32_t PprWord(const Frame& f)
{
    uint32_t w = 0;
    const VRtPprBlock& p = f.ppr;
    constexpr auto mark = Mark<hand>;
    V_BIT(w, 0, mark(p.pprWidth));
    V_BIT(w, 1, mark(p.pprNakLeft));
    V_BIT(w, 2, mark(p.pprNakRight));
    V_BIT(w, 3, mark(p.pprPodLeft));
    V_BIT(w, 4, mark(p.pprPodRight));
    V_BIT(w, 5, mark(p.pprWearLeft));
    V_BIT(w, 6, mark(p.pprWearRight));
    V_BIT(w, 7, mark(p.pprWearIntLeft));
    V_BIT(w, 8, mark(p.pprWearIntRight));
    V_BIT(w, 9, mark(p.pprWearExtLeft));
    V_BIT(w, 10, mark(p.pprWearExtRight));
    if constexpr (!hand)
        return w;
    V_BIT(w, 11, f.pprWearVertLeft.handCorrupt);
    V_BIT(w, 12, f.pprWearVertRight.handCorrupt);
    V_BIT(w, 15, p.pprStepVertLeft.handCorrupt);
    V_BIT(w, 16, p.pprStepVertRight.handCorrupt);
    V_BIT(w, 17, p.pprStepHorLeft.handCorrupt);
    V_BIT(w, 18, p.pprStepHorRight.handCorrupt);
    for (int bit : {19, 21, 23})
        V_BIT(w, bit, p.pprImpulseLeft.handCorrupt);
    for (int bit : {20, 22, 24})
        V_BIT(w, bit, p.pprImpulseRight.handCorrupt);
    V_BIT(w, 25, p.pprBallastArmLeft.handCorrupt);
    V_BIT(w, 26, p.pprBallastArmRight.handCorrupt);
    V_BIT(w, 27, p.pprSleeperBoxLeft.handCorrupt);
    V_BIT(w, 28, p.pprSleeperBoxRight.handCorrupt);
    // The rail lengths' faults: the conversion reads them from these bits.
    V_BIT(w, 30, f.railLenLeft.handCorrupt);
    V_BIT(w, 31, f.railLenRight.handCorrupt);
    return w;
}

// The outputs in the order a section opens them: F(name, record type,
// value of frame f) for the per-frame files, S(name) for the two files of
// records of their own ("oversteps", "rfid").
#define V_CH(F, name) F(name, float, f.name.value)
#define V_PP(F, name) F(name, float, f.ppr.name.value)
#define V_RIDE_OUTPUTS(F, S)                                                                       \
    F(absCoord, double, f.absCoord)                                                                \
    F(wayPassed, double, f.wayPassed)                                                              \
    F(speed, float, f.speed)                                                                       \
    F(buttons, uint16_t, f.buttonFlags.PackFrameWord())                                            \
    S(oversteps)                                                                                   \
    S(rfid)                                                                                        \
    V_CH(F, pitLeft)                                                                               \
    V_CH(F, pitRight)                                                                              \
    V_CH(F, richLeft)                                                                              \
    V_CH(F, richRight)                                                                             \
    V_CH(F, width)                                                                                 \
    V_CH(F, widthFront)                                                                            \
    V_CH(F, widthBack)                                                                             \
    V_CH(F, wearLeft)                                                                              \
    V_CH(F, wearRight)                                                                             \
    V_CH(F, tempLeft)                                                                              \
    V_CH(F, tempRight)                                                                             \
    V_CH(F, zazorLeft)                                                                             \
    V_CH(F, zazorRight)                                                                            \
    V_CH(F, magZazorLeft)                                                                          \
    V_CH(F, magZazorRight)                                                                         \
    V_CH(F, railLenLeft)                                                                           \
    V_CH(F, railLenRight)                                                                          \
    V_CH(F, level)                                                                                 \
    V_CH(F, gradient)                                                                              \
    V_CH(F, kren)                                                                                  \
    V_CH(F, tangage)                                                                               \
    V_CH(F, curv)                                                                                  \
    V_CH(F, kurs)                                                                                  \
    V_CH(F, gyroLat)                                                                               \
    V_CH(F, gyroLong)                                                                              \
    V_CH(F, uskVert)                                                                               \
    V_CH(F, usrHor)                                                                                \
    V_CH(F, uskLinear)                                                                             \
    F(gpsStatus, uint16_t, f.gpsStatus)                                                            \
    F(gpsTime, double, f.gpsTime.value)                                                            \
    F(gpsLat, double, f.gpsLat.value)                                                              \
    F(gpsLong, double, f.gpsLong.value)                                                            \
    F(gpsAlt, double, f.gpsAlt.value)                                                              \
    F(pprFileCode, int32_t, f.pprFileCode.value)                                                   \
    F(pprKadrCode, int32_t, f.pprKadrCode.value)                                                   \
    F(pprDPP, int32_t, f.pprDPP.value)                                                             \
    V_PP(F, pprPodLeft)                                                                            \
    V_PP(F, pprPodRight)                                                                           \
    V_PP(F, pprNakLeft)                                                                            \
    V_PP(F, pprNakRight)                                                                           \
    V_PP(F, pprWidth)                                                                              \
    V_PP(F, pprWearLeft)                                                                           \
    V_PP(F, pprWearRight)                                                                          \
    V_PP(F, pprWearIntLeft)                                                                        \
    V_PP(F, pprWearIntRight)                                                                       \
    V_PP(F, pprWearExtLeft)                                                                        \
    V_PP(F, pprWearExtRight)                                                                       \
    V_CH(F, pprWearVertLeft)                                                                       \
    V_CH(F, pprWearVertRight)                                                                      \
    V_PP(F, pprImpulseLeft)                                                                        \
    V_PP(F, pprImpulseRight)                                                                       \
    V_PP(F, pprStepVertLeft)                                                                       \
    V_PP(F, pprStepVertRight)                                                                      \
    V_PP(F, pprStepHorLeft)                                                                        \
    V_PP(F, pprStepHorRight)                                                                       \
    V_PP(F, pprBallastArmLeft)                                                                     \
    V_PP(F, pprBallastArmRight)                                                                    \
    V_PP(F, pprSleeperBoxLeft)                                                                     \
    V_PP(F, pprSleeperBoxRight)                                                                    \
    V_PP(F, pprZazorLeft)                                                                          \
    V_PP(F, pprZazorRight)                                                                         \
    V_PP(F, pprTempLeft)                                                                           \
    V_PP(F, pprTempRight)                                                                          \
    V_PP(F, pprEquivCon)                                                                           \
    F(corrupt, uint32_t, MainWord<false>(f))                                                       \
    F(corruptExt, uint32_t, PprWord<false>(f))                                                     \
    F(handCorrupt, uint32_t, MainWord<true>(f))                                                    \
    F(handCorruptExt, uint32_t, PprWord<true>(f))                                                  \
    F(dpp, int32_t, f.dpp)                                                                         \
    F(rideTime, uint32_t, f.rideTime)                                                              \
    F(localTime, uint32_t, f.localTime)                                                            \
    F(ortex5Time, uint32_t, f.ortex5Time)                                                          \
    F(hadrware, uint8_t, f.hadrware ? 1 : 0)                                                       \
    F(zvSysCoord, uint32_t, f.zvSysCoord)                                                          \
    F(sideway, int32_t, f.sideway ? 1 : 0)                                                         \
    V_CH(F, shnLeft02)                                                                             \
    V_CH(F, shnRight02)                                                                            \
    V_CH(F, shnLeft07)                                                                             \
    V_CH(F, shnRight07)                                                                            \
    V_CH(F, shnLeft15)                                                                             \
    V_CH(F, shnRight15)                                                                            \
    V_CH(F, uskBuksXLeft)                                                                          \
    V_CH(F, uskBuksYLeft)                                                                          \
    V_CH(F, uskBuksZLeft)                                                                          \
    V_CH(F, uskBuksXRight)                                                                         \
    V_CH(F, uskBuksYRight)                                                                         \
    V_CH(F, uskBuksZRight)                                                                         \
    V_CH(F, rkvLeft)                                                                               \
    V_CH(F, rkvRight)                                                                              \
    V_CH(F, bkLeft)                                                                                \
    V_CH(F, bkRight)

enum Slot : size_t
{
#define V_SLOT_F(name, type, expr) SLOT_##name,
#define V_SLOT_S(name) SLOT_##name,
    V_RIDE_OUTPUTS(V_SLOT_F, V_SLOT_S)
    OUTPUT_COUNT
};
static_assert(OUTPUT_COUNT == 97);

struct OutputSpec
{
    const wchar_t* name;
    size_t width; // bytes of a frame's record; 0 for "oversteps" and "rfid"
};

const OutputSpec OUTPUTS[] = {
#define V_SPEC_F(name, type, expr) {L## #name, sizeof(type)},
#define V_SPEC_S(name) {L## #name, 0},
    V_RIDE_OUTPUTS(V_SPEC_F, V_SPEC_S)};

// Frames a section keeps in memory for its writer: the ride thread waits
// only when the writer is this far behind (6.5 MB).
constexpr size_t RING_FRAMES = 16384;
static_assert(RING_FRAMES >= 2 * RIDE_FLUSH_FRAMES);
// The bytes of the other outputs ("oversteps", "rfid") that the ride thread
// gathers before it hands them to the writer without waiting for the next
// flush (128 overstep records), and those it lets wait for the writer: a
// section's end releases every overstep the detectors held back, thousands
// on a long rough ride, with no frame between them to flush them.
constexpr size_t APPENDED_HANDOVER_BYTES = 256 * 1024;
constexpr size_t QUEUED_BYTES_LIMIT = 1024 * 1024;
// The bytes of the other outputs that the writer keeps for the next round
// while the disk has no room for them (32,768 overstep records): they do not
// come back like the frames of a ride, which are recorded again as it goes
// on. Past it, what comes is dropped and logged.
constexpr size_t HELD_BYTES_LIMIT = 64 * 1024 * 1024;
// Threads that write a section's files: its writer and the writer's helpers.
constexpr size_t WRITER_THREADS = 4;

// Where each per-frame file's records lie in a section's ring: the records
// of RING_FRAMES frames per file, file after file.
constexpr std::array<size_t, OUTPUT_COUNT> WIDTHS = {
#define V_WIDTH_F(name, type, expr) sizeof(type),
#define V_WIDTH_S(name) 0,
    V_RIDE_OUTPUTS(V_WIDTH_F, V_WIDTH_S)};
constexpr std::array<size_t, OUTPUT_COUNT> OFFSETS = []
{
    std::array<size_t, OUTPUT_COUNT> at{};
    size_t next = 0;
    for (size_t i = 0; i < OUTPUT_COUNT; ++i)
    {
        at[i] = next;
        // A cache line between the files' runs: runs of a power-of-two size
        // would otherwise share their cache sets and evict each other.
        next += WIDTHS[i] * RING_FRAMES + 64;
    }
    return at;
}();
constexpr size_t FRAME_BYTES = []
{
    size_t sum = 0;
    for (size_t w : WIDTHS)
        sum += w;
    return sum;
}();
constexpr size_t RING_BYTES = OFFSETS.back() + WIDTHS.back() * RING_FRAMES;
constexpr size_t FRAME_OUTPUT_COUNT = []
{
    size_t count = 0;
    for (size_t w : WIDTHS)
        count += w != 0 ? 1 : 0;
    return count;
}();

// Puts the records of frame f into place k of the ring: one store per file
// at a place known when compiling.
void EncodeFrame(const Frame& f, uint8_t* ring, size_t k)
{
#define V_ENC_F(name, type, expr)                                                                  \
    {                                                                                              \
        const type v = (expr);                                                                     \
        std::memcpy(ring + OFFSETS[SLOT_##name] + k * sizeof(type), &v, sizeof(type));             \
    }
#define V_ENC_S(name)
    V_RIDE_OUTPUTS(V_ENC_F, V_ENC_S)
}

#undef V_ENC_F
#undef V_ENC_S
#undef V_WIDTH_F
#undef V_WIDTH_S
#undef V_SPEC_F
#undef V_SPEC_S
#undef V_SLOT_F
#undef V_SLOT_S
#undef V_RIDE_OUTPUTS
#undef V_CH
#undef V_PP
#undef V_BIT

const std::wstring FINALIZED_MARKER = L"flag_finalized";

std::string SystemText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

// Creates the folder with its parents; an existing folder is fine.
void CreateFolder(const std::wstring& path)
{
    std::error_code ec;
    const std::filesystem::path native = platform::ToNativePath(path);
    std::filesystem::create_directories(native, ec);
    if (ec)
        throw std::filesystem::filesystem_error("create_directory", native, ec);
}

// Moves an existing folder to "<name>.<n>" with the smallest free n from 1,
// a name that discovery never matches, so that a ride nobody converted yet
// is not overwritten.
void MoveAside(const std::wstring& path)
{
    const std::filesystem::path native = platform::ToNativePath(path);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(native, ec)))
        return;
    const std::optional<std::filesystem::path> target = platform::RenameAside(native, ec);
    if (!target)
        throw std::filesystem::filesystem_error("create_directory", native, ec);
    VLogMessage(2) << L"Папка поездки " << path << L" уже существует; перенесена в "
                   << platform::FromNativePath(*target);
}
} // namespace

std::wstring GetRideFolderPath(uint64_t index)
{
    const std::wstring name = L"lavesta." + std::to_wstring(platform::GetProcessId()) + L"." +
                              std::to_wstring(index);
    return VFileName(VFolders::Instance().GetTempFolder(), name).GetFullPath();
}

VFileName GetRideFilePath(uint64_t index, const std::wstring& name)
{
    return GetRideFileIn(GetRideFolderPath(index), name);
}

VFileName GetRideFileIn(const std::wstring& folder, const std::wstring& name)
{
    return VFileName(folder, name, L".tmp");
}

const std::vector<std::wstring>& GetRideOutputNames()
{
    static const std::vector<std::wstring> names = []
    {
        std::vector<std::wstring> out;
        for (const OutputSpec& spec : OUTPUTS)
            out.push_back(spec.name);
        return out;
    }();
    return names;
}

const std::vector<std::pair<std::wstring, size_t>>& GetRideFrameOutputs()
{
    static const std::vector<std::pair<std::wstring, size_t>> outputs = []
    {
        std::vector<std::pair<std::wstring, size_t>> out;
        for (const OutputSpec& spec : OUTPUTS)
            if (spec.width != 0)
                out.emplace_back(spec.name, spec.width);
        return out;
    }();
    return outputs;
}

// ---------------------------------------------------------------- section

namespace
{
// One output file of a section. Its descriptor and failure mark belong to
// the writer thread while it has something to write, and to the ride thread
// once it has caught up.
struct Output
{
    std::wstring name;
    std::wstring path;
    size_t width = 0; // bytes of a frame's record; 0 for other outputs
    bool open = false;
    int fd = -1;
    bool failed = false;
    // Bytes of the file that belong to whole rounds, and those the round
    // being written added (writer threads while they write).
    uint64_t size = 0;
    uint64_t roundBytes = 0;
};

// Failures that end once there is room again: the disk or the quota full,
// the file-size limit reached.
bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// Cuts the file back to its whole rounds: a write that found no room may
// have put in part of its bytes.
void CutBack(Output& output)
{
    if (output.fd >= 0 && ::ftruncate(output.fd, static_cast<off_t>(output.size)) != 0)
        VLogMessage(1) << L"Ошибка записи файла " << output.path << L": "
                       << ToWide(SystemText(errno));
    output.roundBytes = 0;
}

// Logs the first failure of an output; true when it is the first.
bool MarkFailed(Output& output, int error)
{
    if (output.failed)
        return false;
    VLogMessage(1) << L"Ошибка записи файла " << output.path << L": "
                   << ToWide(SystemText(error));
    output.failed = true;
    return true;
}

// Writes the pieces whole; false with errno set on a failure.
bool WriteAll(int fd, iovec* pieces, size_t count)
{
    size_t at = 0;
    while (at < count)
    {
        const ssize_t n = ::writev(fd, pieces + at, static_cast<int>(std::min<size_t>(count - at, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            if (n == 0)
                errno = EIO;
            return false;
        }
        size_t done = static_cast<size_t>(n);
        while (at < count && done >= pieces[at].iov_len)
            done -= pieces[at++].iov_len;
        if (done > 0)
        {
            pieces[at].iov_base = static_cast<uint8_t*>(pieces[at].iov_base) + done;
            pieces[at].iov_len -= done;
        }
    }
    return true;
}
} // namespace

struct VRtRideSection::State
{
    // Slot i < OUTPUT_COUNT is the table's output i, opened or not; outputs
    // opened under other names follow. Changed only when the writer has
    // caught up.
    std::vector<Output> outputs;
    std::map<std::wstring, size_t> slots;
    size_t openOutputs = 0;
    size_t openFrameOutputs = 0;

    // The per-frame records of the last RING_FRAMES frames: frame n at
    // place n % RING_FRAMES. The ride thread fills places the writer is done
    // with.
    std::unique_ptr<uint8_t[]> ring{new uint8_t[RING_BYTES]};
    // Ride thread only: frames put into the ring, and the bytes of the
    // other outputs since the last flush, per slot.
    uint64_t frames = 0;
    std::vector<std::vector<uint8_t>> appended;

    std::mutex lock;
    std::condition_variable wake;    // the writer: something handed over, or stop
    std::condition_variable caughtUp; // the ride thread: the writer got further
    uint64_t handedFrames = 0;       // frames handed to the writer
    std::vector<std::vector<uint8_t>> queued; // handed-over bytes of the other outputs
    size_t queuedBytes = 0;
    bool queuedAny = false;
    bool busy = false;
    bool stop = false;
    // A sync of every file asked for (the section is being finalised); the
    // writer clears it once the files are synced.
    bool syncRequested = false;
    std::vector<std::wstring> failed;
    // No room on the disk: the rounds are dropped whole, every file keeps
    // the same frames, and the next round tries again.
    VRideSectionRoom room;
    // Writer thread only: when the files were last synced, and the folder
    // that the sync rounds sync too (set while the writer is stopped).
    std::chrono::steady_clock::time_point lastSync = std::chrono::steady_clock::now();
    // A round wrote since the last sync (the writer's own).
    bool unsynced = false;
    // The writer's own: bytes of the other outputs of rounds that found no
    // room, by slot, written ahead of the next round's; their total.
    std::vector<std::vector<uint8_t>> held;
    size_t heldBytes = 0;
    uint64_t droppedRecordBytes = 0;
    std::wstring folder;
    // Frames every file has been given: changed under the lock, read
    // without it by GetWrittenFrames.
    std::atomic<uint64_t> doneFrames{0};
    std::thread writer;

    State()
    {
        for (const OutputSpec& spec : OUTPUTS)
        {
            slots[spec.name] = outputs.size();
            outputs.push_back(Output{spec.name, {}, spec.width});
        }
        appended.resize(outputs.size());
        queued.resize(outputs.size());
    }

    void NoteFailed(const std::wstring& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (std::find(failed.begin(), failed.end(), path) == failed.end())
            failed.push_back(path);
    }

    // Hands the frames and bytes since the last flush to the writer; waits
    // while the writer is too far behind to leave room for the next flush
    // interval in the ring, or has more than QUEUED_BYTES_LIMIT of the other
    // outputs still to take.
    void Flush()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (size_t slot = 0; slot < appended.size(); ++slot)
        {
            if (appended[slot].empty())
                continue;
            queued[slot].insert(queued[slot].end(), appended[slot].begin(), appended[slot].end());
            queuedBytes += appended[slot].size();
            appended[slot].clear();
            queuedAny = true;
        }
        if (frames == handedFrames && !queuedAny)
            return;
        handedFrames = frames;
        wake.notify_one();
        caughtUp.wait(guard,
                      [this]
                      {
                          return frames + RIDE_FLUSH_FRAMES - doneFrames <= RING_FRAMES &&
                                 (queuedBytes <= QUEUED_BYTES_LIMIT || !writer.joinable());
                      });
    }

    // Has the writer sync every file and waits until it has.
    void Sync()
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!writer.joinable())
            return;
        syncRequested = true;
        wake.notify_one();
        caughtUp.wait(guard, [this] { return !syncRequested; });
    }

    // Waits until the writer has written everything handed over.
    void Drain()
    {
        std::unique_lock<std::mutex> guard(lock);
        caughtUp.wait(guard, [this]
                      { return !busy && doneFrames == handedFrames && !queuedAny; });
    }

    void StartWriter()
    {
        if (writer.joinable())
            return;
        StartHelpers();
        writer = std::thread([this] { WriterLoop(); });
    }

    // Writes what was handed over, then ends the writer.
    void StopWriter()
    {
        if (!writer.joinable())
            return;
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        wake.notify_one();
        writer.join();
        stop = false;
        StopHelpers();
    }

    void WriterLoop()
    {
        std::vector<std::vector<uint8_t>> taking;
        std::vector<std::wstring> newlyFailed;
        std::unique_lock<std::mutex> guard(lock);
        for (;;)
        {
            // What a round wrote without a sync is synced once the interval
            // has passed, frames or not: a car standing still would
            // otherwise leave its last round unsynced for as long as it stands.
            const auto work = [this]
            { return stop || handedFrames != doneFrames || queuedAny || syncRequested; };
            bool due = false;
            if (unsynced || heldBytes != 0)
                due = !wake.wait_until(guard, lastSync + RIDE_SYNC_INTERVAL, work);
            else
                wake.wait(guard, work);
            if (handedFrames == doneFrames && !queuedAny && !syncRequested && !due)
            {
                if (heldBytes != 0)
                    VLogMessage(1) << L"Нет места для записи поездки в папку " << folder
                                   << L": не записано байт записей отступлений и меток "
                                   << heldBytes;
                heldBytes = 0;
                held.clear();
                return;
            }
            // At most half the ring a round: the ride thread fills the other
            // half meanwhile instead of waiting for the whole round.
            const uint64_t from = doneFrames;
            const uint64_t to = std::min<uint64_t>(handedFrames, from + RING_FRAMES / 2);
            taking.resize(queued.size());
            taking.swap(queued);
            queuedBytes = 0;
            queuedAny = false;
            busy = true;
            if (heldBytes != 0)
            {
                for (size_t slot = 0; slot < held.size() && slot < taking.size(); ++slot)
                {
                    if (held[slot].empty())
                        continue;
                    held[slot].insert(held[slot].end(), taking[slot].begin(), taking[slot].end());
                    taking[slot].swap(held[slot]);
                    held[slot].clear();
                }
                heldBytes = 0;
            }
            // The round syncs once the interval has passed since the last
            // sync, and when asked to: after a power cut every file holds
            // at least the frames of the last sync.
            const auto now = std::chrono::steady_clock::now();
            const bool requested = syncRequested && to == handedFrames;
            const bool sync = requested || due || now - lastSync >= RIDE_SYNC_INTERVAL;
            guard.unlock();

            const int noRoom = WriteRound(from, to, taking, sync, newlyFailed);
            if (noRoom != 0)
                HoldRecords(taking);
            unsynced = !sync;
            if (sync)
            {
                lastSync = now;
                if (!folder.empty() && !platform::SyncPath(platform::ToNativePath(folder)))
                    VLogMessage(1) << L"Ошибка записи папки " << folder << L": "
                                   << ToWide(SystemText(errno));
            }
            for (std::vector<uint8_t>& bytes : taking)
                bytes.clear();

            guard.lock();
            for (const std::wstring& path : newlyFailed)
                if (std::find(failed.begin(), failed.end(), path) == failed.end())
                    failed.push_back(path);
            newlyFailed.clear();
            NoteRoom(noRoom, from, to);
            doneFrames.store(to, std::memory_order_release);
            if (requested)
                syncRequested = false;
            busy = false;
            caughtUp.notify_all();
        }
    }

    // The bytes of the other outputs ("oversteps", "rfid") of a round that
    // found no room wait for the next round: an overstep reaches the store
    // well after its frames, so dropping it with the round would lose the
    // oversteps of frames recorded before the disk filled.
    void HoldRecords(std::vector<std::vector<uint8_t>>& taking)
    {
        held.resize(outputs.size());
        for (size_t slot = 0; slot < taking.size() && slot < outputs.size(); ++slot)
        {
            std::vector<uint8_t>& bytes = taking[slot];
            if (bytes.empty() || outputs[slot].width != 0 || outputs[slot].failed ||
                !outputs[slot].open)
                continue;
            if (heldBytes + bytes.size() > HELD_BYTES_LIMIT)
            {
                if (droppedRecordBytes == 0)
                    VLogMessage(1) << L"Нет места для записи поездки в папку " << folder
                                   << L": записи файла " << outputs[slot].path
                                   << L" сверх " << HELD_BYTES_LIMIT / (1024 * 1024)
                                   << L" МБ, ожидающих места, не записываются";
                droppedRecordBytes += bytes.size();
                continue;
            }
            heldBytes += bytes.size();
            held[slot].swap(bytes);
        }
    }

    // Under the lock: the round [from, to) was dropped for want of room
    // (noRoom the system's error) or written (noRoom 0).
    void NoteRoom(int noRoom, uint64_t from, uint64_t to)
    {
        if (noRoom != 0)
        {
            room.droppedFrames += to - from;
            if (!room.stalled)
            {
                room.stalled = true;
                room.error = noRoom;
                room.stallFrame = from;
                ++room.stalls;
                if (room.recent.size() == VRideSectionRoom::MAX_RECENT)
                    room.recent.erase(room.recent.begin());
                room.recent.push_back({noRoom, from, 0, false});
                VLogMessage(1) << L"Нет места для записи поездки в папку " << folder << L" ("
                               << ToWide(SystemText(noRoom)) << L"): кадры с " << from
                               << L" не записываются";
            }
        }
        else if (room.stalled && to > from)
        {
            room.stalled = false;
            room.resumeFrame = from;
            room.recent.back().resumeFrame = from;
            room.recent.back().resumed = true;
            VLogMessage(2) << L"Запись поездки в папку " << folder << L" возобновлена с кадра "
                           << from << L"; не записано кадров: " << from - room.stallFrame;
        }
    }

    // The files of a round are shared out among the writer and its helper
    // threads: every write that extends a file costs the file system a
    // journalled inode update, and the helpers do those side by side.
    struct Round
    {
        uint64_t from = 0, to = 0;
        bool sync = false; // each file is synced after its write
        std::vector<std::vector<uint8_t>>* other = nullptr;
        std::atomic<size_t> nextSlot{0};
        // The first want of room that a file of the round met; 0 for none.
        std::atomic<int> noRoom{0};
    };
    Round round;
    std::vector<std::thread> helpers;
    std::mutex roundLock;
    std::condition_variable roundStart, roundEnd;
    uint64_t roundNumber = 0;
    size_t helpersBusy = 0;
    bool helpersStop = false;
    std::vector<std::wstring> roundFailed;

    void StartHelpers()
    {
        // A helper counts the rounds from the one at its start, so that it
        // takes part in every later round however late it first runs.
        for (size_t k = helpers.size(); k + 1 < WRITER_THREADS; ++k)
            helpers.emplace_back([this, seen = roundNumber] { HelperLoop(seen); });
    }

    void StopHelpers()
    {
        {
            std::lock_guard<std::mutex> guard(roundLock);
            helpersStop = true;
        }
        roundStart.notify_all();
        for (std::thread& helper : helpers)
            helper.join();
        helpers.clear();
        helpersStop = false;
    }

    void HelperLoop(uint64_t seen)
    {
        std::vector<std::wstring> newlyFailed;
        std::unique_lock<std::mutex> guard(roundLock);
        for (;;)
        {
            roundStart.wait(guard, [&] { return helpersStop || roundNumber != seen; });
            if (helpersStop)
                return;
            seen = roundNumber;
            guard.unlock();
            TakeFiles(newlyFailed);
            guard.lock();
            roundFailed.insert(roundFailed.end(), newlyFailed.begin(), newlyFailed.end());
            newlyFailed.clear();
            if (--helpersBusy == 0)
                roundEnd.notify_one();
        }
    }

    // Writes the round's files, but "absCoord", that no other thread took.
    void TakeFiles(std::vector<std::wstring>& newlyFailed)
    {
        for (size_t slot; (slot = round.nextSlot.fetch_add(1)) < outputs.size();)
            if (slot != SLOT_absCoord)
                WriteFile(slot, newlyFailed);
    }

    // Each file gets its bytes of the round in one call, "absCoord" last:
    // the conversion counts frames by it, so after a crash it never holds a
    // frame that another file lacks.
    // A syncing round syncs every other file before "absCoord" is written.
    // A file that finds no room drops the round from every file: the files
    // are cut back to their whole rounds, "absCoord" is not written, and
    // the system's error is returned (0 for a written round).
    int WriteRound(uint64_t from, uint64_t to, std::vector<std::vector<uint8_t>>& other,
                   bool sync, std::vector<std::wstring>& newlyFailed)
    {
        round.from = from;
        round.to = to;
        round.sync = sync;
        round.other = &other;
        round.nextSlot.store(0);
        round.noRoom.store(0);
        {
            std::lock_guard<std::mutex> guard(roundLock);
            ++roundNumber;
            helpersBusy = helpers.size();
        }
        roundStart.notify_all();
        TakeFiles(newlyFailed);
        {
            std::unique_lock<std::mutex> guard(roundLock);
            roundEnd.wait(guard, [this] { return helpersBusy == 0; });
            newlyFailed.insert(newlyFailed.end(), roundFailed.begin(), roundFailed.end());
            roundFailed.clear();
        }
        if (round.noRoom.load() == 0)
            WriteFile(SLOT_absCoord, newlyFailed);
        const int noRoom = round.noRoom.load();
        for (Output& output : outputs)
        {
            if (noRoom != 0 && output.roundBytes != 0)
                CutBack(output);
            output.size += output.roundBytes;
            output.roundBytes = 0;
        }
        return noRoom;
    }

    void WriteFile(size_t slot, std::vector<std::wstring>& newlyFailed)
    {
        Output& output = outputs[slot];
        output.roundBytes = 0;
        if (!output.open || output.fd < 0 || output.failed)
            return; // what cannot be written is dropped: keeping it would only grow
        if (round.noRoom.load() != 0)
            return; // the round is dropped from every file
        // The frames' places in the ring: one run, or two when it wraps.
        const size_t first = static_cast<size_t>(round.from % RING_FRAMES);
        const size_t count = static_cast<size_t>(round.to - round.from);
        const size_t head = std::min(count, RING_FRAMES - first);
        const std::vector<std::vector<uint8_t>>& other = *round.other;
        iovec pieces[3];
        size_t n = 0;
        if (slot < other.size() && !other[slot].empty())
            pieces[n++] = {const_cast<uint8_t*>(other[slot].data()), other[slot].size()};
        if (output.width != 0 && count != 0)
        {
            uint8_t* base = ring.get() + OFFSETS[slot];
            pieces[n++] = {base + first * output.width, head * output.width};
            if (head < count)
                pieces[n++] = {base, (count - head) * output.width};
        }
        size_t bytes = 0;
        for (size_t k = 0; k < n; ++k)
            bytes += pieces[k].iov_len;
        if (n != 0 && !WriteAll(output.fd, pieces, n))
        {
            const int error = errno;
            CutBack(output);
            int none = 0;
            if (IsNoRoom(error))
                round.noRoom.compare_exchange_strong(none, error);
            else if (MarkFailed(output, error))
                newlyFailed.push_back(output.path);
            return;
        }
        output.roundBytes = bytes;
        if (round.sync && !output.failed && ::fdatasync(output.fd) != 0 &&
                 MarkFailed(output, errno))
            newlyFailed.push_back(output.path);
    }
};

VRtRideSection::VRtRideSection(int32_t index) : index(index) {}
VRtRideSection::VRtRideSection(VRtRideSection&&) noexcept = default;
VRtRideSection::~VRtRideSection()
{
    if (!state || !state->writer.joinable())
        return;
    state->Flush();
    state->StopWriter();
    for (Output& output : state->outputs)
        if (output.fd >= 0)
            ::close(output.fd);
}

bool VRtRideSection::IsOpen() const
{
    return state && state->openOutputs != 0;
}

uint64_t VRtRideSection::GetWrittenFrames() const
{
    return state ? state->doneFrames.load(std::memory_order_acquire) : 0;
}

VRideSectionRoom VRtRideSection::GetRoom() const
{
    if (!state)
        return {};
    std::lock_guard<std::mutex> guard(state->lock);
    return state->room;
}

std::vector<std::wstring> VRtRideSection::GetFailedOutputs() const
{
    if (!state)
        return {};
    std::lock_guard<std::mutex> guard(state->lock);
    return state->failed;
}

void VRtRideSection::OpenOutput(const std::wstring& name)
{
    if (!state)
        state = std::make_unique<State>();
    State& s = *state;
    // The outputs change only once the writer has caught up; the bytes kept
    // for an output being replaced go to its old file.
    s.Flush();
    s.Drain();
    auto [it, added] = s.slots.try_emplace(name, s.outputs.size());
    if (added)
    {
        s.outputs.push_back(Output{name, {}, 0});
        s.appended.resize(s.outputs.size());
        s.queued.resize(s.outputs.size());
    }
    Output& output = s.outputs[it->second];
    if (output.open)
    {
        if (output.fd >= 0 && ::close(output.fd) != 0 && errno != EINTR &&
            MarkFailed(output, errno))
            s.NoteFailed(output.path);
    }
    else
    {
        ++s.openOutputs;
        if (output.width != 0)
            ++s.openFrameOutputs;
    }
    output.open = true;
    output.failed = false;
    output.path = GetRideFilePath(index, name).GetFullPath();
    output.size = 0;
    output.roundBytes = 0;
    // Appending: a file cut back to its whole rounds goes on at its end.
    output.fd = ::open(platform::ToNativePath(output.path).c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (output.fd < 0 && MarkFailed(output, errno))
        s.NoteFailed(output.path);
    if (!s.ring) // given back when the section was finalised
        s.ring.reset(new uint8_t[RING_BYTES]);
    if (!s.writer.joinable())
        s.folder = GetRideFolderPath(index);
    s.StartWriter();
}

void VRtRideSection::WriteValue(const std::wstring& name, const void* bytes, size_t count)
{
    size_t slot = SIZE_MAX;
    if (state)
    {
        const auto it = state->slots.find(name);
        if (it != state->slots.end() && state->outputs[it->second].open)
            slot = it->second;
    }
    if (slot == SIZE_MAX)
    {
        VLogMessage(1) << L"Отсутствует буфер временного хранения для параметра " << name;
        return;
    }
    Append(slot, bytes, count);
}

void VRtRideSection::Append(size_t slot, const void* bytes, size_t count)
{
    State& s = *state;
    Output& output = s.outputs[slot];
    if (output.width == 0)
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        s.appended[slot].insert(s.appended[slot].end(), p, p + count);
        if (s.appended[slot].size() >= APPENDED_HANDOVER_BYTES)
            s.Flush();
        return;
    }
    // A per-frame file's records come from the ring: bytes put between them
    // are written in place once the writer has caught up.
    s.Flush();
    s.Drain();
    if (output.fd < 0 || output.failed)
        return;
    iovec piece{const_cast<void*>(bytes), count};
    if (WriteAll(output.fd, &piece, 1))
        output.size += count;
    else
    {
        const int error = errno;
        CutBack(output);
        if (!IsNoRoom(error) && MarkFailed(output, error))
            s.NoteFailed(output.path);
    }
}

void VRtRideSection::WriteFrame(const VRtParameter& frame)
{
    if (!IsOpen())
    {
        VLogMessage(2) << L"Попытка пост-записи кадра параметров";
        return;
    }
    State& s = *state;
    EncodeFrame(frame, s.ring.get(), static_cast<size_t>(s.frames % RING_FRAMES));
    ++s.frames;
    if (s.openFrameOutputs != FRAME_OUTPUT_COUNT)
        for (size_t slot = 0; slot < OUTPUT_COUNT; ++slot)
            if (WIDTHS[slot] != 0 && !s.outputs[slot].open)
                VLogMessage(1) << L"Отсутствует буфер временного хранения для параметра "
                               << s.outputs[slot].name;
    if (frame.rfidLabel != 0)
    {
        const tmpSpalaIdStructure record{static_cast<float>(frame.wayPassed),
                                         static_cast<int32_t>(frame.rfidLabel)};
        if (s.outputs[SLOT_rfid].open)
            Append(SLOT_rfid, &record, sizeof record);
        else
        {
            WriteValue(L"rfid", &record.wayPassed, 4);
            WriteValue(L"rfid", &record.labelCode, 4);
        }
    }
    if (s.frames % RIDE_FLUSH_FRAMES == 0)
        s.Flush();
}

void VRtRideSection::WriteOverstepRecord(const VRideOverstepRecord& record)
{
    if (!IsOpen())
    {
        VLogMessage(2) << L"Попытка пост-записи кадра отступления";
        return;
    }
    WriteValue(L"oversteps", record.data(), record.size());
}

void VRtRideSection::WriteOverstep(const VBasicOverstepPtr& overstep)
{
    if (!IsOpen())
    {
        VLogMessage(2) << L"Попытка пост-записи кадра отступления";
        return;
    }
    if (overstep->IsOfType(53) || overstep->IsOfType(55) || overstep->IsOfType(54))
        VLogMessage(4) << overstep->GetBaseType() << L"@" << overstep->GetWayCoord().km << L"km"
                       << overstep->GetWayCoord().m << L"m";
    VRideOverstepRecord record;
    VOverstepAnalysis(*overstep).ToBinaryRecord(record);
    WriteOverstepRecord(record);
}

void VRtRideSection::Flush()
{
    if (state)
        state->Flush();
}

void VRtRideSection::Finalize()
{
    if (!IsOpen())
        return;
    State& s = *state;
    // The data first, durable, then the marker: a folder marked finished is
    // whole, after a power cut too.
    s.Flush();
    s.Drain();
    s.Sync();
    OpenOutput(FINALIZED_MARKER);
    s.StopWriter();
    for (Output& output : s.outputs)
    {
        if (output.fd >= 0 && ::close(output.fd) != 0 && errno != EINTR &&
            MarkFailed(output, errno))
            s.NoteFailed(output.path);
        output.fd = -1;
        output.open = false;
    }
    s.openOutputs = 0;
    s.openFrameOutputs = 0;
    s.ring.reset();
    if (!s.folder.empty() && !platform::SyncPath(platform::ToNativePath(s.folder)))
        VLogMessage(1) << L"Ошибка записи папки " << s.folder << L": "
                       << ToWide(SystemText(errno));
}

// ---------------------------------------------------------------- store

VRtRideStore::~VRtRideStore()
{
    FinalizeAll();
}

void VRtRideStore::NoteFailure(const std::wstring& path)
{
    if (std::find(failedFiles.begin(), failedFiles.end(), path) == failedFiles.end())
        failedFiles.push_back(path);
}

VDateTime VRtRideStore::OpenSection(const VAprinfo& aprinfo, const std::wstring& source,
                                    const std::wstring& chief, const std::wstring& road,
                                    const VFileName& routeFile, const VDateTime& rideStart,
                                    int32_t rideKind, const VRtRideId& rideId)
{
    const uint64_t i = sections.size();
    VRtRideSection section(static_cast<int32_t>(i));
    const std::wstring folder = GetRideFolderPath(i);
    MoveAside(folder);
    CreateFolder(folder);
    CreateFolder(folder + L"/graph");

    // The section's measurement file and pages are named after this second:
    // a section opened in the same second as the one before it (a restart
    // at once, a fast replay) would take that section's names and write over
    // its files. Its opening time is then the next free second.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (!sections.empty() && !sections.back().openingTimes.empty())
        now = std::max(now, sections.back().openingTimes.front().GetTime() + 1);
    const VDateTime opened(now);
    section.openingTimes.push_back(opened);
    if (!SaveRideDescription(now, rideStart.GetTime(), source, routeFile.GetFullPath(), chief,
                             road, aprinfo.isLoaded ? aprinfo.dirType : -1, rideKind, i))
        NoteFailure(GetRideFilePath(i, L"descr").GetFullPath());
    if (!rideId.SaveToRideFolder(i))
        NoteFailure(GetRideFilePath(i, L"ids").GetFullPath());
    // The section's track data: the conversion after the ride reads it back.
    const VFileName aprPath = GetRideFilePath(i, L"aprInfo");
    errno = 0;
    if (!aprinfo.SaveFile(aprPath))
    {
        VLogMessage(1) << L"Ошибка записи файла " << aprPath.GetFullPath() << L": "
                       << ToWide(SystemText(errno ? errno : EIO));
        NoteFailure(aprPath.GetFullPath());
    }

    for (const OutputSpec& spec : OUTPUTS)
        section.OpenOutput(spec.name);
    // The folder's entries and the folder's own entry in the temp folder,
    // durable before the first frame: the syncs of the frames keep them.
    for (const std::wstring& path : {folder, folder + L"/graph",
                                     VFolders::Instance().GetTempFolder().GetFullPath()})
        if (!platform::SyncPath(platform::ToNativePath(path)))
            VLogMessage(1) << L"Ошибка записи папки " << path << L": "
                           << ToWide(SystemText(errno));
    sections.push_back(std::move(section));
    return opened;
}

void VRtRideStore::WriteFrame(const VRtParameter& frame)
{
    lastFrameNumber = frame.frameNumber;
    straight = frame.curveSide == 0;
    for (size_t j = 0; j < sections.size(); ++j)
    {
        if (!sections[j].IsOpen())
            continue;
        sections[j].WriteFrame(frame);
        if (straight && j + 1 != sections.size())
        {
            VLogMessage(1) << L"Закрытие участка номер " << j << L" в кадре номер "
                           << lastFrameNumber;
            sections[j].Finalize();
        }
    }
}

void VRtRideStore::WriteOverstepRecord(const VRideOverstepRecord& record)
{
    for (VRtRideSection& section : sections)
        if (section.IsOpen())
            section.WriteOverstepRecord(record);
}

void VRtRideStore::WriteOverstep(const VBasicOverstepPtr& overstep)
{
    for (VRtRideSection& section : sections)
        if (section.IsOpen())
            section.WriteOverstep(overstep);
}

void VRtRideStore::FinalizeAll()
{
    for (VRtRideSection& section : sections)
        if (section.IsOpen())
            section.Finalize();
}

void VRtRideStore::SaveRideId(const VRtRideId& rideId)
{
    for (const VRtRideSection& section : sections)
        if (section.IsOpen() && !rideId.SaveToRideFolder(section.index))
            NoteFailure(GetRideFilePath(section.index, L"ids").GetFullPath());
}

std::wstring VRtRideStore::GetLastFolder() const
{
    return sections.empty() ? std::wstring() : GetRideFolderPath(sections.back().index);
}

VDateTime VRtRideStore::GetSectionStartTime(uint64_t index) const
{
    if (index >= sections.size() || sections[index].openingTimes.empty())
        return VDateTime();
    return sections[index].openingTimes.front();
}

std::vector<std::wstring> VRtRideStore::GetFailedOutputs() const
{
    std::vector<std::wstring> out = failedFiles;
    for (const VRtRideSection& section : sections)
        for (const std::wstring& path : section.GetFailedOutputs())
            if (std::find(out.begin(), out.end(), path) == out.end())
                out.push_back(path);
    return out;
}
