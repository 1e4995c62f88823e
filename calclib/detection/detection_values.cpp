/*
 * Implements the stateful helpers that the detector sets and detectors feed one value at a time,
 * keeping just what the next answer needs.
 */
#include "calclib/detection/detection_values.h"

#include "baselib/statistics.h"

#include <algorithm>
#include <stdexcept>

double VCoordinateWindow::Update(double x)
{
    older = newer;
    newer = x;
    // Stops at 2: the count says only whether both slots are filled. 5 then 7 gives 5 - 7 = -2.
    held = std::min(held + 1, 2);
    return GetDifference();
}

double VCoordinateWindow::GetDifference() const
{
    return held == 2 ? older - newer : 0.0;
}

bool VChangeTracker::Update(size_t index)
{
    older = newer;
    newer = index;
    held = std::min(held + 1, 2);
    return HasChanged();
}

void VSlidingSum::PushBack(double x)
{
    window.push_back(x);
    result = AddCompensated(sum, compensation, x);
}

void VSlidingSum::PopFront()
{
    if (window.empty())
        throw std::out_of_range("VSlidingSum::PopFront: the window is empty");
    // Removing is adding the negated value in the same compensated step.
    result = AddCompensated(sum, compensation, -window.front());
    window.pop_front();
}

bool VRangeState::Update(double x)
{
    // Comparisons with NaN are false, so it ends as OUTSIDE without a test of its own.
    const bool inside = (x > low || (lowIncluded && x == low)) && (x < high || (highIncluded && x == high));
    state = inside ? INSIDE : OUTSIDE;
    return inside;
}
