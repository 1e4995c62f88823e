// The replay of a recorded frame file: the worker body of a receiver whose
// data source is a file.
#include "baselib/log.h"
#include "baselib/log_repeat.h"
#include "baselib/text.h"
#include "calclib/options/rt_debug_values.h"
#include "rt/net/frame_receiver.h"
#include "rt/net/frame_sync.h"
#include "rt/net/inm_dump.h"
#include "rt/ride/side_way_flag.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
// A fast replay's chunk: the queue holds at most the limit and one chunk.
constexpr size_t FAST_CHUNK = 256;
constexpr size_t PACED_CHUNK = 64;
constexpr uint64_t MAX_WAIT_MS = 60000;
// The longest sleep between two looks at the stop request.
constexpr int SLEEP_SLICE_MS = 50;
// Yields before the back-pressure wait falls back to 1 ms sleeps.
constexpr int BACK_PRESSURE_SPINS = 64;

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};

} // namespace

uint64_t GetReplayWaitTime(double step, double avgSpeed)
{
    double t = std::fabs(step) * 1000.0;
    if (std::fabs(avgSpeed) > 1.0)
        t /= std::fabs(avgSpeed);
    // Not a number waits nothing; too large for the type is held below.
    uint64_t wait = 0;
    if (t >= 18446744073709551615.0)
        wait = UINT64_MAX;
    else if (t >= 0)
        wait = static_cast<uint64_t>(t);
    VLogMessage(4) << L"Имитация поездки: step: " << step << L"; avgSpeed: " << avgSpeed
                   << L"; sleepTimer: " << wait;
    if (wait > MAX_WAIT_MS)
    {
        VLogMessage(2) << L"Имитация поездки: коррекция таймера ожидания " << wait << L" -> "
                       << MAX_WAIT_MS;
        wait = MAX_WAIT_MS;
    }
    return wait;
}

uint64_t GetChunkWaitTime(const VRtRawFrame* frames, size_t n)
{
    if (n == 0)
        return 0;
    const double step = frames[n - 1].Get<double, rtframe::WAY_PASSED>() -
                        frames[0].Get<double, rtframe::WAY_PASSED>();
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += static_cast<double>(frames[i].Get<float, rtframe::SPEED>());
    return GetReplayWaitTime(step, sum / static_cast<double>(n) / 3.6);
}

bool VRtReceiverASIO::CheckPauseAndStop()
{
    const int seen = threads::check_any(pause, stop_requested);
    if (seen == -1)
        return true;
    if (seen == 1)
        return false;
    // Reset before the level is read: a change after this sets it again.
    pause.reset();
    if (!paused.load())
        return true;
    VLogMessage(4) << L"FileReceiver: пауза";
    while (paused.load())
    {
        if (threads::wait_any(pause, stop_requested) == 1)
            return false;
        pause.reset();
    }
    VLogMessage(4) << L"FileReceiver: продолжение поездки";
    return true;
}

void VRtReceiverASIO::ReplayFile()
{
    decodeFailing = false;
    std::unique_ptr<FILE, FileCloser> file(
        std::fopen(ToNarrow(inmFile.fileName.GetFullPath()).c_str(), "rb"));
    const int64_t first = std::max<int64_t>(inmFile.firstIndex, 0);
    if (!file || fseeko(file.get(), static_cast<off_t>(first) * VRtRawFrame::SIZE, SEEK_SET) != 0)
    {
        failed.set();
        return;
    }
    // A range that ends before it starts replays nothing.
    uint64_t left =
        inmFile.lastIndex >= first ? static_cast<uint64_t>(inmFile.lastIndex - first + 1) : 0;
    // A range to the last whole frame takes the bytes after it too: bytes
    // slipped in earlier have moved the last frame past the 512-byte grid.
    struct stat status;
    if (left > 0 && fstat(fileno(file.get()), &status) == 0 &&
        static_cast<uint64_t>(inmFile.lastIndex + 2) * VRtRawFrame::SIZE >
            static_cast<uint64_t>(status.st_size))
        ++left;
    started.set();

    try
    {
        const size_t chunk = dataSource == SOURCE_INM_SIMULATE ? PACED_CHUNK : FAST_CHUNK;
        std::vector<uint8_t> bytes(FAST_CHUNK * VRtRawFrame::SIZE);
        std::vector<VRtRawFrame> buffer;
        buffer.reserve(FAST_CHUNK + 2);
        const auto collect = [&buffer](const VRtRawFrame& f) { buffer.push_back(f); };
        // The range is read as bytes; frames are found in them wherever
        // bytes that are no frames have moved them.
        VRtFrameSync sync;
        VLogRepeat skipLog(2, L"FileReceiver: пропуск байт, не составляющих кадров");
        VRtFrameDump dump(DUMP_INM::Instance().value);
        const uint32_t fileTime = static_cast<uint32_t>(inmFile.fileStatus.last_write_time);
        for (;;)
        {
            const size_t asked = static_cast<size_t>(std::min<uint64_t>(chunk, left));
            const size_t got =
                std::fread(bytes.data(), 1, asked * VRtRawFrame::SIZE, file.get());
            const bool fileEnded = got < asked * VRtRawFrame::SIZE;
            buffer.clear();
            sync.Put(bytes.data(), got, collect);
            size_t cut = 0;
            if (fileEnded || left == asked)
                cut = sync.Finish(collect);
            if (const uint64_t run = sync.TakeEndedRun(); run > 0)
            {
                skippedBytes.fetch_add(run);
                skipLog.Write(L"FileReceiver: пропущено " + std::to_wstring(run) +
                              L" байт, не составляющих кадров; чтение продолжено со следующего кадра");
            }
            const size_t n = buffer.size();

            if (!CheckPauseAndStop())
                break;

            const uint64_t wait =
                dataSource == SOURCE_INM_SIMULATE && n > 0 ? GetChunkWaitTime(buffer.data(), n) : 0;
            const uint32_t version = n > 0 ? GetRawFrameVersion(buffer[0]) : 0;
            {
                // Held for the whole chunk, so that the ride thread takes it
                // whole.
                std::lock_guard<std::mutex> lock(queueMutex);
                for (size_t i = 0; i < n; ++i)
                {
                    if (!Decode(buffer[i], queue))
                        continue;
                    VRtImportedParameter& frame = queue.back();
                    frame.hadrware = false;
                    if (frame.rideTime == 0)
                        frame.rideTime = fileTime;
                    // A recorded frame arrived when the measuring computer
                    // stamped it: the clock of the replay would give every
                    // replay of the file other times and dates.
                    frame.localTime = frame.rideTime;
                }
            }
            if (dump.GetLevel() >= 1)
            {
                for (size_t i = 0; i < n; ++i)
                    dump.AddRow(buffer[i]);
                dump.WriteText(dump.IsTextOpen() ? std::wstring() : GetDumpFolder(), version);
            }

            left -= asked;
            if (left == 0 || fileEnded)
            {
                if (fileEnded && cut > 0)
                    VLogMessage(2) << L"FileReceiver: неполный кадр в конце файла пропущен ("
                                   << uint64_t(cut) << L" байт)";
                skippedBytes.fetch_add(sync.GetOpenRun());
                if (sync.GetSkippedBytes() > 0)
                    VLogMessage(2) << L"FileReceiver: всего пропущено "
                                   << sync.GetSkippedBytes()
                                   << L" байт, не составляющих кадров; прочитано кадров: "
                                   << sync.GetFrames();
                VLogMessage(4) << L"FileReceiver: конец файла";
                endOfFile.set();
                break;
            }

            bool stop = false;
            // A ride thread that keeps up drains the queue within a few
            // yields; one that does not is waited for in 1 ms sleeps.
            for (int spins = 0;; ++spins)
            {
                size_t size;
                {
                    std::lock_guard<std::mutex> lock(queueMutex);
                    size = queue.size();
                }
                if (size <= REPLAY_QUEUE_LIMIT)
                    break;
                if (!CheckPauseAndStop())
                {
                    stop = true;
                    break;
                }
                if (spins < BACK_PRESSURE_SPINS)
                    std::this_thread::yield();
                else
                    threads::sleep(1);
            }
            if (stop)
                break;

            // The paced sleep gives way to a stop request.
            for (uint64_t slept = 0; slept < wait && !stop_requested.is_set();)
            {
                const int slice =
                    static_cast<int>(std::min<uint64_t>(SLEEP_SLICE_MS, wait - slept));
                threads::sleep(slice);
                slept += static_cast<uint64_t>(slice);
            }
            if (stop_requested.is_set())
                break;
        }
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << L"FileReceiver: " << ToWide(e.what());
    }
    file.reset();
    VLogMessage(3) << L"FileReceiver: завершение работы";
}
