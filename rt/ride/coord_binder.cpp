/*
 * Turns imported measurement frames into records with an absolute, a corrected and a kilometre
 * coordinate. Process debounces the buttons of each frame, then either assigns coordinates at once
 * or holds the record in pending until a start button, an exceeded section length or a forced
 * request lets TryBinding fix the reference point. Binding moves the held records to output, from
 * which TakeNext hands them out in order. StartSection and StartFromSensor replace the reference
 * and run every record not yet taken through Process again.
 */
#include "rt/ride/coord_binder.h"

#include "baselib/log.h"
#include "baselib/way_texts.h"
#include "calclib/live/coord_correction.h"
#include "rt/rt_config.h"

#include <cmath>
#include <deque>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>

namespace
{
// Raw button bits of the frame word, by flag 1..14 of VButtonFlags.
constexpr uint16_t BUTTON_BITS[14] = {0x0004, 0x0008, 0x0010, 0x0020, 0x0080, 0x0040, 0x0001,
                                      0x0002, 0x0100, 0x0200, 0x0800, 0x0400, 0x8000, 0x1000};
// Flags of the start buttons by kind 0..4.
constexpr int START_FLAGS[5] = {6, 3, 4, 5, 1};
// Indexed by kind in the same order as START_FLAGS; the chosen text goes into startPoint.kind and
// the log.
const wchar_t* const START_TEXTS[5] = {L"км столб", L"станция", L"стрелка", L"пикет", L"мост"};
const wchar_t* const SPAN_TEXT = L"начало участка";
const wchar_t* const FORCED_TEXT = L"принудительно";
// Outside 0..4, so BindPoint does not snap to a km border and TryBinding does not ask for
// confirmation.
constexpr int NO_KIND = -1;
} // namespace

// The range check keeps the table index valid. Kind 0, for example, reads flag 6, which Process
// fills from raw bit 0x0040.
bool IsStartButton(const VRtParameter& record, int kind)
{
    if (kind < START_KM_POST || kind > START_BRIDGE)
        return false;
    return record.buttonFlags.Get(START_FLAGS[kind]);
}

// Passes a press when the button is unarmed or at least THRESHOLD away from the last passed press;
// any other press is also erased from the word. The distance is measured from the last passed
// press, not from the last frame with the bit, so a button held down passes again after each
// THRESHOLD of way.
bool VButtonDebounce::Check(uint16_t& word, double wayPassed)
{
    const bool far = std::fabs(lastPath - wayPassed) >= THRESHOLD;
    if (word & mask)
    {
        if (!armed || far)
        {
            armed = true;
            lastPath = wayPassed;
            return true;
        }
        word = static_cast<uint16_t>(word & ~mask);
        return false;
    }
    // A release alone does not disarm: a bit that drops out and returns within THRESHOLD still
    // counts as the same press.
    if (far)
        armed = false;
    return false;
}

VRtCoordBinder::VRtCoordBinder(const VRtConfig& config, threads::event& query,
                               threads::event& accepted, threads::event& rejected,
                               const threads::event& stopRequested, StartPoint startPoint)
    : config(config), query(query), accepted(accepted), rejected(rejected),
      stopRequested(stopRequested), startPoint(startPoint), sensorMode(config.SensorCoord.Get())
{
    // Entry i watches the raw bit of flag i + 1, the numbering Process relies on when it stores
    // the results.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i] = VButtonDebounce(BUTTON_BITS[i]);
}

void VRtCoordBinder::Process(const VRtImportedParameter& frame)
{
    // The record is built in the queue it waits in: a record is some
    // kilobytes, and moving one copies every channel.
    VRingQueue<VRtParameter>& queue = bindingPending ? pending : output;
    queue.emplace_back(frame);
    VRtParameter& r = queue.back();
    r.frameIndex = sectionFrameCount;

    if (sectionFrameCount == 0)
    {
        // Setting lastPath here as well means the first frame of a section can never be dropped by
        // the backwards check below, even if its path starts lower than the previous section
        // ended.
        sectionFirstPath = lastPath = r.wayPassed;
        firstCoord = r.rawAbsCoord;
        if (sensorMode)
        {
            // The measuring computer counts plain 1000 m kms; the a-priori
            // kms may be longer or shorter.
            const auto km = static_cast<int64_t>(r.rawAbsCoord) / 1000;
            // A raw 12345.5 splits into km 12 and 345.5 m. If the a-priori information puts that
            // point at 12360.5, the offset is 15 and is added to every raw coordinate until a
            // binding replaces it.
            const double m = r.rawAbsCoord - static_cast<double>(km) * 1000;
            sensorOffset = aprinfo->GetAbsCoord(VWayCoord(static_cast<int32_t>(km),
                                                         static_cast<float>(m))) -
                           r.rawAbsCoord;
            VLogMessage(3) << L"Точка старта абс. (координата от ПЭВМ-1): " << r.rawAbsCoord;
            VLogMessage(4) << L"Коррекция с учетом нестандартности км: " << sensorOffset;
            sensorStart = r.rawAbsCoord;
            // Must come before the debounce loop, so that buttons on the starting frame set no
            // flags.
            r.buttons = 0;
        }
    }
    else
    {
        const double p = r.wayPassed - sectionFirstPath;
        if (p > pathReportStep * 1000.0)
        {
            const double increment = std::fabs(r.rawAbsCoord - firstCoord);
            VLogMessage(4) << L"Пройденный путь " << p << L"; " << L"Приращение абс. координаты "
                           << increment << L" [delta = " << (increment - p) << L"; "
                           << (increment * 100 / p) << L"%]";
            ++pathReportStep;
        }
    }

    if (lastPath > r.wayPassed)
    {
        pathBackLog.Write(
            [&]
            {
                // As the log writes numbers: fixed, two decimals.
                std::wostringstream text;
                // A new stream takes the global locale; the classic one keeps the decimal point
                // and leaves out digit grouping.
                text.imbue(std::locale::classic());
                text << std::fixed << std::setprecision(2) << L"Пройденный путь " << r.wayPassed
                     << L" меньше предыдущего кадра " << lastPath
                     << L" - измерение пропущено (абс.к-та " << r.rawAbsCoord << L")";
                return text.str();
            });
        // Removes the record built in place above. Leaving before lastPath and sectionFrameCount
        // change means the next frame is compared with the last kept one and frameIndex has no
        // holes. An equal path, as at standstill, is kept.
        queue.pop_back();
        return;
    }
    lastPath = r.wayPassed;
    ++sectionFrameCount;

    for (size_t i = 0; i < buttons.size(); ++i)
        r.buttonFlags.Set(static_cast<int>(i) + 1, buttons[i].Check(r.buttons, r.wayPassed));

    // Unlike a button, a label is rearmed by a single frame without one, whatever the distance.
    // While it stays in view, rfidLabel is set on the first frame and then once per THRESHOLD,
    // with 0 in between.
    if (r.rfid == 0)
    {
        rfid.armed = false;
        r.rfidLabel = 0;
    }
    else if (!rfid.armed || std::fabs(rfid.lastPath - r.wayPassed) >= VButtonDebounce::THRESHOLD)
    {
        rfid.armed = true;
        rfid.lastPath = r.wayPassed;
        r.rfidLabel = r.rfid;
    }
    else
        r.rfidLabel = 0;

    if (!bindingPending)
    {
        AssignCoordinates(r);
        return;
    }

    const VRtParameter& newest = r;
    // pending cannot be empty here, since the newest record was just added to it. Section 0 is
    // never bound by its span.
    const double span = newest.wayPassed - pending.front().wayPassed;
    const double length = std::fabs(sectionEnd - sectionStart);
    const bool spanExceeded = span > length && sectionNumber > 0;
    const VButtonFlags& f = newest.buttonFlags;
    const bool trigger = (config.StartKMS.Get() && f.Get(6)) ||
                         (config.StartStation.Get() && f.Get(3)) ||
                         (config.StartSwitch.Get() && f.Get(4)) ||
                         (config.StartPicket.Get() && f.Get(5)) ||
                         (config.StartBridge.Get() && f.Get(1)) || spanExceeded || forcedBinding;
    // The first frame of a section never binds, not even when forced; it only sets the starting
    // values.
    if (!trigger || newest.frameIndex == 0)
        return;
    TryBinding(newest, spanExceeded);
}

// Chooses the kind and the coordinate of the binding point, asks for confirmation where needed,
// then releases the held records. A return before the release leaves them in pending, and a later
// trigger tries again.
void VRtCoordBinder::TryBinding(const VRtParameter& r, bool spanExceeded)
{
    startPoint.distance = static_cast<float>(lastPath - sectionFirstPath + earlierPath);

    // The kind follows a fixed order, whichever button the settings enabled.
    int kind = NO_KIND;
    std::wstring text;
    // With only the picket button enabled, a frame carrying flags 5 and 6 is triggered by the
    // picket but bound as kind 0. A forced or span binding likewise takes the kind of a button
    // present on its frame.
    for (int k = START_KM_POST; k <= START_BRIDGE; ++k)
        if (IsStartButton(r, k))
        {
            kind = k;
            text = START_TEXTS[k];
            break;
        }
    if (kind == NO_KIND)
    {
        if (spanExceeded)
            text = SPAN_TEXT;
        else if (forcedBinding)
            text = FORCED_TEXT;
        else
            return;
    }
    startPoint.kind = text;

    if (sensorMode)
    {
        direction = r.rawAbsCoord > sensorStart ? 1.0 : -1.0;
        startPoint.absCoord = BindPoint(r.rawAbsCoord, kind);
        VLogMessage(4) << L"RtCoord: Коорд. от ПЭВМ-1: " << r.rawAbsCoord << L" -> "
                       << startPoint.absCoord;
    }
    else if (startAtMarker)
    {
        startPoint.absCoord = BindPoint(sectionStart, kind);
        VLogMessage(4) << L"RtCoord: Коорд. метки: " << text << L" " << startPoint.absCoord;
    }
    else
    {
        // With a start of 5000, direction -1 and 120 m travelled, BindPoint gets 4880.
        const double travelled = lastPath - sectionFirstPath;
        startPoint.absCoord = BindPoint(travelled * direction + sectionStart, kind);
        VLogMessage(4) << L"RtCoord: Коорд. нач. участка: " << startPoint.absCoord << L" ("
                       << sectionStart << L" + " << travelled << L")";
    }

    const bool autoStart = config.AutoStartFlag.Get();
    // Only a binding by button can ask: always without automatic start, and with it only if the
    // confirmation setting is on. On refusal the section start and the sensor offset are still
    // unchanged.
    if (kind != NO_KIND && (!autoStart || config.AutoStartConfirmCoord.Get()) && !Confirm())
        return;

    const double b = startPoint.absCoord;
    if (sensorMode)
        sensorOffset = b - r.rawAbsCoord;
    else
        sectionStart = b;
    VLogMessage(4) << L"Участок номер " << sectionNumber << L": привязка по точке \"" << text
                   << L"\" c координатой " << b;

    // r is the last record of pending, so everything needed from it must be read before the loop
    // moves the records away.
    bindingPath = r.wayPassed;
    // Records from before the binding point get coordinates too: with b = 4880, direction -1 and
    // bindingPath 1120, the one at path 1100 gets 4900.
    for (VRtParameter& p : pending)
    {
        AssignCoordinates(p);
        output.push_back(std::move(p));
    }
    pending.clear();
    bindingPending = false;
}

// Blocks the calling thread until one of the three events is set; a rejection and a stop request
// both give false. The two answers are reset afterwards so that an old one cannot settle the next
// question, while stopRequested stays set for its other users.
bool VRtCoordBinder::Confirm()
{
    query.set();
    const int answer = threads::wait_any(accepted, rejected, stopRequested);
    query.reset();
    accepted.reset();
    rejected.reset();
    return answer == 0;
}

// Snaps a km post to the nearer border of its km and stores the point in startPoint.coord. In a km
// of 1000 m starting at 0, 300 m becomes 0 and 700 m becomes 1001. Other kinds keep their place.
double VRtCoordBinder::BindPoint(double x, int kind)
{
    VWayCoord w = aprinfo->GetRealCoord(x);
    VLogMessage(4) << L"RtCoord: входящая коорд. " << x << L" -> " << w.km << L":" << w.m;
    if (kind == START_KM_POST)
    {
        const VAprinfoKmRecord km = aprinfo->GetKm(w.km);
        // A post in the second half of the km is its end: one metre past
        // the km, so that the point stays in this km's numbering.
        if (w.m > km.len * 0.5f + km.start_m)
            w.m = km.start_m + km.len + 1;
        else
            w.m = km.start_m;
        VLogMessage(4) << L"RtCoord: Притягивается к границе км: " << w.km << L":" << w.m << L" ["
                       << km.base << L" - " << km.end << L"]";
    }
    startPoint.coord = w;
    const double a = aprinfo->GetAbsCoord(w);
    VLogMessage(3) << L"Точка привязки координаты: " << WayCoordToString(aprinfo->GetRealCoord(a))
                   << L" (" << static_cast<int64_t>(a) << L" м)";
    return a;
}

void VRtCoordBinder::AssignCoordinates(VRtParameter& r) const
{
    r.sectionNumber = static_cast<int32_t>(sectionNumber);
    if (sensorMode)
        r.absCoord = r.rawAbsCoord + sensorOffset;
    else
        r.absCoord = (r.wayPassed - bindingPath) * direction + sectionStart;
    {
        // One lock covers both the test and the correction, so the shared model cannot change
        // between them.
        std::lock_guard<std::mutex> guard(VCoordCorrection::Mutex());
        const VCoordCorrection& model = VCoordCorrection::Instance();
        if (model.HasBindings())
        {
            r.correctedCoord = model.Correct(r.absCoord);
            r.corrected = true;
        }
        else
        {
            r.correctedCoord = r.absCoord;
            r.corrected = false;
        }
    }
    // Derived from the corrected coordinate, so it can differ from what absCoord alone would give.
    r.wayCoord = aprinfo->GetRealCoord(r.correctedCoord);
}

void VRtCoordBinder::StartSection(const VAprinfo& info, uint64_t section, double start,
                                  double end, double directionFactor, bool atMarker,
                                  bool bindingPendingFlag)
{
    // The section works on its own copy, so the caller's object may change or go away afterwards.
    StartSection(std::make_shared<const VAprinfo>(info), section, start, end, directionFactor,
                 atMarker, bindingPendingFlag);
}

void VRtCoordBinder::StartFromSensor(const VAprinfo& info, uint64_t section,
                                     bool bindingPendingFlag)
{
    StartFromSensor(std::make_shared<const VAprinfo>(info), section, bindingPendingFlag);
}

void VRtCoordBinder::StartSection(std::shared_ptr<const VAprinfo> info, uint64_t section,
                                  double start, double end, double directionFactor, bool atMarker,
                                  bool bindingPendingFlag)
{
    // A null pointer becomes a default VAprinfo, so later calls through aprinfo need no check.
    aprinfo = info ? std::move(info) : std::make_shared<const VAprinfo>();
    // Must precede Reprocess, whose first frame overwrites both path values.
    earlierPath += lastPath - sectionFirstPath;
    bindingPending = bindingPendingFlag;
    startAtMarker = atMarker;
    sectionNumber = section;
    sectionFrameCount = 0;
    sensorMode = false;
    sectionStart = start;
    sectionEnd = end;
    direction = directionFactor;
    sensorOffset = 0;
    Reprocess();
}

void VRtCoordBinder::StartFromSensor(std::shared_ptr<const VAprinfo> info, uint64_t section,
                                     bool bindingPendingFlag)
{
    aprinfo = info ? std::move(info) : std::make_shared<const VAprinfo>();
    earlierPath += lastPath - sectionFirstPath;
    bindingPending = bindingPendingFlag;
    startAtMarker = false;
    sectionNumber = section;
    sectionFrameCount = 0;
    sensorMode = true;
    // Start, end and direction are not known yet: the first frame sets sensorStart and the offset,
    // and TryBinding sets the direction.
    sectionStart = 0;
    sectionEnd = 0;
    direction = 0;
    sensorOffset = 0;
    Reprocess();
}

// Copies the waiting frames out first, because Process appends to the same two queues. Output goes
// before pending as it holds the older frames. Only the imported part is kept, so indices and
// coordinates are computed afresh for the new section.
void VRtCoordBinder::Reprocess()
{
    std::deque<VRtImportedParameter> frames;
    for (const VRtParameter& r : output)
        frames.push_back(static_cast<const VRtImportedParameter&>(r));
    for (const VRtParameter& r : pending)
        frames.push_back(static_cast<const VRtImportedParameter&>(r));
    output.clear();
    pending.clear();
    for (const VRtImportedParameter& f : frames)
        Process(f);
}

// Gives false while records still wait for a binding, since only output is read. A jump in
// numbering, such as 43 after 41, is only logged; the record is handed out all the same.
bool VRtCoordBinder::TakeNext(VRtParameter& out)
{
    if (output.empty())
        return false;
    out = std::move(output.front());
    output.pop_front();
    if (!(lastFrameNumber == 0 && out.frameNumber == 0) && out.frameNumber != lastFrameNumber + 1)
        frameGapLog.Write(
            [&]
            {
                return L"Выдан кадр с номером " + std::to_wstring(out.frameNumber) + L" после " +
                       std::to_wstring(lastFrameNumber);
            });
    lastFrameNumber = out.frameNumber;
    return true;
}
