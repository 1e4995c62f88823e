/*
 * Gathers the measurements of one rail joint that are spread over neighbouring frames, checks them
 * and reports the optical gaps to the situation. VJointCalculator::Put opens a group at the first
 * frame with a joint and holds frames until a channel repeats, the group grows too long or Flush
 * ends it; ProcessGroup then moves the joints onto one frame and queues the group in order of
 * arrival. Frames are changed in place through shared pointers. VJointDetector skips gaps marked
 * handCorrupt, so the verdict of VJointValidator counts only for frames that passed it first.
 */
#include "calclib/live/joint_calculator.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/options/debug_values.h"
#include "calclib/situation/situation.h"

#include <cmath>
#include <utility>

namespace
{

// The value channels among the joint channels (indices 2 to 11).
template <class Frame> auto& ValueChannel(Frame& f, size_t channel)
{
    // Channels 0 and 1 are marks and must be handled before the call: here they would fall into
    // default and yield the right magnetic gap.
    switch (channel)
    {
    case 2:
        return f.ppr.pprZazorLeft;
    case 3:
        return f.ppr.pprZazorRight;
    case 4:
        return f.ppr.pprStepVertLeft;
    case 5:
        return f.ppr.pprStepVertRight;
    case 6:
        return f.ppr.pprStepHorLeft;
    case 7:
        return f.ppr.pprStepHorRight;
    case 8:
        return f.zazorLeft;
    case 9:
        return f.zazorRight;
    case 10:
        return f.magZazorLeft;
    default:
        return f.magZazorRight;
    }
}

int MarkFlag(size_t channel)
{
    return channel == 0 ? VButtonFlags::LeftJointMark : VButtonFlags::RightJointMark;
}

// Swaps the joint of one channel between two frames: the mark, or only the
// value of a channel (its marks stay where they were).
void ExchangeJoint(VRtParameter& a, VRtParameter& b, size_t channel)
{
    if (channel < 2)
    {
        const int flag = MarkFlag(channel);
        const bool fa = a.buttonFlags.Get(flag);
        a.buttonFlags.Set(flag, b.buttonFlags.Get(flag));
        b.buttonFlags.Set(flag, fa);
        return;
    }
    std::swap(ValueChannel(a, channel).value, ValueChannel(b, channel).value);
}

// A NaN coordinate counts as beyond every distance, so that no group waits
// for ever on it.
bool Beyond(double a, double b, double distance)
{
    // The negated <= matters: a comparison with NaN is false, so a plain > would keep the group
    // open.
    return !(std::fabs(b - a) <= distance);
}
} // namespace

bool HasJointIn(const VRtParameter& frame, size_t channel)
{
    if (channel < 2)
        return frame.buttonFlags.Get(MarkFlag(channel));
    return ValueChannel(frame, channel).value >= 0;
}

bool IsAnyFrameFlagged(const VRtParameter& frame)
{
    for (size_t c = 0; c < JOINT_CHANNEL_COUNT; ++c)
        if (HasJointIn(frame, c))
            return true;
    return false;
}

// --- VJointOffsetStatistics

void VJointOffsetStatistics::Add(double offset)
{
    const uint64_t n = count;
    ++count;
    sum += offset;
    if (n == 0)
    {
        variance = 0;
        return;
    }
    const double mean = sum / static_cast<double>(count);
    const double d = offset - mean;
    // Updates the population variance without storing the offsets; d is taken from the mean that
    // already includes the new offset, hence the division by n. Offsets 1 and 3: mean 2, d = 1,
    // variance = 1 * 0 / 2 + 1 / 1 = 1.
    variance = static_cast<double>(n) * variance / static_cast<double>(n + 1) +
               d * d / static_cast<double>(n);
}

double VJointOffsetStatistics::Mean() const
{
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

// This is the standard error of the mean, not the deviation of single offsets: variance 1 over 2
// offsets gives about 0.71.
double VJointOffsetStatistics::Spread() const
{
    return count == 0 ? 0.0 : std::sqrt(variance / static_cast<double>(count));
}

// --- VJointCalculator

VJointCalculator::~VJointCalculator()
{
    // Frames still held are logged, not processed: the last group gets out only if Flush ran
    // before.
    LogUnprocessedData("VJointCalculator", !pending.empty() || !output.empty());
    VLogMessage(4) << L"Фазировка стыков:";
    for (const VJointOffsetStatistics& s : statistics)
        VLogMessage(4) << s.count << L" " << s.Mean() << L" " << s.Spread();
}

void VJointCalculator::Put(const VRtParameterPtr& frame)
{
    if (!pending.empty())
    {
        const double length = JOINT_CALCULATOR_BUFFER_LENGTH::Instance().value;
        // Measures only the frames already held: with length 5 and frames at 0, 3 and 6, the one
        // at 6 still joins and the next Put closes the group.
        if (Beyond(pending.front()->absCoord, pending.back()->absCoord, length))
            ProcessGroup();
        else
        {
            bool repeats = false;
            // A second measurement in the same channel is taken as another joint, so the group
            // closes before this frame is added. Each channel thus occurs at most once per group,
            // which ProcessGroup relies on.
            for (size_t c = 0; c < JOINT_CHANNEL_COUNT && !repeats; ++c)
            {
                if (!HasJointIn(*frame, c))
                    continue;
                for (const VRtParameterPtr& p : pending)
                    if (HasJointIn(*p, c))
                    {
                        repeats = true;
                        break;
                    }
            }
            if (repeats)
                ProcessGroup();
        }
    }
    // A frame without a joint also waits while a group is open; sent straight to the output, it
    // would overtake the held frames.
    if (!pending.empty() || IsAnyFrameFlagged(*frame))
        pending.push_back(frame);
    else
        output.push_back(frame);
}

void VJointCalculator::Flush()
{
    if (!pending.empty())
        ProcessGroup();
}

void VJointCalculator::ProcessGroup()
{
    size_t flagged = 0;
    double sum = 0;
    for (const VRtParameterPtr& p : pending)
        if (IsAnyFrameFlagged(*p))
        {
            ++flagged;
            sum += p->absCoord;
        }
    if (flagged >= 2)
    {
        const double mean = sum / static_cast<double>(flagged);
        // The nearest frame, the earlier on equal distance; the first one
        // when the distances are not numbers.
        size_t target = 0;
        double best = std::fabs(pending[0]->absCoord - mean);
        // Frames without a joint compete too: joints at 10 and 12 with a plain frame at 11 give
        // mean 11, and both move to the plain frame with offsets -1 and 1.
        for (size_t i = 1; i < pending.size(); ++i)
        {
            const double d = std::fabs(pending[i]->absCoord - mean);
            if (d < best)
            {
                best = d;
                target = i;
            }
        }
        VRtParameter& a = *pending[target];
        for (size_t i = 0; i < pending.size(); ++i)
        {
            if (i == target)
                continue;
            VRtParameter& f = *pending[i];
            for (size_t c = 0; c < JOINT_CHANNEL_COUNT; ++c)
            {
                if (!HasJointIn(f, c))
                    continue;
                // The target has no joint in this channel yet, so the swap leaves the source frame
                // without one and the joint is not duplicated.
                ExchangeJoint(f, a, c);
                statistics[c].Add(f.absCoord - a.absCoord);
            }
        }
    }
    for (const VRtParameterPtr& p : pending)
        output.push_back(p);
    pending.clear();
}

// --- VJointValidator

VJointValidator::~VJointValidator()
{
    LogUnprocessedData("VJointValidator", !output.empty());
}

void VJointValidator::Put(const VRtParameterPtr& frame)
{
    output.push_back(frame);
    VRtParameter& f = *frame;
    // Both sides are counted together, so one optical gap on each side is enough. Magnetic gaps
    // count only above 0, and the PPR steps not at all.
    const int indications = (f.zazorLeft.value >= 0) + (f.magZazorLeft.value > 0) +
                            f.buttonFlags.Get(VButtonFlags::LeftJointMark) +
                            (f.zazorRight.value >= 0) + (f.magZazorRight.value > 0) +
                            f.buttonFlags.Get(VButtonFlags::RightJointMark) +
                            (f.ppr.pprZazorLeft.value >= 0) + (f.ppr.pprZazorRight.value >= 0);
    if (indications < 2)
        for (VRtFloatChannel* c :
             {&f.zazorLeft, &f.zazorRight, &f.ppr.pprZazorLeft, &f.ppr.pprZazorRight})
            c->handCorrupt = true;
}

// --- VJointDetector

VJointDetector::~VJointDetector()
{
    LogUnprocessedData("VJointDetector", !output.empty());
}

void VJointDetector::Put(const VRtParameterPtr& frame)
{
    const VRtParameter& f = *frame;
    // The situation is looked up only for a frame with a usable gap, so other frames pass without
    // needing one.
    if ((f.zazorLeft.value >= 0 && !f.zazorLeft.handCorrupt) ||
        (f.zazorRight.value >= 0 && !f.zazorRight.handCorrupt))
    {
        VSituation& situation =
            VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
        if (f.zazorLeft.value >= 0 && !f.zazorLeft.handCorrupt)
            situation.CorrectInsulatedJoint(f.absCoord, -1);
        if (f.zazorRight.value >= 0 && !f.zazorRight.handCorrupt)
            situation.CorrectInsulatedJoint(f.absCoord, 1);
    }
    output.push_back(frame);
}
