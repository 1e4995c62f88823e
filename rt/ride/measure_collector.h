// The measurement collector: the first stage a received frame meets on the
// ride thread.
//
// Put drops a frame whose coordinate is no finite number and hands every
// other one to the plausibility stage (VFramePlausibility), which drops or
// repairs frames with impossible values and may hold a few back while it
// tells a spike from a real jump. It checks each frame that stage lets
// through against the one accepted before it: a frame whose coordinate
// steps back towards the start (by more than 10 m from the first
// coordinate) or repeats the last one exactly is dropped, and the drops of
// each kind are summed up in one log line when the next frame is accepted
// (or when the collector goes). A path-pulse counter (DPP) that jumps by more than 2000
// pulses per metre is replaced by a plausible value. Every accepted frame
// gets its running number, counted from 0. A broken stream may bring each
// of these faults at every frame: past ten lines of a kind in ten seconds,
// further ones are only counted and summed up in one line.
//
// CheckFrameOrder releases the accepted frames, oldest first and at most 100
// per call, into the output queue once the direction of travel is known and
// the held frames span 50 m of path, or once more than 500 frames are held
// whatever their span (the ride stops taking frames at that many, and
// would wait for ever); in finish mode it releases without any check. The owner then drains the output through Front and Pop.
//
// The counter is 24 bits wide as far as the checks go: its differences are
// taken modulo 2^24 as signed values, so a counter that wraps is not taken
// for a jump.
//
// One collector serves one ride and belongs to the ride thread; nothing here
// locks.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/log_repeat.h"
#include "baselib/ring_queue.h"
#include "calclib/live/parameter.h"
#include "rt/ride/frame_plausibility.h"

#include <cstdint>
#include <ctime>
#include <functional>

class VMeasureCollector : public VDataIn<VRtImportedParameter>,
                          public VDataOut<VRtImportedParameter>
{
public:
    // Calendar seconds since 1970; tests give a clock of their own.
    using Clock = std::function<time_t()>;

    // fileMode: the frames are replayed from a file (read by the owner only).
    explicit VMeasureCollector(bool fileMode, Clock clock = nullptr);
    // Logs the skip summaries still pending.
    ~VMeasureCollector() override;

    VMeasureCollector(const VMeasureCollector&) = delete;
    VMeasureCollector& operator=(const VMeasureCollector&) = delete;

    // Checks the frame and, unless it is dropped, queues a numbered copy.
    void Put(const VRtImportedParameter& frame) override;

    // Releases held frames to the output queue; true when the owner should
    // drain the output now.
    bool CheckFrameOrder(bool finish);

    bool Ready() const override { return released != 0; }
    bool Empty() const override { return released == 0; }
    const VRtImportedParameter& Front() override { return frames.front(); }
    void Pop() override
    {
        frames.pop_front();
        --released;
    }

    // The end-of-ride statistics, at info level.
    void LogStatistics() const;

    bool GetFileMode() const { return fileMode; }
    // Frames released and not yet taken through Front and Pop.
    size_t GetOutputSize() const { return released; }
    // Frames accepted and not yet released.
    size_t GetQueueSize() const { return frames.size() - released; }
    // The oldest frame held, released or not; null when none.
    const VRtImportedParameter* GetOldest() const
    {
        return !frames.empty() ? &frames.front() : nullptr;
    }
    // 0 until known, +1 when the coordinate rises, -1 when it falls.
    int GetDirection() const { return direction; }
    // Frames dropped and repaired for impossible values.
    const VFramePlausibility& GetPlausibility() const { return plausibility; }
    // +1 when the last offered frame had a positive speed, else -1.
    int GetSpeedSign() const { return speedSign; }

    // The frames held by the plausibility stage may be confirmed by no
    // later frame: at the ride's end they are dropped and the pending
    // summaries logged.
    void FlushPlausibility() { plausibility.Flush(); }

private:
    // The checks of a frame that the plausibility stage let through.
    void Accept(const VRtImportedParameter& frame);
    void LogBackwardSkips();
    void LogDuplicateSkips();
    void LogInvalidSkips();
    // Sets the direction from the held frames; false when the call must
    // release nothing.
    bool DetermineDirection();
    // Removes the earlier frame of every pair that breaks the direction;
    // false when fewer than two frames remain.
    bool RemoveRollbacks();

    static constexpr size_t LINES_PER_INTERVAL = VFramePlausibility::LINES_PER_INTERVAL;

    const bool fileMode;
    const Clock clock;

    VFramePlausibility plausibility;
    // The released frames (the output), oldest first, then the accepted
    // ones not yet released: releasing a frame moves only the boundary, not
    // the frame (some kilobytes).
    VRingQueue<VRtImportedParameter> frames;
    size_t released = 0;
    // The accepted frames not yet released, oldest first.
    size_t Held() const { return frames.size() - released; }
    VRtImportedParameter& HeldAt(size_t i) { return frames[released + i]; }

    uint64_t frameCount = 0;
    uint64_t correctedCount = 0;
    // Low 24 bits of the last accepted counter value; 0 while none.
    uint32_t lastDpp = 0;
    double lastCoord;
    double firstCoord;
    int direction = 0;
    int speedSign = 0;
    uint64_t duplicateSkips = 0;
    uint64_t backwardSkips = 0;
    uint64_t invalidSkips = 0;
    // Each kind of fault may come at every frame of a broken stream: past
    // a few lines in an interval they are only counted.
    VLogRepeat backwardLog{1, L"Откат", LINES_PER_INTERVAL};
    VLogRepeat duplicateLog{1, L"Дублирующаяся абс.координата", LINES_PER_INTERVAL};
    VLogRepeat invalidLog{1, L"Абс.координата не число", LINES_PER_INTERVAL};
    VLogRepeat dppLog{1, L"Некорректный ДПП", LINES_PER_INTERVAL};
    VLogRepeat dppSubstituteLog{2, L"Подмена ДПП", LINES_PER_INTERVAL};
    VLogRepeat dppRepeatLog{2, L"Дублирующийся кадр измерений", LINES_PER_INTERVAL};
    VLogRepeat orderLog{2, L"Нарушен порядок кадров", LINES_PER_INTERVAL};
    time_t startTime = 0;
    double firstPath = 0;
    double lastPath = 0;
};

// The signed difference a - b of two 24-bit counter values, taken modulo 2^24
// (from -2^23 to 2^23 - 1).
int32_t DppDifference(uint32_t a, uint32_t b);
