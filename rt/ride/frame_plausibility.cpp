#include "rt/ride/frame_plausibility.h"

#include "baselib/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
// Farther than any line runs: 100,000 km, in metres.
constexpr double PLAUSIBLE_MAX_PLACE = 1.0e8;
// Faster than any inspection car runs, km/h.
constexpr double PLAUSIBLE_MAX_SPEED = 500.0;
// 2000-01-01 and 2100-01-01, seconds since 1970.
constexpr uint32_t PLAUSIBLE_FIRST_TIME = 946684800u;
constexpr uint32_t PLAUSIBLE_END_TIME = 4102444800u;
// The path may lose this much between two frames (a counter's jitter); the
// coordinate binder drops such frames itself.
constexpr double PLAUSIBLE_PATH_BACK = 5.0;
// How far the path and the coordinate may move apart in one step: this
// much, plus a tenth of the step.
constexpr double PLAUSIBLE_MISMATCH = 10.0;
constexpr double PLAUSIBLE_MISMATCH_SHARE = 0.1;
// A step longer than this (frames lost between two) needs a clock that
// shows the time for it at the top speed, metres.
constexpr double PLAUSIBLE_FREE_STEP = 1000.0;
constexpr double PLAUSIBLE_MAX_SPEED_MS = PLAUSIBLE_MAX_SPEED / 3.6;
// The path a run of frames must cover before its jump is taken as real.
constexpr double PLAUSIBLE_RUN_PATH = 1.0;
// The speed change from one frame to the next, km/h.
constexpr double PLAUSIBLE_SPEED_STEP = 100.0;
// The clock may go back this much (a correction), or on this much (a
// standstill with the recording running), seconds.
constexpr int64_t PLAUSIBLE_CLOCK_BACK = 120;
constexpr int64_t PLAUSIBLE_CLOCK_GAP = 12 * 3600;
} // namespace

VFramePlausibility::VFramePlausibility(const VLogRepeat::Clock& clock)
    : runLog{1, RUN_KIND, LINES_PER_INTERVAL, VLogRepeat::DEFAULT_INTERVAL, clock},
      jumpLog{2, JUMP_KIND, LINES_PER_INTERVAL, VLogRepeat::DEFAULT_INTERVAL, clock}
{
}

VFramePlausibility::~VFramePlausibility()
{
    try
    {
        Flush();
    }
    catch (...)
    {
        // A log line is not worth a terminate.
    }
}

unsigned VFramePlausibility::OwnFaults(const Values& f)
{
    unsigned faults = 0;
    if (!std::isfinite(f.wayPassed) || std::fabs(f.wayPassed) > PLAUSIBLE_MAX_PLACE)
        faults |= FAULT_PATH;
    if (!std::isfinite(f.rawAbsCoord) || std::fabs(f.rawAbsCoord) > PLAUSIBLE_MAX_PLACE)
        faults |= FAULT_COORD;
    if (!std::isfinite(f.speed) || std::fabs(f.speed) > PLAUSIBLE_MAX_SPEED)
        faults |= FAULT_SPEED;
    // 0: the frame carries no time.
    if (f.rideTime != 0 && (f.rideTime < PLAUSIBLE_FIRST_TIME || f.rideTime >= PLAUSIBLE_END_TIME))
        faults |= FAULT_TIME;
    return faults;
}

unsigned VFramePlausibility::StepFaults(const Values& from, const Values& to)
{
    unsigned faults = 0;
    const double pathStep = to.wayPassed - from.wayPassed;
    const double moved = std::max(pathStep, 0.0);
    const double coordStep = std::fabs(to.rawAbsCoord - from.rawAbsCoord);
    const double mismatch = std::fabs(moved - coordStep);
    if (pathStep < -PLAUSIBLE_PATH_BACK)
        // A path that fell says nothing of the coordinate.
        faults |= FAULT_PATH;
    else if (mismatch > PLAUSIBLE_MISMATCH + PLAUSIBLE_MISMATCH_SHARE * std::min(moved, coordStep))
        // The one that moved the farther is the one at fault.
        faults |= moved > coordStep ? FAULT_PATH : FAULT_COORD;
    if (std::max(moved, coordStep) > PLAUSIBLE_FREE_STEP && from.rideTime != 0 &&
        to.rideTime != 0)
    {
        // Frames lost between two: the clock must leave the time for the
        // step (a clock that is itself impossible leaves none).
        const int64_t dt = static_cast<int64_t>(to.rideTime) - static_cast<int64_t>(from.rideTime);
        const bool sound = dt >= 0 && dt <= PLAUSIBLE_CLOCK_GAP &&
                           to.rideTime >= PLAUSIBLE_FIRST_TIME && to.rideTime < PLAUSIBLE_END_TIME;
        const double reach =
            PLAUSIBLE_FREE_STEP + (sound ? PLAUSIBLE_MAX_SPEED_MS * static_cast<double>(dt) : 0.0);
        if (moved > reach)
            faults |= FAULT_PATH;
        if (coordStep > reach)
            faults |= FAULT_COORD;
    }
    if (std::fabs(static_cast<double>(to.speed) - static_cast<double>(from.speed)) >
        PLAUSIBLE_SPEED_STEP)
        faults |= FAULT_SPEED;
    if (from.rideTime != 0 && to.rideTime != 0)
    {
        const int64_t dt = static_cast<int64_t>(to.rideTime) - static_cast<int64_t>(from.rideTime);
        if (dt < -PLAUSIBLE_CLOCK_BACK || dt > PLAUSIBLE_CLOCK_GAP)
            faults |= FAULT_TIME;
    }
    return faults;
}

std::wstring VFramePlausibility::FaultNames(unsigned faults)
{
    std::wstring names;
    const std::pair<unsigned, const wchar_t*> all[] = {{FAULT_PATH, L"путь"},
                                                       {FAULT_COORD, L"координата"},
                                                       {FAULT_SPEED, L"скорость"},
                                                       {FAULT_TIME, L"время"}};
    for (const auto& [bit, name] : all)
        if (faults & bit)
            names += (names.empty() ? L"" : L", ") + std::wstring(name);
    return names;
}

std::wstring VFramePlausibility::FormatValue(double value)
{
    if (std::isnan(value))
        return L"не число";
    if (std::isinf(value))
        return value > 0 ? L"+бесконечность" : L"-бесконечность";
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(value) < 1.0e7 ? "%.2f" : "%.3e", value);
    return ToWide(text);
}

void VFramePlausibility::CountBad(const Values& f, uint64_t number, unsigned faults,
                                  bool dropped)
{
    if (!run)
    {
        run = Run{};
        run->first = number;
        std::wstring& s = run->sample;
        s = L"кадр " + std::to_wstring(number);
        if (faults & FAULT_PATH)
            s += L", путь " + FormatValue(f.wayPassed);
        if (faults & FAULT_COORD)
            s += L", координата " + FormatValue(f.rawAbsCoord);
        if (faults & FAULT_SPEED)
            s += L", скорость " + FormatValue(f.speed);
        if (faults & FAULT_TIME)
            s += L", время " + std::to_wstring(f.rideTime);
    }
    run->first = std::min(run->first, number);
    run->last = std::max(run->last, number);
    run->faults |= faults;
    ++(dropped ? run->dropped : run->repaired);
    ++(dropped ? droppedTotal : repairedTotal);
}

void VFramePlausibility::Flush()
{
    EndRun();
    runLog.Flush();
    jumpLog.Flush();
}

void VFramePlausibility::EndRun()
{
    DropHeld();
    if (!run)
        return;
    runLog.Write(L"Кадры с недопустимыми значениями (" + FaultNames(run->faults) + L"): с " +
                 std::to_wstring(run->first) + L" по " + std::to_wstring(run->last) +
                 L", пропущено " + std::to_wstring(run->dropped) + L", исправлено " +
                 std::to_wstring(run->repaired) + L"; первый: " + run->sample);
    run.reset();
}

void VFramePlausibility::DropHeld()
{
    for (size_t i = 0; i < held.size(); ++i)
        CountBad(Values::Of(held[i]), heldNumbers[i], heldFaults, true);
    held.clear();
    heldNumbers.clear();
    heldFaults = 0;
}

void VFramePlausibility::Offer(const VRtImportedParameter& frame)
{
    const uint64_t number = offered++;
    // The frame is judged by these values alone and copied only into the
    // queue it goes to: a frame is some kilobytes.
    Values values = Values::Of(frame);
    values.wayPassed += pathOffset;

    const unsigned own = OwnFaults(values);
    if (own & PLACE_FAULTS)
    {
        // No car is there: never held, never a reference.
        CountBad(values, number, own, true);
        return;
    }
    const unsigned step = reference ? StepFaults(*reference, values) : 0;
    if ((step & PLACE_FAULTS) == 0)
    {
        // Frames held before a sound one were a spike.
        DropHeld();
        Accept(frame, values, number, own, step);
        return;
    }
    // A jump from the reference: held, in a run of frames that are sound
    // in every value and follow each other soundly; anything else ends
    // the run.
    if (own != 0)
    {
        CountBad(values, number, own | (step & PLACE_FAULTS), true);
        return;
    }
    if (!held.empty() && StepFaults(Values::Of(held.back()), values) != 0)
        DropHeld();
    held.push_back(frame);
    held.back().wayPassed = values.wayPassed;
    heldNumbers.push_back(number);
    heldFaults |= step & PLACE_FAULTS;
    if (held.size() < CONFIRM_FRAMES)
        return;
    // A run that goes nowhere (a frame repeated, values of nothing) is
    // confirmed by nothing: its oldest frames go, so that holding costs no
    // more than the run.
    if (held.back().wayPassed - held.front().wayPassed >= PLAUSIBLE_RUN_PATH)
        TakeJump();
    else if (held.size() > CONFIRM_FRAMES)
    {
        CountBad(Values::Of(held.front()), heldNumbers.front(), heldFaults, true);
        held.pop_front();
        heldNumbers.pop_front();
    }
}

void VFramePlausibility::Accept(const VRtImportedParameter& frame, const Values& values,
                                uint64_t number, unsigned own, unsigned step)
{
    own &= FAULT_SPEED | FAULT_TIME;
    step &= FAULT_SPEED | FAULT_TIME;
    if (step & ~own)
    {
        // A speed or clock that stays at its new value for long enough
        // was set, not glitched; a value beyond the limits never is.
        if (repairRunStart && (StepFaults(*repairRunStart, values) & step) == 0)
            ++repairedInRow;
        else
            repairedInRow = 1;
        repairRunStart = values;
        if (repairedInRow >= CONFIRM_FRAMES)
        {
            jumpLog.Write(L"Скачок значений кадров (" + FaultNames(step & ~own) + L") с кадра " +
                          std::to_wstring(number + 1 - repairedInRow) + L" подтвержден " +
                          std::to_wstring(repairedInRow) + L" кадрами и принят");
            step &= own;
        }
    }
    const unsigned faults = own | step;
    Values accepted = values;
    if (faults)
    {
        CountBad(values, number, faults, false);
        if (faults & FAULT_SPEED)
            accepted.speed = reference ? reference->speed : 0.0f;
        if (faults & FAULT_TIME)
            accepted.rideTime = reference ? reference->rideTime : 0;
    }
    else
    {
        repairedInRow = 0;
        repairRunStart.reset();
        EndRun();
    }
    ready.push_back(frame);
    VRtImportedParameter& f = ready.back();
    f.wayPassed = accepted.wayPassed;
    f.speed = accepted.speed;
    f.rideTime = accepted.rideTime;
    reference = accepted;
}

void VFramePlausibility::TakeJump()
{
    // The run before the jump ends here.
    VRingQueue<VRtImportedParameter> frames;
    frames.swap(held);
    const uint64_t first = heldNumbers.front();
    heldNumbers.clear();
    const unsigned faults = heldFaults;
    heldFaults = 0;
    EndRun();

    std::wstring message = L"Скачок значений кадров (" + FaultNames(faults) + L") с кадра " +
                           std::to_wstring(first) + L" подтвержден " +
                           std::to_wstring(frames.size()) + L" кадрами и принят";
    if ((faults & FAULT_PATH) && reference)
    {
        // The path goes on from the reference's, by the coordinate's step
        // when that is one a frame makes.
        double coordStep = std::fabs(frames.front().rawAbsCoord - reference->rawAbsCoord);
        if ((faults & FAULT_COORD) || coordStep > PLAUSIBLE_MISMATCH)
            coordStep = 0;
        const double shift = reference->wayPassed + coordStep - frames.front().wayPassed;
        pathOffset += shift;
        for (VRtImportedParameter& f : frames)
            f.wayPassed += shift;
        message += L"; пройденный путь продолжен с " + FormatValue(reference->wayPassed);
    }
    jumpLog.Write(message);
    for (VRtImportedParameter& f : frames)
    {
        reference = Values::Of(f);
        ready.push_back(std::move(f));
    }
}

bool VFramePlausibility::Take(VRtImportedParameter& out)
{
    if (ready.empty())
        return false;
    out = std::move(ready.front());
    ready.pop_front();
    return true;
}
