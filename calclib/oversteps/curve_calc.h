// VCurveCalc: the window of consecutive frames over one element of a curve
// (a transition or a circular part) and what the overstep kinds of the
// curve ask of it: the largest unbalanced acceleration ("Анп") of a train
// category and its largest rate of change ("Пси"), the steepest level ramp,
// means and medians, the speeds over the element, its radius, the share of
// valid frames, and the runs of frames that break a norm. The side-wear
// records of the element are built here too (curve_calc_wear.cpp).
//
// A detector fills the window frame by frame (AddFrame), asks it when the
// element ends and empties it (Reset) for the next element. The queries
// only read the frames; IsShortOnSwitch alone writes its cache, which the
// next added frame clears.
//
// The acceleration of a frame for a category uses one pair of channels:
// the fast categories (IsFastCategory) read curvature F and level F, every
// other category curvature S and level S. The sign of the element is that
// of the running mean of the main curvature (+1 for a mean of 0 and for an
// empty window); a signed value is the value times that sign.
//
// Results are points built from a coordinate and a value, every other field
// cleared; each maximum search starts from (0, 0). Values are taken to two
// decimals (near2: floor(x * 100 + 0.5) / 100). A value that is not a number
// never wins a search and never enters a mean.
//
// Queries that read a frame of an empty window (GetFirstCoord,
// GetLastCoord, GetMiddleCoord, GetSituationSpeeds, GetSituationMinSpeeds,
// GetMedianCoordAboveSpeed, the zero-line branch of GetRadius,
// IsShortOnSwitch) raise std::out_of_range; the others answer 0 or (0, 0).
// Queries that read the options or the situation raise their singletons'
// errors while those are not loaded.
//
// One window belongs to one detector and is used on the thread that runs it.
#pragma once

#include "baselib/interval.h"
#include "baselib/points.h"
#include "baselib/search.h"
#include "baselib/statistics.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>
#include <vector>

class VSituation;

// The categories whose acceleration reads curvature F and level F: 4 to 10
// and 13.
bool IsFastCategory(VTrainCategory category);

// The whole speed set of the level-ramp kinds at x: the speeds at x when
// SPEED_CHANGE_ALGORITHM is 1 or 2, else the lowest speeds over the plan
// zero-line element that holds x.
VSpeeds GetTapSpeeds(double x, const VSituation& situation);

// The first record lies in a lower km-and-division index.
bool CompareByKmDivision(const VBasicOverstepPtr& a, const VBasicOverstepPtr& b);

// One frame reduced to the nine channel points the window reads.
class VCurveCalcFrame
{
public:
    VCurveCalcFrame() = default;
    // Reads the channels through the frame getters (the detection options
    // must be loaded).
    explicit VCurveCalcFrame(const VRtParameter& frame);

    // The curvature or the level of the category's pair is corrupt.
    bool IsCorrupt(VTrainCategory category) const;
    // CalcAnp on the category's pair at the speed (km/h).
    double GetAnp(VTrainCategory category, int32_t speed) const;
    const VPoint& GetCurvature(VTrainCategory category) const;
    const VPoint& GetLevel(VTrainCategory category) const;
    // The frame coordinate: that of the main curvature.
    double GetCoord() const { return curvature.coordinate; }

    VPoint course;
    VPoint curvatureF;
    VPoint levelF;
    VPoint curvatureS;
    VPoint levelS;
    // Side wear of the outer rail of the curve, and its PPR wear.
    VPoint wear;
    VPoint wearPpr;
    VPoint curvature;
    VPoint level;
};

class VCurveCalc
{
public:
    // Appends the frame, adds its main curvature to the running mean and
    // invalidates the switch cache.
    void AddFrame(const VRtParameter& frame);
    void AddFrame(const VRtParameterPtr& frame) { AddFrame(*frame); }
    void AddFrame(const VCurveCalcFrame& frame);
    // Removes every frame; the running mean and the cache stay.
    void Clear();
    // Empties the running mean, then removes every frame; the switch cache
    // is invalidated only by the next added frame.
    void Reset();

    const std::deque<VCurveCalcFrame>& GetFrames() const { return frames; }
    size_t GetCount() const { return frames.size(); }
    bool IsEmpty() const { return frames.empty(); }
    // +1 when the running mean of the main curvature is at least 0, else -1.
    int32_t GetSign() const;

    // The category's speed at x by the tuning value SPEED_CHANGE_ALGORITHM:
    // 1 the speeds at x, 2 the smoothed speed, any other value the lowest
    // speeds over the plan zero-line element that holds x.
    static int32_t GetFrameSpeed(double x, VTrainCategory category, const VSituation& situation);

    // abs(first - last); 0 for an empty window.
    double GetLength() const;
    double GetFirstCoord() const;
    double GetLastCoord() const;
    // Of the frame at index count / 2.
    double GetMiddleCoord() const;
    // The highest (lowest) set speeds over the window's coordinates.
    VSpeeds GetSituationSpeeds(const VSituation& situation) const;
    VSpeeds GetSituationMinSpeeds(const VSituation& situation) const;

    // The largest signed acceleration of a valid frame, at the frame's own
    // speed; ties keep the earlier frame; (0, 0) when none is positive.
    VPoint GetMaxAnp(VTrainCategory category, const VSituation& situation) const;
    // The same at one speed for every frame; (0, 0) for an unset speed.
    VPoint GetMaxAnpAtSpeed(VTrainCategory category, int32_t speed) const;
    // The same over the frames inside the interval.
    VPoint GetMaxAnpAtSpeedInRange(VTrainCategory category, int32_t speed,
                                   const VInterval& range) const;

    // The largest rate of change over sub-windows that first reach the
    // rate base of the speed at their middle (PSI_BASE); corrupt frames
    // count. Ties take the later sub-window.
    VPoint GetMaxPsi(VTrainCategory category, const VSituation& situation) const;
    // At one speed; ties keep the earlier sub-window; (0, 0) for an unset
    // speed.
    VPoint GetMaxPsiAtSpeed(VTrainCategory category, int32_t speed) const;
    // The same over the sub-windows whose middle lies inside the interval.
    VPoint GetMaxPsiAtSpeedInRange(VTrainCategory category, int32_t speed,
                                   const VInterval& range) const;

    // The steepest level ramp (mm per metre) over sub-windows spanning
    // min(length, 30 m); level S for categories 0 to 3, level F above;
    // sub-windows of no span are skipped.
    VPoint GetMaxTapSlope(VTrainCategory category) const;

    // Mean signed acceleration of the valid frames with a set speed, each
    // at the lower of its speed and the cap; 0 for an unset cap or when no
    // frame counts.
    double GetMeanAnp(VTrainCategory category, int32_t cap, const VSituation& situation) const;
    // P-square median of the coordinates of the frames whose speed is set
    // and above the speed (any set speed for an unset one); the middle of
    // the ends when none is.
    double GetMedianCoordAboveSpeed(VTrainCategory category, int32_t speed,
                                    const VSituation& situation) const;
    // Each frame's speed of the category (GetFrameSpeed), in frame order. A
    // caller that asks the two queries below at many speeds looks the speeds
    // up once; they answer as the forms above, and raise std::out_of_range
    // when the list is shorter than the window.
    std::vector<int32_t> GetFrameSpeeds(VTrainCategory category,
                                        const VSituation& situation) const;
    double GetMeanAnp(VTrainCategory category, int32_t cap,
                      const std::vector<int32_t>& frameSpeeds) const;
    double GetMedianCoordAboveSpeed(VTrainCategory category, int32_t speed,
                                    const std::vector<int32_t>& frameSpeeds) const;
    // Spread of the zero-line acceleration at the lowest speed of the
    // category over the valid frames.
    double GetZeroLineAnpRange(VTrainCategory category, const VSituation& situation) const;
    // The level zero line's peak level of the element at the middle of the
    // ends, to whole mm; 0 for an empty window.
    double GetZeroLineLevelAtMiddle(const VSituation& situation) const;
    // With USE_COURSE on and a window longer than 20 m: length / change of
    // course, to whole metres (+infinity for an unchanged course). Else
    // the plan zero line's radius at the middle of the ends.
    double GetRadius(const VSituation& situation) const;

    // Frames whose main curvature and level are not corrupt and whose main
    // curvature is not on a side track.
    size_t CountValidFrames() const;
    // p <= valid * 100 / count; false for an empty window.
    bool IsValidShareAtLeast(double percentage) const;
    // A switch lies within 10 m of the window and the window is shorter
    // than 30 m; kept until a frame is added.
    bool IsShortOnSwitch(const VSituation& situation) const;

    // Runs of at least 10 m whose signed acceleration breaks the horizontal
    // norm of the zero-line radius; invalid frames are skipped without
    // closing a run.
    std::deque<VExcessPtr> FindHorizontalAnpRuns(VTrainCategory category,
                                                 const VSituation& situation) const;
    // Runs of at least 10 m whose rate of change, over the base around each
    // frame, breaks the rate norm.
    std::deque<VExcessPtr> FindPsiRuns(VTrainCategory category, const VSituation& situation) const;

    // --- Side wear of the outer rail (curve_calc_wear.cpp)

    // Runs of whole-mm wear points that break the wear norm of the degree
    // (0 or 4) at the picket speeds, passport radius and rail type of each
    // point; an invalid point closes the open run.
    std::deque<VExcessPtr> FindWearRuns(const VSituation& situation, uint64_t degree) const;
    // The same on the PPR wear.
    std::deque<VExcessPtr> FindPprWearRuns(const VSituation& situation, uint64_t degree) const;
    // Runs of wear above 15 mm.
    std::deque<VExcessPtr> FindWearOver15() const;
    // Mean + 1.5 population deviations of the valid wear values, to whole
    // mm; 0 when none is valid.
    double GetWearEstimate() const;
    // The wear records of the element, the most severe of overlapping ones
    // kept (with the summed PPR wear under FORCE_SUMMARY_WEAR and the wear
    // above 15 mm under SHOW_WEAR_OVER_15MM), then one summary per km and
    // division of the restricted ones.
    std::deque<VBasicOverstepPtr> GetWearOversteps(const VSituation& situation) const;

private:
    const VCurveCalcFrame& First() const { return frames.at(0); }
    const VCurveCalcFrame& Last() const { return frames.at(frames.size() - 1); }
    // Index of the frame with the smallest coordinate at or above (strictly
    // above when 'strict') the threshold, first of equals; count when none.
    // Searches the frames' coordinates, copied out once by the caller (a
    // search through the frames themselves touches a whole frame per step),
    // starting from the index 'hint', the answer of the caller's previous
    // threshold: along a window the answers move by a few frames.
    static size_t FindAbove(const std::vector<double>& coords, double threshold, bool strict,
                            size_t hint);
    // SpeedOf(index, frame) answers the frame's speed.
    template <class SpeedOf>
    double MeanAnp(VTrainCategory category, int32_t cap, SpeedOf speedOf) const;
    template <class SpeedOf> double MedianCoordAboveSpeed(int32_t speed, SpeedOf speedOf) const;
    template <class Accept>
    VPoint MaxAnpAtSpeed(VTrainCategory category, int32_t speed, Accept accept) const;
    template <class SpeedOf, class Accept>
    VPoint MaxPsi(VTrainCategory category, SpeedOf speedOf, Accept accept, bool laterOnTie) const;

    std::deque<VCurveCalcFrame> frames;
    VMovingAverage curvatureMean;
    mutable bool switchCached = false;
    mutable bool switchAnswer = false;
};
