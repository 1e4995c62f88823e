// A sliding window of (x, y) pairs whose answer is the mean of the y values
// weighted by a normal curve over x, centred on the middle of the window
// (the middle of its first and last x). The standard deviation of the curve
// is the width divided by the spread of the y values, so a window with a
// large spread weights its middle more; a flat window gives the plain mean.
//
// The weights are taken relative to the largest one (the normal density's
// constant factor cancels in the mean), so that a very narrow curve cannot
// underflow every weight to 0 and give 0 / 0.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>

class VGaussWindow
{
public:
    explicit VGaussWindow(double width) : width(width) {}

    void Push(const std::pair<double, double>& pair) { pairs.push_back(pair); }
    void PopFront() { pairs.pop_front(); }
    bool Empty() const { return pairs.empty(); }
    size_t Size() const { return pairs.size(); }
    // The x of the front pair; the window must not be empty.
    double FrontX() const { return pairs.front().first; }

    // 0 for an empty window.
    double GetWeightedMean() const;

private:
    std::deque<std::pair<double, double>> pairs;
    double width;
};
