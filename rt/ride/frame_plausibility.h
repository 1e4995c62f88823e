// VFramePlausibility: keeps frames with values that no car can produce out of
// a ride.
//
// A sensor glitch or a cable fault puts impossible numbers into single
// frames: a travelled path of 1e9 m, an infinite coordinate, a speed of
// millions, a date decades away. Such a frame must neither reach the ride
// nor become the frame that later ones are compared with, or one spike
// throws away everything after it. The measurement collector offers every
// received frame here first and goes on only with the frames that come out.
//
// "Impossible" is judged on the frame's own values and on the step from the
// last sound frame (the reference):
// - own limits: path and coordinate finite and within 100,000 km, speed
//   finite and within 500 km/h, a time (when the frame carries one) between
//   2000 and 2100;
// - the step: the travelled path and the coordinate measure the same
//   movement, so the path may not fall by more than 5 m, and (unless it
//   fell) the path and the coordinate may not move apart by more than 10 m
//   plus a tenth of the step (the larger of the two is the faulty one); the speed may not change
//   by more than 100 km/h and the clock may not go back by more than 2
//   minutes or forward by more than 12 hours from one frame to the next; a
//   step over 1 km (frames lost between) between frames that carry a time
//   needs a clock that leaves the time for it at 500 km/h.
// A frame whose path or coordinate is impossible is dropped: without a
// place it can be neither bound nor stored. A frame whose speed or time
// alone is impossible is kept with that value replaced by the reference's
// (the field is repaired, not the frame lost).
//
// A real discontinuity looks like a spike at first: the measuring computer
// corrects its coordinate, restarts its path counter or sets its clock. So a
// frame whose place fails only the step test is held back, and once 50 such
// frames in a row, sound in every value of their own, agree with each other
// in every step and cover a metre of path, the jump is taken as real: the reference moves to them and they leave in order. When the
// path was what jumped, the path of every later frame is shifted so that it
// goes on from the reference's, because the coordinate binder drops every
// frame whose path is below the last one. Held frames that a sound frame
// follows are dropped.
//
// Every dropped or repaired frame is counted; a run of them (until the next
// sound frame) gives one error line with the numbers of its first and last
// frame (counted from 0 over the frames offered), how many were dropped and
// repaired, the fields at fault and the values of the run's first bad frame,
// written bounded (no value prints more than a few digits). An accepted jump
// gives one line of its own. Past ten lines of either kind in ten seconds,
// further ones are only counted and summed up in one line.
//
// One instance per ride, on the ride thread; nothing here locks.
#pragma once

#include "baselib/log_repeat.h"
#include "baselib/ring_queue.h"
#include "calclib/live/parameter.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class VFramePlausibility
{
public:
    // Fields at fault, as bits.
    enum Fault : unsigned
    {
        FAULT_PATH = 1,
        FAULT_COORD = 2,
        FAULT_SPEED = 4,
        FAULT_TIME = 8,
    };
    // Faults that cost the frame its place.
    static constexpr unsigned PLACE_FAULTS = FAULT_PATH | FAULT_COORD;

    // Frames that must agree in a row before a jump is taken as real.
    static constexpr size_t CONFIRM_FRAMES = 50;
    // Lines of each kind written in full per interval of the log's summary.
    static constexpr size_t LINES_PER_INTERVAL = 10;

    VFramePlausibility() = default;
    // The intervals of its log summaries run on the clock given (the
    // steady clock by default).
    explicit VFramePlausibility(const VLogRepeat::Clock& clock);
    // Logs the run still pending.
    ~VFramePlausibility();

    VFramePlausibility(const VFramePlausibility&) = delete;
    VFramePlausibility& operator=(const VFramePlausibility&) = delete;

    // The values judged.
    struct Values
    {
        double wayPassed = 0;
        double rawAbsCoord = 0;
        float speed = 0;
        uint32_t rideTime = 0;

        static Values Of(const VRtImportedParameter& f)
        {
            return {f.wayPassed, f.rawAbsCoord, f.speed, f.rideTime};
        }
    };

    // The faults of the frame's own values.
    static unsigned OwnFaults(const Values& frame);
    // The faults of the step from 'from' to 'to' (both within their own
    // limits).
    static unsigned StepFaults(const Values& from, const Values& to);
    // "путь, скорость" for the bits.
    static std::wstring FaultNames(unsigned faults);
    // A number for the log, never longer than about a dozen characters.
    static std::wstring FormatValue(double value);

    // Judges the next received frame; the frames that may go on are queued
    // for Take, oldest first (none, this frame, or a held run).
    void Offer(const VRtImportedParameter& frame);
    // A frame the owner dropped before offering it: it keeps its number.
    void Skip() { ++offered; }
    // Moves the oldest frame that may go on into 'out'; false when none.
    bool Take(VRtImportedParameter& out);
    // The same in place, without a copy of the frame: the oldest frame that
    // may go on, valid until Pop or the next Offer.
    bool HasReady() const { return !ready.empty(); }
    const VRtImportedParameter& Oldest() const { return ready.front(); }
    void Pop() { ready.pop_front(); }
    // Logs the pending run of bad frames, if any, and the count of the lines
    // held back (the owner calls it at the ride's end; the destructor does
    // too).
    void Flush();

    uint64_t GetDropped() const { return droppedTotal; }
    uint64_t GetRepaired() const { return repairedTotal; }
    uint64_t GetHeld() const { return held.size(); }

private:
    // Queues the frame (values: its own, with the path offset) for Take,
    // its speed or time repaired as the faults say.
    void Accept(const VRtImportedParameter& frame, const Values& values, uint64_t number,
                unsigned own, unsigned step);
    void DropHeld();
    // Logs the pending run of bad frames, if any.
    void EndRun();
    void CountBad(const Values& frame, uint64_t number, unsigned faults, bool dropped);
    void TakeJump();

    std::optional<Values> reference;
    // Frames that failed only the step test, with their numbers, waiting
    // for a sound frame (they are dropped) or for confirmation.
    VRingQueue<VRtImportedParameter> held;
    std::deque<uint64_t> heldNumbers;
    unsigned heldFaults = 0;
    // Speed or time faults in a row, and the frame they began at.
    size_t repairedInRow = 0;
    std::optional<Values> repairRunStart;
    VRingQueue<VRtImportedParameter> ready;
    // Added to every offered frame's path after a path jump was accepted.
    double pathOffset = 0;
    uint64_t offered = 0;

    // The run of bad frames not yet logged.
    struct Run
    {
        uint64_t first = 0;
        uint64_t last = 0;
        uint64_t dropped = 0;
        uint64_t repaired = 0;
        unsigned faults = 0;
        std::wstring sample;
    };
    std::optional<Run> run;
    static constexpr const wchar_t* RUN_KIND = L"Кадры с недопустимыми значениями";
    static constexpr const wchar_t* JUMP_KIND = L"Скачок значений кадров";
    // Bad frames and sound ones may take turns as fast as frames come (a
    // sensor with a bad contact): past a few lines in an interval the runs
    // and the jumps are only counted.
    VLogRepeat runLog{1, RUN_KIND, LINES_PER_INTERVAL};
    VLogRepeat jumpLog{2, JUMP_KIND, LINES_PER_INTERVAL};
    uint64_t droppedTotal = 0;
    uint64_t repairedTotal = 0;
};
