// Small value classes that the detector sets and several detectors share:
// the two-entry coordinate window that tells the direction of travel, the
// km and division change tracker, a compensated sliding sum, a range-state
// tracker and the control-section channel record.
#pragma once

#include "calclib/oversteps/control_section.h"

#include <cstdint>
#include <deque>

// The latest two frame coordinates. Their difference, older minus newer,
// is negative while the coordinate grows, positive while it falls, and 0
// while only one is held or the car stands.
class VCoordinateWindow
{
public:
    // Appends x, keeps the two latest and returns GetDifference.
    double Update(double x);
    // Older minus newer when two are held, else 0.
    double GetDifference() const;

private:
    // Two slots in place of a queue: every frame goes through here.
    double older = 0;
    double newer = 0;
    int held = 0;
};

// The latest two km (or division) indices of the frame coordinate; reports
// a change while it holds two that differ.
class VChangeTracker
{
public:
    // Appends the index, keeps the two latest and returns HasChanged.
    bool Update(size_t index);
    bool HasChanged() const { return held == 2 && older != newer; }

private:
    size_t older = 0;
    size_t newer = 0;
    int held = 0;
};

// A window of values with their compensated (Neumaier) running sum, so that
// adding and removing values of very different sizes loses nothing.
class VSlidingSum
{
public:
    void PushBack(double x);
    // Removes the oldest value; an empty window raises std::out_of_range.
    void PopFront();
    double GetResult() const { return result; }
    size_t GetSize() const { return window.size(); }

private:
    std::deque<double> window;
    double sum = 0;
    double compensation = 0;
    double result = 0;
};

// Whether the latest value lay within a range with open or closed bounds.
class VRangeState
{
public:
    enum State : int32_t
    {
        NOT_TESTED = 0,
        INSIDE = 1,
        OUTSIDE = 2
    };

    VRangeState(double low, bool lowIncluded, double high, bool highIncluded)
        : low(low), lowIncluded(lowIncluded), high(high), highIncluded(highIncluded)
    {
    }
    // True when x lies inside; a value that is not a number lies outside.
    bool Update(double x);
    int32_t GetState() const { return state; }

private:
    double low;
    bool lowIncluded;
    double high;
    bool highIncluded;
    int32_t state = NOT_TESTED;
};

// One channel of a control-section detector: the parameter whose norm
// applies, the type codes of its mean and deviation records, and the points
// collected over the current section.
struct VControlSectionChannel : VControlSectionWindow
{
    VControlSectionChannel(int32_t parameter, int32_t mean, int32_t deviation)
    {
        dataType = parameter;
        meanType = mean;
        deviationType = deviation;
    }
    void Put(const VPoint& point) { values.push_back(point); }
};
