/*
 * Watches a sliding window of frames for the course and curvature pattern of a crossover. Put
 * collects switch marks, adds the frame, tests the window when it has grown too long and then
 * moves the oldest frames to output. Marking thus happens while the frames are still held, and
 * later stages see the flag already set.
 */
#include "calclib/live/sideway_detector.h"

#include "baselib/log.h"
#include "calclib/live/getters.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr double WINDOW_LENGTH = 100.0;
constexpr double MIN_TURN = 5.0;       // degrees
constexpr double MIN_CURVATURE = 60.0; // both signs

double Degrees(float radians)
{
    return static_cast<double>(radians) * 180.0 / std::numbers::pi;
}

int Sign(double x)
{
    return x >= 0 ? 1 : -1;
}

bool Beyond(double a, double b)
{
    // The negated comparison is deliberate in effect: a plain > would be false for a NaN and keep
    // the frame in the window.
    return !(std::fabs(b - a) <= WINDOW_LENGTH);
}
} // namespace

VSidewayDetector::~VSidewayDetector()
{
    for (const SwitchMark& m : switchMarks)
        VLogMessage(1) << KindName(m.first) << L", " << m.second.coordinate << L", "
                       << m.second.value;
    if (!output.empty())
        VLogMessage(1) << L"VSidewayDetector: Необработанные данные...";
}

const wchar_t* VSidewayDetector::KindName(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return L"o_left";
    case 1:
        return L"x_left";
    case 2:
        return L"o_right";
    case 3:
        return L"x_right";
    default:
        return L"unknown";
    }
}

bool VSidewayDetector::IsSideway(const std::deque<VRtParameterPtr>& frames)
{
    if (frames.empty())
        return false;
    const double kOld = Degrees(frames.front()->kurs.value);
    // With 5 frames this is index 2, with 4 also index 2. Courses 10, 18, 11 give differences -8
    // and 7, a turn and a return; 10, 18, 26 give -8 twice and fail.
    const double kMid = Degrees(frames[frames.size() / 2]->kurs.value);
    const double kNew = Degrees(frames.back()->kurs.value);
    const bool turn = Sign(kOld - kMid) != Sign(kMid - kNew) && std::fabs(kOld - kMid) > MIN_TURN &&
                      std::fabs(kMid - kNew) > MIN_TURN;
    if (!turn)
        return false;

    // Each condition may be met by a different frame, so the results are gathered over the whole
    // window.
    bool mark = false, above = false, below = false, notANumber = false;
    double lowest = 0, highest = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const VRtParameter& f = *frames[i];
        mark = mark || f.buttonFlags.AnyOfMarkGroup();
        above = above || f.curv.value > MIN_CURVATURE;
        below = below || f.curv.value < -MIN_CURVATURE;
        const double k = Degrees(f.kurs.value);
        if (std::isnan(k))
            notANumber = true;
        else if (i == 0 || k < lowest)
            lowest = k;
        if (!std::isnan(k) && (i == 0 || k > highest))
            highest = k;
    }
    // A course range that is not a number counts as not 0.
    const bool courseChanges = notANumber || highest - lowest != 0;
    return mark && above && below && courseChanges;
}

void VSidewayDetector::Put(const VRtParameterPtr& frame)
{
    const VRtParameter& f = *frame;
    // Pairs of button flag and kind; the kinds must match KindName. A frame with several of these
    // flags yields one mark for each.
    static constexpr std::pair<int, int32_t> SWITCH_FLAGS[] = {{11, 0}, {9, 1}, {12, 2}, {10, 3}};
    for (const auto& [flag, kind] : SWITCH_FLAGS)
        if (f.buttonFlags.Get(flag))
            switchMarks.emplace_back(kind, GetFrameCurv()(f));

    window.push_back(frame);
    if (Beyond(window.front()->absCoord, f.absCoord))
    {
        if (IsSideway(window))
            for (const VRtParameterPtr& p : window)
                p->sideway = true;
    }
    // The check for an empty window is needed: a NaN coordinate in f puts even f beyond itself,
    // and the whole window leaves.
    while (!window.empty() && Beyond(window.front()->absCoord, f.absCoord))
    {
        output.push_back(window.front());
        window.pop_front();
    }
}

void VSidewayDetector::Flush()
{
    for (const VRtParameterPtr& p : window)
        output.push_back(p);
    window.clear();
}
