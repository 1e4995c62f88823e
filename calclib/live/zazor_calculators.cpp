/*
 * Moves joint items between frames and marks doubtful optical gaps. One calculator class does all
 * the moving; what differs between item and side sits in constant tables of functions, which are
 * built from templates over a side's channels. Put holds frames from the first one that is not
 * idle until a partner, the distance or Flush lets them go, and they leave in the order they came.
 * The validator holds nothing back: it adjusts each frame as it passes.
 */
#include "calclib/live/zazor_calculators.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{

// The channels of one side.
struct Side
{
    // Pointers to members, so that one piece of code reaches the left or the right channels of
    // whatever frame it is given.
    VRtFloatChannel VRtParameter::*zazor;
    VRtFloatChannel VRtParameter::*magZazor;
    VRtFloatChannel VRtParameter::*railLen;
    int mark;
};
constexpr Side LEFT{&VRtParameter::zazorLeft, &VRtParameter::magZazorLeft,
                    &VRtParameter::railLenLeft, VButtonFlags::LeftJointMark};
constexpr Side RIGHT{&VRtParameter::zazorRight, &VRtParameter::magZazorRight,
                     &VRtParameter::railLenRight, VButtonFlags::RightJointMark};

// With the side as a template argument each instance is a plain function, whose address fits the
// pointers in VJointItemKind. A value that is not a number fails the comparison and counts as no
// gap.
template <const Side& S> bool HasOptical(const VRtParameter& f)
{
    return (f.*S.zazor).value >= 0;
}
template <const Side& S> bool HasMagnetic(const VRtParameter& f)
{
    return (f.*S.magZazor).value >= 0;
}
template <const Side& S> bool HasGap(const VRtParameter& f)
{
    return HasOptical<S>(f) || HasMagnetic<S>(f);
}
template <const Side& S> bool GapIdle(const VRtParameter& f)
{
    return !HasGap<S>(f);
}
template <const Side& S> bool HasRailLength(const VRtParameter& f)
{
    return (f.*S.railLen).value > 0;
}
template <const Side& S> bool RailIdle(const VRtParameter& f)
{
    return (f.*S.railLen).value < 0 && !HasGap<S>(f);
}
template <const Side& S> bool HasMark(const VRtParameter& f)
{
    return f.buttonFlags.Get(S.mark);
}
template <const Side& S> bool MarkIdle(const VRtParameter& f)
{
    // A frame with a gap but no mark is not idle: it may be the joint that a mark on a later frame
    // belongs to.
    return !HasMark<S>(f) && !HasGap<S>(f);
}

// std::swap keeps each channel's type code: a channel's assignment does.
template <const Side& S> void SwapMagnetic(VRtParameter& a, VRtParameter& b)
{
    std::swap(a.*S.magZazor, b.*S.magZazor);
}
template <const Side& S> void SwapRailLength(VRtParameter& a, VRtParameter& b)
{
    std::swap(a.*S.railLen, b.*S.railLen);
}
template <const Side& S> void SwapMark(VRtParameter& a, VRtParameter& b)
{
    // The flag of a is saved first because the next line overwrites it.
    const bool fa = a.buttonFlags.Get(S.mark);
    a.buttonFlags.Set(S.mark, b.buttonFlags.Get(S.mark));
    b.buttonFlags.Set(S.mark, fa);
}

double ZazorDistance()
{
    // Called at each distance check instead of being stored in the table, so a changed tuning
    // value applies from the next check.
    return ZAZOR_CORRECTION_DISTANCE::Instance().value;
}
double RailDistance()
{
    return RAIL_LENGTH_CORRECTION_DISTANCE::Instance().value;
}
double ButtstrapDistance()
{
    return BUTTSTRAP_CORRECTION_DISTANCE::Instance().value;
}

// The initialisers follow the member order: item, target, idle, exchange, distance. The first
// three have the same signature, so the compiler would accept them in the wrong order.
const VJointItemKind ZAZOR_LEFT_ITEMS{"VZazorCalculatorLeft", HasMagnetic<LEFT>,  HasOptical<LEFT>,
                                      GapIdle<LEFT>,          SwapMagnetic<LEFT>, ZazorDistance};
const VJointItemKind ZAZOR_RIGHT_ITEMS{"VZazorCalculatorRight", HasMagnetic<RIGHT>,
                                       HasOptical<RIGHT>,       GapIdle<RIGHT>,
                                       SwapMagnetic<RIGHT>,     ZazorDistance};
const VJointItemKind RAIL_LEFT{"VRailCalculatorLeft", HasRailLength<LEFT>,  HasGap<LEFT>,
                               RailIdle<LEFT>,        SwapRailLength<LEFT>, RailDistance};
const VJointItemKind RAIL_RIGHT{"VRailCalculatorRight", HasRailLength<RIGHT>,  HasGap<RIGHT>,
                                RailIdle<RIGHT>,        SwapRailLength<RIGHT>, RailDistance};
const VJointItemKind BUTTSTRAP_LEFT{
    "VButtstrapCalculatorLeft", HasMark<LEFT>, HasGap<LEFT>, MarkIdle<LEFT>, SwapMark<LEFT>,
    ButtstrapDistance};
const VJointItemKind BUTTSTRAP_RIGHT{"VButtstrapCalculatorRight",
                                     HasMark<RIGHT>,
                                     HasGap<RIGHT>,
                                     MarkIdle<RIGHT>,
                                     SwapMark<RIGHT>,
                                     ButtstrapDistance};
} // namespace

VJointItemCalculator::~VJointItemCalculator()
{
    LogUnprocessedData(kind.className, !pending.empty() || !output.empty());
}

void VJointItemCalculator::Put(const VRtParameterPtr& frame)
{
    pending.push_back(frame);
    // An idle frame that arrives with nothing pending goes straight through. Behind a frame that
    // is not idle it has to wait, or it would overtake that frame.
    while (!pending.empty() && kind.isIdle(*pending.front()))
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
    if (pending.empty())
        return;
    VRtParameter& oldest = *pending.front();
    VRtParameter& newest = *pending.back();
    // Only the two ends of the queue are compared. With a single pending frame both are the same
    // one: if it has item and joint together, the exchange with itself changes nothing and the
    // frame leaves at once.
    if (kind.hasItem(newest) && kind.isTarget(oldest))
    {
        // The exchange writes into the frames themselves, so it comes before Flush hands them on.
        kind.exchange(newest, oldest);
        Flush();
    }
    else if (kind.hasItem(oldest) && kind.isTarget(newest))
    {
        kind.exchange(oldest, newest);
        Flush();
    }
    // A NaN distance releases the frames too, so that none waits for ever.
    else if (!(std::fabs(newest.absCoord - oldest.absCoord) <= kind.distance()))
        Flush();
}

void VJointItemCalculator::Flush()
{
    for (const VRtParameterPtr& p : pending)
        output.push_back(p);
    pending.clear();
}

// The base class keeps a reference to the kind, not a copy, and uses it up to its destructor. A
// kind must therefore outlive its calculator, as these namespace constants do.
VZazorCalculatorLeft::VZazorCalculatorLeft() : VJointItemCalculator(ZAZOR_LEFT_ITEMS) {}
VZazorCalculatorRight::VZazorCalculatorRight() : VJointItemCalculator(ZAZOR_RIGHT_ITEMS) {}
VRailCalculatorLeft::VRailCalculatorLeft() : VJointItemCalculator(RAIL_LEFT) {}
VRailCalculatorRight::VRailCalculatorRight() : VJointItemCalculator(RAIL_RIGHT) {}
VButtstrapCalculatorLeft::VButtstrapCalculatorLeft() : VJointItemCalculator(BUTTSTRAP_LEFT) {}
VButtstrapCalculatorRight::VButtstrapCalculatorRight() : VJointItemCalculator(BUTTSTRAP_RIGHT) {}

// --- VZazorValidator

VZazorValidator::~VZazorValidator()
{
    LogUnprocessedData("VZazorValidator", !output.empty());
}

void VZazorValidator::Put(const VRtParameterPtr& frame)
{
    output.push_back(frame);
    VRtParameter& f = *frame;
    // Any side other than -1 is taken as the right one.
    const Side& s = side == -1 ? LEFT : RIGHT;
    VRtFloatChannel& zazor = f.*s.zazor;
    // Counted before the gap is raised to 0 below, since a raised gap would count as an indication
    // itself. With an optical gap of -1, a magnetic gap of 5 and the mark set, the count is 2: the
    // gap becomes 0 and its hand-corrupt mark stays as it was.
    const int indications =
        (zazor.value >= 0) + ((f.*s.magZazor).value > 0) + f.buttonFlags.Get(s.mark);
    if (indications >= 1)
        zazor.value = std::max(zazor.value, 0.0f);
    if (indications < 2)
        zazor.handCorrupt =
            VSingleton<VDetectOptions>::Instance().GetOption(L"ZAZOR_CORRUPT_DETECTION")->IsYes();
}
