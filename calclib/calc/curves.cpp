#include "calclib/calc/curves.h"

#include "baselib/exception.h"

#include <algorithm>

namespace
{
void InsertMark(std::vector<VCurveMark>& marks, uint64_t frame, double value)
{
    auto at = std::lower_bound(marks.begin(), marks.end(), frame,
                               [](const VCurveMark& m, uint64_t f) { return m.index < f; });
    if (at != marks.end() && at->index == frame)
        return;
    marks.insert(at, VCurveMark{frame, value});
}

bool InSpan(const std::vector<VCurveMark>& marks, uint64_t frame)
{
    return !marks.empty() && marks.front().index <= frame && frame <= marks.back().index;
}
} // namespace

void VCurve::AddPlanMark(uint64_t frame, double value)
{
    InsertMark(planMarks, frame, value);
}

void VCurve::AddLevelMark(uint64_t frame, double value)
{
    InsertMark(levelMarks, frame, value);
}

bool VCurve::operator<(const VCurve& other) const
{
    if (!planMarks.empty() && !other.planMarks.empty())
        return planMarks.front().index < other.planMarks.front().index;
    if (!levelMarks.empty() && !other.levelMarks.empty())
        return levelMarks.front().index < other.levelMarks.front().index;
    return false;
}

int64_t VCurveList::FindCurve(uint64_t frame) const
{
    auto holds = [&](int64_t i)
    {
        const auto& marks = items[static_cast<size_t>(i)].GetLevelMarks();
        return marks.empty() || InSpan(marks, frame);
    };
    if (lastFound >= 0 && lastFound < static_cast<int64_t>(items.size()) && holds(lastFound))
        return lastFound;
    for (int64_t i = 0; i < static_cast<int64_t>(items.size()); ++i)
        if (holds(i))
            return lastFound = i;
    return -1;
}

bool VCurveList::IsInPlanSpan(uint64_t frame) const
{
    if (currentIndex >= 0 && currentIndex < static_cast<int64_t>(items.size()) &&
        InSpan(items[static_cast<size_t>(currentIndex)].GetPlanMarks(), frame))
        return false;
    for (int64_t i = 0; i < static_cast<int64_t>(items.size()); ++i)
        if (i != currentIndex && InSpan(items[static_cast<size_t>(i)].GetPlanMarks(), frame))
            return true;
    return false;
}

uint64_t VCurveList::MinMark(bool plan) const
{
    if (currentIndex < 0 || currentIndex >= static_cast<int64_t>(items.size()))
        V_FAULT("no current curve");
    if (currentIndex == 0)
        return 0;
    const VCurve& previous = items[static_cast<size_t>(currentIndex - 1)];
    const auto& marks = plan ? previous.GetPlanMarks() : previous.GetLevelMarks();
    return marks.empty() ? 0 : marks.back().index;
}

uint64_t VCurveList::MaxMark(bool plan, uint64_t lastFrame) const
{
    if (currentIndex < 0 || currentIndex >= static_cast<int64_t>(items.size()))
        V_FAULT("no current curve");
    if (currentIndex + 1 >= static_cast<int64_t>(items.size()))
        return lastFrame;
    const VCurve& next = items[static_cast<size_t>(currentIndex + 1)];
    const auto& marks = plan ? next.GetPlanMarks() : next.GetLevelMarks();
    return marks.empty() ? lastFrame : marks.front().index;
}

uint64_t VCurveList::GetLevelMarkMin() const
{
    return MinMark(false);
}
uint64_t VCurveList::GetLevelMarkMax(uint64_t lastFrame) const
{
    return MaxMark(false, lastFrame);
}
uint64_t VCurveList::GetPlanMarkMin() const
{
    return MinMark(true);
}
uint64_t VCurveList::GetPlanMarkMax(uint64_t lastFrame) const
{
    return MaxMark(true, lastFrame);
}

void VCurveList::Clear()
{
    items.clear();
    currentIndex = -1;
    lastFound = -1;
}

bool VCurveList::ReadBlock(const VDataBlock&, const VAbsCoordData&)
{
    return false;
}

bool VCurveList::SaveToFile(VDataSet&, int32_t)
{
    return false;
}
