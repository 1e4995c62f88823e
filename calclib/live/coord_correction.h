// Coordinate correction by track markers.
//
// The dead-reckoned coordinate of a ride drifts with the wheel diameter and
// with errors of the start binding. VCoordCorrection models that drift: each
// marker detected during the ride is matched with a known marker (the
// a-priori list first, then the list of earlier measured rides), and the
// difference of the two coordinates becomes a point of the correction. Lines
// are fitted through the points; only the last one applies, and when a new
// line replaces an old one the jump between them at that place fades with a
// length scale of 1000 m, so the corrected coordinate stays continuous.
//
// One process-wide model serves the live ride (Instance). It takes no lock
// itself: every user holds Mutex() around each call. A data set owns a model
// of its own for the off-line correction of a recorded ride. The known lists
// are referred to, not owned: they must outlive the model's use.
#pragma once

#include "baselib/geometry.h"
#include "baselib/points.h"
#include "calclib/live/coord_marker.h"
#include "o5flib/status_texts.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class VAprinfo;
class VDataSet;

// The way markers found in a ride.
class VWayMarkerList
{
public:
    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return status; }
    bool flag = false;
    VMarkerList markers;
    void Unload();

private:
    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
};

class VCoordCorrection
{
public:
    static constexpr uint64_t UNLIMITED = std::numeric_limits<uint64_t>::max();

    // The process-wide model, created empty on first use.
    static VCoordCorrection& Instance();
    // Guards Instance(): the coordinate corrector, the binder, the marker
    // detector (ride thread) and the readers of other threads (express
    // oversteps, graph tapes) each hold it around every call.
    static std::mutex& Mutex();

    // New limits, everything emptied, then the a-priori information's
    // passport list and its list of measured markers, in that order, as the
    // known lists. minimum: points before a fitted line is made; maximum:
    // points kept when NO_ALL_MARKERS is on.
    void Reset(const VAprinfo& aprinfo, uint64_t minimum = UNLIMITED, uint64_t maximum = UNLIMITED);
    // Empties known lists, used markers, points, lines and the trail.
    void Clear();

    // Matches the detected marker with the first known marker that is the
    // same; a match not used before gives a point and perhaps a new line.
    // Unmatched and already used markers are only logged (debug).
    void Bind(const VCoordMarker& detected);
    // With more than 8 points: one line over all of them, no fading jump.
    void FitAll();

    // 0 without lines.
    double GetCorrection(double x) const;
    // x minus the correction; x itself without lines.
    double Correct(double x) const;
    // At least one line exists.
    bool HasBindings() const { return !lines.empty(); }
    // Mean slope of the lines in m per km; 0 without lines.
    double GetCoordError() const;
    // 1 minus the mean slope of the lines; 1 without lines.
    double GetDiameterFactor() const;

    // The binding trail: (coordinate, text) of km-post and GNSS bindings.
    size_t GetLogCount() const { return trail.size(); }
    // std::out_of_range at or beyond the count.
    const std::pair<double, std::wstring>& GetLogEntry(size_t i) const;

    const std::deque<point_t>& GetPoints() const { return points; }
    const std::deque<VLine>& GetLines() const { return lines; }

    // The data set's steps: its measured markers built into the list (false,
    // with GetReason, when that cannot be done), and the fit of one line over
    // all the points bound.
    bool Init(VMarkerList& wayMarkers, VDataSet& dataSet);
    void Finish() { FitAll(); }
    const std::wstring& GetReason() const { return reason; }

private:
    void Empty();

    uint64_t minimum = 18;
    uint64_t maximum = UNLIMITED;
    std::vector<const VMarkerList*> known;
    // Known markers already bound, by coordinate.
    std::map<double, VCoordMarker> used;
    // x: where the marker was detected; y: that minus the known coordinate.
    std::deque<point_t> points;
    std::deque<VLine> lines;
    // The jump between the last two lines at the origin.
    double startOffset = 0;
    double offsetOrigin = 0;
    std::deque<std::pair<double, std::wstring>> trail;
    std::wstring reason;
};
