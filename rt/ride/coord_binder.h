// VRtCoordBinder: gives every frame that the measurement collector releases
// its place on the railway.
//
// The ride thread feeds each collected frame to Process. The binder builds
// the processed record, checks that the travelled path does not go back,
// debounces the operator's buttons and the track-label reading, and assigns
// the absolute coordinate, the coordinate corrected by track markers, its
// way coordinate (km and metres) and the section number.
//
// A section's coordinate is dead-reckoned from the travelled path after a
// start binding: a start button pressed at a known object (km post, station,
// switch, picket, bridge), the section start once the path exceeds the
// section's length (never for section 0), a forced binding at ride end, or
// the measuring computer's own coordinate (sensor mode). A button binding
// may be put to the operator: the binder raises the query event and waits,
// polling every 100 ms, for the accepted or rejected event or the stop
// request. Until the binding is made the section's frames wait in the
// binder; afterwards every frame leaves at once, oldest first, through
// TakeNext.
//
// Everything runs on the ride thread. The published start-point values are
// written before the query event is raised and read back after the answer;
// the events order those accesses with the user-interface thread. The
// process-wide correction model is used under its mutex.
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"

#include "baselib/log_repeat.h"
#include "baselib/ring_queue.h"
#include "baselib/threads.h"
#include "baselib/way_coord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class VRtConfig;

// Start-binding kinds of the start buttons.
enum VRtStartKind : int
{
    START_KM_POST = 0,
    START_STATION = 1,
    START_SWITCH = 2,
    START_PICKET = 3,
    START_BRIDGE = 4,
};

// The record's button flag of a start button (kind 0..4); false for any
// other kind.
bool IsStartButton(const VRtParameter& record, int kind);

// One operator button: reports a press at once and, while held, again every
// 3 m of path; a press within 3 m of the last report is swallowed.
class VButtonDebounce
{
public:
    static constexpr double THRESHOLD = 3.0;

    VButtonDebounce() = default;
    explicit VButtonDebounce(uint16_t mask) : mask(mask) {}

    // The flag for this frame; a swallowed press has its bit cleared from
    // the word.
    bool Check(uint16_t& buttons, double wayPassed);

    bool armed = false;
    double lastPath = 0;
    uint16_t mask = 0;
};

class VRtCoordBinder
{
public:
    // Published start-point values, owned by the ride controller.
    struct StartPoint
    {
        float& distance;    // path from the ride start, m
        double& absCoord;   // the operator may change it before accepting
        VWayCoord& coord;
        std::wstring& kind; // text of the binding kind
    };

    VRtCoordBinder(const VRtConfig& config, threads::event& query, threads::event& accepted,
                   threads::event& rejected, const threads::event& stopRequested,
                   StartPoint startPoint);

    VRtCoordBinder(const VRtCoordBinder&) = delete;
    VRtCoordBinder& operator=(const VRtCoordBinder&) = delete;

    // Begins a section dead-reckoned from 'start' towards 'end' with the
    // direction factor (+1 or -1); 'startAtMarker': the start is a known
    // object whose coordinate is exact. Held frames are processed again
    // into the new section.
    void StartSection(const VAprinfo& aprinfo, uint64_t section, double start, double end,
                      double direction, bool startAtMarker, bool bindingPending);
    // Begins a section that follows the measuring computer's coordinate.
    void StartFromSensor(const VAprinfo& aprinfo, uint64_t section, bool bindingPending);
    // The same two, sharing the ride's a-priori information rather than
    // copying it (megabytes on a long way); null stands for none.
    void StartSection(std::shared_ptr<const VAprinfo> aprinfo, uint64_t section, double start,
                      double end, double direction, bool startAtMarker, bool bindingPending);
    void StartFromSensor(std::shared_ptr<const VAprinfo> aprinfo, uint64_t section,
                         bool bindingPending);
    // The path at the binding point, for a section started without pending
    // binding at a route change.
    void SetBindingPath(double wayPassed) { bindingPath = wayPassed; }

    void Process(const VRtImportedParameter& frame);
    // Moves the oldest bound record into 'out'; false when none is ready.
    bool TakeNext(VRtParameter& out);

    size_t GetOutputSize() const { return output.size(); }
    size_t GetPendingSize() const { return pending.size(); }
    uint64_t GetSectionFrameCount() const { return sectionFrameCount; }
    bool IsBindingPending() const { return bindingPending; }
    // The ride's distance: the last accepted path minus the section's first
    // path, plus the distance of the earlier sections (m).
    double GetDistance() const { return lastPath - sectionFirstPath + earlierPath; }
    // Set by the controller when the ride is finishing: a pending section
    // is then bound on its next frame.
    void SetForcedBinding(bool value) { forcedBinding = value; }

    // The absolute coordinate of a binding point of the kind at x; a km post
    // snaps to its km's start or to one metre past its end. Sets the
    // published way coordinate.
    double BindPoint(double x, int kind);
    void AssignCoordinates(VRtParameter& record) const;

private:
    // Tries the start binding with the newest pending record.
    void TryBinding(const VRtParameter& r, bool spanExceeded);
    // Asks the operator; true when accepted.
    bool Confirm();
    void Reprocess();

    const VRtConfig& config;
    threads::event& query;
    threads::event& accepted;
    threads::event& rejected;
    const threads::event& stopRequested;
    StartPoint startPoint;

    VRingQueue<VRtParameter> pending;
    VRingQueue<VRtParameter> output;
    bool sensorMode;
    bool bindingPending = true;
    double bindingPath = 0;
    double sectionFirstPath = 0;
    double lastPath = 0;
    double earlierPath = 0;
    uint64_t sectionFrameCount = 0;
    uint64_t sectionNumber = 0;
    uint32_t lastFrameNumber = 0;
    // Lines that a broken input may bring at every frame: past ten of a kind
    // in ten seconds, only counted and summed up in one.
    VLogRepeat pathBackLog{1, L"Пройденный путь меньше предыдущего кадра", 10};
    VLogRepeat frameGapLog{2, L"Выдан кадр не по порядку номеров", 10};
    std::shared_ptr<const VAprinfo> aprinfo = std::make_shared<const VAprinfo>();
    double sectionStart = 0;
    double sectionEnd = 0;
    bool startAtMarker = false;
    double direction = 0;
    double sensorOffset = 0;
    double sensorStart = 0;
    int pathReportStep = 1;
    double firstCoord = 0;
    std::array<VButtonDebounce, 14> buttons;
    VButtonDebounce rfid;
    bool forcedBinding = false;
};
